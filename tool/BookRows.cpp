/*
 * Turns book records into rows of text for export and rows of text back into records, and names
 * the characters in a stored book that are out of place. On import, mapHeader ties each column of
 * the file to a field, and importRow then reads a row whose fields already stand in field order,
 * so the columns must be rearranged between the two. Errors come back as text: a bad header stops
 * at its first fault, while a row gathers its problems across all fields.
 */
#include "BookRows.h"

#include "DataStore.h"

#include <algorithm>

namespace shelvex::tool {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// The five bytes Windows-1252 leaves undefined decode to their own code points.
bool isUndefinedByte(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}

bool isControl(QChar c)
{
    // This category spans U+0000 to U+001F and U+007F to U+009F, so it also takes in the five
    // undefined bytes.
    return c.category() == QChar::Other_Control;
}

// Any line end of a file (CR LF, LF, or CR alone) as the CR LF the field stores.
QString storedLineBreaks(QString text)
{
    // Pairs are folded to LF first; otherwise the CR and the LF of one pair would each become a
    // line break.
    text.replace(LineBreak, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), LineBreak);
    return text;
}

// The longest start of `text` that fits `width` stored characters, never half a CR LF.
QString cutToWidth(const QString &text, int width)
{
    QString cut = text.left(width);
    // With width 5, "abcd", CR, LF is first cut to "abcd" and CR; as the LF falls just outside,
    // the CR goes too and "abcd" remains.
    if (cut.endsWith(u'\r') && text.size() > width && text[width] == u'\n')
        cut.chop(1);
    return cut;
}

QString codePoint(QChar c)
{
    return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

QString withoutPad(const QString &text)
{
    // Only spaces at the end go; leading spaces and trailing tabs stay, and a field of nothing but
    // spaces becomes empty.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

const QStringList &columnNames()
{
    // The position of a name is its field number, here and in mapHeader; the assertion below
    // checks the count, not the order.
    static const QStringList names = {
        QStringLiteral("Title"),    QStringLiteral("Author"),  QStringLiteral("Category"),
        QStringLiteral("Volume"),   QStringLiteral("Edition"), QStringLiteral("Copyright Date"),
        QStringLiteral("Pages"),    QStringLiteral("ISBN"),    QStringLiteral("Publisher"),
        QStringLiteral("Comments"),
    };
    static_assert(BookRecord::FieldCount == 10, "a column for every field");
    return names;
}

QStringList exportFields(const BookRecord &book)
{
    QStringList fields;
    for (int i = 0; i < BookRecord::FieldCount; ++i)
        fields << withoutPad(book.field(i));
    return fields;
}

int OddCharacter::byte() const
{
    QByteArray one(1, '\0');
    rt::encodeCp1252(QString(character), one.data());
    // Without the cast, 0x81 would turn negative where char is signed.
    return static_cast<unsigned char>(one[0]);
}

std::vector<OddCharacter> oddCharacters(const BookRecord &book)
{
    std::vector<OddCharacter> odd;
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        const QString &text = book.field(f);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Only a whole CR LF in Comments passes; a lone CR or LF there, or either one in
            // another field, is reported.
            if (f == CommentsField && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i; // a line break, as the window stores it
                continue;
            }
            // Tested before isControl, which is true for these five as well and would lose the
            // distinction.
            if (isUndefinedByte(c))
                odd.push_back({f, c, true});
            else if (isControl(c))
                odd.push_back({f, c, false});
        }
    }
    return odd;
}

QString describe(const OddCharacter &odd)
{
    const QString byte =
        QStringLiteral("0x") + QString::number(odd.byte(), 16).toUpper().rightJustified(2, u'0');
    return odd.undefined ? QStringLiteral("%1 holds byte %2, which Windows-1252 leaves undefined")
                               .arg(columnNames()[odd.field], byte)
                         : QStringLiteral("%1 holds control byte %2").arg(columnNames()[odd.field], byte);
}

// Returns the error text, or nothing on success. A header starting "author, Title" gives 1, 0:
// case and surrounding spaces don't matter, order is free. After an error fieldOfColumn is only
// partly filled.
std::optional<QString> mapHeader(const QStringList &names, std::vector<int> &fieldOfColumn)
{
    fieldOfColumn.assign(size_t(names.size()), -1);
    std::vector<bool> seen(BookRecord::FieldCount, false);
    for (qsizetype c = 0; c < names.size(); ++c) {
        const QString name = names[c].trimmed();
        const auto found = std::find_if(columnNames().cbegin(), columnNames().cend(), [&](const QString &n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == columnNames().cend())
            return QStringLiteral("unknown column \"%1\" (the columns are %2)")
                .arg(names[c], columnNames().join(QStringLiteral(", ")));
        const int field = int(found - columnNames().cbegin());
        if (seen[field])
            return QStringLiteral("column \"%1\" appears twice").arg(columnNames()[field]);
        seen[field] = true;
        fieldOfColumn[size_t(c)] = field;
    }
    for (int mandatory = 0; mandatory < MandatoryFields; ++mandatory) {
        if (!seen[mandatory])
            return QStringLiteral("no column \"%1\"").arg(columnNames()[mandatory]);
    }
    return {};
}

ImportedBook importRow(const Row &row, bool truncate)
{
    ImportedBook book;
    for (int f = 0; f < BookRecord::FieldCount; ++f) {
        const QString &name = columnNames()[f];
        // A row shorter than the field list counts as having empty fields at its end.
        QString text = f < row.fields.size() ? row.fields[f] : QString();
        // Done before the width is measured, since a lone LF grows to two characters: "a", LF, "b"
        // takes four.
        if (f == CommentsField)
            text = storedLineBreaks(text);
        text = withoutPad(text);

        if (f < MandatoryFields && text.isEmpty())
            book.problems << QStringLiteral("%1 is missing").arg(name);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (f == CommentsField && text.mid(i, 2) == LineBreak) {
                ++i;
                continue;
            }
            if (isControl(c)) {
                book.problems << QStringLiteral("%1 holds a control character (%2)").arg(name, codePoint(c));
                // One bad character per field is enough; the length is still checked below.
                break;
            }
            if (!rt::cp1252CanEncode(c)) {
                book.problems << QStringLiteral("%1 holds \"%2\" (%3), which Shelvex cannot store")
                                     .arg(name,
                                          c == QChar::ReplacementCharacter ? QStringLiteral("?") : QString(c),
                                          codePoint(c));
                break;
            }
        }
        const int width = BookRecord::Widths[size_t(f)];
        // The character checks above saw the whole text, so a bad character beyond the width is a
        // problem even when the field is cut.
        if (text.size() > width) {
            if (truncate) {
                text = cutToWidth(text, width);
                // Counts the fields shortened, not the characters lost.
                ++book.cut;
            } else {
                book.problems << (f == CommentsField
                                      ? QStringLiteral("%1 is longer than %2 characters (%3, a line break "
                                                       "counting two)")
                                      : QStringLiteral("%1 is longer than %2 characters (%3)"))
                                     .arg(name)
                                     .arg(width)
                                     .arg(text.size());
            }
        }
        // Set even when the field has problems, so the caller must look at problems before using
        // the record.
        book.record.setField(f, text);
    }
    return book;
}

} // namespace shelvex::tool
