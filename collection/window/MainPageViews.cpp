/*
 * Builds the tables of control settings that the main window applies when it moves between listing
 * all items, adding, modifying and showing search results. The functions touch no control and no
 * state: they return a fresh table, which frmMainPage hands to its own applyView. The all-items
 * table varies with the book count and readability, the results table with the phrase. Because an
 * absent control keeps its earlier settings, the tables depend on one another: what the add view
 * hides, for example, the all-items view must show again.
 */
#include "collection/window/MainPageViews.h"

#include "collection/store/DataStore.h"
#include "runtime/Units.h"

namespace shelvex {

using rt::Set;
using namespace rt::colour;

// Sort and Find test n alone, so a collection that cannot be read must come with n as 0, which is
// what cmdSeeAllItems_Click passes. With 0 readable books the list and Print List are disabled and
// the item buttons hidden; with 1 they come into use; with 3 Sort is enabled too, and with 4 Find
// as well.
rt::ViewTable allItemsView(int n, bool readable)
{
    const bool any = readable && n > 0;
    // Add stops at MaxItems, so the record number a new book would take, n + 1, stays within that
    // limit.
    Set addItem = Set().visible(true).enabled(readable && n < MaxItems);
    // An empty list stays visible but disabled; keepTheKeyboard checks for that and gives the
    // focus to Add, or to Quit when Add is disabled too.
    Set list = Set().visible(true).enabled(any);
    // First in the tab order: Add New Item while there is hardly a list to go through.
    if (n <= 1)
        addItem.tabIndex(0);
    else
        list.tabIndex(0);
    return {
        {"cmdSeeAllItems", Set().visible(false)},
        {"cmdAddSave", Set().visible(false)},
        {"cmdAddClear", Set().visible(false)},
        {"cmdAddCancel", Set().visible(false)},
        {"cmdHelp", Set().visible(true).enabled(true)},
        {"cmdQuit", Set().visible(true).enabled(true).cancel(true)},
        {"Frame2",
         readable ? Set().caption(any ? QStringLiteral(" List of All Items ") : QString()).foreColor(Blue)
                  : Set().caption(QStringLiteral(" The collection cannot be read ")).foreColor(Red)},
        {"cmdAddItem", addItem},
        {"cmdPrintList", Set().visible(true).enabled(any)},
        {"cmdSortBy", Set().visible(true).enabled(n > 2)},
        {"cmdFindItems", Set().visible(true).enabled(n > 3)},
        {"lstBox", list},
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
}

// Save stays disabled until UpdateEditButtons finds Title, Author and Category filled, Clear until
// some field holds text. cmdSeeAllItems has no row because Add is offered by the all-items view
// alone, which has already hidden that button.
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

// Unlike the add view, this one can be entered from the search results, where cmdSeeAllItems is
// showing, so it has to hide that button as well.
rt::ViewTable modifyView()
{
    // The cancel caption is set on each entry because UpdateEditButtons replaces it once the user
    // edits something.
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
        {"cmdModifyCancel", Set().visible(true).caption(QString::fromLatin1(ModifyCancelCaption))},
        {"Frame2", Set().caption(QString())},
        {"Frame3", Set().foreColor(Purple).caption(QStringLiteral(" Modify this Entry "))},
        {"comboCategory", Set().tabStop(true)},
        {"txtField", Set().locked(false).tabStop(true)}, // no field's text is touched
    };
}

// Applied by showFindResults, which runs only with at least one match. No row sets Enabled: Find
// needs more than 3 books, so the all-items view has already enabled the list and Print List. Sort
// is hidden because choosing another order goes back to all items.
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
