#include "bench/BenchWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

namespace bench {

BenchWindow::BenchWindow()
{
    program.gLineBreak = QStringLiteral("\r\n"); // as Main sets it
    program.gOwnerName = QStringLiteral("Bench Owner");
    page = std::make_unique<shelvex::frmMainPage>(program);
    page->showAndActivate();
    QElapsedTimer waited;
    waited.start();
    while ((!page->windowHandle() || !page->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    paint();
}

BenchWindow::~BenchWindow()
{
    // Deleted here, not closed: closing would ask the user's leave and recount the file.
    page->setAttribute(Qt::WA_DeleteOnClose, false);
    page.reset();
}

void BenchWindow::paint()
{
    page->repaint();
    QCoreApplication::processEvents();
}

} // namespace bench
