// The sheet that picks the folder a selection of recordings moves to: a search over the folder
// names, one row per folder, "no folder" when the recordings are shown from a folder, and a row that
// creates a folder in place (the new folder is then the pick). It reports through its callbacks and
// never closes itself; the list that shows it does.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QVBoxLayout;

namespace murvane {
class FoldersViewModel;
namespace Recordings {
class AddFolderSheet;
}
} // namespace murvane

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
    // The folder form in place of the list (the last row and the empty state's button open it).
    bool isCreatingInline() const { return m_isCreatingInline; }
    void setCreatingInline(bool creating);

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildRows();

    Options m_options;
    QLineEdit *m_search = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_picker = nullptr;
    QAbstractButton *m_emptyCreate = nullptr;
    Recordings::AddFolderSheet *m_form = nullptr;
    bool m_isCreatingInline = false;
};

} // namespace murvane::NotesList
