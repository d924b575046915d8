#pragma once

// An import's plan worded for a person: on the terminal a line for each kind of change,
// duplicate, note and refusal, with its count, its fields and the first few lines of the file
// it is on; and, for --report FILE, every item in full. No widgets.

#include "import/ImportPlan.h"
#include "import/PlanGroups.h"

#include <QString>
#include <QStringList>

namespace shelvex::tool {

struct GroupedReport
{
    // What the reader says of the file: its notes ("left out, not books: 3 rows (movie 2, music
    // 1; lines 3, 5, 9)") and the columns it leaves behind.
    QStringList notes;
    QStringList changes;  // what the import does to the books it takes
    QStringList refusals; // the rows it cannot take, a line for each kind of problem
};

// The plan's groups, a line each: "cut to width: 12 books (Title 9, Comments 3; lines 4, 8, 15,
// ...)". `how`: what --unstorable made of the characters it changed; `source`: the file as the
// report names it.
GroupedReport groupedReport(const std::vector<PlanGroup> &groups, Unstorable how, const QString &source);

// Why each refused row is refused, its problems joined in one text, in the plan's order.
QStringList refusalReasons(const ImportPlan &plan);

// Every item of the plan, a line each in the file's order, after the lines `head` (what the file
// was read as): its line, field and the texts before and after, a long field shown around what
// changed.
QByteArray fullReport(const ImportPlan &plan, const QStringList &head);

} // namespace shelvex::tool
