#include "Unstorable.h"

#include "FixedText.h"

#include <unicode/translit.h>
#include <unicode/uniset.h>

#include <memory>

namespace shelvex::tool {

namespace {

// Any-Latin then Latin-ASCII, filtered to what Windows-1252 lacks: a run of such characters is
// transliterated whole (so Greek comes out as plain letters), the rest of the text is not
// touched. Made once: building it reads ICU's rules.
icu::Transliterator *transliterator()
{
    static std::unique_ptr<icu::Transliterator> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Transliterator>();
        auto *filter = new icu::UnicodeSet();
        for (char16_t c : rt::cp1252Characters())
            filter->add(UChar32(c));
        filter->complement();
        filter->freeze();
        t->adoptFilter(filter);
        return t;
    }();
    return made.get();
}

QString replaced(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one "?"
        out += rt::cp1252CanEncode(text[i]) && !text[i].isSurrogate() ? text[i] : QChar(u'?');
    }
    return out;
}

} // namespace

bool allStorable(const QString &text)
{
    for (QChar c : text) {
        if (!rt::cp1252CanEncode(c))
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
    icu::Transliterator *t = transliterator();
    if (!t)
        return replaced(text);
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    t->transliterate(u);
    return replaced(QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length()));
}

} // namespace shelvex::tool
