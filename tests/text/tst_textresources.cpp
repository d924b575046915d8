/*
 * Checks lookups in a file of numbered, quoted lines: one line by its number, or a block that runs
 * through consecutive numbers until a line that is exactly [End]. The joining and lookup tests
 * share one fixture from the Qt resources, while the parsing tests write small files of their own.
 * Failures show both as critical messages and in the returned texts or error list, so each
 * expected message is registered before the call that raises it.
 */
#include "runtime/TextResources.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QRegularExpression>

using rt::TextResources;

namespace {
const QString Fixture = QStringLiteral(":/fixture/joining.txt");
// A visible line break, so that the expected texts read like the rule.
const QString Br = QStringLiteral("|");
} // namespace

// QtTest runs the private slots in declaration order, and a slot with a _data partner once per
// row. With Q_OBJECT in a .cpp file, the moc include at the end is required.
class TextResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void fixtureParses();

    void joining_data();
    void joining();
    void joinsWithTheGivenLineBreak();

    void blockLinesAsStored_data();
    void blockLinesAsStored();

    void missingNumbers();
    void sixteenBitLineNumbers();

    void malformedLines_data();
    void malformedLines();
    void duplicateNumberKeepsTheFirst();
    void unreadableFile();
};

void TextResourcesTest::fixtureParses()
{
    const TextResources text(Fixture);
    QCOMPARE(text.errors(), QStringList());
    QCOMPARE(text.find(60), QStringLiteral("Property of--"));
}

void TextResourcesTest::joining_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("joined");
    QTest::newRow("first line [End]: empty") << 10 << QString();
    QTest::newRow("near-miss terminators are content") << 20 << "[end]| [End]|[End] [END]|";
    QTest::newRow("two spaces run on") << 30 << "run   on|";
    QTest::newRow("empty line: one break") << 40 << "above||below|";
    // A line of exactly one space is the exception to running on: "Heading" ends with one break
    // and the " " after it supplies the other two.
    QTest::newRow("break after a line without space: three") << 50 << "Heading|||text flows.|";
    QTest::newRow("quotes inside, run left open") << 60 << "Property of--|He said \"hello\" \"|";
}

void TextResourcesTest::joining()
{
    QFETCH(int, base);
    QFETCH(QString, joined);
    const TextResources text(Fixture);
    QCOMPARE(text.LoadTextBlock(base, Br), joined);
    QCOMPARE(text.LoadTextBlock(base, Br, TextResources::LineNumbers::Int16), joined);
}

void TextResourcesTest::joinsWithTheGivenLineBreak()
{
    const TextResources text(Fixture);
    QCOMPARE(text.LoadTextBlock(50, QStringLiteral("\r\n")), "Heading\r\n\r\n\r\ntext flows.\r\n");
}

void TextResourcesTest::blockLinesAsStored_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty block") << 10 << QStringList();
    QTest::newRow("near misses") << 20 << QStringList{"[end]", " [End]", "[End] ", "[END]"};
    QTest::newRow("kept as stored") << 50 << QStringList{"Heading", " ", "text ", "flows."};
    // The base need not be the start of a block: reading begins at whatever number is given.
    QTest::newRow("from inside a block") << 31 << QStringList{"  ", "on"};
    QTest::newRow("empty line kept") << 40 << QStringList{"above", "", "below"};
}

void TextResourcesTest::blockLinesAsStored()
{
    QFETCH(int, base);
    QFETCH(QStringList, lines);
    const TextResources text(Fixture);
    QCOMPARE(text.blockLines(base), lines);
}

void TextResourcesTest::missingNumbers()
{
    const TextResources text(Fixture);
    // find() tells a missing number (nullopt) from a stored empty line (41). LoadResString()
    // returns an empty string for a missing number, so there only the message shows the
    // difference.
    QCOMPARE(text.find(72), std::nullopt);
    QCOMPARE(text.find(41), QString());

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no line 72 in :/fixture/joining.txt"));
    QCOMPARE(text.LoadResString(72), QString());

    // A block without its terminator stops at the gap, as at "[End]", and says so.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("block 70 .* has no line 72"));
    QCOMPARE(text.LoadTextBlock(70, Br), "no end|");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("block 70 .* has no line 72"));
    QCOMPARE(text.blockLines(70), (QStringList{"no ", "end"}));
    // When the base itself is missing, the result is empty, without even a line break.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("block 5 .* has no line 5"));
    QCOMPARE(text.LoadTextBlock(5, Br), QString());
}

void TextResourcesTest::sixteenBitLineNumbers()
{
    const TextResources text(Fixture);
    QCOMPARE(text.LoadTextBlock(32766, Br), "a b c|");
    // Shelvex's numbers are 16-bit: the block cannot run past 32767.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("block 32766 .* runs past line number 32767"));
    QCOMPARE(text.LoadTextBlock(32766, Br, TextResources::LineNumbers::Int16), "a b ");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("block 32768 .* runs past"));
    QCOMPARE(text.LoadTextBlock(32768, Br, TextResources::LineNumbers::Int16), QString());
}

void TextResourcesTest::malformedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no quotes") << QByteArray("5 text");
    QTest::newRow("no number") << QByteArray("\"text\"");
    QTest::newRow("no blank after number") << QByteArray("5\"text\"");
    QTest::newRow("negative number") << QByteArray("-5 \"text\"");
    // The value exceeds a 32-bit int, whereas 32768 is a valid stored number.
    QTest::newRow("number too large") << QByteArray("99999999999 \"text\"");
    QTest::newRow("unclosed") << QByteArray("5 \"text ");
    QTest::newRow("lone quote inside") << QByteArray("5 \"say \"hi\" now\"");
    QTest::newRow("text after closing quote") << QByteArray("5 \"text\" ");
    QTest::newRow("indented entry") << QByteArray(" 5 \"text\"");
    QTest::newRow("tab inside text") << QByteArray("5 \"a\tb\"");
    // In UTF-8, E9 opens a three-byte sequence, but the closing quote follows it.
    QTest::newRow("invalid UTF-8") << QByteArray("5 \"caf\xE9\"");
}

void TextResourcesTest::malformedLines()
{
    QFETCH(QByteArray, line);
    testenv::WorkDir dir;
    const QString path = dir.file(QStringLiteral("bad.txt"));
    // The comment, the first entry and the blank line put the bad line fourth, which is why the
    // error must begin with "bad.txt:4: ". Comment and blank lines count in the numbering but are
    // no errors.
    testenv::writeFile(path, "# comment\n1 \"before\"\n\n" + line + "\n7 \"after\"\n");
    const TextResources text(path);
    // Registered after the constructor, so the message has to come from a later query; one logged
    // during construction would leave this expectation unmet and fail the test.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("bad.txt"));
    const QStringList errors = text.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("bad.txt:4: "), qPrintable(errors.first()));
    // The good lines around it still count; the bad one stores nothing.
    QCOMPARE(text.find(1), QStringLiteral("before"));
    QCOMPARE(text.find(7), QStringLiteral("after"));
    QCOMPARE(text.numbers(), (QList<int>{1, 7}));
}

void TextResourcesTest::duplicateNumberKeepsTheFirst()
{
    testenv::WorkDir dir;
    const QString path = dir.file(QStringLiteral("twice.txt"));
    // The CRLF endings must not count as text after the closing quote, or there would be more than
    // the one error for the repeated number.
    testenv::writeFile(path, "3 \"first\"\r\n3 \"second\"\r\n");
    const TextResources text(path);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("twice.txt:2: number 3 is stored twice"));
    QCOMPARE(text.errors().size(), 1);
    QCOMPARE(text.LoadResString(3), QStringLiteral("first"));
}

void TextResourcesTest::unreadableFile()
{
    const TextResources text(QStringLiteral(":/text/nowhere.txt"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(":/text/nowhere.txt: cannot read"));
    QCOMPARE(text.errors().size(), 1);
    // The object stays usable after a failed read and answers as if it held no lines.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no line 1000"));
    QCOMPARE(text.LoadResString(1000), QString());
}

RT_TEST_MAIN(TextResourcesTest)
#include "tst_textresources.moc"
