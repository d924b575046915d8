#include "TestEnv.h"
#include "TextResources.h"

#include <QApplication>

using rt::TextResources;

namespace {
const QString ShelvexText = QStringLiteral(":/text/shelvex.txt");
const QString CrLf = QStringLiteral("\r\n");
} // namespace

class ShelvexTextTest : public QObject
{
    Q_OBJECT

private slots:
    void everyLineParses_data();
    void everyLineParses();
    void workedExampleOfPrintingOptions();
};

void ShelvexTextTest::everyLineParses_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("shelvex.txt") << ShelvexText;
#ifdef HAVE_CATALOG_TEXT
    QTest::newRow("catalog.txt") << QStringLiteral(":/text/catalog.txt");
#endif
}

// Read from the program's own compiled-in resource, so this also shows that linking the
// static resource library registers it.
void ShelvexTextTest::everyLineParses()
{
    QFETCH(QString, path);
    const TextResources text(path);
    QCOMPARE(text.errors(), QStringList());
    QVERIFY(!text.numbers().isEmpty());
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
    QVERIFY2(joined.endsWith(ending), qPrintable(joined.right(200)));
    QVERIFY(!joined.contains(QStringLiteral("[End]")));
}

RT_TEST_MAIN(ShelvexTextTest)
#include "tst_shelvextext.moc"
