// A second (or first) real Shelvex on a collection, for the tests of two programs at once:
// started as the program starts (Main, with a runtime folder of its own, as another login
// has), it opens its main window, says "open", waits for a line on its input, and then adds
// books through the window's own handlers. Its boxes are answered by the scripting point
// (OK, or No to a question) and reported, one "box: ..." line each, then "added N" with the
// books it saw saved.
//
// With "mixed" it goes on: it modifies each book it added (Author "<prefix> changed"), deletes
// the odd-numbered ones (answering Yes to the confirmation while it may change the
// collection), then modifies the book "Base 001" (Author "<prefix> was here") and deletes
// "Base 002"; it reports "modified N", "deleted N" and "refused N" (the changes it tried that
// were refused, the adds included) as well.
//
//   collectionwriter <folder> <books> <title prefix> [mixed]
#include "collection/window/Main.h"
#include "collection/window/frmMainPage.h"
#include "collection/window/frmTitlePage.h"
#include "runtime/Controls.h"
#include "runtime/Events.h"
#include "runtime/MsgBox.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Selects the line of the book with this title; false when the list shows none.
bool select(shelvex::frmMainPage *main, const QString &title)
{
    const QString start = title.leftJustified(30, u' ', true);
    for (int i = 0; i < main->lstBoxLines->ListCount(); ++i)
        if (main->lstBoxLines->List(i).startsWith(start)) {
            main->setListIndex(i);
            return true;
        }
    return false;
}

// What became of one change it tried.
enum class Outcome { Done, NotListed, Refused };

// Modifies the Author of the book with this title.
Outcome modify(shelvex::frmMainPage *main, const QString &title, const QString &author)
{
    if (!select(main, title))
        return Outcome::NotListed;
    main->cmdModifyItem->press();
    if (!main->ModifyingItem)
        return Outcome::Refused;
    main->setFieldText(2, author);
    main->cmdModifySave->press();
    if (!main->ModifyingItem)
        return Outcome::Done;
    main->cmdModifyCancel->press();
    return Outcome::Refused;
}

// Deletes the book with this title.
Outcome remove(shelvex::frmMainPage *main, rt::ModalScript &boxes, bool mayChange, const QString &title)
{
    if (!select(main, title))
        return Outcome::NotListed;
    if (mayChange) // a program that cannot change the collection refuses before it asks
        boxes.expectBox(QStringLiteral("Confirm"),
                        QStringLiteral("Are you sure you want\r\nto delete this item?"),
                        rt::vbQuestion + rt::vbYesNo + rt::vbDefaultButton2, rt::vbYes);
    const int before = main->lstBoxLines->ListCount();
    main->cmdDeleteItem->press();
    return main->lstBoxLines->ListCount() == before - 1 && !select(main, title) ? Outcome::Done
                                                                                : Outcome::Refused;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "mixed"))
        return 2;
    const bool mixed = argc == 5;
    testenv::prepareProcess("collectionwriter");
    shelvex::DataStore::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    testenv::setUpApplication();
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    const int books = std::atoi(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);

    int added = 0, modified = 0, deleted = 0, refused = 0;
    {
        rt::ModalScript boxes; // expects nothing: every box is answered safely and reported
        shelvex::basShelvex program;
        rt::SingleInstance instance(program.App.Title);
        shelvex::frmTitlePage *title = shelvex::Main(program, instance);
        if (title) {
            title->findChild<rt::CommandButton *>(QStringLiteral("cmdContinue"))->press();
            QApplication::processEvents();
            shelvex::frmMainPage *main = testenv::topLevel<shelvex::frmMainPage>();
            if (main) {
                say(QStringLiteral("open"));
                std::string go;
                std::getline(std::cin, go);
                for (int i = 1; i <= books; ++i) {
                    main->cmdAddItem->press();
                    if (!main->AddingItem) {
                        ++refused;
                        continue;
                    }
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
                const auto title = [&](int i) {
                    return QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
                };
                const bool mayChange = !program.store.readOnly();
                const auto count = [&](Outcome outcome, int &done) {
                    done += outcome == Outcome::Done ? 1 : 0;
                    refused += outcome == Outcome::Refused ? 1 : 0;
                };
                for (int i = 1; mixed && i <= books; ++i)
                    count(modify(main, title(i), prefix + QStringLiteral(" changed")), modified);
                for (int i = 1; mixed && i <= books; i += 2)
                    count(remove(main, boxes, mayChange, title(i)), deleted);
                if (mixed) {
                    count(modify(main, QStringLiteral("Base 001"), prefix + QStringLiteral(" was here")),
                          modified);
                    count(remove(main, boxes, mayChange, QStringLiteral("Base 002")), deleted);
                }
                main->close();
            }
        }
        for (const QString &box : boxes.shown())
            say(QStringLiteral("box: ") + box);
        for (const QString &failure : boxes.failures())
            say(QStringLiteral("failure: ") + failure);
    }
    say(QStringLiteral("added %1").arg(added));
    if (mixed)
        say(QStringLiteral("modified %1\ndeleted %2\nrefused %3").arg(modified).arg(deleted).arg(refused));
    testenv::removeProcessFolders();
    return 0;
}
