#pragma once

// The find dialog: a phrase of up to 15 characters and two search options. It returns
// nothing itself: the main window reads its controls once it is hidden, then unloads it.

#include "runtime/Forms.h"

#include <QString>

class QCheckBox;
class QLabel;

namespace rt {
class CommandButton;
class Frame;
class TextBox;
} // namespace rt

namespace shelvex {

struct basShelvex;

// The dialog's variables, which live for the whole run: the dialog is unloaded after every
// search and the next one starts from them.
struct FindDialogState
{
    QString HoldSearchText;   // the phrase when Find was last pressed
    int HoldCommentOpt = 0;   // chkCommentOpt's value then: 0 unchecked, 1 checked
    qint16 HoldCaseOpt = 0;   // chkCaseOpt's value then
    bool OptionsHeld = false; // the option values have been taken
};

class frmFind : public rt::Dialog
{
    Q_OBJECT
public:
    frmFind(basShelvex &program, FindDialogState &state, QWidget *parent);

    void txtSearchPhrase_Change();
    void cmdFind_Click();
    void cmdCancel_click();
    void cmdhelp_click();

    // A check box's Value: 0 unchecked, 1 checked.
    static int value(const QCheckBox *box);

    QLabel *lblFind = nullptr;
    rt::TextBox *txtSearchPhrase = nullptr;
    rt::Frame *Frame2 = nullptr;
    QCheckBox *chkCaseOpt = nullptr;
    QCheckBox *chkCommentOpt = nullptr;
    rt::CommandButton *cmdFind = nullptr;
    rt::CommandButton *cmdHelp = nullptr;
    rt::CommandButton *cmdCancel = nullptr;

protected:
    void Form_Load() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();

    basShelvex &m_program;
    FindDialogState &m_state;
};

} // namespace shelvex
