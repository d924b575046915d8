// "Import Books into Shelvex" driven as a user drives it: a file chosen, a choice changed, Import
// and Undo pressed, boxes answered through the scripting point; judged by Shelvex.Dat's bytes
// (against what shelvex-tool stores from the same file with the same choices) and by what the
// window shows.

#include "collection/store/CollectionSession.h"
#include "companion/Collection.h"
#include "companion/ImportWindow.h"
#include "import/ImportEngine.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>

#include <atomic>
#include <cerrno>

using namespace shelvex;
using namespace fixture;
using companion::ImportWindow;

namespace {

// Five books, the third with a Č in its author and the fourth without a shelf. The counts in the
// tests follow from these rows: 5 planned as proposed, 4 without a default category, 2 when
// letters are not respelt. A row added or changed here moves them.
const QString Goodreads = QStringLiteral(SOURCE_DIR "/goodreads.csv");

// Resolved against the current directory at each call, so a test sets up its working directory
// before it makes a Window or a Shelvex, or the two would name different collections.
CollectionFiles files()
{
    return CollectionFiles::forDataFile(QDir::current().absoluteFilePath(DataFileName));
}

// What shelvex-tool stores from `file` into a copy of the collection `before`, with the options
// the window's choices stand for.
QByteArray toolStores(const QByteArray &before, const QString &file, const QStringList &options)
{
    // The tool works on a copy in a directory of its own, so the collection under test is left
    // alone. The directory goes at return, after the bytes have been read out of it.
    QTemporaryDir dir;
    const QString data = dir.filePath(DataFileName);
    // With `before` empty no file is made at all, so the tool starts from a collection that does
    // not exist yet and not from a data file of no bytes.
    if (!before.isEmpty())
        testenv::writeFile(data, before);
    QProcess tool;
    // A relative name among the options, such as refused.csv, lands in the test's current
    // directory, which the child process inherits.
    tool.start(QStringLiteral(TOOL_PATH),
               QStringList{QStringLiteral("--data"), data, QStringLiteral("import")} + options +
                   QStringList{file});
    // Only logged, since QVERIFY returns without a value and cannot stand in a function that
    // returns bytes. The caller's comparison of the two collections is what decides the test.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        qWarning("shelvex-tool did not import: %s", tool.readAllStandardError().constData());
    return testenv::readFile(data);
}

// The options that stand for the window's choices as it opens.
const QStringList Proposed = {QStringLiteral("--truncate"),    QStringLiteral("--unstorable"),
                              QStringLiteral("transliterate"), QStringLiteral("--default-category"),
                              QStringLiteral("Other"),         QStringLiteral("--default-author"),
                              QStringLiteral("Unknown"),       QStringLiteral("--skip-duplicates")};

// Shelvex open on the collection, changing it as its window does; the lock goes with it.
struct Shelvex
{
    // The session lives as long as the object, and the lock with it. Callers put a Shelvex in a
    // block of its own so that the lock is free again before the window's next button is pressed.
    CollectionSession session{FileSystem::real(), files()};
    Shelvex() { session.open(QStringLiteral("Shelvex")); }
    // Appends one book. The store's calls give a true value on failure, hence the negations. A
    // check that fails in here marks the test as failed but returns only from add(), so the caller
    // runs on.
    void add(const BookRecord &book)
    {
        DataStore &store = session.store();
        QVERIFY(!store.OpenDataFile());
        store.gCurrentBook = book;
        // Records are numbered from 1, so one past the count is the end: with 6 books stored, two
        // calls write records 7 and 8.
        QVERIFY(!store.WriteRecord(store.gItemCount + 1));
        QVERIFY(!store.CloseDataFile());
    }
};

// Another program holding the collection's lock, as Shelvex open on it does.
struct Holder
{
    QProcess process;
    explicit Holder(const QString &program = QStringLiteral("Shelvex"))
    {
        process.start(QStringLiteral(LOCKHOLDER),
                      {QStringLiteral("--collection"), QDir::currentPath(), program});
        // The test may go on only once the lock is held, or the window could look first and find
        // the collection free. A constructor cannot end the test through QVERIFY, which would only
        // return from here, so the whole run is stopped.
        if (!process.waitForReadyRead(10000) || process.readLine().trimmed() != "locked")
            qFatal("the lock holder did not take the collection's lock");
    }
    // Runs also when a check fails and the test returns early, so no holder is left behind to lock
    // a later test out.
    ~Holder() { stop(); }
    void stop()
    {
        // Lets stop() be called twice: by the test in its middle, and once more by the destructor.
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        // Kill only sends the signal. The wait makes sure the process is gone, and its lock with
        // it, before the test expects the collection to be free.
        process.waitForFinished();
    }
};

// Drives an ImportWindow on the collection of the current directory. Its widgets are found by
// object name, so these names are part of what the tests hold the window to.
struct Window
{
    ImportWindow window;
    // A test that passes its own file system declares it before the Window, so that it is
    // destroyed after the window that uses it.
    explicit Window(FileSystem &fs = FileSystem::real()) : window(files(), fs)
    {
        window.show();
        // Visibility, focus and clicks mean nothing until the window is really on the screen, so
        // this is waited for before any test step.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window is not shown");
    }
    // Null when there is no child of both this name and this type. aChoiceChangesThePlanAtOnce
    // relies on that to tell a check box from a line edit.
    template <class T> T *child(const char *name) { return window.findChild<T *>(QLatin1String(name)); }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    QCheckBox *box(const char *name) { return child<QCheckBox>(name); }
    QTableView *books() { return child<QTableView>("books"); }
    QTableWidget *refused() { return child<QTableWidget>("refused"); }
    // What the user can read: a label that is hidden or missing gives an empty string, so a
    // comparison with QString() means that nothing is shown, whatever text the hidden label still
    // holds.
    QString label(const char *name)
    {
        QLabel *l = child<QLabel>(name);
        return l && l->isVisible() ? l->text() : QString();
    }
    QString report() { return child<QPlainTextEdit>("report")->toPlainText(); }
    // Read from the model and not from the view. Rows count from 0, without the file's header
    // line.
    QString cell(int row, int column, int role = Qt::DisplayRole)
    {
        return books()->model()->index(row, column).data(role).toString();
    }
    int rows() { return books()->model()->rowCount(); }
    // Waits until reading, planning or writing is done (it is on a thread of its own).
    bool settle()
    {
        // Runs the event loop while waiting, so that the worker's results can reach the window. A
        // plain sleep would keep them out. It is true at once when nothing is running and false
        // after 20 seconds.
        return QTest::qWaitFor([this] { return !window.working(); }, 20000);
    }
    // Goes past the file dialog; only aChosenFileIsImportedAsShownAndUndone opens that.
    bool choose(const QString &file)
    {
        window.chooseFile(file);
        return settle();
    }
    // False for a button that a user could not press, so that QVERIFY(press(...)) also checks that
    // the button is offered. It waits for the work to end, so the tests that look at the window
    // during the work click by themselves.
    bool press(const char *name)
    {
        QPushButton *b = button(name);
        if (!b || !b->isVisible() || !b->isEnabled())
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return settle();
    }
};

// The data file is records of one fixed size end to end, so record n, counted from 0, starts at n
// times that size: stored(data, 1) is the second book. The caller sees to it that n is within the
// bytes.
BookRecord stored(const QByteArray &bytes, int n)
{
    return BookRecord::fromBytes(bytes.constData() + qsizetype(n) * BookRecord::Size);
}

} // namespace

// Each private slot is run as a test. One whose name ends in _data fills a table first, and the
// test of the same name then runs once for each of its rows.
class ImportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void aChosenFileIsImportedAsShownAndUndone();
    void aFileDroppedOnTheWindowIsRead();
    void undoingAfterLaterChangesAsksFirst_data();
    void undoingAfterLaterChangesAsksFirst();
    void aChoiceChangesThePlanAtOnce_data();
    void aChoiceChangesThePlanAtOnce();
    void leftOutBooksAreSavedWithTheirReason();
    void whileAnotherProgramHoldsTheCollectionNothingIsImported();
    void aFileThatCannotBeImportedSaysWhy_data();
    void aFileThatCannotBeImportedSaysWhy();
    void aFilePastTheRoomIsRefusedAsItIsRead();
    void aFileNotUtf8IsReadAsItNeedsAndSaysSo_data();
    void aFileNotUtf8IsReadAsItNeedsAndSaysSo();
    void aCollectionThatCannotTakeTheBooksKeepsThem_data();
    void aCollectionThatCannotTakeTheBooksKeepsThem();
    void aChangeByAnotherProgramMeanwhileIsNotWrittenOver();
    void anUnknownCsvIsMappedByHand();
    void anUnknownCsvNotUtf8IsMappedAndReadAsItNeeds();
    void theWindowAnswersWhilePlanningAndCancels();
    void theWindowAnswersWhileWritingAndFinishesTheWrite();
    void everyControlIsReachedByKeyboardAndNamed();
};

// The user's way in: Choose File... from Downloads, the plan shown, Import, Undo this Import.
void ImportWindowTest::aChosenFileIsImportedAsShownAndUndone()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    // Made beforehand because the dialog is expected to start in it.
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Downloads")));
    Window w;

    rt::ModalScript script;
    QString startedIn;
    // Set down before the click, as the dialog comes up in the course of it. The handler accepts
    // through QDialog, where accept() is public; QFileDialog overrides it as protected, and the
    // virtual call still reaches the override.
    script.expectDialog(QStringLiteral("chooseFileDialog"), [&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        startedIn = dialog.directory().absolutePath();
        dialog.selectFile(Goodreads);
        d.accept(); // QFileDialog::accept, as its Open or Save button
    });
    QTest::mouseClick(w.button("chooseFile"), Qt::LeftButton);
    QVERIFY(w.settle());
    VERIFY_SCRIPT(script);
    QCOMPARE(startedIn, QDir::homePath() + QStringLiteral("/Downloads"));

    QCOMPARE(w.label("read"), QStringLiteral("Goodreads export (comma-separated), 5 books"));
    QCOMPARE(w.label("problem"), QString());
    QCOMPARE(w.rows(), 5);
    // Book 3 (line 4): its author respelt, marked, with the file's text as its tooltip.
    QCOMPARE(w.cell(2, 0), QStringLiteral("Válka s mloky"));
    QCOMPARE(w.cell(2, 1), QStringLiteral("Karel Capek"));
    QVERIFY2(w.cell(2, 1, Qt::ToolTipRole).contains(QStringLiteral("Karel Čapek")),
             qPrintable(w.cell(2, 1, Qt::ToolTipRole)));
    QCOMPARE(w.cell(2, 0, Qt::ToolTipRole), QString()); // stored as the file has it: no mark
    QCOMPARE(w.cell(3, 2), QStringLiteral("Other"));    // the Iliad has no shelf
    // The row's heading is its line in the file: row 3 is the fourth book, one line further down
    // for the header and one for counting from 1, so 5.
    QCOMPARE(w.books()->model()->headerData(3, Qt::Vertical).toInt(), 5);
    QVERIFY2(w.report().contains(QStringLiteral("Category empty, filled in as \"Other\": 1 book (Category 1; "
                                                "line 5)")),
             qPrintable(w.report()));
    // The table's parent is asked, since the table goes away together with the box around it.
    // isHidden() is about that widget itself and does not depend on whether the window is visible.
    QVERIFY(w.refused()->parentWidget()->isHidden());
    QCOMPARE(w.button("import")->text(), QStringLiteral("&Import"));
    // The default button is the one Return presses, which later tests use to try to import by
    // keyboard.
    QVERIFY(w.button("import")->isDefault());

    QVERIFY(w.press("import"));
    // Compared byte for byte, so the window and the tool must agree on every field, on the order
    // of the books and on the one already there.
    QCOMPARE(dataFile(), toolStores(before, Goodreads, Proposed));
    // The Hobbit and the file's five.
    QCOMPARE(dataFile().size(), 6 * BookRecord::Size);
    QCOMPARE(w.label("outcome"),
             QStringLiteral("5 books added to the collection in %1.").arg(companion::shownFolder(files())));
    // Once the books are in, Undo takes the place of Import, so the same plan cannot be imported a
    // second time by another press.
    QVERIFY(w.button("import")->isHidden());

    QVERIFY(w.press("undo"));
    VERIFY_SCRIPT(script); // nothing changed since: no question
    // The bytes are the same again, not merely the number of books.
    QCOMPARE(dataFile(), before);
    QVERIFY2(w.label("outcome").startsWith(QStringLiteral("The import is undone")),
             qPrintable(w.label("outcome")));
    QVERIFY(w.button("undo")->isHidden());
}

// A file dragged from the file manager and dropped on the window is read as a chosen one; two
// at once are not taken.
void ImportWindowTest::aFileDroppedOnTheWindowIsRead()
{
    testenv::WorkDir dir;
    Window w;
    // The same good file twice: it is the number of files that is refused, not what they are.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(Goodreads), QUrl::fromLocalFile(Goodreads)});
    // The events are built by hand and sent straight to the window, so no real drag is needed.
    // They keep a pointer to the mime data, which is therefore declared before them.
    QDragEnterEvent refused(QPoint(20, 20), Qt::CopyAction, &two, Qt::LeftButton, {});
    QApplication::sendEvent(&w.window, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(Goodreads)});
    // A drop reaches a widget only after it has accepted the drag's entering, so the two are sent
    // in that order, and the acceptance is checked in between.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &one, Qt::LeftButton, {});
    QApplication::sendEvent(&w.window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &one, Qt::LeftButton, {});
    QApplication::sendEvent(&w.window, &drop);
    QVERIFY(w.settle());
    QCOMPARE(w.child<QLineEdit>("file")->text(), Goodreads);
    QCOMPARE(w.label("read"), QStringLiteral("Goodreads export (comma-separated), 5 books"));
    QCOMPARE(w.rows(), 5);
}

// Changes made after the import are undone with it only when the user agrees.
void ImportWindowTest::undoingAfterLaterChangesAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No keeps everything") << int(rt::vbNo);
    QTest::newRow("Yes puts the collection back") << int(rt::vbYes);
}

void ImportWindowTest::undoingAfterLaterChangesAsksFirst()
{
    QFETCH(int, answer);
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    Window w;
    QVERIFY(w.choose(Goodreads));
    QVERIFY(w.press("import"));
    {
        // The block ends the session, and frees the lock, before Undo is pressed.
        Shelvex shelvex;
        shelvex.add(record(Dune));
        shelvex.add(record(Emma));
    }
    const QByteArray changed = dataFile();
    // One book at first, five imported and two added since: eight records.
    QCOMPARE(changed.size(), 8 * BookRecord::Size);

    rt::ModalScript script;
    // The 2 in the text comes from the two add() calls, each a change of its own. vbDefaultButton2
    // makes No the default, so that a hasty Return does not throw the later changes away.
    script.expectBox(
        ImportWindow::Title,
        QStringLiteral("The collection was changed 2 times since this import. Undoing the import "
                       "puts the collection back as it was before it, and undoes those 2 changes "
                       "as well.\n\nUndo the import and those 2 changes?"),
        rt::vbYesNo | rt::vbQuestion | rt::vbDefaultButton2, answer);
    QTest::mouseClick(w.button("undo"), Qt::LeftButton);
    QVERIFY(w.settle());
    VERIFY_SCRIPT(script);
    // Yes gives back the bytes from before the import, without Dune and Emma as well. No leaves
    // all eight books.
    QCOMPARE(dataFile(), answer == rt::vbYes ? before : changed);
    // After No the import can still be undone, so the button stays.
    QCOMPARE(w.button("undo")->isVisible(), answer != rt::vbYes);
}

// Each choice re-plans at once: the table, the left-out rows and the button follow.
void ImportWindowTest::aChoiceChangesThePlanAtOnce_data()
{
    // The object name of the check box to click or of the line edit to empty.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("books"); // shown as they will be stored
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("reason");      // of the first row left out
    QTest::addColumn<QStringList>("options"); // of shelvex-tool, for the same import

    // For the two rows whose plan leaves books out: the tool is told to put such rows into a file
    // and go on with the rest, as the window does when the user agrees to its caption.
    const QStringList skip = {QStringLiteral("--skip-duplicates"), QStringLiteral("--skip-bad"),
                              QStringLiteral("refused.csv")};
    // Three of the five authors or titles hold a letter that cannot be stored, so 2 books stay and
    // 3 are left out.
    QTest::newRow("letters not respelt")
        << "transliterate" << 2 << "&Import 2 Books, Leave Out 3"
        << "Author holds \"Č\", which Shelvex cannot store"
        << QStringList{QStringLiteral("--truncate"), QStringLiteral("--default-category"),
                       QStringLiteral("Other"), QStringLiteral("--default-author"),
                       QStringLiteral("Unknown")} +
               skip;
    // Only the fourth book has no shelf, so 4 stay and 1 is left out.
    QTest::newRow("no default category")
        << "defaultCategory" << 4 << "&Import 4 Books, Leave Out 1"
        << "Category is empty"
        << QStringList{QStringLiteral("--truncate"), QStringLiteral("--unstorable"),
                       QStringLiteral("transliterate"), QStringLiteral("--default-author"),
                       QStringLiteral("Unknown")} +
               skip;
    // All five come in, so there is no refused row to give a reason, and the caption is the plain
    // one.
    QTest::newRow("books already there imported again")
        << "skipDuplicates" << 5 << "&Import" << QString()
        << QStringList{QStringLiteral("--truncate"),    QStringLiteral("--unstorable"),
                       QStringLiteral("transliterate"), QStringLiteral("--default-category"),
                       QStringLiteral("Other"),         QStringLiteral("--default-author"),
                       QStringLiteral("Unknown")};
}

void ImportWindowTest::aChoiceChangesThePlanAtOnce()
{
    QFETCH(QString, choice);
    QFETCH(int, books);
    QFETCH(QString, caption);
    QFETCH(QString, reason);
    QFETCH(QStringList, options);
    testenv::WorkDir dir;
    const bool again = choice == QLatin1String("skipDuplicates");
    // For the repeats, the collection holds the file's books already.
    if (again)
        writeDataFile(toolStores({}, Goodreads, Proposed));
    // Empty when there is no collection yet; toolStores then starts from none as well.
    const QByteArray before = dataFile();
    Window w;
    QVERIFY(w.choose(Goodreads));
    if (again) {
        // Every book is a repeat, so with repeats left out the plan holds nothing and there is
        // nothing to press Import for.
        QCOMPARE(w.rows(), 0);
        QVERIFY(!w.button("import")->isEnabled());
        QCOMPARE(w.label("problem"), QStringLiteral("No book of this file would come in."));
        QVERIFY2(w.report().contains(QStringLiteral("Already in the collection, left out: 5 books")),
                 qPrintable(w.report()));
    } else {
        QCOMPARE(w.rows(), 5);
    }

    if (QCheckBox *box = w.box(qPrintable(choice))) {
        // Clicked near the left edge, on the box itself. A check box takes clicks only on its mark
        // and its text, so the middle of a wide one may hit nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    } else {
        auto *edit = w.child<QLineEdit>(qPrintable(choice));
        // Emptied by key as a user does it: setText() would not send textEdited. An empty default
        // means that no default is given, so the tool's option is left out to match.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    QVERIFY(w.settle());
    QCOMPARE(w.rows(), books);
    QCOMPARE(w.button("import")->text(), caption);
    // The rows shown and the rows refused make up the five of the file: 2 and 3, 4 and 1, or 5 and
    // 0.
    QCOMPARE(w.refused()->rowCount(), 5 - books);
    // Column 3 holds the reason.
    if (!reason.isEmpty())
        QCOMPARE(w.refused()->item(0, 3)->text(), reason);
    if (again)
        QVERIFY2(w.report().contains(QStringLiteral("Already in the collection, imported again: 5 books")),
                 qPrintable(w.report()));

    QVERIFY(w.press("import"));
    QCOMPARE(dataFile(), toolStores(before, Goodreads, options));
}

// "Save Left-Out Books..." writes the refused rows as the file has them, with a reason each.
void ImportWindowTest::leftOutBooksAreSavedWithTheirReason()
{
    testenv::WorkDir dir;
    Window w;
    QVERIFY(w.choose(Goodreads));
    // Unticked, so that three books cannot be stored and the button for saving them appears.
    QTest::mouseClick(w.box("transliterate"), Qt::LeftButton, {},
                      QPoint(4, w.box("transliterate")->height() / 2));
    QVERIFY(w.settle());
    QVERIFY(w.button("saveLeftOut")->isVisible());

    const QString saved = dir.file(QStringLiteral("left out.csv"));
    rt::ModalScript script;
    script.expectDialog(QStringLiteral("saveLeftOutDialog"), [&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        dialog.selectFile(saved);
        d.accept(); // QFileDialog::accept, as its Open or Save button
    });
    QTest::mouseClick(w.button("saveLeftOut"), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    const QList<QByteArray> lines = testenv::readFile(saved).split('\n');
    QCOMPARE(lines.size(), 5); // the header, three rows, and the empty end
    const QByteArray header = testenv::readFile(Goodreads).split('\n').front();
    // The saved file ends its lines with CR LF. Splitting at the LF leaves the CR, so each
    // expected line ends with it, and trimmed() takes the fixture's own line end off its header.
    QCOMPARE(lines[0], header.trimmed() + ",Reason\r");
    // The author keeps its Č: the row is the file's text, not the respelt form, so nothing is lost
    // when the user mends the file and imports it again.
    QVERIFY2(lines[1].startsWith("40103,Válka s mloky,Karel Čapek,"), lines[1].constData());
    // A field that holds quotes is itself quoted and its quotes are doubled, so "Č" is written as
    // ""Č"".
    QVERIFY2(lines[1].endsWith(",\"Author holds \"\"Č\"\", which Shelvex cannot store\"\r"),
             lines[1].constData());
    QCOMPARE(w.label("outcome"),
             QStringLiteral("3 books left out saved in %1, each with its reason.").arg(saved));
    QCOMPARE(dataFile(), QByteArray()); // saving imports nothing

    // A link at the name chosen is not written through.
    const QString victim = dir.file(QStringLiteral("victim"));
    const QString link = dir.file(QStringLiteral("link.csv"));
    testenv::writeFile(victim, "mine\n");
    // A symbolic link in place of the file, with the victim as its target. Writing through it
    // would replace the victim's contents.
    QVERIFY(QFile::link(victim, link));
    script.expectDialog(QStringLiteral("saveLeftOutDialog"), [&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // as a Yes to its own question
        dialog.selectFile(link);
        d.accept();
    });
    // Comes after the dialog has been accepted, so it is expected second. The dialog takes the
    // name, and it is the window that refuses it.
    script.expectBox(
        ImportWindow::Title,
        QStringLiteral("%1 is a symbolic link, which the left-out books are not written through. "
                       "Choose another name.")
            .arg(link),
        rt::vbExclamation, rt::vbOK);
    QTest::mouseClick(w.button("saveLeftOut"), Qt::LeftButton);
    VERIFY_SCRIPT(script);
    QCOMPARE(testenv::readFile(victim), QByteArray("mine\n"));
}

// Shelvex open on the collection: the window says so, writes nothing, and imports once it is free.
void ImportWindowTest::whileAnotherProgramHoldsTheCollectionNothingIsImported()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    Holder holder;
    Window w;
    QVERIFY(w.choose(Goodreads));
    QCOMPARE(w.rows(), 5); // planned all the same: planning only reads
    QTRY_COMPARE(w.label("busy"), QStringLiteral("Shelvex is open on this collection; close it to import."));
    QVERIFY(!w.button("import")->isEnabled());
    QTest::keyClick(&w.window, Qt::Key_Return); // the default button does nothing either
    QVERIFY(w.settle());
    QCOMPARE(dataFile(), before);

    holder.stop();
    // Nothing here tells the window that the lock is free; it has to notice by itself, so the
    // button is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(w.button("import")->isEnabled(), 10000);
    QCOMPARE(w.label("busy"), QString());
    // The same key that did nothing before now imports, which shows that it was the lock that held
    // it back and not a key that went astray.
    QTest::keyClick(&w.window, Qt::Key_Return);
    QVERIFY(w.settle());
    QCOMPARE(dataFile(), toolStores(before, Goodreads, Proposed));
}

// A file of no kind the import reads: the engine's reason in the window, nothing written.
void ImportWindowTest::aFileThatCannotBeImportedSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("XML of no program") << QByteArray("<?xml version=\"1.0\"?>\n<plist><dict/></plist>\n");
    QTest::newRow("a JSON object") << QByteArray("{\"books\": 3}\n");
    QByteArray binary;
    // 37 is odd, so its multiples run through all 256 byte values before they repeat: 0, 37, 74
    // and so on, twice over in 512 bytes, the zero byte among them.
    for (int i = 0; i < 512; ++i)
        binary += char(i * 37);
    QTest::newRow("binary") << binary;
    // A letter follows the closing quote, where only a separator or a line end may stand.
    QTest::newRow("a CSV row out of place") << QByteArray("Title,Author,Category\n\"Dune\"x,Frank,SF\n");
    // Well formed, with every element closed, so only its depth is at issue. A reader that calls
    // itself for each element would run out of stack here.
    QTest::newRow("XML nested 100,000 deep")
        << "<?xml version=\"1.0\"?>\n<tellico><collection>\n<entry><title>Dune</title>" +
               QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
               "</entry></collection></tellico>\n";
    QByteArray crowded = "<?xml version=\"1.0\"?>\n<collection type=\"GCbooks\">\n<item";
    // Each attribute has a name of its own, a0 to a299999, since a repeated name would already
    // make the XML malformed and the number would not be put to the test.
    for (int i = 0; i < 300000; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("XML of 300,000 attributes") << crowded + "/>\n</collection>\n";
}

void ImportWindowTest::aFileThatCannotBeImportedSaysWhy()
{
    QFETCH(QByteArray, bytes);
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    // Named .csv whatever the bytes are, so the kind of file has to be told from its contents.
    const QString file = dir.file(QStringLiteral("books.csv"));
    testenv::writeFile(file, bytes);
    tool::ImportChoices choices;
    choices.keepRefused = true;
    // The expected reason is asked of the engine and not written out here, so a change of its
    // wording does not break this test. The list must hold something, as its first entry is used
    // below.
    const tool::ImportRead read = tool::readImport(bytes, choices);
    QVERIFY(!read.file.errors.empty());

    Window w;
    QVERIFY(w.choose(file));
    const QString problem = w.label("problem");
    QVERIFY2(problem.startsWith(QStringLiteral("This file cannot be imported.")), qPrintable(problem));
    // Compared from the second character on, so the window may start the reason with a letter of
    // another case.
    QVERIFY2(problem.contains(read.file.errors.front().text.mid(1)), qPrintable(problem));
    QCOMPARE(w.rows(), 0);
    QVERIFY(!w.button("import")->isEnabled());
    QTest::keyClick(&w.window, Qt::Key_Return);
    QCOMPARE(dataFile(), before);
}

void ImportWindowTest::aFileNotUtf8IsReadAsItNeedsAndSaysSo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding"); // as shelvex-tool's command names it
    QTest::addColumn<QString>("choice");
    // In Windows-1252 the bytes E9 and E8 are é and è. Followed by a space and by an m, they do
    // not form valid UTF-8.
    QTest::newRow("saved by a Windows program")
        << QByteArray("Title,Author,Category\nCaf\xe9 cr\xe8me,Jean,Food\n") << "windows-1252"
        << "Read the file as &Windows-1252, as it is not UTF-8";
    // The string is split before "ek" because a hex escape takes every hex digit after it: \xa1e
    // would be read as one number. Š and š are valid UTF-8 here, and the é and è of the last row
    // are not.
    QTest::newRow("UTF-8 but for a byte") << QByteArray("Title,Author,Category\n\xc5\xa0vejk,Jaroslav "
                                                        "Ha\xc5\xa1"
                                                        "ek,Novel\nCaf\xe9 cr\xe8me,Jean,Food\n")
                                          << "mixed"
                                          << "Read the few bytes that are not UTF-8 as &Windows-1252";
}

// The choice is offered ticked, as the others are, the plan made with it: the books come in as
// shelvex-tool's proposed command stores them. Untaken, the file is not imported.
void ImportWindowTest::aFileNotUtf8IsReadAsItNeedsAndSaysSo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, choice);
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    const QString file = dir.file(QStringLiteral("books.csv"));
    testenv::writeFile(file, bytes);

    Window w;
    QVERIFY(w.choose(file));
    // The same check box serves one file after another, so this pointer still holds for the last
    // check, after another file has been chosen.
    QCheckBox *readAs = w.box("readAs");
    QVERIFY(readAs->isVisible());
    QVERIFY(readAs->isChecked());
    QCOMPARE(readAs->text(), choice);
    // The row in question is the file's last, at row 0 in the one case and row 1 in the other.
    QCOMPARE(w.cell(w.rows() - 1, 0), QStringLiteral("Café crème"));

    QTest::mouseClick(readAs, Qt::LeftButton, {}, QPoint(4, readAs->height() / 2));
    QVERIFY(w.settle());
    QVERIFY2(w.label("problem").startsWith(QStringLiteral("This file cannot be imported as it stands")),
             qPrintable(w.label("problem")));
    QCOMPARE(w.rows(), 0);
    QVERIFY(!w.button("import")->isEnabled());

    // Ticked again, it must bring back the plan that was there at first, which the import then
    // stores.
    QTest::mouseClick(readAs, Qt::LeftButton, {}, QPoint(4, readAs->height() / 2));
    QVERIFY(w.settle());
    QVERIFY(w.press("import"));
    QCOMPARE(dataFile(),
             toolStores(before, file, Proposed + QStringList{QStringLiteral("--encoding"), encoding}));
    const QByteArray after = dataFile();
    // The new books follow the Hobbit, so the last record is the file's last row: index 1 after
    // one book, 2 after two.
    QCOMPARE(stored(after, int(after.size() / BookRecord::Size) - 1).Title.text().trimmed(),
             QStringLiteral("Café crème"));

    // Another file is read as it is, the choice gone with the last one.
    const QString plain = dir.file(QStringLiteral("plain.csv"));
    testenv::writeFile(plain, "Title,Author,Category\nEmma,Jane Austen,Novel\n");
    QVERIFY(w.choose(plain));
    QVERIFY(!readAs->isVisible());
}

// A file of more books than the collection has room for is refused as it is read, at the first
// row past the room its books leave (32,000 after the one there), and nothing is written.
void ImportWindowTest::aFilePastTheRoomIsRefusedAsItIsRead()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    QByteArray csv = "Title,Author,Category\n";
    for (int n = 1; n <= int(MaxItems); ++n)
        csv += "Book " + QByteArray::number(n) + ",A. Author,Fiction\n";
    const QString file = dir.file(QStringLiteral("books.csv"));
    testenv::writeFile(file, csv);

    Window w;
    QVERIFY(w.choose(file));
    QCOMPARE(
        w.label("problem"),
        QStringLiteral("This file cannot be imported. Line 32001: the file holds more than the 31,999 books "
                       "the collection has room for."));
    QCOMPARE(w.rows(), 0);
    QVERIFY(!w.button("import")->isEnabled());
    QCOMPARE(dataFile(), before);
}

// A damaged collection, a full disk, a collection that cannot be written: the store's reason
// in the window, and the collection as it was.
void ImportWindowTest::aCollectionThatCannotTakeTheBooksKeepsThem_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("says");
    QTest::newRow("damaged") << "damaged"
                             << "The collection cannot be read, so nothing can be imported into it.";
    QTest::newRow("a delete of an older version cut short")
        << "interrupted"
        << "The collection cannot be read, so nothing can be imported into it.";
    QTest::newRow("taken by another program meanwhile") << "taken"
                                                        << "is open on this collection; close it to import.";
    // The system's own words for the error, asked for at run time, since they differ between
    // platforms and languages.
    QTest::newRow("full disk") << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("read-only") << "read-only" << QString::fromLocal8Bit(std::strerror(EROFS));
}

void ImportWindowTest::aCollectionThatCannotTakeTheBooksKeepsThem()
{
    QFETCH(QString, fault);
    QFETCH(QString, says);
    testenv::WorkDir dir;
    if (fault == QLatin1String("damaged"))
        writeDataFile(QByteArray("not a book"));
    else if (fault == QLatin1String("interrupted"))
        testenv::writeFile(TempFileName, bytes({Hobbit, Dune}));
    else
        writeDataFile({Hobbit});
    // Empty for "interrupted", which has no data file. The last checks then make sure that the
    // window did not create one.
    const QByteArray before = dataFile();
    // These two faults are on the disk before the window opens and show as soon as a plan is made.
    // The other three are set off only after the plan, so they meet the write itself.
    const bool refusedAtOnce = fault == QLatin1String("damaged") || fault == QLatin1String("interrupted");
    FaultyFileSystem fs;
    Window w(fs);
    QVERIFY(w.choose(Goodreads));
    if (refusedAtOnce) {
        QVERIFY2(w.label("problem").startsWith(says), qPrintable(w.label("problem")));
        QVERIFY(!w.button("import")->isEnabled());
    } else {
        // The collection's medium refuses writes once the plan is shown.
        if (fault == QLatin1String("full"))
            fs.failCall(TempFile, FaultyFileSystem::Op::Write, 1, ENOSPC); // the new collection
        else if (fault == QLatin1String("taken"))
            fs.failCall(FaultyFileSystem::Op::Lock, 1, EWOULDBLOCK); // after the window last looked
        else
            fs.failCall(FaultyFileSystem::Op::Access, 1, EROFS);
        QVERIFY(w.press("import"));
        QVERIFY2(w.label("problem").contains(says), qPrintable(w.label("problem")));
        QVERIFY2(w.label("problem").endsWith(QStringLiteral("Nothing was written.")),
                 qPrintable(w.label("problem")));
        QCOMPARE(w.label("outcome"), QString());
        // Import stays on offer, so the user can try again once the cause is gone.
        QVERIFY(w.button("import")->isVisible());
    }
    QCOMPARE(dataFile(), before);
    QCOMPARE(dataFileExists(), !before.isEmpty());
    if (fault == QLatin1String("interrupted")) {
        QVERIFY2(w.label("problem").contains(QStringLiteral("delete did not finish")),
                 qPrintable(w.label("problem")));
        // With no data file, the temporary one is the only copy of the books, so the window must
        // leave it as it found it.
        QCOMPARE(testenv::readFile(TempFileName), bytes({Hobbit, Dune}));
    }
}

// Shelvex added a book while the plan was shown: the import does not write the collection of
// before over it, and shows the plan made again.
void ImportWindowTest::aChangeByAnotherProgramMeanwhileIsNotWrittenOver()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    Window w;
    QVERIFY(w.choose(Goodreads));
    {
        // The window has its plan already, made from a collection of one book. This adds a second
        // and frees the lock again.
        Shelvex shelvex;
        shelvex.add(record(Dune));
    }
    const QByteArray changed = dataFile();
    QVERIFY(w.press("import"));
    // The refused import is followed by planning anew, so the window is waited for once more
    // before it is looked at.
    QVERIFY(w.settle());
    QCOMPARE(dataFile(), changed);
    QVERIFY2(w.label("problem").startsWith(QStringLiteral("The collection was changed while")),
             qPrintable(w.label("problem")));
    // The second press works from the new plan, so Dune is kept and the five books follow it.
    QVERIFY(w.press("import"));
    QCOMPARE(dataFile(), toolStores(changed, Goodreads, Proposed));
}

// A school's own spreadsheet: each column given its field by hand, its first value shown.
void ImportWindowTest::anUnknownCsvIsMappedByHand()
{
    testenv::WorkDir dir;
    const QString file = dir.file(QStringLiteral("library.csv"));
    // Separated by semicolons, with headings that are not those of a known program, so that the
    // window has to ask.
    testenv::writeFile(file, "Book name;Writer;Shelf;Year;Room\r\n"
                             "Dune;Frank Herbert;SF;1965;B2\r\n"
                             "Emma;Jane Austen;Classics;1815;A1\r\n");
    Window w;
    QVERIFY(w.choose(file));
    QVERIFY(w.child<QGroupBox>("mapping")->isVisible());
    QVERIFY(!w.button("import")->isEnabled());
    QCOMPARE(
        w.label("problem"),
        QStringLiteral("This file cannot be imported as it stands: its columns are not those of a program "
                       "Shelvex knows. Choose below which column goes to which field; a column chosen for "
                       "none is left out."));

    // Picks a column for a field as a user would. A check that fails in here returns only from the
    // lambda.
    const auto choose = [&](int field, const QString &column) {
        QComboBox *box = w.child<QComboBox>(qPrintable(QStringLiteral("columnFor(%1)").arg(field)));
        QVERIFY(box);
        // Looked up by the heading, kept as the entry's data, because the text shown also carries
        // the first value. findData gives -1 for a heading it does not have, and 0 is not taken
        // for a column either.
        const int index = box->findData(column);
        QVERIFY(index > 0);
        box->setFocus();
        box->setCurrentIndex(index);
        // Each pick makes the plan anew, so it is waited for before the next one.
        QVERIFY(w.settle());
    };
    QComboBox *title = w.child<QComboBox>("columnFor(0)");
    QCOMPARE(title->itemText(title->findData(QStringLiteral("Book name"))),
             QStringLiteral("Book name (\"Dune\")"));
    choose(tool::field::Title, QStringLiteral("Book name"));
    choose(tool::field::Author, QStringLiteral("Writer"));
    choose(tool::field::Category, QStringLiteral("Shelf"));
    choose(tool::field::CopyrightDate, QStringLiteral("Year"));
    QCOMPARE(w.label("problem"), QString());
    QCOMPARE(w.rows(), 2);
    // The table's columns are numbered as the fields are, so a field's number serves as the
    // column.
    QCOMPARE(w.cell(1, tool::field::Category), QStringLiteral("Classics"));
    QVERIFY2(w.report().contains(QStringLiteral("Room")), qPrintable(w.report())); // said, not imported

    QVERIFY(w.press("import"));
    const QByteArray data = dataFile();
    // There was no collection before, so the two rows are all there is.
    QCOMPARE(data.size(), 2 * BookRecord::Size);
    const BookRecord dune = stored(data, 0), emma = stored(data, 1);
    QCOMPARE(dune.Title.text().trimmed(), QStringLiteral("Dune"));
    QCOMPARE(dune.Author.text().trimmed(), QStringLiteral("Frank Herbert"));
    QCOMPARE(dune.Category.text().trimmed(), QStringLiteral("SF"));
    QCOMPARE(dune.CopyrightDate.text().trimmed(), QStringLiteral("1965"));
    QCOMPARE(emma.Title.text().trimmed(), QStringLiteral("Emma"));
    // The column that was not mapped has not been slipped into the comments.
    QCOMPARE(emma.Comments.text().trimmed(), QString());
}

// A school's own spreadsheet saved by a Windows program: its columns chosen by hand, its
// letters read as Windows-1252, the choice offered as for a file of known columns.
void ImportWindowTest::anUnknownCsvNotUtf8IsMappedAndReadAsItNeeds()
{
    testenv::WorkDir dir;
    const QString file = dir.file(QStringLiteral("library.csv"));
    testenv::writeFile(file, "Book name;Writer;Shelf\r\nCaf\xe9 cr\xe8me;Jean;Food\r\n");
    Window w;
    QVERIFY(w.choose(file));
    QVERIFY(w.child<QGroupBox>("mapping")->isVisible());
    QVERIFY(w.box("readAs")->isVisible());
    QVERIFY(w.box("readAs")->isChecked());
    const QStringList columns = {QStringLiteral("Book name"), QStringLiteral("Writer"),
                                 QStringLiteral("Shelf")};
    // Fields 0, 1 and 2 are title, author and category, in the order of the headings listed above.
    for (int f = 0; f < 3; ++f) {
        QComboBox *box = w.child<QComboBox>(qPrintable(QStringLiteral("columnFor(%1)").arg(f)));
        QVERIFY(box);
        box->setCurrentIndex(box->findData(columns[f]));
        QVERIFY(w.settle());
    }
    // Both questions are settled at once: the columns by the picks above, the encoding by the box
    // that was ticked from the start.
    QCOMPARE(w.label("problem"), QString());
    QCOMPARE(w.rows(), 1);
    QCOMPARE(w.cell(0, tool::field::Title), QStringLiteral("Café crème"));
}

// The engine held on a latch the test controls: meanwhile a queued event is handled, Cancel
// stops the plan, and nothing is planned or written.
void ImportWindowTest::theWindowAnswersWhilePlanningAndCancels()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    Window w;
    // Both start empty. The worker releases `entered` when it has arrived and then waits on `go`
    // until the test lets it on.
    QSemaphore entered, go;
    std::atomic<bool> held{false};
    w.window.setProgressWatch([&](tool::ImportStage stage, size_t, size_t) {
        // exchange() lets only the first call stop. Later calls pass straight through, as `go` is
        // released just once and a second wait would never end. The wait must be on the worker's
        // thread, or the window itself would stand still.
        if (stage == tool::ImportStage::Planning && !held.exchange(true)) {
            entered.release();
            go.acquire();
        }
    });
    // Not choose(), which would wait for an end that cannot come before `go` is released.
    w.window.chooseFile(Goodreads);
    // Tried again and again with the event loop running. A plain acquire() would block the
    // window's own thread, the very thing under test.
    QVERIFY(QTest::qWaitFor([&] { return entered.tryAcquire(); }, 20000));
    QVERIFY(w.window.working());

    bool handled = false;
    // A queued call runs only when the window's thread gets back to its event loop, so `handled`
    // turning true shows that the thread is free while the worker is held.
    QMetaObject::invokeMethod(
        &w.window, [&] { handled = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(handled);
    QVERIFY(w.button("cancel")->isVisible());
    QVERIFY(!w.button("import")->isEnabled());
    // Pressed before `go` is released, so the request is already in place when the engine moves
    // on. The other way round, the plan might be finished first.
    QTest::mouseClick(w.button("cancel"), Qt::LeftButton);
    go.release();
    QVERIFY(w.settle());

    QCOMPARE(w.label("problem"), QStringLiteral("Stopped: nothing was planned, and nothing was written."));
    QCOMPARE(w.rows(), 0);
    QVERIFY(!w.button("import")->isEnabled());
    QVERIFY(w.button("cancel")->isHidden());
    QCOMPARE(dataFile(), before);
}

// The write held on a latch at its first write to the disk: the window answers meanwhile, but
// neither Cancel nor closing the window cuts the write short; it ends with every book stored.
void ImportWindowTest::theWindowAnswersWhileWritingAndFinishesTheWrite()
{
    testenv::WorkDir dir;
    writeDataFile({Hobbit});
    const QByteArray before = dataFile();
    FaultyFileSystem fs;
    Window w(fs);
    QVERIFY(w.choose(Goodreads));
    QSemaphore entered, go;
    std::atomic<bool> held{false};
    // Set after the file has been read and planned, so only the import's own calls come through
    // here.
    fs.beforeCall = [&](FaultyFileSystem::Op op, int) {
        if (op == FaultyFileSystem::Op::Write && !held.exchange(true)) {
            entered.release();
            go.acquire();
        }
    };
    // Clicked directly, since press() would wait for the write that is held.
    QTest::mouseClick(w.button("import"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return entered.tryAcquire(); }, 20000));

    bool handled = false;
    QMetaObject::invokeMethod(
        &w.window, [&] { handled = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(handled);
    QVERIFY(w.button("cancel")->isVisible());
    // Shown but disabled: the user sees that something is running and that it can no longer be
    // stopped.
    QVERIFY(!w.button("cancel")->isEnabled());
    QVERIFY(!w.button("import")->isEnabled());
    QVERIFY(!w.child<QGroupBox>("options")->isEnabled());
    // close() gives false when the window turns the request down.
    QVERIFY(!w.window.close()); // the window stays until the write is done
    QVERIFY(w.window.isVisible());
    go.release();
    QVERIFY(w.settle());
    // The function refers to the semaphores and the flag, which are destroyed before the window
    // and its file system, as they were declared later. Left in place, it could be called with
    // them gone.
    fs.beforeCall = nullptr;

    QCOMPARE(dataFile(), toolStores(before, Goodreads, Proposed));
    QCOMPARE(w.label("outcome"),
             QStringLiteral("5 books added to the collection in %1.").arg(companion::shownFolder(files())));
}

// Tab reaches every control, and each has a name for assistive technology: its label's, its
// caption, or its own.
void ImportWindowTest::everyControlIsReachedByKeyboardAndNamed()
{
    testenv::WorkDir dir;
    Window w;
    QVERIFY(w.choose(Goodreads));
    // Unticked so that books are left out, which brings the refused table and its save button into
    // the round.
    QTest::mouseClick(w.box("transliterate"), Qt::LeftButton, {},
                      QPoint(4, w.box("transliterate")->height() / 2));
    QVERIFY(w.settle());
    w.child<QLineEdit>("file")->setFocus(Qt::TabFocusReason);
    QStringList names;
    // A bound for the case that Tab never gets back to where it began. The round expected below
    // has 14 stops.
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The later sources win: the widget's own name, then the label it is the buddy of, then a
        // button's caption.
        QString name = focus->accessibleName();
        for (QLabel *l : w.window.findChildren<QLabel *>())
            if (l->buddy() == focus)
                name = l->text();
        if (auto *button = qobject_cast<QAbstractButton *>(focus))
            name = button->text();
        QVERIFY2(!name.isEmpty(), qPrintable(focus->objectName()));
        // Back at the first control, so the round is complete. It is recognised by name, so two
        // controls may not share one.
        if (!names.isEmpty() && name == names.front())
            break;
        names << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The order is that of the Tab key. The names keep their ampersands, which mark the Alt keys:
    // no letter is marked twice, so each key leads to one control. A new control needs its place
    // in this list and a letter still free.
    QCOMPARE(names,
             (QStringList{QStringLiteral("&File:"), QStringLiteral("C&hoose File..."),
                          QStringLiteral("&Shorten a field that is too long (at a word)"),
                          QStringLiteral("S&pell letters Shelvex cannot store in Latin letters"),
                          QStringLiteral("&Leave out books already in the collection"),
                          QStringLiteral("&Category for a book without one:"),
                          QStringLiteral("&Author for a book without one:"),
                          QStringLiteral("&Replace the whole collection"),
                          QStringLiteral("&Books as they will be stored:"),
                          QStringLiteral("Left out, as they cannot be stored:"),
                          QStringLiteral("What the import &does:"), QStringLiteral("Sa&ve Left-Out Books..."),
                          QStringLiteral("&Import 2 Books, Leave Out 3"), QStringLiteral("Cl&ose")}));
}

// The .moc that follows is needed because a class with Q_OBJECT is defined in a source file and
// not in a header.
RT_TEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
