// Names and categories as an import stores them, in-process: letters Windows-1252 lacks written
// in Latin letters, the readable forms a row holds of a name or title in another script, and a
// category spelt as the collection or the Category box spells it.

#include "collection/store/CategoryChoices.h"
#include "import/BookRows.h"
#include "import/FileFormats.h"
#include "import/ImportEngine.h"
#include "import/Unstorable.h"

#include <QTest>

#include <thread>

using namespace shelvex;
using namespace shelvex::tool;

namespace {

using Books = QList<QStringList>;

// Fields are set by position, in record order: title, author, category and so on. A shorter list
// leaves the remaining fields as a new BookRecord has them.
BookRecord recordOf(const QStringList &fields)
{
    BookRecord r;
    for (int f = 0; f < fields.size(); ++f)
        r.setField(f, fields[f]);
    return r;
}

// Reads and plans in-process with one set of choices, where only the handling of unstorable text
// is set. No source is named, so the file's own bytes are all the import has to tell the format
// by.
ImportPlan planOf(const QByteArray &file, Unstorable unstorable,
                  const std::vector<BookRecord> &collection = {})
{
    ImportChoices choices;
    choices.options.unstorable = unstorable;
    ImportRead read = readImport(file, choices);
    // A read error only warns, and planning goes on; the reason then stands in the log beside the
    // comparison that fails.
    if (!read.file.errors.empty())
        qWarning("not read: %s", qPrintable(read.file.errors.front().text));
    // The read is moved into the plan, so `read` must not be used after this; tests reach the rows
    // through plan.file.
    return planImport(std::move(read), collection, choices);
}

// Field `f` of the plan's first added book, without its pad.
QString storedField(const ImportPlan &plan, int f)
{
    // With nothing added, the offset below would point at no added record. The text returned
    // instead shows up in the failed comparison.
    if (plan.added == 0)
        return QStringLiteral("(nothing added)");
    // The records lie end to end in one block, the collection's kept ones first. With three kept
    // books the first added one starts at 3 * Size.
    const BookRecord book = BookRecord::fromBytes(plan.records.constData() + plan.kept * BookRecord::Size);
    return withoutPad(book.field(f));
}

// The first item of field `f` that is not a refusal, or null. The pointer leads into plan.items,
// so the plan must be held in a variable for as long as the item is used.
const PlanItem *itemOf(const ImportPlan &plan, int f)
{
    for (const PlanItem &item : plan.items)
        if (item.field == f && item.kind != PlanItem::Kind::Refused)
            return &item;
    return nullptr;
}

// The rows below give their cells in exactly this order, author_sort before authors and title
// before title_sort.
const QByteArray CalibreHeader = "author_sort,authors,tags,title,title_sort\r\n";
// In the rows below, two empty cells after the author are an empty Author l-f and empty Additional
// Authors.
const QByteArray GoodreadsHeader =
    "Book Id,Title,Author,Author l-f,Additional Authors,Bookshelves,Exclusive Shelf\r\n";

} // namespace

// Qt Test calls each private slot by itself; one with a `_data` partner runs once for every row
// the partner adds. The slots share only the constants and helpers above, so they can be run
// singly or in another order.
class NamesTest : public QObject
{
    Q_OBJECT

private slots:
    void transliteration_data();
    void transliteration();
    void transliterationOnManyThreads();
    void readableForm_data();
    void readableForm();
    void readableFormOnlyWhereTransliterated();
    void readableFormTakesItsColumn();
    void categorySpelling_data();
    void categorySpelling();
    void ownExportKeepsItsCategories();
};

void NamesTest::transliteration_data()
{
    // Each row must give its values in the order and type of these columns, and QFETCH finds them
    // by these names. The literals are read as UTF-8, so the source must stay saved that way.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    // Cyrillic as BGN/PCGN spells Russian: ë is Windows-1252's, and stays.
    QTest::newRow("a Russian name") << "Фёдор Достоевский"
                                    << "Fëdor Dostoyevskiy";
    QTest::newRow("a Russian title") << "Доктор Живаго"
                                     << "Doktor Zhivago";
    QTest::newRow("Chekhov") << "Антон Чехов"
                             << "Anton Chekhov";
    // BGN/PCGN writes е as ye at a word's start or after a vowel, and as e elsewhere: Yevgeniy has
    // both, and Dostoyevskiy above has the one after a vowel.
    QTest::newRow("ye at a word's start") << "Евгений Онегин"
                                          << "Yevgeniy Onegin";
    // The middle dot is itself in Windows-1252, so a check for storable letters alone would let
    // "t·s" through.
    QTest::newRow("no middle dot between t and s") << "Детство"
                                                   << "Detstvo";
    QTest::newRow("a soft sign has no letter in Windows-1252") << "Николай Гоголь"
                                                               << "Nikolay Gogol'";
    QTest::newRow("a Ukrainian letter BGN leaves to Any-Latin") << "Київ"
                                                                << "Kiiv";
    QTest::newRow("quotes around Cyrillic stay") << "«Война и мир»"
                                                 << "«Voyna i mir»";
    // Greek through Any-Latin: its acute accents are Windows-1252's, its long vowels not.
    QTest::newRow("Greek, accents Windows-1252 holds") << "Οδύσσεια"
                                                       << "Odýsseia";
    // The η gives a long e that Windows-1252 lacks, so the word ends up in plain ASCII letters.
    QTest::newRow("Greek, a long vowel it lacks") << "Ὅμηρος"
                                                  << "Homeros";
    // Japanese without a readable form: kana as romaji, Han in its Chinese reading, tones off.
    QTest::newRow("Japanese kana") << "こころ"
                                   << "kokoro";
    QTest::newRow("Japanese Han") << "村上春樹"
                                  << "cun shang chun shu";
    // The space between the names gives the same result as the row above, which has none.
    QTest::newRow("Japanese Han, two words") << "村上 春樹"
                                             << "cun shang chun shu";
    // Central European letters: a word holding one Windows-1252 lacks goes to ASCII whole.
    QTest::newRow("letters Windows-1252 holds stay") << "Škoda Œuvre Brontë Müller"
                                                     << "Škoda Œuvre Brontë Müller";
    // The rule works word by word: Antonín keeps its í, while the ř in Dvořák costs that word its
    // á as well, giving Dvorak and not Dvorák.
    QTest::newRow("Czech, a letter it lacks") << "Antonín Dvořák"
                                              << "Antonín Dvorak";
    QTest::newRow("Polish") << "Łódź"
                            << "Lodz";
    QTest::newRow("Hungarian") << "Őrség"
                               << "Orseg";
    // Š and ý would fit by themselves, but share a word with ť and go with it; Œdipe is left
    // alone.
    QTest::newRow("one word of several") << "Šťastný Œdipe"
                                         << "Stastny Œdipe";
    QTest::newRow("a word mixing scripts") << "Ivanович и Petrov"
                                           << "Ivanovich i Petrov";
    // One character may become two, so the stored text can be longer than the text given.
    QTest::newRow("a symbol outside words") << "A → B"
                                            << "A -> B";
    // The rocket is two UTF-16 units in a QString, yet must leave a single question mark.
    QTest::newRow("what has no Latin") << "Rocket 🚀!"
                                       << "Rocket ?!";
}

void NamesTest::transliteration()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(storable(text, Unstorable::Transliterate), stored);
    // Checks the result against the code page itself, not just against the expected text typed
    // above.
    QVERIFY(allStorable(storable(text, Unstorable::Transliterate)));
}

// An import transliterates on every core, each thread with its cache before the shared one.
void NamesTest::transliterationOnManyThreads()
{
    const QStringList words = {"Фёдор Достоевский", "Ὅμηρος", "村上春樹", "Łódź", "Николай Гоголь"};
    // The reference results, taken on this thread before any other one starts.
    QStringList alone;
    for (const QString &w : words)
        alone << storable(w, Unstorable::Transliterate);
    // Sized before the threads start and never grown: each thread appends only to its own list, so
    // the lists need no lock.
    std::vector<QStringList> seen(8);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // Rounds 0 to 48 append the round's number, as in "Łódź0", so every round brings texts
            // not met before and all threads ask for the same ones at about the same time. Only
            // round 49 uses the plain words and keeps the results.
            for (int round = 0; round < 50; ++round)
                for (const QString &w : words)
                    if (round == 49)
                        seen[t] << storable(w, Unstorable::Transliterate);
                    else
                        storable(w + QString::number(round), Unstorable::Transliterate);
        });
    // All threads are joined before the first comparison: a failing QCOMPARE returns at once, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread &t : threads)
        t.join();
    for (const QStringList &s : seen)
        QCOMPARE(s, alone);
}

void NamesTest::readableForm_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("from"); // the column the plan names; empty: transliterated
    // Held as int because QTest checks each value against the type its column was declared with.
    const int author = field::Author, title = field::Title;
    QTest::newRow("calibre's author_sort for a Japanese name")
        << CalibreHeader + "\"Murakami, Haruki\",村上春樹,Fiction,Kafka on the Shore,Kafka on the Shore\r\n"
        << author << "Haruki Murakami"
        << "author_sort";
    // The sort form is in Han too and so of no help; the name itself is transliterated and no
    // column is named.
    QTest::newRow("Japanese without a readable author_sort")
        << CalibreHeader + "村上春樹,村上春樹,Fiction,Kafka on the Shore,Kafka on the Shore\r\n"
        << author << "cun shang chun shu"
        << "";
    // Authors are paired with their sort forms one by one. The first takes his, the second has
    // none in Latin letters and is transliterated, and the plan still names the column.
    QTest::newRow("a sort form for one author of two")
        << CalibreHeader +
               "\"Murakami, Haruki & 吉本ばなな\",村上春樹 & 吉本ばなな,Fiction,Stories,Stories\r\n"
        << author << "Haruki Murakami & ji benbanana"
        << "author_sort";
    // The í of Rubín is storable, so the plainer "Rubin, Jay" must not replace it.
    QTest::newRow("an author of Windows-1252's letters keeps his name")
        << CalibreHeader +
               "\"Murakami, Haruki & Rubin, Jay\",村上春樹 & Jay Rubín,Fiction,Stories,Stories\r\n"
        << author << "Haruki Murakami & Jay Rubín"
        << "author_sort";
    QTest::newRow("calibre's title_sort, its article back in front")
        << CalibreHeader + "\"Murakami, Haruki\",村上春樹,Fiction,ねじまき鳥クロニクル,\"Wind-Up Bird "
                           "Chronicle, The\"\r\n"
        << title << "The Wind-Up Bird Chronicle"
        << "title_sort";
    // The column's own spelling wins: transliterating would give Dostoyevskiy.
    QTest::newRow("Goodreads' Latin Author l-f")
        << GoodreadsHeader + "1,Idiot,Фёдор Достоевский,\"Dostoevsky, Fyodor\",,classics,read\r\n"
        << author << "Fyodor Dostoevsky"
        << "Author l-f";
    QTest::newRow("Goodreads' Author l-f in Cyrillic too")
        << GoodreadsHeader + "1,Idiot,Фёдор Достоевский,\"Достоевский, Фёдор\",,classics,read\r\n"
        << author << "Fëdor Dostoyevskiy"
        << "";
    // The translator has a sortname as well, but must not show up among the authors.
    QTest::newRow("Collectorz' sortname")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bookinfo><booklist><book><mainsection>"
               "<title>Kafka on the Shore</title><authors><author><role><displayname>Author</displayname>"
               "</role><person><displayname>村上春樹</displayname><sortname>Murakami, Haruki</sortname>"
               "</person></author><author><role><displayname>Translator</displayname></role><person>"
               "<displayname>Philip Gabriel</displayname><sortname>Gabriel, Philip</sortname></person>"
               "</author></authors></mainsection><genres><genre><displayname>Fiction</displayname></genre>"
               "</genres></book></booklist></bookinfo>\n")
        << author << "Haruki Murakami"
        << "mainsection/authors/author/person/sortname";
    QTest::newRow("Goodreads' Additional Authors have no l-f")
        << GoodreadsHeader + "1,Idiot,Фёдор Достоевский,\"Dostoevsky, Fyodor\",Лев Толстой,classics,read\r\n"
        << author << "Fyodor Dostoevsky & Lev Tolstoy"
        << "Author l-f";
}

void NamesTest::readableForm()
{
    QFETCH(QByteArray, file);
    QFETCH(int, field);
    QFETCH(QString, stored);
    QFETCH(QString, from);
    const ImportPlan plan = planOf(file, Unstorable::Transliterate);
    QCOMPARE(storedField(plan, field), stored);
    const PlanItem *item = itemOf(plan, field);
    // Stops here when the plan has no such item, before the pointer is used.
    QVERIFY(item);
    QCOMPARE(item->after, stored);
    if (from.isEmpty()) {
        QCOMPARE(item->kind, PlanItem::Kind::MadeStorable);
    } else {
        QCOMPARE(item->kind, PlanItem::Kind::ReadableForm);
        QCOMPARE(QLatin1String(item->readableFrom), from);
        // The item keeps the text as the file had it, so that the change can be shown from before
        // to after.
        QCOMPARE(item->before, plan.file.rows.front().fields[field]);
    }
}

// Without --unstorable transliterate the row is refused as the file has it, and the proposal
// is the transliteration, which then takes the readable form.
void NamesTest::readableFormOnlyWhereTransliterated()
{
    const QByteArray file =
        CalibreHeader + "\"Murakami, Haruki\",村上春樹,Fiction,Kafka on the Shore,Kafka\r\n";
    const ImportPlan refused = planOf(file, Unstorable::Refuse);
    // Refused rows are listed by index from 0, so the file's only book is row 0.
    QCOMPARE(refused.refused, std::vector<qsizetype>{0});
    QCOMPARE(refused.proposed.unstorable, Unstorable::Transliterate);
    // Replacing puts one question mark for each of the four characters and leaves the readable
    // author_sort unused.
    QCOMPARE(storedField(planOf(file, Unstorable::Replace), field::Author), QStringLiteral("????"));
}

// A column whose readable form a book took went into a field; one no book needed stays behind.
void NamesTest::readableFormTakesItsColumn()
{
    const QByteArray taken = CalibreHeader + "\"Murakami, Haruki\",村上春樹,Fiction,Kafka,Kafka\r\n";
    QVERIFY(
        !planOf(taken, Unstorable::Transliterate).file.leftBehind.contains(QStringLiteral("author_sort")));
    // Umberto Eco is storable as it stands, so his filled author_sort is not asked for.
    const QByteArray notNeeded =
        CalibreHeader + "\"Eco, Umberto\",Umberto Eco,Fiction,Baudolino,Baudolino\r\n";
    QVERIFY(
        planOf(notNeeded, Unstorable::Transliterate).file.leftBehind.contains(QStringLiteral("author_sort")));
}

void NamesTest::categorySpelling_data()
{
    QTest::addColumn<QStringList>("collection"); // the categories of its books
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("stored");
    // Ends where the third cell begins; each row adds the category and the line's end.
    const QByteArray csv = "Title,Author,Category\r\nDune,Frank Herbert,";
    QTest::newRow("a choice, its comma left out") << QStringList() << csv + "History American\r\n"
                                                  << "History, American";
    QTest::newRow("a choice in capitals, with hyphens") << QStringList() << csv + "HISTORY-AMERICAN\r\n"
                                                        << "History, American";
    QTest::newRow("a choice with an underscore") << QStringList() << csv + "science_fiction\r\n"
                                                 << "Science Fiction";
    QTest::newRow("a choice's hyphen") << QStringList() << csv + "non fiction\r\n"
                                       << "Non-Fiction";
    QTest::newRow("a choice's slash stays") << QStringList() << csv + "manual/how to\r\n"
                                            << "Manual/How-to";
    // The collection spells it two ways; the expected one comes first and is also the more
    // frequent.
    QTest::newRow("the collection's own spelling")
        << QStringList{"Sci-Fi", "Sci-Fi", "sci fi"} << csv + "SCI FI\r\n"
        << "Sci-Fi";
    QTest::newRow("the collection before the box") << QStringList{"fiction"} << csv + "Fiction\r\n"
                                                   << "fiction";
    // Only case, spaces and punctuation may differ for a match; one letter more keeps the file's
    // word.
    QTest::newRow("more than spelling differs") << QStringList() << csv + "Fictions\r\n"
                                                << "Fictions";
    QTest::newRow("another word stays") << QStringList() << csv + "\"Poetry, Modern\"\r\n"
                                        << "Poetry, Modern";
    // The category comes from Bookshelves; "read", the exclusive shelf, is not taken for one.
    QTest::newRow("a Goodreads shelf")
        << QStringList() << GoodreadsHeader + "1,Lincoln,Gore Vidal,,,history-american,read\r\n"
        << "History, American";
    QTest::newRow("a Goodreads shelf the collection has")
        << QStringList{"SW"} << GoodreadsHeader + "1,Dune,Frank Herbert,,,sw,read\r\n"
        << "SW";
}

void NamesTest::categorySpelling()
{
    QFETCH(QStringList, collection);
    QFETCH(QByteArray, file);
    QFETCH(QString, stored);
    std::vector<BookRecord> books;
    // Emma is in none of the files, so the imported book is not one the collection already has and
    // still gets added.
    for (const QString &category : collection)
        books.push_back(recordOf({QStringLiteral("Emma"), QStringLiteral("Jane Austen"), category}));
    QCOMPARE(storedField(planOf(file, Unstorable::Refuse, books), field::Category), stored);
}

// The tool's own export is stored as written: a backup comes back byte for byte.
void NamesTest::ownExportKeepsItsCategories()
{
    // As the rows above show, this spelling in another program's file would become "Science
    // Fiction".
    QStringList book{QStringLiteral("Dune"), QStringLiteral("Frank Herbert"),
                     QStringLiteral("science fiction")};
    // Pads the row to the full number of columns, as a real export has them.
    while (book.size() < BookRecord::FieldCount)
        book << QString();
    const ImportPlan plan = planOf(writeCsv({book}), Unstorable::Refuse);
    // Checked first, since the spelling is left alone only because the file is recognised as the
    // tool's own.
    QVERIFY(plan.file.asWritten);
    QCOMPARE(storedField(plan, field::Category), QStringLiteral("science fiction"));
}

QTEST_GUILESS_MAIN(NamesTest)
#include "tst_names.moc"
