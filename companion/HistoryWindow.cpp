/*
 * Lists the changes kept in a collection's history, shows the selected one in full and undoes it
 * on request. reload() reads the history into m_entries and m_damaged, rebuilds the rows and
 * restores the selection; filter and selection then decide what the summary, the field table and
 * the button show. Rows carry the change's id, which leads back to its entry. A timer runs
 * lookAtCollection(), which notes whether the collection can be written and reloads when the
 * journal's stamp has changed. An undo is planned from the files, asked about, carried out, and
 * followed by another reload.
 */
#include "companion/HistoryWindow.h"

#include "collection/store/Journal.h"
#include "collection/store/Restore.h"
#include "companion/ChangeWords.h"
#include "companion/Collection.h"
#include "runtime/Artwork.h"
#include "runtime/MsgBox.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvex::companion {

const QString HistoryWindow::Title = QStringLiteral("Recent Changes to Your Books");

namespace {

// The order must match the header labels and the cells fill() passes for a row; ColumnCount stays
// last, so that it equals the number of columns.
enum Column { When, Who, What, Book, ColumnCount };
// Set on every cell of a row, so the id can be read from whichever column an index points to.
constexpr int IdRole = Qt::UserRole;
// Marks a row whose id has no HistoryEntry behind it; code that looks up the entry tests this
// first.
constexpr int DamagedRole = Qt::UserRole + 1;
// How often the window looks whether the collection is free and its history changed.
constexpr int WatchMs = 1500;

// Added to a refusal after sentence() has closed it, hence the blank line at its start.
const QString NothingChanged = QStringLiteral("\n\nNothing was changed.");

// Brings a change back as `agreed` plans it (the plan shown to the user), under the
// collection's lock, which is held for this write only.
RestoreOutcome bringBack(FileSystem &fs, const CollectionFiles &files, const RestorePlan &agreed)
{
    // The session is local, so it ends when the function returns, whatever the outcome. The plan
    // was made before the user answered, and the collection may have changed meanwhile; that comes
    // back as a result such as ChangedSince, which tellRefusal() words.
    CollectionSession session(fs, files);
    session.open(HistoryWindow::Title);
    return session.restore(agreed);
}

} // namespace

// The file system is kept by reference and must outlive the window.
HistoryWindow::HistoryWindow(const CollectionFiles &files, FileSystem &fs, QWidget *parent)
    : QWidget(parent), m_fs(fs), m_files(files), m_folder(DataStore::collectionFolder(files.data))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(Title);
    setWindowIcon(rt::art::icon(rt::art::history));

    m_where =
        new QLabel(QStringLiteral("The changes made to the books of the collection in %1, newest first. "
                                  "Select one to see it in full, and to undo it.")
                       .arg(shownFolder(files)));
    m_where->setObjectName(QStringLiteral("where"));
    m_where->setWordWrap(true);
    m_where->setTextFormat(Qt::PlainText); // the folder's name as it is

    // What stops a change from being brought back: the history's state, the lock.
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("notice"));
    m_busy = new QLabel;
    m_busy->setObjectName(QStringLiteral("busy"));
    // Hidden explicitly, so that showing the window does not show them empty; reload() and
    // lookAtCollection() bring each up when it has something to say.
    for (QLabel *label : {m_notice, m_busy}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(fontMetrics().height() / 3);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->hide();
    }

    auto *findLabel = new QLabel(QStringLiteral("&Find a book:"));
    m_find = new QLineEdit;
    m_find->setObjectName(QStringLiteral("findBook"));
    m_find->setClearButtonEnabled(true);
    m_find->setPlaceholderText(QStringLiteral("a word of its title or author"));
    // Makes Alt+F in the label move the focus to the search field.
    findLabel->setBuddy(m_find);
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);

    m_model.setColumnCount(ColumnCount);
    m_model.setHorizontalHeaderLabels(
        {QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("What"), QStringLiteral("Book")});
    m_changes = new QTableView;
    m_changes->setObjectName(QStringLiteral("changes"));
    m_changes->setAccessibleName(QStringLiteral("Changes, newest first"));
    // Must come before the selection signal is connected below: setModel() gives the view a new
    // selection model, and a connection to the earlier one would hear nothing.
    m_changes->setModel(&m_model);
    m_changes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->setTabKeyNavigation(false); // Tab goes on to the next control
    m_changes->setWordWrap(false);
    m_changes->verticalHeader()->hide();
    m_changes->horizontalHeader()->setStretchLastSection(true);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText); // a title such as "<b>Bold</b>" is shown as it is
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fields = new QTableWidget(0, 3);
    m_fields->setObjectName(QStringLiteral("fields"));
    m_fields->setAccessibleName(QStringLiteral("The change in full"));
    m_fields->setHorizontalHeaderLabels(
        {QStringLiteral("Field"), QStringLiteral("Before"), QStringLiteral("After")});
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fields->setTabKeyNavigation(false);
    m_fields->verticalHeader()->hide();
    m_fields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_fields->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_fields->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    m_outcome = new QLabel;
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outcome->hide();

    m_undo = new QPushButton(QStringLiteral("&Bring Back"));
    m_undo->setObjectName(QStringLiteral("undo"));
    m_close = new QPushButton(QStringLiteral("&Close"));
    m_close->setObjectName(QStringLiteral("close"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_outcome, 1);
    buttons->addStretch();
    buttons->addWidget(m_undo);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_where);
    layout->addWidget(m_notice);
    layout->addWidget(m_busy);
    layout->addLayout(findRow);
    layout->addWidget(m_changes, 3);
    layout->addWidget(m_summary);
    layout->addWidget(m_fields, 2);
    layout->addLayout(buttons);
    // Done after the layouts are filled, since they make the widgets children of this window and
    // setTabOrder() needs both of its widgets in the same window.
    setTabOrder(m_find, m_changes);
    setTabOrder(m_changes, m_fields);
    setTabOrder(m_fields, m_undo);
    setTabOrder(m_undo, m_close);

    connect(m_find, &QLineEdit::textChanged, this, &HistoryWindow::applyFilter);
    connect(m_changes->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::showSelected);
    // Enter or a double click on a change undoes it, as the button does (it asks first).
    connect(m_changes, &QAbstractItemView::activated, this, [this] {
        // The table sends this signal whether or not the button is enabled, so the button's state
        // has to be tested here too.
        if (m_undo->isEnabled())
            undoSelected();
    });
    connect(m_undo, &QPushButton::clicked, this, &HistoryWindow::undoSelected);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window, which a plain QWidget does not do by itself.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
    connect(&m_watch, &QTimer::timeout, this, &HistoryWindow::lookAtCollection);

    // Sizes in the font's own units, so that they follow the desktop's font and scale.
    const int line = fontMetrics().height();
    for (QTableView *table : {m_changes, static_cast<QTableView *>(m_fields)})
        table->verticalHeader()->setDefaultSectionSize(line * 3 / 2);
    // Room for about 120 average characters across and 36 lines of text down.
    resize(120 * fontMetrics().averageCharWidth(), 36 * line);
    // Reading first sets m_stamp, so the look that follows normally finds it unchanged and does
    // not read again. That look also fills m_holder and m_unwritable, on which the button depends,
    // without waiting for the timer's first tick.
    reload();
    lookAtCollection();
    m_watch.start(WatchMs);
}

void HistoryWindow::reload()
{
    // Remembered by id and not by row, because new changes enter at the top and push the rows
    // down.
    const quint64 selected = selectedId();
    CollectionSession session(m_fs, m_files);
    // Taken before the read on purpose: if another program writes while the history is being read,
    // the stamp is the older one and the next look reloads. Taken afterwards, it could cover a
    // change that the list does not show.
    m_stamp = historyStamp();
    ChangeHistory::Reading reading = session.history().read(HistoryClock::now());
    m_entries = std::move(reading.entries);
    m_damaged = std::move(reading.damaged);
    m_problem = reading.problem;
    m_foreignOwner = reading.foreignOwner;

    // Both notices can apply at once; they are then shown on lines of their own.
    QStringList notice;
    if (!m_problem.isEmpty())
        notice << sentence(m_problem) +
                      (m_damaged.empty()
                           ? QStringLiteral(" No change can be brought back from it.")
                           : QStringLiteral(" The changes it can still read are listed, and until then they "
                                            "can be brought back."));
    if (!m_foreignOwner.isEmpty())
        notice << QStringLiteral(
                      "This history belongs to %1, not to you or to the collection's owner: anyone "
                      "who can write the folder could have made it, so it is shown, but nothing is "
                      "brought back from it.")
                      .arg(m_foreignOwner);
    m_notice->setText(notice.join(u'\n'));
    m_notice->setVisible(!notice.isEmpty());
    // The order matters: the rows must exist before one can be selected, and the old selection
    // must be back before the filter runs, since applyFilter() keeps a selected row that is still
    // shown and otherwise moves to the newest one shown.
    fill();
    select(selected);
    applyFilter();
    showSelected();
}

// Merges two lists, both walked from the back, into one with falling ids; this relies on both
// being kept in rising order. With entries 1, 2, 4, 6 and damaged 3, 5, the rows come out as 6, 5,
// 4, 3, 2, 1.
void HistoryWindow::fill()
{
    // Removing the rows keeps the column headers, which clear() would drop as well.
    m_model.removeRows(0, m_model.rowCount());
    const auto addRow = [this](quint64 id, bool damaged, const QStringList &cells) {
        QList<QStandardItem *> row;
        for (const QString &text : cells) {
            auto *item = new QStandardItem(text);
            item->setData(QVariant::fromValue(id), IdRole);
            item->setData(damaged, DamagedRole);
            // The cells do not wrap, so a long title may be cut off; the tip holds it whole.
            item->setToolTip(text);
            row << item;
        }
        m_model.appendRow(row);
    };
    // A damaged entry is listed in its place: what it was cannot be told.
    auto damaged = m_damaged.rbegin();
    // The iterator is shared by reference, so each call goes on where the last one stopped and no
    // damaged entry is listed twice.
    const auto damagedAbove = [&](quint64 id) {
        for (; damaged != m_damaged.rend() && *damaged > id; ++damaged)
            addRow(*damaged, true,
                   {QString(), QString(), QStringLiteral("cannot be read"),
                    QStringLiteral("(this change is damaged in the history)")});
    };
    for (auto e = m_entries.rbegin(); e != m_entries.rend(); ++e) {
        damagedAbove(e->id);
        addRow(e->id, false, {whenText(*e), e->user, whatText(*e), bookText(*e)});
    }
    // Lists the damaged entries older than the oldest readable one, or all of them when none can
    // be read. It works because 0 is below the ids in use.
    damagedAbove(0);
    // When, Who and What as wide as what they hold now; Book takes the rest.
    for (int c : {When, Who, What})
        m_changes->resizeColumnToContents(c);
}

void HistoryWindow::applyFilter()
{
    const QString text = m_find->text();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QStandardItem *item = m_model.item(row, 0);
        const quint64 id = item->data(IdRole).toULongLong();
        bool shown = text.trimmed().isEmpty();
        // A damaged change has no title or author to compare, so it is shown only while the search
        // is blank.
        if (!shown && !item->data(DamagedRole).toBool()) {
            const HistoryEntry *e = entry(id);
            shown = e && mentions(*e, text);
        }
        m_changes->setRowHidden(row, !shown);
    }
    // A change no longer shown is no longer the one the button undoes: the newest one shown
    // is, so that typing a book's name and pressing the button brings it back.
    const QModelIndexList rows = m_changes->selectionModel()->selectedRows();
    if (rows.isEmpty() || m_changes->isRowHidden(rows.first().row())) {
        // Needed when the search leaves no row: a hidden row would otherwise stay selected and the
        // button would still act on it.
        m_changes->clearSelection();
        // The rows run newest first, so the first one not hidden is the newest one shown.
        for (int row = 0; row < m_model.rowCount(); ++row)
            if (!m_changes->isRowHidden(row)) {
                m_changes->selectRow(row);
                break;
            }
    }
    // Called even if the selection stayed the same, because the summary quotes the search text:
    // going from "dun" to "dune" with no match must change the message although nothing is
    // selected before or after.
    showSelected();
}

// 0 means that nothing is selected. A damaged row does give its id, which is how showSelected()
// tells the two cases apart.
quint64 HistoryWindow::selectedId() const
{
    const QModelIndexList rows = m_changes->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().data(IdRole).toULongLong();
}

// Null both for no selection and for a damaged row, so callers need one test before they describe
// or undo a change.
const HistoryEntry *HistoryWindow::selectedEntry() const
{
    const QModelIndexList rows = m_changes->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().data(DamagedRole).toBool())
        return nullptr;
    return entry(rows.first().data(IdRole).toULongLong());
}

// The pointer leads into m_entries and is valid until the next reload() replaces that list.
const HistoryEntry *HistoryWindow::entry(quint64 id) const
{
    // The history keeps its entries oldest first, their ids rising.
    const auto e =
        std::lower_bound(m_entries.begin(), m_entries.end(), id,
                         [](const HistoryEntry &entry, quint64 wanted) { return entry.id < wanted; });
    // lower_bound() stops at the first id not below the wanted one: looking for 3 among 1, 2, 5
    // lands on 5, so the id must be compared before the entry is used.
    return e != m_entries.end() && e->id == id ? &*e : nullptr;
}

void HistoryWindow::select(quint64 id)
{
    // An id of 0, one no longer listed or one the filter hides leaves the selection as it is.
    for (int row = 0; id != 0 && row < m_model.rowCount(); ++row)
        if (m_model.item(row, 0)->data(IdRole).toULongLong() == id && !m_changes->isRowHidden(row)) {
            m_changes->selectRow(row);
            m_changes->scrollTo(m_model.index(row, 0));
            return;
        }
}

void HistoryWindow::showSelected()
{
    m_fields->setRowCount(0);
    const HistoryEntry *e = selectedEntry();
    const quint64 id = selectedId();
    if (!e) {
        // The cases run from the particular to the general: a damaged row, an empty history, a
        // search without a match, then no selection. When the history is empty because it could
        // not be read, the text stays blank, as the notice above already gives the reason.
        QString text;
        if (id != 0)
            text = QStringLiteral("Change #%1 is damaged in the history: what it was cannot be read, and it "
                                  "cannot be brought back.")
                       .arg(id);
        else if (m_entries.empty() && m_damaged.empty())
            text = m_problem.isEmpty()
                       ? QStringLiteral("No book has been added, changed or deleted since the "
                                        "history of changes was begun.")
                       : QString();
        else if (!m_find->text().trimmed().isEmpty() &&
                 std::none_of(m_entries.begin(), m_entries.end(),
                              [this](const HistoryEntry &entry) { return mentions(entry, m_find->text()); }))
            text = QStringLiteral("No change kept touches a book whose title or author holds \"%1\".")
                       .arg(m_find->text().trimmed());
        else
            text = QStringLiteral("Select a change to see it in full.");
        m_summary->setText(text);
        m_fields->hide();
        updateButton();
        return;
    }

    // The texts go in with one arg() call, so a "%1" in a book's title is not taken for a
    // placeholder; the id is passed as text for that reason.
    QString text = QStringLiteral("Change #%1, %2 on %3 by %4: %5")
                       .arg(QString::number(e->id), whatText(*e), whenInSentence(*e), e->user, bookText(*e));
    // An import's position is that of its first book: 122 books from position 301 end at 301 + 122
    // - 1 = 422. A replaced collection gets no number, having no one place to name.
    if (e->kind == ChangeKind::Imported)
        text += e->count == 1
                    ? QStringLiteral(", as book %1").arg(e->position)
                    : QStringLiteral(", as books %1 to %2").arg(e->position).arg(e->position + e->count - 1);
    else if (e->kind != ChangeKind::Replaced)
        text += QStringLiteral(" (book %1)").arg(e->position);
    text += u'.';
    // 0 means that the change was not itself an undo.
    if (e->undoes != 0) {
        const HistoryEntry *undone = entry(e->undoes);
        text +=
            undone ? QStringLiteral(" It undid change #%1 of %2.").arg(e->undoes).arg(whenInSentence(*undone))
                   : QStringLiteral(" It undid change #%1, which is no longer kept.").arg(e->undoes);
    }
    // This plan serves the summary alone and is made from the entries already in memory.
    // undoSelected() plans afresh from the files, as these may have moved on since.
    const RestorePlan plan = planRestore(m_entries, e->id, false, m_damaged);
    if (plan.action == RestorePlan::Action::Refuse)
        text += QStringLiteral("\nIt cannot be undone now: %1.").arg(plan.why);
    m_summary->setText(text);

    const std::vector<FieldChange> changes = fieldChanges(*e);
    m_fields->setRowCount(int(changes.size()));
    for (int row = 0; row < int(changes.size()); ++row) {
        const FieldChange &c = changes[size_t(row)];
        int column = 0;
        for (const QString &cell : {c.field, c.before, c.after}) {
            auto *item = new QTableWidgetItem(cell);
            item->setToolTip(cell);
            m_fields->setItem(row, column++, item);
        }
    }
    // Hides the table for imports and replaced collections, which have no field changes, instead
    // of leaving an empty grid.
    m_fields->setVisible(!changes.empty());
    updateButton();
}

// Reads what reload() and lookAtCollection() last found, so both end by coming here. With no
// readable change selected, the button keeps its last caption and is disabled.
void HistoryWindow::updateButton()
{
    const HistoryEntry *e = selectedEntry();
    if (e)
        m_undo->setText(undoCaption(*e));
    m_undo->setEnabled(e && !m_holder && m_unwritable.isEmpty() && m_foreignOwner.isEmpty());
}

// Made of inode, size and modification time down to the nanosecond, so it differs after the
// journal is appended to and after another file takes its place. With no journal it is empty, and
// two empty stamps count as unchanged.
QByteArray HistoryWindow::historyStamp() const
{
    struct stat info;
    const QByteArray journal = QFile::encodeName(m_folder + u'/' + JournalFileName);
    if (::lstat(journal.constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_ino)) + ':' + QByteArray::number(qint64(info.st_size)) + ':' +
           QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

void HistoryWindow::lookAtCollection()
{
    m_holder = CollectionLock::holderOf(m_folder, m_fs);
    // Cleared on each look, so that the button comes back once the permissions have been put
    // right.
    m_unwritable.clear();
    const QByteArray folder = QFile::encodeName(m_folder), data = QFile::encodeName(m_files.data);
    // The folder is tested before the data file, and a data file that does not exist is let
    // through: ENOENT does not count as unwritable.
    if (::access(folder.constData(), W_OK) != 0)
        m_unwritable = QStringLiteral("its folder cannot be written: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (::access(data.constData(), W_OK) != 0 && errno != ENOENT)
        m_unwritable = QStringLiteral("%1 cannot be written: %2")
                           .arg(DataFileName, QString::fromLocal8Bit(std::strerror(errno)));

    // One reason is shown at a time, and a program using the collection goes first, as the user
    // can usually wait for it or close it.
    QString busy;
    if (m_holder)
        busy =
            m_holder->program == QLatin1String("Shelvex")
                ? QStringLiteral("Shelvex is open on this collection; close it to bring a change back.")
                : QStringLiteral("%1 is using this collection; a change can be brought back once it is done.")
                      .arg(m_holder->describe());
    else if (!m_unwritable.isEmpty())
        busy =
            QStringLiteral("This collection cannot be changed (%1): its changes are listed, but none can be "
                           "brought back.")
                .arg(m_unwritable);
    m_busy->setText(busy);
    m_busy->setVisible(!busy.isEmpty());
    // Comes after m_holder and m_unwritable are set, because either branch ends in updateButton(),
    // which reads them.
    if (historyStamp() != m_stamp)
        reload(); // another program changed the collection
    else
        updateButton();
}

void HistoryWindow::undoSelected()
{
    const HistoryEntry *selected = selectedEntry();
    if (!selected)
        return;
    const HistoryEntry entry = *selected; // the list is read again below
    // The session is a temporary that is gone at the end of this statement, so it does not stay
    // open while the question waits for an answer.
    const RestoreOutcome planned = CollectionSession(m_fs, m_files).planRestore(entry.id);
    if (planned.result != RestoreOutcome::Result::Planned) {
        tellRefusal(planned, entry);
        // A refusal may mean that the list is out of date, so it is read again.
        reload();
        return;
    }
    // Anything but Yes, closing the box included, ends here with nothing written.
    if (rt::MsgBox(undoQuestion(entry, planned.plan), rt::vbYesNo | rt::vbQuestion, Title) != rt::vbYes)
        return;
    // The very plan the question described is handed on, so what is done cannot differ from what
    // was agreed to.
    const RestoreOutcome outcome = bringBack(m_fs, m_files, planned.plan);
    if (outcome.result == RestoreOutcome::Result::Done)
        tellDone(outcome, entry);
    else
        tellRefusal(outcome, entry);
    reload();
    lookAtCollection(); // the history as just read: it is not read again
    // The undo is itself a change in the history; selecting it shows the user what was just done
    // and lets it be undone in turn. If the search hides it, the selection made by reload() stays.
    if (outcome.result == RestoreOutcome::Result::Done)
        select(outcome.entry);
}

void HistoryWindow::tellRefusal(const RestoreOutcome &r, const HistoryEntry &entry)
{
    Q_UNUSED(entry);
    QString text;
    // The milder icon is the default; a failure below may raise it.
    int icon = rt::vbExclamation;
    switch (r.result) {
    case RestoreOutcome::Result::Refused:
    case RestoreOutcome::Result::HistoryMoved:
        text = QStringLiteral("This change cannot be undone: %1").arg(r.why);
        break;
    case RestoreOutcome::Result::ForeignHistory:
        // Left without a full stop, like the other texts here, because sentence() adds it at the
        // end.
        text =
            QStringLiteral("The history of changes belongs to %1, not to you or to the collection's owner: "
                           "anyone who can write the folder could have made it, so nothing is brought back "
                           "from it")
                .arg(r.owner);
        break;
    case RestoreOutcome::Result::ChangedSince:
        // An empty record means that the position is no longer in the collection. Otherwise the
        // book found there is named beside the expected one, so the user can see what took its
        // place.
        text =
            r.found.isEmpty()
                ? QStringLiteral(
                      "The collection has no book %1 now (it holds %2), so the book the change left "
                      "there is gone")
                      .arg(r.plan.position)
                      .arg(r.books)
                : QStringLiteral("Book %1 now holds %2, not %3 as the change left it: it was changed since")
                      .arg(QString::number(r.plan.position), titleAndAuthor(r.found),
                           titleAndAuthor(r.plan.expected));
        break;
    case RestoreOutcome::Result::Failed:
        text = r.error ? r.error->message() : QStringLiteral("The change could not be undone");
        // Another program holding the collection is no fault: it is only to be waited for.
        if (!r.error || r.error->action != FileAction::Change)
            icon = rt::vbCritical;
        break;
    // Neither is a refusal; returning here keeps "Nothing was changed." from being shown after a
    // change that was made.
    case RestoreOutcome::Result::Planned:
    case RestoreOutcome::Result::Done:
        return;
    }
    rt::MsgBox(sentence(text) + NothingChanged, icon, Title);
}

void HistoryWindow::tellDone(const RestoreOutcome &r, const HistoryEntry &entry)
{
    const RestorePlan &plan = r.plan;
    QString text;
    switch (plan.action) {
    case RestorePlan::Action::AppendBook:
        // The number comes from the outcome and not from entry.position, which tells where the
        // book was at the time of the change.
        text = QStringLiteral("Brought back %1 as book %2.")
                   .arg(titleAndAuthor(plan.bytes), QString::number(r.position));
        break;
    case RestorePlan::Action::RewriteBook:
        text = QStringLiteral("Put back %1 as it was before the change of %2.")
                   .arg(titleAndAuthor(plan.bytes), whenInSentence(entry));
        break;
    case RestorePlan::Action::RemoveBook:
        // The book removed is named from plan.expected, the record the plan counted on finding.
        text = QStringLiteral("Removed %1 again; the collection holds %2.")
                   .arg(titleAndAuthor(plan.expected), booksText(r.books));
        break;
    case RestorePlan::Action::PutBackCollection:
        text = QStringLiteral("Put back the collection as it was before the change of %1: it holds %2.")
                   .arg(whenInSentence(entry), booksText(r.books));
        // The backup is mentioned only when the outcome names one.
        if (!r.backup.isEmpty())
            text += QStringLiteral(" The collection it replaced is kept in %1.").arg(r.backup);
        break;
    case RestorePlan::Action::Refuse:
        break;
    }
    // Stays in the window until the next successful undo replaces it, so it can still be read
    // after the list has changed.
    m_outcome->setText(text);
    m_outcome->show();
    // Done all the same: what went wrong afterwards is told, not hidden.
    if (r.error)
        rt::MsgBox(sentence(r.error->message()), rt::vbExclamation, Title);
    // Tested apart from the error: an undo can have both, and then two boxes follow one another.
    if (!r.notice.isEmpty())
        rt::MsgBox(sentence(r.notice), rt::vbExclamation, Title);
}

} // namespace shelvex::companion
