// The program meeting what users' disks hold: damaged, odd and oversized data files at the
// start, as the real start-up and the main window's load meet them.

#include "collection/window/Main.h"
#include "collection/window/frmTitlePage.h"
#include "tests/support/Books.h"
#include "tests/window/WindowSession.h"

#include "collection/list/ListLines.h"
#include "collection/store/DataStore.h"
#include "runtime/AppRecord.h"
#include "runtime/Events.h"
#include "runtime/FixedText.h"
#include "tests/support/FaultyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace shelvex;

namespace {

using rt::trimSpaces;

// Starts the program as a user does: Main (which restores what an interrupted delete left),
// the title screen, Continue, and the main window it opens.
bool startProgram(WindowSession &s, rt::SingleInstance &instance)
{
    QPointer<frmTitlePage> title = Main(s.program, instance);
    if (!title)
        return false;
    QTest::mouseClick(title->findChild<QWidget *>(QStringLiteral("cmdContinue")), Qt::LeftButton);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<frmMainPage *>(w))
            s.main = main;
    delete title.data();
    return s.main && QTest::qWaitForWindowExposed(s.main);
}

// The books of a file as the count rule takes them: a counted part-record padded with spaces.
std::vector<BookRecord> recordsOf(const QByteArray &file)
{
    std::vector<BookRecord> records;
    const int count = DataStore::countOf(file.size());
    QByteArray padded = file.left(qint64(count) * RecordLength);
    padded.append(QByteArray(qint64(count) * RecordLength - padded.size(), ' '));
    for (int i = 0; i < count; ++i)
        records.push_back(BookRecord::fromBytes(padded.constData() + qint64(i) * RecordLength));
    return records;
}

// 256 books, book b holding the byte b in every byte of every field.
QByteArray everyByteInEveryField()
{
    QByteArray file;
    for (int b = 0; b < 256; ++b)
        file += QByteArray(RecordLength, char(b));
    return file;
}

enum class BadFile {
    Bytes,       // Shelvex.Dat holds `file`
    Sparse,      // Shelvex.Dat of `size` bytes of zeros, made without writing them
    TempBeside,  // Shelvex.Dat holds `file`, TempFile.Dat a partial copy beside it
    TempInstead, // only TempFile.Dat, holding `file`
    Link,        // Shelvex.Dat a symbolic link to a file elsewhere holding `file`
    Folder,      // Shelvex.Dat a folder
};

// The three changes a user makes, each through the window's own buttons.
enum class Change { Add, Modify, Delete };

// What goes wrong while the change is saved.
enum class Fault {
    FileSizeLimit, // RLIMIT_FSIZE at the file's size (SIGXFSZ ignored): writes fail as on a full disk
    Open,          // the data file (or the copy a delete writes) cannot be opened
    Write,         // pwrite fails midway
    Sync,          // fsync fails
    Rename,        // the copy cannot replace Shelvex.Dat
    Unlink,        // a file cannot be removed
    Folder,        // meanwhile Shelvex.Dat became a folder
};

// The line a list shows for a book begins with its title's first 30 characters.
QString titleOfLine(const QString &line)
{
    return trimSpaces(line.left(BookRecord::TitleWidth < 30 ? BookRecord::TitleWidth : 30));
}

// The list, its selection and the fields agree: the fields show the selected line's book, and
// the total counts the lines.
void verifyAgreement(WindowSession &s)
{
    const QStringList lines = s.lines();
    const int selected = s.selectedLine();
    if (lines.isEmpty()) {
        QCOMPARE(s.fieldShown(1), QString());
        return;
    }
    QVERIFY(selected >= 0 && selected < lines.size());
    QCOMPARE(titleOfLine(s.fieldShown(1)), titleOfLine(lines[selected]));
    const int n = s.main->lstBoxLines->ItemData(selected);
    QCOMPARE(formatLine(s.program.store.gCurrentBook, s.main->SortOrder), lines[selected]);
    QVERIFY(n >= 1 && n <= s.program.store.gItemCount);
    QCOMPARE(s.control<QLineEdit>(QStringLiteral("txtTotalItems"))->text(),
             QStringLiteral("# Items- %1").arg(lines.size()));
}

const fixture::Book Alpha{"Alpha", "Author A", "Fiction"};
const fixture::Book Beta{"Beta", "Author B", "Poetry"};
const fixture::Book Gamma{"Gamma", "Author C", "History, General"};

} // namespace

Q_DECLARE_METATYPE(BadFile)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Fault)

class ReliabilityTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void badFileAtStartUp_data();
    void badFileAtStartUp();
    void faultWhileSavingIsToldOnceAndChangesNothing_data();
    void faultWhileSavingIsToldOnceAndChangesNothing();
    void fileChangedByAnotherProgramWhileShown_data();
    void uncountableFileIsToldOncePerAction();
    void fileChangedByAnotherProgramWhileShown();
    void fileChangedAtEveryLookEndsTheRebuild();
};

void ReliabilityTest::badFileAtStartUp_data()
{
    QTest::addColumn<BadFile>("kind");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("size");  // Sparse only
    QTest::addColumn<int>("listed");   // lines the list shows
    QTest::addColumn<QString>("told"); // the pattern of the one box at the start, "" for none
    QTest::addColumn<bool>("canAdd");

    const QByteArray three = fixture::bytes({fixture::Hobbit, fixture::Dune, fixture::Emma});
    const QByteArray one = fixture::bytes(fixture::book(QStringLiteral("Part of a book")));
    const QString damaged =
        QStringLiteral("^/.*/Shelvex\\.Dat is damaged: it holds %1 bytes, less than one book");
    const QString noCount =
        QStringLiteral("^Could not count the records of Shelvex\\.Dat: it holds more than "
                       "32,767 records");
    QTest::newRow("1 byte") << BadFile::Bytes << one.left(1) << 0LL << 0 << damaged.arg(1) << false;
    QTest::newRow("249 bytes") << BadFile::Bytes << one.left(249) << 0LL << 0 << damaged.arg(249) << false;
    QTest::newRow("250 bytes") << BadFile::Bytes << one.left(250) << 0LL << 0 << damaged.arg(250) << false;
    QTest::newRow("251 bytes") << BadFile::Bytes << one.left(251) << 0LL << 1 << QString() << true;
    QTest::newRow("1,250 bytes") << BadFile::Bytes << three.left(1250) << 0LL << 2 << QString() << true;
    QTest::newRow("1,750 bytes") << BadFile::Bytes << three + one.left(250) << 0LL << 4 << QString() << true;
    QTest::newRow("every byte in every field")
        << BadFile::Bytes << everyByteInEveryField() << 0LL << 256 << QString() << true;
    QTest::newRow("zero bytes") << BadFile::Bytes << QByteArray() << 0LL << 0 << QString() << true;
    QTest::newRow("32,767 records") << BadFile::Sparse << QByteArray() << qint64(32767) * RecordLength
                                    << 32767 << QString() << false;
    QTest::newRow("32,768 records") << BadFile::Sparse << QByteArray() << qint64(32768) * RecordLength << 0
                                    << noCount << false;
    QTest::newRow("counting 32,768 by the rule")
        << BadFile::Sparse << QByteArray() << qint64(32767) * RecordLength + 251 << 0 << noCount << false;
    QTest::newRow("TempFile.Dat beside") << BadFile::TempBeside << three << 0LL << 3 << QString() << true;
    QTest::newRow("TempFile.Dat instead") << BadFile::TempInstead << three << 0LL << 3
                                          << QStringLiteral("has been restored to Shelvex\\.Dat") << true;
    QTest::newRow("a symbolic link") << BadFile::Link << three << 0LL << 3 << QString() << true;
    QTest::newRow("a folder") << BadFile::Folder << QByteArray() << 0LL << 0
                              << QStringLiteral("^Could not open Shelvex\\.Dat: Is a directory") << false;
}

// The program lists what the count rule says, shows the selected book's fields as stored,
// refuses what it cannot use with one clear message, never ends, and writes to no file it
// refused (nor to any file it only listed): after the start and the end of the program every
// file is as it was.
void ReliabilityTest::badFileAtStartUp()
{
    QFETCH(BadFile, kind);
    QFETCH(QByteArray, file);
    QFETCH(qint64, size);
    QFETCH(int, listed);
    QFETCH(QString, told);
    QFETCH(bool, canAdd);

    WindowSession s;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("books.dat"));
    const QByteArray partial = fixture::bytes(fixture::numberedBooks(5));
    switch (kind) {
    case BadFile::Bytes:
        fixture::writeDataFile(file);
        break;
    case BadFile::Sparse: {
        fixture::writeDataFile(QByteArray());
        QVERIFY(QFile::resize(DataFileName, size));
        break;
    }
    case BadFile::TempBeside:
        fixture::writeDataFile(file);
        testenv::writeFile(TempFileName, partial);
        break;
    case BadFile::TempInstead:
        testenv::writeFile(TempFileName, file);
        break;
    case BadFile::Link:
        testenv::writeFile(target, file);
        QVERIFY(QFile::link(target, DataFileName));
        break;
    case BadFile::Folder:
        QVERIFY(QDir().mkdir(DataFileName));
        break;
    }
    const QByteArray before = kind == BadFile::Link ? testenv::readFile(target) : fixture::dataFile();

    if (!told.isEmpty()) {
        const int icon = kind == BadFile::TempInstead ? rt::vbInformation : rt::vbCritical;
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(told), icon, rt::vbOK);
    }
    if (listed == 0 && (kind == BadFile::Bytes && file.isEmpty()))
        s.boxes.expectDialog(QStringLiteral("frmNewUser"), [](QDialog &d) { d.accept(); });
    rt::SingleInstance instance(s.program.App.Title);
    QVERIFY(startProgram(s, instance));
    VERIFY_SCRIPT(s.boxes);

    QCOMPARE(s.lines().size(), listed);
    QCOMPARE(s.button(QStringLiteral("cmdAddItem"))->isEnabled(), canAdd);
    if (listed > 0) {
        // Every line, selected, shows its own book's fields as the file holds them.
        const QByteArray holds = kind == BadFile::Link ? testenv::readFile(target) : fixture::dataFile();
        const std::vector<BookRecord> books = recordsOf(holds);
        const int step = listed > 300 ? listed / 97 : 1;
        for (int line = 0; line < listed; line += step) {
            s.main->setListIndex(line);
            QCOMPARE(s.selectedLine(), line);
            const int n = s.main->lstBoxLines->ItemData(line);
            QVERIFY(n >= 1 && n <= int(books.size()));
            const BookRecord &book = books[size_t(n - 1)];
            QCOMPARE(s.program.store.gCurrentBook, book);
            // Shown as stored, control bytes too: only what a user types or pastes is cleaned.
            QCOMPARE(s.main->fieldText(1), trimSpaces(book.Title));
            QCOMPARE(s.main->fieldText(2), trimSpaces(book.Author));
            QCOMPARE(s.category()->currentText(), trimSpaces(book.Category));
            QCOMPARE(s.main->fieldText(8), trimSpaces(book.Publisher));
        }
    }
    VERIFY_SCRIPT(s.boxes);

    // The end of the program changes nothing either.
    s.main->close();
    QTRY_VERIFY(s.main.isNull());
    VERIFY_SCRIPT(s.boxes);
    switch (kind) {
    case BadFile::Bytes:
        if (file.isEmpty())
            QVERIFY(!fixture::dataFileExists()); // a file of no byte is no collection, and goes
        else
            QCOMPARE(fixture::dataFile(), before);
        break;
    case BadFile::Sparse:
        QCOMPARE(QFileInfo(DataFileName).size(), size);
        break;
    case BadFile::TempBeside:
        QCOMPARE(fixture::dataFile(), before);
        QCOMPARE(testenv::readFile(TempFileName), partial); // the next delete removes it
        break;
    case BadFile::TempInstead:
        QCOMPARE(fixture::dataFile(), file);
        QVERIFY(!fixture::exists(TempFileName));
        break;
    case BadFile::Link:
        QVERIFY(QFileInfo(DataFileName).isSymLink());
        QCOMPARE(testenv::readFile(target), before);
        break;
    case BadFile::Folder:
        QVERIFY(QFileInfo(DataFileName).isDir());
        QVERIFY(QDir(DataFileName).isEmpty());
        break;
    }
}

void ReliabilityTest::faultWhileSavingIsToldOnceAndChangesNothing_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("told"); // the pattern of the one box
    const QString data = QStringLiteral("Shelvex\\.Dat");
    const QString temp = QStringLiteral("TempFile\\.Dat");
    const auto reason = [](int error) {
        return QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(error)));
    };
    struct Row
    {
        const char *name;
        Change change;
        Fault fault;
        QString told;
    };
    const Row rows[] = {
        {"add past a file-size limit", Change::Add, Fault::FileSizeLimit, data + ": " + reason(EFBIG)},
        {"add, the file cannot be opened", Change::Add, Fault::Open,
         "^Could not open " + data + ": " + reason(EACCES)},
        {"add, the disk fills", Change::Add, Fault::Write,
         "^Could not write to " + data + ": " + reason(ENOSPC)},
        {"add, fsync fails", Change::Add, Fault::Sync,
         "^Could not save " + data + " to the disk: " + reason(EIO)},
        {"add onto a folder", Change::Add, Fault::Folder, "^Could not open " + data + ": " + reason(EISDIR)},
        // The journal, written first, may be the one to cross the limit.
        {"modify past a file-size limit", Change::Modify, Fault::FileSizeLimit,
         "Shelvex\\.(Dat|Jnl): " + reason(EFBIG)},
        {"modify, the file cannot be opened", Change::Modify, Fault::Open,
         "^Could not open " + data + ": " + reason(EACCES)},
        {"modify, the disk fails", Change::Modify, Fault::Write,
         "^Could not write to " + data + ": " + reason(ENOSPC)},
        {"modify, fsync fails", Change::Modify, Fault::Sync,
         "^Could not save " + data + " to the disk: " + reason(EIO)},
        {"modify onto a folder", Change::Modify, Fault::Folder,
         "^Could not open " + data + ": " + reason(EISDIR)},
        {"delete past a file-size limit", Change::Delete, Fault::FileSizeLimit, temp + ": " + reason(EFBIG)},
        {"delete, the data file cannot be opened", Change::Delete, Fault::Open,
         "^Could not open " + data + ": " + reason(EACCES)},
        {"delete, the disk fills", Change::Delete, Fault::Write,
         "^Could not write to " + temp + ": " + reason(ENOSPC)},
        {"delete, fsync fails", Change::Delete, Fault::Sync,
         "^Could not save " + temp + " to the disk: " + reason(EIO)},
        {"delete, rename fails", Change::Delete, Fault::Rename,
         "^Could not rename " + temp + " to " + data + ": " + reason(EIO)},
        {"delete, unlink fails", Change::Delete, Fault::Unlink,
         "^Could not delete " + temp + ": " + reason(EIO)},
        {"delete onto a folder", Change::Delete, Fault::Folder,
         "^Could not open " + data + ": " + reason(EISDIR)},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.change << row.fault << row.told;
}

// A change the disk refuses, whatever the reason, is told in one clear box (what failed, the
// file, the system's reason); the program goes on, the collection is exactly as it was, and
// once the edit is given up the list, its selection and the fields agree. When the disk is
// well again, the same change goes through.
void ReliabilityTest::faultWhileSavingIsToldOnceAndChangesNothing()
{
    QFETCH(Change, change);
    QFETCH(Fault, fault);
    QFETCH(QString, told);
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Alpha, Beta, Gamma});
    const QByteArray before = fixture::dataFile();
    s.open();
    QCOMPARE(s.selectedLine(), 2); // Gamma, the last record: a modify in place ends the file

    // Into the change, up to its Save.
    const auto begin = [&] {
        switch (change) {
        case Change::Add:
            s.click(QStringLiteral("cmdAddItem"));
            s.main->setFieldText(1, QStringLiteral("Delta"));
            s.main->setFieldText(2, QStringLiteral("Author D"));
            s.main->comboCategory->setText(QStringLiteral("Fiction"));
            break;
        case Change::Modify:
            s.click(QStringLiteral("cmdModifyItem"));
            s.main->setFieldText(2, QStringLiteral("Author changed"));
            break;
        case Change::Delete:
            s.expectDeleteQuestion(rt::vbYes);
            break;
        }
    };
    const auto save = [&] {
        switch (change) {
        case Change::Add:
            s.click(QStringLiteral("cmdAddSave"));
            break;
        case Change::Modify:
            s.click(QStringLiteral("cmdModifySave"));
            break;
        case Change::Delete:
            s.click(QStringLiteral("cmdDeleteItem"));
            break;
        }
    };
    begin();
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(told), rt::vbCritical, rt::vbOK);
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    switch (fault) {
    case Fault::FileSizeLimit: {
        struct rlimit limit = old;
        // Appending, or writing the last record (less its last half), or the copy a delete
        // writes (less its last book) cross the limit.
        limit.rlim_cur =
            rlim_t(before.size() - (change == Change::Add ? 0 : 250) - (change == Change::Delete ? 500 : 0));
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        break;
    }
    case Fault::Open:
        disk.failCall(FaultyFileSystem::Op::Open, 1, EACCES);
        break;
    case Fault::Write:
        disk.failCall(change == Change::Delete ? TempFile : DataFile, FaultyFileSystem::Op::Write, 1, ENOSPC);
        break;
    case Fault::Sync:
        disk.failCall(change == Change::Delete ? TempFile : DataFile, FaultyFileSystem::Op::Sync, 1, EIO);
        break;
    case Fault::Rename:
        disk.failCall(FaultyFileSystem::Op::Rename, 1, EIO);
        break;
    case Fault::Unlink:
        disk.failCall(FaultyFileSystem::Op::Unlink, 1, EIO);
        break;
    case Fault::Folder:
        QVERIFY(QFile::rename(DataFileName, QStringLiteral("moved.dat")));
        QVERIFY(QDir().mkdir(DataFileName));
        break;
    }
    save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    disk.reset();
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(s.main && s.main->isVisible());
    if (fault == Fault::Folder) {
        QVERIFY(QFileInfo(DataFileName).isDir());
        QVERIFY(QDir(DataFileName).isEmpty());
        QCOMPARE(testenv::readFile(QStringLiteral("moved.dat")), before);
        QVERIFY(!fixture::exists(TempFileName));
        return;
    }
    QCOMPARE(fixture::dataFile(), before);
    QVERIFY(!fixture::exists(TempFileName));
    if (change == Change::Delete) {
        verifyAgreement(s);
        s.clickLine(0); // and another book shows as it should
        verifyAgreement(s);
        s.clickLine(2);
    }

    // The edit stays on screen to be saved again; given up, the window shows the file as it is.
    if (change == Change::Add) {
        QVERIFY(s.main->AddingItem);
        QCOMPARE(s.fieldShown(1), QStringLiteral("Delta"));
        s.click(QStringLiteral("cmdAddCancel"));
    } else if (change == Change::Modify) {
        QVERIFY(s.main->ModifyingItem);
        QCOMPARE(s.fieldShown(2), QStringLiteral("Author changed"));
        s.click(QStringLiteral("cmdModifyCancel"));
    }
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.lines().size(), 3);
    verifyAgreement(s);
    QCOMPARE(fixture::dataFile(), before);

    // The disk is well again: the same change goes through.
    begin();
    save();
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(s.lines().size(), change == Change::Add ? 4 : change == Change::Delete ? 2 : 3);
    verifyAgreement(s);
    QVERIFY(fixture::dataFile() != before);
}

enum class Meanwhile { Shorter, Longer, Replaced, SameSizeOtherBooks };

void ReliabilityTest::fileChangedByAnotherProgramWhileShown_data()
{
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<bool>("told"); // choosing a line tells the user
    QTest::newRow("shorter") << int(Meanwhile::Shorter) << true;
    QTest::newRow("longer") << int(Meanwhile::Longer) << false;
    QTest::newRow("replaced by another collection") << int(Meanwhile::Replaced) << true;
    QTest::newRow("the same books in another order") << int(Meanwhile::SameSizeOtherBooks) << true;
}

// Another program changes Shelvex.Dat while the list shows it. Choosing a line whose record is
// gone or holds another book tells the user and shows the file as it is; the list, the
// selection and the fields agree all along; modify and delete write nothing from what was
// shown before (the file stays as the other program left it).
void ReliabilityTest::fileChangedByAnotherProgramWhileShown()
{
    QFETCH(int, meanwhile);
    QFETCH(bool, told);
    WindowSession s;
    fixture::writeDataFile({Alpha, Beta, Gamma, fixture::Hobbit});
    s.open();
    s.clickLine(1); // Beta, record 2
    verifyAgreement(s);

    switch (Meanwhile(meanwhile)) {
    case Meanwhile::Shorter:
        fixture::writeDataFile({Alpha, Beta});
        break;
    case Meanwhile::Longer:
        fixture::writeDataFile({Alpha, Beta, Gamma, fixture::Hobbit, fixture::Dune, fixture::Emma});
        break;
    case Meanwhile::Replaced:
        fixture::writeDataFile({fixture::Dune, fixture::Emma, fixture::Hobbit, Alpha, Beta});
        break;
    case Meanwhile::SameSizeOtherBooks:
        fixture::writeDataFile({fixture::Hobbit, Gamma, Beta, Alpha});
        break;
    }
    const QByteArray theirs = fixture::dataFile();
    const QString changed = QStringLiteral("changed (or removed )?by another program");
    if (told)
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(changed), rt::vbExclamation,
                                  rt::vbOK);
    s.clickLine(3); // The Hobbit, record 4 when the list was built
    VERIFY_SCRIPT(s.boxes);
    verifyAgreement(s);
    QCOMPARE(fixture::dataFile(), theirs);
    if (told) // the list is the file's now
        QCOMPARE(s.lines().size(), int(theirs.size() / RecordLength));

    // The other program changes the file again while a book is shown for modifying, and once
    // more while one is shown before a delete: neither writes anything, the user is told,
    // and the window shows the file as it is.
    s.click(QStringLiteral("cmdModifyItem"));
    s.main->setFieldText(2, QStringLiteral("Stale author"));
    fixture::writeDataFile({fixture::Emma, Gamma, Alpha, Beta, fixture::Dune});
    const QByteArray again = fixture::dataFile();
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(changed), rt::vbExclamation,
                              rt::vbOK);
    s.click(QStringLiteral("cmdModifySave"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(fixture::dataFile(), again);
    QVERIFY(!s.main->ModifyingItem);
    verifyAgreement(s);

    fixture::writeDataFile({Gamma, fixture::Emma, Beta, Alpha, fixture::Dune});
    const QByteArray last = fixture::dataFile();
    s.expectDeleteQuestion(rt::vbYes);
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), QRegularExpression(changed), rt::vbExclamation,
                              rt::vbOK);
    s.click(QStringLiteral("cmdDeleteItem"));
    VERIFY_SCRIPT(s.boxes);
    QCOMPARE(fixture::dataFile(), last);
    QCOMPARE(s.lines().size(), 5);
    verifyAgreement(s);
}

// Another program rewrites the file at every look (before each open), so the list just
// rebuilt never agrees with the record read next: the user is told once, the rebuild starts
// no other from inside (that would never end), and no book's fields stand under the line.
void ReliabilityTest::fileChangedAtEveryLookEndsTheRebuild()
{
    FaultyFileSystem disk;
    WindowSession s(disk);
    fixture::writeDataFile({Alpha, Beta, Gamma, fixture::Hobbit});
    s.open();
    int rewrites = 0;
    QByteArray theirs;
    disk.beforeCall = [&](FaultyFileSystem::Op op, int) {
        if (op != FaultyFileSystem::Op::Open)
            return;
        // Every title differs from every earlier one, so no list line matches a later read.
        std::vector<BookRecord> books = fixture::numberedBooks(4);
        for (BookRecord &book : books)
            book.Title = book.Title.text().trimmed() + QStringLiteral(" rewrite %1").arg(++rewrites);
        theirs = fixture::bytes(books);
        testenv::writeFile(DataFileName, theirs);
    };
    s.boxes.expectBoxMatching(QStringLiteral("Shelvex"),
                              QRegularExpression(QStringLiteral("changed by another program")),
                              rt::vbExclamation, rt::vbOK);
    s.clickLine(0);
    disk.beforeCall = nullptr;
    VERIFY_SCRIPT(s.boxes);
    QVERIFY(rewrites >= 3); // the read that met the change, the rebuild, the read after it
    QCOMPARE(s.lines().size(), 4);
    QCOMPARE(s.fieldShown(1), QString());
    QCOMPARE(fixture::dataFile(), theirs); // nothing written over the other program's file
}

// A file that grows past 32,767 records while the list shows it (another program, or a copy
// put in place): each attempt to add meets it once and says so once; nothing is written to it.
void ReliabilityTest::uncountableFileIsToldOncePerAction()
{
    WindowSession s;
    fixture::writeDataFile({fixture::Hobbit, fixture::Dune});
    s.open();
    {
        const int fd = ::open(QFile::encodeName(DataFileName).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        const bool grown = ::ftruncate(fd, off_t(32768) * RecordLength) == 0; // sparse: no bytes written
        ::close(fd);
        QVERIFY(grown);
    }
    const QByteArray before = fixture::dataFile();
    const QRegularExpression noCount(
        QStringLiteral("^Could not count the records of Shelvex\\.Dat: it holds more "
                       "than 32,767 records"));
    const auto toldOnce = [&](const QString &button) {
        s.boxes.clear();
        s.boxes.expectBoxMatching(QStringLiteral("Shelvex"), noCount, rt::vbCritical, rt::vbOK);
        s.click(button);
        VERIFY_SCRIPT(s.boxes);
        QCOMPARE(s.boxes.shown().size(), 1);
    };
    s.click(QStringLiteral("cmdAddItem"));
    s.typeInto(s.field(1), QStringLiteral("Emma"));
    s.typeInto(s.field(2), QStringLiteral("Austen, Jane"));
    s.typeInto(s.category(), QStringLiteral("Fiction"));
    toldOnce(QStringLiteral("cmdAddSave"));
    QVERIFY(s.main->AddingItem); // the entry stays, to be saved once the file is sound
    QCOMPARE(s.fieldShown(1), QStringLiteral("Emma"));
    toldOnce(QStringLiteral("cmdAddSave")); // tried again: told again, once
    toldOnce(QStringLiteral("cmdAddCancel"));
    QVERIFY(!s.main->AddingItem);
    QVERIFY(!s.button(QStringLiteral("cmdAddItem"))->isEnabled());
    QCOMPARE(fixture::dataFile(), before);
}

RT_TEST_MAIN(ReliabilityTest)
#include "tst_reliability.moc"
