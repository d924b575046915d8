#pragma once

#include "runtime/Controls.h"

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

class QWidget;

namespace rt {

// The settings a view makes on one control, in the order they are made.
class Set
{
public:
    Set &visible(bool v) { return add(Prop::Visible, v); }
    Set &enabled(bool v) { return add(Prop::Enabled, v); }
    Set &locked(bool v) { return add(Prop::Locked, v); }
    Set &tabStop(bool v) { return add(Prop::TabStop, v); }
    Set &caption(const QString &v) { return add(Prop::Caption, v); }
    Set &foreColor(quint32 bgr) { return add(Prop::ForeColor, bgr); }
    Set &backColor(quint32 bgr) { return add(Prop::BackColor, bgr); }
    Set &tabIndex(int v) { return add(Prop::TabIndex, v); }
    Set &cancel(bool v) { return add(Prop::Cancel, v); }
    Set &isDefault(bool v) { return add(Prop::Default, v); }
    Set &text(const QString &v) { return add(Prop::Text, v); }

    const std::vector<std::pair<Prop, QVariant>> &steps() const { return m_steps; }

private:
    Set &add(Prop p, QVariant v)
    {
        m_steps.emplace_back(p, std::move(v));
        return *this;
    }
    std::vector<std::pair<Prop, QVariant>> m_steps;
};

// One row of a view table: a control's name and what the view sets on it. A control
// array's name ("txtField") stands for all of its elements ("txtField(1)" ...).
struct ViewRow
{
    QString name;
    Set set;
};
using ViewTable = std::vector<ViewRow>;

// True when objectName is `name` itself or an element "name(N)" of the array `name`.
bool controlNameMatches(const QString &objectName, const QString &name);

// Walks the window's controls by name and applies each row's settings in order; rows are
// applied in the table's order, array elements in their index order. Controls the table
// does not name are left alone. Returns the names of rows that matched no control, which
// is a fault in the table: a caller reports them, and the tests apply every table of a
// window to it and expect none.
[[nodiscard]] QStringList applyView(QWidget *window, const ViewTable &table);

} // namespace rt
