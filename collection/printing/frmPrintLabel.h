#pragma once

// The label dialog: the four lines of a book's identification label in four boxes (the owner's
// line read-only), printed as often as the user likes; Default Text puts the offered lines back.

#include "collection/printing/LabelPrintout.h"

#include "runtime/Forms.h"

#include <array>

class QFrame;
class QLabel;
class QLineEdit;

namespace rt {
class CommandButton;
class Frame;
} // namespace rt

namespace shelvex {

struct basShelvex;

class frmPrintLabel : public rt::Dialog
{
    Q_OBJECT
public:
    // title, author, category: as the main window shows them for the selected book.
    frmPrintLabel(basShelvex &program, const QString &title, const QString &author, const QString &category,
                  QWidget *parent);

    void txtPrintLabel_Change(int Index);
    void cmdDefaultText_click();
    void cmdPrintLabel_click();
    void cmdhelp_click();
    void cmdCancel_click();

    // The lines offered when the dialog loaded, 1 to 4.
    const QString &DefaultLine(int i) const { return DefaultLines[size_t(i - 1)]; }

protected:
    void Form_Load() override;

private:
    QLineEdit *box(int i) const { return txtPrintLabel[size_t(i - 1)]; }

    basShelvex &m_program;
    // The book the dialog was opened for, as the main window shows it.
    const QString m_title, m_author, m_category;
    LabelPrintout::Lines DefaultLines;

    QLabel *lblPrintLabel;
    QFrame *Line1;
    rt::Frame *Frame1;
    std::array<QLineEdit *, 4> txtPrintLabel{}; // txtPrintLabel(1) to (4)
    QLabel *lblPropertyOf;
    rt::CommandButton *cmdPrintLabel;
    rt::CommandButton *cmdHelp;
    rt::CommandButton *cmdCancel;
    rt::CommandButton *cmdDefaultText;
};

} // namespace shelvex
