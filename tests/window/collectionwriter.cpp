// A second (or first) real Shelvex on a collection, for the tests of two programs at once:
// started as the program starts (Main, with a runtime folder of its own, as another login
// has), it opens its main window, says "open", waits for a line on its input, and then adds
// books through the window's own handlers. Its boxes are answered by the scripting point
// (OK, or No to a question) and reported, one "box: ..." line each, then "added N" with the
// books it saw saved.
//
//   collectionwriter <folder> <books> <title prefix>
#include "Controls.h"
#include "Events.h"
#include "Main.h"
#include "MsgBox.h"
#include "TestEnv.h"
#include "frmMainPage.h"
#include "frmTitlePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

template <class T> T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    testenv::prepareProcess("collectionwriter");
    shelvex::DataStore::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    testenv::setUpApplication();
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    const int books = std::atoi(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);

    int added = 0;
    {
        rt::ModalScript boxes; // expects nothing: every box is answered safely and reported
        shelvex::basShelvex program;
        rt::SingleInstance instance(program.App.Title);
        shelvex::frmTitlePage *title = shelvex::Main(program, instance);
        if (title) {
            title->findChild<rt::CommandButton *>(QStringLiteral("cmdContinue"))->press();
            QApplication::processEvents();
            shelvex::frmMainPage *main = topLevel<shelvex::frmMainPage>();
            if (main) {
                say(QStringLiteral("open"));
                std::string go;
                std::getline(std::cin, go);
                for (int i = 1; i <= books; ++i) {
                    main->cmdAddItem->press();
                    if (!main->AddingItem)
                        continue; // refused
                    main->setFieldText(1,
                                       QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
                    main->setFieldText(2, QStringLiteral("Author"));
                    main->comboCategory->setText(QStringLiteral("Fiction"));
                    main->cmdAddSave->press();
                    if (!main->AddingItem)
                        ++added;
                    else
                        main->cmdAddCancel->press();
                }
                main->close();
            }
        }
        for (const QString &box : boxes.shown())
            say(QStringLiteral("box: ") + box);
    }
    say(QStringLiteral("added %1").arg(added));
    testenv::removeProcessFolders();
    return 0;
}
