// Moving a library in: shelvex-tool's import of a generated Goodreads export, its characters
// Windows-1252 lacks transliterated, against reading and parsing the same file with libcsv.

#include "bench/Bench.h"

#include "tool/ShelvexTool.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

volatile long g_sink = 0;

const char *const ExportFile = "goodreads_library_export.csv";
// A folder of its own: the import's collection, and what the store keeps beside it (the
// history, the copy of what an import replaced), apart from the benchmark's collection.
const char *const ImportFolder = "import";
const char *const ImportData = "import/Shelvex.Dat";

// The mix of scripts, of every ten books: six Western European (ASCII and the accents
// Windows-1252 holds), one Central European (Č, Ł, ő), one Greek, one Cyrillic, one
// Japanese (kana and Han); every book but the Western ones needs transliteration.
struct Script
{
    const char *titles[4];
    const char *authors[3];
};
const Script Scripts[] = {
    {{"The Garden of Forking Paths", "Cien años de soledad", "Les Misérables", "Der Zauberberg"},
     {"Jorge Luis Borges", "Gabriel García Márquez", "Thomas Mann"}},
    {{"Válka s mloky", "Lalka", "Sátántangó", "Quo vadis"},
     {"Karel Čapek", "Bolesław Prus", "Krasznahorkai László"}},
    {{"Ἰλιάς", "Οδύσσεια", "Ο Καπετάν Μιχάλης", "Αναφορά στον Γκρέκο"},
     {"Ὅμηρος", "Νίκος Καζαντζάκης", "Γιώργος Σεφέρης"}},
    {{"Война и мир", "Мастер и Маргарита", "Преступление и наказание", "Доктор Живаго"},
     {"Лев Толстой", "Михаил Булгаков", "Фёдор Достоевский"}},
    {{"ノルウェイの森", "こころ", "雪国", "人間失格"}, {"村上 春樹", "夏目 漱石", "川端 康成"}},
};
const int ScriptOfTen[10] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
const char *const Shelves[] = {"science-fiction", "history", "classics", "poetry", "mystery", "to-read"};

QByteArray quoted(const QByteArray &cell)
{
    if (!cell.contains(',') && !cell.contains('"') && !cell.contains('\n'))
        return cell;
    QByteArray q = cell;
    q.replace("\"", "\"\"");
    return '"' + q + '"';
}

// A Goodreads library export of `books` rows, as Goodreads writes it: 24 columns, ISBNs in
// their spreadsheet guard, reviews in HTML. A fixed seed: every run reads the same file.
QByteArray goodreadsExport(int books)
{
    QRandomGenerator random(27);
    QByteArray out =
        "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,"
        "Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,"
        "Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,"
        "Private Notes,Read Count,Owned Copies\r\n";
    for (int b = 0; b < books; ++b) {
        const Script &s = Scripts[ScriptOfTen[b % 10]];
        const QByteArray title = QByteArray(s.titles[random.bounded(4)]) + ' ' + QByteArray::number(b);
        const QByteArray author = s.authors[random.bounded(3)];
        const QByteArray isbn = QByteArray::number(9780000000000LL + b);
        const QByteArray shelf = Shelves[random.bounded(6)];
        QByteArray review;
        if (random.bounded(3) == 0)
            review = "Read it in <i>one</i> sitting.<br/><br/>Worth &amp; more, book " +
                     QByteArray::number(b) + '.';
        const QList<QByteArray> cells = {QByteArray::number(100000 + b),
                                         title,
                                         author,
                                         QByteArray(),
                                         QByteArray(),
                                         "=\"" + isbn.mid(3, 10) + "\"",
                                         "=\"" + isbn + "\"",
                                         QByteArray::number(random.bounded(6)),
                                         "4.02",
                                         "Penguin Books",
                                         "Paperback",
                                         QByteArray::number(100 + random.bounded(900)),
                                         QByteArray::number(1950 + random.bounded(70)),
                                         QByteArray::number(1800 + random.bounded(200)),
                                         "2021/03/14",
                                         "2020/11/02",
                                         shelf + ", read",
                                         shelf + " (#1), read (#2)",
                                         "read",
                                         review,
                                         QByteArray(),
                                         QByteArray(),
                                         "1",
                                         "1"};
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                out += ',';
            out += quoted(cells[c]);
        }
        out += "\r\n";
    }
    return out;
}

void writeExport(int books)
{
    QFile f(QString::fromLatin1(ExportFile));
    if (!f.open(QIODevice::WriteOnly) || f.write(goodreadsExport(books)) < 0)
        std::fprintf(stderr, "shelvex_bench: cannot write %s\n", ExportFile);
}

void importExport()
{
    static std::FILE *devNull = std::fopen("/dev/null", "w");
    const int code = shelvex::tool::run({QStringLiteral("--data"), QString::fromLatin1(ImportData),
                                         QStringLiteral("import"), QStringLiteral("--unstorable"),
                                         QStringLiteral("transliterate"), QString::fromLatin1(ExportFile)},
                                        shelvex::FileSystem::real(), devNull, devNull);
    if (code != 0)
        reportProblem(QStringLiteral("the import of %1 failed (exit code %2)")
                          .arg(QLatin1String(ExportFile))
                          .arg(code));
    g_sink = code;
}

// The floor: the file read with read(2) and parsed by libcsv, each field and row counted.
void parseExport()
{
    const int fd = ::open(ExportFile, O_RDONLY | O_CLOEXEC);
    QByteArray bytes;
    char buffer[1 << 16];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    long counts[2] = {0, 0};
    auto field = [](void *, size_t length, void *c) { static_cast<long *>(c)[0] += long(length) + 1; };
    auto row = [](int, void *c) { ++static_cast<long *>(c)[1]; };
    csv_parse(&parser, bytes.constData(), size_t(bytes.size()), field, row, counts);
    csv_fini(&parser, field, row, counts);
    csv_free(&parser);
    g_sink = counts[0] + counts[1];
}

} // namespace

void addImportFigures()
{
    // Into an empty collection, as a user moving in has: each run starts without one. The import
    // runs on every core it may use and its floor on one, so the ratio depends on the cores: the
    // verdict is taken on four, and the figure on all of them is reported beside it.
    const auto figure = [](const char *key, int cores) {
        Figure f;
        f.key = QLatin1String(key);
        f.floorName = QStringLiteral("read + parse the same file with libcsv");
        f.ourRun = [](const Collection &c) {
            writeExport(c.books);
            return Timed{[] {
                             QDir(QString::fromLatin1(ImportFolder)).removeRecursively();
                             QDir().mkdir(QString::fromLatin1(ImportFolder));
                         },
                         [] { importExport(); }};
        };
        f.floorRun = [](const Collection &c) {
            writeExport(c.books);
            return Timed{{}, [] { parseExport(); }};
        };
        f.cores = cores;
        f.runs = 5;
        return f;
    };
    Figure onFour = figure("import", 4);
    onFour.name = QStringLiteral("import a Goodreads export, 4 in 10 transliterated (shelvex-tool import), "
                                 "on 4 cores");
    onFour.ratioTarget = 3;
    addFigure(std::move(onFour));
    Figure onAll = figure("importall", 0);
    onAll.name = QStringLiteral("the same import on every core this process may use");
    addFigure(std::move(onAll));
}

} // namespace bench
