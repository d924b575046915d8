#include "ItemList.h"

#include <algorithm>

namespace shelvex {

ItemList::ItemList(QObject *parent) : QAbstractListModel(parent) {}

void ItemList::sortLines(std::vector<Line> &lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return lessIgnoringCase(a.text, b.text); });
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
    const auto at =
        std::upper_bound(m_lines.begin(), m_lines.end(), text,
                         [](const QString &t, const Line &l) { return lessIgnoringCase(t, l.text); });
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
