#include "collection/store/DataStore.h"
#include "tool/ShelvexTool.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cstdio>
#include <optional>

namespace {

// The word as it can be shown: each byte that begins no UTF-8 character written as \xNN.
QByteArray shownBytes(const QByteArray &word)
{
    QByteArray shown;
    for (qsizetype i = 0; i < word.size();) {
        qsizetype length = 1;
        for (; length <= 4 && i + length <= word.size(); ++length) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8(word.mid(i, length)); // empty while a character is unfinished
            if (!utf8.hasError() && !decoded.isEmpty())
                break;
        }
        if (length <= 4 && i + length <= word.size()) {
            shown += word.mid(i, length);
            i += length;
        } else {
            shown += "\\x" + QByteArray::number(static_cast<unsigned char>(word[i]), 16).toUpper();
            ++i;
        }
    }
    return shown;
}

// Qt hands the tool its words decoded as UTF-8, with U+FFFD in place of bytes that are not:
// a collection or file named so would be looked for under another name. Such a word is
// refused with the way to reach what it names.
std::optional<int> refuseUndecodableWords(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(word); // decoding happens as the text is made
        if (!utf8.hasError())
            continue;
        std::fprintf(stderr,
                     "shelvex-tool: \"%s\" is not UTF-8, and shelvex-tool takes its words as UTF-8: for a "
                     "collection in a folder named so, cd into the folder and leave out --data (or give "
                     "--data the data file's own name); for a FILE, rename it or give it on standard input "
                     "as -\n",
                     shownBytes(word).constData());
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    shelvex::DataStore::ignoreFileSizeSignal();
    if (const auto refused = refuseUndecodableWords(argc, argv))
        return *refused;
    QCoreApplication app(argc, argv);
    return shelvex::tool::run(app.arguments().mid(1), shelvex::FileSystem::real());
}
