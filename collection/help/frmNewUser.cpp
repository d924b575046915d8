#include "collection/help/frmNewUser.h"

#include "collection/basShelvex.h"
#include "collection/help/FormSize.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"

namespace shelvex {

namespace {
using namespace rt::colour;
constexpr int OverviewBlock = 1000;
} // namespace

frmNewUser::frmNewUser(basShelvex &program, QWidget *parent) : rt::Dialog(parent), m_program(program)
{
    setObjectName(QStringLiteral("frmNewUser"));
    setModal(true);
    // Centred on the screen, not on the window that opens it.
    setStartUpPosition(rt::StartUpPosition::CentreScreen);
    // There is no Cancel button: Esc does not close the overview; Continue (or Enter) does.
    ignoreEscape();
    rt::setBackColor(this, LightGreen);
    setFont(rt::formFont());

    // The window's own drawing surface, under the button.
    surface = new rt::Surface(QStringLiteral("Surface"), this);
    surface->setAccessibleName(QStringLiteral("New user overview"));
    rt::setBackColor(surface, LightGreen);
    surface->setFontName(QStringLiteral("MS Sans Serif"));
    surface->setFontSize(8.25);
    surface->setFontBold(true);
    surface->setForeColor(Qt::black);

    cmdContinue = new rt::CommandButton(QStringLiteral("cmdContinue"), QStringLiteral("&Continue"), this);
    rt::place(cmdContinue, 4305, 4305, 1485, 750);
    cmdContinue->setPicture(rt::art::continueArrow(28));
    cmdContinue->setCursor(rt::art::buttonPointer());
    cmdContinue->setDefault(true);
    cmdContinue->setClick([this] { cmdContinue_Click(); });
    new rt::FormKeys(this);

    Form_Initialize();
    cmdContinue->raise();
    load(); // as it is made: its size can be read before it is shown
}

void frmNewUser::Form_Initialize()
{
    setWindowTitle(m_program.App.Title + QStringLiteral(" - New User Overview"));
    surface->Print();
    // Each stored line is one line on the window, after one space; nothing is joined or wrapped.
    for (const QString &line : m_program.text.blockLines(OverviewBlock))
        surface->Print({QStringLiteral(" ") + line});
}

void frmNewUser::Form_Load()
{
    setHelpFormSize(this, 6135, 5355);
    surface->setGeometry(rect());
}

void frmNewUser::cmdContinue_Click()
{
    accept();
}

} // namespace shelvex
