#pragma once

// The overview a new user sees while the collection is still empty: text block 1000 drawn
// line by line on the window, and Continue.

#include "runtime/Forms.h"

namespace rt {
class CommandButton;
class Surface;
} // namespace rt

namespace shelvex {

struct basShelvex;

class frmNewUser : public rt::Dialog
{
    Q_OBJECT
public:
    frmNewUser(basShelvex &program, QWidget *parent);

    void cmdContinue_Click();

protected:
    void Form_Load() override;

private:
    void Form_Initialize();

    basShelvex &m_program;
    rt::Surface *surface;
    rt::CommandButton *cmdContinue;
};

} // namespace shelvex
