#include "Bench.h"

#include "DataStore.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace bench {

namespace {
std::vector<Measurement> &registry()
{
    static std::vector<Measurement> all;
    return all;
}
} // namespace

void addMeasurement(Measurement m)
{
    registry().push_back(std::move(m));
}

const std::vector<Measurement> &measurements()
{
    return registry();
}

void writeCollection(int books)
{
    static const QStringList words = {
        QStringLiteral("the"),
        QStringLiteral("Silent"),
        QStringLiteral("river"),
        QStringLiteral("Garden"),
        QStringLiteral("of"),
        QStringLiteral("stone"),
        QStringLiteral("Night"),
        QStringLiteral("winter"),
        QStringLiteral("House"),
        QStringLiteral("caf\u00e9"),
        QStringLiteral("\u00c9t\u00e9"),
        QStringLiteral("a"),
        QStringLiteral("LAST"),
        QStringLiteral("journey"),
        QStringLiteral("Island"),
        QStringLiteral("letters"),
    };
    static const QStringList authors = {
        QStringLiteral("Adams, Ruth"), QStringLiteral("baker, tom"),       QStringLiteral("Carver, Ida"),
        QStringLiteral("Dunne, Emil"), QStringLiteral("\u00d6berg, Lars"), QStringLiteral("Fitch, May"),
        QStringLiteral("GREY, HAL"),   QStringLiteral("Hale, Nora"),
    };
    static const QStringList categories = {
        QStringLiteral("Fiction"), QStringLiteral("History, General"), QStringLiteral("Mystery"),
        QStringLiteral("Poetry"),  QStringLiteral("Reference"),        QStringLiteral("Science Fiction"),
    };
    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    QByteArray bytes(qint64(books) * shelvex::RecordLength, ' ');
    for (int i = 0; i < books; ++i) {
        shelvex::BookRecord b;
        QStringList title;
        for (int w = 0, n = 2 + next(4); w < n; ++w)
            title << words[next(words.size())];
        b.Title = title.join(QLatin1Char(' ')) + QStringLiteral(" %1").arg(next(1000));
        b.Author = authors[next(authors.size())];
        b.Category = categories[next(categories.size())];
        b.Publisher = QStringLiteral("Varrow Press");
        b.Comments = QStringLiteral("Copy %1").arg(i + 1);
        b.toBytes(bytes.data() + qint64(i) * shelvex::RecordLength);
    }
    // On the disk before anything is timed, so that no measurement pays for this write.
    QFile f(shelvex::DataFileName);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
        f.flush();
        ::fsync(f.handle());
    }
}

double medianMs(const Timed &timed, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (timed.prepare)
            timed.prepare();
        const auto start = std::chrono::steady_clock::now();
        timed.run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace bench
