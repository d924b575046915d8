#include "Main.h"

#include "AppRecord.h"
#include "MsgBox.h"
#include "frmTitlePage.h"

#include <QInputDialog>
#include <QSettings>

namespace shelvex {

namespace {
QSettings settings(const basShelvex &program)
{
    return rt::programSettings(program.App.Title);
}

// Asks once for the owner's name. OK stores the trimmed text, an empty one too, so the
// question is not repeated; Cancel stores nothing and the next start asks again.
QString askOwnerName(const basShelvex &program)
{
    QInputDialog prompt;
    prompt.setObjectName(QStringLiteral("ownerPrompt"));
    prompt.setWindowTitle(program.App.Title);
    prompt.setLabelText(
        QStringLiteral("Owner's name for this collection (printed on lists, reports and labels):"));
    prompt.setInputMode(QInputDialog::TextInput);
    if (rt::execModal(prompt) != QDialog::Accepted)
        return QString();
    const QString name = prompt.textValue().trimmed();
    QSettings s = settings(program);
    s.setValue(QLatin1String(OwnerNameKey), name);
    s.sync();
    return name;
}
} // namespace

frmTitlePage *Main(basShelvex &program, rt::SingleInstance &instance)
{
    program.gLineBreak = QStringLiteral("\r\n");
    if (!rt::acquireOrRefuse(instance, program.App.Title, program.gLineBreak))
        return nullptr;

    const rt::UserAction startUp; // what goes wrong here is told once, like in any action
    program.store.OpenCollection(program.App.Title);
    if (const MaybeError &readOnly = program.store.readOnly())
        rt::MsgBox(readOnly->message() + program.gLineBreak +
                       QStringLiteral("Shelvex shows it as it is: you can list, search and print the books, "
                                      "but not add, change or delete any") +
                       (program.store.lock().holder()
                            ? QStringLiteral(" until the other program ends and Shelvex is started again.")
                            : QStringLiteral(".")),
                   rt::vbExclamation, program.App.Title);

    if (!program.store.recovery().isEmpty())
        rt::MsgBox(program.store.recovery(), rt::vbInformation, program.App.Title);

    bool restored = false;
    if (auto err = program.store.RecoverInterruptedDelete(restored))
        showFileError(program, *err);
    else if (restored)
        rt::MsgBox(QStringLiteral("A delete that did not finish left your collection in ") + TempFileName +
                       QStringLiteral(".") + program.gLineBreak + QStringLiteral("It has been restored to ") +
                       DataFileName + QStringLiteral(", with nothing lost."),
                   rt::vbInformation, program.App.Title);

    const QSettings stored = settings(program);
    if (stored.contains(QLatin1String(OwnerNameKey)))
        program.gOwnerName = stored.value(QLatin1String(OwnerNameKey)).toString();
    else
        program.gOwnerName = askOwnerName(program);

    auto *title = new frmTitlePage(program);
    title->show();
    title->activateWindow();
    return title;
}

} // namespace shelvex
