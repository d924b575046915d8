#pragma once

// The lines of the item list: a sorted list box's content as a model of our own, so that
// 32,000 lines go in with one sort instead of one sorted insert each. No widget code here.

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace shelvex {

// A sorted list box: lines in ascending order as the user's language sorts, capitals ignored
// (Collation::forSystem), equal lines in the order they were added, each line carrying a
// number of its own (ItemData, the book's record number).
class ItemList : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Line
    {
        QString text;
        qint32 itemData = 0;
    };

    explicit ItemList(QObject *parent = nullptr);

    // Replaces every line at once: the lines are sorted here (ties keep the given order).
    void setLines(std::vector<Line> lines);
    // The list's order, ties in the given order.
    static void sortLines(std::vector<Line> &lines);
    // AddItem: puts one line in its sorted place, behind equal lines, and returns its index
    // (NewIndex).
    int addItem(const QString &text, qint32 itemData);
    void clear();

    int ListCount() const { return int(m_lines.size()); }
    QString List(int index) const { return m_lines.at(size_t(index)).text; }
    qint32 ItemData(int index) const { return m_lines.at(size_t(index)).itemData; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Line> m_lines;
};

} // namespace shelvex
