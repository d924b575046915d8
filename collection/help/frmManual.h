#pragma once

// The built-in manual: an index of the help topics, the chosen topic's text, Print and Return.
// It opens at the topic of what the user is doing (gHelpTopic) and leaves gHelpTopic as it
// found it.

#include "runtime/Forms.h"

class QComboBox;
class QPlainTextEdit;

namespace rt {
class CommandButton;
class Frame;
} // namespace rt

namespace shelvex {

struct basShelvex;

class frmManual : public rt::Dialog
{
    Q_OBJECT
public:
    frmManual(basShelvex &program, QWidget *parent);

    // The index of the manual, in the order the list shows it; each topic keeps the number
    // of the first line of its text block.
    struct Topic
    {
        const char *title;
        qint32 number;
    };
    static const Topic Topics[8];

    void comboHelpIndex_click();
    void cmdPrintHelp_Click();
    void cmdReturn_click();

    // The window's own LoadTextBlock: empties txtManual and fills it with the joined block.
    void LoadTextBlock(qint32 base);

    qint16 holdIndex() const { return HoldIndex; }

protected:
    void Form_Load() override;

private:
    qint32 selectedNumber() const;

    basShelvex &m_program;
    qint16 HoldIndex = 0;

    rt::CommandButton *cmdPrintHelp;
    rt::Frame *Frame1;
    QComboBox *comboHelpIndex;
    rt::CommandButton *cmdReturn;
    QPlainTextEdit *txtManual;
};

} // namespace shelvex
