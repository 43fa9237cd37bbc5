// The Folders section's column: the user's folders with search, sort, list or tiles, the create
// and edit sheets, the folder cards with their gestures and context menu, and a selection mode
// whose selected folders are deleted one after another through the window's bulk controller.
// The column never fetches: the content area asks the folders model when the section is shown.
#pragma once

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"

#include "MurvaneNavigation/Destination.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;

namespace murvane {
class Router;
class TeamsViewModel;
namespace Recordings {
template<typename T>
class List;
class Preview;
class ToastPresenter;
} // namespace Recordings
namespace NotesList {
class BulkOperationController;
}
namespace Tiles {
class TileGrid;
class NotesViewModeCycleButton;
} // namespace Tiles
} // namespace murvane

namespace murvane::LibraryViews {

class FolderEditForm;
class FolderRecordingCounts;
class SearchBox;
class SymbolButton;

class FolderListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Router *router = nullptr;
        FoldersViewModelImpl *folders = nullptr;
        TeamsViewModel *teams = nullptr;
        Recordings::List<Recordings::Preview> *previews = nullptr;
        NotesList::BulkOperationController *bulk = nullptr;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
    };
    using Content = ListPage;

    static constexpr double tileHeight = 72;

    explicit FolderListView(Options options, QWidget *parent = nullptr);
    ~FolderListView() override;

    // State.
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QList<Authorized::Folder> filteredFolders() const;
    Content content() const;
    bool isSelectionMode() const { return m_isSelectionMode; }
    // Entering and leaving selection mode: the bars trade places with a fade, ease-in-out.
    static constexpr double selectionSeconds = 0.22;
    // How far the cards' checkboxes are in (0 … 1), on the same animation.
    double checkboxPresence() const { return m_checkboxPresence; }
    const QSet<QString> &selectedIDs() const { return m_selectedIDs; }
    bool allVisibleSelected() const;
    qint64 recordingCount(const Authorized::Folder &folder) const;

    // Actions.
    void changeSort(FolderSortOption option);
    void enterSelectionMode(const std::optional<QString> &preselecting);
    void exitSelectionMode();
    void toggleSelection(const QString &id);
    void toggleSelectAll();
    // Presents the confirmation (while something is selected).
    void requestBulkDelete();
    void deleteSelectedFolders();
    void openFolder(const Authorized::Folder &folder);
    void editFolder(const Authorized::Folder &folder, bool fromDoubleClick);
    void shareFolder(const Authorized::Folder &folder, const Authorized::TeamSummary &team);
    void showNewFolderSheet();
    // A card's click: toggles while selecting, else waits to tell a single click (open) from a
    // double click (edit).
    void clickFolder(const QString &id);
    // The card's context menu (none while selecting); the caller owns it.
    QMenu *folderContextMenu(const Authorized::Folder &folder);

    std::optional<Authorized::Folder> editingFolder() const { return m_editingFolder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshBulkBar();
    void rebuildSortMenu();
    void presentSheet(std::optional<Authorized::Folder> editing);
    void closeSheet(bool editing);
    void showMenuAt(const Authorized::Folder &folder, QPoint globalPosition);
    std::optional<Authorized::Folder> folderWithId(const QString &id) const;
    int listCount() const;

    Options m_options;
    QString m_searchText;
    bool m_isSelectionMode = false;
    bool m_checkboxesShown = false;
    double m_checkboxPresence = 0;
    QSet<QString> m_selectedIDs;
    std::optional<Authorized::Folder> m_editingFolder;
    QList<Authorized::Folder> m_shown;

    FolderRecordingCounts *m_counts = nullptr;
    ClickResolver m_clicks;
    QWidget *m_header = nullptr;
    SearchBox *m_search = nullptr;
    QWidget *m_bulkBar = nullptr;
    QLabel *m_bulkTitle = nullptr;
    SymbolButton *m_sortButton = nullptr;
    QMenu *m_sortMenu = nullptr;
    SymbolButton *m_selectButton = nullptr;
    SymbolButton *m_addButton = nullptr;
    SymbolButton *m_selectAll = nullptr;
    SymbolButton *m_bulkDelete = nullptr;
    SymbolButton *m_bulkCancel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr; // the empty state, centred in the page
    Tiles::TileGrid *m_tiles = nullptr;
    LibraryCardColumn *m_list = nullptr;
    QPointer<QDialog> m_createSheet;
    QPointer<QDialog> m_editSheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace murvane::LibraryViews
