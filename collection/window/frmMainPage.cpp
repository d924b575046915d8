#include "frmMainPage.h"

#include "Controls.h"
#include "Events.h"
#include "ListLines.h"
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
} // namespace

frmMainPage::frmMainPage(basShelvex &program, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_program(program), m_startUp(std::make_unique<rt::UserAction>())
{
    setObjectName(QStringLiteral("frmMainPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls(); // frmMainPageLayout.cpp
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
    const rt::UserAction closing;
    int Cancel = 0;
    Form_QueryUnload(Cancel, m_unloadingByCode ? 1 : 0);
    event->accept();
}

void frmMainPage::Form_QueryUnload(int & /*Cancel*/, int UnloadMode)
{
    // Recounting deletes a data file that holds no record, so no empty file outlives the
    // program (the store's CloseDataFile does the directory lookup and the delete). Only a
    // delete that fails is told here: a file that cannot be read was told in the action
    // that met it, and leaving changes nothing in it.
    if (auto err = m_program.store.RefreshItemCount(); err && err->action == FileAction::Delete)
        showFileError(m_program, *err);
    if (UnloadMode == 1)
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
            // One pass over the file in place of reading record by record; the list keeps
            // only the lines and their record numbers.
            std::vector<ItemList::Line> lines;
            err = buildListLines(store, SortOrder, nullptr, lines);
            if (!err)
                lstBoxLines->setLines(std::move(lines));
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
    applyView(allItemsView(n, readable));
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
    // A book that could only be refused at Save is not typed in first.
    if (const MaybeError &readOnly = m_program.store.readOnly()) {
        showFileError(m_program, *readOnly);
        return;
    }
    AddingItem = true;
    m_program.gHelpTopic = 1200;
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
    txtField[1].control->setFocus(Qt::OtherFocusReason);
}

void frmMainPage::cmdAddCancel_Click()
{
    AddingItem = false;
    cmdSeeAllItems->press();
}

} // namespace shelvex
