#pragma once

// What tests ask of controls that the programs themselves never need.

#include <QList>
#include <QString>

class QWidget;

namespace testenv {

// Text of a text box, combo box or label (Caption of buttons and frames), set as a view
// table's Text would set it.
void setControlText(QWidget *control, const QString &text);
// The controls of the window in tab order, as TabIndex counts them.
QList<QWidget *> tabOrder(QWidget *window);

} // namespace testenv
