#pragma once

#include "runtime/Forms.h"

#include <QTimer>

#include <array>
#include <optional>

class QPlainTextEdit;

namespace rt {
class CommandButton;
class Frame;
class Surface;
} // namespace rt

namespace catalog {

struct basCatalog;

// The catalog's one window: the banner, the page box, the entry buttons in their four
// group frames, and the buttons to go back to the welcome page, to print and to quit.
class frmMainPage : public rt::Form
{
    Q_OBJECT
public:
    explicit frmMainPage(basCatalog &program, QWidget *parent = nullptr);
    ~frmMainPage() override;

    void Timer1_Timer();
    void ShowWelcome();
    void cmdButton_Click(qint16 Index);
    void cmdWelcome_Click();
    void cmdQuit_Click();
    void Form_QueryUnload(int &Cancel, int UnloadMode) override;
    void cmdPrintPage_Click();
    void cmdPrintOrderForm_Click();

    // The base number of the page shown; none until the welcome page was first shown.
    std::optional<qint16> CurrentPage;
    static constexpr qint16 WelcomePage = 500;

    // Controls, named as the window's design names them.
    rt::CommandButton *cmdWelcome = nullptr;
    rt::Surface *picVarrowInfo = nullptr;
    rt::CommandButton *cmdQuit = nullptr;
    rt::Frame *Frame1 = nullptr;
    rt::CommandButton *cmdPrintPage = nullptr;
    rt::CommandButton *cmdPrintOrderForm = nullptr;
    QPlainTextEdit *txtInfo = nullptr;
    std::array<rt::Frame *, 5> frmChoice{};          // 1 to 4
    std::array<rt::CommandButton *, 21> cmdButton{}; // 1 to 20
    QTimer Timer1;

protected:
    void Form_Load() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();

    basCatalog &m_program;
    bool m_opened = false; // the window was shown: the timer has started
};

} // namespace catalog
