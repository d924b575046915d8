#pragma once

// What tests ask of controls that the programs themselves never need.

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

class QWidget;

namespace testenv {

// Text of a text box, combo box or label (Caption of buttons and frames), set as a view
// table's Text would set it.
void setControlText(QWidget *control, const QString &text);
// The controls of the window in tab order, as TabIndex counts them.
QList<QWidget *> tabOrder(QWidget *window);

// The colour a control's face is drawn in, as its window shows it: the commonest colour of a
// grab of the window, inside the control's edges (its border, its text and its focus frame
// take fewer pixels). A box's face is its entry area (a list's or multi-line box's viewport,
// an editable combo box's edit field); any other control's leaves out the controls on it.
QColor drawnFace(QWidget *control);
// The darkest pixel of the control's face: the ink of its text.
QColor darkestInk(QWidget *control);

// A dark desktop theme for as long as it lives: light text on dark windows and boxes, in every
// colour group.
class DarkTheme
{
public:
    DarkTheme();
    ~DarkTheme();
    DarkTheme(const DarkTheme &) = delete;
    DarkTheme &operator=(const DarkTheme &) = delete;
    static QPalette palette();

private:
    QPalette m_before;
};

} // namespace testenv
