/*
 * Keeps the list in one collation order whichever way lines come in: a whole set is sorted before
 * it replaces the old one, a single line is placed by binary search. That search relies on m_lines
 * being sorted already. Each change runs between the model's begin and end calls, so attached
 * views stay in step.
 */
#include "collection/list/ItemList.h"

#include "collection/list/Collation.h"

#include <algorithm>

namespace shelvex {

ItemList::ItemList(QObject *parent) : QAbstractListModel(parent) {}

void ItemList::sortLines(std::vector<Line> &lines)
{
    std::vector<QStringView> texts;
    texts.reserve(lines.size());
    for (const Line &l : lines)
        texts.emplace_back(l.text);
    const std::vector<int> order = Collation::forSystem().order(texts);
    std::vector<Line> sorted;
    sorted.reserve(lines.size());
    // Each index occurs once in the order, so no line is moved from twice.
    for (int i : order)
        sorted.push_back(std::move(lines[size_t(i)]));
    lines = std::move(sorted);
}

void ItemList::setLines(std::vector<Line> lines)
{
    sortLines(lines);
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int ItemList::addItem(const QString &text, qint32 itemData)
{
    // Behind every line it equals, so that equal lines keep the order they came in.
    const Collation &collation = Collation::forSystem();
    // With "Ada" and "Emma" in the list, "emma" compares equal to "Emma" and lands at row 2,
    // behind it.
    const auto at =
        std::upper_bound(m_lines.begin(), m_lines.end(), text, [&collation](const QString &t, const Line &l) {
            return collation.compare(t, l.text) < 0;
        });
    // Taken before the insert, which invalidates the iterator.
    const int row = int(at - m_lines.begin());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.insert(at, Line{text, itemData});
    endInsertRows();
    return row;
}

void ItemList::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

int ItemList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ListCount();
}

QVariant ItemList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= ListCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_lines[size_t(index.row())].text;
    if (role == Qt::UserRole)
        return m_lines[size_t(index.row())].itemData;
    return {};
}

} // namespace shelvex
