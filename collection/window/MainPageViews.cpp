#include "MainPageViews.h"

#include "DataStore.h"

namespace shelvex {

using rt::Set;
using namespace colour;

rt::ViewTable allItemsView(int n)
{
    const bool any = n > 0;
    rt::ViewTable view{
        {"cmdSeeAllItems", Set().visible(false)},
        {"cmdAddSave", Set().visible(false)},
        {"cmdAddClear", Set().visible(false)},
        {"cmdAddCancel", Set().visible(false)},
        {"cmdHelp", Set().visible(true).enabled(true)},
        {"cmdQuit", Set().visible(true).enabled(true).cancel(true)},
        {"Frame2", Set().caption(any ? QStringLiteral(" List of All Items ") : QString()).foreColor(Blue)},
        {"cmdAddItem", Set().visible(true).enabled(n < MaxItems)},
        {"cmdPrintList", Set().visible(true).enabled(any)},
        {"cmdSortBy", Set().visible(true).enabled(n > 2)},
        {"cmdFindItems", Set().visible(true).enabled(n > 3)},
        {"lstBox", Set().visible(true).enabled(any)},
        {"cmdPrintItem", Set().visible(any)},
        {"cmdPrintLabel", Set().visible(any)},
        {"cmdModifyItem", Set().visible(any)},
        {"cmdDeleteItem", Set().visible(any)},
        {"Frame3",
         Set().caption(any ? QStringLiteral(" Currently Selected Item ") : QString()).foreColor(Blue)},
        {"comboCategory", Set().tabStop(false).backColor(Cyan)},
        {"txtField", Set().locked(true).tabStop(false).backColor(Cyan)},
        // Its text is ShowItemTotal's.
        {"txtTotalItems", Set().visible(any)},
    };
    if (n <= 1)
        view[7].set.tabIndex(0);
    return view;
}

rt::ViewTable addView()
{
    return {
        {"cmdQuit", Set().visible(false)},
        {"cmdAddItem", Set().visible(false)},
        {"cmdPrintList", Set().visible(false)},
        {"cmdSortBy", Set().visible(false)},
        {"cmdFindItems", Set().visible(false)},
        {"cmdPrintItem", Set().visible(false)},
        {"cmdPrintLabel", Set().visible(false)},
        {"cmdModifyItem", Set().visible(false)},
        {"cmdDeleteItem", Set().visible(false)},
        {"lstBox", Set().visible(false)},
        {"txtTotalItems", Set().visible(false)},
        {"cmdAddSave", Set().visible(true).enabled(false)}, // Visible before Enabled
        {"cmdAddClear", Set().visible(true).enabled(false)},
        {"cmdAddCancel", Set().visible(true)},
        {"Frame2", Set().caption(QString())},
        {"Frame3", Set().foreColor(Yellow).caption(QStringLiteral(" New Item Entry "))},
        {"comboCategory", Set().tabStop(true).text(QString())},
        {"txtField", Set().locked(false).tabStop(true).text(QString())},
    };
}

rt::ViewTable modifyView()
{
    return {
        {"cmdQuit", Set().visible(false)},
        {"cmdAddItem", Set().visible(false)},
        {"cmdPrintList", Set().visible(false)},
        {"cmdSeeAllItems", Set().visible(false)},
        {"cmdSortBy", Set().visible(false)},
        {"cmdFindItems", Set().visible(false)},
        {"cmdPrintItem", Set().visible(false)},
        {"cmdPrintLabel", Set().visible(false)},
        {"cmdModifyItem", Set().visible(false)},
        {"cmdDeleteItem", Set().visible(false)},
        {"lstBox", Set().visible(false)},
        {"txtTotalItems", Set().visible(false)},
        {"cmdModifySave", Set().visible(true).enabled(false)}, // Visible before Enabled
        {"cmdModifyCancel", Set().visible(true).caption(QStringLiteral("&Cancel any Modifications"))},
        {"Frame2", Set().caption(QString())},
        {"Frame3", Set().foreColor(Purple).caption(QStringLiteral(" Modify this Entry "))},
        {"comboCategory", Set().tabStop(true)},
        {"txtField", Set().locked(false).tabStop(true)}, // no field's text is touched
    };
}

rt::ViewTable findResultsView(const QString &SearchText)
{
    return {
        {"cmdQuit", Set().visible(true)},
        {"cmdSeeAllItems", Set().visible(true)},
        {"lstBox", Set().visible(true)},
        {"cmdPrintList", Set().visible(true)},
        {"cmdPrintItem", Set().visible(true)},
        {"cmdPrintLabel", Set().visible(true)},
        {"cmdModifyItem", Set().visible(true)},
        {"cmdDeleteItem", Set().visible(true)},
        {"cmdAddItem", Set().visible(false)},
        {"cmdSortBy", Set().visible(false)},
        {"cmdFindItems", Set().visible(false)},
        // ForeColor before Caption.
        {"Frame2", Set().foreColor(Red).caption(QStringLiteral(" Item(s) found containing: <") + SearchText +
                                                QStringLiteral("> "))},
        {"Frame3", Set().foreColor(Red).caption(QStringLiteral(" Currently Selected Item "))},
        // As the all-items view sets them: a refresh after modify mode locks the fields again.
        {"comboCategory", Set().tabStop(false).backColor(Cyan)},
        {"txtField", Set().locked(true).tabStop(false).backColor(Cyan)},
    };
}

} // namespace shelvex
