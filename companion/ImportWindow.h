#pragma once

// "Import Books into Shelvex": a library moved in from another program's export, for people who
// never open a terminal. A desktop window of its own beside Shelvex (Qt layouts, the system's
// look), on the same import engine and store as shelvex-tool: the file is read and planned, the
// plan shown book by book with what the import changes, and written only when asked. Reading,
// planning and writing run on a thread of their own, so the window answers throughout; the
// collection's lock is held only while the window writes or undoes, so that Shelvex can be
// opened meanwhile.

#include "companion/ImportPreview.h"
#include "import/ImportEngine.h"

#include "collection/store/CollectionLock.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/FileSystem.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace shelvex::companion {

class PreviewModel;

class ImportWindow : public QWidget
{
    Q_OBJECT

public:
    static const QString Title;

    explicit ImportWindow(const CollectionFiles &files, FileSystem &fs = FileSystem::real(),
                          QWidget *parent = nullptr);
    ~ImportWindow() override;

    // Reads `path` and plans its import, as choosing it or dropping it on the window does.
    void chooseFile(const QString &path);
    // Looks again whether another program holds the collection (done every second by itself).
    void lookAtCollection();
    // Told of each stage's progress on the thread that reads, plans or writes, before the
    // window is: for a watcher that must see the work under way (the tests hold it there).
    void setProgressWatch(tool::ImportControl::Progress watch) { m_watch = std::move(watch); }
    // Whether reading, planning or writing runs now.
    bool working() const { return m_worker.joinable(); }

protected:
    void dragEnterEvent(class QDragEnterEvent *event) override;
    void dropEvent(class QDropEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;

private:
    // What a job on the worker thread found, handed to the window's thread when it ends.
    struct Outcome
    {
        // Planning.
        QString fileProblem;                      // the file cannot be read or imported: why
        std::optional<tool::SourceFile> unmapped; // a delimited file of no known program
        QStringList firstValues;                  // its first row's cells
        QString collectionProblem;                // the collection cannot be read: why
        std::shared_ptr<tool::ImportPlan> plan;
        std::vector<BookRecord> collection; // as planned against
        bool cancelled = false;
        // The file is not UTF-8 where a book takes it: the encoding that reads it, which the
        // plan was made with.
        tool::Encoding readsWith = tool::Encoding::Auto;
        // Writing and undoing.
        MaybeError error;
        std::optional<LockHolder> holder; // who held the collection
        bool changedMeanwhile = false;    // the collection is not the one planned against
        bool replaced = false;
        quint64 entry = 0;
        QString notice;
        RestoreOutcome restored;
    };
    using Job = std::function<void(tool::ImportControl &control, Outcome &outcome)>;
    using Done = void (ImportWindow::*)();

    QLayout *makeFileRow();
    QWidget *makeMapping();
    QWidget *makeOptions();
    QWidget *makeTables();
    std::vector<QLayout *> makeButtonRows();
    void connectActions();
    void chooseFromDialog();
    void saveLeftOut();
    void startImport();
    void undoImport();
    void plan();
    void planned();
    void imported();
    void undone();
    void cancel();
    void run(Job job, Done done);
    void finishJob(Done done);
    void showProgress(int stage, qint64 done, qint64 total);
    void clearPlan();
    void showMapping(const tool::SourceFile &file, const QStringList &firstValues);
    void mappingChanged();
    tool::ImportChoices choices() const;
    void updateButtons();
    void showProblem(const QString &text);

    FileSystem &m_fs;
    CollectionFiles m_files;
    QString m_folder; // the collection's, where its lock lies
    QString m_path;   // the file chosen
    tool::ImportControl::Progress m_watch;

    std::thread m_worker;
    std::unique_ptr<tool::ImportControl> m_control;
    Outcome m_outcome; // the worker's alone while it runs
    bool m_planAgain = false;
    bool m_writing = false;
    QString m_tellWithPlan;        // said above the next plan shown
    bool m_fillingMapping = false; // the column chooser is being filled, not chosen in

    // The plan shown, and what it was planned against.
    std::shared_ptr<tool::ImportPlan> m_plan;
    std::vector<BookRecord> m_collection;
    ImportPreview m_preview;
    bool m_done = false; // imported: the window offers Undo and Close
    quint64 m_entry = 0; // the import's change in the history
    std::optional<LockHolder> m_holder;

    QLineEdit *m_file;
    QPushButton *m_choose;
    QLabel *m_read;
    QLabel *m_problem;
    QGroupBox *m_mapping;
    QGridLayout *m_mappingGrid;
    std::vector<QComboBox *> m_columnOf;
    QGroupBox *m_options;
    QCheckBox *m_truncate;
    QCheckBox *m_transliterate;
    QLineEdit *m_category;
    QLineEdit *m_author;
    QCheckBox *m_skipKnown;
    QCheckBox *m_replace;
    // Shown for a file that is not UTF-8, ticked as the other choices are: read with the
    // encoding the file needs (`m_readsWith`), which the window offers before it reads so.
    QCheckBox *m_readAs;
    tool::Encoding m_readsWith = tool::Encoding::Auto;
    QTableView *m_books;
    PreviewModel *m_model;
    QTableWidget *m_refused;
    QLabel *m_refusedLabel;
    QPlainTextEdit *m_report;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QLabel *m_busy;
    QLabel *m_outcomeLabel;
    QPushButton *m_saveLeftOut;
    QPushButton *m_undo;
    QPushButton *m_import;
    QPushButton *m_close;
    QTimer m_lockWatch;
};

} // namespace shelvex::companion
