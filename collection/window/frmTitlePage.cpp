#include "collection/window/frmTitlePage.h"

#include "collection/basShelvex.h"
#include "collection/window/frmMainPage.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"
#include "runtime/Vendor.h"

#include <QLabel>

#include <algorithm>

namespace shelvex {

namespace {
using namespace rt::colour;
} // namespace

frmTitlePage::frmTitlePage(basShelvex &program, QWidget *parent)
    // Continue is the way on.
    : rt::Form(parent, rt::NoControlBox), m_program(program)
{
    setObjectName(QStringLiteral("frmTitlePage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(program.App.Title);
    setWindowIcon(rt::art::icon(rt::art::book));
    setStartUpPosition(rt::StartUpPosition::CentreScreen);
    setActivation(rt::Activation::EachTime); // drawn as it is shown and each time it becomes active
    rt::setBackColor(this, Black);

    m_surface = new rt::Surface(QStringLiteral("Surface"), this);
    m_surface->setAccessibleName(program.App.Title + QStringLiteral(" title screen"));
    rt::setBackColor(m_surface, Black);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    rt::place(Image1, 210, 210, 645, 645);
    Image1->setScaledContents(true);
    Image1->setPixmap(rt::art::book(rt::twips(645)));

    cmdContinue = new rt::CommandButton(QStringLiteral("cmdContinue"), QStringLiteral("&Continue"), this);
    rt::place(cmdContinue, 5670, 2415, 1380, 750);
    cmdContinue->setFont(rt::formFont());
    // A button face of its own, not the black of the window around it.
    rt::setBackColor(cmdContinue, LightGrey);
    rt::setForeColor(cmdContinue, Black);
    cmdContinue->setAutoFillBackground(false);
    cmdContinue->setPicture(rt::art::continueArrow(28));
    cmdContinue->setCursor(rt::art::buttonPointer());
    cmdContinue->setClick([this] { cmdContinue_Click(); });
    new rt::FormKeys(this); // Enter presses Continue, which has the focus, as Space does
}

void frmTitlePage::Form_Load()
{
    // No caption bar inside the old outer size: the client area is all but the borders.
    rt::setFormSize(this, 7365, 3465, rt::Border::FixedDialogNoCaption);
    m_surface->setGeometry(rect());
}

void frmTitlePage::Form_Activate()
{
    rt::Surface &s = *m_surface;
    const rt::AppRecord &App = m_program.App;
    s.Cls();
    s.setFontName(QStringLiteral("MS Sans Serif"));

    s.setFontSize(24);
    s.setFontBold(true);
    s.setForeColor(rt::bgr(Green));
    s.CurrentX = 1100;
    s.CurrentY = 130;
    s.Print({App.Title});

    s.setFontSize(14);
    s.CurrentX = 1100;
    s.CurrentY = 675;
    s.Print({App.FileDescription});

    s.setFontSize(10);
    s.setForeColor(rt::bgr(Red));
    s.CurrentX = 240;
    s.CurrentY = 1100;
    s.Print({App.versionLine()});

    s.setFontSize(8);
    s.CurrentX = 240; // next line
    s.Print({App.LegalCopyright});

    s.setFontSize(18);
    s.setForeColor(rt::bgr(Cyan));
    // The vendor's name in today's 18-point sans is wider than the old bitmap font drew it:
    // from 4670 it would run off the window, so it moves left just enough to end inside.
    const qreal scaleWidth = rt::pixelsToTwips(s.width());
    s.CurrentX = std::min<qreal>(4670, scaleWidth - 60 - s.TextWidth(rt::vendor::Name));
    s.CurrentY = 200;
    s.Print({rt::vendor::Name});

    s.setFontSize(14);
    s.CurrentX = 5300;
    s.Print({rt::vendor::PostalBox});

    s.CurrentX = 4150;
    s.Print({rt::vendor::CityLine});

    // Rows 8 to 10: the label in regular weight, the value after it in bold.
    const auto labelled = [&s](int left, const QString &label, const QString &value) {
        s.setFontBold(false);
        s.CurrentX = left;
        s.Print({label, rt::Semi});
        s.setFontBold(true);
        s.Print({value});
    };
    s.setFontSize(8);
    labelled(5300, QStringLiteral("Phone: "), rt::vendor::Phone);
    labelled(4330, QStringLiteral("Email: "), rt::vendor::Email);
    labelled(3340, QStringLiteral("Web Page: "), rt::vendor::Web);
}

void frmTitlePage::cmdContinue_Click()
{
    auto *main = new frmMainPage(m_program);
    main->showAndActivate();
    close();
}

} // namespace shelvex
