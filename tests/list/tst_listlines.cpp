/*
 * Checks how a book is matched against a search phrase and how the lines of the book list are
 * built from the data file. The search tests treat a book as one joined text of full-width fields,
 * so spaces that fill up a field count as text, and a phrase may run from one field into the next.
 * The line tests first write a data file into a work folder, then call buildListLines with or
 * without a BookSearch and compare texts and record numbers. They also look at the store
 * afterwards, because the file must be closed again after success and after failure.
 */
#include "collection/list/ListLines.h"
#include "collection/store/DataStore.h"
#include "tests/support/Books.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QRandomGenerator>

#include <cerrno>

using namespace shelvex;
using namespace fixture;

using Lines = std::vector<ItemList::Line>;
// Lets a whole list of lines travel through a QVariant, which addColumn and QFETCH need. The macro
// has to stand outside every namespace.
Q_DECLARE_METATYPE(Lines)

class ListLinesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls each slot once for every row that the slot of the same name ending in _data
    // has set up. A slot without such a partner runs once.
    void search_data();
    void search();
    void searchAgreesWithTheJoinedText();
    void lines_data();
    void lines();
    void linesAcrossChunks();
    void noFileNoLines();
    void failingReadGivesNoLines();
};

namespace {

// Puts the filling in front, so that the text ends exactly at the end of its field: fill("Gar",
// 50) is 47 x's and then "Gar". The text must not be longer than the width.
QString fill(const QString &text, int width, QChar with = QLatin1Char('x'))
{
    return QString(width - text.size(), with) + text;
}

// A book from its fields in the order they lie in the record.
BookRecord fields(const QString &title, const QString &author, const QString &category,
                  const QString &publisher = {}, const QString &comments = {})
{
    // Comments and Publisher change places here: this helper takes Publisher first, as in the
    // joined text, while record() takes Comments first.
    return record({title, author, category, comments, publisher});
}

} // namespace

void ListLinesTest::search_data()
{
    QTest::addColumn<BookRecord>("book");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("includeComments");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("found");

    const BookRecord dune =
        fields("Dune", "Herbert, Frank", "Science Fiction", "Chilton", "Signed by the author");
    QTest::newRow("word in the title") << dune << "Dune" << false << false << true;
    QTest::newRow("not there") << dune << "Dunes" << true << true << false;
    QTest::newRow("fiction, capitals ignored") << dune << "fiction" << false << true << true;
    QTest::newRow("fiction, capitals count") << dune << "fiction" << false << false << false;
    QTest::newRow("Fiction, capitals count") << dune << "Fiction" << false << false << true;
    QTest::newRow("upper-case phrase, capitals ignored") << dune << "HERBERT" << false << true << true;
    QTest::newRow("word only in Comments, without them") << dune << "Signed" << false << true << false;
    QTest::newRow("word only in Comments, with them") << dune << "Signed" << true << false << true;
    QTest::newRow("phrase spans the pad spaces into the next field")
        << dune << "Dune      " << false << false << true;
    // "Dune" has 4 letters and Title is 50 wide, so exactly 46 spaces lie between it and "Herb".
    // One more or one less would not match.
    QTest::newRow("the pad spaces, then the next field")
        << dune << QString("Dune") + QString(46, ' ') + "Herb" << false << false << true;

    // Title ends in "Gar" at its 50th character and Author starts with "den", so "Garden" exists
    // only in the joined text and in neither field alone.
    const BookRecord full = fields(fill("Gar", 50), "den party", "Poetry");
    QTest::newRow("across a field boundary") << full << "Garden" << false << false << true;
    QTest::newRow("across a boundary, capitals ignored") << full << "garDEN" << false << true << true;

    const BookRecord accents = fields("Émile", "Zola, Émile", "Fiction");
    QTest::newRow("accented capital, capitals ignored") << accents << "éMILE" << false << true << true;
    QTest::newRow("accented capital, capitals count") << accents << "émile" << false << false << false;
    QTest::newRow("accent is not ignored") << accents << "Emile" << false << true << false;
    // Capitals whose bytes lie in Windows-1252's own range (0x80-0x9F) and small letters above.
    const BookRecord high = fields("ŒUVRES", "Ÿves, Šime", "Poetry");
    // In Windows-1252 the pairs lie at uneven distances: Œ is 0x8C and œ 0x9C, but Ÿ is 0x9F and ÿ
    // 0xFF. Adding the 0x20 that works for ASCII letters would miss both pairs.
    QTest::newRow("Œ and œ, capitals ignored") << high << "œuvres" << false << true << true;
    QTest::newRow("Ÿ and ÿ, capitals ignored") << high << "ÿVES, š" << false << true << true;
    QTest::newRow("Ÿ and ÿ, capitals count") << high << "ÿves" << false << false << false;
    QTest::newRow("a character no record holds") << high << "ŒUVRES\u2192" << true << true << false;

    // The joined text ends after Publisher (245) or after Comments (500).
    const BookRecord ends = fields("Ends", "A", "B", fill("Press", 50), fill("last", 255));
    // Publisher is 45 x's and "Press", and Comments is 251 x's and "last". So "Pressx" can be
    // found only when Comments is joined on, where its x is the first character of Comments.
    QTest::newRow("phrase at the very end of 245") << ends << "Press" << false << false << true;
    QTest::newRow("nothing after 245 without Comments") << ends << "Pressx" << false << false << false;
    QTest::newRow("Comments follow at 245") << ends << "Pressx" << true << false << true;
    QTest::newRow("phrase at the very end of 500") << ends << "xlast" << true << false << true;
    QTest::newRow("nothing after 500") << ends << "last " << true << false << false;
    const BookRecord padded = fields("Pad", "A", "B", "Short", "");
    QTest::newRow("Publisher's pad spaces end the 245 text") << padded << "Short " << false << false << true;
    // "End" fills Publisher to its last character and Comments is empty. Without Comments the text
    // stops right after the "d", while with them 255 spaces follow and "End " is found.
    QTest::newRow("no space after 245")
        << fields("P", "A", "B", fill("End", 50)) << "End " << false << false << false;
    QTest::newRow("Comments' pad spaces with Comments")
        << fields("P", "A", "B", fill("End", 50)) << "End " << true << false << true;
}

void ListLinesTest::search()
{
    QFETCH(BookRecord, book);
    QFETCH(QString, phrase);
    QFETCH(bool, includeComments);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, found);
    const BookSearch search{phrase, includeComments, ignoreCase};
    QCOMPARE(search.matches(book), found);
    // The record as it lies on disk gives the same answer.
    QCOMPARE(search.matches(bytes(book).constData()), found);
}

// The rule as written: the decoded fields joined at full width, searched with Qt's own
// comparison. Random books and phrases (often cut from the book, so that they are found)
// over letters whose capitals and small letters lie apart in Windows-1252.
void ListLinesTest::searchAgreesWithTheJoinedText()
{
    const QString alphabet = QStringLiteral("aAeEéÉœŒÿŸšŠµ ,x");
    // The constant seed gives the same books and phrases on each run, so a failing case can be
    // repeated.
    QRandomGenerator random(99);
    auto text = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet[random.bounded(alphabet.size())];
        return t;
    };
    int found = 0;
    for (int i = 0; i < 3000; ++i) {
        BookRecord book;
        book.Title = text(random.bounded(51));
        book.Author = text(random.bounded(51));
        book.Publisher = text(random.bounded(51));
        book.Comments = text(random.bounded(256));
        const QString record = QString(book.Title) + book.Author + book.Category + book.Volume +
                               book.Edition + book.CopyrightDate + book.Pages + book.ISBN + book.Publisher;
        // Half of the phrases are random and half are cut from the 500 characters with Comments. A
        // cut starts at 494 at the latest and takes at most 4 characters, so it never comes out
        // short. It may straddle 245, where the text without Comments ends.
        const QString phrase = random.bounded(2)
                                   ? text(1 + random.bounded(4))
                                   : (record + book.Comments).mid(random.bounded(495), 1 + random.bounded(4));
        for (bool includeComments : {false, true}) {
            for (bool ignoreCase : {false, true}) {
                const QString joined = includeComments ? record + book.Comments.text() : record;
                const bool expected =
                    joined.contains(phrase, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
                found += expected;
                const BookSearch search{phrase, includeComments, ignoreCase};
                QVERIFY2(search.matches(book) == expected,
                         qPrintable(QStringLiteral("'%1' in '%2' (Comments %3, capitals ignored %4)")
                                        .arg(phrase, joined)
                                        .arg(includeComments)
                                        .arg(ignoreCase)));
            }
        }
    }
    QVERIFY(found > 1000); // the cases are not all misses
}

void ListLinesTest::lines_data()
{
    QTest::addColumn<qint16>("sortOrder");
    QTest::addColumn<QString>("phrase"); // empty: every book
    QTest::addColumn<Lines>("expected");

    // The columns cut at 30, 25, 20 (by Category: 20, 30, 30), nothing trimmed.
    const QString title = "A Title Longer Than Thirty Characters";
    // The title has 37 characters and is cut to "A Title Longer Than Thirty Cha". Short values are
    // filled up with spaces to the same width, so both cutting and padding are covered.
    const QString t30 = title.left(30);
    const QString hobbit = "The Hobbit" + QString(20, ' ');
    const QString tolkien = QString("Tolkien, J.R.R.").leftJustified(25);
    const QString fiction = QString("Fiction").leftJustified(20);
    const QString someone = QString("Someone Whose Name Is Long Enough").left(25);
    QTest::newRow("by title") << qint16(1) << QString()
                              << Lines{{hobbit + "  " + tolkien + "  " + fiction, 1},
                                       {t30 + "  " + someone + "  " + QString("Poetry").leftJustified(20), 2},
                                       {QString("emma").leftJustified(30) + "  " +
                                            QString("Austen, Jane").leftJustified(25) + "  " +
                                            "Classic Literature  ",
                                        3}};
    QTest::newRow("by author") << qint16(2) << QString()
                               << Lines{
                                      {tolkien + "  " + hobbit + "  " + fiction, 1},
                                      {someone + "  " + t30 + "  " + QString("Poetry").leftJustified(20), 2},
                                      {QString("Austen, Jane").leftJustified(25) + "  " +
                                           QString("emma").leftJustified(30) + "  " + "Classic Literature  ",
                                       3}};
    // Category comes first here and Author is 30 wide instead of 25, so a line has 20 + 2 + 30 + 2
    // + 30 = 84 characters. The other two orders give 30 + 2 + 25 + 2 + 20 = 79.
    QTest::newRow("by category, author 30")
        << qint16(3) << QString()
        << Lines{{fiction + "  " + hobbit + "  " + QString("Tolkien, J.R.R.").leftJustified(30), 1},
                 {QString("Poetry").leftJustified(20) + "  " + t30 + "  " +
                      QString("Someone Whose Name Is Long Enough").left(30),
                  2},
                 {"Classic Literature    " + QString("emma").leftJustified(30) + "  " +
                      QString("Austen, Jane").leftJustified(30),
                  3}};
    // The second book drops out, yet the third keeps number 3: itemData is the place in the file,
    // not the place in the list.
    QTest::newRow("only the matches, with their record numbers")
        << qint16(1) << QString("en,") // in "Tolkien, J.R.R." and "Austen, Jane" only
        << Lines{{hobbit + "  " + tolkien + "  " + fiction, 1},
                 {QString("emma").leftJustified(30) + "  " + QString("Austen, Jane").leftJustified(25) +
                      "  " + "Classic Literature  ",
                  3}};
    QTest::newRow("no match") << qint16(1) << QString("Zebra") << Lines{};
}

// Lines come in file order with their record numbers; sorting is the list's business.
void ListLinesTest::lines()
{
    QFETCH(qint16, sortOrder);
    QFETCH(QString, phrase);
    QFETCH(Lines, expected);
    testenv::WorkDir dir;
    writeDataFile({Hobbit,
                   {"A Title Longer Than Thirty Characters", "Someone Whose Name Is Long Enough", "Poetry"},
                   Emma});
    DataStore store;
    const BookSearch search{phrase, false, false};
    Lines lines;
    // The result holds an error only on failure, so "!" means success. A null search takes every
    // book, which is how the rows with an empty phrase run.
    QVERIFY(!buildListLines(store, sortOrder, phrase.isEmpty() ? nullptr : &search, lines));
    // Both sides are turned into strings with bars around the text, so that a difference in
    // trailing spaces shows in the failure message.
    QStringList got, want;
    for (const auto &l : lines)
        got << QStringLiteral("%1 |%2|").arg(l.itemData).arg(l.text);
    for (const auto &l : expected)
        want << QStringLiteral("%1 |%2|").arg(l.itemData).arg(l.text);
    QCOMPARE(got, want);
    for (const auto &l : lines)
        QCOMPARE(l.text.size(), sortOrder == 3 ? 84 : 79);
    // The count covers the whole file, so it is 3 even in the rows where the search leaves out
    // some or all of the books. File number 0 afterwards shows that no data file is held open.
    QCOMPARE(int(store.gItemCount), 3);
    QCOMPARE(store.gDataFileNumber, quint8(0));
}

// The file is read in chunks: records on both sides of a chunk's end keep their numbers and
// bytes, and a trailing part-record that the count counts reads padded with spaces.
void ListLinesTest::linesAcrossChunks()
{
    testenv::WorkDir dir;
    writeNumberedBooks(4001);
    const QByteArray part = bytes(record({"Cut short", "Author", "Fiction"})).left(300);
    writeDataFile(dataFile() + part);
    DataStore store;
    Lines lines;
    QVERIFY(!buildListLines(store, 1, nullptr, lines));
    QCOMPARE(int(lines.size()), 4002);
    // No search is given, so record n must be line n - 1. The numbers sit on both sides of 2000
    // and 4000, where a record that is skipped or read twice would shift all that follow.
    for (int n : {1, 1999, 2000, 2001, 4000, 4001}) {
        QCOMPARE(lines[size_t(n - 1)].itemData, n);
        QCOMPARE(lines[size_t(n - 1)].text,
                 formatLine(
                     record({QStringLiteral("Book %1").arg(n, 5, 10, QChar('0')), "Author", "Fiction"}), 1));
    }
    QCOMPARE(lines.back().itemData, 4002);
    QCOMPARE(lines.back().text, formatLine(record({"Cut short", "Author", "Fiction"}), 1));
    // A phrase found only in the last records of the second chunk and in the part-record.
    const BookSearch search{"Book 04001", false, false};
    // The vector still holds the 4002 lines of the call before, so this also shows that a new call
    // replaces the old lines and does not add to them.
    QVERIFY(!buildListLines(store, 1, &search, lines));
    QCOMPARE(int(lines.size()), 1);
    QCOMPARE(lines[0].itemData, 4001);
}

void ListLinesTest::noFileNoLines()
{
    testenv::WorkDir dir;
    DataStore store;
    // The old line must be gone afterwards. A missing data file counts as an empty list and not as
    // an error, and reading must not create the file.
    Lines lines{{"stale", 9}};
    QVERIFY(!buildListLines(store, 1, nullptr, lines));
    QVERIFY(lines.empty());
    QVERIFY(!dataFileExists());
}

// A failing read at any call is told, holds nothing open and leaves no half list.
void ListLinesTest::failingReadGivesNoLines()
{
    testenv::WorkDir dir;
    writeNumberedBooks(4500); // three chunks
    FaultyFileSystem fs;
    DataStore store(fs);
    Lines lines;
    QVERIFY(!buildListLines(store, 1, nullptr, lines));
    // The run without failures tells how many file calls one build makes. The loop then builds the
    // list once for each of them with that call failing, so a step added to the reading is covered
    // without changing the test.
    const int calls = fs.calls();
    for (int n = 1; n <= calls; ++n) {
        fs.failCall(n, EIO);
        const auto err = buildListLines(store, 1, nullptr, lines);
        QVERIFY2(err.has_value(), qPrintable(QStringLiteral("call %1").arg(n)));
        // Before the first failing build the vector holds all 4500 lines of the good run, so
        // finding it empty proves that it was cleared. The same store serves every round and must
        // stay usable after each failure.
        QVERIFY(lines.empty());
        QCOMPARE(store.gDataFileNumber, quint8(0));
    }
}

RT_TEST_MAIN(ListLinesTest)
#include "tst_listlines.moc"
