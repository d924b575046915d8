// The import engine in-process, as a window would drive it: the plan's items for rows of each
// kind and their groups, the options it proposes, its commit, and cancelling and following it
// from another thread.

#include "collection/store/CollectionSession.h"
#include "import/FileFormats.h"
#include "import/ImportEngine.h"
#include "import/Parallel.h"
#include "import/PlanGroups.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace shelvex;
using namespace shelvex::tool;

namespace {

using Books = QList<QStringList>;

// A CSV of the ten columns (the first fields of each book given, the rest empty).
QByteArray csvOf(const Books &books)
{
    QByteArray file = csvRow(columnNames());
    for (QStringList book : books) {
        while (book.size() < BookRecord::FieldCount)
            book << QString();
        file += csvRow(book);
    }
    return file;
}

BookRecord recordOf(const QStringList &fields)
{
    BookRecord r;
    for (int f = 0; f < fields.size(); ++f)
        r.setField(f, fields[f]);
    return r;
}

QByteArray sourceFile(const char *name)
{
    QFile f(QStringLiteral(SOURCE_DIR "/sources/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ImportPlan planOf(const QByteArray &file, const ImportChoices &choices,
                  const std::vector<BookRecord> &collection = {}, ImportControl *control = nullptr)
{
    ImportRead read = readImport(file, choices, control);
    if (!read.file.errors.empty())
        qWarning("not read: %s", qPrintable(read.file.errors.front().text));
    return planImport(std::move(read), collection, choices, control);
}

const PlanItem *firstOf(const ImportPlan &plan, PlanItem::Kind kind)
{
    for (const PlanItem &item : plan.items)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

QList<int> kindsOf(const std::vector<PlanGroup> &groups)
{
    QList<int> kinds;
    for (const PlanGroup &g : groups)
        kinds << int(g.kind);
    return kinds;
}

const PlanGroup &groupOf(const std::vector<PlanGroup> &groups, PlanGroup::Kind kind)
{
    for (const PlanGroup &g : groups)
        if (g.kind == kind)
            return g;
    qFatal("no group of kind %d", int(kind));
}

QList<int> linesOf(const GroupLines &lines)
{
    return QList<int>(lines.first.begin(), lines.first.end());
}

const QStringList Dune = {"Dune", "Frank Herbert", "SF", "", "", "", "", "0441013597"};

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DataStore::ignoreFileSizeSignal(); }
    void planItems_data();
    void planItems();
    void unusedColumn();
    void valueNotStored();
    void groupsCountBooksFieldsAndFirstLines();
    void groupsNameALineBooksShareOnce();
    void bytesNotUtf8_data();
    void bytesNotUtf8();
    void optionSet_data();
    void optionSet();
    void commitWritesThePlannedRecords();
    void cancelledFromAnotherThread();
    void cancelledBeforeReading();
    void cancelledWhileReading_data();
    void cancelledWhileReading();
    void progress();
    void inOrderAfterEachCall_data();
    void inOrderAfterEachCall();
    void everyPartOnce_data();
    void everyPartOnce();
};

void EngineTest::planItems_data()
{
    QTest::addColumn<Books>("rows");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<int>("unstorable");
    QTest::addColumn<QString>("defaultCategory");
    QTest::addColumn<bool>("duneThere"); // the collection holds Dune
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("added");

    const QString longTitle = QStringLiteral("The Long Earth and the Long War and the Long Mars Together");
    const auto refuse = int(Unstorable::Refuse), transliterate = int(Unstorable::Transliterate);
    using K = PlanItem::Kind;
    QTest::newRow("a Title cut to width at a word")
        << Books{{longTitle, "Terry Pratchett", "SF"}} << true << refuse << QString() << false
        << int(K::CutToWidth) << 0 << int(field::Title) << longTitle
        << QStringLiteral("The Long Earth and the Long War and the Long Mars") << 1;
    QTest::newRow("a Title too long refused")
        << Books{{"Dune", "Frank Herbert", "SF"}, {longTitle, "Terry Pratchett", "SF"}} << false << refuse
        << QString() << false << int(K::Refused) << 1 << int(field::Title) << QString() << QString() << 1;
    QTest::newRow("Cyrillic transliterated")
        << Books{{"Доктор Живаго", "Boris Pasternak", "Novel"}} << false << transliterate << QString()
        << false << int(K::MadeStorable) << 0 << int(field::Title) << QStringLiteral("Доктор Живаго")
        << QStringLiteral("Doktor Zhivago") << 1;
    QTest::newRow("Cyrillic refused")
        << Books{{"Доктор Живаго", "Boris Pasternak", "Novel"}} << false << refuse << QString() << false
        << int(K::Refused) << 0 << int(field::Title) << QString() << QString() << 0;
    QTest::newRow("a missing Category defaulted")
        << Books{{"Dune", "Frank Herbert", ""}} << false << refuse << QStringLiteral("Other") << false
        << int(K::Defaulted) << 0 << int(field::Category) << QString() << QStringLiteral("Other") << 1;
    QTest::newRow("a missing Category refused")
        << Books{{"Dune", "Frank Herbert", ""}} << false << refuse << QString() << false << int(K::Refused)
        << 0 << int(field::Category) << QString() << QString() << 0;
    QTest::newRow("a duplicate of the collection's book")
        << Books{{"Emma", "Jane Austen", "Novel"}, {"dune", "Frank  Herbert", "SF"}} << false << refuse
        << QString() << true << int(K::Duplicate) << 1 << -1 << QString() << QString() << 2;
    QTest::newRow("a duplicate within the file, by its ISBN")
        << Books{Dune, {"Dune Messiah", "Frank Herbert", "SF", "", "", "", "", "0-441-01359-7"}} << false
        << refuse << QString() << false << int(K::Duplicate) << 1 << -1 << QString() << QString() << 2;
}

// Each kind of row gives its item, naming its row, line, field and column, and the records
// hold exactly the books that are taken.
void EngineTest::planItems()
{
    QFETCH(Books, rows);
    QFETCH(bool, truncate);
    QFETCH(int, unstorable);
    QFETCH(QString, defaultCategory);
    QFETCH(bool, duneThere);
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, added);

    ImportChoices choices;
    choices.options = {truncate, Unstorable(unstorable), defaultCategory, {}};
    std::vector<BookRecord> collection;
    if (duneThere)
        collection.push_back(recordOf(Dune));
    const ImportPlan plan = planOf(csvOf(rows), choices, collection);
    QCOMPARE(plan.state, ImportPlan::State::Planned);

    const PlanItem *item = firstOf(plan, PlanItem::Kind(kind));
    QVERIFY2(item, "no item of the kind");
    QCOMPARE(item->row, qsizetype(row));
    QCOMPARE(item->line, row + 2); // the header is line 1
    QCOMPARE(item->field, field);
    QCOMPARE(item->sourceColumn, field); // the ten columns in record order
    QCOMPARE(item->before, before);
    QCOMPARE(item->after, after);
    if (item->kind == PlanItem::Kind::Refused) {
        QCOMPARE(plan.refused, std::vector<qsizetype>{qsizetype(row)});
        const RowProblem::Kind expected = field == field::Category ? RowProblem::Missing
                                          : rows[row][0].size() > BookRecord::TitleWidth
                                              ? RowProblem::TooLong
                                              : RowProblem::NotStorable;
        QCOMPARE(item->problem.kind, expected);
        if (expected == RowProblem::NotStorable)
            QCOMPARE(item->problem.codePoint, char32_t(0x414)); // Д, the first it cannot store
        if (expected == RowProblem::TooLong)
            QCOMPARE(item->problem.length, rows[row][0].size());
    }
    if (item->kind == PlanItem::Kind::Duplicate) {
        QCOMPARE(plan.duplicates, 1);
        QCOMPARE(item->same.book, duneThere ? qsizetype(1) : qsizetype(0));
        QCOMPARE(item->same.row, duneThere ? qsizetype(-1) : qsizetype(0));
        QCOMPARE(item->same.byIsbn, !duneThere);
        QCOMPARE(item->same.otherTitle, QStringLiteral("Dune"));
        QVERIFY(!item->same.leftOut);
    }

    QCOMPARE(plan.kept, qsizetype(collection.size()));
    QCOMPARE(plan.added, qsizetype(added));
    QCOMPARE(plan.records.size(), (plan.kept + plan.added) * BookRecord::Size);
    // The stored book carries the item's result.
    if (item->kind != PlanItem::Kind::Refused && item->field >= 0) {
        const BookRecord stored =
            BookRecord::fromBytes(plan.records.constData() + (plan.kept + row) * BookRecord::Size);
        QCOMPARE(withoutPad(stored.field(field)), after);
    }
}

// A column of another program's export that no field takes is an item naming that column.
void EngineTest::unusedColumn()
{
    const ImportPlan plan = planOf(sourceFile("goodreads.csv"), ImportChoices());
    QCOMPARE(plan.file.source, Source::Goodreads);
    std::vector<const PlanItem *> unused;
    for (const PlanItem &item : plan.items)
        if (item.kind == PlanItem::Kind::UnusedColumn)
            unused.push_back(&item);
    const auto rating = std::find_if(unused.cbegin(), unused.cend(), [](const PlanItem *i) {
        return i->before == QLatin1String("My Rating");
    });
    QVERIFY2(rating != unused.cend(), "My Rating is not named as left behind");
    QCOMPARE((*rating)->sourceColumn, int(plan.file.header.indexOf(QStringLiteral("My Rating"))));
    QCOMPARE((*rating)->row, qsizetype(-1));
    // Title is taken: it is never named.
    QVERIFY(std::none_of(unused.cbegin(), unused.cend(),
                         [](const PlanItem *i) { return i->before == QLatin1String("Title"); }));
}

// A byte that is not UTF-8 where no field takes it is a note of its line; one in a field
// leaves the file unread, naming the encoding that reads it.
void EngineTest::bytesNotUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("encoding");     // Encoding: that reads it, Auto where it read
    QTest::addColumn<QList<int>>("noted"); // the lines of its StrayByte notes
    QTest::newRow("in a column left out")
        << QByteArray("Title\tAuthor\tCategory\tSubjects\nZo\xC3\xAB\tA\tC\tx\xE9\nT\tA\tC\t\xE8\xE8\n")
        << int(Encoding::Auto) << QList<int>{2, 3, 3};
    QTest::newRow("in a field, the rest UTF-8")
        << QByteArray("Title\tAuthor\tCategory\tSubjects\nZo\xC3\xAB\tA\tC\tx\nT\xE9\tA\tC\t\n")
        << int(Encoding::Mixed) << QList<int>();
    QTest::newRow("in a field, nothing else but ASCII")
        << QByteArray("Title\tAuthor\tCategory\tSubjects\nZo\tA\tC\tx\xE9\nT\xE9\tA\tC\t\n")
        << int(Encoding::Windows1252) << QList<int>();
}

void EngineTest::bytesNotUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(int, encoding);
    QFETCH(QList<int>, noted);
    ImportChoices choices;
    choices.read.ignoreUnknown = true;
    ImportRead read = readImport(file, choices);
    QCOMPARE(int(read.file.readsWith), encoding);
    QCOMPARE(read.file.errors.empty(), encoding == int(Encoding::Auto));
    if (encoding != int(Encoding::Auto))
        return;
    const ImportPlan plan = planImport(std::move(read), {}, choices);
    QList<int> lines;
    for (const PlanItem &item : plan.items)
        if (item.noted == LineNote::StrayByte)
            lines << item.line;
    QCOMPARE(lines, noted);
    QCOMPARE(plan.added, 2);
    QVERIFY(plan.refused.empty());
}

// A value the source holds for a field and the book leaves out is an item of its row, with why,
// the book imported all the same.
void EngineTest::valueNotStored()
{
    const ImportPlan plan = planOf(sourceFile("delicious.xml"), ImportChoices());
    QCOMPARE(plan.file.source, Source::DeliciousLibrary);
    QVERIFY(plan.refused.empty());
    QCOMPARE(plan.added, qsizetype(2));
    const PlanItem *asin = firstOf(plan, PlanItem::Kind::NotStored);
    QVERIFY(asin);
    QCOMPARE(asin->row, qsizetype(1));
    QCOMPARE(asin->field, int(field::Isbn));
    QCOMPARE(asin->before, QStringLiteral("B00EXAMPLE"));
    QCOMPARE(asin->notStored, NotStored::Asin);
    QCOMPARE(std::count_if(plan.items.cbegin(), plan.items.cend(),
                           [](const PlanItem &i) { return i.kind == PlanItem::Kind::NotStored; }),
             1);
}

// Ten books lacking a Category (one its Author too), a refused row that lacks one as well, a
// book twice in the file and one already in the collection, a title too long and two that
// cannot be stored.
void EngineTest::groupsCountBooksFieldsAndFirstLines()
{
    Books books;
    for (int i = 0; i < 10; ++i) // lines 2 to 11
        books << QStringList{QStringLiteral("Book %1").arg(i),
                             i == 3 ? QString() : QStringLiteral("A %1").arg(i)};
    books << QStringList{QString(), QStringLiteral("No Title")}                                 // line 12
          << QStringList{QStringLiteral("Book 0"), QStringLiteral("A 0"), QStringLiteral("SF")} // line 13
          << QStringList{QStringLiteral("Emma"), QStringLiteral("Jane Austen"), QStringLiteral("Novel")}
          << QStringList{QString(60, u'x'), QStringLiteral("Long"), QStringLiteral("SF")} // line 15
          << QStringList{QStringLiteral("Живаго"), QStringLiteral("Pasternak"), QStringLiteral("Novel")}
          << QStringList{QStringLiteral("Ελένη"), QStringLiteral("Euripides"), QStringLiteral("Play")};
    ImportChoices choices;
    choices.options.defaultCategory = QStringLiteral("Other");
    choices.options.defaultAuthor = QStringLiteral("Unknown");
    BookRecord emma;
    emma.Title = QStringLiteral("Emma");
    emma.Author = QStringLiteral("Jane Austen");
    emma.Category = QStringLiteral("Novel");
    const std::vector<PlanGroup> groups = groupsOf(planOf(csvOf(books), choices, {emma}));

    // In the order of their kinds, each that holds something once.
    QCOMPARE(kindsOf(groups), (QList<int>{int(PlanGroup::Kind::Defaulted), int(PlanGroup::Kind::InCollection),
                                          int(PlanGroup::Kind::InFile), int(PlanGroup::Kind::Missing),
                                          int(PlanGroup::Kind::NotStorable), int(PlanGroup::Kind::TooLong)}));

    // A book counted once for all its fields; the fields in record order, whatever came first;
    // the refused row's default not counted, as that book does not come in.
    const PlanGroup &filled = groupOf(groups, PlanGroup::Kind::Defaulted);
    QCOMPARE(filled.lines.books, qsizetype(10));
    QCOMPARE(filled.parts.size(), size_t(2));
    QCOMPARE(filled.parts[0].field, int(field::Author));
    QCOMPARE(filled.parts[0].count, 1);
    QCOMPARE(filled.parts[0].what, QStringLiteral("Unknown"));
    QCOMPARE(linesOf(filled.parts[0].lines), QList<int>{5});
    QCOMPARE(filled.parts[1].field, int(field::Category));
    QCOMPARE(filled.parts[1].count, 10);
    QCOMPARE(filled.parts[1].what, QStringLiteral("Other"));
    // The first lines kept, and that more follow; the Category's part was met first.
    QCOMPARE(linesOf(filled.lines), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    QVERIFY(filled.lines.more);
    QVERIFY(filled.parts[1].lines.firstItem < filled.parts[0].lines.firstItem);

    const PlanGroup &known = groupOf(groups, PlanGroup::Kind::InCollection);
    QCOMPARE(known.lines.books, qsizetype(1));
    QCOMPARE(linesOf(known.lines), QList<int>{14});
    QVERIFY(!known.leftOut);
    const PlanGroup &twice = groupOf(groups, PlanGroup::Kind::InFile);
    QCOMPARE(linesOf(twice.lines), QList<int>{13});
    QCOMPARE(twice.parts.size(), size_t(1));
    QVERIFY(!twice.parts[0].byIsbn);

    const PlanGroup &missing = groupOf(groups, PlanGroup::Kind::Missing);
    QCOMPARE(missing.lines.books, qsizetype(1));
    QCOMPARE(linesOf(missing.lines), QList<int>{12});
    QCOMPARE(missing.parts.size(), size_t(1));
    QCOMPARE(missing.parts[0].field, int(field::Title));
    QVERIFY(missing.refuses());

    // Two books that cannot be stored: the first problem is the first book's first letter.
    const PlanGroup &unstorable = groupOf(groups, PlanGroup::Kind::NotStorable);
    QCOMPARE(unstorable.lines.books, qsizetype(2));
    QCOMPARE(unstorable.parts[0].count, 2);
    QCOMPARE(unstorable.first.codePoint, char32_t(0x416)); // Ж
    QCOMPARE(linesOf(unstorable.lines), (QList<int>{16, 17}));
    QVERIFY(!unstorable.lines.more);

    QCOMPARE(groupOf(groups, PlanGroup::Kind::TooLong).first.length, qsizetype(60));
}

// A JSON file on one line: every book on line 1, which is named once and never as "more".
void EngineTest::groupsNameALineBooksShareOnce()
{
    QByteArray json = "[";
    for (int i = 0; i < 12; ++i)
        json += (i ? "," : "") + QByteArray(R"({"Title":"T)") + QByteArray::number(i) +
                R"(","Author":"A","Category":""})";
    json += "]";
    ImportChoices choices;
    choices.read.source = Source::Shelvex;
    choices.read.json = true;
    choices.options.defaultCategory = QStringLiteral("Other");
    const std::vector<PlanGroup> groups = groupsOf(planOf(json, choices));
    const PlanGroup &filled = groupOf(groups, PlanGroup::Kind::Defaulted);
    QCOMPARE(filled.lines.books, qsizetype(12));
    QCOMPARE(linesOf(filled.lines), QList<int>{1});
    QVERIFY(!filled.lines.more);
}

void EngineTest::optionSet_data()
{
    QTest::addColumn<Books>("rows");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<int>("unstorable");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("author");
    QTest::addColumn<std::vector<qsizetype>>("unfixable");

    const QString longTitle = QStringLiteral("The Long Earth and the Long War and the Long Mars Together");
    QTest::newRow("cutting and transliterating, and a row without a Title")
        << Books{{"Dune", "Frank Herbert", "SF"},
                 {longTitle, "Terry Pratchett", "SF"},
                 {"", "Nobody", "SF"},
                 {"Доктор Живаго", "Boris Pasternak", "Novel"}}
        << true << int(Unstorable::Transliterate) << QString() << QString() << std::vector<qsizetype>{2};
    QTest::newRow("defaults for a Category and an Author")
        << Books{{"Dune", "", "SF"}, {"Emma", "Jane Austen", ""}} << false << int(Unstorable::Refuse)
        << QString::fromLatin1(ProposedCategory) << QString::fromLatin1(ProposedAuthor)
        << std::vector<qsizetype>{};
    QTest::newRow("a control character no option takes")
        << Books{{"Du\x01ne", "Frank Herbert", "SF"}, {"Emma", "Jane Austen", "Novel"}} << false
        << int(Unstorable::Refuse) << QString() << QString() << std::vector<qsizetype>{0};
    QTest::newRow("nothing refused: the options as given")
        << Books{{"Dune", "Frank Herbert", "SF"}} << false << int(Unstorable::Refuse) << QString()
        << QString() << std::vector<qsizetype>{};
}

// The options proposed are what the refused rows need, no more; planned with them, the file
// refuses only the rows no option takes.
void EngineTest::optionSet()
{
    QFETCH(Books, rows);
    QFETCH(bool, truncate);
    QFETCH(int, unstorable);
    QFETCH(QString, category);
    QFETCH(QString, author);
    QFETCH(std::vector<qsizetype>, unfixable);

    const QByteArray file = csvOf(rows);
    ImportChoices choices;
    const ImportPlan plan = planOf(file, choices);
    QCOMPARE(plan.proposed.truncate, truncate);
    QCOMPARE(plan.proposed.unstorable, Unstorable(unstorable));
    QCOMPARE(plan.proposed.defaultCategory, category);
    QCOMPARE(plan.proposed.defaultAuthor, author);
    QCOMPARE(plan.unfixable, unfixable);

    choices.options = plan.proposed;
    const ImportPlan again = planOf(file, choices);
    QCOMPARE(again.refused, unfixable);
    QCOMPARE(again.unfixable, unfixable);
    QCOMPARE(again.proposed, plan.proposed);
    QCOMPARE(again.added, qsizetype(rows.size() - qsizetype(unfixable.size())));
}

// The commit stores the plan's records as they are, after the collection's books; a plan
// with refused rows is not committed unless they are kept elsewhere.
void EngineTest::commitWritesThePlannedRecords()
{
    QTemporaryDir dir;
    const CollectionFiles files = CollectionFiles::forDataFile(dir.filePath(QStringLiteral("Shelvex.Dat")));
    CollectionSession session(FileSystem::real(), files);
    session.open(QStringLiteral("tst_engine"));
    QVERIFY(!session.readOnly());

    ImportChoices choices;
    ImportPlan refusing = planOf(csvOf({{"Dune", "Frank Herbert", "SF"}, {"", "Nobody", "SF"}}), choices);
    QCOMPARE(refusing.refused.size(), size_t(1));
    const Committed none = commitImport(refusing, choices, session);
    QVERIFY(!none.wrote);
    QVERIFY(!QFile::exists(files.data));

    choices.keepRefused = true;
    ImportPlan plan = planOf(csvOf({{"Dune", "Frank Herbert", "SF"}, {"", "Nobody", "SF"}}), choices,
                             {recordOf({"Emma", "Jane Austen", "Novel"})});
    const QByteArray planned = plan.records;
    QCOMPARE(planned.size(), 2 * BookRecord::Size);
    const Committed done = commitImport(plan, choices, session);
    QVERIFY(done.wrote);
    QVERIFY2(!done.error, done.error ? qPrintable(done.error->message()) : "");
    QVERIFY(done.replaced);
    QFile data(files.data);
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(data.readAll(), planned);
}

// Cancelled from another thread while it plans: the plan says so and holds nothing, and
// committing it writes nothing.
void EngineTest::cancelledFromAnotherThread()
{
    Books rows;
    for (int i = 0; i < 5000; ++i)
        rows << QStringList{QStringLiteral("Book %1").arg(i), QStringLiteral("Author %1").arg(i), "SF"};
    const QByteArray file = csvOf(rows);

    // Planning waits at its first report past the start until the other thread has cancelled.
    std::mutex m;
    std::condition_variable changed;
    bool reached = false, cancelled = false;
    size_t lastDone = 0;
    ImportControl *controlOf = nullptr;
    ImportControl control([&](ImportStage stage, size_t done, size_t) {
        if (stage != ImportStage::Planning)
            return;
        std::unique_lock lock(m);
        lastDone = done;
        if (done == 0 || reached)
            return;
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return cancelled; });
    });
    controlOf = &control;
    std::thread canceller([&] {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return reached; });
        controlOf->cancel();
        cancelled = true;
        changed.notify_all();
    });
    ImportChoices choices;
    ImportPlan plan = planOf(file, choices, {}, &control);
    canceller.join();

    QCOMPARE(plan.state, ImportPlan::State::Cancelled);
    QVERIFY(lastDone < size_t(rows.size())); // it stopped before the end
    QVERIFY(plan.records.isEmpty());
    QVERIFY(plan.items.empty());
    QCOMPARE(plan.added, qsizetype(0));

    QTemporaryDir dir;
    const CollectionFiles files = CollectionFiles::forDataFile(dir.filePath(QStringLiteral("Shelvex.Dat")));
    CollectionSession session(FileSystem::real(), files);
    session.open(QStringLiteral("tst_engine"));
    QVERIFY(!commitImport(plan, choices, session).wrote);
    QVERIFY(!QFile::exists(files.data));
}

void EngineTest::cancelledBeforeReading()
{
    ImportControl control;
    control.cancel();
    ImportRead read = readImport(csvOf({{"Dune", "Frank Herbert", "SF"}}), ImportChoices(), &control);
    QVERIFY(read.cancelled);
    const ImportPlan plan = planImport(std::move(read), {}, ImportChoices(), &control);
    QCOMPARE(plan.state, ImportPlan::State::Cancelled);
}

void EngineTest::cancelledWhileReading_data()
{
    QTest::addColumn<QByteArray>("file");
    Books rows;
    for (int i = 0; i < 2000; ++i)
        rows << QStringList{QStringLiteral("Book %1").arg(i), QStringLiteral("Author %1").arg(i), "SF"};
    QTest::newRow("the ten columns") << csvOf(rows);
    QTest::newRow("a Goodreads export") << sourceFile("goodreads.csv");
    QTest::newRow("a GCstar collection") << sourceFile("gcstar.gcs");
    QTest::newRow("a JSON file") << QByteArray(
        R"([{"Title": "Dune", "Author": "Frank Herbert", "Category": "SF"}])");
}

// A cancel from another thread once reading has begun: the reader maps no further row, and the
// reading and the plan made of it say they were cancelled.
void EngineTest::cancelledWhileReading()
{
    QFETCH(QByteArray, file);
    ImportControl *controlOf = nullptr;
    ImportControl control([&](ImportStage stage, size_t done, size_t) {
        if (stage == ImportStage::Reading && done == 0)
            std::thread([&] { controlOf->cancel(); }).join();
    });
    controlOf = &control;
    ImportRead read = readImport(file, ImportChoices(), &control);
    QVERIFY(read.cancelled);
    QVERIFY(std::all_of(read.file.rows.cbegin(), read.file.rows.cend(),
                        [](const Row &row) { return row.fields.value(field::Title).isEmpty(); }));
    QCOMPARE(planImport(std::move(read), {}, ImportChoices(), &control).state, ImportPlan::State::Cancelled);

    // Not cancelled, the same file is read whole.
    ImportControl calm;
    const ImportRead whole = readImport(file, ImportChoices(), &calm);
    QVERIFY(!whole.cancelled);
    QVERIFY(!whole.file.rows.empty());
    QVERIFY(std::none_of(whole.file.rows.cbegin(), whole.file.rows.cend(),
                         [](const Row &row) { return row.fields.value(field::Title).isEmpty(); }));
}

// Each stage's progress rises, never falls, and reaches its total.
void EngineTest::progress()
{
    Books rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringList{QStringLiteral("Book %1").arg(i), QStringLiteral("Author %1").arg(i), "SF"};
    const QByteArray file = csvOf(rows);
    struct Report
    {
        ImportStage stage;
        size_t done, total;
    };
    std::vector<Report> reports;
    const std::thread::id planner = std::this_thread::get_id();
    bool onOneThread = true;
    ImportControl control([&](ImportStage stage, size_t done, size_t total) {
        onOneThread &= std::this_thread::get_id() == planner;
        reports.push_back({stage, done, total});
    });
    const ImportPlan plan = planOf(file, ImportChoices(), {}, &control);
    QCOMPARE(plan.added, qsizetype(rows.size()));
    QVERIFY(onOneThread);

    for (const ImportStage stage : {ImportStage::Reading, ImportStage::Planning}) {
        std::vector<Report> of;
        std::copy_if(reports.cbegin(), reports.cend(), std::back_inserter(of),
                     [&](const Report &r) { return r.stage == stage; });
        QVERIFY(of.size() >= 2);
        const size_t total = stage == ImportStage::Reading ? size_t(file.size()) : size_t(rows.size());
        QCOMPARE(of.front().done, size_t(0));
        for (size_t i = 1; i < of.size(); ++i) {
            QVERIFY(of[i].done >= of[i - 1].done);
            QCOMPARE(of[i].total, total);
        }
        QCOMPARE(of.back().done, total);
    }
    // The reading is done before the planning starts.
    QCOMPARE(reports.front().stage, ImportStage::Reading);
    QCOMPARE(reports.back().stage, ImportStage::Planning);
}

void EngineTest::inOrderAfterEachCall_data()
{
    QTest::addColumn<int>("calls");
    QTest::newRow("none") << 0;
    QTest::newRow("too few for a thread") << 499;
    QTest::newRow("runs end to end") << 256 * 40;
    QTest::newRow("a short last run") << 256 * 40 + 17;
}

// The work in order comes on the caller's thread for every call, once and in order, and sees
// what each(i) did, however the calls fall to the threads.
void EngineTest::inOrderAfterEachCall()
{
    QFETCH(int, calls);
    const auto n = size_t(calls);
    std::vector<std::atomic<int>> eachCalls(n);
    std::vector<size_t> made(n, 0);
    std::atomic<size_t> eachDone{0};
    std::vector<size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true, sawEach = true;
    forEachThenInOrder(
        n,
        [&](size_t i) {
            ++eachCalls[i];
            made[i] = i * i + 1;
            // The last call ends after all others: its thread's run is then the last in order
            // to be done, whichever thread took it.
            if (i + 1 == n) {
                while (eachDone < n - 1)
                    std::this_thread::yield();
            }
            ++eachDone;
        },
        [&](size_t i) {
            onCaller &= std::this_thread::get_id() == caller;
            sawEach &= eachCalls[i] == 1 && made[i] == i * i + 1;
            order.push_back(i);
        });
    QVERIFY(onCaller);
    QVERIFY(sawEach);
    QCOMPARE(order.size(), n);
    for (size_t i = 0; i < n; ++i)
        QCOMPARE(order[i], i);
    QVERIFY(
        std::all_of(eachCalls.cbegin(), eachCalls.cend(), [](const std::atomic<int> &c) { return c == 1; }));
}

void EngineTest::everyPartOnce_data()
{
    QTest::addColumn<int>("parts");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("a few") << 3;
    QTest::newRow("several a core") << int(partsAcrossCores()) + 5;
}

// However many parts there are beside the threads, each part is worked once, and all are done
// when the call returns.
void EngineTest::everyPartOnce()
{
    QFETCH(int, parts);
    std::vector<std::atomic<int>> calls(static_cast<size_t>(parts));
    inParallel(size_t(parts), [&](size_t p) { ++calls[p]; });
    QVERIFY(std::all_of(calls.cbegin(), calls.cend(), [](const std::atomic<int> &c) { return c == 1; }));
}

int main(int argc, char **argv)
{
    testenv::prepareProcess("EngineTest");
    QCoreApplication app(argc, argv);
    EngineTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    testenv::removeProcessFolders();
    return failed;
}
#include "tst_engine.moc"
