#include "collection/window/Main.h"

#include "collection/store/OwnerName.h"
#include "collection/window/frmTitlePage.h"
#include "runtime/AppRecord.h"
#include "runtime/MsgBox.h"

#include <QInputDialog>

namespace shelvex {

namespace {
// Asks once for the owner's name, the user's own (one setting, shown on every collection).
// OK stores the trimmed text, an empty one too, so the question is not repeated; Cancel
// stores nothing and the next start asks again, as it does when the settings cannot be written.
QString askOwnerName(const basShelvex &program)
{
    QInputDialog prompt;
    prompt.setObjectName(QStringLiteral("ownerPrompt"));
    prompt.setWindowTitle(program.App.Title);
    prompt.setLabelText(QStringLiteral("Your name, printed on labels and lists:"));
    prompt.setInputMode(QInputDialog::TextInput);
    if (rt::execModal(prompt) != QDialog::Accepted)
        return QString();
    const QString name = prompt.textValue();
    return storeOwnerName(program.App.Title, name).value_or(name.trimmed());
}
} // namespace

frmTitlePage *Main(basShelvex &program, rt::SingleInstance &instance)
{
    program.gLineBreak = QStringLiteral("\r\n");
    if (!rt::acquireOrRefuse(instance, program.App.Title, program.gLineBreak))
        return nullptr;

    const rt::UserAction startUp; // what goes wrong here is told once, like in any action
    program.collection.open(program.App.Title);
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

    if (const auto stored = storedOwnerName(program.App.Title))
        program.gOwnerName = *stored;
    else
        program.gOwnerName = askOwnerName(program);

    auto *title = new frmTitlePage(program);
    title->show();
    return title;
}

} // namespace shelvex
