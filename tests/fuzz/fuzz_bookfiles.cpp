// Fuzz target: shelvex-tool's readers of exported books, CSV and JSON, and the import of what
// they read, on any bytes a file to import may hold.
//
// Input: byte 0 chooses the format (bit 0: JSON), whether import may cut long fields
// (bit 1), and whether the file is read as a source of any kind, recognised from its bytes
// (bit 2), its unstorable characters transliterated (bit 3); the rest is the file.

#include "tests/fuzz/FuzzCheck.h"

#include "import/BookRows.h"
#include "import/FileFormats.h"
#include "import/Sources.h"

#include <QtGlobal>

using namespace shelvex;
using namespace shelvex::tool;

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool json = data[0] & 1;
    const bool truncate = data[0] & 2;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const RowRules rules{truncate, (data[0] & 8) ? Unstorable::Transliterate : Unstorable::Refuse, false};
    if (data[0] & 4) {
        for (const Row &row : readSource(file, ReadOptions()).rows)
            FUZZ_CHECK(importRow(row, rules).record().Title.text().size() == BookRecord::TitleWidth);
        return 0;
    }
    const ReadResult read = json ? readJson(file) : readCsv(file);
    // A file that cannot be read gives errors and no rows.
    if (!read.errors.empty() && read.rows.empty())
        FUZZ_CHECK(!read.errors.front().text.isEmpty());

    // Every book that imports without a problem is exported and read back unchanged.
    std::vector<QStringList> books;
    for (const Row &row : read.rows) {
        FUZZ_CHECK(row.fields.size() <= BookRecord::FieldCount);
        const ImportedBook imported = importRow(row, rules);
        if (imported.problems.isEmpty())
            books.push_back(exportFields(imported.record()));
    }
    if (books.empty())
        return 0;
    const QByteArray written = json ? writeJson(books) : writeCsv(books);
    const ReadResult again = json ? readJson(written) : readCsv(written);
    FUZZ_CHECK(again.errors.empty());
    FUZZ_CHECK(again.rows.size() == books.size());
    for (size_t i = 0; i < books.size(); ++i) {
        const ImportedBook back = importRow(again.rows[i], RowRules());
        FUZZ_CHECK(back.problems.isEmpty());
        FUZZ_CHECK(exportFields(back.record()) == books[i]);
    }
    return 0;
}
