// The main window's controls as its design lays them out: construction, places, looks and
// tooltips. Its behaviour is in frmMainPage.cpp.

#include "collection/window/frmMainPage.h"

#include "collection/store/BookRecord.h"
#include "collection/store/CategoryChoices.h"
#include "collection/window/MainPageViews.h"
#include "runtime/Artwork.h"
#include "runtime/Controls.h"
#include "runtime/Events.h"
#include "runtime/MsgBox.h"
#include "runtime/Units.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>

#include <type_traits>

namespace shelvex {

namespace {
using namespace rt::colour;

// Field number in the record order -> the entry control that shows it, with its label,
// place (label, box) and most characters.
struct FieldLayout
{
    // Runs from 1 to 9 and does three jobs: the slot in txtField and lblTextField, the number in
    // the control's object name, and the argument handed to the txtField handlers. buildControls
    // also tests it for 2 and 9, so renumbering a row moves those special cases too.
    int index; // txtField(index)
    const char *caption;
    // The label and its box share left and width. The label's height isn't stored: it is boxTop -
    // labelTop, for Title 840 - 630 = 210.
    int left, labelTop, boxTop, width, height, maxLength;
};
// Row order is creation order, which Qt takes as the default tab order, so moving a row changes
// how Tab travels. The row that starts with Volume begins at 3255 because Category, which has no
// entry here, fills 105 to 2850 to its left. The last column takes its limits from BookRecord, so
// a box accepts no more than the record's field width.
constexpr FieldLayout fieldLayouts[] = {
    {1, "Title", 105, 630, 840, 4425, 285, BookRecord::TitleWidth},
    {2, "Author", 4830, 630, 840, 4425, 285, BookRecord::AuthorWidth},
    {3, "Volume", 3255, 1155, 1365, 1275, 285, BookRecord::VolumeWidth},
    {4, "Edition", 4830, 1155, 1365, 1275, 285, BookRecord::EditionWidth},
    {5, "Copyright Date", 6405, 1155, 1365, 1275, 285, BookRecord::CopyrightDateWidth},
    {6, "Pages", 7980, 1155, 1365, 1275, 285, BookRecord::PagesWidth},
    {7, "ISBN", 105, 1680, 1890, 2430, 285, BookRecord::ISBNWidth},
    {8, "Publisher", 2835, 1680, 1890, 6420, 285, BookRecord::PublisherWidth},
    {9, "Comments", 105, 2205, 2415, 9150, 705, BookRecord::CommentsWidth},
};
} // namespace

// Creates each control once, so it must run before anything that uses the control pointers,
// setToolTips included. Every widget gets a frame or the window as its Qt parent, and that parent
// deletes it; the raw pointers in the class own nothing. Signals are connected as the controls are
// made, so the settings that could raise a change are applied before the connection to the
// handler.
void frmMainPage::buildControls()
{
    setWindowIcon(rt::art::icon(rt::art::book));
    rt::setBackColor(this, LightGrey);
    setFont(rt::formFont());

    // The name is read as Latin-1 and becomes the object name, while the caption is read as UTF-8
    // and may hold accented characters. An ampersand in a caption marks the Alt key letter.
    const auto button = [this](QWidget *frame, const char *name, const char *caption, int left, int top,
                               int width, int height) {
        auto *b = new rt::CommandButton(QString::fromLatin1(name), QString::fromUtf8(caption), frame);
        rt::place(b, left, top, width, height);
        b->setFont(rt::formFont());
        b->setCursor(rt::art::buttonPointer());
        return b;
    };
    const auto label = [](QWidget *frame, const QString &name, const QString &caption) {
        auto *l = new QLabel(caption, frame);
        l->setObjectName(name);
        l->setFont(rt::formFont(false));
        return l;
    };
    const auto entryLook = [](QWidget *box) {
        rt::setControlProperty(box, rt::Prop::BackColor, Cyan);
        rt::setControlProperty(box, rt::Prop::ForeColor, Black);
        box->setFont(rt::formFont());
    };

    // The three frames are stacked with an overlap of 15 units: Frame1 ends at 0 + 645 = 645 and
    // Frame2 starts at 630; Frame2 ends at 630 + 2850 = 3480 and Frame3 starts at 3465. Controls
    // inside a frame are placed relative to that frame, which is why each button row has top 210.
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
    // Takes the same corner as cmdAddItem and the same Alt+A, so just one of the two may be
    // visible at a time. It starts hidden because the window opens in the all-items view (ListMode
    // 1).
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
    // A line edit normally shows the text beam; the arrow tells the user that the total can't be
    // typed into.
    txtTotalItems->setCursor(Qt::ArrowCursor);

    // Owned by the window, not by the view: QListView::setModel takes no ownership of the model it
    // is given.
    lstBoxLines = new ItemList(this);
    lstBox = new QListView(Frame2);
    lstBox->setObjectName(QStringLiteral("lstBox"));
    lstBox->setAccessibleName(QStringLiteral("List of items"));
    rt::place(lstBox, 105, 630, 9150, 2115);
    lstBox->setFont(rt::oldFont(QStringLiteral("Fixedsys"), 9));
    rt::ListBoxRows::install(lstBox); // no sideways scrolling; rows tall enough for accents
    rt::setForeColor(lstBox, Black);
    // Holds only while every row has the same height, since the view then measures one row and
    // applies it to all.
    lstBox->setUniformItemSizes(true); // the first paint of 32,000 lines stays quick
    lstBox->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstBox->setModel(lstBoxLines);
    // Must come after setModel, which gives the view a new selection model; a later setModel would
    // leave this connection on the old one. The signal comes for changes made by the user and by
    // code alike, but not when the row already current is chosen again.
    connect(lstBox->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Lives until the lambda returns, so it spans the whole of lstBox_Click.
                const rt::UserAction choosing; // a user's choice, or part of the action that set it
                if (current.isValid())
                    lstBox_Click();
            });

    // Lies over the list, within its 630 to 2745 height. Both are children of Frame2, and Qt
    // stacks later siblings on top, so creating the hint before lstBox would hide it behind the
    // list.
    lblEntryHint = new QLabel(Frame2);
    lblEntryHint->setObjectName(QStringLiteral("lblEntryHint"));
    rt::place(lblEntryHint, 2625, 1785, 4005, 645);
    lblEntryHint->setTextFormat(Qt::PlainText);
    lblEntryHint->setAlignment(Qt::AlignCenter);
    lblEntryHint->setFrameShape(QFrame::Box);
    lblEntryHint->setFont(rt::formFont());
    rt::setBackColor(lblEntryHint, LightYellow);
    lblEntryHint->hide();

    Frame3 = new rt::Frame(QStringLiteral("Frame3"), this);
    rt::place(Frame3, 105, 3465, 9360, 3270);
    cmdModifyItem = button(Frame3, "cmdModifyItem", "&Modify this Item", 105, 210, 1590, 330);
    cmdPrintItem = button(Frame3, "cmdPrintItem", "Print this &Item", 3150, 210, 1485, 330);
    cmdPrintLabel = button(Frame3, "cmdPrintLabel", "Print &Label...", 4935, 210, 1380, 330);
    cmdDeleteItem = button(Frame3, "cmdDeleteItem", "&Delete this Item", 7665, 210, 1590, 330);
    // Three sets of buttons share this one row: those for a selected book, for adding and for
    // modifying. cmdModifyItem, cmdAddSave and cmdModifySave all start at 105, so showing two sets
    // together would make them cover each other.
    cmdAddSave = button(Frame3, "cmdAddSave", "&Add this New Item to the Inventory", 105, 210, 3585, 330);
    cmdAddClear = button(Frame3, "cmdAddClear", "&Erase all, Start Over", 4410, 210, 2010, 330);
    cmdAddCancel = button(Frame3, "cmdAddCancel", "&Cancel this New Entry", 6825, 210, 2430, 330);
    cmdModifySave = button(Frame3, "cmdModifySave", "&Finished, Save Changes", 105, 210, 2535, 330);
    cmdModifyCancel = button(Frame3, "cmdModifyCancel", ModifyCancelCaption, 6195, 210, 3060, 330);
    for (rt::CommandButton *b : {cmdModifyItem, cmdPrintItem, cmdPrintLabel, cmdDeleteItem, cmdAddSave,
                                 cmdAddClear, cmdAddCancel, cmdModifySave, cmdModifyCancel})
        b->hide();
    // With nothing typed yet there is nothing to save or erase. The two cancel buttons stay
    // enabled, so an entry can be left at any moment.
    for (rt::CommandButton *b : {cmdAddSave, cmdAddClear, cmdModifySave})
        b->setEnabled(false);

    // An entry control of either kind: its events go to the txtField handlers with its index.
    const auto entry = [this](auto *box, int index, int maxLength) {
        using Box = std::remove_pointer_t<decltype(box)>;
        box->setMaxLength(maxLength); // stored characters: a line break in Comments takes two
        // The window starts with editing() false, so the fields begin as a display of the selected
        // book.
        box->setLocked(true);
        // The index is captured by value because the lambda outlives this call. Length and lock
        // are set before the three connections, so neither can run a handler while txtField still
        // lacks this box.
        connect(box, &Box::Change, this, [this, index] { txtField_Change(index); });
        connect(box, &Box::GotFocus, this, [this, index] { txtField_GotFocus(index); });
        connect(box, &Box::LostFocus, this, [this, index] { txtField_LostFocus(index); });
        // One object seen through two base types: as a QWidget and as an rt::EntryBox. Slot 0 is
        // never filled and keeps its null pointers, so loops over txtField must start at 1.
        txtField[size_t(index)] = {box, box};
        return box;
    };

    // The entry controls in their tab order: Title, Author, Category, then the rest.
    for (const FieldLayout &f : fieldLayouts) {
        const QString name = QStringLiteral("txtField(%1)").arg(f.index);
        QWidget *box = nullptr;
        // Comments alone needs a multi-line box. The entry lambda returns the concrete type it was
        // given, which lets the scroll bar policy be set here before the box is treated as a plain
        // QWidget.
        if (f.index == 9) {
            auto *comments = entry(new rt::MultiLineTextBox(name, Frame3), f.index, f.maxLength);
            comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            box = comments;
        } else {
            box = entry(new rt::TextBox(name, Frame3), f.index, f.maxLength);
        }
        rt::place(box, f.left, f.boxTop, f.width, f.height);
        entryLook(box);
        QLabel *l =
            label(Frame3, QStringLiteral("lblTextField(%1)").arg(f.index), QString::fromLatin1(f.caption));
        // The label exactly fills the gap above its box: for Comments 2415 - 2205 = 210, the same
        // height that lblCategory is given by hand.
        rt::place(l, f.left, f.labelTop, f.width, f.boxTop - f.labelTop);
        l->setBuddy(box); // announced as "Title", "Author", ...
        lblTextField[size_t(f.index)] = l;

        // Category is created right after Author so that Tab reaches it third. It isn't part of
        // txtField, so it has its own handlers and label, and code that walks the fields has to
        // treat it separately.
        if (f.index == 2) {
            comboCategory = new rt::ComboBox(QStringLiteral("comboCategory"), Frame3);
            for (const QString &c : categoryChoices())
                comboCategory->addItemSorted(c);
            // Emptied before Change is connected, so neither filling the choices nor clearing the
            // text reaches comboCategory_Change during construction.
            comboCategory->setText(QString());
            connect(comboCategory, &rt::ComboBox::Change, this, [this] { comboCategory_Change(); });
            connect(comboCategory, &rt::ComboBox::GotFocus, this, [this] { comboCategory_GotFocus(); });
            connect(comboCategory, &rt::ComboBox::LostFocus, this, [this] { comboCategory_LostFocus(); });
            // In the list views the box can be neither typed into nor opened (see eventFilter).
            comboCategory->installEventFilter(this);
            // Mouse events on the text go to the inner line edit rather than to the combo box, so
            // a filter on the box alone would miss them. Qt returns null here when the box is not
            // editable.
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
    rt::showOldMenuMarks(menuSortOptions); // a mark beside the order in force, nothing beside the others
    // Slot 0 is a filler that lets the index equal the SortOrder value: 1 Title, 2 Author, 3
    // Category.
    const char *sortCaptions[] = {nullptr, "by Title", "by Author", "by Category"};
    for (qint16 i = 1; i <= 3; ++i) {
        QAction *a = menuSortOptions->addAction(QString::fromLatin1(sortCaptions[i]));
        a->setObjectName(QStringLiteral("menuSortBy(%1)").arg(i));
        a->setCheckable(true); // drawn with a check mark (an exclusive group would draw a dot)
        // If Title is marked and Author is chosen, Qt has already marked Author when this runs;
        // flipping it back leaves Title alone marked, as it was before the click. setChecked emits
        // toggled but not triggered, so the lambda doesn't call itself.
        connect(a, &QAction::triggered, this, [this, i, a] {
            // Qt flips the mark of the item chosen; the old menu left the marks to the handler.
            a->setChecked(!a->isChecked());
            const rt::UserAction choosing;
            menuSortBy_Click(i);
        });
        menuSortBy[size_t(i)] = a;
    }

    // The lambdas hold a bare this, which is sound because the buttons are descendants of the
    // window and are destroyed with it.
    cmdHelp->setClick([this] { cmdhelp_click(); });
    cmdQuit->setClick([this] { cmdQuit_Click(); });
    cmdPrintList->setClick([this] { cmdPrintList_Click(); });
    cmdPrintItem->setClick([this] { cmdPrintItem_Click(); });
    cmdPrintLabel->setClick([this] { cmdPrintLabel_click(); });
    cmdSortBy->setClick([this] { cmdSortBy_Click(); });
    cmdSeeAllItems->setClick([this] { cmdSeeAllItems_Click(); });
    cmdAddItem->setClick([this] { cmdAddItem_Click(); });
    cmdAddSave->setClick([this] { cmdAddSave_Click(); });
    cmdAddClear->setClick([this] { cmdAddClear_Click(); });
    cmdAddCancel->setClick([this] { cmdAddCancel_Click(); });
    cmdModifyItem->setClick([this] { cmdModifyItem_Click(); });
    cmdModifySave->setClick([this] { cmdModifySave_Click(); });
    cmdModifyCancel->setClick([this] { cmdModifyCancel_Click(); });
    cmdDeleteItem->setClick([this] { cmdDeleteItem_Click(); });
    cmdFindItems->setClick([this] { cmdFindItems_Click(); });
}

// Needs buildControls to have run: the table copies the pointers as they are now, and the loop
// calls through each without a null check.
void frmMainPage::setToolTips()
{
    // The 255 in the Comments tip is plain text, while the box's real limit comes from
    // BookRecord::CommentsWidth, so a change of that width has to be repeated here by hand.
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
        {cmdPrintLabel, "Print a 1x3\" label for this item."},
        {cmdModifyItem, "Change one or more fields below"},
        {cmdModifyCancel, "Undo any changes made so far"},
        {cmdModifySave, "Save the changes shown below"},
        {cmdDeleteItem, "Permanently remove this item from the database"},
        {txtField[1].control, "What is the title?"},
        {txtField[2].control, "Who is the author?"},
        {txtField[3].control, "Is there a volume reference?"},
        {txtField[4].control, "Is there an edition reference?"},
        {txtField[5].control, "When was this book published?"},
        {txtField[6].control, "How many pages?"},
        {txtField[7].control, "What is the identification reference?"},
        {txtField[8].control, "Who published this book?"},
        {txtField[9].control, "Up to 255 characters of notes..."},
    };
    for (const auto &[control, tip] : tips)
        control->setToolTip(QString::fromLatin1(tip));
}

} // namespace shelvex
