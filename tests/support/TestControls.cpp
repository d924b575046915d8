/*
 * Lets tests set a control's text through the runtime's own property call, and walks a window's
 * focus chain to list the controls that Tab can reach.
 */
#include "TestControls.h"

#include "Controls.h"

#include <QWidget>

namespace testenv {

void setControlText(QWidget *control, const QString &text)
{
    rt::setControlProperty(control, rt::Prop::Text, text);
}

QList<QWidget *> tabOrder(QWidget *window)
{
    QList<QWidget *> order;
    QWidget *w = window->nextInFocusChain();
    while (w && w != window) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            order << w;
        w = w->nextInFocusChain();
    }
    return order;
}

} // namespace testenv
