// The collection as a user's files meet it, seen through the program: two programs on one
// collection, a damaged file, a collection that cannot be changed, pasted line breaks.
#include "collection/store/CollectionLock.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/window/WindowSession.h"

#include <QClipboard>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace shelvex;
using namespace fixture;

namespace {

// One collectionwriter process: started in `folder`, adding `books` books titled
// "<prefix> 001" ... once it is told to go.
class Writer
{
public:
    // `user`: a numeric id to run as, user and group (through setpriv), instead of this test's own.
    // `mixed`: it modifies and deletes after adding (see collectionwriter.cpp).
    Writer(const QString &folder, int books, const QString &prefix, const QString &user = QString(),
           bool mixed = false)
    {
        QStringList arguments{folder, QString::number(books), prefix};
        if (mixed)
            arguments << QStringLiteral("mixed");
        if (user.isEmpty()) {
            m_process.setProgram(QStringLiteral(COLLECTIONWRITER));
            m_process.setArguments(arguments);
        } else {
            m_process.setProgram(QStringLiteral("setpriv"));
            m_process.setArguments(QStringList{"--reuid=" + user, "--regid=" + user, "--clear-groups",
                                               QStringLiteral(COLLECTIONWRITER)} +
                                   arguments);
        }
        // Its own folders (home, settings, work) go under a folder of this test's, so that a
        // writer the test kills leaves nothing behind; open to the writer of another user too.
        ::chmod(QFile::encodeName(m_scratch.path()).constData(), 01777);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_scratch.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        m_process.waitForStarted();
        m_pid = m_process.processId();
    }
    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits until its main window is open (and the collection with it).
    bool waitUntilOpen()
    {
        while (!m_output.contains("open\n")) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    void go() { m_process.write("go\n"); }
    bool finish()
    {
        m_process.closeWriteChannel();
        const bool done = m_process.waitForFinished(60000) &&
                          m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_output += m_process.readAllStandardOutput();
        return done;
    }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_pid; }
    // The message boxes it reported, "box "title" | "prompt" | buttons" each (not the dialogs:
    // an empty collection's start shows the new-user overview).
    QStringList boxes() const
    {
        QStringList out;
        for (const QByteArray &line : m_output.split('\n'))
            if (line.startsWith("box: box "))
                out << QString::fromUtf8(line.mid(5));
        return out;
    }
    int added() const { return reported("added"); }
    int modified() const { return reported("modified"); }
    int deleted() const { return reported("deleted"); }
    int refused() const { return reported("refused"); }
    // What its scripting point found wrong: a box that did not match the one it expected, or
    // an expected one never shown (the boxes it did not expect are in boxes()).
    QStringList failures() const
    {
        QStringList out;
        for (const QByteArray &line : m_output.split('\n'))
            if (line.startsWith("failure: ") && !line.startsWith("failure: unexpected box"))
                out << QString::fromUtf8(line.mid(9));
        return out;
    }
    QByteArray output() { return m_output + m_process.readAllStandardError(); }

private:
    // The number on its last "<what> N" line, -1 when there is none.
    int reported(const char *what) const
    {
        int n = -1;
        for (const QByteArray &line : m_output.split('\n'))
            if (line.startsWith(QByteArray(what) + ' '))
                n = line.mid(qsizetype(qstrlen(what)) + 1).trimmed().toInt();
        return n;
    }

    QTemporaryDir m_scratch; // before m_process: removed only after the process has ended
    QProcess m_process;
    QByteArray m_output;
    qint64 m_pid = 0;
};

QStringList titlesOf(const QByteArray &file)
{
    QStringList titles;
    for (qsizetype at = 0; at + RecordLength <= file.size(); at += RecordLength)
        titles << QString::fromLatin1(file.mid(at, BookRecord::TitleWidth)).trimmed();
    return titles;
}

QStringList numbered(const QString &prefix, int n)
{
    QStringList titles;
    for (int i = 1; i <= n; ++i)
        titles << QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
    return titles;
}

} // namespace

class SafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void twoProgramsOnOneCollection();
    void twoProgramsAddModifyAndDeleteAtOnce();
    void killedHolderStopsNobody();
    void lockFileRemovedWhileHeldLosesNoBook();
    void anotherUserWithoutWritePermission();
    void damagedFileIsToldOnceAndKept();
    void readOnlyCollectionListsAndRefusesAdd();
    void pastedLinesInTitleAreStoredAsOne();
    void storedControlCharactersStayWhenAnotherFieldIsModified();
};

// Two programs started as two logins would (each its own runtime folder, so the per-user
// guard lets both run), both adding 300 books at once. One holds the collection and saves its
// 300; the other was told once at its start that it only reads it (and whose it is) and is
// told at each Add that nothing can be changed. The file holds exactly the 300 books saved,
// none lost. Under a second.
void SafetyTest::twoProgramsOnOneCollection()
{
    testenv::WorkDir dir;
    const int books = 300;
    Writer a(dir.path(), books, QStringLiteral("A")), b(dir.path(), books, QStringLiteral("B"));
    QVERIFY2(a.waitUntilOpen(), a.output().constData());
    QVERIFY2(b.waitUntilOpen(), b.output().constData());
    a.go();
    b.go();
    QVERIFY2(a.finish(), a.output().constData());
    QVERIFY2(b.finish(), b.output().constData());

    const bool aHolds = a.added() > 0;
    Writer &holder = aHolds ? a : b, &reader = aHolds ? b : a;
    const QString holderPrefix = aHolds ? QStringLiteral("A") : QStringLiteral("B");
    QCOMPARE(holder.added(), books);
    QCOMPARE(reader.added(), 0);
    const QByteArray file = dataFile();
    QCOMPARE(file.size(), qsizetype(books) * RecordLength);
    QCOMPARE(titlesOf(file), numbered(holderPrefix, books));

    // The holder was never told anything; the reader once at its start, then once per Add.
    QVERIFY2(holder.boxes().isEmpty(), qPrintable(holder.boxes().join(QLatin1Char('\n'))));
    const QStringList told = reader.boxes();
    QCOMPARE(told.size(), 1 + books);
    const QString cannot =
        QStringLiteral("The collection in %1 cannot be changed: it is in use by Shelvex (process %2 of user ")
            .arg(dir.path())
            .arg(holder.pid());
    QVERIFY2(told[0].startsWith(QStringLiteral("box \"Shelvex\" | \"") + cannot), qPrintable(told[0]));
    QVERIFY2(
        told[0].contains(QStringLiteral("you can list, search and print the books, but not add, change or "
                                        "delete any until the other program ends")),
        qPrintable(told[0]));
    QVERIFY2(told[0].endsWith(QStringLiteral(" | 48")), qPrintable(told[0]));
    for (int i = 1; i <= books; ++i)
        QVERIFY2(told[i].startsWith(QStringLiteral("box \"Shelvex\" | \"") + cannot) &&
                     told[i].endsWith(" | 16"),
                 qPrintable(told[i]));
    QVERIFY(!exists(LockFileName)); // both ended: no lock file is left
}

// The lock file removed while a program holds the collection (as a user removes one he takes
// for left behind), and a second program started, which takes a lock of its own: both add 100
// books at once. The first saves nothing more, and says why at its first Save; every book
// either was told is saved is in the file, and no other.
void SafetyTest::lockFileRemovedWhileHeldLosesNoBook()
{
    testenv::WorkDir dir;
    const int books = 100;
    Writer a(dir.path(), books, QStringLiteral("A"));
    QVERIFY2(a.waitUntilOpen(), a.output().constData());
    QVERIFY(QFile::remove(LockFileName));
    Writer b(dir.path(), books, QStringLiteral("B"));
    QVERIFY2(b.waitUntilOpen(), b.output().constData());
    a.go();
    b.go();
    QVERIFY2(a.finish(), a.output().constData());
    QVERIFY2(b.finish(), b.output().constData());

    QCOMPARE(b.added(), books);
    QCOMPARE(a.added(), 0);
    QCOMPARE(titlesOf(dataFile()), numbered(QStringLiteral("B"), books));
    const QStringList told = a.boxes();
    QVERIFY(!told.isEmpty());
    QVERIFY2(told[0].contains(QStringLiteral("was removed or replaced while Shelvex held it")) &&
                 told[0].contains(QStringLiteral("nothing was written")) &&
                 told[0].contains(QStringLiteral("in use by Shelvex (process %1").arg(b.pid())),
             qPrintable(told[0]));
    QVERIFY(b.boxes().isEmpty());
}

// Two programs on one collection of 20 books, each adding 6 books, modifying them, deleting
// every other one, modifying one book of the collection and deleting another, all at once, 20
// times. Each time one of them holds the collection and does all of it; the other changes
// nothing and is told so at its start and at each change it tries. Not a book is lost: the
// file holds exactly the holder's result. About half a second a round.
void SafetyTest::twoProgramsAddModifyAndDeleteAtOnce()
{
    const int base = 20, books = 6;
    std::vector<BookRecord> collection;
    for (const QString &title : numbered(QStringLiteral("Base"), base))
        collection.push_back(record({title, QStringLiteral("Author"), QStringLiteral("Fiction")}));
    for (int round = 0; round < 20; ++round) {
        testenv::WorkDir dir;
        writeDataFile(bytes(collection));
        Writer a(dir.path(), books, QStringLiteral("A"), QString(), true);
        Writer b(dir.path(), books, QStringLiteral("B"), QString(), true);
        QVERIFY2(a.waitUntilOpen(), a.output().constData());
        QVERIFY2(b.waitUntilOpen(), b.output().constData());
        a.go();
        b.go();
        QVERIFY2(a.finish(), a.output().constData());
        QVERIFY2(b.finish(), b.output().constData());
        const QString at = QStringLiteral("round %1").arg(round);
        QVERIFY2(a.failures().isEmpty() && b.failures().isEmpty(),
                 qPrintable(at + ": " + (a.failures() + b.failures()).join(u'\n')));

        const bool aHolds = a.added() > 0;
        Writer &holder = aHolds ? a : b, &reader = aHolds ? b : a;
        const QString prefix = aHolds ? QStringLiteral("A") : QStringLiteral("B");
        QCOMPARE(holder.added(), books);
        QCOMPARE(holder.modified(), books + 1);
        QCOMPARE(holder.deleted(), books / 2 + 1);
        QCOMPARE(reader.added(), 0);
        QCOMPARE(reader.modified(), 0);
        QCOMPARE(reader.deleted(), 0);

        // The holder's work, all of it and nothing else.
        std::vector<BookRecord> expected = collection;
        expected[0].Author = prefix + QStringLiteral(" was here");
        expected.erase(expected.begin() + 1);
        for (int i = 2; i <= books; i += 2)
            expected.push_back(record({QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')),
                                       prefix + QStringLiteral(" changed"), QStringLiteral("Fiction")}));
        QVERIFY2(dataFile() == bytes(expected), qPrintable(at + ": " + titlesOf(dataFile()).join(u',')));

        // The holder was asked only to confirm its deletes. The reader was told at its start
        // and at each change it tried that the collection cannot be changed and why; where a
        // book it chose had been changed meanwhile, it was told so and shown the file as it is.
        for (const QString &box : holder.boxes())
            QVERIFY2(box.startsWith(QStringLiteral("box \"Confirm\"")), qPrintable(at + ": " + box));
        QCOMPARE(holder.boxes().size(), books / 2 + 1);
        QCOMPARE(holder.refused(), 0);
        int refusals = 0;
        for (const QString &box : reader.boxes()) {
            if (box.contains(QStringLiteral("cannot be changed: it is in use by ")))
                ++refusals;
            else
                QVERIFY2(box.contains(QStringLiteral("changed by another program after the list was shown")),
                         qPrintable(at + ": " + box));
        }
        QVERIFY(reader.refused() >= books);
        QCOMPARE(refusals, 1 + reader.refused());
        QVERIFY(!exists(LockFileName));
    }
}

// A program killed while it holds the collection leaves its lock file, which stops nobody:
// the kernel released the lock. The next program saves as usual, and tidies the file away.
void SafetyTest::killedHolderStopsNobody()
{
    testenv::WorkDir dir;
    {
        Writer killed(dir.path(), 5, QStringLiteral("K"));
        QVERIFY2(killed.waitUntilOpen(), killed.output().constData());
        QVERIFY(exists(LockFileName));
        killed.kill();
    }
    QVERIFY(exists(LockFileName));
    Writer next(dir.path(), 3, QStringLiteral("N"));
    QVERIFY2(next.waitUntilOpen(), next.output().constData());
    next.go();
    QVERIFY2(next.finish(), next.output().constData());
    QCOMPARE(next.added(), 3);
    QCOMPARE(next.boxes(), QStringList{});
    QCOMPARE(titlesOf(dataFile()), numbered(QStringLiteral("N"), 3));
    QVERIFY(!exists(LockFileName));
}

// Real permissions, which do not bite for root: the program run as the user "nobody" on a
// collection of root's (folder 0755, file 0644) lists it and changes nothing. Skipped where
// the test is not root or cannot run its helper as nobody (setpriv, the build folder's modes).
void SafetyTest::anotherUserWithoutWritePermission()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the program as another user");
    testenv::WorkDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
    writeDataFile({Hobbit, Dune, Emma});
    const QByteArray before = dataFile();
    Writer other(dir.path(), 2, QStringLiteral("X"), QStringLiteral("65534")); // nobody:nogroup
    if (!other.waitUntilOpen())
        QSKIP(qPrintable(QStringLiteral("the helper cannot run as nobody here: ") +
                         QString::fromLocal8Bit(other.output())));
    other.go();
    QVERIFY2(other.finish(), other.output().constData());
    QCOMPARE(other.added(), 0);
    const QString cannot =
        QStringLiteral("The collection in %1 cannot be changed: its folder cannot be written "
                       "(Permission denied).")
            .arg(dir.path());
    const QStringList told = other.boxes();
    QCOMPARE(told.size(), 3); // the start-up notice, then one refusal per Add
    QVERIFY2(told[0].startsWith(QStringLiteral("box \"Shelvex\" | \"") + cannot + QStringLiteral("\\r\\n")),
             qPrintable(told[0]));
    for (int i = 1; i <= 2; ++i)
        QCOMPARE(told[i], QStringLiteral("box \"Shelvex\" | \"") + cannot + QStringLiteral("\" | 16"));
    QCOMPARE(dataFile(), before);
    QVERIFY(!exists(LockFileName));
}

// Part of one book: the start-up tells once that the file is damaged and where it is (the
// list's fill, the book shown and the first activation all meet it), the list says it cannot
// be read and offers no Add, closing tells nothing more, and the bytes stay.
void SafetyTest::damagedFileIsToldOnceAndKept()
{
    WindowSession s;
    const QByteArray part = bytes({Hobbit}).left(120);
    writeDataFile(part);
    s.program.store.OpenCollection(QStringLiteral("Shelvex"));
    s.boxes.expectBox(
        QStringLiteral("Shelvex"),
        s.dir.file(DataFileName) +
            QStringLiteral(" is damaged: it holds 120 bytes, less than one book (500 bytes), and "
                           "Shelvex cannot use it. It is kept as it is; move it away, and Shelvex "
                           "begins a new collection at its next start."),
        16, rt::vbOK);
    s.open();
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(s.lines().isEmpty());
    QVERIFY(!s.button(QStringLiteral("cmdAddItem"))->isEnabled());
    QCOMPARE(s.control<rt::Frame>(QStringLiteral("Frame2"))->title(),
             QStringLiteral(" The collection cannot be read "));
    s.look(QStringLiteral("damaged"));
    s.main->close();
    QTRY_VERIFY(s.main.isNull());
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(dataFile(), part);
}

// A collection the program may not change (its folder not writable: the seam fails the
// check, as permissions would for a user): listed as usual, the caption says read-only,
// and each Add says once why nothing can be added and changes nothing.
void SafetyTest::readOnlyCollectionListsAndRefusesAdd()
{
    FaultyFileSystem fs;
    WindowSession s(fs);
    writeDataFile({Hobbit, Dune, Emma});
    const QByteArray before = dataFile();
    fs.failCall(FaultyFileSystem::Op::Access, 1, EACCES);
    s.program.store.OpenCollection(QStringLiteral("Shelvex"));
    s.open();
    QCOMPARE(s.main->windowTitle(), QStringLiteral("Shelvex (read-only)"));
    QCOMPARE(s.lines().size(), 3);
    QCOMPARE(s.fieldShown(1), QStringLiteral("The Hobbit"));
    s.look(QStringLiteral("readonly"));
    const QString refusal =
        QStringLiteral("The collection in %1 cannot be changed: its folder cannot be written "
                       "(Permission denied).")
            .arg(s.dir.path());
    for (int i = 0; i < 2; ++i) {
        s.boxes.expectBox(QStringLiteral("Shelvex"), refusal, 16, rt::vbOK);
        s.click(QStringLiteral("cmdAddItem"));
        VERIFY_SCRIPT(s.boxes);
        QVERIFY(!s.main->AddingItem);
        QVERIFY(s.button(QStringLiteral("cmdAddItem"))->isVisible());
    }
    QCOMPARE(dataFile(), before);
}

// "Line one" CR LF "Line two" pasted into Title is stored as one line, so the list line
// (and each printout) stays one line.
void SafetyTest::pastedLinesInTitleAreStoredAsOne()
{
    WindowSession s;
    writeDataFile({Hobbit});
    s.open();
    s.click(QStringLiteral("cmdAddItem"));
    s.clickInto(s.field(1));
    QGuiApplication::clipboard()->setText(QStringLiteral("Line one\r\nLine two"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    s.typeInto(s.field(2), QStringLiteral("Someone"));
    s.typeInto(s.category(), QStringLiteral("Other"));
    s.click(QStringLiteral("cmdAddSave"));
    QCOMPARE(titlesOf(dataFile()),
             (QStringList{QStringLiteral("The Hobbit"), QStringLiteral("Line one Line two")}));
    QVERIFY(!dataFile().contains('\r'));
    QVERIFY(s.lines().filter(QStringLiteral("Line one Line two")).size() == 1);
}

RT_TEST_MAIN(SafetyTest)
// A book an older version stored with a tab in its Title and Category is shown as it is, and
// modifying another of its fields writes those two back byte for byte: only what the user
// types or pastes is cleaned.
void SafetyTest::storedControlCharactersStayWhenAnotherFieldIsModified()
{
    WindowSession s;
    BookRecord odd = record(Hobbit);
    odd.Title = QStringLiteral("Tab\there");
    odd.Category = QStringLiteral("Fic\ttion");
    writeDataFile(bytes(odd));
    s.open();
    QCOMPARE(s.main->fieldText(1), QStringLiteral("Tab\there"));
    s.click(QStringLiteral("cmdModifyItem"));
    s.typeInto(s.field(8), QStringLiteral("New publisher"));
    s.click(QStringLiteral("cmdModifySave"));
    BookRecord expected = odd;
    expected.Publisher = QStringLiteral("New publisher");
    QCOMPARE(dataFile(), bytes(expected));
}

#include "tst_safety.moc"
