#include "collection/window/frmMainPage.h"

#include "collection/basShelvex.h"
#include "collection/help/frmManual.h"
#include "collection/help/frmNewUser.h"
#include "collection/list/ListLines.h"
#include "collection/printing/ItemReport.h"
#include "collection/printing/ListPrintout.h"
#include "collection/printing/frmPrintLabel.h"
#include "collection/store/DataFileGuard.h"
#include "collection/window/MainPageViews.h"
#include "runtime/Controls.h"
#include "runtime/Events.h"
#include "runtime/FixedText.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "runtime/Units.h"
#include "runtime/ViewTable.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>

namespace shelvex {

namespace {
using namespace rt::colour;

constexpr int vbKeyF1 = 112;
using rt::trimSpaces;
} // namespace

frmMainPage::frmMainPage(basShelvex &program, QWidget *parent)
    : rt::Form(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_program(program), m_startUp(std::make_unique<rt::UserAction>())
{
    setObjectName(QStringLiteral("frmMainPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStartUpPosition(rt::StartUpPosition::CentreScreen);
    // Form_Activate runs on the first activation only; the skeleton keeps the flag.
    setActivation(rt::Activation::FirstOnly);
    buildControls(); // frmMainPageLayout.cpp
    // Key preview: F1 reaches the window before any control, in every view.
    new rt::FormKeys(this, [this](int key, Qt::KeyboardModifiers modifiers) {
        if (key != Qt::Key_F1)
            return false;
        Form_KeyDown(vbKeyF1, int(modifiers));
        return true;
    });
}

frmMainPage::~frmMainPage() = default;

void frmMainPage::Form_Load()
{
    rt::setFormSize(this, 9600, 7200, rt::Border::FixedSingle);
    // A collection that cannot be changed says so in the caption, for as long as it runs.
    setWindowTitle(m_program.store.readOnly() ? m_program.App.Title + QStringLiteral(" (read-only)")
                                              : m_program.App.Title);
    lblUser->setText(m_program.gOwnerName);
    setToolTips();
    SortOrder = 1;
    menuSortBy[1]->setChecked(true);
    cmdSeeAllItems->press();
}

void frmMainPage::showAndActivate()
{
    show(); // the form loads, centres and activates itself
}

void frmMainPage::Form_Activate()
{
    const std::unique_ptr<rt::UserAction> startUp = std::move(m_startUp); // ends with this handler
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
    unloadOtherWindows(this);
    unloadByCode();
}

void frmMainPage::Form_QueryUnload(int & /*Cancel*/, int UnloadMode)
{
    // Recounting deletes a data file that holds no record, so no empty file outlives the
    // program (the store's CloseDataFile does the directory lookup and the delete). Only a
    // delete that fails is told here: a file that cannot be read was told in the action
    // that met it, and leaving changes nothing in it.
    if (auto err = m_program.store.RefreshItemCount(); err && err->action == FileAction::Delete)
        showFileError(m_program, *err);
    if (UnloadMode == rt::vbFormCode)
        return;
    unloadOtherWindows(this);
}

void frmMainPage::applyView(const rt::ViewTable &view)
{
    // A row that names no control is a fault in the table; the window tests catch it.
    for (const QString &name : rt::applyView(this, view))
        qWarning("frmMainPage: a view names no control %s", qPrintable(name));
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

void frmMainPage::cmdSeeAllItems_Click()
{
    // The window's own: a box that just closed may not have given the window back its
    // activation yet.
    const QPointer<QWidget> hadFocus = focusWidget();
    ListMode = 1;
    m_program.gHelpTopic = topic::MainScreen;
    ClearFields();
    const bool readable = listAllItems();
    const qint16 n = readable ? m_program.store.gItemCount : 0;
    ShowItemTotal(n);
    applyView(allItemsView(n, readable));
    keepTheKeyboard(hadFocus);
}

bool frmMainPage::listAllItems()
{
    DataStore &store = m_program.store;
    lstBoxLines->clear();
    if (auto err = store.RefreshItemCount()) {
        showFileError(m_program, *err);
        return false;
    }
    if (store.gItemCount == 0)
        return true;
    MaybeError err;
    {
        rt::HourglassGuard hourglass;
        // One pass over the file in place of reading record by record; the list keeps only
        // the lines and their record numbers.
        std::vector<ItemList::Line> lines;
        err = buildListLines(store, SortOrder, nullptr, lines);
        if (!err)
            lstBoxLines->setLines(std::move(lines));
    }
    if (err) {
        showFileError(m_program, *err);
        return false;
    }
    if (m_filledOnce) {
        // An index past the end of a shorter list selects its last line.
        setListIndex(qMin(int(LastListIndex), lstBoxLines->ListCount() - 1));
    } else {
        m_filledOnce = true;
        setListIndex(lstBoxLines->ListCount() - 1);
    }
    return true;
}

void frmMainPage::keepTheKeyboard(QWidget *hadFocus)
{
    // The control that had the keyboard may be hidden now (the button just pressed) or locked
    // (a field of the entry that just ended): the list takes it, so the keys go on working.
    if (!hadFocus || (hadFocus->isVisible() && hadFocus->isEnabled() && !isEntryControl(hadFocus)))
        return;
    QWidget *next = lstBox->isEnabled() ? static_cast<QWidget *>(lstBox) : cmdAddItem;
    if (!next->isEnabled())
        next = cmdQuit; // a collection that cannot be read
    next->setFocus(Qt::OtherFocusReason);
}

bool frmMainPage::isEntryControl(const QWidget *w) const
{
    if (w == comboCategory || comboCategory->isAncestorOf(w))
        return true;
    for (int i = 1; i <= 9; ++i)
        if (w == txtField[size_t(i)].control || txtField[size_t(i)].control->isAncestorOf(w))
            return true;
    return false;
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
    if (m_program.store.gItemCount == 0) {
        ClearFields();
        return;
    }
    const int line = ListIndex();
    if (line < 0)
        return;
    const LineRead read = readBookOfLine(line);
    if (read.error) {
        ClearFields(); // no other book's fields under the line chosen
        showFileError(m_program, *read.error);
    } else if (!read.listed) {
        showCollectionAsItIs();
    } else {
        showBook(lstBoxLines->ItemData(line), m_program.store.gCurrentBook);
    }
}

frmMainPage::LineRead frmMainPage::readBookOfLine(int line)
{
    DataStore &store = m_program.store;
    const int n = lstBoxLines->ItemData(line);
    DataFileGuard file(store);
    // Another program may have shortened or replaced the file since the list was built: the
    // line's record is gone, or holds a book the line does not show.
    bool listed = false;
    if (file && n <= store.gItemCount && file.keep(store.ReadRecord(n)))
        listed = formatLine(store.gCurrentBook, SortOrder) == lstBoxLines->List(line);
    return {file.close(), listed};
}

void frmMainPage::showBook(int n, const BookRecord &book)
{
    m_shownRecord = n;
    m_shownBook = book;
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

void frmMainPage::readEntry(BookRecord &book) const
{
    // Fields in record order; the record cuts each to its fixed length.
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
}

void frmMainPage::ClearFields()
{
    m_shownRecord = 0;
    for (int i = 1; i <= 9; ++i)
        setFieldText(i, QString());
    comboCategory->setText(QString());
}

QString frmMainPage::fieldText(int Index) const
{
    return txtField[size_t(Index)].box->text();
}

void frmMainPage::setFieldText(int Index, const QString &text)
{
    txtField[size_t(Index)].box->setText(text);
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

// ---- Printing: each printout is handed what the window shows -----------------------------

void frmMainPage::cmdPrintList_Click()
{
    QStringList lines; // the list straight from the list box: no record is read
    lines.reserve(lstBoxLines->ListCount());
    for (int i = 0; i < lstBoxLines->ListCount(); ++i)
        lines << lstBoxLines->List(i);
    const ListPrintout list({m_program.App.Title, m_program.gOwnerName, Frame2->caption(),
                             txtTotalItems->text(), std::move(lines)});
    if (!list.confirm(m_program.gLineBreak))
        return;
    rt::Printer printer(m_program.App.Title, QStringLiteral("List"));
    rt::HourglassGuard hourglass;
    list.print(printer, &QDateTime::currentDateTime);
    printer.EndDoc(); // a failure is told to the user there; the window stays as it was
}

void frmMainPage::cmdPrintItem_Click()
{
    {
        rt::Printer printer(m_program.App.Title, QStringLiteral("Report"));
        rt::HourglassGuard hourglass;
        ItemReport(m_program.App.Title, m_program.gOwnerName, m_program.store.gCurrentBook)
            .print(printer, QDateTime::currentDateTime());
        printer.EndDoc();
    }
    m_program.gHelpTopic = topic::MainScreen;
}

void frmMainPage::cmdPrintLabel_click()
{
    frmPrintLabel label(m_program, fieldText(1), fieldText(2), comboCategory->text(), this);
    rt::execModal(label);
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
    if (refusedAsReadOnly())
        return; // a book that could only be refused at Save is not typed in first
    AddingItem = true;
    m_program.gHelpTopic = topic::AddingAnItem;
    applyView(addView());
    txtField[1].control->setFocus(Qt::OtherFocusReason);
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
        rt::setControlProperty(txtField[size_t(Index)].control, rt::Prop::BackColor, Yellow);
    else if (ModifyingItem)
        rt::setControlProperty(txtField[size_t(Index)].control, rt::Prop::BackColor, Magenta);
}

void frmMainPage::txtField_LostFocus(int Index)
{
    if (!editing())
        return;
    lblEntryHint->hide();
    setFieldText(Index, trimSpaces(fieldText(Index)));
    rt::setControlProperty(txtField[size_t(Index)].control, rt::Prop::BackColor, Cyan);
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
        txtField[1].control->setFocus(Qt::OtherFocusReason);
    }
}

void frmMainPage::comboCategory_LostFocus()
{
    if (!editing())
        return;
    lblEntryHint->hide();
    if (!comboCategory->text().isEmpty())
        comboCategory->setText(trimSpaces(comboCategory->text().left(BookRecord::CategoryWidth)));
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
    DataFileGuard file(store); // recounts gItemCount
    if (!file) {
        showFileError(m_program, *file.close()); // the entry stays on screen, nothing written
        return;
    }
    readEntry(store.gCurrentBook); // the fields in record order, fixed-length
    if (!file.keep(store.WriteRecord(store.gItemCount + 1))) {
        // Still adding, with the entry as typed, the file as it was.
        showFileError(m_program, *file.close());
        return;
    }
    // The book is in the file now: a failure to close it is told, but the entry is not
    // left on screen to be saved a second time.
    if (const MaybeError &err = file.close())
        showFileError(m_program, *err);
    showHistoryNotice(m_program);
    cmdAddCancel->press(); // ends add mode, rebuilds the list
}

void frmMainPage::cmdAddClear_Click()
{
    for (int i = 1; i <= 9; ++i)
        setFieldText(i, QString());
    comboCategory->setText(QString());
    txtField[1].control->setFocus(Qt::OtherFocusReason);
}

void frmMainPage::cmdAddCancel_Click()
{
    AddingItem = false;
    cmdSeeAllItems->press();
}

// ---- Modifying and deleting ---------------------------------------------------------

bool frmMainPage::refusedAsReadOnly()
{
    const MaybeError &readOnly = m_program.store.readOnly();
    if (readOnly)
        showFileError(m_program, *readOnly);
    return bool(readOnly);
}

bool frmMainPage::stillShown(DataFileGuard &file, int n) const
{
    return n == m_shownRecord && file.stillHolds(n, m_shownBook);
}

void frmMainPage::tellCollectionChanged()
{
    rt::MsgBox(QStringLiteral("This item was changed or removed by another program after it was shown, "
                              "so nothing was changed.") +
                   m_program.gLineBreak + QStringLiteral("The list now shows the collection as it is."),
               rt::vbExclamation, m_program.App.Title);
}

void frmMainPage::showCollectionAsItIs()
{
    ClearFields();
    if (m_refreshingAsItIs)
        return; // changed again while it was being listed: no book rather than another
    rt::tellOnce(QStringLiteral("The collection was changed by another program after the list was shown.") +
                     m_program.gLineBreak + QStringLiteral("The list now shows the collection as it is."),
                 rt::vbExclamation, m_program.App.Title);
    refreshList(Refresh::AsItIs);
}

void frmMainPage::refreshList(Refresh why)
{
    const bool outer = m_refreshingAsItIs;
    m_refreshingAsItIs = outer || why == Refresh::AsItIs;
    if (ListMode == 1)
        cmdSeeAllItems->press();
    else
        cmdFindItems->press(); // the same search again, on the file as it is
    m_refreshingAsItIs = outer;
}

void frmMainPage::cmdModifyItem_Click()
{
    if (ListIndex() < 0)
        return; // no book selected to modify
    if (refusedAsReadOnly())
        return; // edits that could only be refused at Save are not typed in first
    ModifyingItem = true;
    m_program.gHelpTopic = topic::ModifyingAnItem;
    applyView(modifyView());
    txtField[1].control->setFocus(Qt::OtherFocusReason);
}

void frmMainPage::cmdModifySave_Click()
{
    DataStore &store = m_program.store;
    DataFileGuard file(store);
    const int n = lstBoxLines->ItemData(ListIndex());
    // A record number gone stale (another program changed the file) would overwrite
    // another book: only the book that was shown is rewritten.
    const bool same = stillShown(file, n);
    if (!file) {
        showFileError(m_program, *file.close()); // still modifying, the edits on screen, nothing written
        return;
    }
    if (!same) {
        file.close();
        tellCollectionChanged();
        cmdModifyCancel->press(); // rebuilds the view from the file
        return;
    }
    readEntry(store.gCurrentBook); // the fields in record order, fixed-length
    if (!file.keep(store.WriteRecord(n))) {
        showFileError(m_program, *file.close()); // the old record stays; the edits stay on screen
        return;
    }
    if (const MaybeError &err = file.close())
        showFileError(m_program, *err); // written all the same: modify mode ends
    showHistoryNotice(m_program);
    cmdModifyCancel->press();
}

void frmMainPage::cmdModifyCancel_Click()
{
    ModifyingItem = false;
    cmdModifySave->hide();
    cmdModifyCancel->hide(); // keeps its caption; the next modify mode sets it back
    refreshList();
}

void frmMainPage::cmdDeleteItem_Click()
{
    DataStore &store = m_program.store;
    if (ListIndex() < 0)
        return; // no book selected to delete
    if (refusedAsReadOnly())
        return; // refused before the user confirms what could not be done
    if (rt::MsgBox(QStringLiteral("Are you sure you want") + m_program.gLineBreak +
                       QStringLiteral("to delete this item?"),
                   rt::vbQuestion + rt::vbYesNo + rt::vbDefaultButton2,
                   QStringLiteral("Confirm")) != rt::vbYes)
        return;
    const int r = lstBoxLines->ItemData(ListIndex());
    // A stale record number would remove another book: only the book shown goes.
    bool same = false;
    {
        DataFileGuard file(store);
        same = stillShown(file, r);
        if (const MaybeError &err = file.close()) {
            showFileError(m_program, *err); // nothing removed: list, selection and fields still agree
            return;
        }
    }
    if (!same) {
        tellCollectionChanged();
        refreshList();
        return;
    }
    const int kept = removeRecord(r);
    if (kept < 0)
        return; // the file is whole as it was, and so is the window
    showHistoryNotice(m_program);
    if (kept == 0)
        rt::MsgBox(QStringLiteral("The database is now empty!"), rt::vbInformation, QString());
    // The list still holds the deleted line: when that was the last one, the line before it
    // becomes the last.
    if (ListMode == 1 && LastListIndex == lstBoxLines->ListCount() - 1 && kept > 0)
        --LastListIndex;
    refreshList();
}

int frmMainPage::removeRecord(int r)
{
    int kept = -1;
    MaybeError err;
    {
        rt::HourglassGuard hourglass; // the whole file is read and written again
        err = m_program.store.RemoveRecord(r, kept);
    }
    if (err)
        showFileError(m_program, *err);
    return kept;
}

// ---- Finding ----------------------------------------------------------------------------

void frmMainPage::cmdFindItems_Click()
{
    m_program.gHelpTopic = topic::MainScreen;
    const BookSearch match = ListMode == 1 ? askSearch() : shownSearch();
    if (SearchText.isEmpty())
        return;

    // One pass over the file; a book is listed at most once, however often it holds the phrase.
    std::vector<ItemList::Line> lines;
    MaybeError err;
    {
        rt::HourglassGuard hourglass;
        err = buildListLines(m_program.store, SortOrder, &match, lines);
    }
    if (!err && !lines.empty()) {
        showFindResults(std::move(lines));
        return;
    }
    if (err)
        showFileError(m_program, *err);
    else
        rt::MsgBox(QStringLiteral("Sorry-- no matches!"), rt::vbInformation,
                   QStringLiteral("Search Results"));
    // A refresh that fails or finds nothing leaves the old results, which may no longer be the
    // file's, for all items; from the all-items view everything stays as it was.
    if (ListMode == 2)
        cmdSeeAllItems->press();
}

BookSearch frmMainPage::askSearch()
{
    frmFind dialog(m_program, FindHeld, this);
    rt::execModal(dialog);
    SearchText = dialog.txtSearchPhrase->text(); // empty after Return
    return {SearchText, frmFind::value(dialog.chkCommentOpt) != 0, frmFind::value(dialog.chkCaseOpt) == 1};
} // the dialog is unloaded here; its Hold variables live on in FindHeld

BookSearch frmMainPage::shownSearch() const
{
    // A refresh repeats the search that is shown, with the options it was made with: the
    // results on screen come from the last Find, whose options the dialog holds. (Searching
    // with capitals counting and without Comments told a user who had found a book in lower
    // case and changed its pages that it matched no more.)
    return {SearchText, FindHeld.HoldCommentOpt != 0, FindHeld.HoldCaseOpt == 1};
}

void frmMainPage::showFindResults(std::vector<ItemList::Line> lines)
{
    const qint16 count = qint16(lines.size());
    lstBoxLines->setLines(std::move(lines)); // until the first match the list kept its lines
    ListMode = 2;
    ShowItemTotal(count);
    setListIndex(0); // lstBox_Click: LastListIndex 0, the book shown
    applyView(findResultsView(SearchText));
    // The button that had the focus is hidden now: the results take it, for the arrow keys.
    lstBox->setFocus(Qt::OtherFocusReason);
}

} // namespace shelvex
