#include "Unstorable.h"

#include "FixedText.h"

#include <QHash>

#include <memory>
#include <mutex>

#include <unicode/translit.h>

namespace shelvex::tool {

namespace {

// Any-Latin then Latin-ASCII: a run of characters Windows-1252 lacks is transliterated whole
// (so Greek comes out as plain letters), the rest of the text is not touched. Made once, and
// kept to the end: building it reads ICU's rules, and so does its first run of each script.
icu::Transliterator *transliterator()
{
    static const std::unique_ptr<icu::Transliterator> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(t);
    }();
    return made.get();
}

// A run's transliteration; runs repeat (names, common words), and ICU takes its time. An import
// checks its rows on several threads: they share the cache, and take turns at the one
// transliterator (ICU's are not thread-safe), which then reads each script's rules once. Each
// thread keeps the runs it met as well, so that it seldom waits for the others.
QString transliterated(const QString &run)
{
    thread_local QHash<QString, QString> met;
    if (const auto it = met.constFind(run); it != met.cend())
        return *it;
    static std::mutex caching, transliterating;
    static QHash<QString, QString> done;
    {
        const std::lock_guard<std::mutex> locked(caching);
        if (const auto it = done.constFind(run); it != done.cend())
            return met.insert(run, *it).value();
    }
    QString out = QString(run.size(), u'?');
    {
        const std::lock_guard<std::mutex> locked(transliterating);
        if (icu::Transliterator *t = transliterator()) {
            icu::UnicodeString u(reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()));
            t->transliterate(u);
            out = QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
        }
    }
    met.insert(run, out);
    const std::lock_guard<std::mutex> locked(caching);
    done.insert(run, out);
    return out;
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
        qsizetype end = i;
        while (end < text.size() && !storableAt(text, end))
            ++end;
        if (end == i) {
            out += text[i++];
            continue;
        }
        out += replaced(transliterated(text.mid(i, end - i)));
        i = end;
    }
    return out;
}

} // namespace shelvex::tool
