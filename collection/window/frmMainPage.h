#pragma once

#include "collection/list/ItemList.h"
#include "collection/store/BookRecord.h"
#include "collection/store/DataStore.h"
#include "collection/window/frmFind.h"
#include "runtime/Forms.h"
#include "runtime/ViewTable.h"

#include <QString>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;

namespace rt {
class UserAction;
class CommandButton;
class ComboBox;
class EntryBox;
class Frame;
} // namespace rt

namespace shelvex {

struct basShelvex;
struct BookRecord;
struct BookSearch;
class DataFileGuard;

// The main window: the sorted item list above, the selected book's fields below, and the
// views that add, modify and find.
class frmMainPage : public rt::Form
{
    Q_OBJECT
public:
    explicit frmMainPage(basShelvex &program, QWidget *parent = nullptr);
    ~frmMainPage() override;

    // Shows the window and makes it the active one (there may be no window manager to do it).
    void showAndActivate();

    // Window state.
    qint16 SortOrder = 1;     // 1 Title, 2 Author, 3 Category
    int ListMode = 1;         // 1 all items, 2 find results
    qint16 LastListIndex = 0; // line last selected
    bool AddingItem = false;
    bool ModifyingItem = false;
    QString SearchText;
    QString HoldCategory;

    // Start and end.
    void Form_KeyDown(int KeyCode, int Shift);
    void cmdhelp_click();
    void cmdQuit_Click();
    void Form_QueryUnload(int &Cancel, int UnloadMode) override;

    // The list and the all-items view.
    void cmdSortBy_Click();
    void menuSortBy_Click(qint16 Index);
    void cmdSeeAllItems_Click();
    void ShowItemTotal(qint16 count);
    void lstBox_Click();
    void ShowSelectedItem();
    void ClearFields();

    // Printing the list, the selected book's report and its label.
    void cmdPrintList_Click();
    void cmdPrintItem_Click();
    void cmdPrintLabel_click();

    // Adding, and the entry fields' behaviour that modifying shares.
    void cmdAddItem_Click();
    void cmdAddSave_Click();
    void cmdAddClear_Click();
    void cmdAddCancel_Click();
    void txtField_GotFocus(int Index);
    void txtField_LostFocus(int Index);
    void txtField_Change(int Index);
    void comboCategory_GotFocus();
    void comboCategory_LostFocus();
    void comboCategory_Change();
    void UpdateEditButtons();
    bool MandatoryFields() const;

    // Modifying and deleting the selected book.
    void cmdModifyItem_Click();
    void cmdModifySave_Click();
    void cmdModifyCancel_Click();
    void cmdDeleteItem_Click();

    // Finding: the dialog's search from the all-items view, or a refresh of the results.
    void cmdFindItems_Click();
    // The find dialog's variables, which outlive every showing of the dialog.
    FindDialogState FindHeld;

    // Selects a line from code (ListIndex = index); runs lstBox_Click as a user's choice does.
    void setListIndex(int index);
    int ListIndex() const;

    // Controls, named as the window's design names them.
    rt::Frame *Frame1 = nullptr;
    rt::Frame *Frame2 = nullptr;
    rt::Frame *Frame3 = nullptr;
    rt::CommandButton *cmdHelp = nullptr;
    QLabel *lblUser = nullptr;
    rt::CommandButton *cmdQuit = nullptr;
    rt::CommandButton *cmdAddItem = nullptr;
    rt::CommandButton *cmdSeeAllItems = nullptr;
    rt::CommandButton *cmdSortBy = nullptr;
    rt::CommandButton *cmdFindItems = nullptr;
    rt::CommandButton *cmdPrintList = nullptr;
    QLineEdit *txtTotalItems = nullptr;
    QListView *lstBox = nullptr;
    ItemList *lstBoxLines = nullptr;
    QLabel *lblEntryHint = nullptr;
    rt::CommandButton *cmdModifyItem = nullptr;
    rt::CommandButton *cmdPrintItem = nullptr;
    rt::CommandButton *cmdPrintLabel = nullptr;
    rt::CommandButton *cmdDeleteItem = nullptr;
    rt::CommandButton *cmdAddSave = nullptr;
    rt::CommandButton *cmdAddClear = nullptr;
    rt::CommandButton *cmdAddCancel = nullptr;
    rt::CommandButton *cmdModifySave = nullptr;
    rt::CommandButton *cmdModifyCancel = nullptr;
    std::array<QLabel *, 10> lblTextField{}; // 1 to 9
    // An entry control: the widget (focus, colours, tips) and its text in the stored form.
    struct EntryField
    {
        QWidget *control = nullptr;
        rt::EntryBox *box = nullptr;
    };
    std::array<EntryField, 10> txtField{}; // 1 to 9 (9 is the multi-line Comments box)
    QLabel *lblCategory = nullptr;
    rt::ComboBox *comboCategory = nullptr;
    QMenu *menuSortOptions = nullptr;
    std::array<QAction *, 4> menuSortBy{}; // 1 to 3

    // The text of an entry control as the program reads it (Comments with CR LF line ends).
    QString fieldText(int Index) const;
    void setFieldText(int Index, const QString &text);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // frmMainPageLayout.cpp: the controls, their places and looks, and their tooltips.
    void buildControls();
    void setToolTips();
    bool editing() const { return AddingItem || ModifyingItem; }
    // What the entry controls hold, into a book (what the add and modify saves write).
    void readEntry(BookRecord &book) const;
    // One of the ten entry controls (or a part of one).
    bool isEntryControl(const QWidget *w) const;
    // Tells why a collection opened read-only cannot be changed, and says whether it was.
    bool refusedAsReadOnly();
    // Whether record n of the open data file still holds the book the fields were loaded
    // from; false when another program has changed or shortened the file since (or when it
    // cannot be read: the file's guard keeps the error).
    bool stillShown(DataFileGuard &file, int n) const;
    // Tells the user that the collection changed under the program; nothing was written.
    void tellCollectionChanged();
    // The line chosen no longer leads to its book (another program shortened or replaced the
    // file since the list was built): the user is told, and the list is built again from the
    // file as it is, so that the list, its selection and the fields agree.
    void showCollectionAsItIs();
    // Lists the current view again from the file: all items (ListMode 1), or the find results
    // searched again (ListMode 2). A refresh AsItIs (the file changed under the list) makes
    // showCollectionAsItIs leave the fields empty instead of starting another from inside.
    enum class Refresh { Asked, AsItIs };
    void refreshList(Refresh why = Refresh::Asked);

    // The steps of the list's handlers.
    // Lists every book of the file and selects a line; false when the file cannot be read.
    bool listAllItems();
    // The list takes the keyboard when the control that had it is hidden, disabled or locked.
    void keepTheKeyboard(QWidget *hadFocus);
    // Reads the book of a list line into gCurrentBook: `listed` is false when the line no
    // longer shows that record's book.
    struct LineRead
    {
        MaybeError error;
        bool listed = false;
    };
    LineRead readBookOfLine(int line);
    // Fills the fields with record n's book.
    void showBook(int n, const BookRecord &book);
    // Removes record r, the hourglass shown; the records kept, -1 when nothing was removed.
    int removeRecord(int r);
    // The search the find dialog asks for (SearchText empty after Return), or the one whose
    // results are shown.
    BookSearch askSearch();
    BookSearch shownSearch() const;
    void showFindResults(std::vector<ItemList::Line> lines);
    // Applies one of the window's view tables (MainPageViews.h).
    void applyView(const rt::ViewTable &view);

    basShelvex &m_program;
    bool m_filledOnce = false; // the first fill that listed a book selects the last line
    // The record the fields were loaded from (0: none) and its contents then.
    int m_shownRecord = 0;
    BookRecord m_shownBook;
    bool m_refreshingAsItIs = false; // refreshList(AsItIs) runs: no second one from inside
    // Loading and the first activation are the start-up, one action: a failure both meet
    // is told once.
    std::unique_ptr<rt::UserAction> m_startUp;
};

} // namespace shelvex
