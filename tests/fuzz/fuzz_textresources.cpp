// Fuzz target: the loader of the numbered text resources and the block joining, on any
// bytes a resource file may hold.

#include "tests/fuzz/FuzzCheck.h"

#include "runtime/TextResources.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <unistd.h>

namespace {

QString g_path;
QString g_again;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// A malformed line is reported on the terminal; thousands of them are only noise here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *folder = fuzzScratchFolder("fuzz_textresources");
    g_path = QString::fromLocal8Bit(folder) + QStringLiteral("/fuzz.txt");
    g_again = QString::fromLocal8Bit(folder) + QStringLiteral("/again.txt");
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeFile(g_path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const rt::TextResources text(g_path);
    const QList<int> numbers = text.numbers();
    const QString lineBreak = QStringLiteral("\r\n");

    // Every stored line, written out again in the file's own form, loads back the same.
    QByteArray again;
    for (int n : numbers) {
        const auto line = text.find(n);
        FUZZ_CHECK(line.has_value());
        for (QChar c : *line)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);
        QString quoted = *line;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        again += QByteArray::number(n) + " \"" + quoted.toUtf8() + "\"\n";
    }
    writeFile(g_again, again);
    const rt::TextResources reloaded(g_again);
    FUZZ_CHECK(reloaded.errors().isEmpty());
    FUZZ_CHECK(reloaded.numbers() == numbers);
    for (int n : numbers)
        FUZZ_CHECK(reloaded.find(n) == text.find(n));

    // A block from any stored number ends (at "[End]", a missing number or the end of the
    // range), and its joined text is its lines joined one by one.
    int blocks = 0;
    for (int n : numbers) {
        if (++blocks > 32)
            break;
        const QStringList lines = text.blockLines(n);
        QString joined;
        for (const QString &line : lines) {
            FUZZ_CHECK(!rt::TextResources::isTerminator(line));
            joined += rt::TextResources::joinPiece(line, lineBreak);
        }
        FUZZ_CHECK(text.LoadTextBlock(n, lineBreak) == joined);
        text.LoadTextBlock(n, lineBreak, rt::TextResources::LineNumbers::Int16);
        text.LoadResString(n);
    }
    text.LoadResString(-1);
    return 0;
}
