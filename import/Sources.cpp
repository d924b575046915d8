#include "import/Sources.h"

#include "import/FileFormats.h"
#include "import/Parallel.h"
#include "import/RtfText.h"
#include "import/SourceEntries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace shelvex::tool {

namespace {

using namespace field;

// --- Values as the sources write them ------------------------------------------------------

// Some of a book's values as views of its text: a list's parts, a mapping's candidates. A
// large import maps a row in the time a few allocations take, so none are made for these.
using Views = QVarLengthArray<QStringView, 8>;

Views viewsOf(const QStringList &values)
{
    Views views;
    for (const QString &v : values)
        views << v;
    return views;
}

// The parts of a list ("a, b, c"), each trimmed, the empty ones left out.
Views splitList(QStringView text, QStringView separator)
{
    Views parts;
    for (QStringView p : text.tokenize(separator)) {
        p = p.trimmed();
        if (!p.isEmpty())
            parts << p;
    }
    return parts;
}

QStringList listOf(const Views &views)
{
    QStringList list;
    list.reserve(views.size());
    for (QStringView v : views)
        list << v.toString();
    return list;
}

// The first value that holds something, trimmed.
QString firstOf(const QStringList &values)
{
    for (const QString &v : values) {
        const QStringView t = QStringView(v).trimmed();
        if (!t.isEmpty())
            return t.toString();
    }
    return {};
}

// Several authors in one field: joined with " & " while they fit, else the first "et al.".
QString authorsOf(const Entry &e, const Views &names)
{
    Views all;
    qsizetype joined = 0;
    for (QStringView n : names) {
        n = n.trimmed();
        if (n.isEmpty())
            continue;
        joined += (all.isEmpty() ? 0 : QLatin1String(AuthorsJoin).size()) + n.size();
        all << n;
    }
    if (all.size() == 1)
        return e.kept(all.front());
    if (all.size() > 1 && joined > BookRecord::AuthorWidth) {
        QString others;
        for (qsizetype n = 1; n < all.size(); ++n)
            others += (n == 1 ? QString() : QString::fromLatin1(AuthorsJoin)) + all[n].toString();
        e.leaveOut(Author, others, NotStored::MoreAuthors);
        return all.front() % QLatin1String(EtAl);
    }
    QString out;
    out.reserve(joined);
    for (QStringView n : all) {
        if (!out.isEmpty())
            out += QLatin1String(AuthorsJoin);
        out += n;
    }
    return out;
}

// Of the ISBNs in the texts given (in a spreadsheet's guard ="…", LibraryThing's [ ], after
// "isbn:", with hyphens or without), the first ISBN-13, else the first ISBN-10, as digits
// only. Text that is no ISBN (a source's own id) gives nothing. Scanned by hand: a regular
// expression here takes most of a large import's time.
QString isbnOf(const Entry &e, const Views &candidates)
{
    QString ten;
    for (QStringView text : candidates) {
        for (qsizetype i = 0; i < text.size();) {
            if (!text[i].isDigit()) {
                ++i;
                continue;
            }
            // The run's digits (and X), the hyphens left out: only 10 or 13 of them count.
            char16_t digits[14];
            qsizetype n = 0, xAt = -1;
            qsizetype j = i;
            bool asWritten = true; // the digits are the text's own: no hyphen, no x
            for (; j < text.size() &&
                   (text[j].isDigit() || text[j] == u'-' || text[j] == u'X' || text[j] == u'x');
                 ++j) {
                if (text[j] == u'-' || text[j] == u'x')
                    asWritten = false;
                if (text[j] == u'-')
                    continue;
                const char16_t c = text[j] == u'x' ? u'X' : text[j].unicode();
                if (c == u'X' && xAt < 0)
                    xAt = n;
                if (n < 14)
                    digits[n] = c;
                ++n;
            }
            const QStringView run(digits, std::min<qsizetype>(n, 14));
            const QStringView written = text.sliced(i, j - i);
            i = j;
            if (n == 13 && xAt < 0 && (run.startsWith(u"978") || run.startsWith(u"979")))
                return asWritten ? e.kept(written) : run.toString();
            if (n == 10 && (xAt < 0 || xAt == 9) && ten.isEmpty())
                ten = asWritten ? e.kept(written) : run.toString();
        }
    }
    return ten;
}

// The first run of digits in `text`, or an empty view.
QStringView digitsIn(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit())
        ++i;
    qsizetype j = i;
    while (j < text.size() && text[j].isDigit())
        ++j;
    return text.mid(i, j - i);
}

// Whether a run of digits is ASCII, whose value needs no number parsing.
bool isAscii(QStringView digits)
{
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The year of a date or a year ("2003-01-02T00:00:00+00:00", "2003/01/02", "(2005)"): the first
// run of digits that is four long. An unknown date (calibre's year 101) gives nothing.
QStringView yearOf(QStringView text)
{
    for (QStringView rest = text; !rest.isEmpty();) {
        const QStringView run = digitsIn(rest);
        if (run.isEmpty())
            break;
        if (run.size() == 4)
            return (isAscii(run) ? run[0] != u'0' : run.toInt() >= 1000) ? run : QStringView();
        rest = rest.mid(run.data() - rest.data() + run.size());
    }
    return {};
}

QStringView firstYear(const Views &texts)
{
    for (QStringView t : texts) {
        const QStringView y = yearOf(t);
        if (!y.isEmpty())
            return y;
    }
    return {};
}

// The number of pages ("320", "320 pages", "320.0").
QStringView pagesOf(QStringView text)
{
    const QStringView run = digitsIn(text);
    const bool some = isAscii(run) && run.size() < 19 ? run.count(u'0') < run.size() : run.toLongLong() > 0;
    return some ? run : QStringView();
}

// A shelf, tag or genre as a category: "science-fiction" is "Science Fiction".
QString categoryOf(QStringView shelf)
{
    QString text = shelf.trimmed().toString();
    bool wordStart = true;
    for (QChar &c : text) {
        if (c == u'-' || c == u'_')
            c = u' ';
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = c.isSpace() || c == u'/';
    }
    return std::move(text).simplified();
}

} // namespace

// The categories one thread made of shelves: a collection has a few dozen shelves for
// thousands of books, and each category is then made once and shared by its books.
class Categories
{
public:
    QString of(const Entry &e, QStringView shelf)
    {
        Made &made = recent[qHash(shelf) % recent.size()];
        if (!made.filled || made.shelf != shelf)
            made = {e.kept(shelf), categoryOf(shelf), true};
        return made.category;
    }

private:
    struct Made
    {
        QString shelf;
        QString category;
        bool filled = false;
    };
    std::array<Made, 64> recent;
};

QString Entry::category(QStringView shelf) const
{
    return categories ? categories->of(*this, shelf) : categoryOf(shelf);
}

namespace {

// The character an HTML entity's name (between & and ;) stands for, or 0.
char32_t entity(QStringView name)
{
    bool ok = false;
    if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X"))) {
        const uint c = name.mid(2).toUInt(&ok, 16);
        return ok && c <= 0x10FFFF ? char32_t(c) : 0;
    }
    if (name.startsWith(u'#')) {
        const uint c = name.mid(1).toUInt(&ok);
        return ok && c <= 0x10FFFF ? char32_t(c) : 0;
    }
    static const std::pair<const char *, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U' '}};
    for (const auto &[n, c] : named) {
        if (name == QLatin1String(n))
            return c;
    }
    return 0;
}

// Comments from HTML: line breaks and paragraphs as line breaks, other markup removed, the
// usual entities as their characters, no more than one blank line in a row.
bool hasMarkup(QStringView text)
{
    return text.contains(u'<') || text.contains(u'&');
}

QString textOfHtml(QStringView html)
{
    if (!hasMarkup(html))
        return html.toString();
    QString text;
    text.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0) {
                text += html.mid(i);
                break;
            }
            QStringView tag = html.mid(i + 1, end - i - 1).trimmed();
            const bool closing = tag.startsWith(u'/');
            if (closing)
                tag = tag.mid(1).trimmed();
            qsizetype n = 0;
            while (n < tag.size() && tag[n].isLetter())
                ++n;
            const QStringView name = tag.left(n);
            auto is = [&](QLatin1String tagName) { return name.compare(tagName, Qt::CaseInsensitive) == 0; };
            if (is(QLatin1String("br")) || is(QLatin1String("p")) || is(QLatin1String("div")) ||
                (closing && is(QLatin1String("li"))))
                text += u'\n';
            i = end;
        } else if (c == u'&') {
            const qsizetype end = html.left(i + 11).indexOf(u';', i); // a name of ten at most
            const char32_t e = end > i && end - i <= 10 ? entity(html.mid(i + 1, end - i - 1)) : 0;
            if (e == 0) {
                text += c;
                continue;
            }
            if (e < 0xD800)
                text += QChar(char16_t(e));
            else
                text += QString::fromUcs4(&e, 1);
            i = end;
        } else {
            // The text up to the next markup, at once.
            qsizetype run = i + 1;
            while (run < html.size() && html[run] != u'<' && html[run] != u'&')
                ++run;
            text += html.sliced(i, run - i);
            i = run - 1;
        }
    }
    if (!text.contains(QLatin1String("\n\n")) && !text.contains(QLatin1String("\n ")))
        return std::move(text).trimmed();
    QString lines;
    lines.reserve(text.size());
    bool blank = false, first = true;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        const bool empty = line.trimmed().isEmpty();
        if (!(empty && blank)) {
            if (!first)
                lines += u'\n';
            if (!empty)
                lines += line;
            first = false;
        }
        blank = empty;
    }
    return std::move(lines).trimmed();
}

// Comments from the review and notes a source keeps, each from HTML, one after the other;
// the description (`fallback`) only where there is neither.
QString commentsOf(const Entry &e, const Views &parts, const Views &fallback = {})
{
    QString comments;
    for (QStringView p : parts) {
        const QString t = hasMarkup(p) ? textOfHtml(p) : e.kept(p); // kept as it is, without a copy
        if (!t.isEmpty())
            comments += comments.isEmpty() ? t : u'\n' + t;
    }
    if (comments.isEmpty() && !fallback.isEmpty())
        return commentsOf(e, fallback);
    // The description the review stands in front of is said, not lost.
    for (QStringView f : fallback) {
        if (!f.isEmpty())
            e.leaveOut(Comments, f, NotStored::Another);
    }
    return comments;
}

// A series and its number as the volume ("Discworld 5"); a series without a number alone (a
// Volume too long for the field is then cut or refused as any field); the number alone where
// both do not fit, the series said.
QString volumeOf(const Entry &e, QStringView series, QStringView number)
{
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    if (number.isEmpty() || number == QLatin1String("0"))
        return series.toString();
    if (series.isEmpty())
        return number.toString();
    if (series.size() + 1 + number.size() > BookRecord::VolumeWidth) {
        e.leaveOut(Volume, series, NotStored::NoRoom);
        return number.toString();
    }
    return series % u' ' % number;
}

// A title and its subtitle, "Title: Subtitle"; one that does not fit is cut or refused as any
// field, never left without a word.
QString titleOf(const Entry &e, QStringView title, QStringView subtitle)
{
    if (subtitle.isEmpty())
        return e.kept(title);
    if (title.isEmpty())
        return e.kept(subtitle);
    return title % QLatin1String(": ") % subtitle;
}

// Whether an identifier is an ASIN: ten letters and digits, starting with B (an ISBN-10 is an
// ASIN too, and then read as the ISBN).
bool isAsin(QStringView id)
{
    return id.size() == 10 && id.startsWith(u'B') &&
           std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit() || (c >= u'A' && c <= u'Z'); });
}

// --- The mapping of each source ------------------------------------------------------------

Fields emptyFields()
{
    return Fields(BookRecord::FieldCount);
}

// Each of a name's values split as a list: one joined text ("a & b") or a list of them.
QStringList splitValues(const Entry &e, const QString &key, QStringView separator)
{
    QStringList parts;
    for (const QString &v : e.values(key))
        parts += listOf(splitList(v, separator));
    return parts;
}

// Whether a text another column holds can stand for a field in another script: a letter, and
// every character Windows-1252's.
bool readableText(QStringView text)
{
    return allStorable(text) && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// A name as its sort form gives it ("Murakami, Haruki"), spelt as the name is ("Haruki Murakami").
QString nameOfSortForm(QStringView sortForm)
{
    const QString name = firstLast(sortForm);
    return name.isEmpty() ? sortForm.trimmed().toString() : name;
}

// A title as its sort form gives it ("Long Earth, The"), its article back in front.
QString titleOfSortForm(QStringView sortForm)
{
    sortForm = sortForm.trimmed();
    for (const QLatin1String article : {QLatin1String("The"), QLatin1String("An"), QLatin1String("A")}) {
        const qsizetype at = sortForm.size() - article.size() - 2;
        if (at > 0 && sortForm.endsWith(article) && sortForm.sliced(at, 2) == QLatin1String(", "))
            return article % u' ' % sortForm.left(at);
    }
    return sortForm.toString();
}

// Names in the field's order, the readable sort forms of those in another script in theirs (in
// the same order): the field made of the names, each that needs it in its sort form's place,
// where one does.
std::optional<QString> readableAuthors(const Entry &e, const Views &names, const Views &sortForms)
{
    auto readable = [&](qsizetype i) {
        return !allStorable(names[i]) && i < sortForms.size() && readableText(sortForms[i]);
    };
    qsizetype i = 0;
    while (i < names.size() && !readable(i))
        ++i;
    if (i == names.size())
        return {}; // most rows: nothing to make
    std::vector<QString> spelt(size_t(names.size()));
    Views views = names;
    for (; i < names.size(); ++i) {
        if (readable(i))
            views[i] = spelt[size_t(i)] = nameOfSortForm(sortForms[i]);
    }
    // The authors an "et al." leaves out are said once, as the file names them.
    const size_t said = e.notStored.size();
    QString joined = authorsOf(e, views);
    e.notStored.resize(said);
    return joined;
}

// The first part of a list ("a, b, c") that holds something.
QStringView firstPart(QStringView text, QStringView separator)
{
    return splitList(text, separator).value(0);
}

// Goodreads' Author, then its Additional Authors.
Views goodreadsAuthors(const Entry &e)
{
    Views authors{e.value(QStringLiteral("Author"))};
    const Views more = splitList(e.value(QStringLiteral("Additional Authors")), u",");
    authors.append(more.constData(), more.size());
    return authors;
}

// Author l-f is the Author "Last, First": in Latin letters, it spells an author in another script.
void readableOfGoodreads(const Entry &e, const Fields &f)
{
    if (allStorable(f[Author]))
        return;
    const std::optional<QString> author =
        readableAuthors(e, goodreadsAuthors(e), {e.value(QStringLiteral("Author l-f"), false)});
    if (!author)
        return;
    e.value(QStringLiteral("Author l-f")); // taken
    e.readable.push_back({Author, *author, "Author l-f"});
}

Fields fromGoodreads(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("Title")));
    f[Author] = authorsOf(e, goodreadsAuthors(e));
    // The first shelf that is not a reading status; the exclusive shelf where there is none. A
    // shelf of the user's own ("did-not-finish") is a category.
    QStringView shelf;
    for (QStringView s : splitList(e.value(QStringLiteral("Bookshelves")), u",")) {
        if (!goodreadsStatuses().contains(s, Qt::CaseInsensitive)) {
            shelf = s;
            break;
        }
    }
    f[Category] = e.category(shelf.isEmpty() ? e.value(QStringLiteral("Exclusive Shelf")) : shelf);
    f[Isbn] = isbnOf(e, {e.value(QStringLiteral("ISBN13")), e.value(QStringLiteral("ISBN"))});
    f[Publisher] = e.kept(e.value(QStringLiteral("Publisher")));
    f[CopyrightDate] = e.kept(firstYear(
        {e.value(QStringLiteral("Year Published")), e.value(QStringLiteral("Original Publication Year"))}));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("Number of Pages"))));
    f[Comments] =
        commentsOf(e, {e.value(QStringLiteral("My Review")), e.value(QStringLiteral("Private Notes"))});
    readableOfGoodreads(e, f);
    return f;
}

Fields fromStoryGraph(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("Title")));
    f[Author] = authorsOf(e, splitList(e.value(QStringLiteral("Authors")), u","));
    const QStringView tag = firstPart(e.value(QStringLiteral("Tags")), u",");
    f[Category] = e.category(tag.isEmpty() ? e.value(QStringLiteral("Read Status")) : tag);
    const QStringView uid = e.value(QStringLiteral("ISBN/UID"));
    f[Isbn] = isbnOf(e, {uid});
    if (f[Isbn].isEmpty() && !uid.isEmpty())
        e.leaveOut(Isbn, uid, isAsin(uid) ? NotStored::Asin : NotStored::NotAnIsbn);
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("Review"))});
    return f;
}

Fields fromLibraryThing(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("Title")));
    // A secondary author counts where LibraryThing calls him an author, not a translator or editor.
    const QStringView role = e.value(QStringLiteral("Secondary Author Roles"));
    f[Author] = authorsOf(
        e, {e.value(QStringLiteral("Primary Author")), role.isEmpty() || role == QLatin1String("Author")
                                                           ? e.value(QStringLiteral("Secondary Author"))
                                                           : QStringView()});
    // A tag, else a collection of the user's own ("Your library" holds every book).
    QStringView category = firstPart(e.value(QStringLiteral("Tags")), u",");
    QString collection; // of JSON's list of them, or the CSV's one text
    if (category.isEmpty()) {
        for (const QString &list : e.values(QStringLiteral("Collections"))) {
            for (QStringView c : splitList(list, u",")) {
                if (collection.isEmpty() &&
                    c.compare(QLatin1String("Your library"), Qt::CaseInsensitive) != 0)
                    collection = c.toString();
            }
        }
        category = collection;
    }
    f[Category] = e.category(category);
    f[Isbn] = isbnOf(e, viewsOf(e.values(QStringLiteral("ISBN")) + e.values(QStringLiteral("ISBNs"))));
    // "Publisher (2005), Edition: 1, 320 pages". The expressions are a thread's own, as rows
    // are mapped on every core.
    const QString publication = e.kept(e.value(QStringLiteral("Publication")));
    thread_local const QRegularExpression publisher(QStringLiteral("^([^(,]*)"));
    f[Publisher] = publisher.match(publication).captured(1).trimmed();
    thread_local const QRegularExpression edition(QStringLiteral("Edition:\\s*([^,]+)"));
    f[Edition] = edition.match(publication).captured(1).trimmed();
    f[CopyrightDate] = e.kept(firstYear({e.value(QStringLiteral("Date")), publication}));
    thread_local const QRegularExpression pages(QStringLiteral("(\\d+)\\s*pages"));
    const QString count = e.kept(pagesOf(e.value(QStringLiteral("Page Count"))));
    f[Pages] = count.isEmpty() ? pages.match(publication).captured(1) : count;
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("Review")), e.value(QStringLiteral("Comment"))});
    return f;
}

// calibre's sort forms, where the user wrote them in Latin letters for a name or title in
// another script: author_sort "Murakami, Haruki & ..." a name for each of authors', title_sort
// a title with its article at the end ("Long Earth, The").
void readableOfCalibre(const Entry &e, const Fields &f)
{
    if (!allStorable(f[Author])) {
        QStringList sortForms;
        for (const QString &v : e.values(QStringLiteral("author_sort"), false))
            sortForms += listOf(splitList(v, u"&"));
        const QStringList names = splitValues(e, QStringLiteral("authors"), u"&");
        if (const std::optional<QString> author = readableAuthors(e, viewsOf(names), viewsOf(sortForms))) {
            e.value(QStringLiteral("author_sort")); // taken
            e.readable.push_back({Author, *author, "author_sort"});
        }
    }
    const QStringView title =
        allStorable(f[Title]) ? QStringView() : e.value(QStringLiteral("title_sort"), false);
    if (readableText(title)) {
        e.value(QStringLiteral("title_sort"));
        e.readable.push_back({Title, titleOfSortForm(title), "title_sort"});
    }
}

Fields fromCalibre(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("title")));
    f[Author] = authorsOf(e, viewsOf(splitValues(e, QStringLiteral("authors"), u"&")));
    f[Category] = e.category(firstOf(splitValues(e, QStringLiteral("tags"), u",")));
    f[Isbn] = isbnOf(e, viewsOf(e.values(QStringLiteral("isbn")) + e.values(QStringLiteral("identifiers"))));
    f[Publisher] = e.kept(e.value(QStringLiteral("publisher")));
    f[CopyrightDate] = e.kept(yearOf(e.value(QStringLiteral("pubdate"))));
    f[Volume] = e.value(QStringLiteral("series")).isEmpty()
                    ? QString()
                    : volumeOf(e, e.value(QStringLiteral("series")), e.value(QStringLiteral("series_index")));
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("comments"))});
    readableOfCalibre(e, f);
    return f;
}

Fields fromLibib(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("title")));
    f[Author] = authorsOf(e, splitList(e.value(QStringLiteral("creators")), u","));
    QStringView category = firstPart(e.value(QStringLiteral("tags")), u",");
    if (category.isEmpty())
        category = e.value(QStringLiteral("group"));
    if (category.isEmpty())
        category = e.value(QStringLiteral("collection"));
    f[Category] = e.category(category);
    f[Isbn] = isbnOf(e, {e.value(QStringLiteral("ean_isbn13")), e.value(QStringLiteral("upc_isbn10"))});
    f[Publisher] = e.kept(e.value(QStringLiteral("publisher")));
    f[CopyrightDate] = e.kept(yearOf(e.value(QStringLiteral("publish_date"))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("length"))));
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("review")), e.value(QStringLiteral("notes"))},
                             {e.value(QStringLiteral("description"))});
    return f;
}

// Tellico's XML names; its CSV export's titles are turned into them first. Its older files
// (Bookcase's) name a list's one value as the list ("author" beside "authors").
Fields fromTellico(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = titleOf(e, e.value(QStringLiteral("title")), e.value(QStringLiteral("subtitle")));
    f[Author] =
        authorsOf(e, viewsOf(e.values(QStringLiteral("authors")) + e.values(QStringLiteral("author"))));
    const QString category = firstOf(e.values(QStringLiteral("genres")) + e.values(QStringLiteral("genre")));
    f[Category] =
        e.category(category.isEmpty()
                       ? firstOf(e.values(QStringLiteral("keywords")) + e.values(QStringLiteral("keyword")))
                       : category);
    f[Isbn] = isbnOf(e, viewsOf(e.values(QStringLiteral("isbn"))));
    f[Publisher] = e.kept(e.value(QStringLiteral("publisher")));
    f[Edition] = e.kept(e.value(QStringLiteral("edition")));
    f[CopyrightDate] =
        e.kept(firstYear(viewsOf(e.values(QStringLiteral("cr_years")) + e.values(QStringLiteral("cr_year")) +
                                 e.values(QStringLiteral("pub_year")))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("pages"))));
    f[Volume] = volumeOf(e, e.value(QStringLiteral("series")), e.value(QStringLiteral("series_num")));
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("comments"))}, {e.value(QStringLiteral("plot"))});
    return f;
}

Fields fromGcstar(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("title")));
    f[Author] = authorsOf(e, viewsOf(splitValues(e, QStringLiteral("authors"), u",")));
    const QString genre = firstOf(e.values(QStringLiteral("genre")));
    f[Category] = e.category(genre.isEmpty() ? firstOf(e.values(QStringLiteral("tags"))) : genre);
    f[Isbn] = isbnOf(e, viewsOf(e.values(QStringLiteral("isbn"))));
    f[Publisher] = firstOf(e.values(QStringLiteral("publisher")));
    f[Edition] = e.kept(e.value(QStringLiteral("edition")));
    f[CopyrightDate] = e.kept(yearOf(e.value(QStringLiteral("publication"))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("pages"))));
    f[Volume] = volumeOf(e, e.value(QStringLiteral("serie")), e.value(QStringLiteral("rank")));
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("comments"))}, {e.value(QStringLiteral("synopsis"))});
    return f;
}

// The first of some names that holds values: the names a program has used for one value over
// its versions. Each is asked for, so that the others, which repeat it, are not said to be left
// behind.
QStringList valuesOf(const Entry &e, std::initializer_list<const char *> names)
{
    QStringList first;
    for (const char *name : names) {
        QStringList values = e.values(QLatin1String(name));
        if (first.isEmpty() && !firstOf(values).isEmpty())
            first = std::move(values);
    }
    return first;
}

// Data Crow's XML, its values under their paths: "authors/author/name", or a list flattened
// ("authors-list") as older versions write it.
Fields fromDataCrow(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = e.kept(e.value(QStringLiteral("title")));
    f[Author] = authorsOf(
        e, viewsOf(valuesOf(e, {"authors/author/name", "authors/author", "authors", "authors-list"})));
    f[Category] = e.category(firstOf(valuesOf(e, {"category", "tags"})));
    f[Isbn] = isbnOf(e, {e.value(QStringLiteral("isbn-13")), e.value(QStringLiteral("isbn-10"))});
    f[Publisher] = firstOf(
        valuesOf(e, {"publishers/publisher/name", "publishers/publisher", "publisher", "publishers-list"}));
    f[CopyrightDate] = e.kept(yearOf(e.value(QStringLiteral("year"))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("pages"))));
    f[Volume] = volumeOf(e, e.value(QStringLiteral("series")), {});
    f[Edition] = e.kept(e.value(QStringLiteral("edition-type")));
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("description"))});
    return f;
}

// Delicious Library's XML (version 1): a book's values in its attributes, several authors or
// genres a line each, the description in RTF.
Fields fromDeliciousLibrary(const Entry &e)
{
    Fields f = emptyFields();
    const QStringView title = e.value(QStringLiteral("title")), full = e.value(QStringLiteral("fullTitle"));
    f[Title] = e.kept(full.isEmpty() ? title : full); // with its subtitle
    f[Author] = authorsOf(e, splitList(e.value(QStringLiteral("author")), u"\n"));
    f[Category] = e.category(firstPart(e.value(QStringLiteral("genre")), u"\n"));
    f[Isbn] = isbnOf(e, {e.value(QStringLiteral("isbn")), e.value(QStringLiteral("upc"))});
    const QStringView asin = e.value(QStringLiteral("asin"));
    if (f[Isbn].isEmpty() && !asin.isEmpty())
        e.leaveOut(Isbn, asin, NotStored::Asin);
    f[Publisher] = e.kept(e.value(QStringLiteral("publisher")));
    f[CopyrightDate] = e.kept(yearOf(e.value(QStringLiteral("published"))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("pages"))));
    f[Volume] = volumeOf(e, e.value(QStringLiteral("series")), e.value(QStringLiteral("numberInSeries")));
    f[Comments] = textOfRtf(e.value(QStringLiteral("description")));
    return f;
}

// Collectorz Book Collector's XML, its values under their paths ("mainsection/title"). A
// person's role says who is an author: an illustrator or editor is not.
Fields fromCollectorz(const Entry &e)
{
    Fields f = emptyFields();
    f[Title] = titleOf(e, e.value(QStringLiteral("mainsection/title")),
                       e.value(QStringLiteral("mainsection/subtitle")));
    const QStringList names = e.values(QStringLiteral("mainsection/authors/author/person/displayname"));
    const QStringList roles =
        valuesOf(e, {"mainsection/authors/author/role/displayname", "mainsection/authors/author/role"});
    // Each name's sortname ("Murakami, Haruki"), where every name has one: a readable form of
    // a name in another script.
    const QString sortKey = QStringLiteral("mainsection/authors/author/person/sortname");
    const QStringList sortNames = e.values(sortKey, false);
    const bool sorted = sortNames.size() == names.size();
    Views authors, sortForms;
    for (qsizetype n = 0; n < names.size(); ++n) {
        const QString role = roles.size() == names.size() ? roles[n].trimmed() : QString();
        if (role.isEmpty() || role.compare(QLatin1String("Author"), Qt::CaseInsensitive) == 0) {
            authors << names[n];
            if (sorted)
                sortForms << sortNames[n];
        }
    }
    if (authors.isEmpty()) {
        authors = viewsOf(names);
        sortForms = sorted ? viewsOf(sortNames) : Views();
    }
    f[Author] = authorsOf(e, authors);
    if (!allStorable(f[Author])) {
        if (const std::optional<QString> author = readableAuthors(e, authors, sortForms)) {
            e.values(sortKey); // taken
            e.readable.push_back({Author, *author, "mainsection/authors/author/person/sortname"});
        }
    }
    f[Category] = e.category(
        firstOf(valuesOf(e, {"genres/genre/displayname", "tags/tag/displayname", "tags/tag", "tags"})));
    f[Isbn] = isbnOf(e, {e.value(QStringLiteral("isbn"))});
    f[Publisher] = e.kept(e.value(QStringLiteral("publisher/displayname")));
    f[CopyrightDate] = e.kept(firstYear(viewsOf(
        valuesOf(e, {"publicationdate/date", "publicationdate/year/displayname", "publicationdate/year"}))));
    f[Pages] = e.kept(pagesOf(e.value(QStringLiteral("pagecount"))));
    f[Volume] = volumeOf(e, e.value(QStringLiteral("series/displayname")), {});
    f[Comments] = commentsOf(e, {e.value(QStringLiteral("notes"))}, {e.value(QStringLiteral("plot"))});
    return f;
}

// LibraryThing's JSON keys under the titles of its delimited export's columns.
constexpr ColumnRename LibraryThingKeys[] = {
    {"title", "Title", false},
    {"primaryauthor", "Primary Author", false},
    {"secondaryauthor", "Secondary Author", false},
    {"secondaryauthorroles", "Secondary Author Roles", false},
    {"tags", "Tags", true},
    {"collections", "Collections", true},
    {"isbn", "ISBN", true},
    {"publication", "Publication", false},
    {"date", "Date", false},
    {"pages", "Page Count", false},
    {"review", "Review", false},
    {"comment", "Comment", false},
};

// Tellico's CSV titles and the XML names they stand for; lists are joined with "; ".
constexpr ColumnRename TellicoColumns[] = {
    {"Title", "title", false},
    {"Subtitle", "subtitle", false},
    {"Author", "authors", true},
    {"Publisher", "publisher", false},
    {"Edition", "edition", false},
    {"Copyright Year", "cr_years", true},
    {"Publication Year", "pub_year", false},
    {"ISBN#", "isbn", false},
    {"Pages", "pages", false},
    {"Genre", "genres", true},
    {"Keywords", "keywords", true},
    {"Series", "series", false},
    {"Series Number", "series_num", false},
    {"Plot Summary", "plot", false},
    {"Comments", "comments", false},
};

// --- The table of sources ------------------------------------------------------------------

// Every source the import reads: an eighth is one more entry, its mapping and a fixture.
constexpr SourceEntry Sources[] = {
    {Source::Goodreads, "goodreads", "Goodreads",
     Reads().delimited(header({"Book Id", "Exclusive Shelf"}, {"Book Id", "Bookshelves"})), fromGoodreads},
    {Source::LibraryThing, "librarything", "LibraryThing",
     Reads()
         .delimited(header({"Primary Author", "Publication"}))
         .json({"primaryauthor", "workcode"}, JsonBooks::ById, LibraryThingKeys),
     fromLibraryThing},
    {Source::StoryGraph, "storygraph", "StoryGraph",
     Reads().delimited(header({"ISBN/UID"}, {"Read Status", "Moods"})), fromStoryGraph},
    {Source::Calibre, "calibre", "calibre",
     Reads().delimited(header({"author_sort"}, {"title_sort"})).json({"authors", "uuid"}), fromCalibre},
    {Source::Libib, "libib", "Libib",
     Reads().delimited(header({"item_type", "ean_isbn13"})).keeping({"item_type", "book"}), fromLibib},
    {Source::Tellico, "tellico", "Tellico",
     Reads()
         .delimited(header({"ISBN#"}, {"Plot Summary", "Copyright Year"}))
         .renaming(TellicoColumns)
         .xml({"<tellico", "tellico", "entry", "a Tellico XML file"})
         .zip({"tellico.xml", "a Tellico file (.tc)"}),
     fromTellico},
    {Source::Gcstar, "gcstar", "GCstar",
     Reads().xml({"GCbooks", "collection", "item", "a GCstar collection (.gcs)"}), fromGcstar},
    // Tellico's files from before it took its name, the same fields.
    {Source::Bookcase, "bookcase", "Bookcase",
     Reads()
         .xml({"<bookcase", "bookcase", "book", "a Bookcase file (Tellico's older .bc)"})
         .zip({"bookcase.xml", "a Bookcase archive (Tellico's older .bc)"}),
     fromTellico},
    {Source::DataCrow, "datacrow", "Data Crow",
     Reads().xml({"<data-crow-objects", "data-crow-objects", "book", "a Data Crow export (XML)", true}),
     fromDataCrow},
    {Source::DeliciousLibrary, "delicious", "Delicious Library",
     Reads().xml({"<library", "library", "book", "a Delicious Library export (XML)"}), fromDeliciousLibrary},
    {Source::Collectorz, "collectorz", "Collectorz Book Collector",
     Reads().xml({"<bookinfo", "bookinfo", "book", "a Collectorz Book Collector export (XML)", true}),
     fromCollectorz},
    {Source::Shelvex, "shelvex", "Shelvex", Reads().delimited().json(), ByColumnNames()},
};

constexpr bool everySourceOnce()
{
    for (int s = int(Source::Auto) + 1; s < int(Source::End); ++s) {
        if (std::count_if(std::begin(Sources), std::end(Sources),
                          [s](const SourceEntry &e) { return e.source == Source(s); }) != 1)
            return false;
    }
    return std::size(Sources) == size_t(Source::End) - 1;
}
static_assert(everySourceOnce(), "one entry for every source");

constexpr bool complete(const SourceEntry &e)
{
    const Reads &r = e.reads;
    const bool byNames = e.mapping.byNames && e.source == Source::Shelvex; // the tool's own files alone
    return e.name && e.title && (e.mapping.fields || byNames) && r.readers != 0 &&
           (!r.has(Reader::Xml) ||
            (r.xmlForm.marker && r.xmlForm.root && r.xmlForm.book && r.xmlForm.shape)) &&
           (!r.has(Reader::Zip) || (r.has(Reader::Xml) && r.zipForm.member && r.zipForm.shape)) &&
           (!r.filter.column || (r.filter.value && r.has(Reader::Delimited)));
}
static_assert(std::all_of(std::begin(Sources), std::end(Sources), complete),
              "every source has its readers, each with what it needs, and a mapping");

// --- Reading -------------------------------------------------------------------------------

// A delimited file's source, from the names in its header: the first whose marks it holds.
const SourceEntry &recogniseHeader(const QStringList &header)
{
    for (const SourceEntry &e : Sources) {
        if (e.reads.has(Reader::Delimited) && markedAs(e, header))
            return e;
    }
    return entryOf(Source::Shelvex);
}

Row rowOf(const Entry &e, Fields fields, const std::vector<ColumnFor> &map)
{
    for (const ColumnFor &m : map) {
        fields[m.field] = e.kept(e.value(m.column));
        // A field the user maps to a column of his choice is not the one the form spells.
        std::erase_if(e.readable, [&](const ReadableForm &r) { return r.field == m.field; });
    }
    return Row{e.line, e.where, std::move(fields), {}, {}, std::move(e.notStored), std::move(e.readable)};
}

void noteLeftBehind(SourceFile &file, const QStringList &names)
{
    file.leftBehind = names;
}

void mapEntries(SourceFile &file, std::vector<Entry> &entries, const SourceEntry &source,
                const ReadOptions &o)
{
    QSet<QString> used;
    for (const ColumnFor &m : o.map)
        used.insert(m.column);
    QStringList seen;
    for (Entry &e : entries) {
        if (o.stopped())
            break;
        e.usedKeys = &used;
        file.rows.push_back(rowOf(e, source.mapping.fields(e), o.map));
        for (auto it = e.lists.cbegin(); it != e.lists.cend(); ++it) {
            if (!seen.contains(it.key()) && !firstOf(it.value()).isEmpty())
                seen << it.key();
        }
    }
    QStringList left;
    for (const QString &name : seen) {
        if (!used.contains(name))
            left << name;
    }
    left.sort();
    noteLeftBehind(file, left);
}

// A spreadsheet's guard ="…" around a value, which keeps it from being read as a number, off.
QStringView unguarded(QStringView cell)
{
    return cell.startsWith(QLatin1String("=\"")) && cell.endsWith(u'"') && cell.size() >= 3
               ? cell.mid(2, cell.size() - 3)
               : cell;
}

// A row of more or fewer cells than the header, refused; its cells kept only for --skip-bad, as a
// row of a million empty cells takes thirty times its bytes as a list of them.
Row refusedRow(const Table &table, const Table::Record &record, bool keepCells)
{
    Row row{record.line, {}, emptyFields(), keepCells ? table.cells(record) : QStringList(), {}, {}};
    row.refused =
        QStringLiteral("%1 fields where the header has %2").arg(record.size).arg(table.header.size());
    return row;
}

// Other names of the fields, as the headers of spreadsheets and other programs give them, each
// compared ignoring case, spaces and punctuation.
struct OtherNames
{
    int field;
    std::array<const char *, 9> names;
};
constexpr OtherNames FieldNames[] = {
    {Title, {"Book Title", "Title of Book", "Book", "Name", "Book Name"}},
    {Author, {"Authors", "Author(s)", "Writer", "Writers", "Creator", "Creators", "Author Name"}},
    {Category, {"Genre", "Genres", "Shelf", "Shelves", "Subject", "Subjects", "Tags", "Tag", "Collection"}},
    {Volume, {"Series", "Vol", "Volume Number"}},
    {Edition, {"Ed", "Edition Number"}},
    {CopyrightDate,
     {"Year", "Published", "Year Published", "Publication Year", "Publication Date", "Date Published",
      "Copyright", "Copyright Year", "Pub Date"}},
    {Pages, {"Page Count", "Number of Pages", "Pagecount", "Num Pages", "No of Pages", "Page"}},
    {Isbn, {"ISBN13", "ISBN-13", "ISBN10", "ISBN-10", "EAN", "ISBN/EAN"}},
    {Publisher, {"Publishing House", "Imprint"}},
    {Comments, {"Notes", "Note", "Description", "Review", "Comment", "Summary", "Remarks", "My Notes"}},
};

QString nameKey(QStringView name)
{
    QString key;
    for (QChar c : name) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

// Where the header, no known program's, would be read with --map for the columns that name a
// field another way and --ignore-unknown for the rest: those columns, for the command that
// reads it.
void hintMap(SourceFile &file, const QStringList &header, const ReadOptions &o)
{
    std::vector<int> fieldOf;
    mapHeader(header, fieldOf, o.map, true, ~0u);
    std::array<bool, BookRecord::FieldCount> taken{};
    std::vector<bool> used(size_t(header.size()), false);
    for (size_t c = 0; c < fieldOf.size(); ++c) {
        if (fieldOf[c] >= 0) {
            taken[size_t(fieldOf[c])] = true;
            used[c] = true;
        }
    }
    std::vector<ColumnFor> hint;
    for (const OtherNames &other : FieldNames) {
        for (qsizetype c = 0; c < header.size() && !taken[size_t(other.field)]; ++c) {
            const QString key = nameKey(header[c]);
            const bool named = std::any_of(other.names.cbegin(), other.names.cend(), [&](const char *n) {
                return n && nameKey(QString::fromLatin1(n)) == key;
            });
            if (named && !used[size_t(c)]) {
                hint.push_back({other.field, header[c].trimmed()});
                taken[size_t(other.field)] = used[size_t(c)] = true;
            }
        }
    }
    // Author and Category a default can fill; a file without a Title is no list of books.
    unsigned lacks = 0;
    for (int f : {int(Author), int(Category)}) {
        if (!taken[size_t(f)] && !(o.defaulted & (1u << f)))
            lacks |= 1u << f;
    }
    std::vector<ColumnFor> map = o.map;
    map.insert(map.end(), hint.begin(), hint.end());
    // A column no field takes, for --ignore-unknown to leave out.
    bool unknown = false;
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QString name = header[c].trimmed();
        unknown |= !used[size_t(c)] && name != QLatin1String(ExportMark) &&
                   name.compare(QLatin1String(ReasonColumn), Qt::CaseInsensitive) != 0;
    }
    if (!taken[Title] || (hint.empty() && (o.ignoreUnknown || !unknown)) ||
        mapHeader(header, fieldOf, map, true, o.defaulted | lacks))
        return;
    file.mapHint = std::move(hint);
}

// The books of a Shelvex-column file or of any other CSV the user maps with --map.
void readShelvexTable(SourceFile &file, const Table &table, const ReadOptions &o)
{
    std::vector<int> fieldOf;
    if (auto bad = mapHeader(table.header, fieldOf, o.map, o.ignoreUnknown, o.defaulted)) {
        file.errors.push_back(
            {table.headerLine, QStringLiteral("line %1: %2").arg(table.headerLine).arg(*bad)});
        hintMap(file, table.header, o);
        return;
    }
    for (size_t c = 0; c < fieldOf.size(); ++c) {
        if (fieldOf[c] >= 0)
            file.columnOf[size_t(fieldOf[c])] = int(c);
    }
    // The mark stays when --skip-bad adds its Reason after it.
    file.asWritten = table.header.contains(QLatin1String(ExportMark));
    const qsizetype columns = table.header.size();
    file.rows.reserve(table.rows.size());
    for (const Table::Record &record : table.rows) {
        if (o.stopped())
            break;
        if (record.size != columns) {
            file.rows.push_back(refusedRow(table, record, o.keepCells));
            continue;
        }
        Row row{record.line, {}, emptyFields(), o.keepCells ? table.cells(record) : QStringList(), {}, {}};
        for (qsizetype c = 0; c < columns; ++c) {
            if (fieldOf[size_t(c)] >= 0) {
                const QStringView cell = table.cell(record, c);
                row.fields[fieldOf[size_t(c)]] = (file.asWritten ? cell : unguarded(cell)).toString();
            }
        }
        file.rows.push_back(std::move(row));
    }
}

// A source named wrongly would map the wrong columns, and leave the right ones out without a
// word. Another program's export is refused (the tool then says what it reads as); a file that
// is no program's known export is read as named, with a warning. False where it is refused.
bool headerFitsSource(SourceFile &file, const Table &table, const SourceEntry &source)
{
    if (markedAs(source, table.header))
        return true;
    const QString lacks = QStringLiteral("the header holds none of the columns a %1 export is known by")
                              .arg(sourceTitle(source.source));
    if (!recogniseHeader(table.header).mapping.byNames) {
        file.errors.push_back(
            {table.headerLine, QStringLiteral("line %1: %2").arg(table.headerLine).arg(lacks)});
        return false;
    }
    file.notes << lacks + QStringLiteral("; it is read as one all the same");
    return true;
}

// The source's own names for the fields --map names must be in its header.
bool mapFitsHeader(SourceFile &file, const Table &table, const ReadOptions &o)
{
    for (const ColumnFor &m : o.map) {
        if (!table.header.contains(m.column))
            file.errors.push_back(
                {table.headerLine, QStringLiteral("line %1: --map names column \"%2\" for %3, and "
                                                  "the header has no such column")
                                       .arg(table.headerLine)
                                       .arg(m.column, columnNames()[m.field])});
    }
    return file.errors.empty();
}

// What the rows of one run, a core's, asked for of the table and noted.
struct Run
{
    std::vector<LineNote> notes;
    std::vector<char> used;
    QSet<QString> usedKeys;
};

// Whether the source's filter leaves the row out as no book (noted so), by its cell in `column`.
bool leftOut(const RowFilter &filter, int column, const Table &table, const Table::Record &record, Run &run)
{
    if (!filter.column || column < 0)
        return false;
    run.used[size_t(column)] = 1; // what tells the books from the rest
    const QStringView kind = table.cell(record, column).trimmed();
    if (kind.isEmpty() || kind.compare(QLatin1String(filter.value), Qt::CaseInsensitive) == 0)
        return false;
    run.notes.push_back(
        {LineNote::NotABook, record.line, kind.toString(),
         QStringLiteral("line %1: left out, a %2 and not a %3")
             .arg(QString::number(record.line), kind.toString(), QLatin1String(filter.value))});
    return true;
}

// A row of a source whose mapping knows its columns by other names, as lists under those
// names; the columns --map names under their own.
void renamedEntry(Entry &e, std::span<const ColumnRename> renames, const QHash<QString, int> &columns,
                  const Table &table, const Table::Record &record, const std::vector<ColumnFor> &map)
{
    for (const ColumnRename &t : renames) {
        const int c = columns.value(QLatin1String(t.title), -1);
        if (c >= 0)
            e.lists[QLatin1String(t.name)] = t.list ? listOf(splitList(table.cell(record, c), u";"))
                                                    : QStringList{table.cell(record, c).toString()};
    }
    for (const ColumnFor &m : map)
        e.lists[m.column] = QStringList{table.cell(record, columns.value(m.column)).toString()};
}

// The columns that hold something in some row and that no field took, for the note.
QStringList columnsLeft(const Table &table, const std::vector<char> &used)
{
    QStringList left;
    for (qsizetype c = 0; c < table.header.size(); ++c) {
        if (used[size_t(c)] || table.header[c] == QLatin1String(ReasonColumn))
            continue;
        const bool held = std::any_of(table.rows.cbegin(), table.rows.cend(), [&](const Table::Record &r) {
            return c < r.size && !table.cell(r, c).trimmed().isEmpty();
        });
        if (held)
            left << table.header[c];
    }
    return left;
}

// Takes out the rows marked as no books, keeping the others' order.
void dropMarked(std::vector<Row> &rows, const std::vector<char> &marked)
{
    if (std::find(marked.cbegin(), marked.cend(), 1) == marked.cend())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (marked[i])
            continue;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
}

// The rows of a program's delimited export through its mapping. They are mapped in runs of
// neighbours, a run a core, each into the rows' own places and with what it asked for and
// noted of its own; the notes then follow each other in order, and the records that are no
// books leave their places.
void mapTable(SourceFile &file, const Table &table, const SourceEntry &source, const ReadOptions &o)
{
    QHash<QString, int> columns;
    for (qsizetype c = table.header.size() - 1; c >= 0; --c)
        columns.insert(table.header[c], int(c));
    const RowFilter &filter = source.reads.filter;
    const int filterColumn = filter.column ? columns.value(QLatin1String(filter.column), -1) : -1;
    const size_t n = table.rows.size();
    const size_t parts = partsFor(n);
    std::vector<Run> runs(parts);
    file.rows.resize(n);
    std::vector<char> noBook(n, 0);
    inParallel(parts, [&](size_t p) {
        Run &run = runs[p];
        run.used.assign(size_t(table.header.size()), 0);
        const ColumnIndex index(columns);
        Categories categories;
        const Span rows = runOf(n, p, parts);
        for (size_t i = rows.begin; i < rows.end && !o.stopped(); ++i) {
            const Table::Record &record = table.rows[i];
            if (record.size != table.header.size()) {
                file.rows[i] = refusedRow(table, record, o.keepCells);
                continue;
            }
            if (leftOut(filter, filterColumn, table, record, run)) {
                noBook[i] = 1;
                continue;
            }
            Entry e;
            e.line = record.line;
            if (!source.reads.renames.empty()) {
                renamedEntry(e, source.reads.renames, columns, table, record, o.map);
            } else {
                e.columns = &index;
                e.table = &table;
                e.record = &record;
                e.categories = &categories;
            }
            e.usedColumns = &run.used;
            e.usedKeys = &run.usedKeys;
            file.rows[i] = rowOf(e, source.mapping.fields(e), o.map);
            if (o.keepCells)
                file.rows[i].original = table.cells(record);
        }
    });
    dropMarked(file.rows, noBook);
    std::vector<char> used(size_t(table.header.size()), 0);
    QSet<QString> usedKeys;
    for (const ColumnFor &m : o.map) {
        used[size_t(columns.value(m.column))] = 1;
        file.columnOf[size_t(m.field)] = columns.value(m.column);
    }
    for (Run &run : runs) {
        std::move(run.notes.begin(), run.notes.end(), std::back_inserter(file.lineNotes));
        for (size_t c = 0; c < used.size(); ++c)
            used[c] |= run.used[c];
        usedKeys.unite(run.usedKeys);
    }
    // A renamed column is taken where its name is.
    for (const ColumnRename &t : source.reads.renames) {
        if (usedKeys.contains(QLatin1String(t.name)) && columns.contains(QLatin1String(t.title)))
            used[size_t(columns.value(QLatin1String(t.title)))] = 1;
    }
    noteLeftBehind(file, columnsLeft(table, used));
}

// A file that holds more rows than the room there is, refused at the first past it (`line`).
void refuseAsPastRoom(SourceFile &file, int line, const ReadOptions &o)
{
    file.pastRoom = true;
    file.rows.clear();
    file.errors.push_back(
        {line,
         QStringLiteral("line %1: the file holds more than the %2 books the collection has room for")
             .arg(line)
             .arg(countText(o.room)),
         true});
}

void readDelimited(SourceFile &file, const QByteArray &utf8, const ReadOptions &o)
{
    file.delimited = true;
    Table table;
    const Resaved resaved = readResaved(utf8, o.delimiter, table, o.room);
    if (resaved.found) {
        file.delimiter = resaved.inner;
    } else {
        file.delimiter = o.delimiter != 0 ? o.delimiter : guessDelimiter(utf8);
        if (auto bad = readTable(utf8, file.delimiter, table, o.room)) {
            file.errors.push_back({0, *bad, true});
            return;
        }
    }
    // A row is a book to be, whatever it holds: the rows past the room are never read.
    if (table.more || qsizetype(table.rows.size()) > o.room) {
        const qsizetype past = std::min(o.room, qsizetype(table.rows.size()) - 1);
        refuseAsPastRoom(file, past < 0 ? 0 : table.rows[size_t(past)].line, o);
        return;
    }
    if (resaved.error) {
        file.errors.push_back({0,
                               *resaved.error + QStringLiteral(" (read as a spreadsheet's copy, each line "
                                                               "of the file in one cell)"),
                               true});
        return;
    }
    for (QString &name : table.header)
        name = name.trimmed();
    file.header = table.header;
    const SourceEntry &source = o.source == Source::Auto ? recogniseHeader(table.header) : entryOf(o.source);
    file.source = source.source;
    QString separated =
        QStringLiteral(" (%1-separated)")
            .arg(file.delimiter == '\t' ? QStringLiteral("tab") : delimiterName(file.delimiter));
    if (resaved.found)
        separated += QStringLiteral(", saved again by a spreadsheet with each line in one cell");
    if (source.mapping.byNames) {
        readShelvexTable(file, table, o);
        file.shape =
            (file.asWritten ? QStringLiteral("the tool's own export") : QStringLiteral("a CSV file")) +
            separated;
        return;
    }
    file.shape = QStringLiteral("a %1 export").arg(QLatin1String(source.title)) + separated;
    if (!headerFitsSource(file, table, source) || !mapFitsHeader(file, table, o))
        return;
    mapTable(file, table, source, o);
}

QString jsonText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A book of a program's JSON export: each key's values (an array's each, an object's as
// "key:value"), under the name the mapping knows it by.
Entry jsonEntry(const QJsonObject &object, int line, const QString &where,
                std::span<const ColumnRename> renames)
{
    Entry e;
    e.line = line;
    e.where = where;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto renamed = std::find_if(renames.begin(), renames.end(), [&](const ColumnRename &r) {
            return it.key() == QLatin1String(r.title);
        });
        QStringList &values = e.lists[renamed == renames.end() ? it.key() : QLatin1String(renamed->name)];
        if (it.value().isArray()) {
            for (const QJsonValue &v : it.value().toArray())
                values << jsonText(v);
        } else if (it.value().isObject()) {
            const QJsonObject inner = it.value().toObject();
            for (auto i = inner.begin(); i != inner.end(); ++i)
                values << i.key() + u':' + jsonText(i.value());
        } else {
            values << jsonText(it.value());
        }
    }
    return e;
}

// A book of a JSON file with the tool's column names: an object of its own, so one without a
// key lacks that field, as a row would.
void readNamedObject(Row &row, const QJsonObject &object, const ReadOptions &o)
{
    const QStringList keys = object.keys();
    std::vector<int> fieldOf;
    if (auto bad = mapHeader(keys, fieldOf, o.map, o.ignoreUnknown, ~0u)) {
        row.refused = *bad;
        return;
    }
    QStringList notText;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const int field = fieldOf[size_t(k)];
        if (field < 0)
            continue;
        const QJsonValue value = object.value(keys[k]);
        // Numbers are what other programs write for a year or a count of pages.
        if (value.isString() || (value.isDouble() && (field == Pages || field == CopyrightDate)))
            row.fields[field] = jsonText(value);
        else if (!value.isNull())
            notText << keys[k];
    }
    if (!notText.isEmpty())
        row.refused =
            QStringLiteral("%1 must be text in double quotes").arg(notText.join(QStringLiteral(", ")));
}

// A JSON list of books' source, from the keys of the first: the first whose keys it holds.
const SourceEntry &recogniseJson(const QJsonObject &first)
{
    for (const SourceEntry &e : Sources) {
        if (e.reads.has(Reader::Json) && e.reads.jsonBooks == JsonBooks::List &&
            std::any_of(e.reads.jsonKeys.cbegin(), e.reads.jsonKeys.cend(),
                        [&](const char *key) { return key && first.contains(QLatin1String(key)); }))
            return e;
    }
    return entryOf(Source::Shelvex);
}

// A JSON book that cannot be a book as it stands, refused: not an object, or a key given twice.
bool refusedElement(Row &row, const QJsonValue &book, const ElementText *text)
{
    if (!book.isObject()) {
        row.refused = QStringLiteral("not an object of the book's fields");
        return true;
    }
    if (text && !text->twice.isEmpty()) {
        row.line = text->secondLine;
        row.refused =
            QStringLiteral("key \"%1\" appears twice, on line %2 and on line %3; give each field once")
                .arg(text->twice)
                .arg(text->firstLine)
                .arg(text->secondLine);
        return true;
    }
    return false;
}

// The books a JSON reader refused among those its source's mapping made, each at its place in
// the file (the mapped ones follow each other in order).
void placeRefused(std::vector<Row> &rows, std::vector<std::pair<size_t, Row>> &refused)
{
    for (auto &[at, row] : refused)
        rows.insert(rows.begin() + qsizetype(std::min(at, rows.size())), std::move(row));
}

// The source whose books are the values of one JSON object, keyed by their ids: the one
// named, or the first whose keys the first book holds.
const SourceEntry *booksById(const QJsonObject &object, const ReadOptions &o)
{
    // QJsonObject holds its keys sorted: the first book is the first value that is an object.
    const auto book =
        std::find_if(object.begin(), object.end(), [](const QJsonValue &v) { return v.isObject(); });
    const QJsonObject first = book == object.end() ? QJsonObject() : book.value().toObject();
    for (const SourceEntry &e : Sources) {
        if (!e.reads.has(Reader::Json) || e.reads.jsonBooks != JsonBooks::ById)
            continue;
        if (o.source == e.source ||
            (o.source == Source::Auto &&
             std::any_of(e.reads.jsonKeys.cbegin(), e.reads.jsonKeys.cend(),
                         [&](const char *key) { return key && first.contains(QLatin1String(key)); })))
            return &e;
    }
    return nullptr;
}

// The books of a JSON object keyed by their ids, in the file's order.
void readJsonById(SourceFile &file, const QByteArray &bytes, const QJsonObject &object,
                  const SourceEntry &source, const ReadOptions &o)
{
    file.source = source.source;
    file.shape = QStringLiteral("a %1 export (JSON)").arg(QLatin1String(source.title));
    const std::vector<std::pair<QString, int>> members = jsonMembers(bytes);
    if (qsizetype(members.size()) > o.room)
        return refuseAsPastRoom(file, members[size_t(o.room)].second, o);
    std::vector<Entry> entries;
    std::vector<std::pair<size_t, Row>> refused; // each at its place among the books
    for (const auto &[id, line] : members) {
        if (o.stopped())
            break;
        const size_t at = entries.size() + refused.size();
        const QString where = QStringLiteral("line %1 (book %2)").arg(line).arg(at + 1);
        const QJsonValue book = object.value(id);
        if (book.isObject())
            entries.push_back(jsonEntry(book.toObject(), line, where, source.reads.jsonRenames));
        else
            refused.emplace_back(at, Row{line,
                                         where,
                                         emptyFields(),
                                         {},
                                         QStringLiteral("not an object of the book's fields"),
                                         {}});
    }
    if (!entries.empty())
        mapEntries(file, entries, source, o);
    placeRefused(file.rows, refused);
}

void readJsonSource(SourceFile &file, const QByteArray &bytes, const ReadOptions &o)
{
    // The books are counted in the text before it is parsed: a document takes many times its
    // text's memory, a million objects of two bytes each some hundred bytes. The tool's own
    // export is an object around its array; any other object is refused once parsed.
    const bool object = bytes.left(64).trimmed().startsWith('{');
    const std::vector<ElementText> texts = jsonElements(bytes, object, o.room + 1);
    if (qsizetype(texts.size()) > o.room) {
        refuseAsPastRoom(file, texts.back().line, o);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = int(bytes.left(parseError.offset).count('\n')) + 1;
        file.errors.push_back(
            {line, QStringLiteral("line %1: not valid JSON: %2").arg(line).arg(parseError.errorString())});
        return;
    }
    const bool wrapped = document.isObject() && document.object().contains(QLatin1String(ExportMark));
    if (document.isObject() && !wrapped) {
        if (const SourceEntry *byId = booksById(document.object(), o))
            return readJsonById(file, bytes, document.object(), *byId, o);
    }
    if (!document.isArray() && !(wrapped && document.object().value(QLatin1String("books")).isArray())) {
        file.errors.push_back(
            {1, QStringLiteral(
                    "line 1: %1, not a list of books ([{\"Title\": ...}, ...]), which no source reads")
                    .arg(document.isObject() ? QStringLiteral("a JSON object")
                                             : QStringLiteral("a JSON value"))});
        return;
    }
    const QJsonArray books =
        wrapped ? document.object().value(QLatin1String("books")).toArray() : document.array();
    const QJsonObject first = books.isEmpty() ? QJsonObject() : books.first().toObject();
    const SourceEntry &source = o.source != Source::Auto ? entryOf(o.source)
                                : wrapped                ? entryOf(Source::Shelvex)
                                                         : recogniseJson(first);
    file.source = source.source;
    file.asWritten = wrapped;
    file.shape = wrapped ? QStringLiteral("the tool's own export (JSON)")
                 : source.mapping.byNames
                     ? QStringLiteral("a JSON file")
                     : QStringLiteral("a %1 export (JSON)").arg(QLatin1String(source.title));
    std::vector<Entry> entries;
    std::vector<std::pair<size_t, Row>> refused; // of a program's export, each at its place
    const bool linesKnown = texts.size() == size_t(books.size());
    for (qsizetype b = 0; b < books.size() && !o.stopped(); ++b) {
        const int line = linesKnown ? texts[size_t(b)].line : 0;
        const QString where = linesKnown ? QStringLiteral("line %1 (book %2)").arg(line).arg(b + 1)
                                         : QStringLiteral("book %1").arg(b + 1);
        Row row{line, where, emptyFields(), {}, {}, {}};
        if (refusedElement(row, books[b], linesKnown ? &texts[size_t(b)] : nullptr)) {
            if (source.mapping.byNames)
                file.rows.push_back(std::move(row));
            else
                refused.emplace_back(size_t(b), std::move(row));
        } else if (!source.mapping.byNames) {
            entries.push_back(jsonEntry(books[b].toObject(), line, where, source.reads.jsonRenames));
        } else {
            readNamedObject(row, books[b].toObject(), o);
            file.rows.push_back(std::move(row));
        }
    }
    if (!entries.empty())
        mapEntries(file, entries, source, o);
    placeRefused(file.rows, refused);
}

void readXmlSource(SourceFile &file, const QByteArray &xml, const SourceEntry &source, const ReadOptions &o)
{
    std::vector<Entry> entries;
    if (auto bad = readXmlEntries(xml, source.reads.xmlForm, o.room, entries)) {
        file.errors.push_back({0, *bad, true});
        return;
    }
    if (qsizetype(entries.size()) > o.room) {
        refuseAsPastRoom(file, entries.back().line, o);
        return;
    }
    file.source = source.source;
    mapEntries(file, entries, source, o);
}

// Whether the bytes start as XML (a byte order mark aside), and hold `marker` near the start.
bool looksLikeXml(const QByteArray &bytes, const char *marker = nullptr)
{
    QByteArray start = bytes.left(4096);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    return start.trimmed().startsWith('<') && (!marker || start.contains(marker));
}

// The source whose XML the bytes are: the first whose marker they hold and whose root element
// is theirs.
const SourceEntry *markedXml(const QByteArray &bytes)
{
    if (!looksLikeXml(bytes))
        return nullptr;
    std::optional<QString> root;
    for (const SourceEntry &e : Sources) {
        if (!e.reads.has(Reader::Xml) || !looksLikeXml(bytes, e.reads.xmlForm.marker))
            continue;
        if (!root)
            root = xmlRoot(bytes);
        if (*root == QLatin1String(e.reads.xmlForm.root))
            return &e;
    }
    return nullptr;
}

// The source of a zip archive: the one named, where it reads archives; else the first whose
// file the archive holds.
const SourceEntry *zipSource(const QByteArray &bytes, const SourceEntry *named)
{
    if (named)
        return named->reads.has(Reader::Zip) ? named : nullptr;
    const auto e = std::find_if(std::begin(Sources), std::end(Sources), [&](const SourceEntry &s) {
        return s.reads.has(Reader::Zip) && zipHolds(bytes, s.reads.zipForm.member);
    });
    return e == std::end(Sources) ? nullptr : e;
}

// Why a file is not the source named, or of no source: what it is instead.
QString notRead(const QString &kind, const SourceEntry *named)
{
    if (!named)
        return kind + QStringLiteral(", which no source reads");
    return named->mapping.byNames
               ? kind + QStringLiteral(", not a file of the tool's own")
               : kind + QStringLiteral(", not a %1 export").arg(QLatin1String(named->title));
}

// Why a file no source reads is not read, where its first bytes tell what it is ("a PDF
// document, which no source reads"); empty where they do not.
QString notReadAs(const QByteArray &bytes, const SourceEntry *named)
{
    // What it is, and what to do where a spreadsheet holds the books.
    static const std::array<const char *, 3> kinds[] = {
        {"%PDF-", "a PDF document", nullptr},
        {"\x89PNG", "a PNG image", nullptr},
        {"\xFF\xD8\xFF", "a JPEG image", nullptr},
        {"GIF8", "a GIF image", nullptr},
        {"SQLite format 3", "an SQLite database", nullptr},
        {"bplist00", "a binary property list", nullptr},
        {"\x1F\x8B", "a gzip-compressed file", nullptr},
        {"\xD0\xCF\x11\xE0", "an older Microsoft Office file (an .xls spreadsheet, say)", "save it as CSV"},
    };
    for (const auto &[start, kind, advice] : kinds) {
        if (bytes.startsWith(start))
            return notRead(QLatin1String(kind), named) +
                   (advice ? QStringLiteral("; ") + QLatin1String(advice) : QString());
    }
    if (!bytes.startsWith("PK\x03\x04"))
        return {};
    if (const auto broken = zipUnreadable(bytes))
        return *broken;
    if (zipHolds(bytes, "mimetype") || zipHolds(bytes, "[Content_Types].xml"))
        return notRead(QStringLiteral("a spreadsheet or document archive (.ods, .xlsx)"), named) +
               QStringLiteral("; save it as CSV");
    QStringList members;
    for (const SourceEntry &e : Sources) {
        if (e.reads.has(Reader::Zip))
            members << QLatin1String(e.reads.zipForm.member);
    }
    return notRead(QStringLiteral("a zip archive holding no %1").arg(members.join(QStringLiteral(" or "))),
                   named);
}

// The source of an XML file: the one named where it reads XML (a source with other readers
// too only where the text is XML), else the one whose marker it holds.
const SourceEntry *xmlSource(const QByteArray &utf8, const SourceEntry *named)
{
    if (!named)
        return markedXml(utf8);
    const Reads &r = named->reads;
    const bool xmlOnly = !r.has(Reader::Delimited) && !r.has(Reader::Json);
    return r.has(Reader::Xml) && (xmlOnly || looksLikeXml(utf8)) ? named : nullptr;
}

} // namespace

QStringList Entry::values(const QString &key, bool taken) const
{
    if (columns) {
        const int c = columns->of(key);
        if (c >= 0 && usedColumns && taken)
            (*usedColumns)[size_t(c)] = 1;
        return c < 0 ? QStringList() : QStringList{kept(table->cell(*record, c))};
    }
    if (usedKeys && taken)
        usedKeys->insert(key);
    return lists.value(key);
}

QStringView Entry::value(const QString &key, bool taken) const
{
    if (columns) {
        const int c = columns->of(key);
        if (c >= 0 && usedColumns && taken)
            (*usedColumns)[size_t(c)] = 1;
        return c < 0 ? QStringView() : table->cell(*record, c).trimmed();
    }
    if (usedKeys && taken)
        usedKeys->insert(key);
    const auto v = lists.constFind(key);
    return v == lists.cend() || v->isEmpty() ? QStringView() : QStringView(v->front()).trimmed();
}

std::span<const SourceEntry> sourceTable()
{
    return Sources;
}

const SourceEntry &entryOf(Source source)
{
    // Every source has its entry (see everySourceOnce); Auto is no source, and reads as the
    // tool's own files where a reader needs one.
    const auto e = std::find_if(std::begin(Sources), std::end(Sources),
                                [&](const SourceEntry &s) { return s.source == source; });
    return e == std::end(Sources) ? entryOf(Source::Shelvex) : *e;
}

bool markedAs(const SourceEntry &source, const QStringList &header)
{
    return std::any_of(source.reads.header.cbegin(), source.reads.header.cend(), [&](const Names &all) {
        return all[0] && std::all_of(all.cbegin(), all.cend(), [&](const char *name) {
                   return !name || header.contains(QLatin1String(name));
               });
    });
}

std::optional<Source> sourceNamed(const QString &name)
{
    if (name == QLatin1String("auto"))
        return Source::Auto;
    for (const SourceEntry &s : Sources) {
        if (name == QLatin1String(s.name))
            return s.source;
    }
    return {};
}

QString sourceTitle(Source source)
{
    if (source == Source::Auto)
        return QStringLiteral("any");
    return QLatin1String(entryOf(source).title);
}

QStringList sourceNames()
{
    QStringList names;
    for (const SourceEntry &s : Sources)
        names << QLatin1String(s.name);
    return names;
}

QStringList sourceChoices()
{
    QStringList choices{QStringLiteral("auto (recognised from the file)"), QStringLiteral("shelvex")};
    for (const SourceEntry &s : Sources) {
        if (!s.mapping.byNames)
            choices << QLatin1String(s.name);
    }
    return choices;
}

QStringList programsRead()
{
    QStringList programs;
    for (const SourceEntry &s : Sources) {
        const QString title = QLatin1String(s.title);
        if (!s.mapping.byNames)
            programs << title + QLatin1String(title.endsWith(u's') ? "'" : "'s");
    }
    return programs;
}

namespace {

// The file after its bytes are read as text: through the reader of its kind.
void readDecoded(SourceFile &file, const QByteArray &utf8, const SourceEntry *named, const ReadOptions &o)
{
    if (const SourceEntry *x = xmlSource(utf8, named)) {
        file.shape = QLatin1String(x->reads.xmlForm.shape);
        readXmlSource(file, utf8, *x, o);
        return;
    }
    if (looksLikeXml(utf8)) {
        const QString root = xmlRoot(utf8);
        file.errors.push_back(
            {1, QStringLiteral("line 1: ") +
                    notRead(root.isEmpty() ? QStringLiteral("an XML file with no element")
                                           : QStringLiteral("an XML file whose root is <%1>").arg(root),
                            named)});
        return;
    }
    const QByteArray start = utf8.left(64).trimmed();
    const bool startsJson = start.startsWith('[') || start.startsWith('{');
    // The tool's own files are told apart by --format or the file's name, the others by their
    // first bytes.
    const bool json = !named                   ? startsJson
                      : named->mapping.byNames ? o.json
                                               : named->reads.has(Reader::Json) && startsJson;
    if (json)
        readJsonSource(file, utf8, o);
    else
        readDelimited(file, utf8, o);
}

// "E9": a byte as a note names it.
QString byteText(unsigned char byte)
{
    return QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

// The first row whose books two readings of a file differ in, and its first field that differs
// (-1 where the reader refused it), or false where they hold the same books.
bool firstDifference(const SourceFile &a, const SourceFile &b, size_t &row, int &field)
{
    for (row = 0; row < a.rows.size(); ++row) {
        const Row &x = a.rows[row], &y = b.rows[row];
        for (field = 0; field < BookRecord::FieldCount; ++field)
            if (x.fields.value(field) != y.fields.value(field))
                return true;
        field = -1;
        if (x.refused != y.refused)
            return true;
    }
    return false;
}

// A file that is UTF-8 but for some bytes, read twice: those bytes as Windows-1252, and as
// U+FFFD. Where both give the same books, no field takes them: it is read so, each such byte a
// note. Else it is refused at the first line where a field takes one, with the encoding that
// would read it. `bad`: why Auto could not read it.
void readNotUtf8(SourceFile &file, const QByteArray &bytes, const QString &bad, const SourceEntry *named,
                 const ReadOptions &o)
{
    QByteArray mixed;
    std::vector<StrayByte> strays;
    toUtf8(bytes, Encoding::Mixed, mixed, &strays);
    SourceFile read = file, marked = file;
    readDecoded(read, mixed, named, o);
    readDecoded(marked, QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes).toUtf8(),
                named, o);
    size_t row = 0;
    int field = -1;
    const bool comparable =
        read.errors.empty() && marked.errors.empty() && read.rows.size() == marked.rows.size();
    if (comparable && !firstDifference(read, marked, row, field)) {
        file = std::move(read);
        for (const StrayByte &stray : strays)
            file.lineNotes.push_back(
                {LineNote::StrayByte, stray.line, byteText(stray.byte),
                 QStringLiteral("line %1: byte 0x%2, not UTF-8, in a column no field takes")
                     .arg(stray.line)
                     .arg(byteText(stray.byte))});
        std::stable_sort(file.lineNotes.begin(), file.lineNotes.end(),
                         [](const LineNote &a, const LineNote &b) { return a.line < b.line; });
        return;
    }
    file.readsWith = encodingThatReads(bytes);
    if (!comparable) {
        file.errors.push_back({0, bad, true});
        return;
    }
    const int line = read.rows[row].line;
    const auto stray =
        std::find_if(strays.cbegin(), strays.cend(), [&](const StrayByte &s) { return s.line >= line; });
    file.errors.push_back(
        {line,
         QStringLiteral("line %1 is not UTF-8 (byte 0x%2)%3; --encoding %4")
             .arg(line)
             .arg(byteText(stray == strays.cend() ? strays.front().byte : stray->byte),
                  field >= 0 ? QStringLiteral(" in ") + columnNames()[field] : QString(),
                  file.readsWith == Encoding::Windows1252
                      ? QStringLiteral("windows-1252 reads the file as Windows-1252")
                      : QStringLiteral("mixed reads such bytes as Windows-1252 and the rest as UTF-8")),
         true});
}

} // namespace

SourceFile readSource(const QByteArray &bytes, const ReadOptions &o)
{
    SourceFile file;
    file.source = o.source == Source::Auto ? Source::Shelvex : o.source;
    const SourceEntry *named = o.source == Source::Auto ? nullptr : &entryOf(o.source);
    const SourceEntry *archive = bytes.startsWith("PK\x03\x04") ? zipSource(bytes, named) : nullptr;
    if (const QString kind = archive ? QString() : notReadAs(bytes, named); !kind.isEmpty()) {
        file.errors.push_back({0, kind});
        return file;
    }
    if (archive) {
        QByteArray xml;
        if (auto bad = unzipMember(bytes, archive->reads.zipForm.member, xml)) {
            file.errors.push_back({0, *bad});
            return file;
        }
        file.shape = QLatin1String(archive->reads.zipForm.shape);
        readXmlSource(file, xml, *archive, o);
        return file;
    }
    // XML says its own encoding, and Qt's reader follows it: such a file goes to it as it is.
    const bool xml = o.encoding == Encoding::Auto && markedXml(bytes);
    QByteArray utf8 = bytes;
    std::vector<StrayByte> strays;
    if (auto bad = xml ? std::nullopt : toUtf8(bytes, o.encoding, utf8, &strays)) {
        if (o.encoding == Encoding::Auto && !markedUtf16(bytes))
            readNotUtf8(file, bytes, *bad, named, o);
        else
            file.errors.push_back({0, *bad, true});
        return file;
    }
    for (const StrayByte &stray : strays)
        file.lineNotes.push_back(
            {LineNote::ReadAsWindows1252, stray.line, byteText(stray.byte),
             QStringLiteral("line %1: byte 0x%2, not UTF-8, read as Windows-1252's \"%3\"")
                 .arg(stray.line)
                 .arg(byteText(stray.byte), stray.character)});
    readDecoded(file, utf8, named, o);
    return file;
}

ReadResult readCsv(const QByteArray &bytes)
{
    ReadOptions o;
    o.source = Source::Shelvex;
    return readSource(bytes, o);
}

ReadResult readJson(const QByteArray &bytes)
{
    ReadOptions o;
    o.source = Source::Shelvex;
    o.json = true;
    return readSource(bytes, o);
}

} // namespace shelvex::tool
