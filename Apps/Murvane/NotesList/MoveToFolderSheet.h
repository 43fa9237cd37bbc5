// The sheet that picks the folder a selection of recordings moves to: a search over the folder
// names, one row per folder, and "no folder" when the recordings are shown from a folder. It reports
// through its callbacks and never closes itself; the list that shows it does.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace murvane {
class FoldersViewModel;
}

namespace murvane::NotesList {

class MoveToFolderSheet : public QDialog
{
    Q_OBJECT
public:
    struct Options
    {
        FoldersViewModel *folders = nullptr;
        bool allowNoFolder = false;
        std::function<void(std::optional<QString> folderId)> onPick;
        std::function<void()> onCancel;
    };

    explicit MoveToFolderSheet(Options options, QWidget *parent = nullptr);

    // The folders whose lower-cased name holds the lower-cased search (not trimmed); under two
    // characters every folder.
    static QList<Authorized::Folder> filteredFolders(const QList<Authorized::Folder> &folders, const QString &search);

    QLineEdit *searchField() const { return m_search; }
    // The rows shown: "no folder" first when offered, then the folders (their ids as object names).
    QList<QAbstractButton *> rows() const;

    void reject() override;

private:
    void rebuildRows();

    Options m_options;
    QLineEdit *m_search = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_emptyState = nullptr;
};

} // namespace murvane::NotesList
