// The state of the signed-in main window and the logic around it: sidebar collapse and listing width
// kept in the preferences, the search field's state and focus rules, the keyboard commands, the
// profile menu's items, the versions whose updates were looked at, and the checks for a dropped
// file. The widgets of the window only show this state and forward the user's actions to it.
#pragma once

#include "MurvaneNavigation/Destination.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace murvane {

class Router;

class AuthorizedViewState : public QObject
{
    Q_OBJECT

public:
    static inline const QString sidebarCollapsedKey = QStringLiteral("app.sidebar_collapsed");
    static inline const QString listingWidthKey = QStringLiteral("app.listing_width");
    static inline const QString lastCheckedUpdatesVersionKey = QStringLiteral("lastCheckedUpdatesVersion");
    static inline const QString notesDigestVisibleKey = QStringLiteral("notes.timeline.digest.visible");
    static inline const QString calendarRailVisibleKey = QStringLiteral("calendar.rail.visible");
    static inline const QString collapseRequestedNotification = QStringLiteral("murvane.sidebar.collapseRequested");
    static inline const QString focusAskBarNotification = QStringLiteral("murvane.home.focusAskBar");
    static inline const QString expandSidebarNotification = QStringLiteral("expandSidebarForWalkthrough");
    static inline const QString closeCopilotNotification = QStringLiteral("closeCopilotWindowShowMain");
    static constexpr double defaultListingWidth = 275;
    static constexpr double narrowWindowWidth = 1120;

    // What the window's neighbours provide; each may be left empty.
    struct Collaborators
    {
        Router *router = nullptr;
        // Whether the signed-in user belongs to a team.
        std::function<bool()> hasTeam;
        // The recordings search: run for texts of two or more characters; reset ends it.
        std::function<void(const QString &)> search;
        std::function<void()> resetSearch;
        // Whether an import interface is in use.
        std::function<bool()> importUIActive;
        // The width of the key window, else the main window; nothing without either.
        std::function<std::optional<double>()> keyWindowWidth;
        // Raises the sign-out confirmation.
        std::function<void()> requestSignOut;
        // Opens an address with the desktop's handler.
        std::function<void(const QUrl &)> openUrl;
        // Shows a toast: style (success, failure), title and message (already looked up).
        std::function<void(bool failure, const QString &title, const QString &message)> showToast;
        // Runs the support e-mail routine.
        std::function<void()> contactSupportByEmail;
    };

    explicit AuthorizedViewState(Collaborators collaborators, QObject *parent = nullptr);
    ~AuthorizedViewState() override;

    // The running version's text, computed once per process.
    static QString currentVersionString();
    // Tests only: the version text the state compares with.
    static void setCurrentVersionStringForTesting(const std::optional<QString> &version);

    // ---- Layout -------------------------------------------------------------------------------
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    double sidebarWidth() const { return m_sidebarCollapsed ? 52 : 200; }
    // Sets and stores the flag.
    void setSidebarCollapsed(bool collapsed);
    // Flips and stores the flag; when the sidebar opens, the narrow-window rule may hide the side
    // panel of the section in view.
    void toggleSidebar(bool wasCollapsed);
    // The toolbar's Toggle Sidebar action: toggles and records "Toggle Sidebar".
    void toggleSidebarAction();
    // The collapse request of the notes list and the calendar agenda.
    void handleCollapseRequest();
    double listingWidth() const { return m_listingWidth; }
    void setListingWidth(double width);

    // ---- Updates ------------------------------------------------------------------------------
    const QStringList &lastCheckedUpdatesVersion() const { return m_lastCheckedUpdatesVersion; }
    // The stored list of the versions whose updates the user has seen; a missing value, or one
    // that is not a list of texts, reads as the empty list, which is stored in its place.
    static QStringList storedLastCheckedUpdatesVersion();
    static void storeLastCheckedUpdatesVersion(const QStringList &versions);
    bool hasUnseenUpdates() const;
    void markCurrentVersionChecked();

    // ---- Search -------------------------------------------------------------------------------
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool isSearchPresented() const { return m_isSearchPresented; }
    void setSearchPresented(bool presented);
    bool isSearchFieldFocused() const { return m_isSearchFieldFocused; }
    bool toolbarSearchFocused() const { return m_toolbarSearchFocused; }
    bool searchFocusRequested() const { return m_searchFocusRequested; }
    // The toolbar's field gained or lost the keyboard focus; `byMouse` when a left-button press or
    // release caused it. Answers whether the field may keep a gained focus.
    bool toolbarFocusChanged(bool focused, bool byMouse);
    // Ctrl+K: asks for the focus; the window then gives it to the field.
    void focusSearch();
    // A click anywhere in the content.
    void clickReleased();
    // The toolbar's clear button.
    void clearSearch();

    // ---- Keyboard commands ----------------------------------------------------------------------
    void openAIChat();
    // Ctrl+0 to Ctrl+8: the digit's section (0 to 5 the first six sections, 6 to 8 the team ones).
    void switchToSectionKey(int digit);
    void dismissSelection();
    void openSettings(const std::optional<QString> &category);

    // ---- Profile menu -------------------------------------------------------------------------
    struct MenuItem
    {
        enum class Kind { button, divider };
        QString id;
        Kind kind = Kind::button;
        QString icon;
        std::optional<QString> assetIcon;
        QString label;
        bool isDestructive = false;
        bool showsDot = false;
        std::function<void()> action;
    };
    QList<MenuItem> profileMenuItems();
    QList<MenuItem> supportMenuItems();
    bool showProfileMenu() const { return m_showProfileMenu; }
    void setShowProfileMenu(bool show);
    bool showSupportSubmenu() const { return m_showSupportSubmenu; }
    void setShowSupportSubmenu(bool show);
    bool showSupportWebForm() const { return m_showSupportWebForm; }
    void setShowSupportWebForm(bool show);
    double sidebarUserCardHeight() const { return m_sidebarUserCardHeight; }
    void setSidebarUserCardHeight(double height);
    // The menus' distance from the bottom: 52 collapsed, else the user card's height.
    double profileMenuBottomInset() const { return m_sidebarCollapsed ? 52 : m_sidebarUserCardHeight; }
    // Closes the menu at once and runs the follow-up 0.1 s later.
    void closeProfileMenu(std::function<void()> then);

    // ---- Import -------------------------------------------------------------------------------
    bool showImportSheet() const { return m_showImportSheet; }
    void setShowImportSheet(bool show);
    // The toolbar's import button: opens the import sheet and records "Open Import".
    void openImport();
    const std::optional<QUrl> &droppedImportFile() const { return m_droppedImportFile; }
    void clearDroppedImportFile();
    bool isImportDropTargeted() const { return m_isImportDropTargeted; }
    void setImportDropTargeted(bool targeted);
    // Whether a drop is taken at all (no sheet open, no import interface, something dropped).
    bool canAcceptDrop(int itemCount) const;
    // A dropped item turned into a URL (nothing when it could not be read); checked on the main
    // thread. Only regular readable files of an accepted type open the import-drop sheet; anything
    // else gets the unsupported toast.
    void acceptDroppedFile(const std::optional<QUrl> &url, bool isMultiple);
    static bool isAcceptedImportFile(const QUrl &url);
    static const QStringList &acceptedExtensions();
    // True from the start of a background import (none to set) until its flight into the pill
    // has landed; an import that ends does not reset it.
    bool importFlight() const { return m_importFlight; }
    void setImportFlight(bool flight);
    // A background import began (none to set) or ended.
    void backgroundImportChanged(bool present);

    // ---- Background ---------------------------------------------------------------------------
    // Whether the window's background is tinted: the application manager's choice, followed by
    // the window for its whole life.
    bool isTinted() const { return m_isTinted; }
    void setTinted(bool tinted);

    // The analytics event of the navigation family with the given display name.
    static QVariantMap navigationProperties(const QString &info, const QString &introducedIn,
                                            const std::optional<QString> &tab, const QString &action,
                                            const std::optional<QString> &metadata);

Q_SIGNALS:
    void sidebarCollapsedChanged();
    void listingWidthChanged();
    void lastCheckedUpdatesVersionChanged();
    void searchTextChanged();
    void isSearchPresentedChanged();
    void isSearchFieldFocusedChanged();
    void toolbarSearchFocusedChanged();
    void searchFocusRequestedChanged();
    // The window moves the keyboard focus into the toolbar's field (Ctrl+K).
    void focusSearchFieldRequested();
    // The window releases the keyboard focus (a click in the content).
    void resignSearchFocusRequested();
    void showProfileMenuChanged();
    void showSupportSubmenuChanged();
    void showSupportWebFormChanged();
    void sidebarUserCardHeightChanged();
    void showImportSheetChanged();
    void droppedImportFileChanged();
    void isImportDropTargetedChanged();
    void importFlightChanged();
    void isTintedChanged();

private:
    void trackNavigation(const QString &info, const QString &introducedIn, const std::optional<QString> &tab,
                         const QString &action, const std::optional<QString> &metadata);
    void applyNarrowWindowRule();
    void setToolbarSearchFocused(bool focused);
    void setSearchFieldFocused(bool focused);
    void setSearchFocusRequested(bool requested);

    Collaborators m_c;
    bool m_sidebarCollapsed = false;
    double m_listingWidth = defaultListingWidth;
    QStringList m_lastCheckedUpdatesVersion;
    QString m_searchText;
    bool m_isSearchPresented = false;
    bool m_isSearchFieldFocused = false;
    bool m_toolbarSearchFocused = false;
    bool m_searchFocusRequested = false;
    bool m_showProfileMenu = false;
    bool m_showSupportSubmenu = false;
    bool m_showSupportWebForm = false;
    double m_sidebarUserCardHeight = 52;
    bool m_showImportSheet = false;
    std::optional<QUrl> m_droppedImportFile;
    bool m_isImportDropTargeted = false;
    bool m_importFlight = false;
    bool m_isTinted = false;
};

} // namespace murvane
