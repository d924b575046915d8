#include "frmMainPage.h"

#include "Artwork.h"
#include "Controls.h"
#include "Events.h"
#include "MainPageViews.h"
#include "MsgBox.h"
#include "Units.h"
#include "ViewTable.h"
#include "basShelvex.h"
#include "frmManual.h"
#include "frmNewUser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>

namespace shelvex {

namespace {
using namespace colour;

constexpr int vbKeyF1 = 112;

// The old Trim: spaces only, at both ends (tabs and line breaks stay).
QString trimSpaces(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

QFont buttonFont()
{
    return rt::oldFont(QStringLiteral("MS Sans Serif"), 8.25, true);
}

const QStringList &categories()
{
    static const QStringList list{"Action/Adventure",
                                  "Art/Photography",
                                  "Autobiography",
                                  "Automotive",
                                  "Biography",
                                  "Business",
                                  "Children",
                                  "Classic Literature",
                                  "Collectors",
                                  "Comic Book",
                                  "Computers",
                                  "Cooking/Nutrition",
                                  "Fiction",
                                  "Game/Puzzle",
                                  "Health/Fitness",
                                  "History, American",
                                  "History, General",
                                  "History, Military",
                                  "Hobby",
                                  "Horror",
                                  "Humor/Comedy",
                                  "Magazine/Periodical",
                                  "Manual/How-to",
                                  "Medical",
                                  "Music",
                                  "Mystery",
                                  "Needlecraft",
                                  "New Age",
                                  "Newsletter",
                                  "Non-Fiction",
                                  "Occult",
                                  "Other",
                                  "Philosophy",
                                  "Poetry",
                                  "Political Science",
                                  "Psychology",
                                  "Recreation",
                                  "Reference",
                                  "Religious",
                                  "Romance",
                                  "Science Fiction",
                                  "Self-Help",
                                  "Sports",
                                  "Travel",
                                  "True Crimes",
                                  "Western",
                                  "Young Adult"};
    return list;
}

// Field number in the record order -> the entry control that shows it, with its label,
// place (label, box) and most characters.
struct FieldLayout
{
    int index; // txtField(index)
    const char *caption;
    int left, labelTop, boxTop, width, height, maxLength;
};
constexpr FieldLayout fieldLayouts[] = {
    {1, "Title", 105, 630, 840, 4425, 285, 50},
    {2, "Author", 4830, 630, 840, 4425, 285, 50},
    {3, "Volume", 3255, 1155, 1365, 1275, 285, 25},
    {4, "Edition", 4830, 1155, 1365, 1275, 285, 10},
    {5, "Copyright Date", 6405, 1155, 1365, 1275, 285, 10},
    {6, "Pages", 7980, 1155, 1365, 1275, 285, 10},
    {7, "ISBN", 105, 1680, 1890, 2430, 285, 15},
    {8, "Publisher", 2835, 1680, 1890, 6420, 285, 50},
    {9, "Comments", 105, 2205, 2415, 9150, 705, 255},
};
} // namespace

frmMainPage::frmMainPage(basShelvex &program, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_program(program)
{
    setObjectName(QStringLiteral("frmMainPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(rt::art::icon(rt::art::book));
    rt::setBackColor(this, LightGrey);
    setFont(buttonFont());
    buildControls();
    // Key preview: F1 reaches the window before any control, in every view.
    new rt::FormKeys(this, [this](int key, Qt::KeyboardModifiers modifiers) {
        if (key != Qt::Key_F1)
            return false;
        Form_KeyDown(vbKeyF1, int(modifiers));
        return true;
    });
    Form_Load();
}

frmMainPage::~frmMainPage() = default;

void frmMainPage::buildControls()
{
    const auto button = [this](QWidget *frame, const char *name, const char *caption, int left, int top,
                               int width, int height) {
        auto *b = new rt::CommandButton(QString::fromLatin1(name), QString::fromUtf8(caption), frame);
        rt::place(b, left, top, width, height);
        b->setFont(buttonFont());
        b->setCursor(rt::art::buttonPointer());
        return b;
    };
    const auto label = [](QWidget *frame, const QString &name, const QString &caption) {
        auto *l = new QLabel(caption, frame);
        l->setObjectName(name);
        l->setFont(rt::oldFont(QStringLiteral("MS Sans Serif"), 8.25));
        return l;
    };
    const auto entryLook = [](QWidget *box) {
        rt::setControlProperty(box, rt::Prop::BackColor, Cyan);
        rt::setControlProperty(box, rt::Prop::ForeColor, Black);
        box->setFont(buttonFont());
    };

    Frame1 = new rt::Frame(QStringLiteral("Frame1"), this);
    rt::place(Frame1, 105, 0, 9360, 645);
    cmdHelp = button(Frame1, "cmdHelp", "&Help (F1)", 105, 210, 1065, 330);
    lblUser = new QLabel(Frame1);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    rt::place(lblUser, 3360, 210, 4755, 285);
    lblUser->setTextFormat(Qt::PlainText); // an ampersand is shown as such
    lblUser->setAlignment(Qt::AlignCenter);
    lblUser->setFrameShape(QFrame::Box);
    lblUser->setLineWidth(1);
    rt::setBackColor(lblUser, Blue);
    rt::setForeColor(lblUser, Yellow);
    cmdQuit = button(Frame1, "cmdQuit", "&Quit (Esc)", 8190, 210, 1065, 330);
    cmdQuit->setCancel(true);

    Frame2 = new rt::Frame(QStringLiteral("Frame2"), this);
    rt::place(Frame2, 105, 630, 9360, 2850);
    cmdAddItem = button(Frame2, "cmdAddItem", "&Add New Item", 105, 210, 1485, 330);
    cmdSeeAllItems = button(Frame2, "cmdSeeAllItems", "See &All Items", 105, 210, 1590, 330);
    cmdSeeAllItems->hide();
    cmdSortBy = button(Frame2, "cmdSortBy", "&Sort by...", 2940, 210, 1065, 330);
    cmdFindItems = button(Frame2, "cmdFindItems", "&Find Item(s)...", 4410, 210, 1380, 330);
    cmdPrintList = button(Frame2, "cmdPrintList", "&Print List", 6195, 210, 1170, 330);
    txtTotalItems = new QLineEdit(Frame2);
    txtTotalItems->setObjectName(QStringLiteral("txtTotalItems"));
    txtTotalItems->setAccessibleName(QStringLiteral("Total number of items"));
    rt::place(txtTotalItems, 7770, 210, 1485, 330);
    txtTotalItems->setReadOnly(true);
    txtTotalItems->setAlignment(Qt::AlignCenter);
    rt::setBackColor(txtTotalItems, Grey);
    rt::setForeColor(txtTotalItems, White);
    txtTotalItems->setCursor(Qt::ArrowCursor);

    lstBoxLines = new ItemList(this);
    lstBox = new QListView(Frame2);
    lstBox->setObjectName(QStringLiteral("lstBox"));
    lstBox->setAccessibleName(QStringLiteral("List of items"));
    rt::place(lstBox, 105, 630, 9150, 2115);
    lstBox->setFont(rt::oldFont(QStringLiteral("Fixedsys"), 9));
    rt::setForeColor(lstBox, Black);
    lstBox->setUniformItemSizes(true); // the first paint of 32,000 lines stays quick
    lstBox->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstBox->setModel(lstBoxLines);
    connect(lstBox->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    lstBox_Click();
            });

    lblEntryHint = new QLabel(Frame2);
    lblEntryHint->setObjectName(QStringLiteral("lblEntryHint"));
    rt::place(lblEntryHint, 2625, 1785, 4005, 645);
    lblEntryHint->setTextFormat(Qt::PlainText);
    lblEntryHint->setAlignment(Qt::AlignCenter);
    lblEntryHint->setFrameShape(QFrame::Box);
    lblEntryHint->setFont(buttonFont());
    rt::setBackColor(lblEntryHint, LightYellow);
    lblEntryHint->hide();

    Frame3 = new rt::Frame(QStringLiteral("Frame3"), this);
    rt::place(Frame3, 105, 3465, 9360, 3270);
    cmdModifyItem = button(Frame3, "cmdModifyItem", "&Modify this Item", 105, 210, 1590, 330);
    cmdPrintItem = button(Frame3, "cmdPrintItem", "Print this &Item", 3150, 210, 1485, 330);
    cmdPrintLabel = button(Frame3, "cmdPrintLabel", "Print &Label...", 4935, 210, 1380, 330);
    cmdDeleteItem = button(Frame3, "cmdDeleteItem", "&Delete this Item", 7665, 210, 1590, 330);
    cmdAddSave = button(Frame3, "cmdAddSave", "&Add this New Item to the Inventory", 105, 210, 3585, 330);
    cmdAddClear = button(Frame3, "cmdAddClear", "&Erase all, Start Over", 4410, 210, 2010, 330);
    cmdAddCancel = button(Frame3, "cmdAddCancel", "&Cancel this New Entry", 6825, 210, 2430, 330);
    cmdModifySave = button(Frame3, "cmdModifySave", "&Finished, Save Changes", 105, 210, 2535, 330);
    cmdModifyCancel = button(Frame3, "cmdModifyCancel", "&Cancel any Modifications", 6195, 210, 3060, 330);
    for (rt::CommandButton *b : {cmdModifyItem, cmdPrintItem, cmdPrintLabel, cmdDeleteItem, cmdAddSave,
                                 cmdAddClear, cmdAddCancel, cmdModifySave, cmdModifyCancel})
        b->hide();
    for (rt::CommandButton *b : {cmdAddSave, cmdAddClear, cmdModifySave})
        b->setEnabled(false);

    // The entry controls in their tab order: Title, Author, Category, then the rest.
    for (const FieldLayout &f : fieldLayouts) {
        const QString name = QStringLiteral("txtField(%1)").arg(f.index);
        QWidget *box = nullptr;
        if (f.index == 9) {
            auto *comments = new rt::MultiLineTextBox(name, Frame3);
            comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            comments->setMaxLength(f.maxLength); // stored characters: a line break takes two
            comments->setLocked(true);
            m_entry[size_t(f.index)] = comments;
            box = comments;
        } else {
            auto *line = new rt::TextBox(name, Frame3);
            line->setMaxLength(f.maxLength);
            line->setLocked(true);
            m_entry[size_t(f.index)] = line;
            box = line;
        }
        rt::place(box, f.left, f.boxTop, f.width, f.height);
        entryLook(box);
        txtField[size_t(f.index)] = box;
        QLabel *l =
            label(Frame3, QStringLiteral("lblTextField(%1)").arg(f.index), QString::fromLatin1(f.caption));
        rt::place(l, f.left, f.labelTop, f.width, f.boxTop - f.labelTop);
        l->setBuddy(box); // announced as "Title", "Author", ...
        lblTextField[size_t(f.index)] = l;

        if (f.index == 2) {
            comboCategory = new rt::ComboBox(QStringLiteral("comboCategory"), Frame3);
            for (const QString &c : categories())
                comboCategory->addItemSorted(c);
            comboCategory->setText(QString());
            // In the list views the box can be neither typed into nor opened (see eventFilter).
            comboCategory->installEventFilter(this);
            if (comboCategory->lineEdit())
                comboCategory->lineEdit()->installEventFilter(this);
            rt::place(comboCategory, 105, 1365, 2745, 315);
            entryLook(comboCategory);
            lblCategory = label(Frame3, QStringLiteral("lblCategory"), QStringLiteral("Category"));
            rt::place(lblCategory, 105, 1155, 2745, 210);
            lblCategory->setBuddy(comboCategory);
        }
    }

    menuSortOptions = new QMenu(QStringLiteral("Sort Options"), this);
    menuSortOptions->setObjectName(QStringLiteral("menuSortOptions"));
    const char *sortCaptions[] = {nullptr, "by Title", "by Author", "by Category"};
    for (qint16 i = 1; i <= 3; ++i) {
        QAction *a = menuSortOptions->addAction(QString::fromLatin1(sortCaptions[i]));
        a->setObjectName(QStringLiteral("menuSortBy(%1)").arg(i));
        a->setCheckable(true); // drawn with a check mark (an exclusive group would draw a dot)
        connect(a, &QAction::triggered, this, [this, i, a] {
            // Qt flips the mark of the item chosen; the old menu left the marks to the handler.
            a->setChecked(!a->isChecked());
            menuSortBy_Click(i);
        });
        menuSortBy[size_t(i)] = a;
    }

    cmdHelp->setClick([this] { cmdhelp_click(); });
    cmdQuit->setClick([this] { cmdQuit_Click(); });
    cmdSortBy->setClick([this] { cmdSortBy_Click(); });
    cmdSeeAllItems->setClick([this] { cmdSeeAllItems_Click(); });
    cmdAddItem->setClick([this] { cmdAddItem_Click(); });
    cmdAddSave->setClick([this] { cmdAddSave_Click(); });
    cmdAddClear->setClick([this] { cmdAddClear_Click(); });
    cmdAddCancel->setClick([this] { cmdAddCancel_Click(); });
    connectEntryEvents();
    cmdPrintLabel->setToolTip(QStringLiteral("Print a 1x3\" label for this item."));
}

void frmMainPage::setToolTips()
{
    const std::pair<QWidget *, const char *> tips[] = {
        {cmdHelp, "Context-sensitive help"},
        {lblUser, "The authorized user"},
        {cmdQuit, "Goodbye!"},
        {cmdAddItem, "Add an item to the database"},
        {cmdSeeAllItems, "See a list of all items currently in the database"},
        {cmdPrintList, "Be sure your printer is ready!"},
        {cmdSortBy, "Sort this list by different criteria"},
        {cmdFindItems, "Search for one or more item(s) according to..."},
        {txtTotalItems, "The total number of items in this list"},
        {cmdAddClear, "Clear all of the below fields and start over"},
        {cmdPrintItem, "Be sure your printer is ready!"},
        {cmdModifyItem, "Change one or more fields below"},
        {cmdModifyCancel, "Undo any changes made so far"},
        {cmdModifySave, "Save the changes shown below"},
        {cmdDeleteItem, "Permanently remove this item from the database"},
        {txtField[1], "What is the title?"},
        {txtField[2], "Who is the author?"},
        {txtField[3], "Is there a volume reference?"},
        {txtField[4], "Is there an edition reference?"},
        {txtField[5], "When was this book published?"},
        {txtField[6], "How many pages?"},
        {txtField[7], "What is the identification reference?"},
        {txtField[8], "Who published this book?"},
        {txtField[9], "Up to 255 characters of notes..."},
    };
    for (const auto &[control, tip] : tips)
        control->setToolTip(QString::fromLatin1(tip));
}

void frmMainPage::Form_Load()
{
    rt::setFormSize(this, 9600, 7200, rt::Border::FixedSingle);
    setWindowTitle(m_program.App.Title);
    lblUser->setText(m_program.gOwnerName);
    setToolTips();
    SortOrder = 1;
    menuSortBy[1]->setChecked(true);
    cmdSeeAllItems->press();
}

void frmMainPage::showAndActivate()
{
    rt::centreOnScreen(this);
    show();
    activateWindow();
}

void frmMainPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void frmMainPage::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;
    if (auto err = m_program.store.RefreshItemCount()) {
        showFileError(m_program, *err);
        return; // a collection that cannot be counted is not an empty one
    }
    if (m_program.store.gItemCount == 0) {
        frmNewUser overview(m_program, this);
        rt::execModal(overview);
        activateWindow(); // back to this window, with or without a window manager
    }
}

void frmMainPage::Form_KeyDown(int KeyCode, int /*Shift*/)
{
    if (KeyCode == vbKeyF1)
        cmdHelp->press();
}

void frmMainPage::cmdhelp_click()
{
    frmManual manual(m_program, this); // opens at gHelpTopic
    rt::execModal(manual);
}

void frmMainPage::cmdQuit_Click()
{
    if (rt::MsgBox(QStringLiteral("Are you sure you want to quit?"), rt::vbQuestion + rt::vbYesNo,
                   QStringLiteral("Confirm")) != rt::vbYes)
        return;
    m_unloadingByCode = true;
    unloadOtherWindows(this);
    close();
}

void frmMainPage::unloadOtherWindows(QWidget *except)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != except && !qobject_cast<QMenu *>(w) && w->windowType() != Qt::ToolTip)
            w->close();
}

void frmMainPage::closeEvent(QCloseEvent *event)
{
    int Cancel = 0;
    Form_QueryUnload(Cancel, m_unloadingByCode ? 1 : 0);
    event->accept();
}

void frmMainPage::Form_QueryUnload(int & /*Cancel*/, int UnloadMode)
{
    // Recounting deletes a data file that holds no record, so no empty file outlives the
    // program (the store's CloseDataFile does the directory lookup and the delete).
    if (auto err = m_program.store.RefreshItemCount())
        showFileError(m_program, *err);
    if (UnloadMode == 1)
        return;
    unloadOtherWindows(this);
}

// ---- The list and the all-items view ---------------------------------------------------

void frmMainPage::cmdSortBy_Click()
{
    menuSortOptions->popup(QCursor::pos());
}

void frmMainPage::menuSortBy_Click(qint16 Index)
{
    if (Index == SortOrder)
        return;
    SortOrder = Index;
    for (qint16 i = 1; i <= 3; ++i)
        menuSortBy[size_t(i)]->setChecked(false);
    menuSortBy[size_t(Index)]->setChecked(true);
    cmdSeeAllItems->press();
}

QString frmMainPage::FormatString(qint16 order) const
{
    return formatLine(m_program.store.gCurrentBook, order);
}

void frmMainPage::cmdSeeAllItems_Click()
{
    DataStore &store = m_program.store;
    ListMode = 1;
    m_program.gHelpTopic = 1100;
    ClearFields();
    lstBoxLines->clear();
    bool readable = true;
    if (auto err = store.RefreshItemCount()) {
        showFileError(m_program, *err);
        readable = false;
    }
    if (readable && store.gItemCount > 0) {
        MaybeError err;
        {
            rt::HourglassGuard hourglass;
            // One read of the whole file in place of opening it and reading record by record.
            std::vector<BookRecord> records;
            err = store.ReadAllRecords(records);
            if (!err) {
                std::vector<ItemList::Line> lines;
                lines.reserve(records.size());
                for (size_t i = 0; i < records.size(); ++i)
                    lines.push_back({formatLine(records[i], SortOrder), qint32(i + 1)});
                lstBoxLines->setLines(std::move(lines));
            }
        }
        if (err) {
            showFileError(m_program, *err);
            readable = false;
        } else if (m_filledOnce) {
            // An index past the end of a shorter list selects its last line.
            setListIndex(qMin(int(LastListIndex), lstBoxLines->ListCount() - 1));
        } else {
            m_filledOnce = true;
            setListIndex(lstBoxLines->ListCount() - 1);
        }
    }
    const qint16 n = readable ? store.gItemCount : 0;
    ShowItemTotal(n);
    rt::applyView(this, allItemsView(n));
    if (n <= 1)
        rt::setTabIndex(cmdAddItem, 0);
    else
        rt::setTabIndex(lstBox, 0);
}

void frmMainPage::ShowItemTotal(qint16 count)
{
    if (count <= 0) {
        txtTotalItems->hide();
        txtTotalItems->setText(QString());
        return;
    }
    txtTotalItems->show();
    txtTotalItems->setText(QStringLiteral("# Items- ") + rt::formatNumber(count, QStringLiteral("#####")));
}

int frmMainPage::ListIndex() const
{
    const QModelIndex current = lstBox->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void frmMainPage::setListIndex(int index)
{
    if (index < 0 || index >= lstBoxLines->ListCount()) {
        lstBox->setCurrentIndex(QModelIndex());
        return;
    }
    if (index == ListIndex()) {
        lstBox_Click(); // the same line again still shows its book
        return;
    }
    lstBox->setCurrentIndex(lstBoxLines->index(index));
}

void frmMainPage::lstBox_Click()
{
    LastListIndex = qint16(ListIndex());
    ShowSelectedItem();
}

void frmMainPage::ShowSelectedItem()
{
    DataStore &store = m_program.store;
    if (store.gItemCount == 0) {
        ClearFields();
        return;
    }
    const int line = ListIndex();
    if (line < 0)
        return;
    MaybeError err = store.OpenDataFile();
    if (!err)
        err = store.ReadRecord(lstBoxLines->ItemData(line));
    if (MaybeError closeErr = store.CloseDataFile(); !err)
        err = closeErr;
    if (err) {
        showFileError(m_program, *err);
        return;
    }
    const BookRecord &book = store.gCurrentBook;
    setFieldText(1, trimSpaces(book.Title));
    setFieldText(2, trimSpaces(book.Author));
    comboCategory->setText(trimSpaces(book.Category));
    setFieldText(3, trimSpaces(book.Volume));
    setFieldText(4, trimSpaces(book.Edition));
    setFieldText(5, trimSpaces(book.CopyrightDate));
    setFieldText(6, trimSpaces(book.Pages));
    setFieldText(7, trimSpaces(book.ISBN));
    setFieldText(8, trimSpaces(book.Publisher));
    setFieldText(9, trimSpaces(book.Comments));
}

void frmMainPage::ClearFields()
{
    for (int i = 1; i <= 9; ++i)
        setFieldText(i, QString());
    comboCategory->setText(QString());
}

QString frmMainPage::fieldText(int Index) const
{
    return m_entry[size_t(Index)]->text();
}

void frmMainPage::setFieldText(int Index, const QString &text)
{
    m_entry[size_t(Index)]->setText(text);
}

void frmMainPage::connectEntryEvents()
{
    const auto connectBox = [this](auto *box, int index) {
        using Box = std::remove_pointer_t<decltype(box)>;
        connect(box, &Box::Change, this, [this, index] { txtField_Change(index); });
        connect(box, &Box::GotFocus, this, [this, index] { txtField_GotFocus(index); });
        connect(box, &Box::LostFocus, this, [this, index] { txtField_LostFocus(index); });
    };
    for (int i = 1; i <= 8; ++i)
        connectBox(static_cast<rt::TextBox *>(txtField[size_t(i)]), i);
    connectBox(static_cast<rt::MultiLineTextBox *>(txtField[9]), 9);
    connect(comboCategory, &rt::ComboBox::Change, this, [this] { comboCategory_Change(); });
    connect(comboCategory, &rt::ComboBox::GotFocus, this, [this] { comboCategory_GotFocus(); });
    connect(comboCategory, &rt::ComboBox::LostFocus, this, [this] { comboCategory_LostFocus(); });
}

bool frmMainPage::eventFilter(QObject *watched, QEvent *event)
{
    // The category box's focus goes on to Title in the list views; a click or a key that
    // would open its list or type into it goes nowhere then.
    if (!editing() && (watched == comboCategory || watched == comboCategory->lineEdit())) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Adding, and the entry fields --------------------------------------------------------

namespace {
QString mandatoryHint(const QString &lineBreak)
{
    return QStringLiteral("Remember: The `Title', `Author',") + lineBreak +
           QStringLiteral("and `Category' fields") + lineBreak +
           QStringLiteral("are mandatory and MUST be completed!");
}

QString categoryHint(const QString &lineBreak)
{
    return QStringLiteral("Hint: Click the small down-arrow") + lineBreak +
           QStringLiteral("at the right end of the category field ") + lineBreak +
           QStringLiteral("to see a list of choices that you can select.");
}
} // namespace

void frmMainPage::cmdAddItem_Click()
{
    AddingItem = true;
    m_program.gHelpTopic = 1200;
    rt::applyView(this, addView());
    txtField[1]->setFocus(Qt::OtherFocusReason);
}

void frmMainPage::UpdateEditButtons()
{
    if (AddingItem) {
        cmdAddClear->setEnabled(false);
        if (!comboCategory->text().isEmpty()) {
            cmdAddClear->setEnabled(true);
        } else {
            for (int i = 1; i <= 9; ++i)
                if (!fieldText(i).isEmpty()) {
                    cmdAddClear->setEnabled(true);
                    break;
                }
        }
        cmdAddSave->setEnabled(MandatoryFields());
    } else if (ModifyingItem) {
        cmdModifyCancel->setText(QStringLiteral("&Cancel, Do NOT Save Changes"));
        cmdModifySave->setEnabled(MandatoryFields());
    }
}

bool frmMainPage::MandatoryFields() const
{
    // A text of spaces counts while it stands: only leaving the box trims it.
    return !fieldText(1).isEmpty() && !fieldText(2).isEmpty() && !comboCategory->text().isEmpty();
}

void frmMainPage::txtField_GotFocus(int Index)
{
    if (editing() && (Index == 1 || Index == 2)) {
        lblEntryHint->setText(mandatoryHint(m_program.gLineBreak));
        lblEntryHint->show();
    }
    if (AddingItem)
        rt::setControlProperty(txtField[size_t(Index)], rt::Prop::BackColor, Yellow);
    else if (ModifyingItem)
        rt::setControlProperty(txtField[size_t(Index)], rt::Prop::BackColor, Magenta);
}

void frmMainPage::txtField_LostFocus(int Index)
{
    if (!editing())
        return;
    lblEntryHint->hide();
    setFieldText(Index, trimSpaces(fieldText(Index)));
    rt::setControlProperty(txtField[size_t(Index)], rt::Prop::BackColor, Cyan);
}

void frmMainPage::txtField_Change(int /*Index*/)
{
    UpdateEditButtons();
}

void frmMainPage::comboCategory_GotFocus()
{
    HoldCategory = trimSpaces(comboCategory->text());
    if (editing()) {
        rt::setControlProperty(comboCategory, rt::Prop::BackColor, AddingItem ? Yellow : Magenta);
        lblEntryHint->setText(categoryHint(m_program.gLineBreak));
        lblEntryHint->show();
    } else {
        txtField[1]->setFocus(Qt::OtherFocusReason);
    }
}

void frmMainPage::comboCategory_LostFocus()
{
    if (!editing())
        return;
    lblEntryHint->hide();
    if (!comboCategory->text().isEmpty())
        comboCategory->setText(trimSpaces(comboCategory->text().left(25)));
    rt::setControlProperty(comboCategory, rt::Prop::BackColor, Cyan);
    // What notices a category picked from the list, which raises no Change.
    if (HoldCategory != comboCategory->text())
        UpdateEditButtons();
}

void frmMainPage::comboCategory_Change()
{
    UpdateEditButtons();
}

void frmMainPage::cmdAddSave_Click()
{
    DataStore &store = m_program.store;
    if (auto err = store.OpenDataFile()) { // recounts gItemCount
        showFileError(m_program, *err);    // the entry stays on screen, nothing written
        return;
    }
    BookRecord &book = store.gCurrentBook; // fields in record order, fixed-length
    book.Title = fieldText(1);
    book.Author = fieldText(2);
    book.Category = comboCategory->text();
    book.Volume = fieldText(3);
    book.Edition = fieldText(4);
    book.CopyrightDate = fieldText(5);
    book.Pages = fieldText(6);
    book.ISBN = fieldText(7);
    book.Publisher = fieldText(8);
    book.Comments = fieldText(9);
    if (MaybeError err = store.WriteRecord(store.gItemCount + 1)) {
        store.CloseDataFile();
        showFileError(m_program, *err); // still adding, with the entry as typed, the file as it was
        return;
    }
    // The book is in the file now: a failure to close it is told, but the entry is not
    // left on screen to be saved a second time.
    if (MaybeError err = store.CloseDataFile())
        showFileError(m_program, *err);
    cmdAddCancel->press(); // ends add mode, rebuilds the list
}

void frmMainPage::cmdAddClear_Click()
{
    for (int i = 1; i <= 9; ++i)
        setFieldText(i, QString());
    comboCategory->setText(QString());
    txtField[1]->setFocus(Qt::OtherFocusReason);
}

void frmMainPage::cmdAddCancel_Click()
{
    AddingItem = false;
    cmdSeeAllItems->press();
}

} // namespace shelvex
