// shelvex_bench: times the product's own code paths (the store, the main window offscreen,
// the whole program as a process) against the machine's floor for the same work, measured in
// the same run, at 1,000, 8,000 and 32,000 books. Not a test: it prints a table, writes a
// JSON file and asserts nothing.
//
//   shelvex_bench [--quick] [--books 1000,8000] [--runs N] [--only key,key] [--json FILE] [--keep]
//
// --quick: 1,000 books and 5 runs, a few seconds (CI runs it so that the benchmark cannot rot).
// --pinned N: the benchmark keeps itself on N cores; it starts itself so for a figure whose
// verdict is taken on a fixed count of cores.

#include "bench/Bench.h"
#include "bench/Generator.h"
#include "bench/Report.h"

#include "collection/basShelvex.h"
#include "collection/store/DataStore.h"
#include "collection/window/frmMainPage.h"
#include "runtime/Events.h"
#include "runtime/Units.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {
void addListFigures();
void addStoreFigures();
void addProcessFigures();
void addPrintFigures();
void addImportFigures();
} // namespace bench

namespace {

struct Options
{
    std::vector<int> books{1000, 8000, 32000};
    int runs = 11;
    bool runsGiven = false; // by --runs or --quick: every figure runs that often
    QStringList only;
    QString json = QStringLiteral("shelvex-bench.json");
    bool keep = false; // the scratch folder stays, for a look at what the runs wrote
    int pinned = 0;    // --pinned N: this is the process of a figure timed on N cores
};

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QString value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (arg == QLatin1String("--quick")) {
            o.books = {1000};
            o.runs = 5;
            o.runsGiven = true;
        } else if (arg == QLatin1String("--keep")) {
            o.keep = true;
        } else if (arg == QLatin1String("--books") && !value.isEmpty()) {
            o.books.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                o.books.push_back(n.toInt());
            ++i;
        } else if (arg == QLatin1String("--runs") && !value.isEmpty()) {
            o.runs = std::max(5, value.toInt()); // a median of fewer says little
            o.runsGiven = true;
            ++i;
        } else if (arg == QLatin1String("--only") && !value.isEmpty()) {
            o.only = value.split(QLatin1Char(','));
            ++i;
        } else if (arg == QLatin1String("--pinned") && value.toInt() > 0) {
            o.pinned = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--json") && !value.isEmpty()) {
            o.json = QDir::current().absoluteFilePath(value);
            ++i;
        } else {
            std::fprintf(stderr, "usage: shelvex_bench [--quick] [--books N,N] [--runs N] [--only key,key] "
                                 "[--json FILE] [--keep]\n");
            std::exit(2);
        }
    }
    return o;
}

// A folder of its own for the whole run, before Qt starts: the runtime and settings folders
// every start of the program needs (an owner name already stored, so no prompt waits), a
// print folder, and the working folder the collections are written to.
QString prepareScratch()
{
    QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/shelvex-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("shelvex_bench: mkdtemp");
        std::exit(1);
    }
    const QString root = QFile::decodeName(tmpl);
    const auto folder = [&root](const char *name, mode_t mode) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return QFile::encodeName(path);
    };
    qputenv("XDG_RUNTIME_DIR", folder("runtime", 0700));
    qputenv("XDG_CONFIG_HOME", folder("config", 0755));
    qputenv("SHELVEX_PRINT_DIR", folder("print", 0755));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QDir().mkpath(root + QStringLiteral("/config/Varrow Software"));
    QFile conf(root + QStringLiteral("/config/Varrow Software/Shelvex.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[General]\nOwnerName=Bench Owner\n");
    if (::chdir(folder("work", 0755).constData()) != 0) {
        std::perror("shelvex_bench: chdir");
        std::exit(1);
    }
    return root;
}

// The categories the program offers in its category box, from the window itself.
QStringList programCategories()
{
    // Never shown: on no collection it would open the new-user overview and wait.
    shelvex::basShelvex program;
    const shelvex::frmMainPage page(program);
    QStringList list;
    for (int i = 0; i < page.comboCategory->count(); ++i)
        list << page.comboCategory->itemText(i);
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    // Before any thread starts: each one started later runs on these cores too.
    if (options.pinned > 0)
        bench::pinToCores(options.pinned);
    const QString scratch = prepareScratch();
    shelvex::DataStore::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    rt::setUpLook();

    bench::addListFigures();
    bench::addPrintFigures();
    bench::addImportFigures();
    bench::addStoreFigures();
    bench::addProcessFigures();

    const bench::Machine machine = bench::thisMachine();
    std::printf("shelvex_bench: %d cores (%d usable by this process), %s, Qt %s\n", machine.cores,
                machine.usable, qPrintable(machine.cpu), qPrintable(machine.qt));
    std::printf("Each figure: the median of %d runs (unless the table says otherwise) after one untimed\n"
                "warm-up, with its smallest and largest; the floor is measured in turn with ours, run for\n"
                "run, on the same file. Scratch folder: %s\n",
                options.runs, qPrintable(scratch));

    const QStringList categories = programCategories();
    std::vector<bench::Result> results;
    for (int books : options.books) {
        const bench::Collection collection = bench::generateCollection(books, categories);
        for (const bench::Figure &f : bench::figures()) {
            if (!options.only.isEmpty() && !options.only.contains(f.key))
                continue;
            const int runs = f.runs && !options.runsGiven ? f.runs : options.runs;
            bench::Samples s;
            if (f.cores > 0 && options.pinned == 0)
                s = bench::sampleOnCores(f, {QStringLiteral("--books"), QString::number(books),
                                             QStringLiteral("--runs"), QString::number(runs)});
            else if (f.ourRun)
                s = bench::sampleInTurn(f, collection, runs);
            else
                s.ours = f.ours(collection, runs);
            results.push_back(bench::judge(f, books, bench::statsOf(s.ours), bench::statsOf(s.floor)));
            if (f.detail)
                results.back().detail = f.detail(collection);
            if (f.cores > 0)
                results.back().detail = QStringLiteral("timed in a process of its own on %1 of the %2 cores")
                                            .arg(std::min(f.cores, machine.usable))
                                            .arg(machine.usable);
            bench::restoreCollection(collection);
        }
        bench::printTable(results, books,
                          QStringLiteral("%1 bytes; %2 hold \"garden\"")
                              .arg(collection.pristine.size())
                              .arg(collection.gardenBooks));
        std::fflush(stdout);
    }
    bench::printGrowth(results);
    bench::printSummary(results);
    if (bench::writeJson(options.json, machine, options.runs, results))
        std::printf("\nJSON: %s\n", qPrintable(options.json));
    else
        std::fprintf(stderr, "shelvex_bench: cannot write %s\n", qPrintable(options.json));

    for (const bench::Result &r : results)
        if (r.verdict == QLatin1String("FAILED"))
            bench::reportProblem(
                QStringLiteral("%1 at %2 books: no run succeeded").arg(r.figure->key).arg(r.books));
    for (const QString &problem : bench::problems())
        std::fprintf(stderr, "shelvex_bench: PROBLEM: %s\n", qPrintable(problem));

    QDir::setCurrent(QDir::tempPath());
    if (!options.keep)
        QDir(scratch).removeRecursively();
    return bench::problems().isEmpty() ? 0 : 1;
}
