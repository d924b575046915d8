#pragma once

#include "runtime/MsgBox.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace testenv {

// Prepares a hermetic process before QApplication exists: its own runtime folder (0700),
// config folder with an owner name already stored, print folders, and working folder.
void prepareProcess(const char *testName);

// The folder the current process prints PDFs into (SHELVEX_PRINT_DIR and CATALOG_PRINT_DIR).
QString printFolder();
// The config folder (XDG_CONFIG_HOME).
QString configFolder();

// A fresh, empty working folder for one test; the previous one is restored afterwards.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The shown or hidden top-level window of class T (the first, where there are several).
template <class T> T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Runs `work` in a forked child whose address space may grow by at most `moreBytes` beyond what
// it is at the fork, and which SIGALRM ends after `seconds`: work's result, or 128 + the signal
// that ended the child (an uncaught bad_alloc aborts it). For faults whose mark is memory or time.
// Under the address sanitizer only the time is bounded.
int inBoundedChild(qint64 moreBytes, int seconds, const std::function<int()> &work);

// What a tool (pdftotext, pdfinfo) writes to standard output; empty when it does not finish
// within a minute.
QString runTool(const QString &tool, const QStringList &args);
// A PDF's text as `pdftotext -layout` reads it, columns kept, each page ended by a form feed.
QString pdfText(const QString &path);
// A PDF's page count as pdfinfo tells it; -1 when it cannot.
int pdfPageCount(const QString &path);

} // namespace testenv

// Fails the test with the script's complaints (unexpected or mismatched windows, and the
// expected ones never shown: every expectation met is part of passing), and the boxes shown.
#define VERIFY_SCRIPT(script) QVERIFY2((script).failures().isEmpty(), qPrintable(testenv::complaints(script)))

// main() for a GUI test: hermetic environment, Fusion style, the old fonts mapped.
#define RT_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        testenv::prepareProcess(#TestClass);                                                                 \
        QApplication app(argc, argv);                                                                        \
        testenv::setUpApplication();                                                                         \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const int failed = QTest::qExec(&tc, argc, argv);                                                    \
        testenv::removeProcessFolders();                                                                     \
        return failed;                                                                                       \
    }

namespace testenv {
// Enter and keypad Enter on every control of `window` that takes the focus by Tab, with every
// button's handler replaced by one that records its name: a focused button must press itself
// alone, any other control `others` alone (nothing, when empty). A control that hands the focus
// on is passed over. Returns what went wrong; `buttons` counts the buttons met.
QStringList enterOnEveryControl(QWidget *window, const QString &others, int &buttons);
// A script's failures, then every box it was shown.
QString complaints(const rt::ModalScript &script);
void setUpApplication();
// Removes the folders prepareProcess made, so test runs leave nothing behind in /tmp.
void removeProcessFolders();
} // namespace testenv
