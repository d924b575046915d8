#include "catalog/frmMainPage.h"

#include "catalog/Printouts.h"
#include "catalog/basCatalog.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Printer.h"
#include "runtime/Surface.h"
#include "runtime/Units.h"
#include "runtime/Vendor.h"

#include <QPlainTextEdit>

namespace catalog {

namespace {

using namespace rt::colour;
constexpr int PictureSize = 28; // fits above the caption of a 750-twip button

// The entry buttons of each frame, left column top to bottom, then the right column.
struct Group
{
    const char *caption;
    int first;
    int rows;
    int top, height;
};
constexpr Group Groups[4] = {
    {" Home/Office ", 1, 2, 945, 1170},
    {" Collectors ", 5, 3, 2205, 1590},
    {" Public Safety ", 11, 3, 3885, 1590},
    {" Education/Entertainment", 17, 2, 5565, 1170},
};
constexpr int RowTops[3] = {315, 735, 1155};
constexpr int ColumnLefts[2] = {105, 1470};

// Each entry's short name, its button caption.
constexpr const char *ShortNames[21] = {
    nullptr,     "HomeLedger", "PhoneFile", "RecipeBox",  "TripLog",    "CoinVault", "Shelvex",
    "StampBook", "CardFile",   "DiscList",  "VideoShelf", "FireRoster", "RunReport", "HoseTest",
    "Hydrants",  "Dispatch",   "PatrolLog", "MathDrill",  "WordQuest",  "StateQuiz", "Cribbage",
};
// Where a banner line starts so that it ends just inside the right edge of the 5055-twip box.
qreal rightEdgeX(const rt::Surface &pic, const QString &text)
{
    constexpr qreal BoxWidth = 5055, Margin = 75;
    return BoxWidth - Margin - pic.TextWidth(text);
}

} // namespace

frmMainPage::frmMainPage(basCatalog &program, QWidget *parent)
    : rt::Form(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_program(program)
{
    setObjectName(QStringLiteral("frmMainPage"));
    rt::setBackColor(this, LightGrey);
    setWindowIcon(rt::art::icon(rt::art::catalog));
    setStartUpPosition(rt::StartUpPosition::CentreScreen);
    buildControls();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(100);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    // Enter clicks the button that has the focus, else the Default button when it can be used:
    // on the welcome page it does nothing.
    new rt::FormKeys(this);
    load(); // as it is made: its size and caption can be read before it is shown
}

frmMainPage::~frmMainPage() = default;

void frmMainPage::buildControls()
{
    auto pictureButton = [this](QWidget *parent, const char *name, const char *caption,
                                QPixmap (*picture)(int)) {
        auto *b = new rt::CommandButton(QString::fromLatin1(name), QString::fromLatin1(caption), parent);
        b->setFont(rt::formFont());
        b->setPicture(picture(PictureSize));
        b->setCursor(rt::art::buttonPointer());
        return b;
    };

    cmdWelcome = pictureButton(this, "cmdWelcome", "Welcome!", rt::art::welcome);
    rt::place(cmdWelcome, 210, 105, 1170, 750);
    cmdWelcome->setClick([this] { cmdWelcome_Click(); });

    picVarrowInfo = new rt::Surface(QStringLiteral("picVarrowInfo"), this);
    rt::place(picVarrowInfo, 2100, 105, 5055, 750);
    rt::setBackColor(picVarrowInfo, Black);
    picVarrowInfo->setFocusPolicy(Qt::StrongFocus); // it takes the focus on the welcome page
    picVarrowInfo->setAccessibleName(QStringLiteral("Varrow Software banner"));
    picVarrowInfo->setAccessibleDescription(QStringList{rt::vendor::Name, rt::vendor::PostalBox,
                                                        rt::vendor::CityLine, rt::vendor::Phone,
                                                        rt::vendor::Email, rt::vendor::Web}
                                                .join(QStringLiteral(", ")));

    cmdQuit = pictureButton(this, "cmdQuit", "Goodbye!", rt::art::goodbye);
    rt::place(cmdQuit, 8085, 105, 1170, 750);
    cmdQuit->setClick([this] { cmdQuit_Click(); });

    Frame1 = new rt::Frame(QStringLiteral("Frame1"), this);
    rt::place(Frame1, 105, 945, 6315, 5790);

    cmdPrintPage = pictureButton(Frame1, "cmdPrintPage", "&Print this Page", rt::art::printer);
    rt::place(cmdPrintPage, 105, 210, 1590, 750);
    cmdPrintPage->setClick([this] { cmdPrintPage_Click(); });

    cmdPrintOrderForm =
        pictureButton(Frame1, "cmdPrintOrderForm", "Print an &Order Form", rt::art::orderForm);
    rt::place(cmdPrintOrderForm, 4095, 210, 2010, 750);
    cmdPrintOrderForm->setEnabled(false);
    cmdPrintOrderForm->setClick([this] { cmdPrintOrderForm_Click(); });

    txtInfo = new QPlainTextEdit(Frame1);
    txtInfo->setObjectName(QStringLiteral("txtInfo"));
    rt::place(txtInfo, 105, 1050, 6000, 4635);
    txtInfo->setReadOnly(true);
    txtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rt::setBackColor(txtInfo, Yellow);
    txtInfo->setFont(rt::formFont());
    txtInfo->setAccessibleName(QStringLiteral("Catalog page"));

    for (int g = 0; g < 4; ++g) {
        const Group &group = Groups[g];
        auto *frame = new rt::Frame(QStringLiteral("frmChoice(%1)").arg(g + 1), this);
        frame->setCaption(QString::fromLatin1(group.caption));
        frame->setFont(rt::formFont());
        frame->setForeColor(Blue);
        rt::place(frame, 6510, group.top, 2850, group.height);
        frmChoice[g + 1] = frame;
        for (int i = 0; i < 2 * group.rows; ++i) {
            const int Index = group.first + i;
            auto *b = new rt::CommandButton(QStringLiteral("cmdButton(%1)").arg(Index),
                                            QString::fromLatin1(ShortNames[Index]), frame);
            b->setFont(rt::formFont());
            b->setCursor(rt::art::buttonPointer());
            rt::place(b, ColumnLefts[i / group.rows], RowTops[i % group.rows], 1275, 330);
            b->setClick([this, Index] { cmdButton_Click(qint16(Index)); });
            cmdButton[Index] = b;
        }
    }

    // Tab order: across the top, the page and its print buttons, then the entries in turn.
    QList<QWidget *> order{cmdWelcome, picVarrowInfo, cmdQuit, cmdPrintPage, cmdPrintOrderForm, txtInfo};
    for (int Index = 1; Index <= 20; ++Index)
        order << cmdButton[Index];
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void frmMainPage::Form_Load()
{
    rt::setFormSize(this, 9600, 7200);
    setWindowTitle(rt::vendor::Name + QStringLiteral(" Catalog {rev ") + m_program.App.revisionTag() +
                   QStringLiteral("}"));
}

void frmMainPage::showEvent(QShowEvent *event)
{
    rt::Form::showEvent(event);
    if (!m_opened) { // the timer counts from the moment the window opens
        m_opened = true;
        Timer1.start();
    }
}

void frmMainPage::Timer1_Timer()
{
    Timer1.stop(); // once only

    rt::Surface &pic = *picVarrowInfo;
    pic.setFontName(QStringLiteral("MS Sans Serif"));
    pic.setFontSize(10);
    pic.setFontBold(true);
    pic.setForeColor(rt::bgr(Cyan));
    pic.CurrentX = 100;
    pic.Print({rt::vendor::Name});

    pic.setFontSize(8);
    pic.CurrentX = 100;
    pic.Print({rt::vendor::PostalBox});
    pic.CurrentX = 100;
    pic.Print({rt::vendor::CityLine});

    // The contact lines on the right, each at the x that makes it end near the box's right
    // edge (measured, so that the long city line and the web address never meet).
    pic.setFontSize(8);
    pic.setForeColor(rt::bgr(Magenta));
    pic.CurrentY = 50;
    pic.CurrentX = rightEdgeX(pic, rt::vendor::Phone);
    pic.Print({rt::vendor::Phone});
    pic.CurrentX = rightEdgeX(pic, rt::vendor::Email);
    pic.Print({rt::vendor::Email});
    pic.CurrentX = rightEdgeX(pic, rt::vendor::Web);
    pic.Print({rt::vendor::Web});

    ShowWelcome();
}

void frmMainPage::ShowWelcome()
{
    CurrentPage = WelcomePage;
    txtInfo->setPlainText(m_program.LoadTextBlock(*CurrentPage));
    txtInfo->repaint();
    cmdPrintOrderForm->setEnabled(false);
    picVarrowInfo->setFocus();
}

void frmMainPage::cmdButton_Click(qint16 Index)
{
    CurrentPage = qint16(Index * 1000);
    txtInfo->setPlainText(m_program.LoadTextBlock(*CurrentPage));
    txtInfo->repaint();
    cmdPrintOrderForm->setEnabled(true);
    cmdPrintOrderForm->setDefault(true);
}

void frmMainPage::cmdWelcome_Click()
{
    ShowWelcome();
}

void frmMainPage::cmdQuit_Click()
{
    unloadOtherWindows(this);
    unloadByCode();
}

void frmMainPage::Form_QueryUnload(int & /*Cancel*/, int UnloadMode)
{
    // Cancel is never set: closing always goes through.
    if (UnloadMode == rt::vbFormCode)
        return;
    unloadOtherWindows(this); // this window is already on its way out
}

void frmMainPage::cmdPrintPage_Click()
{
    rt::Printer printer(m_program.App.Title, QStringLiteral("Page"));
    {
        rt::HourglassGuard hourglass;
        // In the first moments, before any page was shown, the page in the box is the welcome page.
        PrintPage(m_program, printer, CurrentPage.value_or(WelcomePage));
    }
    printer.EndDoc(); // a failure is told by the printer; the program goes on
}

void frmMainPage::cmdPrintOrderForm_Click()
{
    rt::HourglassGuard hourglass;
    rt::Printer printer(m_program.App.Title, QStringLiteral("OrderForm"));
    PrintOrderForm(m_program, printer, CurrentPage.value_or(WelcomePage));
    printer.EndDoc();
}

} // namespace catalog
