/*
 * Applies a table of property settings to the child widgets of a window and returns the row names
 * that matched none. Rows run in table order, and one row can reach a whole set of widgets named
 * "name(N)".
 */
#include "runtime/ViewTable.h"

#include <QWidget>

#include <algorithm>

namespace rt {

namespace {
// The index of an array element "name(N)", or 0 for a plain name.
int elementIndex(const QString &objectName)
{
    const int open = objectName.indexOf(u'(');
    // For "box(12)" open is 3 and the length 7, so two characters from position 4 are read, giving
    // 12.
    return open < 0 ? 0 : QStringView(objectName).mid(open + 1, objectName.size() - open - 2).toInt();
}
} // namespace

bool controlNameMatches(const QString &objectName, const QString &name)
{
    if (objectName == name)
        return true;
    // The length test demands something between the brackets, so "box()" does not match "box", and
    // it keeps at() within the string.
    return objectName.size() > name.size() + 2 && objectName.startsWith(name) &&
           objectName.at(name.size()) == u'(' && objectName.endsWith(u')');
}

QStringList applyView(QWidget *window, const ViewTable &table)
{
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    QStringList unmatched;
    for (const ViewRow &row : table) {
        QList<QWidget *> targets;
        for (QWidget *c : controls)
            if (controlNameMatches(c->objectName(), row.name))
                targets << c;
        if (targets.isEmpty()) {
            unmatched << row.name;
            continue;
        }
        // Sorted by number, so 2 comes before 10; equal indexes keep the order findChildren gave.
        std::stable_sort(targets.begin(), targets.end(), [](QWidget *a, QWidget *b) {
            return elementIndex(a->objectName()) < elementIndex(b->objectName());
        });
        for (QWidget *c : targets)
            for (const auto &[prop, value] : row.set.steps())
                setControlProperty(c, prop, value);
    }
    return unmatched;
}

} // namespace rt
