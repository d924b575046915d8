#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QRegularExpression;

namespace rt {

// Button and icon codes of the old message box, added together as its callers did.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
};

// What MsgBox returns.
enum MsgBoxResult : int { vbOK = 1, vbYes = 6, vbNo = 7 };

// Shows a modal message box and returns the button pressed. The prompt's lines are joined
// by CR LF as the programs build them. Codes used: 16, 36, 292 (No preselected), 64.
int MsgBox(const QString &prompt, int buttons, const QString &title);

// One action of the user: a click, a key, a menu choice, the start-up, closing a window.
// A failure met several times while it runs (each routine that opens the file meets the
// same unreadable file) is told once: tellOnce() shows a message only the first time in
// the action. Actions begun while one runs (a button pressed from code, a dialog's button)
// join it; the action ends when the outermost one does. Every CommandButton's click is one;
// other entry points (a window's close, a list's selection, its first activation) begin
// one with a UserAction of their own.
class UserAction
{
public:
    UserAction();
    ~UserAction();
    UserAction(const UserAction &) = delete;
    UserAction &operator=(const UserAction &) = delete;

    // True the first time `message` is told in the action that runs, and always outside one;
    // it then counts as told.
    static bool firstTelling(const QString &message);
};

// MsgBox(prompt, buttons, title), unless the same prompt was already told in this action.
void tellOnce(const QString &prompt, int buttons, const QString &title);

// Shows a dialog modally (Show style 1) and returns its result. Every modal window of both
// programs goes through here, so that tests can script them.
int execModal(QDialog &dialog);

// The one scripting point for modal windows in tests. While a script exists, message
// boxes and dialogs are not left waiting for a person: each one must match the next
// expectation, or it is recorded as a failure and closed at once.
class ModalScript
{
public:
    using DialogAction = std::function<void(QDialog &)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    static ModalScript *current();

    // The next modal window is a message box with exactly this title, prompt and code,
    // answered with `answer` (vbOK, vbYes or vbNo).
    ModalScript &expectBox(const QString &title, const QString &prompt, int buttons, int answer);
    // The same, with the prompt matched by a pattern (for texts that hold a path or a time).
    ModalScript &expectBoxMatching(const QString &title, const QRegularExpression &prompt, int buttons,
                                   int answer);
    // The next modal window is the dialog with this object name. `act` runs while it is
    // shown modally and should close it (accept, reject, hide or a button); a dialog that
    // is still open afterwards is a failure and is closed.
    ModalScript &expectDialog(const QString &objectName, DialogAction act);

    // Everything that went wrong so far, and the expectations that were never met.
    QStringList failures() const;
    // Every box shown so far, as "title | prompt", for failure messages.
    QStringList shown() const { return m_shown; }
    // The pointer each box was shown with, in order.
    const std::vector<Qt::CursorShape> &boxPointers() const { return m_boxPointers; }
    void clear();

    // Used by MsgBox and execModal.
    int answerBox(const QString &prompt, int buttons, const QString &title);
    int runDialog(QDialog &dialog);

private:
    struct Expectation
    {
        bool isBox = true;
        QString title;
        QString prompt;
        std::function<bool(const QString &)> promptMatches;
        int buttons = 0;
        int answer = 0;
        QString objectName;
        DialogAction act;
    };
    std::deque<Expectation> m_queue;
    QStringList m_failures;
    QStringList m_shown;
    std::vector<Qt::CursorShape> m_boxPointers;
    ModalScript *m_previous = nullptr;
};

} // namespace rt
