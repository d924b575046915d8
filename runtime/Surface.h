#pragma once

#include "runtime/TextCanvas.h"

#include <QString>
#include <QWidget>

namespace rt {

// A window's or picture box's drawing surface: prints become text runs painted in
// paintEvent, so what is drawn survives repaints (AutoRedraw).
class Surface : public QWidget, public TextCanvas
{
    Q_OBJECT
public:
    // name: the object name (picVarrowInfo, ...). The caller sets the back colour
    // (setBackColor), the focus policy and the accessible name as the window needs.
    explicit Surface(const QString &name, QWidget *parent);
    // Clears what was printed and moves to the top left.
    void Cls();
    const PageModel &model() const;

protected:
    void addRun(TextRun run) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PageModel m_model;
};

} // namespace rt
