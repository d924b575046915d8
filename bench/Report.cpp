/*
 * Turns the samples of a figure and its floor into a verdict, then puts the results out as text
 * tables on stdout and as JSON. judge() makes one Result for one figure at one size; the printers
 * and writeJson() only read a list of these. Each Result points to its Figure instead of copying
 * it, so the figures must stay in place until the last report is written. The growth table also
 * relies on the order of the list: results of smaller collections have to come before those of
 * larger ones.
 */
#include "bench/Report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <map>
#include <sched.h>
#include <thread>

namespace bench {

namespace {

// Keeps about three significant digits: 123.4 gives 123, 12.34 gives 12.3 and 1.234 gives 1.23.
// The branch is chosen before rounding, so 99.96 comes out as 100.0.
QString number(double v)
{
    return v >= 100  ? QString::number(v, 'f', 0)
           : v >= 10 ? QString::number(v, 'f', 1)
                     : QString::number(v, 'f', 2);
}

// The locale is fixed so that 32000 reads 32,000 whatever the user's settings.
QString books(int n)
{
    return QLocale(QLocale::English).toString(n);
}

// How much the kind of work lets a figure grow from `from` books to `to`; empty where a
// fixed part makes that no one number.
QString expectedGrowth(Growth g, int from, int to)
{
    // The cast keeps the fraction that an integer division would drop; `from` must not be zero.
    const double n = double(to) / from;
    switch (g) {
    case Growth::Constant:
        return QStringLiteral("~1x");
    case Growth::NLogN:
        // The base of the logarithm cancels out. From 2,000 to 32,000 books n is 16 and the
        // logarithms are 10.37 and 7.60, which gives ~21.8x. A `from` of 1 would divide by log(1),
        // which is zero.
        return QStringLiteral("~%1x").arg(n * std::log(double(to)) / std::log(double(from)), 0, 'f', 1);
    case Growth::FixedAndLinear:
        return QString();
    case Growth::Linear:
        break;
    }
    return QStringLiteral("~%1x").arg(n, 0, 'f', 1);
}

QString workName(Growth g)
{
    switch (g) {
    case Growth::Constant:
        return QStringLiteral("constant");
    case Growth::NLogN:
        return QStringLiteral("n log n");
    case Growth::FixedAndLinear:
        return QStringLiteral("fixed + linear");
    case Growth::Linear:
        break;
    }
    return QStringLiteral("linear");
}

// The printed tables stay within this many columns; the JSON file keeps every figure.
constexpr int Width = 100;

// `text` broken into lines of at most Width columns at spaces, each starting with `indent`,
// the first with `first` in place of the indent.
QString wrapped(const QString &first, const QString &indent, const QString &text)
{
    QStringList lines;
    QString line = first;
    // True while the line holds nothing but indentation. The next word then follows without a
    // space, and is never moved to a new line: a word too long for Width stands on a line of its
    // own, uncut, with no blank line before it.
    bool empty = first.trimmed().isEmpty();
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word, so a line may reach exactly Width columns.
        if (!empty && line.size() + 1 + word.size() > Width) {
            lines << line;
            line = indent;
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    lines << line;
    return lines.join(u'\n');
}

QString spread(const Stats &s, const QString &unit)
{
    return QStringLiteral("%1 [%2 - %3] %4").arg(number(s.median), number(s.min), number(s.max), unit);
}

QJsonObject statsJson(const Stats &s)
{
    QJsonArray samples;
    for (double v : s.samples)
        samples.append(v);
    return {{QStringLiteral("median"), s.median},
            {QStringLiteral("min"), s.min},
            {QStringLiteral("max"), s.max},
            {QStringLiteral("samples"), samples}};
}

} // namespace

// The samples are taken by value and moved into the result. A floor without samples, or with a
// median of zero, leaves the ratio as Result initialises it, so there is no division by zero.
Result judge(const Figure &f, int n, Stats ours, Stats floor)
{
    Result r;
    r.figure = &f;
    r.books = n;
    r.ours = std::move(ours);
    r.floor = std::move(floor);
    if (!r.floor.samples.empty() && r.floor.median > 0)
        r.ratio = r.ours.median / r.floor.median;
    // A ratio target takes precedence over a value target, here and in the verdict below. The
    // limits differ: a ratio equal to its target passes, while a value must stay below its own, as
    // the "<" in the text says. The target is filled in at every size, even where no verdict is
    // given.
    if (f.ratioTarget > 0)
        r.target = QStringLiteral("%1x").arg(f.ratioTarget, 0, 'f', 1);
    else if (f.valueTarget > 0)
        r.target = QStringLiteral("<%1 %2").arg(f.valueTarget).arg(f.unit);
    // The targets apply at 32,000 books only: below, fixed costs (a window's paint, a
    // process's start) weigh more, and a verdict there would judge what no target asks.
    if (r.ours.samples.empty())
        r.verdict = QStringLiteral("FAILED");
    else if (n != TargetBooks)
        r.verdict = QStringLiteral("-");
    else if (f.ratioTarget > 0)
        r.verdict = r.ratio <= f.ratioTarget ? QStringLiteral("PASS") : QStringLiteral("MISS");
    else if (f.valueTarget > 0)
        r.verdict = r.ours.median < f.valueTarget ? QStringLiteral("PASS") : QStringLiteral("MISS");
    return r;
}

Machine thisMachine()
{
    Machine m;
    m.cores = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than the machine has, for
    // example under taskset. If the call fails, the full count stands in.
    m.usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : m.cores;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        // The dot does not match a line break, so the capture ends with the line, and only the
        // first processor's entry is used. Where cpuinfo has no such line, cpu stays as it was.
        const auto found = QRegularExpression(QStringLiteral("model name\\s*:\\s*(.*)"))
                               .match(QString::fromLatin1(info.readAll()));
        if (found.hasMatch())
            m.cpu = found.captured(1).trimmed();
    }
    // qVersion() names the Qt library loaded at run time, not the one compiled against.
    m.qt = QString::fromLatin1(qVersion());
    return m;
}

void printTable(const std::vector<Result> &results, int n, const QString &about)
{
    const bool judged = n == TargetBooks;
    std::printf("\n%s\n", qPrintable(wrapped(QStringLiteral("%1 books").arg(books(n)), QStringLiteral("  "),
                                             QStringLiteral("(%1)").arg(about))));
    if (!judged)
        std::printf("  No verdicts here: the targets apply at %s books.\n", qPrintable(books(TargetBooks)));
    std::printf("  %-9s %4s  %-25s  %-25s  %6s", "figure", "runs", "ours: median [min - max]",
                "floor: median [min - max]", "ratio");
    // The short format has no place for the two arguments; printf evaluates and ignores them.
    std::printf(judged ? "  %8s  %s\n" : "\n", "target", "verdict");
    // Names and details are too long for the columns, so they are gathered here and printed below
    // the finished table.
    QStringList legend;
    for (const Result &r : results) {
        if (r.books != n)
            continue;
        const Figure &f = *r.figure;
        const QString floor =
            r.floor.samples.empty() ? QStringLiteral("(reported alone)") : spread(r.floor, f.unit);
        const QString ratio =
            r.ratio > 0 ? QStringLiteral("%1x").arg(r.ratio, 0, 'f', 2) : QStringLiteral("-");
        std::printf("  %-9s %4zu  %25s  %25s  %6s", qPrintable(f.key), r.ours.samples.size(),
                    qPrintable(spread(r.ours, f.unit)), qPrintable(floor), qPrintable(ratio));
        if (judged)
            std::printf("  %8s  %s", qPrintable(r.target), qPrintable(r.verdict));
        std::printf("\n");
        // Two spaces, the key, a colon and a space: for "sort" that is 8 columns, so continuation
        // lines start under the first word of the name. The seven spaces added for the floor do
        // the same for "floor:" and its space.
        const QString indent(f.key.size() + 4, u' ');
        legend << wrapped(QStringLiteral("  %1:").arg(f.key), indent, f.name);
        if (!f.floorName.isEmpty())
            legend << wrapped(indent + QStringLiteral("floor:"), indent + QStringLiteral("       "),
                              f.floorName);
        if (!r.detail.isEmpty())
            legend << wrapped(indent, indent, r.detail);
    }
    std::printf("%s\n", qPrintable(legend.join(QLatin1Char('\n'))));
}

void printGrowth(const std::vector<Result> &results)
{
    // The map sorts by key, so `order` keeps the sequence in which the figures first appeared. The
    // pointers lead into `results`, which must not change meanwhile.
    std::map<QString, std::vector<const Result *>> byFigure;
    std::vector<QString> order;
    std::vector<int> sizes;
    for (const Result &r : results) {
        auto &list = byFigure[r.figure->key];
        if (list.empty())
            order.push_back(r.figure->key);
        list.push_back(&r);
        if (std::find(sizes.begin(), sizes.end(), r.books) == sizes.end())
            sizes.push_back(r.books);
    }
    // Growth needs two sizes to compare.
    if (sizes.size() < 2)
        return;
    // The last step too: at the smallest size a fixed cost (a window's paint, a process's
    // start, an fsync) can hide how the work itself grows.
    const bool lastStep = sizes.size() > 2;
    std::printf("\nGrowth with the collection: our medians, how much they grew (the floor's growth in\n"
                "brackets) and how much the kind of work would let them grow\n");
    std::printf("  %-9s", "figure");
    for (int n : sizes)
        std::printf(" %8s", qPrintable(books(n)));
    const auto span = [](int from, int to) { return QStringLiteral("%1 -> %2").arg(books(from), books(to)); };
    std::printf("  %-21s", qPrintable(span(sizes.front(), sizes.back())));
    if (lastStep)
        std::printf(" %-21s", qPrintable(span(sizes[sizes.size() - 2], sizes.back())));
    std::printf(" %s\n", "work");
    const auto growth = [](const Result &from, const Result &to) {
        QString g = QStringLiteral("%1x").arg(to.ours.median / from.ours.median, 0, 'f', 1);
        if (!from.floor.samples.empty())
            g += QStringLiteral(" (%1x)").arg(to.floor.median / from.floor.median, 0, 'f', 1);
        // The growth is padded on the right to 14 columns, so that the expected growth after it
        // lines up; with a space and a text such as ~21.8x this fills the 21 columns of the
        // heading.
        return QStringLiteral("%1 %2").arg(g, -14).arg(
            expectedGrowth(from.figure->growth, from.books, to.books));
    };
    for (const QString &key : order) {
        const auto &list = byFigure[key];
        // Columns are matched by position, so a figure lacking a result at one of the sizes is
        // left out; otherwise its values would stand under the wrong heading.
        if (list.size() != sizes.size())
            continue;
        std::printf("  %-9s", qPrintable(key));
        for (const Result *r : list)
            std::printf(" %8s",
                        qPrintable(QStringLiteral("%1 %2").arg(number(r->ours.median), r->figure->unit)));
        std::printf("  %-21s", qPrintable(growth(*list.front(), *list.back())));
        if (lastStep)
            std::printf(" %-21s", qPrintable(growth(*list[list.size() - 2], *list.back())));
        std::printf(" %s\n", qPrintable(workName(list.front()->figure->growth)));
    }
}

void printSummary(const std::vector<Result> &results)
{
    // With no results this stays 0, which ends in the message that there are no verdicts.
    int largest = 0;
    for (const Result &r : results)
        largest = std::max(largest, r.books);
    if (largest != TargetBooks) {
        std::printf("\nNo verdicts: the targets apply at %s books\n", qPrintable(books(TargetBooks)));
        return;
    }
    std::printf("\nVerdicts at %s books (\"-\": the figure has no target)\n", qPrintable(books(largest)));
    for (const Result &r : results)
        if (r.books == largest)
            std::printf("%s\n", qPrintable(wrapped(
                                    QStringLiteral("  %1  %2").arg(r.verdict, -6).arg(r.figure->key, -9),
                                    QString(19, u' '), r.figure->name)));
}

bool writeJson(const QString &path, const Machine &machine, int runs, const std::vector<Result> &results)
{
    QJsonArray figures;
    for (const Result &r : results) {
        const Figure &f = *r.figure;
        // The runs given here are the samples really taken, which can differ from the defaultRuns
        // below. Values go in unrounded, unlike in the tables.
        QJsonObject o{{QStringLiteral("key"), f.key},
                      {QStringLiteral("name"), f.name},
                      {QStringLiteral("books"), r.books},
                      {QStringLiteral("unit"), f.unit},
                      {QStringLiteral("runs"), qint64(r.ours.samples.size())},
                      {QStringLiteral("ours"), statsJson(r.ours)},
                      {QStringLiteral("target"), r.target},
                      {QStringLiteral("verdict"), r.verdict}};
        if (!r.detail.isEmpty())
            o.insert(QStringLiteral("detail"), r.detail);
        // A figure measured alone has no floor keys at all, so a reader of the file must test for
        // them.
        if (!r.floor.samples.empty()) {
            o.insert(QStringLiteral("floorName"), f.floorName);
            o.insert(QStringLiteral("floor"), statsJson(r.floor));
            o.insert(QStringLiteral("ratio"), r.ratio);
        }
        figures.append(o);
    }
    const QJsonObject root{
        {QStringLiteral("machine"), QJsonObject{{QStringLiteral("cores"), machine.cores},
                                                {QStringLiteral("usableCores"), machine.usable},
                                                {QStringLiteral("cpu"), machine.cpu},
                                                {QStringLiteral("qt"), machine.qt}}},
        {QStringLiteral("defaultRuns"), runs},
        {QStringLiteral("targetBooks"), TargetBooks},
        {QStringLiteral("figures"), figures}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write() returns -1 on an error, so that counts as failure too.
    return file.write(QJsonDocument(root).toJson()) > 0;
}

} // namespace bench
