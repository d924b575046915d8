/*
 * Checks the compiled-in text resources against tables written out here. One table describes the
 * shape of each numbered block; it drives the line-by-line checks and also proves that the file
 * holds no number outside those blocks. Other tests compare single lines with their exact wording
 * or with the vendor constants, and two check how a block's lines are joined into running text.
 * Most tests load the resource afresh, so they share only constant tables and can run in any
 * order.
 */
#include "runtime/TextResources.h"
#include "runtime/Vendor.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QSet>

using rt::TextResources;

namespace {
const QString ShelvexText = QStringLiteral(":/text/shelvex.txt");
const QString CrLf = QStringLiteral("\r\n");

using Numbers = QList<int>;

// Both ends are included: range(1912, 1915) gives 1912, 1913, 1914 and 1915. A `from` above `to`
// gives an empty list.
Numbers range(int from, int to)
{
    Numbers result;
    for (int n = from; n <= to; ++n)
        result << n;
    return result;
}

// Shelvex's blocks: base, content lines, paragraph breaks, the content lines that do not end
// in a space, and the bullet lines.
struct Block
{
    const char *name;
    // The number of the block's first line; the others follow without gaps.
    int base;
    // The closing [End] line is not counted. It sits at base + lines, so the overview block runs
    // from 1000 to 1019 and ends at 1020.
    int lines;
    // Lines that hold exactly one space. In joined text such a line becomes two line ends.
    Numbers breaks;
    // Lines are joined with nothing between them, so a line that runs on into the next must bring
    // its own space. A line listed here by mistake, or left out, fails the test.
    Numbers noTrailingSpace;
    // Only the line that opens an item is listed, not those that continue it: 1610 is here, 1611
    // is not.
    Numbers bullets;
};

const QList<Block> &blocks()
{
    // The table is static because callers keep references into it.
    static const QList<Block> table = {
        {"overview", 1000, 20, {1002, 1005, 1008, 1013, 1017}, {}, {}},
        {"main screen", 1100, 21, {1102, 1104, 1109, 1112, 1116}, {}, {}},
        {"adding", 1200, 18, {1201, 1204, 1208}, {}, {}},
        {"modifying", 1300, 12, {1304, 1309}, {}, {}},
        {"deleting", 1400, 10, {1403, 1407}, {}, {}},
        {"finding", 1500, 19, {1504, 1507, 1510, 1513}, {}, {}},
        {"printing", 1600, 19, {1601, 1605, 1609, 1614, 1617}, {1618}, {1602, 1606, 1610, 1618}},
        {"about", 1900, 20, {1907, 1911, 1916}, range(1900, 1905) + range(1912, 1914), range(1912, 1915)},
    };
    return table;
}
} // namespace

// Qt Test runs each slot ending in _data before the slot of the same name, and then runs that slot
// once for each row it added.
class ShelvexTextTest : public QObject
{
    Q_OBJECT

private slots:
    void everyLineParses_data();
    void everyLineParses();

    void blockStructure_data();
    void blockStructure();
    void everyLineBelongsToABlock();
    void rulesWordForWord_data();
    void rulesWordForWord();

    void workedExampleOfPrintingOptions();
    void overviewTopicSkipsTheGreeting();
    void vendorLines_data();
    void vendorLines();
};

void ShelvexTextTest::everyLineParses_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("shelvex.txt") << ShelvexText;
    // The other program's text is checked here only for parsing; the block table below describes
    // shelvex.txt alone.
    QTest::newRow("catalog.txt") << QStringLiteral(":/text/catalog.txt");
}

// Read from the program's own compiled-in resource, so this also shows that linking the
// static resource library registers it.
void ShelvexTextTest::everyLineParses()
{
    QFETCH(QString, path);
    const TextResources text(path);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // difference. The check that follows is needed because a resource with no lines must not pass
    // just for having no errors.
    QCOMPARE(text.errors(), QStringList());
    QVERIFY(!text.numbers().isEmpty());
}

void ShelvexTextTest::blockStructure_data()
{
    // Each row carries only an index, and the test looks the block up in the shared table.
    QTest::addColumn<int>("index");
    for (int i = 0; i < blocks().size(); ++i)
        QTest::newRow(blocks()[i].name) << i;
}

void ShelvexTextTest::blockStructure()
{
    QFETCH(int, index);
    const Block &block = blocks()[index];
    const TextResources text(ShelvexText);
    const QStringList lines = text.blockLines(block.base);
    // The size is compared first, so a missing or extra line is reported as such and not as a run
    // of shifted mismatches.
    QCOMPARE(lines.size(), block.lines);
    QCOMPARE(text.find(block.base + block.lines), QStringLiteral("[End]"));

    for (int i = 0; i < lines.size(); ++i) {
        const int n = block.base + i;
        const QString &line = lines[i];
        const QString where = QStringLiteral("line %1: \"%2\"").arg(n).arg(line);
        // Comparing two truth values tests both directions: 1002 must be a single space because it
        // is listed, and 1003 must not be one because it is not.
        QVERIFY2((line == QLatin1String(" ")) == block.breaks.contains(n), qPrintable(where));
        // Here the sense is turned round: a line must end in a space exactly when it is not
        // listed. Paragraph breaks satisfy this by themselves, since they are a space.
        QVERIFY2(line.endsWith(QLatin1Char(' ')) != block.noTrailingSpace.contains(n), qPrintable(where));
        QVERIFY2(line.startsWith(QLatin1String("  * ")) == block.bullets.contains(n), qPrintable(where));
        if (!block.breaks.contains(n))
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(where));
        // Every stored line is also one printed line of a help topic, at column 12.
        QVERIFY2(line.size() < 70, qPrintable(where));
    }
}

void ShelvexTextTest::everyLineBelongsToABlock()
{
    const TextResources text(ShelvexText);
    // The upper bound is included to take in each block's [End] line, so the overview adds 21
    // numbers, 1000 to 1020. Comparing whole sets catches a stray line between blocks as well as a
    // missing one.
    QSet<int> expected;
    for (const Block &block : blocks())
        for (int n = block.base; n <= block.base + block.lines; ++n)
            expected << n;
    const Numbers stored = text.numbers();
    QCOMPARE(QSet<int>(stored.begin(), stored.end()), expected);
}

void ShelvexTextTest::rulesWordForWord_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line");
    // The trailing spaces and double spaces are part of the expected text. A new block length or a
    // renumbering in the resource means changing these numbers along with the block table.
    const QList<std::pair<int, const char *>> rules = {
        {1006, "Shelvex will maintain a database of your book collection, holding "},
        {1007, "up to 32,000 entries. "},
        {1014, "Shelvex will print an identification label on a standard 1x3 inch "},
        {1205, "Important: Information MUST be entered in the `Author', `Title', "},
        {1206, "and `Category' fields before a new entry is accepted. "},
        {1207, "All of the remaining fields are optional. "},
        {1301, "Remember that some kind of information MUST be maintained in the "},
        {1302, "`Title', `Author', and `Category' fields.  All of the remaining "},
        {1303, "fields are optional. "},
        {1305, "When you have finished modifying the item in question, you must "},
        {1306, "click on the `Finished, Save Changes' button for the changes to "},
        {1307, "take effect. If you don't wish to save the changes, click on the "},
        {1308, "`Cancel, Do NOT Save Changes' button. "},
        {1404, "To provide some degree of protection, Shelvex will always require "},
        {1405, "you to confirm your decision by clicking on a confirmation button "},
        {1406, "with your mouse. "},
        {1508, "Check/uncheck the appropriate box if you wish to search or ignore "},
        {1509, "the text in the `Comments' field. "},
        {1511, "If you want capitalization to be ignored, check that box also. "},
        {1512, "However, if you're looking for an exact match, uncheck that box. "},
        {1514, "A sub-list of item(s) that match your search criteria will be "},
        {1515, "displayed for your review. When you've finished viewing the list "},
        {1516, "of matching item(s), press the `See All Items' button (visible "},
        {1517, "only when viewing a sub-list of matching items) to return to the "},
        {1518, "default display listing of all items. "},
        {1608, "screen. This will produce a one-page report for that one item. "},
        {1610, "  * You can print a standard 1x3 inch address label for the "},
        {1611, "currently selected item.  You can use the default information "},
        {1612, "the program offers to print, or you can edit the information to "},
        {1613, "print whatever you want on the label. "},
        {1615, "When printing a label, be sure to first carefully pre-position "},
        {1616, "the top of the label to the top of the printhead. "},
        {1618, "  * You can print any help screen topic."},
    };
    // The line number serves as the row's name, so a failure points straight at the stored line.
    for (const auto &[number, line] : rules)
        QTest::addRow("%d", number) << number << QString::fromUtf8(line);
}

void ShelvexTextTest::rulesWordForWord()
{
    QFETCH(int, number);
    QFETCH(QString, line);
    QCOMPARE(TextResources(ShelvexText).find(number), line);
}

void ShelvexTextTest::workedExampleOfPrintingOptions()
{
    const TextResources text(ShelvexText);
    const QString joined = text.LoadTextBlock(1600, CrLf, TextResources::LineNumbers::Int16);
    const QString ending = "When printing a label, be sure to first carefully pre-position "
                           "the top of the label to the top of the printhead. "
                           "\r\n\r\n"
                           "  * You can print any help screen topic."
                           "\r\n";
    // On failure only the last 200 characters are shown, enough to cover the expected ending.
    QVERIFY2(joined.endsWith(ending), qPrintable(joined.right(200)));
    QVERIFY(!joined.contains(QStringLiteral("[End]")));
}

void ShelvexTextTest::overviewTopicSkipsTheGreeting()
{
    const TextResources text(ShelvexText);
    // Reading may start inside a block and goes on to the same [End]: from 1003 to 1019 makes 17
    // lines, the 20 of the block less the first 3.
    const QStringList overview = text.blockLines(1003);
    QCOMPARE(overview.size(), 17);
    QCOMPARE(text.blockLines(1000).mid(3), overview);
    // The new-user window's text is the greeting, its paragraph break, then the topic.
    const QString greeting = text.LoadResString(1000) + text.LoadResString(1001) + CrLf + CrLf;
    const QString topic = text.LoadTextBlock(1003, CrLf, TextResources::LineNumbers::Int16);
    QCOMPARE(text.LoadTextBlock(1000, CrLf), greeting + topic);
    QVERIFY(!topic.contains(QStringLiteral("Welcome")));
    QVERIFY(topic.contains(rt::vendor::Name));
}

void ShelvexTextTest::vendorLines_data()
{
    using namespace rt::vendor;
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line");
    // The expected lines are built from the vendor constants, so changing a constant without
    // changing the text file, or the reverse, fails here.
    QTest::newRow("name") << 1900 << Name;
    QTest::newRow("postal box") << 1901 << PostalBox;
    QTest::newRow("city") << 1902 << CityLine;
    QTest::newRow("phone and fax") << 1903 << "Telephone: " + Phone + "   Fax: " + Fax;
    QTest::newRow("e-mail") << 1904 << "E-mail: " + Email;
    QTest::newRow("web") << 1905 << "Web Page: " + Web;
    // This line ends in a space, which agrees with the block table: 1906 is left out of the lines
    // without one.
    QTest::newRow("second web") << 1906 << "Downloads: " + Web2 + " ";
}

void ShelvexTextTest::vendorLines()
{
    QFETCH(int, number);
    QFETCH(QString, line);
    QCOMPARE(TextResources(ShelvexText).find(number), line);
}

// The macro supplies main(). The moc output is included after it because the class with Q_OBJECT
// is declared in a source file, not in a header.
RT_TEST_MAIN(ShelvexTextTest)
#include "tst_shelvextext.moc"
