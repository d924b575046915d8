#pragma once

// "Recent Changes to Your Books": the collection's history of changes, newest first, and the
// one button that brings a change back, for people who never open a terminal. A desktop window
// of its own beside Shelvex (Qt layouts, the system's look), on the same store and history as
// shelvex-tool. It holds the collection's lock only while it writes, so that Shelvex can be
// opened meanwhile; while another program holds it, changes are listed but none is brought back.

#include "collection/store/ChangeHistory.h"
#include "collection/store/CollectionLock.h"
#include "collection/store/CollectionSession.h"
#include "collection/store/FileSystem.h"

#include <QStandardItemModel>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace shelvex::companion {

class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    static const QString Title;

    explicit HistoryWindow(const CollectionFiles &files, FileSystem &fs = FileSystem::real(),
                           QWidget *parent = nullptr);

    // Reads the history again and shows it, keeping the change selected where it is still kept.
    void reload();
    // Looks again whether another program holds the collection, and whether its history changed
    // (done every few seconds by itself).
    void lookAtCollection();

private:
    void fill();
    void applyFilter();
    void showSelected();
    void updateButton();
    void undoSelected();
    void tellRefusal(const RestoreOutcome &outcome, const HistoryEntry &entry);
    void tellDone(const RestoreOutcome &outcome, const HistoryEntry &entry);
    void select(quint64 id);
    // The entry of the row selected (nothing: none, or a damaged one).
    const HistoryEntry *selectedEntry() const;
    const HistoryEntry *entry(quint64 id) const;
    quint64 selectedId() const;
    // What the history's file looks like now, to notice a change made by another program.
    QByteArray historyStamp() const;

    FileSystem &m_fs;
    CollectionFiles m_files;
    QString m_folder; // the collection's, where its lock lies

    // The history as last read.
    std::vector<HistoryEntry> m_entries; // oldest first, as the history keeps them
    std::vector<quint64> m_damaged;
    QString m_problem;
    QString m_foreignOwner;
    QByteArray m_stamp;
    std::optional<LockHolder> m_holder; // another program that holds the collection
    QString m_unwritable;               // why the collection cannot be written, when it cannot

    QLabel *m_where;
    QLabel *m_notice;
    QLabel *m_busy;
    QLineEdit *m_find;
    QTableView *m_changes;
    QStandardItemModel m_model;
    QLabel *m_summary;
    QTableWidget *m_fields;
    QLabel *m_outcome;
    QPushButton *m_undo;
    QPushButton *m_close;
    QTimer m_watch;
};

} // namespace shelvex::companion
