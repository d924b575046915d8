// The program meeting what users' disks hold: damaged, odd and oversized data files at the
// start, as the real start-up and the main window's load meet them.

#include "Books.h"
#include "Main.h"
#include "WindowSession.h"
#include "frmTitlePage.h"

#include "AppRecord.h"
#include "DataStore.h"
#include "FixedText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

using namespace shelvex;

namespace {

using rt::trimSpaces;

// A stored text as a one-line box shows it: each run of control characters as one space (a
// line break or a tab would break the list's line and the printouts in two).
QString shownInOneLine(const QString &stored)
{
    QString shown;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        if (!control)
            shown += c;
        else if (i == 0 || !(stored.at(i - 1).unicode() < 0x20 || stored.at(i - 1).unicode() == 0x7F))
            shown += u' ';
    }
    return shown;
}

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

} // namespace

Q_DECLARE_METATYPE(BadFile)

class ReliabilityTest : public QObject
{
    Q_OBJECT
private slots:
    void badFileAtStartUp_data();
    void badFileAtStartUp();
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
    QVERIFY2(s.boxes.allMet(), qPrintable(s.boxes.shown().join(QLatin1Char('\n'))));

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
            QCOMPARE(s.main->fieldText(1), shownInOneLine(trimSpaces(book.Title)));
            QCOMPARE(s.main->fieldText(2), shownInOneLine(trimSpaces(book.Author)));
            QCOMPARE(s.category()->currentText(), shownInOneLine(trimSpaces(book.Category)));
            QCOMPARE(s.main->fieldText(8), shownInOneLine(trimSpaces(book.Publisher)));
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

RT_TEST_MAIN(ReliabilityTest)
#include "tst_reliability.moc"
