#include "import/Unstorable.h"

#include "runtime/FixedText.h"

#include <QHash>

#include <memory>
#include <mutex>

#include <unicode/translit.h>

namespace shelvex::tool {

namespace {

// The two steps of a transliteration: to Latin letters (Russian-Latin/BGN takes the Cyrillic
// and leaves what it does not know, Ukrainian's ї say, to Any-Latin), then Latin-ASCII for a
// word that needs it. Made once, and kept to the end: building them reads ICU's rules, and so
// does their first run of each script.
struct Transliterators
{
    std::unique_ptr<icu::Transliterator> toLatin, toAscii;
};

std::unique_ptr<icu::Transliterator> made(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    return U_FAILURE(status) ? nullptr : std::move(t);
}

const Transliterators &transliterators()
{
    static const Transliterators both{made("Russian-Latin/BGN; Any-Latin"), made("Latin-ASCII")};
    return both;
}

QString through(icu::Transliterator *t, const QString &text)
{
    if (!t)
        return QString(text.size(), u'?');
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    t->transliterate(u);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

bool storableAt(const QString &text, qsizetype i)
{
    return rt::cp1252CanEncode(text[i]) && !text[i].isSurrogate();
}

QString replaced(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one "?"
        out += storableAt(text, i) ? text[i] : QChar(u'?');
    }
    return out;
}

// The character at `i` and its length in UTF-16 halves.
char32_t characterAt(const QString &text, qsizetype i, qsizetype &length)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    length = 1;
    return text[i].unicode();
}

// Letters, digits and the marks on them make a word; a word is transliterated whole, so that
// BGN sees where it starts ("Ёлка" is "Yëlka") and one word is not half ASCII.
bool inWord(char32_t c)
{
    if (QChar::isLetterOrNumber(c))
        return true;
    const QChar::Category kind = QChar::category(c);
    return kind == QChar::Mark_NonSpacing || kind == QChar::Mark_SpacingCombining ||
           kind == QChar::Mark_Enclosing;
}

// The end of the word or the character at `i`; whether all of it is storable, in `storable`.
qsizetype partEnd(const QString &text, qsizetype i, bool &storable)
{
    qsizetype length = 0;
    const bool word = inWord(characterAt(text, i, length));
    storable = true;
    qsizetype end = i;
    do {
        storable = storable && length == 1 && storableAt(text, end);
        end += length;
    } while (word && end < text.size() && inWord(characterAt(text, end, length)));
    return end;
}

// A word (or a character) in Latin letters, then in ASCII where the Latin still holds a
// character Windows-1252 lacks (Han read as pinyin has its tones: "cūn shàng" is "cun shang"),
// and what still is not storable as "?".
QString toStorable(const QString &part)
{
    const Transliterators &t = transliterators();
    QString latin = through(t.toLatin.get(), part);
    // BGN's middle dot between two letters that could read as one ("Det·stvo" for "Детство")
    // helps a linguist more than a reader looking for a title.
    if (!part.contains(u'\u00B7'))
        latin.remove(u'\u00B7');
    if (!allStorable(latin))
        latin = through(t.toAscii.get(), latin);
    return replaced(latin);
}

// A word's transliteration; words repeat (names, common words), and ICU takes its time. An
// import checks its rows on several threads: they share the cache, and take turns at the one
// pair of transliterators (ICU's are not thread-safe), which then read each script's rules
// once. Each thread keeps the words it met as well, so that it seldom waits for the others.
QString transliterated(const QString &part)
{
    thread_local QHash<QString, QString> met;
    if (const auto it = met.constFind(part); it != met.cend())
        return *it;
    static std::mutex caching, transliterating;
    static QHash<QString, QString> done;
    {
        const std::lock_guard<std::mutex> locked(caching);
        if (const auto it = done.constFind(part); it != done.cend())
            return met.insert(part, *it).value();
    }
    QString out;
    {
        const std::lock_guard<std::mutex> locked(transliterating);
        out = toStorable(part);
    }
    met.insert(part, out);
    const std::lock_guard<std::mutex> locked(caching);
    done.insert(part, out);
    return out;
}

} // namespace

bool allStorable(QStringView text)
{
    for (QChar c : text) {
        if ((c.unicode() < 0x20 || c.unicode() >= 0x7F) && !rt::cp1252CanEncode(c))
            return false;
    }
    return true;
}

QString storable(const QString &text, Unstorable how)
{
    if (how == Unstorable::Refuse || allStorable(text))
        return text;
    if (how == Unstorable::Replace)
        return replaced(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool storable = true;
        const qsizetype end = partEnd(text, i, storable);
        if (storable)
            out += QStringView(text).sliced(i, end - i);
        else
            out += transliterated(text.mid(i, end - i));
        i = end;
    }
    return out;
}

} // namespace shelvex::tool
