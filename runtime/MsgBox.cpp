#include "runtime/MsgBox.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace rt {

namespace {
ModalScript *g_script = nullptr;

// The user action that runs: how deep its joined actions go, and what it has told.
int g_actionDepth = 0;
QStringList g_toldInAction;

// What a box answers when nobody is there to choose: OK, or No for a question, so that
// an unexpected box never confirms anything.
int safeAnswer(int buttons)
{
    return (buttons & 7) == vbYesNo ? vbNo : vbOK;
}

QString describeBox(const QString &title, const QString &prompt, int buttons)
{
    QString shownPrompt = prompt;
    shownPrompt.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    return QStringLiteral("box \"%1\" | \"%2\" | %3").arg(title, shownPrompt).arg(buttons);
}

// The window a closing modal window last handed the focus back to. Activation arrives later
// (from the window system): a box opened straight after another finds no active window yet.
QPointer<QWidget> g_handedBack;

// Without a window manager nobody hands the focus back when a modal window closes, and the
// keys of the window that opened it would go nowhere: that window takes it back itself.
class ActivationReturn
{
public:
    ActivationReturn() : m_window(QApplication::activeWindow())
    {
        if (!m_window && g_handedBack && g_handedBack->isVisible())
            m_window = g_handedBack;
    }
    ~ActivationReturn()
    {
        if (m_window && m_window->isVisible() && !m_window->isActiveWindow()) {
            m_window->activateWindow();
            g_handedBack = m_window;
        }
    }
    ActivationReturn(const ActivationReturn &) = delete;
    ActivationReturn &operator=(const ActivationReturn &) = delete;

    // The window the modal one belongs to.
    QWidget *window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};
// A message box is read and answered with the ordinary pointer, also when it comes up in
// the middle of work that shows the hourglass (a printout telling where its PDF went).
class NormalPointer
{
public:
    NormalPointer() : m_pushed(QApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointer()
    {
        if (m_pushed)
            QApplication::restoreOverrideCursor();
    }
    NormalPointer(const NormalPointer &) = delete;
    NormalPointer &operator=(const NormalPointer &) = delete;

private:
    bool m_pushed;
};

// The title a box gives the window system. Qt on X11 shows an empty title as the
// application's name; a single space stays blank, as a box without a title is.
QString platformTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral(" ") : title;
}
} // namespace

int MsgBox(const QString &prompt, int buttons, const QString &title)
{
    const NormalPointer pointer;
    if (g_script)
        return g_script->answerBox(prompt, buttons, title);

    const ActivationReturn giveBack;
    QMessageBox box(giveBack.window());
    box.setWindowTitle(platformTitle(title));
    QString text = prompt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (buttons & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((buttons & 7) == vbYesNo) {
        QPushButton *yes = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        box.setDefaultButton((buttons & vbDefaultButton2) ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? vbYes : vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return vbOK;
}

UserAction::UserAction()
{
    ++g_actionDepth;
}

UserAction::~UserAction()
{
    if (--g_actionDepth == 0)
        g_toldInAction.clear();
}

bool UserAction::firstTelling(const QString &message)
{
    if (g_actionDepth == 0)
        return true;
    if (g_toldInAction.contains(message))
        return false;
    g_toldInAction << message;
    return true;
}

void tellOnce(const QString &prompt, int buttons, const QString &title)
{
    if (UserAction::firstTelling(prompt))
        MsgBox(prompt, buttons, title);
}

int execModal(QDialog &dialog)
{
    const ActivationReturn giveBack;
    if (g_script)
        return g_script->runDialog(dialog);
    return dialog.exec();
}

ModalScript::ModalScript() : m_previous(g_script)
{
    g_script = this;
}

ModalScript::~ModalScript()
{
    g_script = m_previous;
}

ModalScript *ModalScript::current()
{
    return g_script;
}

ModalScript &ModalScript::expectBox(const QString &title, const QString &prompt, int buttons, int answer)
{
    Expectation e;
    e.title = title;
    e.prompt = prompt;
    e.promptMatches = [prompt](const QString &p) { return p == prompt; };
    e.buttons = buttons;
    e.answer = answer;
    m_queue.push_back(std::move(e));
    return *this;
}

ModalScript &ModalScript::expectBoxMatching(const QString &title, const QRegularExpression &prompt,
                                            int buttons, int answer)
{
    Expectation e;
    e.title = title;
    e.prompt = prompt.pattern();
    e.promptMatches = [prompt](const QString &p) { return prompt.match(p).hasMatch(); };
    e.buttons = buttons;
    e.answer = answer;
    m_queue.push_back(std::move(e));
    return *this;
}

ModalScript &ModalScript::expectDialog(const QString &objectName, DialogAction act)
{
    Expectation e;
    e.isBox = false;
    e.objectName = objectName;
    e.act = std::move(act);
    m_queue.push_back(std::move(e));
    return *this;
}

QStringList ModalScript::failures() const
{
    QStringList all = m_failures;
    for (const Expectation &e : m_queue)
        all << (e.isBox ? QStringLiteral("expected %1 was never shown")
                              .arg(describeBox(e.title, e.prompt, e.buttons))
                        : QStringLiteral("expected dialog %1 was never shown").arg(e.objectName));
    return all;
}

void ModalScript::clear()
{
    m_queue.clear();
    m_failures.clear();
    m_shown.clear();
    m_boxPointers.clear();
}

int ModalScript::answerBox(const QString &prompt, int buttons, const QString &title)
{
    const QString seen = describeBox(title, prompt, buttons);
    m_shown << seen;
    const QCursor *pointer = QApplication::overrideCursor();
    m_boxPointers.push_back(pointer ? pointer->shape() : Qt::ArrowCursor);
    if (m_queue.empty() || !m_queue.front().isBox) {
        m_failures << QStringLiteral("unexpected %1").arg(seen);
        return safeAnswer(buttons);
    }
    Expectation e = m_queue.front();
    m_queue.pop_front();
    if (e.title != title || e.buttons != buttons || !e.promptMatches(prompt)) {
        m_failures << QStringLiteral("expected %1 but was shown %2")
                          .arg(describeBox(e.title, e.prompt, e.buttons), seen);
        return safeAnswer(buttons);
    }
    return e.answer;
}

int ModalScript::runDialog(QDialog &dialog)
{
    const QString name = dialog.objectName();
    m_shown << QStringLiteral("dialog %1").arg(name);
    if (m_queue.empty() || m_queue.front().isBox || m_queue.front().objectName != name) {
        m_failures << QStringLiteral("unexpected dialog %1").arg(name);
        return QDialog::Rejected;
    }
    Expectation e = m_queue.front();
    m_queue.pop_front();

    // The action runs inside the real modal loop, so the dialog behaves as it does for a user.
    bool acted = false;
    QTimer::singleShot(0, &dialog, [this, &dialog, &e, &acted, name] {
        acted = true;
        if (e.act)
            e.act(dialog);
        if (dialog.isVisible()) {
            m_failures << QStringLiteral("dialog %1 was left open by the test").arg(name);
            dialog.reject();
        }
    });
    const int result = dialog.exec();
    if (!acted)
        m_failures << QStringLiteral("dialog %1 closed before the test acted").arg(name);
    return result;
}

} // namespace rt
