/*
 * Runs the modal dialog that asks for a search phrase and two options. The constructor builds the
 * controls, and Form_Load then fills them from the FindDialogState that outlives the dialog. Find
 * stores the phrase and options in that state; Return empties the phrase, which the main window
 * takes as no search. Both merely hide the dialog, because askSearch reads the controls after the
 * modal showing ends.
 */
#include "collection/window/frmFind.h"

#include "collection/basShelvex.h"
#include "collection/help/frmManual.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Events.h"
#include "runtime/FixedText.h"
#include "runtime/Units.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace shelvex {

namespace {

using namespace rt::colour;
constexpr int ButtonPicture = 32; // pixels; leaves room for the caption below

// A check box whose caption wraps onto more lines when the box is narrower than the caption,
// as the old check boxes did (Qt's would cut it off).
class WrappingCheckBox : public QCheckBox
{
public:
    WrappingCheckBox(const QString &name, const QString &caption, QWidget *parent)
        : QCheckBox(caption, parent)
    {
        setObjectName(name);
    }

protected:
    // The whole box answers a click, the wrapped lines included.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    // Draws the box in two parts, the indicator through the style and the caption as wrapped text,
    // so that a long caption is laid out within the width left beside the indicator.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QString caption = opt.text;
        // The caption is kept aside and cleared before the option is copied, so the style is given
        // an indicator without text.
        opt.text.clear();
        QStyleOptionButton indicator = opt;
        indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
        // Centres the indicator to match the vertically centred caption: in a box 40 pixels high,
        // a 14-pixel indicator starts at (40 - 14) / 2 = 13.
        indicator.rect.moveTop((height() - indicator.rect.height()) / 2);
        p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
        QRect textRect = rect();
        // QRect::right() is the last pixel inside the rectangle, hence the + 1: an indicator 14
        // wide at x 0 has right() 13, so the text starts at 14 plus the style's spacing.
        textRect.setLeft(indicator.rect.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(textRect, flags, caption);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus frame follows the wrapped text, measured with the same flags it was drawn
            // with, and is one pixel wider on each side.
            focus.rect = fontMetrics().boundingRect(textRect, flags, caption).adjusted(-1, 0, 1, 0);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

} // namespace

// Both references are kept, not copied, so program and state must outlive the dialog. The state
// must also be the same object for each search, or the last phrase and options are lost.
frmFind::frmFind(basShelvex &program, FindDialogState &state, QWidget *parent)
    : rt::Dialog(parent), m_program(program), m_state(state)
{
    setObjectName(QStringLiteral("frmFind"));
    setModal(true);
    // Esc, and any other way of closing the dialog, leaves it as Return does.
    setCancelHandler([this] { cmdCancel_click(); });
    buildControls();
}

void frmFind::buildControls()
{
    setWindowTitle(QStringLiteral("Find Item(s)"));
    rt::setBackColor(this, LightGrey);
    const QFont font = rt::formFont();
    setFont(font);

    lblFind = new QLabel(this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    rt::place(lblFind, 210, 210, 2430, 1380);
    lblFind->setTextFormat(Qt::PlainText);
    lblFind->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblFind->setFrameShape(QFrame::Box);
    lblFind->setLineWidth(1);

    // Made after the label, so that it lies on top of it, inside its border.
    txtSearchPhrase = new rt::TextBox(QStringLiteral("txtSearchPhrase"), this);
    // Must stay within the label: the label runs from 210 to 1590 downwards, this box from 1155 to
    // 1440.
    rt::place(txtSearchPhrase, 525, 1155, 1800, 285);
    txtSearchPhrase->setMaxLength(15);
    // The handler uses cmdFind, which is made further down, so the phrase must not be changed
    // before that button exists.
    connect(txtSearchPhrase, &rt::TextBox::Change, this, [this] { txtSearchPhrase_Change(); });

    Frame2 = new rt::Frame(QStringLiteral("Frame2"), this);
    Frame2->setCaption(QStringLiteral(" Search Options "));
    rt::place(Frame2, 210, 1680, 2430, 1485);
    rt::setBackColor(Frame2, LightGrey);
    chkCaseOpt =
        new WrappingCheckBox(QStringLiteral("chkCaseOpt"), QStringLiteral("Ignore capitalization"), Frame2);
    rt::place(chkCaseOpt, 210, 315, 2010, 435);
    chkCommentOpt = new WrappingCheckBox(QStringLiteral("chkCommentOpt"),
                                         QStringLiteral("Include `Comments' field in the search"), Frame2);
    rt::place(chkCommentOpt, 210, 840, 2010, 435);
    // These defaults count only until options are held in the state; after that Form_Load replaces
    // them.
    for (QCheckBox *box : {chkCaseOpt, chkCommentOpt}) {
        rt::setBackColor(box, LightGrey);
        box->setChecked(true); // as designed
    }

    // The three buttons share one column and size. Their tops are 1050 apart and they are 855
    // high, which leaves a gap of 195.
    const auto button = [this](const char *name, const char *caption, int top, QPixmap picture) {
        auto *b = new rt::CommandButton(QString::fromLatin1(name), QString::fromLatin1(caption), this);
        rt::place(b, 2835, top, 1170, 855);
        b->setPicture(picture);
        b->setCursor(rt::art::buttonPointer());
        return b;
    };
    cmdFind = button("cmdFind", "&Find", 210, rt::art::magnifier(ButtonPicture));
    cmdFind->setDefault(true); // Enter
    // Stays disabled until txtSearchPhrase_Change sees a phrase.
    cmdFind->setEnabled(false);
    cmdHelp = button("cmdHelp", "&Help", 1260, rt::art::question(ButtonPicture));
    cmdCancel = button("cmdCancel", "&Return", 2310, rt::art::returnArrow(ButtonPicture));
    cmdCancel->setCancel(true); // Esc

    // The phrase box is announced by the label around it.
    lblFind->setBuddy(txtSearchPhrase);
    // Each call places its second control right after its first, so the pairs must stay linked in
    // this order.
    setTabOrder(txtSearchPhrase, chkCaseOpt);
    setTabOrder(chkCaseOpt, chkCommentOpt);
    setTabOrder(chkCommentOpt, cmdFind);
    setTabOrder(cmdFind, cmdHelp);
    setTabOrder(cmdHelp, cmdCancel);

    cmdFind->setClick([this] { cmdFind_Click(); });
    cmdHelp->setClick([this] { cmdhelp_click(); });
    cmdCancel->setClick([this] { cmdCancel_click(); });
    new rt::FormKeys(this);
}

void frmFind::Form_Load()
{
    rt::setFormSize(this, 4305, 3750, rt::Border::FixedDialog);
    m_program.gHelpTopic = topic::Finding;
    const QString &br = m_program.gLineBreak;
    lblFind->setText(QStringLiteral(" ") + br + QStringLiteral("Enter a word or phrase") + br +
                     QStringLiteral("(whole or partial)") + br + QStringLiteral("to search for--"));
    chkCommentOpt->setToolTip(QStringLiteral("Search the comment field also"));
    chkCaseOpt->setToolTip(QStringLiteral("Capital letters don't matter?"));
    cmdFind->setToolTip(QStringLiteral("Start searching for text shown at left"));
    cmdCancel->setToolTip(QStringLiteral("Finished searching for now"));
    cmdHelp->setToolTip(QStringLiteral("More info about this function"));

    // A held phrase enables Find through that handler, so Enter can repeat the last search at
    // once.
    txtSearchPhrase->setText(m_state.HoldSearchText); // runs txtSearchPhrase_Change
    if (!txtSearchPhrase->text().isEmpty())
        txtSearchPhrase->setSelection(0, int(txtSearchPhrase->text().size())); // typing replaces it
    txtSearchPhrase->setToolTip(QStringLiteral("Type any word or phrase (whole or partial)"));

    // The first load stores the boxes' defaults, so the state holds real values even before Find
    // is pressed. Later loads restore what Find last stored: an option changed before Return is
    // forgotten.
    if (m_state.OptionsHeld) {
        chkCommentOpt->setChecked(m_state.HoldCommentOpt != 0);
        chkCaseOpt->setChecked(m_state.HoldCaseOpt != 0);
    } else {
        m_state.OptionsHeld = true;
        m_state.HoldCommentOpt = value(chkCommentOpt);
        m_state.HoldCaseOpt = qint16(value(chkCaseOpt));
    }
}

int frmFind::value(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

// Setting the trimmed text raises Change again; the nested run finds nothing left to trim, so it
// ends there. Pasting " war and peace " leaves "war and peace".
void frmFind::txtSearchPhrase_Change()
{
    const QString trimmed = rt::trimSpaces(txtSearchPhrase->text());
    if (trimmed != txtSearchPhrase->text())
        txtSearchPhrase->setText(trimmed); // a phrase never begins or ends with a space
    // Reads the box again after trimming, so a phrase of spaces alone leaves Find disabled.
    cmdFind->setEnabled(!txtSearchPhrase->text().isEmpty());
}

// Besides filling the next dialog, the stored options serve shownSearch, which repeats the search
// when the results are refreshed after a change.
void frmFind::cmdFind_Click()
{
    m_state.HoldSearchText = txtSearchPhrase->text();
    m_state.HoldCommentOpt = value(chkCommentOpt);
    m_state.HoldCaseOpt = qint16(value(chkCaseOpt));
    hide(); // ends the modal showing; the main window reads the controls
}

// The empty phrase is the signal to the caller: cmdFindItems_Click returns without searching.
// HoldSearchText is left alone, so the next dialog still offers the last phrase searched for.
void frmFind::cmdCancel_click()
{
    txtSearchPhrase->setText(QString()); // its Change disables Find
    m_program.gHelpTopic = topic::MainScreen;
    hide();
}

void frmFind::showEvent(QShowEvent *event)
{
    rt::Dialog::showEvent(event);
    // Typing goes to the phrase at once (replacing a phrase shown selected).
    txtSearchPhrase->setFocus(Qt::OtherFocusReason);
}

// The manual opens modally over this dialog, which keeps its phrase and options meanwhile.
void frmFind::cmdhelp_click()
{
    frmManual manual(m_program, this); // opens at gHelpTopic, which Form_Load set to topic::Finding
    rt::execModal(manual);
}

} // namespace shelvex
