#pragma once

// A user's steps in the find dialog, for the tests of finding, modifying and deleting.

#include "tests/window/WindowSession.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>

struct FindOptions
{
    bool ignoreCase = true; // as the first dialog of a run shows them
    bool includeComments = true;
};

template <class T = QWidget> T *dialogControl(QDialog &dialog, const char *name)
{
    T *c = dialog.findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no control %s in the find dialog", name);
    return c;
}

// Sets a check box by clicking it when it is not as wanted.
inline void setOption(QDialog &dialog, const char *name, bool checked)
{
    auto *box = dialogControl<QCheckBox>(dialog, name);
    if (box->isChecked() != checked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Queues the find dialog: replaces the phrase by typing, sets the options and clicks Find.
inline void expectFind(WindowSession &s, const QString &phrase, FindOptions options = {})
{
    s.boxes.expectDialog(QStringLiteral("frmFind"), [phrase, options](QDialog &d) {
        auto *box = dialogControl<QLineEdit>(d, "txtSearchPhrase");
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // Typed, or pasted where it holds a space: a space typed at the end of the phrase
        // is trimmed away before the next letter comes.
        if (phrase.contains(u' ')) {
            QGuiApplication::clipboard()->setText(phrase);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, phrase);
        }
        setOption(d, "chkCaseOpt", options.ignoreCase);
        setOption(d, "chkCommentOpt", options.includeComments);
        QTest::mouseClick(dialogControl(d, "cmdFind"), Qt::LeftButton);
    });
}

// Presses Find Item(s) and searches as above.
inline void findItems(WindowSession &s, const QString &phrase, FindOptions options = {})
{
    expectFind(s, phrase, options);
    s.click(QStringLiteral("cmdFindItems"));
    // The main window takes the keys back once the event loop has run.
    if (!QTest::qWaitForWindowActive(s.main))
        qWarning("the main window did not become active again");
}

inline const QString NoMatches = QStringLiteral("Sorry-- no matches!");
inline const QString SearchResults = QStringLiteral("Search Results");
