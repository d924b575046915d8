#include "collection/printing/frmPrintLabel.h"

#include "collection/basShelvex.h"
#include "collection/help/frmManual.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Units.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace shelvex {

namespace {
constexpr int FormWidth = 4620;
constexpr int FormHeight = 4065;
using namespace rt::colour;
constexpr int ButtonPicture = 28; // pixels; leaves room for the caption below

// Where each box stands in Frame1 (twips), and what a screen reader calls it.
struct BoxLayout
{
    int top;
    const char *accessibleName;
};
constexpr BoxLayout boxLayouts[4] = {
    {315, "Label line 1, the title"},
    {735, "Label line 2, the author"},
    {1155, "Label line 3, the category"},
    {1890, "Label line 5, the owner's name"},
};
} // namespace

frmPrintLabel::frmPrintLabel(basShelvex &program, const QString &title, const QString &author,
                             const QString &category, QWidget *parent)
    : rt::Dialog(parent), m_program(program), m_title(title), m_author(author), m_category(category)
{
    setObjectName(QStringLiteral("frmPrintLabel"));
    setModal(true);
    // Esc, and any other way of closing the dialog, leaves it as Return does.
    setCancelHandler([this] { cmdCancel_click(); });
    setWindowTitle(QStringLiteral("Print a Label"));
    rt::setBackColor(this, LightGrey);

    lblPrintLabel = new QLabel(QStringLiteral("You may edit the lines below if you wish..."), this);
    lblPrintLabel->setObjectName(QStringLiteral("lblPrintLabel"));
    rt::place(lblPrintLabel, 525, 105, 3690, 225);
    lblPrintLabel->setAlignment(Qt::AlignCenter);
    lblPrintLabel->setAutoFillBackground(true);
    rt::setBackColor(lblPrintLabel, LightGrey);
    lblPrintLabel->setFont(rt::formFont(false));

    // A line from (525, 315) to (4200, 315) under the caption.
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(rt::twipsRect(525, 315, 4200 - 525, 15));
    Line1->setAutoFillBackground(true);
    rt::setBackColor(Line1, Black);

    Frame1 = new rt::Frame(QStringLiteral("Frame1"), this);
    Frame1->setCaption(QStringLiteral(" 1x3\" Address Label "));
    rt::place(Frame1, 210, 525, 2745, 2430);
    Frame1->setFont(rt::formFont());
    // The frame keeps its own light grey over the background picture, as the old frames did.
    Frame1->setAutoFillBackground(true);
    rt::setBackColor(Frame1, LightGrey);

    for (int i = 1; i <= 4; ++i) {
        auto *b = new QLineEdit(Frame1);
        b->setObjectName(QStringLiteral("txtPrintLabel(%1)").arg(i));
        b->setAccessibleName(QString::fromLatin1(boxLayouts[i - 1].accessibleName));
        rt::place(b, 210, boxLayouts[i - 1].top, 2325, 330);
        // Typing is limited to 25 characters. The owner's box takes no typing, and Qt's limit
        // would also cut a longer owner's name set from code, which prints whole.
        if (i < 4)
            b->setMaxLength(LabelPrintout::LineWidth);
        b->setFont(rt::formFont());
        // Change: the text really changed, typed or set by code.
        connect(b, &QLineEdit::textChanged, this, [this, i] { txtPrintLabel_Change(i); });
        txtPrintLabel[size_t(i - 1)] = b;
    }

    lblPropertyOf = new QLabel(QStringLiteral("Property of--"), Frame1);
    lblPropertyOf->setObjectName(QStringLiteral("lblPropertyOf"));
    rt::place(lblPropertyOf, 210, 1575, 1275, 225);
    lblPropertyOf->setFont(rt::oldFont(QStringLiteral("MS Serif"), 8.25, true));

    const auto bigButton = [this](const char *name, const QString &caption, int top, const QPixmap &picture) {
        auto *b = new rt::CommandButton(QString::fromLatin1(name), caption, this);
        rt::place(b, 3150, top, 1170, 750);
        b->setPicture(picture);
        return b;
    };
    cmdPrintLabel = bigButton("cmdPrintLabel", QString(), 630, rt::art::printer(ButtonPicture));
    cmdPrintLabel->setDefault(true); // Enter prints
    cmdPrintLabel->setToolTip(QStringLiteral("Position the top of the label to the printhead"));
    cmdHelp = bigButton("cmdHelp", QStringLiteral("&Help"), 1680, rt::art::question(ButtonPicture));
    cmdCancel = bigButton("cmdCancel", QString(), 2730, rt::art::returnArrow(ButtonPicture));
    cmdCancel->setCancel(true); // Esc

    cmdDefaultText =
        new rt::CommandButton(QStringLiteral("cmdDefaultText"), QStringLiteral("&Default Text"), this);
    rt::place(cmdDefaultText, 840, 3150, 1485, 330);
    cmdDefaultText->setEnabled(false);

    for (rt::CommandButton *b : {cmdPrintLabel, cmdHelp, cmdCancel, cmdDefaultText}) {
        b->setFont(rt::formFont());
        b->setCursor(rt::art::buttonPointer());
    }
    setTabOrder(box(1), box(2));
    setTabOrder(box(2), box(3));
    setTabOrder(box(3), cmdPrintLabel);
    setTabOrder(cmdPrintLabel, cmdHelp);
    setTabOrder(cmdHelp, cmdCancel);
    setTabOrder(cmdCancel, cmdDefaultText);

    cmdPrintLabel->setClick([this] { cmdPrintLabel_click(); });
    cmdHelp->setClick([this] { cmdhelp_click(); });
    cmdCancel->setClick([this] { cmdCancel_click(); });
    cmdDefaultText->setClick([this] { cmdDefaultText_click(); });
    new rt::FormKeys(this);
    load(); // as it is made: the offered lines can be read before it is shown
}

void frmPrintLabel::Form_Load()
{
    rt::setFormSize(this, FormWidth, FormHeight, rt::Border::FixedDialog);
    setBackground(rt::art::shelves(size()));
    m_program.gHelpTopic = topic::PrintingOptions;
    cmdPrintLabel->setText(QStringLiteral("&Print"));
    cmdCancel->setText(QStringLiteral("&Return"));
    cmdCancel->setToolTip(QStringLiteral("Forget printing"));
    DefaultLines = LabelPrintout::defaultLines(m_title, m_author, m_category, m_program.gOwnerName);
    // The owner's line is read-only: grey, locked, out of the tab order, the arrow pointer.
    QLineEdit *owner = box(4);
    rt::setBackColor(owner, Grey);
    owner->setReadOnly(true);
    owner->setFocusPolicy(Qt::NoFocus);
    owner->setCursor(Qt::ArrowCursor);
    cmdDefaultText->press(); // fills the four boxes
}

void frmPrintLabel::cmdDefaultText_click()
{
    for (int i = 1; i <= 4; ++i) {
        box(i)->setText(DefaultLine(i));
        box(i)->setCursorPosition(0); // a line too long for its box shows its start
    }
    cmdDefaultText->setEnabled(false);
}

void frmPrintLabel::txtPrintLabel_Change(int /*Index*/)
{
    // Exactly and case-sensitively, as the old comparison did.
    for (int i = 1; i <= 4; ++i)
        if (box(i)->text() != DefaultLine(i)) {
            cmdDefaultText->setEnabled(true);
            return;
        }
    cmdDefaultText->setEnabled(false);
}

void frmPrintLabel::cmdPrintLabel_click()
{
    const LabelPrintout label({box(1)->text(), box(2)->text(), box(3)->text(), box(4)->text()});
    rt::Printer printer(m_program.App.Title, QStringLiteral("Label"));
    {
        rt::HourglassGuard hourglass;
        label.print(printer);
        printer.EndDoc(); // a failure is told to the user there; the dialog stays
    }
    cmdPrintLabel->setText(QStringLiteral("&Print Again"));
    cmdCancel->setText(QStringLiteral("&Finished"));
    cmdCancel->setToolTip(QStringLiteral("No more printing"));
}

void frmPrintLabel::cmdhelp_click()
{
    frmManual manual(m_program, this); // opens at gHelpTopic: "Printing Options"
    rt::execModal(manual);
}

void frmPrintLabel::cmdCancel_click()
{
    done(QDialog::Rejected);
    m_program.gHelpTopic = topic::MainScreen;
}

} // namespace shelvex
