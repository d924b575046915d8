#pragma once

#include "runtime/Units.h"

#include <QWidget>

namespace shelvex {

// The help windows' layouts were drawn where a window's border and title bar took fewer
// twips than they do here: at the given outer size the lowest control would be cut off at
// the bottom. Keep the given size and every control's place, and let the window grow just
// enough to show its lowest control whole, with a narrow margin below it.
inline void setHelpFormSize(QWidget *window, int widthTwips, int heightTwips)
{
    rt::setFormSize(window, widthTwips, heightTwips, rt::Border::FixedDialog);
    constexpr int margin = 120;
    int lowest = 0;
    for (QWidget *control : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            lowest = qMax(lowest, control->geometry().bottom() + 1);
    const int needed = lowest + rt::twips(margin);
    if (window->height() < needed)
        window->setFixedSize(window->width(), needed);
}

} // namespace shelvex
