// "Recent Changes to Your Books" driven as a user drives it: a change selected, the button
// pressed, the question answered; judged by Shelvex.Dat's bytes and what the window shows.

#include "collection/store/CollectionSession.h"
#include "collection/store/Journal.h"
#include "companion/HistoryWindow.h"
#include "tests/support/Books.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>

#include <unistd.h>

using namespace shelvex;
using namespace fixture;
using companion::HistoryWindow;

namespace {

// The buttons and icon expected of each question box; the boxes that refuse or warn are expected
// with vbExclamation and OK instead.
const int Question = rt::vbYesNo | rt::vbQuestion;

// Resolved against the current directory at each call, so a test sets up its WorkDir before it
// builds a Shelvex or a Window.
CollectionFiles files()
{
    return CollectionFiles::forDataFile(QDir::current().absoluteFilePath(DataFileName));
}

// The time every change of a test is made at: "3 January at 14:40" of this year.
QDateTime changeTime()
{
    return QDateTime(QDate(QDate::currentDate().year(), 1, 3), QTime(14, 40));
}

// Shelvex open on the collection, changing it as its window does; the lock goes with it.
struct Shelvex
{
    CollectionSession session{FileSystem::real(), files()};
    Shelvex() { session.open(QStringLiteral("Shelvex")); }
    // A QVERIFY that fails in this helper, or in those below, returns from the helper alone: the
    // failure is recorded, but the test function that called it goes on.
    void remove(int r)
    {
        int kept = -1;
        QVERIFY(!session.store().RemoveRecord(r, kept));
    }
    // The record is read into gCurrentBook before the title is set, so the change differs from the
    // old record in its title only, and author and category are written back as read.
    void modify(int n, const QString &title)
    {
        DataStore &store = session.store();
        QVERIFY(!store.OpenDataFile());
        QVERIFY(!store.ReadRecord(n));
        store.gCurrentBook.Title = title;
        QVERIFY(!store.WriteRecord(n));
        QVERIFY(!store.CloseDataFile());
    }
    // Record numbers start at 1, so gItemCount + 1 is the place after the last book: with three
    // books there, the new one becomes book 4.
    void add(const BookRecord &book)
    {
        DataStore &store = session.store();
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book;
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
    }
    // Books added after those there, as an import adds them.
    void import(const QByteArray &records)
    {
        // writeImport is handed the whole file to be, the present bytes followed by the new
        // records, not the new records alone. The flag must come back true, or the collection was
        // not replaced and there is no change to test.
        bool replaced = false;
        QVERIFY(!session.writeImport(dataFile() + records, CollectionSession::Import::Adds, replaced));
        QVERIFY(replaced);
    }
};

// Another program holding the collection's lock, as Shelvex open on it does.
struct Holder
{
    QProcess process;
    Holder()
    {
        process.start(QStringLiteral(LOCKHOLDER),
                      {QStringLiteral("--collection"), QDir::currentPath(), QStringLiteral("Shelvex")});
        // The constructor returns only once the other process has printed "locked", so that a test
        // never looks at the collection before the lock is taken. After ten seconds without that
        // line the whole run is ended, as nothing that follows would mean anything.
        if (!process.waitForReadyRead(10000) || process.readLine().trimmed() != "locked")
            qFatal("the lock holder did not take the collection's lock");
    }
    ~Holder()
    {
        // Waiting after the kill matters: when the destructor returns the process is gone, so a
        // test may at once expect the collection to be free.
        process.kill();
        process.waitForFinished();
    }
};

// Drives the window through its widgets, found by object name. Those names are therefore part of
// what the tests rely on: if one changes in the window, changes(), undo() and find() return null
// and the calls made on them crash.
struct Window
{
    HistoryWindow window{files()};
    Window()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window is not shown");
    }
    QTableView *changes() { return window.findChild<QTableView *>(QStringLiteral("changes")); }
    QPushButton *undo() { return window.findChild<QPushButton *>(QStringLiteral("undo")); }
    QLineEdit *find() { return window.findChild<QLineEdit *>(QStringLiteral("findBook")); }
    // A label that is missing or hidden reads as empty text, so a test that expects an empty label
    // accepts a hidden one, and a test that expects text also proves that the user can see it.
    QString label(const char *name)
    {
        QLabel *l = window.findChild<QLabel *>(QLatin1String(name));
        return l && l->isVisible() ? l->text() : QString();
    }
    // Row 0 is the newest change. The tests read column 2, what was done, and column 3, the book.
    QString cell(int row, int column) { return changes()->model()->index(row, column).data().toString(); }
    int rows() { return changes()->model()->rowCount(); }
    // The Book column of the rows shown, top to bottom.
    QStringList shownBooks()
    {
        // The search hides rows of the view and leaves the model as it is, so rows() still counts
        // the hidden ones and a row keeps its number while the user types. Only isRowHidden tells
        // what is shown.
        QStringList books;
        for (int row = 0; row < rows(); ++row)
            if (!changes()->isRowHidden(row))
                books << cell(row, 3);
        return books;
    }
    // A real click in the middle of the row's cell, so the selection goes the way a user's does.
    // The row has to be in view, since the click is placed by the cell's visual rectangle.
    void select(int row)
    {
        QTableView *view = changes();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 2)).center());
    }
    // Gives -1 when no row is selected, as after a search that matches nothing.
    int selectedRow()
    {
        const QModelIndexList rows = changes()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
};

// Overwrites part of the journal in place. The bytes follow a fixed pattern, 7, 138, 13 and so on
// (i * 131 + 7, cut to a byte), so each run damages the file in the same way.
void damage(qint64 offset, int length)
{
    QFile journal(JournalFileName);
    // ReadWrite keeps what the file holds; opened for writing alone it would be emptied, and the
    // journal would be lost rather than damaged.
    QVERIFY(journal.open(QIODevice::ReadWrite));
    journal.seek(offset);
    QByteArray noise(length, '\0');
    for (int i = 0; i < length; ++i)
        noise[i] = char(i * 131 + 7);
    journal.write(noise);
}

} // namespace

// The tests share one order of work: a WorkDir and a data file, then the changes made by a Shelvex
// in a scope of its own, then the Window. The boxes expected are given to a ModalScript before the
// click that raises them, and the file's bytes are compared after it.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. With the clock fixed, the questions can be compared
    // word for word, "3 January at 14:40" included.
    void init() { HistoryClock::setForTests(changeTime().toMSecsSinceEpoch()); }
    // Runs after a failed test too, so the fixed time does not outlast the test that needed it.
    void cleanup() { HistoryClock::setForTests(std::nullopt); }
    void eachChangeIsUndoneByItsButton_data();
    void eachChangeIsUndoneByItsButton();
    void aRefusalSaysWhyAndChangesNothing_data();
    void aRefusalSaysWhyAndChangesNothing();
    void anImportIntoNoBooksIsAskedSo();
    void whileShelvexHoldsTheCollectionNothingIsBroughtBack();
    void findABookFiltersAsOneTypes_data();
    void findABookFiltersAsOneTypes();
    void aDamagedEntryIsListedAndTheSoundOnesServe();
    void aHistoryNotToBeUsedIsSaidSo_data();
    void aHistoryNotToBeUsedIsSaidSo();
    void everyControlIsReachedByKeyboardAndNamed();
};

// Each kind of change, its caption and question, and what Yes or No leaves in Shelvex.Dat.
void HistoryWindowTest::eachChangeIsUndoneByItsButton_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("after"); // Shelvex.Dat once answered
    QTest::addColumn<QString>("outcome");

    const QByteArray before = bytes({Hobbit, Dune, Emma});
    // A deleted book does not return to its old place: Dune was book 2, Emma moved up into that
    // place, and Dune comes back at the end as book 3.
    QTest::newRow("a deleted book, Yes")
        << "delete"
        << "deleted"
        << "&Bring Back"
        << "Bring back \"Dune\" by Frank Herbert as it was before the change of 3 January at 14:40?"
        << int(rt::vbYes) << bytes({Hobbit, Emma, Dune})
        << "Brought back \"Dune\" by Frank Herbert as book 3.";
    // After No the file stays as the deletion left it. The outcome is empty because the test
    // returns before it looks at that label.
    QTest::newRow("a deleted book, No")
        << "delete"
        << "deleted"
        << "&Bring Back"
        << "Bring back \"Dune\" by Frank Herbert as it was before the change of 3 January at 14:40?"
        << int(rt::vbNo) << bytes({Hobbit, Emma}) << QString();
    // A changed book is put back where it stands, so the file ends up equal to what it was before
    // the change, byte for byte.
    QTest::newRow("a changed book")
        << "modify"
        << "changed"
        << "&Bring Back"
        << "Bring back \"Dune\" by Frank Herbert as it was before the change of 3 January at 14:40?"
        << int(rt::vbYes) << before
        << "Put back \"Dune\" by Frank Herbert as it was before the change of 3 January at 14:40.";
    QTest::newRow("an added book")
        << "add"
        << "added"
        << "&Remove Again"
        << "Remove \"Germinal\" by Emile Zola, added on 3 January at 14:40, from the collection again?"
        << int(rt::vbYes) << before
        << "Removed \"Germinal\" by Emile Zola again; the collection holds 3 books.";
    // The tags and the ampersand must come out in the question and the outcome just as typed; a
    // label that took them for rich text would show a bold word instead.
    QTest::newRow("a book whose title reads as markup")
        << "add markup"
        << "added"
        << "&Remove Again"
        << "Remove \"<b>Bold</b> & Co\" by Emile Zola, added on 3 January at 14:40, from the collection "
           "again?"
        << int(rt::vbYes) << before
        << "Removed \"<b>Bold</b> & Co\" by Emile Zola again; the collection holds 3 books.";
    // The %1 stands for the test's working directory, known only when the test runs and filled in
    // where the outcome is compared.
    QTest::newRow("an import")
        << "import"
        << "added by import"
        << "&Put Back the Collection as It Was"
        << "Put back the collection as it was before the import of 3 January at 14:40, with the 3 books it "
           "held then?\n\nThe collection as it is now is kept, so that this can be undone too."
        << int(rt::vbYes) << before
        << "Put back the collection as it was before the change of 3 January at 14:40: it holds 3 books. The "
           "collection it replaced is kept in %1/Shelvex.Bak.";
}

void HistoryWindowTest::eachChangeIsUndoneByItsButton()
{
    QFETCH(QString, change);
    QFETCH(QString, what);
    QFETCH(QString, caption);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(QByteArray, after);
    QFETCH(QString, outcome);
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune, Emma});
    {
        // The scope ends before the Window is built, and the session's lock with it. Were the
        // session still open, the button would be disabled and no change could be undone.
        Shelvex shelvex;
        if (change == QLatin1String("delete"))
            shelvex.remove(2);
        else if (change == QLatin1String("modify"))
            shelvex.modify(2, QStringLiteral("Dune Messiah"));
        else if (change == QLatin1String("add"))
            shelvex.add(record(Zola));
        else if (change == QLatin1String("add markup"))
            shelvex.add(record({"<b>Bold</b> & Co", Zola.author, Zola.category}));
        else
            shelvex.import(bytes({Zola}));
    }
    const QByteArray changed = dataFile();
    Window w;
    QCOMPARE(w.rows(), 1);
    QCOMPARE(w.cell(0, 2), what);
    QCOMPARE(w.selectedRow(), 0); // the newest change, at once
    QCOMPARE(w.undo()->text(), caption);
    QVERIFY(w.undo()->isEnabled());

    // The script is laid out before the click because the boxes are answered while the click is
    // being handled; VERIFY_SCRIPT then checks that the boxes came as expected.
    rt::ModalScript script;
    script.expectBox(HistoryWindow::Title, question, Question, answer);
    QTest::mouseClick(w.undo(), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    QCOMPARE(dataFile(), after);
    // Declined: still one change in the list, and the bytes are those read before the window was
    // opened.
    if (answer == rt::vbNo) {
        QCOMPARE(w.rows(), 1);
        QCOMPARE(dataFile(), changed);
        return;
    }
    // The restore is the newest change now, selected, and said.
    QCOMPARE(w.rows(), 2);
    QCOMPARE(w.cell(0, 2), QStringLiteral("put back"));
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(w.label("outcome"), outcome.arg(QDir::currentPath()));
    // Checked on the widgets themselves, since text() returns the same string whether a label
    // shows it plain or as markup.
    for (const char *name : {"outcome", "summary"})
        QCOMPARE(w.window.findChild<QLabel *>(QLatin1String(name))->textFormat(), Qt::PlainText);
    // Changes are numbered from 1 in the order they were made, so the only change made by Shelvex
    // here is #1 and the restore after it is #2.
    QVERIFY2(w.label("summary").contains(QLatin1String("It undid change #1 of 3 January at 14:40.")),
             qPrintable(w.label("summary")));
}

// A change that cannot be undone says why, in a box, and nothing is written: one the plan
// refuses (asked nothing), and one the collection refuses when it is written (asked first).
// The first import into a new collection: putting it back leaves no book, and the question
// says so rather than "with the 0 books it held then".
void HistoryWindowTest::anImportIntoNoBooksIsAskedSo()
{
    testenv::WorkDir dir;
    writeDataFile({});
    {
        Shelvex shelvex;
        shelvex.import(bytes({Zola}));
    }
    const QByteArray imported = dataFile();
    Window w;
    QCOMPARE(w.rows(), 1);
    rt::ModalScript script;
    // Matched by pattern so that the time may be anything; what counts is "when it held no books"
    // in place of a number. The answer is No, so the imported book must still be there afterwards.
    script.expectBoxMatching(HistoryWindow::Title,
                             QRegularExpression(QStringLiteral(
                                 "^Put back the collection as it was before the import of .+, when it held "
                                 "no books\\?\n\nThe collection as it is now is kept, so that this can be "
                                 "undone too\\.$")),
                             Question, rt::vbNo);
    QTest::mouseClick(w.undo(), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    QCOMPARE(dataFile(), imported);
}

void HistoryWindowTest::aRefusalSaysWhyAndChangesNothing_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("question"); // empty: none is asked
    QTest::addColumn<QString>("why");
    // The restore is the newest change and takes row 0, which leaves the deletion in row 1. That
    // the book is back can be read from the history itself, so the refusal comes without a
    // question.
    QTest::newRow("the book is back already") << "restored" << 1 << QString()
                                              << "This change cannot be undone: the book #1 deleted is back "
                                                 "already: #2 restored it.\n\nNothing was "
                                                 "changed.";
    // The history knows nothing of the overwriting, so the question is asked as usual. Only when
    // the book itself is compared with what the change left does the mismatch show.
    QTest::newRow("the book was changed by a program that keeps no history")
        << "overwritten" << 0
        << "Bring back \"Dune\" by Frank Herbert as it was before the change of 3 January at 14:40?"
        << "Book 2 now holds \"The Hobbit\" by J.R.R. Tolkien, not \"Dune Messiah\" by Frank Herbert as the "
           "change left it: it was changed since.\n\nNothing was changed.";
}

void HistoryWindowTest::aRefusalSaysWhyAndChangesNothing()
{
    QFETCH(QString, since);
    QFETCH(int, row);
    QFETCH(QString, question);
    QFETCH(QString, why);
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune, Emma});
    {
        Shelvex shelvex;
        if (since == QLatin1String("restored")) {
            shelvex.remove(2);
            // Restores change #1, the deletion just made, from within Shelvex's own session; the
            // restore is recorded as #2, the number the refusal names.
            QCOMPARE(shelvex.session.restore(1).result, RestoreOutcome::Result::Done);
        } else {
            shelvex.modify(2, QStringLiteral("Dune Messiah"));
        }
    }
    // Written straight into the file, past the session, so that no history entry is made. Record 2
    // starts one RecordLength in, right after record 1, so Hobbit's bytes replace the whole of
    // "Dune Messiah".
    if (since == QLatin1String("overwritten")) {
        QFile data(DataFileName);
        QVERIFY(data.open(QIODevice::ReadWrite));
        data.seek(RecordLength);
        data.write(bytes(record(Hobbit)));
    }
    const QByteArray before = dataFile();
    Window w;
    w.select(row);
    rt::ModalScript script;
    // With an empty question the script holds the refusal alone, so a question asked all the same
    // would not fit it.
    if (!question.isEmpty())
        script.expectBox(HistoryWindow::Title, question, Question, rt::vbYes);
    script.expectBox(HistoryWindow::Title, why, rt::vbExclamation, rt::vbOK);
    QTest::mouseClick(w.undo(), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    QCOMPARE(dataFile(), before);
    // A refusal adds no entry: the deletion and its restore make two rows, the lone modification
    // one.
    QCOMPARE(w.rows(), since == QLatin1String("restored") ? 2 : 1);
    QVERIFY(w.label("outcome").isEmpty());
}

// Another process holds the collection: the changes are listed, the button waits, and says so;
// a lock taken after the window looked is met when it writes.
void HistoryWindowTest::whileShelvexHoldsTheCollectionNothingIsBroughtBack()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune, Emma});
    {
        Shelvex shelvex;
        shelvex.remove(2);
    }
    const QByteArray deleted = dataFile();
    const QString busy =
        QStringLiteral("Shelvex is open on this collection; close it to bring a change back.");
    // Held by pointer so that the lock can be dropped and taken again at chosen moments of the
    // test.
    auto holder = std::make_unique<Holder>();
    Window w;
    QCOMPARE(w.rows(), 1);
    QCOMPARE(w.cell(0, 2), QStringLiteral("deleted"));
    QCOMPARE(w.label("busy"), busy);
    w.select(0);
    QVERIFY(!w.undo()->isEnabled());

    holder.reset();
    // Called directly, so the test does not depend on when the window would look again by itself.
    w.window.lookAtCollection();
    QVERIFY(w.label("busy").isEmpty());
    QVERIFY(w.undo()->isEnabled());

    holder = std::make_unique<Holder>(); // Shelvex is opened after the window looked
    {
        // The window has not looked since the lock was taken, so the button is still enabled and
        // the question is still asked. The refusal follows the Yes and must name the process that
        // holds the lock, hence the holder's process number in the pattern.
        rt::ModalScript script;
        script.expectBox(
            HistoryWindow::Title,
            QStringLiteral("Bring back \"Dune\" by Frank Herbert as it was before the change of 3 "
                           "January at 14:40?"),
            Question, rt::vbYes);
        script.expectBoxMatching(
            HistoryWindow::Title,
            QRegularExpression(
                QStringLiteral("^The collection in .* cannot be changed: it is in use by Shelvex "
                               "\\(process %1 .*\\.\n\nNothing was changed\\.$")
                    .arg(holder->process.processId())),
            rt::vbExclamation, rt::vbOK);
        QTest::mouseClick(w.undo(), Qt::LeftButton);
        VERIFY_SCRIPT(script);
    }
    QCOMPARE(dataFile(), deleted);
    // No lookAtCollection call comes before this: the refused write alone must bring back the busy
    // text and disable the button.
    QCOMPARE(w.label("busy"), busy);
    QVERIFY(!w.undo()->isEnabled());

    holder.reset();
    w.window.lookAtCollection();
    rt::ModalScript script;
    script.expectBoxMatching(HistoryWindow::Title, QRegularExpression(QStringLiteral("^Bring back")),
                             Question, rt::vbYes);
    QTest::mouseClick(w.undo(), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    QCOMPARE(dataFile(), bytes({Hobbit, Emma, Dune}));
    QVERIFY(!QFile::exists(LockFileName)); // the window held the lock only while it wrote
}

void HistoryWindowTest::findABookFiltersAsOneTypes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QString dune = QStringLiteral("\"Dune\" by Frank Herbert");
    const QString hobbit = QStringLiteral("\"The Hobbit, or There and Back Again\" by J.R.R. Tolkien");
    const QString zola = QStringLiteral("\"Germinal\" by Emile Zola");
    // Nothing typed shows the four changes, newest first: the import, told as "1 book", then Zola
    // added, The Hobbit changed and Dune deleted.
    QTest::newRow("nothing") << "" << QStringList{QStringLiteral("1 book"), zola, hobbit, dune};
    QTest::newRow("a word of a title") << "dune" << QStringList{dune};
    // An author is found under both forms: surname first as it is stored, here in capitals, and in
    // the next row first name first as the window shows it.
    QTest::newRow("an author as stored, ignoring case") << "TOLKIEN, J" << QStringList{hobbit};
    QTest::newRow("an author as said") << "Emile Zola" << QStringList{zola};
    QTest::newRow("a title as it was before its change") << "the hobbit" << QStringList{hobbit};
    QTest::newRow("no book") << "zzz" << QStringList{};
}

void HistoryWindowTest::findABookFiltersAsOneTypes()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune, Emma});
    {
        Shelvex shelvex;
        // The order of these changes fixes the rows, newest first: the import is row 0, Zola 1,
        // The Hobbit 2 and Dune's deletion 3.
        shelvex.remove(2);
        shelvex.modify(1, QStringLiteral("The Hobbit, or There and Back Again"));
        shelvex.add(record(Zola));
        shelvex.import(bytes(book(QStringLiteral("Imported"))));
    }
    Window w;
    w.select(3); // Dune's deletion
    // Typed key by key, so the filter runs on each prefix as well and the selection has to come
    // through the steps between.
    QTest::keyClicks(w.find(), typed);
    QCOMPARE(w.shownBooks(), shown);
    // The button undoes only a change that is shown: the one selected while it is, else the newest.
    const int selected = w.selectedRow();
    // With nothing typed Dune stays selected although the import is on top. "Emile Zola" hides
    // Dune, so the selection moves to the first row still shown. With "zzz" no row is left, and
    // none is selected.
    QCOMPARE(selected < 0 ? QString() : w.cell(selected, 3),
             shown.isEmpty() ? QString()
             : shown.contains(QStringLiteral("\"Dune\" by Frank Herbert"))
                 ? QStringLiteral("\"Dune\" by Frank Herbert")
                 : shown.first());
    QCOMPARE(w.undo()->isEnabled(), !shown.isEmpty());
    if (shown.isEmpty())
        QCOMPARE(
            w.label("summary"),
            QStringLiteral("No change kept touches a book whose title or author holds \"%1\".").arg(typed));
    w.find()->clear();
    QCOMPARE(w.shownBooks().size(), 4);
}

// An entry that cannot be read is listed in its place; the sound ones after it are brought
// back, and the one before it is not (what the damaged one did to the book is unknown).
void HistoryWindowTest::aDamagedEntryIsListedAndTheSoundOnesServe()
{
    testenv::WorkDir dir;
    writeDataFile(bytes(numberedBooks(4)));
    {
        // The numbers shift after the first deletion: without Book 1, record 1 is Book 2, which
        // gets the new title, and record 3 is Book 4, which is then deleted.
        Shelvex shelvex;
        shelvex.remove(1);                            // #1
        shelvex.modify(1, QStringLiteral("Changed")); // #2, to be damaged
        shelvex.remove(3);                            // #3: "Book 4"
    }
    // Past the headers and one whole slot lies the slot of change #2. The 100 bytes from 900 on
    // within it are overwritten; the entries before and after it are left untouched.
    damage(JournalHistoryOffset + History::HeaderBytes + History::SlotSize + 900, 100);
    const QByteArray before = dataFile();
    Window w;
    QCOMPARE(w.rows(), 3);
    // The rows run #3, #2, #1, so the damaged change is the middle one.
    QCOMPARE(w.cell(1, 2), QStringLiteral("cannot be read"));
    QVERIFY2(w.label("notice").contains(QLatin1String("is damaged")) &&
                 w.label("notice").contains(QLatin1String("The changes it can still read are listed")),
             qPrintable(w.label("notice")));
    w.select(1);
    QVERIFY(!w.undo()->isEnabled());
    QVERIFY2(w.label("summary").startsWith(QLatin1String("Change #2 is damaged")),
             qPrintable(w.label("summary")));
    // Entry #1 can be read, yet it is refused: a later change that cannot be read may have touched
    // the same book.
    w.select(2);
    QVERIFY2(
        w.label("summary").contains(QLatin1String("It cannot be undone now: change #2, made after #1, is "
                                                  "damaged in the history")),
        qPrintable(w.label("summary")));

    w.select(0);
    rt::ModalScript script;
    script.expectBox(
        HistoryWindow::Title,
        QStringLiteral("Bring back \"Book 4\" by Author as it was before the change of 3 January at "
                       "14:40?"),
        Question, rt::vbYes);
    script.expectBoxMatching(HistoryWindow::Title, QRegularExpression(QStringLiteral("damaged")),
                             rt::vbExclamation, rt::vbOK); // the history set aside, told
    QTest::mouseClick(w.undo(), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    // Book 4 comes back at the end, after the books left by the changes, and the rest of the file
    // is as it was.
    QCOMPARE(dataFile(), before + bytes(book(QStringLiteral("Book 4"))));
    QCOMPARE(w.rows(), 1); // the new history holds the restore alone
    QVERIFY(w.label("notice").isEmpty());
}

void HistoryWindowTest::aHistoryNotToBeUsedIsSaidSo_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("notice");
    // HeaderBytes spans both headers, so overwriting that many bytes from the start of the history
    // leaves neither to read it by, and no change is listed.
    QTest::newRow("both headers damaged") << "headers" << 0 << "No change can be brought back from it.";
    // Here the history itself is sound, so its one change is still listed; it is the owner that
    // keeps it from being undone.
    QTest::newRow("another user's") << "owner" << 1 << "This history belongs to user 4242";
}

void HistoryWindowTest::aHistoryNotToBeUsedIsSaidSo()
{
    QFETCH(QString, trouble);
    QFETCH(int, rows);
    QFETCH(QString, notice);
    // Only root may give a file to another user. The skip covers this data row alone; the row with
    // damaged headers runs for any user.
    if (trouble == QLatin1String("owner") && ::geteuid() != 0)
        QSKIP("needs root, to give the history to another user");
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune, Emma});
    {
        Shelvex shelvex;
        shelvex.remove(2);
    }
    if (trouble == QLatin1String("headers"))
        damage(JournalHistoryOffset, History::HeaderBytes);
    else
        QVERIFY(::chown(QFile::encodeName(JournalFileName).constData(), 4242, 4242) == 0);
    Window w;
    QCOMPARE(w.rows(), rows);
    QVERIFY2(w.label("notice").contains(notice), qPrintable(w.label("notice")));
    // A listed change is selected first, so that the disabled button is due to the history and not
    // to an empty selection.
    if (rows > 0)
        w.select(0);
    QVERIFY(!w.undo()->isEnabled());
}

// Tab reaches every control, each with a name assistive technology reads; Enter on a change
// asks to undo it, as the button does.
void HistoryWindowTest::everyControlIsReachedByKeyboardAndNamed()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit, Dune});
    {
        Shelvex shelvex;
        shelvex.modify(2, QStringLiteral("Dune Messiah"));
    }
    Window w;
    w.window.activateWindow();
    // Until the window is active, focusWidget() may be null and the keys would have no control to
    // go to.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.find()->setFocus(Qt::TabFocusReason);
    QStringList names;
    // Five controls take the focus and the loop makes six steps; the sixth must find the search
    // box again, which shows that Tab goes round and is caught nowhere.
    for (int i = 0; i < 6; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A label whose buddy is the focused control names it, as "&Find a book:" does the search
        // box. Without one, a button's own text counts, and for other widgets the accessible name.
        const auto *label = [&]() -> QLabel * {
            for (QLabel *l : w.window.findChildren<QLabel *>())
                if (l->buddy() == focus)
                    return l;
            return nullptr;
        }();
        const auto *button = qobject_cast<QAbstractButton *>(focus);
        names << (label ? label->text() : button ? button->text() : focus->accessibleName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("&Find a book:"), QStringLiteral("Changes, newest first"),
                                 QStringLiteral("The change in full"), QStringLiteral("&Bring Back"),
                                 QStringLiteral("&Close"), QStringLiteral("&Find a book:")}));

    w.changes()->setFocus(Qt::TabFocusReason);
    // No row was clicked in this test: the newest change is selected from the start, so Enter has
    // something to act on.
    QCOMPARE(w.selectedRow(), 0);
    rt::ModalScript script;
    script.expectBox(
        HistoryWindow::Title,
        QStringLiteral("Bring back \"Dune\" by Frank Herbert as it was before the change of 3 January "
                       "at 14:40?"),
        Question, rt::vbNo);
    // The question is the one the button asks for a changed book. It is answered with No, since
    // the test is about reaching it by the keyboard and not about the undoing.
    QTest::keyClick(w.changes(), Qt::Key_Return);
    VERIFY_SCRIPT(script);
}

RT_TEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
