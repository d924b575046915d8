/*
 * Starts the catalog and passes text and blank-line requests on to the runtime. Main has to run
 * before LoadTextBlock, which hands on the gLineBreak set there to join a block's lines.
 */
#include "catalog/basCatalog.h"

#include "catalog/frmMainPage.h"
#include "runtime/Printer.h"

namespace catalog {

bool TwoEditions(int Index)
{
    switch (Index) {
    case 1:
    case 2:
    case 5:
    case 12:
    case 17:
    case 19:
        return true;
    default:
        return false;
    }
}

QString basCatalog::LoadTextBlock(qint32 base) const
{
    return text.LoadTextBlock(base, gLineBreak);
}

void basCatalog::PrintBlankLines(rt::Printer &printer, qint16 n) const
{
    printer.PrintBlankLines(n);
}

std::unique_ptr<frmMainPage> basCatalog::Main()
{
    gLineBreak = QStringLiteral("\r\n");
    // A member, so that it outlives this call and lasts as long as the basCatalog.
    m_instance = std::make_unique<rt::SingleInstance>(App.Title);
    if (!rt::acquireOrRefuse(*m_instance, App.Title, gLineBreak))
        return nullptr;
    auto window = std::make_unique<frmMainPage>(*this);
    window->show(); // the form activates itself: without a window manager nothing else would
    return window;
}

} // namespace catalog
