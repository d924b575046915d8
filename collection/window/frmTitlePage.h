#pragma once

#include "runtime/Forms.h"

namespace rt {
class CommandButton;
class Surface;
} // namespace rt
class QLabel;

namespace shelvex {

struct basShelvex;

// The title screen: the program's name, version and the vendor's address drawn on black,
// and Continue, which opens the main window.
class frmTitlePage : public rt::Form
{
    Q_OBJECT
public:
    explicit frmTitlePage(basShelvex &program, QWidget *parent = nullptr);

    void cmdContinue_Click();

    rt::Surface *surface() const { return m_surface; }

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    basShelvex &m_program;
    rt::Surface *m_surface = nullptr;
    QLabel *Image1 = nullptr;
    rt::CommandButton *cmdContinue = nullptr;
};

} // namespace shelvex
