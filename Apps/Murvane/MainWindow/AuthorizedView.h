// The signed-in main window's content: the connection-lost banner, the sidebar and the content area
// chosen by the selected section (the split browser with its divider in list mode), the profile
// menu overlay, the drop zone for imports, the keyboard commands and the sheets.
#pragma once

#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/UIKit/WindowAccessors.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPainter;
class QShortcut;

namespace murvane {

namespace NotesList {
class BulkOperationController;
class BulkProgressOverlay;
}

namespace Recordings {
class SearchBar;
}

namespace Kit {
class BlurredView;
}

namespace Motion {
class TopEdgeSlot;
}

class AuthorizedViewModel;
class FullScreenDetailChrome;
class ImportDropOverlay;
class NavigationSidebarView;
class PanelDivider;
class ProfileMenuOverlay;
class SettingsSheetWrapper;

// A window-modal sheet whose content another part of the application supplies; until it does, the
// sheet shows its title alone. Closing it runs `onClose`.
class PlaceholderSheet : public QDialog
{
    Q_OBJECT

public:
    PlaceholderSheet(const QString &title, QSize size, std::function<void()> onClose, QWidget *parent = nullptr);
    // The sheet's content in place of its title, filling it.
    void setContent(QWidget *content);
    void reject() override;

private:
    std::function<void()> m_onClose;
};

class AuthorizedView : public QWidget
{
    Q_OBJECT

public:
    // The sidebar collapses and expands over this (ease in and out); the file-drop highlight fades
    // in and out over the other.
    static constexpr double sidebarDuration = 0.2;
    static constexpr double dropOverlayFadeDuration = 0.15;
    // The connection-lost strip comes and goes over this.
    static constexpr double connectionBannerDuration = 0.25;
    // How far the strip has come in: 0 gone, 1 in.
    double connectionBannerPresence() const;

    struct Options
    {
        Router *router = nullptr;
        AuthorizedViewModel *viewModel = nullptr;
        // Raises the sign-out confirmation (the global model's flag).
        std::function<void()> requestSignOut;
        // Makes the content column's list (the notes browser's `ContentListView`), given the window's
        // one bulk controller; without it the column stays empty.
        std::function<QWidget *(NotesList::BulkOperationController *bulk, QWidget *parent)> makeContentList;
        // Makes the Home tab's page; without it the Home area stays empty.
        std::function<QWidget *(QWidget *parent)> makeHome;
    };

    explicit AuthorizedView(Options options, QWidget *parent = nullptr);
    ~AuthorizedView() override;

    AuthorizedViewState *state() const { return m_state; }
    NavigationSidebarView *sidebar() const { return m_sidebar; }
    // The chat section's content: the global chat.
    // Whether the window holding this view is in full screen, for its whole life.
    FullScreenStateObserver *fullScreenObserver() const { return m_fullScreen; }

    bool isConnected() const { return m_connected; }
    void setConnected(bool connected);

    // Room at the top for a card that lies over the window (`MainView::setTopRoom`): the columns
    // right of the sidebar start that far down, the whole view while the banner shows. The
    // sidebar, where the card reaches over it, gets `sidebarRoom` as far as its list leaves room
    // free (its sections and teams stay in view).
    void setTopRoom(int room, int sidebarRoom = 0);

    // The drop of `urls` (the first is read; the rest only make it "multiple").
    bool handleImportDrop(const QList<QUrl> &urls);

    // The program's own windows leave what the first frame of Home does not show (the content
    // column's list, the detail column, the search's panel, the bulk run's progress) until a
    // section or the search needs it, or the turn after the view's first paint; set before the
    // view is made. Off by default: the view is made whole.
    static void setBuildsHiddenPartsAfterFirstPaint(bool deferred);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installShortcuts();
    void syncSection();
    void syncSheet();
    void syncImportSheets();
    void syncSupportWebForm();
    void placeOverlays();
    // The gradient, the tint and the content area's outline, in the view's coordinates.
    void paintWindowBackground(QPainter &painter) const;
    void applyTopRoom();
    void buildHiddenParts();
    void syncSearch();

    static constexpr QEvent::Type kBuildHiddenParts = QEvent::Type(QEvent::User + 962);
    static bool s_buildsHiddenPartsAfterFirstPaint;

    Options m_options;
    AuthorizedViewState *m_state;
    FullScreenStateObserver *m_fullScreen;
    // The window's title bar and background, applied again on each re-render.
    TransparentTitlebarAccessor m_titlebar;
    Kit::BlurredView *m_blurred;
    QWidget *m_body = nullptr;
    Motion::TopEdgeSlot *m_banner;
    QWidget *m_contentHolder = nullptr;
    int m_topRoom = 0;
    int m_sidebarRoom = 0;
    int m_sidebarRoomGiven = 0;
    NavigationSidebarView *m_sidebar;
    QWidget *m_content;
    QWidget *m_listColumn;
    QWidget *m_contentList = nullptr;
    NotesList::BulkOperationController *m_bulk = nullptr;
    NotesList::BulkProgressOverlay *m_bulkProgress = nullptr;
    PanelDivider *m_divider;
    QWidget *m_detailPanel;
    FullScreenDetailChrome *m_detailFrame;
    GlobalChat::MainView::Options globalChatOptions(std::function<void()> onClose, bool loadsHistory) const;
    QWidget *m_homeArea;
    ProfileMenuOverlay *m_profileMenu;
    ImportDropOverlay *m_dropOverlay;
    Recordings::SearchBar *m_searchBar = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<QDialog> m_importSheet;
    bool m_connected = true;
    bool m_hiddenPartsBuilt = false;
    bool m_hiddenPartsPosted = false;
    QList<QShortcut *> m_shortcuts;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace murvane
