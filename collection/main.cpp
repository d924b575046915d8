#include "AppRecord.h"
#include "MsgBox.h"
#include "Units.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    rt::installFontSubstitutions();

    const QString lineBreak = QStringLiteral("\r\n");
    rt::SingleInstance instance(QStringLiteral("Shelvex"));
    if (!instance.acquire()) {
        rt::MsgBox(QStringLiteral("Shelvex is already loaded") + lineBreak +
                       QStringLiteral("and running on your computer!"),
                   rt::vbCritical, QStringLiteral("Terminating..."));
        return 0;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Shelvex"));
    window.show();
    return app.exec();
}
