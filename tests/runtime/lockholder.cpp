// Holds a program's single-instance lock until it is killed: the "other copy" of the
// single-instance tests.
#include "AppRecord.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    rt::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.acquire()) {
        std::puts("refused");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
