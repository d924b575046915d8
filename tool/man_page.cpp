// shelvex_man_page IN OUT: shelvex-tool's manual page from its template, the line @SOURCES@
// replaced by --from's sources as the table of sources names them ("shelvex, goodreads, ...
// or gcstar"), so that the page lists what the program reads. Run by the build.

#include "import/Sources.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: shelvex_man_page TEMPLATE PAGE\n");
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "shelvex_man_page: cannot read %s\n", argv[1]);
        return 1;
    }
    // --from's choices after "auto", which the page words itself.
    const QStringList names = shelvex::tool::sourceChoices().mid(1);
    QByteArray sources;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i].toUtf8();
        if (i + 2 == names.size())
            sources += ".B " + name + "\nor\n";
        else
            sources += ".BR " + name + (i + 1 == names.size() ? " .\n" : " ,\n");
    }
    QByteArray page = in.readAll();
    if (page.count("@SOURCES@\n") != 1) {
        std::fprintf(stderr, "shelvex_man_page: %s holds no line @SOURCES@, or several\n", argv[1]);
        return 1;
    }
    page.replace("@SOURCES@\n", sources);
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size() ||
        !out.flush()) {
        std::fprintf(stderr, "shelvex_man_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
