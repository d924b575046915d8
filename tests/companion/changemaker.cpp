// Changes a collection as Shelvex's window does, so that its history has something to show:
//   changemaker DATAFILE delete N | modify N TITLE | add TITLE|AUTHOR|CATEGORY ...
// Used by scripts/screenshots for the history window's picture.
#include "collection/store/CollectionSession.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace shelvex;

// Exits with 2 for a command line it cannot follow, 1 for an error from the store, 0 when the
// whole line was carried out. Nothing here rolls back the changes made before a failure.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    // The data file's name is taken off the list here, so that only the changes are left for the
    // loop.
    CollectionSession session(FileSystem::real(), CollectionFiles::forDataFile(args.takeFirst()));
    session.open(QStringLiteral("changemaker"));
    DataStore &store = session.store();
    MaybeError err = session.readOnly();
    // Each pass takes one verb and its operands, and the first error ends the loop. Numbers count
    // in the collection as the changes before left it: after "delete 2", the old book 3 is book 2.
    while (!err && !args.isEmpty()) {
        const QString what = args.takeFirst();
        if (what == QLatin1String("delete") && !args.isEmpty()) {
            int kept = -1;
            err = store.RemoveRecord(args.takeFirst().toInt(), kept);
        } else if (what == QLatin1String("modify") && args.size() >= 2) {
            const int n = args.takeFirst().toInt();
            // The record is read before its title is replaced, so that the other fields are
            // written back as they were.
            if (!(err = store.OpenDataFile()) && !(err = store.ReadRecord(n))) {
                store.gCurrentBook.Title = args.takeFirst();
                err = store.WriteRecord(n);
            }
            store.CloseDataFile();
        } else if (what == QLatin1String("add") && !args.isEmpty()) {
            const QStringList fields = args.takeFirst().split(u'|');
            if (!(err = store.OpenDataFile())) {
                // Emptied first, so that fields missing from the argument stay empty: "Emma|Jane
                // Austen" sets fields 0 and 1 only. Parts past FieldCount are ignored.
                store.gCurrentBook = {};
                for (int f = 0; f < fields.size() && f < BookRecord::FieldCount; ++f)
                    store.gCurrentBook.setField(f, fields[f]);
                err = store.WriteRecord(store.gItemCount + 1);
            }
            store.CloseDataFile();
        } else {
            // A known verb short of its operands ends here too, such as "modify 3" with no title
            // after it.
            std::fprintf(stderr, "changemaker: cannot do \"%s\"\n", qPrintable(what));
            return 2;
        }
    }
    if (err) {
        std::fprintf(stderr, "changemaker: %s\n", qPrintable(err->message()));
        return 1;
    }
    return 0;
}
