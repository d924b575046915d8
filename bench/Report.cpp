#include "Report.h"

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

QString number(double v)
{
    return v >= 100  ? QString::number(v, 'f', 0)
           : v >= 10 ? QString::number(v, 'f', 1)
                     : QString::number(v, 'f', 2);
}

QString books(int n)
{
    return QLocale(QLocale::English).toString(n);
}

QString expected(Growth g, int from, int to)
{
    const double n = double(to) / from;
    switch (g) {
    case Growth::Constant:
        return QStringLiteral("~1x constant");
    case Growth::NLogN:
        return QStringLiteral("~%1x n log n")
            .arg(n * std::log(double(to)) / std::log(double(from)), 0, 'f', 1);
    case Growth::FixedAndLinear:
        return QStringLiteral("fixed + linear");
    case Growth::Linear:
        break;
    }
    return QStringLiteral("~%1x linear").arg(n, 0, 'f', 1);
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

Result judge(const Figure &f, int n, Stats ours, Stats floor)
{
    Result r;
    r.figure = &f;
    r.books = n;
    r.ours = std::move(ours);
    r.floor = std::move(floor);
    if (!r.floor.samples.empty() && r.floor.median > 0)
        r.ratio = r.ours.median / r.floor.median;
    if (r.ours.samples.empty()) {
        r.verdict = QStringLiteral("FAILED");
    } else if (f.ratioTarget > 0) {
        r.target = QStringLiteral("%1x").arg(f.ratioTarget, 0, 'f', 1);
        r.verdict = r.ratio <= f.ratioTarget ? QStringLiteral("PASS") : QStringLiteral("MISS");
    } else if (f.valueTarget > 0) {
        r.target = QStringLiteral("<%1 %2").arg(f.valueTarget).arg(f.unit);
        r.verdict = r.ours.median < f.valueTarget ? QStringLiteral("PASS") : QStringLiteral("MISS");
    }
    // The targets apply at 32,000 books: below, the verdict is only a hint (fixed costs, a
    // window's paint, weigh more there).
    if (n != TargetBooks && (r.verdict == QLatin1String("PASS") || r.verdict == QLatin1String("MISS")))
        r.verdict = r.verdict.toLower();
    return r;
}

Machine thisMachine()
{
    Machine m;
    m.cores = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    m.usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : m.cores;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        const auto found = QRegularExpression(QStringLiteral("model name\\s*:\\s*(.*)"))
                               .match(QString::fromLatin1(info.readAll()));
        if (found.hasMatch())
            m.cpu = found.captured(1).trimmed();
    }
    m.qt = QString::fromLatin1(qVersion());
    return m;
}

void printTable(const std::vector<Result> &results, int n, const QString &about)
{
    std::printf("\n%s books (%s)\n", qPrintable(books(n)), qPrintable(about));
    std::printf("  %-9s %4s %28s   %28s  %6s  %8s  %s\n", "figure", "runs", "ours: median [min - max]",
                "floor: median [min - max]", "ratio", "target", "result");
    QStringList legend;
    for (const Result &r : results) {
        if (r.books != n)
            continue;
        const Figure &f = *r.figure;
        const QString ours = QStringLiteral("%1 [%2 - %3] %4")
                                 .arg(number(r.ours.median), number(r.ours.min), number(r.ours.max), f.unit);
        const QString floor = r.floor.samples.empty() ? QStringLiteral("(reported alone)")
                                                      : QStringLiteral("%1 [%2 - %3] %4")
                                                            .arg(number(r.floor.median), number(r.floor.min),
                                                                 number(r.floor.max), f.unit);
        const QString ratio =
            r.ratio > 0 ? QStringLiteral("%1x").arg(r.ratio, 0, 'f', 2) : QStringLiteral("-");
        std::printf("  %-9s %4zu %28s   %28s  %6s  %8s  %s\n", qPrintable(f.key), r.ours.samples.size(),
                    qPrintable(ours), qPrintable(floor), qPrintable(ratio), qPrintable(r.target),
                    qPrintable(r.verdict));
        legend << QStringLiteral("  %1: %2%3")
                      .arg(f.key, f.name,
                           f.floorName.isEmpty() ? QString()
                                                 : QStringLiteral("\n  %1  floor: %2")
                                                       .arg(QString(f.key.size(), u' '), f.floorName));
        if (!r.detail.isEmpty())
            legend << QStringLiteral("  %1  %2").arg(QString(f.key.size(), u' '), r.detail);
    }
    std::printf("%s\n", qPrintable(legend.join(QLatin1Char('\n'))));
}

void printGrowth(const std::vector<Result> &results)
{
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
    if (sizes.size() < 2)
        return;
    // The last step too: at the smallest size a fixed cost (a window's paint, a process's
    // start, an fsync) can hide how the work itself grows.
    const bool lastStep = sizes.size() > 2;
    std::printf("\nGrowth with the collection (medians; ours, and the floor in brackets)\n");
    std::printf("  %-9s", "figure");
    for (int n : sizes)
        std::printf(" %20s", qPrintable(books(n)));
    const auto span = [](int from, int to) { return QStringLiteral("%1 -> %2").arg(books(from), books(to)); };
    std::printf("  %-30s", qPrintable(span(sizes.front(), sizes.back())));
    if (lastStep)
        std::printf("  %-30s", qPrintable(span(sizes[sizes.size() - 2], sizes.back())));
    std::printf("\n");
    const auto growth = [](const Result &from, const Result &to) {
        QString g = QStringLiteral("%1x").arg(to.ours.median / from.ours.median, 0, 'f', 1);
        if (!from.floor.samples.empty())
            g += QStringLiteral(" (%1x)").arg(to.floor.median / from.floor.median, 0, 'f', 1);
        return QStringLiteral("%1 %2").arg(g, -14).arg(expected(from.figure->growth, from.books, to.books));
    };
    for (const QString &key : order) {
        const auto &list = byFigure[key];
        if (list.size() != sizes.size())
            continue;
        std::printf("  %-9s", qPrintable(key));
        for (const Result *r : list) {
            const QString cell =
                r->floor.samples.empty()
                    ? QStringLiteral("%1 %2").arg(number(r->ours.median), r->figure->unit)
                    : QStringLiteral("%1 (%2) %3")
                          .arg(number(r->ours.median), number(r->floor.median), r->figure->unit);
            std::printf(" %20s", qPrintable(cell));
        }
        std::printf("  %-30s", qPrintable(growth(*list.front(), *list.back())));
        if (lastStep)
            std::printf("  %-30s", qPrintable(growth(*list[list.size() - 2], *list.back())));
        std::printf("\n");
    }
}

void printSummary(const std::vector<Result> &results)
{
    int largest = 0;
    for (const Result &r : results)
        largest = std::max(largest, r.books);
    std::printf("\nVerdicts at %s books%s\n", qPrintable(books(largest)),
                largest == TargetBooks ? "" : " (the targets apply at 32,000 books)");
    for (const Result &r : results)
        if (r.books == largest)
            std::printf("  %-4s  %-9s %s\n", qPrintable(r.verdict), qPrintable(r.figure->key),
                        qPrintable(r.figure->name));
}

bool writeJson(const QString &path, const Machine &machine, int runs, const std::vector<Result> &results)
{
    QJsonArray figures;
    for (const Result &r : results) {
        const Figure &f = *r.figure;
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
    return file.write(QJsonDocument(root).toJson()) > 0;
}

} // namespace bench
