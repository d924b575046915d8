// Writes the desktop icons of both programs from their own artwork, in the hicolor theme's
// layout: OUTDIR/scalable/apps/ID.svg and OUTDIR/NxN/apps/ID.png.
// Usage: desktop-icons OUTDIR SIZE,SIZE,... PICTURE=ID ...   (PICTURE: book, catalog, history or import)
#include "runtime/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>

#include <cstdio>
#include <map>

namespace {

// One picture in two forms: drawn through a painter for the SVG, and rendered at a given pixel
// size for each PNG.
struct Picture
{
    void (*paint)(QPainter &);
    QPixmap (*pixmap)(int);
};

// Only function pointers are held, so no pixmap is made before main has its QGuiApplication, which
// QPixmap needs.
const std::map<QString, Picture> pictures = {
    {QStringLiteral("book"), {rt::art::paintBook, rt::art::book}},
    {QStringLiteral("catalog"), {rt::art::paintCatalog, rt::art::catalog}},
    {QStringLiteral("history"), {rt::art::paintHistory, rt::art::history}},
    {QStringLiteral("import"), {rt::art::paintImport, rt::art::import}},
};

// The result is false on every call, so a bool function can report and fail in one return
// statement.
bool fail(const QString &what)
{
    std::fprintf(stderr, "desktop-icons: %s\n", qPrintable(what));
    return false;
}

bool writeSvg(const QString &path, const QString &title, void (*paint)(QPainter &))
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setTitle(title);
    svg.setSize(QSize(32, 32));
    // With the view box equal to the size, one unit of the painter's coordinates is one SVG unit,
    // in a 32 by 32 square.
    svg.setViewBox(QRect(0, 0, 32, 32));
    QPainter p;
    if (!p.begin(&svg))
        return fail(QStringLiteral("cannot write ") + path);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // Ending the painter here, while the generator still exists, lets a failure to finish reach
    // the caller.
    return p.end() || fail(QStringLiteral("cannot write ") + path);
}

bool writeIcons(const QString &outDir, const QList<int> &sizes, const QString &id, const Picture &picture)
{
    const QString svgDir = outDir + QStringLiteral("/scalable/apps");
    // The folder must exist before the file is opened. When writeSvg fails, its own message comes
    // first and the folder's follows.
    if (!QDir().mkpath(svgDir) ||
        !writeSvg(svgDir + QLatin1Char('/') + id + QStringLiteral(".svg"), id, picture.paint))
        return fail(QStringLiteral("cannot write into ") + svgDir);
    for (int size : sizes) {
        const QString dir = outDir + QStringLiteral("/%1x%1/apps").arg(size);
        const QString path = dir + QLatin1Char('/') + id + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !picture.pixmap(size).save(path, "PNG"))
            return fail(QStringLiteral("cannot write ") + path);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs a GUI application, never a screen: this runs during the build.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        fail(QStringLiteral("usage: desktop-icons OUTDIR SIZE,SIZE,... PICTURE=ID ..."));
        return 2;
    }

    QList<int> sizes;
    // An empty part fails toInt too, so "16,,32" is refused. The whole list is checked before
    // anything is written.
    for (const QString &s : args[2].split(QLatin1Char(','))) {
        bool ok = false;
        sizes.append(s.toInt(&ok));
        if (!ok || sizes.last() <= 0) {
            fail(QStringLiteral("not a size: ") + s);
            return 2;
        }
    }
    for (qsizetype i = 3; i < args.size(); ++i) {
        const QString name = args[i].section(QLatin1Char('='), 0, 0);
        // Everything after the first equals sign is the ID: "book=a=b" gives "a=b", while "book"
        // alone gives an empty ID and is refused.
        const QString id = args[i].section(QLatin1Char('='), 1);
        const auto picture = pictures.find(name);
        if (picture == pictures.end() || id.isEmpty()) {
            fail(QStringLiteral("not PICTURE=ID: ") + args[i]);
            return 2;
        }
        // Each picture is written before the next argument is examined. Exit code 1 means writing
        // failed, 2 a wrong command line.
        if (!writeIcons(args[1], sizes, id, picture->second))
            return 1;
    }
    return 0;
}
