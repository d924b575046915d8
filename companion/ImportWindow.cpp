/*
 * Shows what an import would do, writes it when asked, and can take it back. A choice of file,
 * option or column leads to plan(), which gives run() a job for a worker thread; the job fills
 * m_outcome, and a queued finishJob() joins the worker before planned(), imported() or undone()
 * reads it. One job runs at a time: a choice made during a plan cancels that plan and sets
 * m_planAgain, while m_writing holds new files and plans off until a write has ended. An import is
 * written only if the collection still has the bytes the plan was made after. updateButtons()
 * derives the controls' state from these members after each step.
 */
#include "companion/ImportWindow.h"

#include "companion/ChangeWords.h"
#include "companion/Collection.h"
#include "import/FileFormats.h"
#include "import/ImportFiles.h"
#include "import/TextEncoding.h"
#include "runtime/Artwork.h"
#include "runtime/MsgBox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace shelvex::companion {

const QString ImportWindow::Title = QStringLiteral("Import Books into Shelvex");

namespace {

using tool::ImportStage;

// How often the window looks whether another program holds the collection.
constexpr int LockWatchMs = 1000;

// The kinds of file the import reads, for the file dialog.
const QString KnownKinds =
    QStringLiteral("Book exports (*.csv *.tsv *.txt *.json *.xml *.tc *.bc *.gcs *.zip);;All files (*)");

QByteArray bytesOf(const std::vector<BookRecord> &books)
{
    // The bytes start undefined, so the loop has to fill the whole Size of each record.
    // startImport() compares the result byte by byte with the records of the plan.
    QByteArray bytes(qsizetype(books.size()) * BookRecord::Size, Qt::Uninitialized);
    for (size_t b = 0; b < books.size(); ++b)
        books[b].toBytes(bytes.data() + qsizetype(b) * BookRecord::Size);
    return bytes;
}

// The collection's books as an import is planned after them (`replace`: none are), or why they
// cannot be read. A missing or empty data file is a collection of none (an empty one is not
// opened: closing it would delete it), unless an older version's delete left the collection in
// TempFile.Dat without it: a new Shelvex.Dat there would stand in the way of its restore.
QString readBooks(FileSystem &fs, CollectionSession &session, bool replace, std::vector<BookRecord> &books)
{
    // Emptied first, so that the returns without a reason below mean "no books" and not what the
    // caller's list held before.
    books.clear();
    struct stat info;
    const CollectionFiles &files = session.store().files();
    const QString &data = files.data;
    // A failure comes back as a negative error number, hence the comparison with -ENOENT and the
    // turned sign for strerror() further down.
    const int r = fs.stat(QFile::encodeName(data).constData(), &info);
    // lstat() looks at the name itself, so a symbolic link there counts even if it leads nowhere.
    // This comes before the test of `replace`, because an unfinished delete stands in the way of a
    // replacement too.
    if (r == -ENOENT && fs.lstat(QFile::encodeName(files.temp).constData(), &info) == 0)
        return QStringLiteral(
                   "%1 holds a collection whose delete did not finish, and there is no %2 beside it: "
                   "start Shelvex once to restore it")
            .arg(files.temp, data);
    // With `replace` the old books are not wanted, so a data file that cannot be read does not
    // stop the import at this point.
    if (r == -ENOENT || replace)
        return {};
    if (r < 0)
        return QStringLiteral("%1 cannot be read: %2").arg(data, QString::fromLocal8Bit(std::strerror(-r)));
    if (info.st_size == 0)
        return {};
    if (const MaybeError error = session.store().ReadAllRecords(books))
        return error->message();
    return {};
}

// A delimited file whose header names no program's columns: the user says which column is
// which field.
bool needsMapping(const tool::SourceFile &file)
{
    // The header must have names in it, as they are what the chooser offers.
    return file.delimited && file.source == tool::Source::Shelvex && !file.header.isEmpty();
}

// A delimited file's first row as its cells, for the column chooser.
QStringList firstRow(const QByteArray &bytes, char delimiter)
{
    // On any failure the list is empty, and showMapping() then offers the column names without a
    // sample value.
    QByteArray utf8;
    if (tool::toUtf8(bytes, tool::Encoding::Mixed, utf8))
        return {};
    tool::Table table;
    if (tool::readTable(utf8, delimiter, table, 1) || table.rows.empty())
        return {};
    return table.cells(table.rows.front());
}

} // namespace

// The books as they will be stored, a row each, in the ten fields; a cell the import changes
// is marked, with the file's text as its tooltip.
class PreviewModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model keeps the pointer and no copy, so the preview has to outlive it or be taken away
    // with a null. The window assigns each new preview to the same member, whose address stays the
    // same; it is the reset that makes the table ask for its rows again.
    void show(const ImportPreview *preview)
    {
        beginResetModel();
        m_preview = preview;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent is a cell, and cells of a table have no children.
        return parent.isValid() || !m_preview ? 0 : int(m_preview->books());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : BookRecord::FieldCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_preview || !index.isValid())
            return {};
        // Looked up once for all roles; null means that the field is stored with the file's own
        // text, and the cell then gets no mark and no tooltip.
        const CellChange *change = m_preview->change(index.row(), index.column());
        switch (role) {
        case Qt::DisplayRole: {
            // Comments' line breaks as the list shows them: on one line.
            QString text = m_preview->field(index.row(), index.column());
            return text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        }
        // A screen reader cannot tell the slant and the colour of a changed cell, so it is given
        // the tooltip's text as well.
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return change ? QVariant(change->tip()) : QVariant();
        case Qt::FontRole:
            if (change) {
                QFont font = QApplication::font();
                font.setItalic(true);
                return font;
            }
            return {};
        case Qt::BackgroundRole:
            if (change) {
                // The system's highlight colour at 48 of 255, about a fifth, so that the text on
                // it stays readable in a light or a dark palette.
                QColor mark = QApplication::palette().color(QPalette::Highlight);
                mark.setAlpha(48);
                return mark;
            }
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return tool::columnNames().value(section);
        // A row's number is its line in the file, where the user finds it.
        return m_preview && section < m_preview->books() ? QVariant(m_preview->lineOf(section)) : QVariant();
    }

private:
    // Not owned. While it is null the model has no rows, only its headers.
    const ImportPreview *m_preview = nullptr;
};

// The file system is kept by reference and used by the worker too, so it must live longer than the
// window.
ImportWindow::ImportWindow(const CollectionFiles &files, FileSystem &fs, QWidget *parent)
    : QWidget(parent), m_fs(fs), m_files(files), m_folder(DataStore::collectionFolder(files.data))
{
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(Title);
    setWindowIcon(rt::art::icon(rt::art::import));
    // Without this Qt sends neither dragEnterEvent() nor dropEvent().
    setAcceptDrops(true);

    auto *intro = new QLabel(
        QStringLiteral("Choose the file another program exported your books to, or drop it on this window. "
                       "Nothing is written to the collection in %1 until you press Import.")
            .arg(shownFolder(files)));
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    m_read = new QLabel;
    m_read->setObjectName(QStringLiteral("read"));
    m_read->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problem"));
    m_busy = new QLabel;
    m_busy->setObjectName(QStringLiteral("busy"));
    for (QLabel *label : {m_problem, m_busy}) {
        label->setWordWrap(true);
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(fontMetrics().height() / 3);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->hide();
    }

    // The widgets are made without a parent and get this window as theirs through the layout,
    // which has Qt delete them with it.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(makeFileRow());
    layout->addWidget(m_read);
    layout->addWidget(m_problem);
    layout->addWidget(m_busy);
    layout->addWidget(makeMapping());
    layout->addWidget(makeOptions());
    // The only stretch in the column, so that extra height goes to the tables.
    layout->addWidget(makeTables(), 1);
    for (QLayout *row : makeButtonRows())
        layout->addLayout(row);
    m_read->hide();
    // Has to follow the make functions, as it connects the buttons they create.
    connectActions();

    // Sized by the font, so that about as much text fits whatever its size is.
    const int em = fontMetrics().averageCharWidth();
    resize(150 * em, 44 * fontMetrics().height());
    // A first look at once: a collection already in use is told when the window opens, not after
    // the timer's first second.
    lookAtCollection();
    updateButtons();
    m_lockWatch.start(LockWatchMs);
}

QLayout *ImportWindow::makeFileRow()
{
    auto *fileLabel = new QLabel(QStringLiteral("&File:"));
    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("file"));
    // Read-only, so that m_path changes through chooseFile() alone, which also resets what
    // belonged to the file before.
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(QStringLiteral("none chosen yet"));
    fileLabel->setBuddy(m_file);
    m_choose = new QPushButton(QStringLiteral("C&hoose File..."));
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);
    return fileRow;
}

QWidget *ImportWindow::makeMapping()
{
    // Which column goes to which field, for a file of no program the import knows.
    m_mapping = new QGroupBox(QStringLiteral("Which column goes to which field"));
    m_mapping->setObjectName(QStringLiteral("mapping"));
    m_mappingGrid = new QGridLayout(m_mapping);
    // The fields run downwards, five to a pair of grid columns: field 7 goes to row 7 % 5 = 2, its
    // label to column (7 / 5) * 2 = 2 and its box to column 3.
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        auto *label = new QLabel(tool::columnNames()[f] + QLatin1Char(':'));
        auto *box = new QComboBox;
        box->setObjectName(QStringLiteral("columnFor(%1)").arg(f));
        label->setBuddy(box);
        m_mappingGrid->addWidget(label, f % 5, (f / 5) * 2);
        m_mappingGrid->addWidget(box, f % 5, (f / 5) * 2 + 1);
        m_mappingGrid->setColumnStretch((f / 5) * 2 + 1, 1);
        // Added in the order of the fields, so that the index is the field's number in choices()
        // and showMapping().
        m_columnOf.push_back(box);
        // The signal also comes when code fills or clears the box; m_fillingMapping lets
        // mappingChanged() tell that from a choice of the user's.
        connect(box, &QComboBox::currentIndexChanged, this, &ImportWindow::mappingChanged);
    }
    // More than looks: choices() takes the columns from the boxes only when this group is not
    // hidden.
    m_mapping->hide();
    return m_mapping;
}

QWidget *ImportWindow::makeOptions()
{
    // The engine's option set, set so that every book that can come in does.
    m_options = new QGroupBox(QStringLiteral("Choices"));
    m_options->setObjectName(QStringLiteral("options"));
    m_truncate = new QCheckBox(QStringLiteral("&Shorten a field that is too long (at a word)"));
    m_truncate->setObjectName(QStringLiteral("truncate"));
    m_transliterate = new QCheckBox(QStringLiteral("S&pell letters Shelvex cannot store in Latin letters"));
    m_transliterate->setObjectName(QStringLiteral("transliterate"));
    m_category = new QLineEdit(QLatin1String(tool::ProposedCategory));
    m_category->setObjectName(QStringLiteral("defaultCategory"));
    // Keeps the typed default within the width of the field it will fill; the author's below
    // likewise.
    m_category->setMaxLength(BookRecord::Widths[tool::field::Category]);
    m_author = new QLineEdit(QLatin1String(tool::ProposedAuthor));
    m_author->setObjectName(QStringLiteral("defaultAuthor"));
    m_author->setMaxLength(BookRecord::Widths[tool::field::Author]);
    m_skipKnown = new QCheckBox(QStringLiteral("&Leave out books already in the collection"));
    m_skipKnown->setObjectName(QStringLiteral("skipDuplicates"));
    m_replace = new QCheckBox(QStringLiteral("&Replace the whole collection"));
    m_replace->setObjectName(QStringLiteral("replace"));
    m_readAs = new QCheckBox;
    m_readAs->setObjectName(QStringLiteral("readAs"));
    // Stays hidden until planned() learns that the file needs another encoding than UTF-8.
    m_readAs->hide();
    // Ticked before the signals are connected below, so that setting the start values calls no
    // plan().
    for (QCheckBox *box : {m_truncate, m_transliterate, m_skipKnown})
        box->setChecked(true);
    // The check boxes on the left, the two defaults beside them.
    auto *options = new QGridLayout(m_options);
    auto *categoryLabel = new QLabel(QStringLiteral("&Category for a book without one:"));
    categoryLabel->setBuddy(m_category);
    auto *authorLabel = new QLabel(QStringLiteral("&Author for a book without one:"));
    authorLabel->setBuddy(m_author);
    options->addWidget(m_truncate, 0, 0);
    options->addWidget(m_transliterate, 1, 0);
    options->addWidget(m_skipKnown, 2, 0);
    options->addWidget(categoryLabel, 0, 1);
    options->addWidget(m_category, 0, 2);
    options->addWidget(authorLabel, 1, 1);
    options->addWidget(m_author, 1, 2);
    options->addWidget(m_replace, 2, 1, 1, 2);
    options->addWidget(m_readAs, 3, 0, 1, 3);
    options->setColumnStretch(0, 1);
    options->setColumnStretch(2, 1);
    for (QCheckBox *box : {m_truncate, m_transliterate, m_skipKnown, m_replace, m_readAs})
        connect(box, &QCheckBox::toggled, this, &ImportWindow::plan);
    // Each keystroke asks for a new plan; plan() cancels the one under way and makes one more when
    // that has stopped, however many letters were typed meanwhile.
    for (QLineEdit *edit : {m_category, m_author})
        connect(edit, &QLineEdit::textChanged, this, &ImportWindow::plan);
    // The choices in the order they are read, row by row of their grid.
    setTabOrder(m_truncate, m_transliterate);
    setTabOrder(m_transliterate, m_skipKnown);
    setTabOrder(m_skipKnown, m_category);
    setTabOrder(m_category, m_author);
    setTabOrder(m_author, m_replace);
    setTabOrder(m_replace, m_readAs);
    return m_options;
}

// The books as they will be stored and the rows left out, one above the other, and the report
// beside them.
QWidget *ImportWindow::makeTables()
{
    m_model = new PreviewModel(this);
    m_books = new QTableView;
    m_books->setObjectName(QStringLiteral("books"));
    m_books->setAccessibleName(QStringLiteral("Books as they will be stored"));
    m_books->setModel(m_model);
    m_books->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_books->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_books->setTabKeyNavigation(false); // Tab goes on to the next control
    m_books->setWordWrap(false);
    m_books->horizontalHeader()->setDefaultSectionSize(fontMetrics().averageCharWidth() * 16);

    m_refusedLabel = new QLabel(QStringLiteral("Left out, as they cannot be stored:"));
    m_refusedLabel->setObjectName(QStringLiteral("refusedLabel"));
    m_refused = new QTableWidget(0, 4);
    m_refused->setObjectName(QStringLiteral("refused"));
    m_refused->setAccessibleName(QStringLiteral("Books left out"));
    m_refused->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Title"),
                                          QStringLiteral("Author"), QStringLiteral("Reason")});
    m_refused->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_refused->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_refused->setTabKeyNavigation(false);
    m_refused->verticalHeader()->hide();
    m_refused->horizontalHeader()->setStretchLastSection(true);
    m_refused->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Label and table share a box, so that planned() and clearPlan() can show or hide both through
    // the table's parentWidget().
    auto *refusedBox = new QWidget;
    auto *refusedLayout = new QVBoxLayout(refusedBox);
    refusedLayout->setContentsMargins(0, 0, 0, 0);
    refusedLayout->addWidget(m_refusedLabel);
    refusedLayout->addWidget(m_refused);
    m_refusedLabel->setBuddy(m_refused);

    auto *reportLabel = new QLabel(QStringLiteral("What the import &does:"));
    m_report = new QPlainTextEdit;
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setAccessibleName(QStringLiteral("What the import does"));
    m_report->setReadOnly(true);
    m_report->setTabChangesFocus(true);
    reportLabel->setBuddy(m_report);
    auto *reportBox = new QWidget;
    auto *reportLayout = new QVBoxLayout(reportBox);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->addWidget(reportLabel);
    reportLayout->addWidget(m_report);

    auto *booksLabel = new QLabel(QStringLiteral("&Books as they will be stored:"));
    booksLabel->setBuddy(m_books);
    auto *booksBox = new QWidget;
    auto *booksLayout = new QVBoxLayout(booksBox);
    booksLayout->setContentsMargins(0, 0, 0, 0);
    booksLayout->addWidget(booksLabel);
    booksLayout->addWidget(m_books);

    auto *left = new QSplitter(Qt::Vertical);
    left->addWidget(booksBox);
    left->addWidget(refusedBox);
    // Of any extra height the books get three parts and the rows left out one; the user can still
    // move the bar between them.
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(reportBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    refusedBox->hide();
    return split;
}

// The progress bar and Cancel, then what was done and the buttons.
std::vector<QLayout *> ImportWindow::makeButtonRows()
{
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_cancel = new QPushButton(QStringLiteral("Ca&ncel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancel);

    m_outcomeLabel = new QLabel;
    m_outcomeLabel->setObjectName(QStringLiteral("outcome"));
    m_outcomeLabel->setWordWrap(true);
    m_outcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_saveLeftOut = new QPushButton(QStringLiteral("Sa&ve Left-Out Books..."));
    m_saveLeftOut->setObjectName(QStringLiteral("saveLeftOut"));
    m_undo = new QPushButton(QStringLiteral("&Undo this Import"));
    m_undo->setObjectName(QStringLiteral("undo"));
    m_import = new QPushButton(importCaption(0, 0));
    m_import->setObjectName(QStringLiteral("import"));
    // Only a QDialog gives its default button the Enter key. In this plain widget it marks the
    // button, and connectActions() adds the keys.
    m_import->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Cl&ose"));
    m_close->setObjectName(QStringLiteral("close"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_outcomeLabel, 1);
    buttons->addWidget(m_saveLeftOut);
    buttons->addWidget(m_undo);
    buttons->addWidget(m_import);
    buttons->addWidget(m_close);
    return {progressRow, buttons};
}

void ImportWindow::connectActions()
{
    connect(m_choose, &QPushButton::clicked, this, &ImportWindow::chooseFromDialog);
    connect(m_cancel, &QPushButton::clicked, this, &ImportWindow::cancel);
    connect(m_saveLeftOut, &QPushButton::clicked, this, &ImportWindow::saveLeftOut);
    connect(m_import, &QPushButton::clicked, this, &ImportWindow::startImport);
    connect(m_undo, &QPushButton::clicked, this, &ImportWindow::undoImport);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Enter anywhere but on another button imports, as a dialog's default button does.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt tells Return from the Enter of the number pad, so each needs its own shortcut.
        auto *enter = new QShortcut(key, this);
        connect(enter, &QShortcut::activated, this, [this] {
            auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
            // A push button with the focus gets the click itself. From anywhere else Import is
            // pressed, but only when it is shown and enabled, as with the mouse.
            if (focused && focused != m_import)
                focused->click();
            else if (m_import->isEnabled() && m_import->isVisible())
                m_import->click();
        });
    }
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, [this] {
        // Escape stops a plan under way and closes an idle window. During a write Cancel is
        // disabled and neither branch is taken, so the key does nothing.
        if (working() && m_cancel->isEnabled())
            cancel();
        else if (!working())
            close();
    });
    connect(&m_lockWatch, &QTimer::timeout, this, &ImportWindow::lookAtCollection);
}

ImportWindow::~ImportWindow()
{
    // The table asks its model for its header until QWidget's destructor has hidden it, after
    // the preview it shows is gone.
    m_model->show(nullptr);
    // Asks the job to stop early, so that the wait below is short.
    if (m_control)
        m_control->cancel();
    // The worker writes to m_outcome and uses m_control, so it must have ended before the members
    // go. Besides, destroying a std::thread that is still joinable ends the program.
    if (m_worker.joinable())
        m_worker.join();
}

void ImportWindow::chooseFile(const QString &path)
{
    // During a write the file stays as it is, since imported() still reads m_plan and the choices
    // when the job is done.
    if (m_writing)
        return;
    m_path = path;
    m_file->setText(QDir::toNativeSeparators(path));
    // These two offer Undo for the import before; with a new file chosen that offer ends.
    m_done = false;
    m_entry = 0;
    m_outcomeLabel->clear();
    // A new file has columns of its own: what was chosen for the last one does not carry over.
    m_mapping->hide();
    // Clearing a box sends its change signal, which would ask for a plan for each of them. The
    // flag holds that off, and the one plan() at the end covers them all.
    m_fillingMapping = true;
    for (QComboBox *box : m_columnOf)
        box->clear();
    m_fillingMapping = false;
    // Nor how the last one was read.
    m_readsWith = tool::Encoding::Auto;
    // The box may stay ticked while hidden; that has no effect, because choices() ignores it as
    // long as m_readsWith is Auto.
    m_readAs->hide();
    // Comes last, as plan() reads its choices from what was reset above.
    plan();
}

void ImportWindow::chooseFromDialog()
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The home folder serves when no download folder is known, and also when its name is known but
    // no such folder exists.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    QFileDialog dialog(this, QStringLiteral("Choose the File to Import"), start, KnownKinds);
    dialog.setObjectName(QStringLiteral("chooseFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (rt::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    chooseFile(dialog.selectedFiles().front());
}

void ImportWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Exactly one file of this computer can be taken. Accepting here is what makes Qt deliver the
    // drop.
    if (!m_writing && urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void ImportWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Tested again, since a write may have begun while the file was being dragged over the window.
    if (m_writing || urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    chooseFile(urls.front().toLocalFile());
}

void ImportWindow::closeEvent(QCloseEvent *event)
{
    // A write is not stopped half-way: the window stays until it is done.
    if (m_writing) {
        event->ignore();
        return;
    }
    // The plan is told to stop but not waited for here; the destructor joins the worker.
    if (m_control)
        m_control->cancel();
    event->accept();
}

tool::ImportChoices ImportWindow::choices() const
{
    // Reads the widgets, so it has to run on the window's thread; a job gets the result as a copy.
    tool::ImportChoices c;
    c.options.truncate = m_truncate->isChecked();
    c.options.unstorable =
        m_transliterate->isChecked() ? tool::Unstorable::Transliterate : tool::Unstorable::Refuse;
    // Trimmed, so that a default of blanks alone counts as an empty one.
    c.options.defaultCategory = m_category->text().trimmed();
    c.options.defaultAuthor = m_author->text().trimmed();
    c.skipDuplicates = m_skipKnown->isChecked();
    c.skipRepeats = false; // books twice in the file are shown, not left out
    c.replace = m_replace->isChecked();
    // Both are needed: m_readsWith says that this file was found to need the encoding, the tick
    // that the user has not declined it.
    if (m_readsWith != tool::Encoding::Auto && m_readAs->isChecked())
        c.read.encoding = m_readsWith;
    // The rows left out keep their cells, to be saved as the file has them; the button says
    // how many are left out, so that an import of the others needs no further option.
    c.keepRefused = true;
    // isHidden() tells whether the group itself was hidden; unlike isVisible() it does not change
    // while the window as a whole is not shown.
    if (!m_mapping->isHidden()) {
        for (int f = 0; f < BookRecord::FieldCount; ++f) {
            // The item's data is the bare column name, empty for "(none)"; the text shown may
            // carry a sample value and would match no column.
            const QString column = m_columnOf[size_t(f)]->currentData().toString();
            if (!column.isEmpty())
                c.read.map.push_back({f, column});
        }
        c.read.ignoreUnknown = true; // the columns chosen for no field are left behind, and said
    }
    return c;
}

void ImportWindow::plan()
{
    if (m_path.isEmpty() || m_writing)
        return;
    if (working()) {
        // Planned again once the plan under way has stopped.
        m_planAgain = true;
        // planned() finds the flag and calls plan() again with the choices of that moment, so that
        // ten changes during one plan lead to one more plan and not to ten.
        m_control->cancel();
        return;
    }
    m_planAgain = false;
    m_done = false;
    // The job works on copies, as it must not read widgets or members that the window's thread may
    // change meanwhile. The file system alone is shared, and lookAtCollection() keeps off it while
    // a job runs.
    const QString path = m_path;
    const tool::ImportChoices chosen = choices();
    // A file not UTF-8 is read as it needs the first time, the choice then offered; once the
    // user has untaken it, no more.
    const bool readAsNeeded = m_readsWith == tool::Encoding::Auto;
    const CollectionFiles files = m_files;
    FileSystem &fs = m_fs;
    run(
        [path, chosen, readAsNeeded, files, &fs](tool::ImportControl &control, Outcome &out) {
            QByteArray bytes;
            // A job reports by filling `out` and returning; it shows nothing itself, since widgets
            // belong to the window's thread.
            if (const QString why = tool::readImportFile(fs, path, bytes); !why.isEmpty()) {
                out.fileProblem =
                    QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(path).fileName(), why);
                return;
            }
            // The collection's books first: the file is read no further than the room they leave.
            CollectionSession session(fs, files);
            session.read();
            if (QString why = readBooks(fs, session, chosen.replace, out.collection); !why.isEmpty()) {
                out.collectionProblem = why;
                return;
            }
            tool::ImportChoices within = chosen;
            // With 100 books there, the room is MaxItems - 100; with `replace` the list is empty
            // and the room is all of MaxItems. The size is made signed before the subtraction, so
            // that an overfull collection gives a negative number, which max() turns into 0, and
            // not a huge one.
            within.read.room = std::max<qsizetype>(0, MaxItems - qsizetype(out.collection.size()));
            tool::ImportRead read = tool::readImport(bytes, within, &control);
            // A second reading is tried when the first says which encoding would help, the choice
            // has not been offered for this file yet, and none was asked for.
            if (!read.cancelled && read.file.readsWith != tool::Encoding::Auto && readAsNeeded &&
                within.read.encoding == tool::Encoding::Auto) {
                // Offered only where it reads the file: else the file's own fault is said.
                tool::ImportChoices readAs = within;
                readAs.read.encoding = read.file.readsWith;
                tool::ImportRead again = tool::readImport(bytes, readAs, &control);
                // Unknown columns count as success here: such a file has errors only until the
                // user maps them, and the chooser needs its header. A cancelled second reading is
                // taken over too, so that the test below sees it.
                if (again.cancelled || again.file.errors.empty() || needsMapping(again.file)) {
                    out.readsWith = readAs.read.encoding;
                    within = readAs;
                    read = std::move(again);
                }
            }
            // Tested before the errors, so that a reading that was stopped is told as stopped,
            // whatever it had found until then.
            if (read.cancelled) {
                out.cancelled = true;
                return;
            }
            const tool::SourceFile &file = read.file;
            if (!file.errors.empty()) {
                QStringList lines;
                for (const tool::LineProblem &p : file.errors)
                    lines << sentence(p.text);
                out.fileProblem = QStringLiteral("This file cannot be imported. %1").arg(lines.join(u' '));
                // The engine's reason names the tool's --encoding: the window has its choice.
                if (file.readsWith != tool::Encoding::Auto && !readAsNeeded)
                    out.fileProblem = QStringLiteral("This file cannot be imported as it stands: some of it "
                                                     "is not UTF-8. Tick the choice to read it as "
                                                     "Windows-1252 to import it.");
                // Tested last, so that its advice replaces the texts above where several would
                // fit.
                if (needsMapping(file)) {
                    // The engine's reason names the tool's options: the window has its chooser.
                    out.fileProblem = QStringLiteral(
                        "This file cannot be imported as it stands: its columns are not those of "
                        "a program Shelvex knows. Choose below which column goes to which "
                        "field; a column chosen for none is left out.");
                    // planned() shows the chooser when it finds this set, with the first row's
                    // cells as samples.
                    out.unmapped = file;
                    out.firstValues = firstRow(bytes, file.delimiter);
                }
                return;
            }
            // `read` is moved from here, and `file` refers into it, so neither may be used below
            // this line. The plan is shared because the job of startImport() holds it as well.
            auto plan = std::make_shared<tool::ImportPlan>(
                tool::planImport(std::move(read), out.collection, within, &control));
            // A plan stopped half-way is handed over too, but planned() looks at `cancelled` first
            // and does not show it.
            out.cancelled = plan->state == tool::ImportPlan::State::Cancelled;
            out.plan = std::move(plan);
        },
        &ImportWindow::planned);
}

void ImportWindow::run(Job job, Done done)
{
    // Emptied before the thread starts; from then on it belongs to the worker, until finishJob()
    // has joined it.
    m_outcome = Outcome();
    // Copied here on the window's thread, so that the callback does not read the member from the
    // worker's.
    const tool::ImportControl::Progress watch = m_watch;
    m_control = std::make_unique<tool::ImportControl>([this, watch](ImportStage stage, size_t at, size_t of) {
        if (watch)
            watch(stage, at, of);
        // Widgets may be touched on the window's thread only, so the numbers travel by value in a
        // queued call.
        QMetaObject::invokeMethod(
            this, [this, stage, at, of] { showProgress(int(stage), qint64(at), qint64(of)); },
            Qt::QueuedConnection);
    });
    // From 0 to 0 Qt shows a moving bar without a percentage. A plan keeps it until the first
    // total is known, a write to its end, because showProgress() does nothing while m_writing is
    // set.
    m_progress->setRange(0, 0);
    m_progress->setFormat(m_writing ? QStringLiteral("Writing the collection...")
                                    : QStringLiteral("Reading the file..."));
    // m_control stays the owner. It is replaced only by the next run(), which comes after the
    // worker was joined, so the pointer holds for as long as the job runs.
    tool::ImportControl *control = m_control.get();
    // The old thread must have been joined: assigning to one that is still joinable ends the
    // program. The three callers test working() before they come here.
    m_worker = std::thread([this, job = std::move(job), done, control] {
        job(*control, m_outcome);
        // Handed to the window's thread, which takes the outcome once the thread has ended.
        QMetaObject::invokeMethod(
            this, [this, done] { finishJob(done); }, Qt::QueuedConnection);
    });
    updateButtons();
}

void ImportWindow::finishJob(Done done)
{
    // The job queued this call as its last act, so the wait is brief. The join also makes sure
    // that all the worker wrote to m_outcome can be seen here without a lock.
    if (m_worker.joinable())
        m_worker.join();
    // Any range other than 0 to 0 stops the moving bar.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QString());
    (this->*done)();
    // Follows `done`, which changes m_plan, m_done and m_writing. If `done` has started another
    // job, the buttons already show that one.
    updateButtons();
}

void ImportWindow::showProgress(int stage, qint64 done, qint64 total)
{
    // The calls are queued, so one may still arrive after its job has ended; it is dropped.
    if (!working() || m_writing)
        return;
    // Bytes read, then books planned; kept within an int's range.
    const int scale = total > 1000000 ? int(total / 1000000 + 1) : 1;
    // Up to a total of 1000000 the scale is 1. A total of 2500000 gives a scale of 2 + 1 = 3 and a
    // range up to 833333, so the range does not pass a million.
    m_progress->setRange(0, int(total / scale));
    m_progress->setValue(int(done / scale));
    m_progress->setFormat(ImportStage(stage) == ImportStage::Reading
                              ? QStringLiteral("Reading the file...")
                              : QStringLiteral("Planning: %1 of %2").arg(done).arg(booksText(int(total))));
}

void ImportWindow::cancel()
{
    if (!working() || m_writing)
        return;
    // Without this, planned() would start over after the user's Cancel if a choice had changed
    // during the plan.
    m_planAgain = false;
    m_control->cancel();
}

void ImportWindow::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

void ImportWindow::planned()
{
    Outcome out = std::move(m_outcome);
    // A choice changed while this plan was made, so its result is dropped unseen, problems
    // included. The next job can start at once, as finishJob() has already joined the worker.
    if (m_planAgain) {
        plan();
        return;
    }
    // The plan shown before goes as well: it no longer fits the choices, and Import must not write
    // something else than the window shows.
    if (out.cancelled) {
        clearPlan();
        showProblem(QStringLiteral("Stopped: nothing was planned, and nothing was written."));
        return;
    }
    if (out.readsWith != tool::Encoding::Auto) {
        m_readsWith = out.readsWith;
        // Ticking the box would otherwise send its signal and plan a second time, though the
        // result at hand was already read this way.
        const QSignalBlocker quiet(m_readAs);
        m_readAs->setText(m_readsWith == tool::Encoding::Windows1252
                              ? QStringLiteral("Read the file as &Windows-1252, as it is not UTF-8")
                              : QStringLiteral("Read the few bytes that are not UTF-8 as &Windows-1252"));
        m_readAs->setChecked(true);
        m_readAs->show();
    }
    m_plan = out.plan;
    m_collection = std::move(out.collection);
    // Done before the return below, because a file that needs the chooser comes with a file
    // problem as well.
    if (out.unmapped)
        showMapping(*out.unmapped, out.firstValues);
    // The job stops at the first problem it meets, so one of the two texts at most is set.
    if (!out.fileProblem.isEmpty() || !out.collectionProblem.isEmpty()) {
        clearPlan();
        QString text = out.fileProblem;
        if (!out.collectionProblem.isEmpty())
            text = QStringLiteral("The collection cannot be read, so nothing can be imported into it. ") +
                   sentence(out.collectionProblem);
        showProblem(text);
        return;
    }
    // m_plan is not null from here on: a job that was not cancelled and left no problem has made a
    // plan.
    const tool::ImportPlan &plan = *m_plan;
    m_read->setText(readText(plan.file));
    m_read->show();
    m_preview = ImportPreview(plan);
    m_model->show(&m_preview);
    m_refused->setRowCount(int(m_preview.refused().size()));
    for (int r = 0; r < int(m_preview.refused().size()); ++r) {
        const LeftOutRow &row = m_preview.refused()[size_t(r)];
        int column = 0;
        // The cells come in the order of the header labels set in makeTables(). The table takes
        // the items over and deletes them.
        for (const QString &cell : {QString::number(row.line), row.title, row.author, row.reason}) {
            auto *item = new QTableWidgetItem(cell);
            item->setToolTip(cell);
            m_refused->setItem(r, column++, item);
        }
    }
    m_refused->parentWidget()->setVisible(!m_preview.refused().empty());
    QStringList report = m_preview.report();
    // The columns of a file mapped by hand that no field was chosen for are left behind.
    if (!m_mapping->isHidden()) {
        // Starts from the whole header and strikes out what was chosen: of the columns A, B and C
        // with B taken, "A, C" is left. Columns without a name are struck out too, as there is
        // nothing to call them by.
        QStringList unchosen = plan.file.header;
        for (const QComboBox *box : m_columnOf)
            unchosen.removeAll(box->currentData().toString());
        unchosen.removeAll(QString());
        if (!unchosen.isEmpty())
            report.prepend(QStringLiteral("Not imported, as no field was chosen for them: %1")
                               .arg(unchosen.join(QStringLiteral(", "))));
    }
    m_report->setPlainText(report.join(QStringLiteral("\n\n")));
    QString problem;
    // The closest reason comes first: a file without books adds none either, and would otherwise
    // get the vaguer last text.
    if (plan.holdsNoBooks())
        problem = QStringLiteral("This file holds no books.");
    else if (plan.tooMany())
        problem = QStringLiteral("The collection would hold %1, more than the %2 Shelvex keeps.")
                      .arg(booksText(int(plan.kept + plan.added)), countText(MaxItems));
    else if (plan.added == 0)
        problem = QStringLiteral("No book of this file would come in.");
    if (!m_tellWithPlan.isEmpty())
        problem = m_tellWithPlan + (problem.isEmpty() ? QString() : u' ' + problem);
    // imported() leaves this text for the plan made again after the collection had changed; it is
    // told with one plan and not with those after it.
    m_tellWithPlan.clear();
    showProblem(problem);
}

void ImportWindow::clearPlan()
{
    // Plan and display go together, so that Import, which needs m_plan, cannot write what is no
    // longer shown. The column chooser and the choice of encoding stay, as they say how to read
    // the file and are what the next plan is made from.
    m_plan.reset();
    m_preview = ImportPreview();
    m_model->show(&m_preview);
    m_refused->setRowCount(0);
    m_refused->parentWidget()->hide();
    m_report->clear();
    m_read->clear();
    m_read->hide();
}

void ImportWindow::showMapping(const tool::SourceFile &file, const QStringList &firstValues)
{
    if (!m_mapping->isHidden())
        return; // the user's choices stay while they map this file
    // The first item added to an empty box is selected at once, which sends the change signal just
    // as setCurrentIndex() does.
    m_fillingMapping = true;
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        QComboBox *box = m_columnOf[size_t(f)];
        box->clear();
        // Has empty data, which choices() reads as no column for this field.
        box->addItem(QStringLiteral("(none)"), QString());
        for (int c = 0; c < file.header.size(); ++c) {
            // A first row shorter than the header gives an empty sample. simplified() brings a
            // value of several lines onto one.
            const QString first = firstValues.value(c).simplified();
            const QString shown = first.isEmpty()
                                      ? file.header[c]
                                      : QStringLiteral("%1 (\"%2\")").arg(file.header[c], first.left(40));
            // A column Name whose first value is Emma is shown as Name ("Emma"), while the data
            // stays Name.
            box->addItem(shown, file.header[c]);
            // A column named as the field is taken for it, as the import does.
            if (file.header[c].compare(tool::columnNames()[f], Qt::CaseInsensitive) == 0)
                box->setCurrentIndex(box->count() - 1);
        }
    }
    // Columns matched above start no plan by themselves; the next one follows when the user
    // changes a choice.
    m_fillingMapping = false;
    m_mapping->show();
}

void ImportWindow::mappingChanged()
{
    if (!m_fillingMapping)
        plan();
}

void ImportWindow::startImport()
{
    // m_done keeps one plan from being written twice, which would add its books a second time.
    if (!m_plan || working() || m_done || !m_import->isEnabled())
        return;
    // Set before run(), which picks the progress text by it and brings the buttons up to date.
    m_writing = true;
    const std::shared_ptr<tool::ImportPlan> plan = m_plan;
    const tool::ImportChoices chosen = choices();
    // The plan's records begin with the `kept` books that were there when it was made: 100 of them
    // are the first 100 * Size bytes. The job compares them with the collection of that moment.
    const QByteArray planned = plan->records.left(plan->kept * BookRecord::Size);
    const CollectionFiles files = m_files;
    FileSystem &fs = m_fs;
    run(
        [plan, chosen, planned, files, &fs](tool::ImportControl &, Outcome &out) {
            CollectionSession session(fs, files);
            // Opened before the books are read again: the other way round, another program could
            // still change them between the comparison and the commit.
            session.open(Title);
            if (const MaybeError &busy = session.readOnly()) {
                out.error = busy;
                // Kept for imported(), which names the program in its message.
                out.holder = session.store().lock().holder();
                return;
            }
            // What the user saw was planned after the books there then: had another program
            // changed them since, the plan would write the collection of before over them.
            std::vector<BookRecord> now;
            if (QString why = readBooks(fs, session, chosen.replace, now); !why.isEmpty()) {
                out.collectionProblem = why;
                return;
            }
            // Compared byte for byte, so that an edited book is noticed as well as one added or
            // removed.
            if (bytesOf(now) != planned) {
                out.changedMeanwhile = true;
                return;
            }
            const tool::Committed committed = tool::commitImport(*plan, chosen, session);
            out.error = committed.error;
            // Can be set together with an error, when the new books are in place and a later step
            // failed; imported() tells the two cases apart by it.
            out.replaced = committed.replaced;
            // 0 stands for no entry in the history, and Undo then stays disabled.
            out.entry = committed.wrote ? session.history().lastId() : 0;
            out.notice = session.history().takeNotice();
        },
        &ImportWindow::imported);
}

void ImportWindow::imported()
{
    // Cleared first, as plan() returns at once while it is set.
    m_writing = false;
    Outcome out = std::move(m_outcome);
    if (out.changedMeanwhile) {
        // Kept for planned(), because a problem shown now would be replaced when the new plan
        // arrives.
        m_tellWithPlan = QStringLiteral("The collection was changed while this window showed the plan, so "
                                        "nothing was written. The plan below is made again after its books "
                                        "as they are now: look at it, and press Import again.");
        plan();
        return;
    }
    if (!out.collectionProblem.isEmpty()) {
        showProblem(QStringLiteral("The collection cannot be read, so nothing was imported into it. ") +
                    sentence(out.collectionProblem) + QStringLiteral(" Nothing was written."));
        return;
    }
    // An error without `replaced` means that the old collection still stands. With `replaced` the
    // import counts as done, and the error is added to its message below.
    if (out.error && !out.replaced) {
        QString text = sentence(out.error->message());
        if (out.holder)
            text = busyText(out.holder->program) + u' ' + text;
        showProblem(text + QStringLiteral(" Nothing was written."));
        // Looks at once, so that the notice about the other program does not wait for the timer.
        lookAtCollection();
        return;
    }
    m_done = true;
    m_entry = out.entry;
    const tool::ImportPlan &plan = *m_plan;
    // The choices can be asked again here, because the options were disabled during the write and
    // still hold what was imported.
    QString text = importedText(plan.added, choices().replace, shownFolder(m_files));
    if (out.error)
        text += u' ' + sentence(out.error->message()) +
                QStringLiteral(" The books are in the collection, but a crash now could still undo it.");
    if (!out.notice.isEmpty())
        text += u' ' + sentence(out.notice);
    m_outcomeLabel->setText(text);
    showProblem(QString());
    m_undo->setFocus();
}

void ImportWindow::undoImport()
{
    if (!m_done || m_entry == 0 || working())
        return;
    // The session lasts for this statement only, so none is open while the user thinks about the
    // question below. Nothing is changed yet.
    const RestoreOutcome planned = CollectionSession(m_fs, m_files).planRestore(m_entry);
    if (planned.result != RestoreOutcome::Result::Planned) {
        const QString why = planned.why.isEmpty() && planned.error ? planned.error->message() : planned.why;
        rt::MsgBox(QStringLiteral("This import cannot be undone: %1").arg(sentence(why)), rt::vbExclamation,
                   Title);
        return;
    }
    // One later change is worded "once" and "that change", three are "3 times" and "those 3
    // changes". With none, nothing is asked.
    if (const size_t later = planned.plan.later; later > 0) {
        const QString question =
            QStringLiteral("The collection was changed %1 since this import. Undoing the import puts the "
                           "collection back as it was before it, and undoes %2 as well.\n\nUndo the "
                           "import and %2?")
                .arg(later == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(later),
                     later == 1 ? QStringLiteral("that change")
                                : QStringLiteral("those %1 changes").arg(later));
        // The second button, No, is the default, so that a hasty Enter does not undo the later
        // changes too.
        if (rt::MsgBox(question, rt::vbYesNo | rt::vbQuestion | rt::vbDefaultButton2, Title) != rt::vbYes)
            return;
    }
    m_writing = true;
    // The job gets the very plan the user agreed to and not just the entry's number; what happened
    // to the collection since then comes back as ChangedSince.
    const RestorePlan agreed = planned.plan;
    const CollectionFiles files = m_files;
    FileSystem &fs = m_fs;
    run(
        [agreed, files, &fs](tool::ImportControl &, Outcome &out) {
            CollectionSession session(fs, files);
            session.open(Title);
            out.restored = session.restore(agreed);
            // Noted whatever the result is; undone() uses it only when the restore was not done.
            out.holder = session.store().lock().holder();
        },
        &ImportWindow::undone);
}

void ImportWindow::undone()
{
    m_writing = false;
    Outcome out = std::move(m_outcome);
    const RestoreOutcome &r = out.restored;
    if (r.result != RestoreOutcome::Result::Done) {
        // Starts with the outcome's own reason, puts a clearer text in its place for the results
        // below, and lets a program that holds the collection override both, as closing it is what
        // the user can do.
        QString why = r.why;
        if (r.result == RestoreOutcome::Result::Failed && r.error)
            why = r.error->message();
        else if (r.result == RestoreOutcome::Result::ForeignHistory)
            why = QStringLiteral("the history of changes belongs to %1, and is not trusted").arg(r.owner);
        else if (r.result == RestoreOutcome::Result::ChangedSince)
            why = QStringLiteral("the collection was changed since");
        if (out.holder)
            why = busyText(out.holder->program);
        rt::MsgBox(QStringLiteral("The import was not undone: %1\n\nNothing was changed.").arg(sentence(why)),
                   rt::vbExclamation, Title);
        lookAtCollection();
        return;
    }
    // Brings Import back in the place of Undo and opens the options again, once updateButtons()
    // runs.
    m_done = false;
    m_entry = 0;
    QString text = QStringLiteral("The import is undone: the collection in %1 is back as it was, with %2.")
                       .arg(shownFolder(m_files), booksText(r.books));
    if (r.error)
        text += u' ' + sentence(r.error->message());
    if (!r.notice.isEmpty())
        text += u' ' + sentence(r.notice);
    // plan() leaves this label alone, so the message stays while the new plan is made.
    m_outcomeLabel->setText(text);
    // The plan shown was made after the books of before the import: made again, it is the
    // import one would make now.
    plan();
}

void ImportWindow::saveLeftOut()
{
    if (!m_plan || m_plan->refused.empty())
        return;
    // For books.csv the name proposed is books-left-out.csv in the same folder. Only the last
    // suffix is cut: my.books.csv gives my.books-left-out.csv.
    const QFileInfo source(m_path);
    QFileDialog dialog(this, QStringLiteral("Save the Left-Out Books"),
                       source.dir().filePath(source.completeBaseName() + QStringLiteral("-left-out.csv")),
                       QStringLiteral("CSV files (*.csv);;All files (*)"));
    dialog.setObjectName(QStringLiteral("saveLeftOutDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (rt::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    // A link planted at the name (in a folder others may write) could lead the rows into
    // another file of the user's: it is not written through.
    if (QFileInfo(path).isSymLink()) {
        rt::MsgBox(QStringLiteral("%1 is a symbolic link, which the left-out books are not written through. "
                                  "Choose another name.")
                       .arg(QDir::toNativeSeparators(path)),
                   rt::vbExclamation, Title);
        return;
    }
    // The reasons match the refused rows by position, so m_preview must have been made from this
    // same m_plan; planned() sets both and clearPlan() empties both.
    const QByteArray bytes = tool::refusedRowsFile(*m_plan, m_preview.reasons());
    // Written whole or not at all: a new file renamed over the name.
    QSaveFile out(path);
    // A write may take fewer bytes than it was given, hence the comparison. The name is touched
    // only by commit(); after a failure the temporary file goes with `out`, and an older file of
    // that name stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        rt::MsgBox(QStringLiteral("The left-out books could not be saved in %1: %2.")
                       .arg(QDir::toNativeSeparators(path), out.errorString()),
                   rt::vbExclamation, Title);
        return;
    }
    m_outcomeLabel->setText(QStringLiteral("%1 left out saved in %2, each with its reason.")
                                .arg(booksText(int(m_plan->refused.size())), QDir::toNativeSeparators(path)));
}

void ImportWindow::lookAtCollection()
{
    // While a job runs the file system is the worker's (and while it writes the holder is this
    // window): the next look is soon enough.
    if (working())
        return;
    // Besides the notice, this decides in updateButtons() whether Import and Undo can be pressed.
    const std::optional<LockHolder> holder = CollectionLock::holderOf(m_folder, m_fs);
    m_holder = holder;
    m_busy->setText(holder ? busyText(holder->program) : QString());
    m_busy->setVisible(holder.has_value());
    updateButtons();
}

void ImportWindow::updateButtons()
{
    // Everything below is worked out from the members and not from what the buttons showed before,
    // so it can be called at any time on the window's thread, however often.
    const bool busy = working();
    // A plan in any other state counts as none: the button keeps its plain caption and there is
    // nothing to save.
    const bool planned = m_plan && m_plan->state == tool::ImportPlan::State::Planned;
    const bool refused = planned && !m_plan->refused.empty();
    // Another file may be chosen while a plan is being made, but not during a write.
    m_choose->setEnabled(!m_writing);
    // After an import the choices stay fixed until an undo or a new file clears m_done, so that
    // they still tell what was imported.
    m_options->setEnabled(!m_writing && !m_done);
    m_mapping->setEnabled(!m_writing && !m_done);
    m_cancel->setVisible(busy);
    m_cancel->setEnabled(busy && !m_writing);
    m_progress->setVisible(busy);
    m_saveLeftOut->setVisible(refused);
    m_saveLeftOut->setEnabled(refused && !busy);
    m_import->setText(planned ? importCaption(m_plan->added, qsizetype(m_plan->refused.size()))
                              : importCaption(0, 0));
    m_import->setVisible(!m_done);
    // Needs a finished plan with at least one book that the plan itself lets be committed, no job
    // under way, no import done yet, and no other program holding the collection.
    m_import->setEnabled(planned && !busy && !m_done && !m_holder && m_plan->added > 0 &&
                         m_plan->committable(true));
    m_undo->setVisible(m_done);
    // An import that left no entry in the history shows Undo disabled, since there is nothing to
    // restore from.
    m_undo->setEnabled(m_done && !busy && !m_holder && m_entry != 0);
}

} // namespace shelvex::companion
