// Holds a lock until it is killed: a program's single-instance lock (the "other copy" of the
// single-instance tests), or with --collection FOLDER PROGRAM the lock of the collection in
// FOLDER, as PROGRAM open on it holds it (Shelvex, for the windows that must wait for it).
#include "collection/store/CollectionLock.h"
#include "runtime/AppRecord.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    rt::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    shelvex::CollectionLock collection;
    const bool locked = std::strcmp(argv[1], "--collection") == 0
                            ? argc == 4 && collection.acquire(QString::fromLocal8Bit(argv[2]),
                                                              QString::fromLocal8Bit(argv[3]))
                            : instance.acquire();
    if (!locked) {
        std::puts("refused");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
