#include "collection/help/frmManual.h"

#include "collection/basShelvex.h"
#include "collection/help/FormSize.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Printer.h"
#include "runtime/Units.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace shelvex {

// Form_Load pairs list entry i with Topics[i], so the list must be filled from this table alone
// and in this order; an extra entry would read past its end.
const frmManual::Topic frmManual::Topics[8] = {
    {"Overview", 1003}, // the new-user text without its greeting
    {"The Main Screen", topic::MainScreen},
    {"Adding an Item", topic::AddingAnItem},
    {"Modifying an Item", topic::ModifyingAnItem},
    {"Deleting an Item", topic::DeletingAnItem},
    {"Finding/Sub-Listing Item(s)", topic::Finding},
    {"Printing Options", topic::PrintingOptions},
    {"About Varrow Software", topic::AboutVarrow},
};

namespace {

constexpr int WindowWidth = 6720;
// In twips, like the places below. The text box ends at 1155 + 4215 = 5370, which leaves 314 for
// title bar and border; where that is too little, setHelpFormSize adds height.
constexpr int WindowHeight = 5684;
constexpr int ButtonPicture = 28; // pixels; leaves room for the caption below

} // namespace

frmManual::frmManual(basShelvex &program, QWidget *parent) : rt::Dialog(parent), m_program(program)
{
    setObjectName(QStringLiteral("frmManual"));
    setModal(true);
    // Esc, and any other way of closing the window, leaves it as Return does.
    setCancelHandler([this] { cmdReturn_click(); });
    rt::setBackColor(this, rt::colour::LightGrey);
    const QFont controlFont = rt::formFont();

    cmdPrintHelp = new rt::CommandButton(QStringLiteral("cmdPrintHelp"), QStringLiteral("&Print"), this);
    rt::place(cmdPrintHelp, 630, 210, 1065, 750);
    cmdPrintHelp->setPicture(rt::art::printer(ButtonPicture));

    Frame1 = new rt::Frame(QStringLiteral("Frame1"), this);
    Frame1->setCaption(QStringLiteral(" Help Index "));
    rt::place(Frame1, 1995, 210, 3060, 645);
    {
        // The system's application-workspace colour: the palette's dark shade on this platform.
        QPalette p = Frame1->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Dark));
        Frame1->setPalette(p);
        Frame1->setAutoFillBackground(true);
    }
    Frame1->setFont(controlFont);

    // Placed at 2100, 420 on the window, over the frame.
    comboHelpIndex = new QComboBox(Frame1);
    comboHelpIndex->setObjectName(QStringLiteral("comboHelpIndex"));
    comboHelpIndex->setAccessibleName(QStringLiteral("Help Index"));
    rt::place(comboHelpIndex, 2100 - 1995, 420 - 210, 2850, 315);
    rt::setBackColor(comboHelpIndex, rt::colour::LightGrey);
    comboHelpIndex->setEditable(false);
    comboHelpIndex->setMaxVisibleItems(8);

    cmdReturn = new rt::CommandButton(QStringLiteral("cmdReturn"), QStringLiteral("&Return"), this);
    rt::place(cmdReturn, 5355, 210, 1065, 750);
    cmdReturn->setPicture(rt::art::returnArrow(ButtonPicture));
    cmdReturn->setCancel(true);

    txtManual = new QPlainTextEdit(this);
    txtManual->setObjectName(QStringLiteral("txtManual"));
    txtManual->setAccessibleName(QStringLiteral("Help text"));
    rt::place(txtManual, 210, 1155, 6210, 4215);
    txtManual->setReadOnly(true);
    txtManual->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtManual->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtManual->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QPalette p = txtManual->palette();
        p.setColor(QPalette::Text, Qt::black);
        txtManual->setPalette(p);
    }

    for (QWidget *w : {static_cast<QWidget *>(cmdPrintHelp), static_cast<QWidget *>(comboHelpIndex),
                       static_cast<QWidget *>(cmdReturn), static_cast<QWidget *>(txtManual)})
        w->setFont(controlFont);
    for (QWidget *w : {static_cast<QWidget *>(cmdPrintHelp), static_cast<QWidget *>(comboHelpIndex),
                       static_cast<QWidget *>(cmdReturn)})
        w->setCursor(rt::art::buttonPointer());

    for (const Topic &topic : Topics)
        comboHelpIndex->addItem(QString::fromLatin1(topic.title));
    setTabOrder(cmdPrintHelp, comboHelpIndex);
    setTabOrder(comboHelpIndex, cmdReturn);
    setTabOrder(cmdReturn, txtManual);

    cmdPrintHelp->setClick([this] { cmdPrintHelp_Click(); });
    cmdReturn->setClick([this] { cmdReturn_click(); });
    // A user's choice and a choice made by code alike, as the old list raised Click.
    connect(comboHelpIndex, &QComboBox::currentIndexChanged, this, [this] { comboHelpIndex_click(); });
    new rt::FormKeys(this);
    load(); // as it is made: its topics can be read before it is shown
}

void frmManual::Form_Load()
{
    // Done before the background is made, since this call can enlarge the size() it is made for.
    setHelpFormSize(this, WindowWidth, WindowHeight);
    setWindowTitle(m_program.App.Title + QStringLiteral(" Help"));
    setBackground(rt::art::shelves(size()));

    for (int i = 0; i < comboHelpIndex->count(); ++i)
        comboHelpIndex->setItemData(i, Topics[i].number);

    comboHelpIndex->setToolTip(QStringLiteral("Click the down-arrow for a list of available Help Topics"));
    cmdPrintHelp->setToolTip(QStringLiteral("Be sure your printer is ready!"));

    // Adding the titles selected the first one; the old list started with none selected.
    {
        const QSignalBlocker quiet(comboHelpIndex);
        // Starting from -1 makes every match below a change of index, the first entry included;
        // setting an index that is already current emits no signal.
        comboHelpIndex->setCurrentIndex(-1);
    }
    // Selecting runs comboHelpIndex_click, which shows the topic.
    for (int i = 0; i < comboHelpIndex->count(); ++i)
        if (comboHelpIndex->itemData(i).toInt() == m_program.gHelpTopic) {
            comboHelpIndex->setCurrentIndex(i);
            break;
        }
    // Choosing topics in the list never writes gHelpTopic, so this stays the value found at
    // opening.
    HoldIndex = m_program.gHelpTopic;
    // When gHelpTopic matches no entry, the index is still -1 and the text box stays empty.
    if (comboHelpIndex->currentIndex() >= 0)
        LoadTextBlock(selectedNumber());
}

// With nothing selected the data is invalid and this gives 0, so each caller tests the index
// first.
qint32 frmManual::selectedNumber() const
{
    return comboHelpIndex->currentData().toInt();
}

void frmManual::LoadTextBlock(qint32 base)
{
    txtManual->clear();
    // The box takes CR LF (gLineBreak) as one line break, as the old text box did.
    txtManual->setPlainText(
        m_program.text.LoadTextBlock(base, m_program.gLineBreak, rt::TextResources::LineNumbers::Int16));
}

// Runs on each change of index, also one to -1, which leaves the text as it was. Entry 5, for
// example, loads block 1500.
void frmManual::comboHelpIndex_click()
{
    if (comboHelpIndex->currentIndex() < 0)
        return;
    LoadTextBlock(selectedNumber());
}

void frmManual::cmdPrintHelp_Click()
{
    if (comboHelpIndex->currentIndex() < 0)
        return;
    const qint32 n = selectedNumber();
    rt::Printer printer(m_program.App.Title, QStringLiteral("Help"));
    printer.setFontName(QStringLiteral("MS Sans Serif"));
    printer.setFontBold(false);
    printer.setFontSize(10);
    {
        // The inner block ends this guard before EndDoc, where a failure may be told.
        rt::HourglassGuard hourglass;
        printer.PrintBlankLines(5);
        printer.Print({rt::Tab{12}, comboHelpIndex->currentText()});
        printer.PrintBlankLines(3);
        // Every stored line is one printed line, as stored.
        for (const QString &line : m_program.text.blockLines(n))
            printer.Print({rt::Tab{12}, line});
    }
    printer.EndDoc(); // a failure is told to the user there; the window stays
}

void frmManual::cmdReturn_click()
{
    m_program.gHelpTopic = HoldIndex;
    // Calls done() directly, because reject() is overridden to come back here and would recurse
    // without end.
    done(QDialog::Accepted);
}

} // namespace shelvex
