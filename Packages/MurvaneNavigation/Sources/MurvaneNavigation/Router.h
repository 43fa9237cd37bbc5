// The navigation state of the main window: sidebar section, detail selection, view mode, tabs, the
// stack of pushed details, the sheet and the full-screen cover. Main thread only.
#pragma once

#include "MurvaneNavigation/Destination.h"
#include "MurvaneNavigation/NavigationTracker.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// A forward declaration is enough here because m_logger is a std::shared_ptr, which fixes its
// deleter where the logger is created.
class SystemLogger;

// Holds the state as private fields, with a getter, a setter and a change signal for the
// observable ones. The operations further down combine several fields and also log and report to
// the tracker. Routers can form a chain through childRouter(): a child passes its tab choice up to
// its parent and hands activity back when it resigns.
class Router : public QObject
{
    Q_OBJECT
public:
    // Where the user goes back to from a detail opened elsewhere.
    struct DetailOrigin
    {
        enum class Kind { calendarEvent, home };
        Kind kind = Kind::home;
        QString id; // calendar event only

        static DetailOrigin calendarEvent(const QString &id) { return {Kind::calendarEvent, id}; }
        static DetailOrigin home() { return {Kind::home, {}}; }
        // Compares kind and id together, so calendarEvent("e1") differs from calendarEvent("e2")
        // as well as from home().
        friend bool operator==(const DetailOrigin &, const DetailOrigin &) = default;
    };

    // level and identifierTab have no setters, so they stay as given here. They identify the
    // router in debugDescription(); identifierTab is separate from selectedTab, which changes as
    // the user moves between tabs.
    explicit Router(qint64 level = 0, std::optional<TabDestination> identifierTab = std::nullopt,
                    QObject *parent = nullptr);
    ~Router() override;

    // A router of this router's tab (or the given one) one level down; the caller owns it.
    std::unique_ptr<Router> childRouter(std::optional<TabDestination> tab = std::nullopt);

    // The application's tracker, held weakly: the application keeps it alive.
    static void setTracker(std::weak_ptr<NavigationTracker> tracker);
    // Callers must expect null when no tracker is set or the application has released it. The
    // returned shared pointer keeps the tracker alive while a caller reports to it.
    static std::shared_ptr<NavigationTracker> tracker();

    QUuid id() const { return m_id; }
    qint64 level() const { return m_level; }
    std::optional<TabDestination> identifierTab() const { return m_identifierTab; }
    // "Router[<first group of the id> - <tab or No Tab> - Level: <level>]"
    QString debugDescription() const;

    std::optional<TabDestination> selectedTab() const { return m_selectedTab; }
    void setSelectedTab(std::optional<TabDestination> tab);
    // Returns a reference to the live list, not a snapshot. Copy it before iterating if the loop
    // may call push(), pop() or replace().
    const QList<PushDestination> &navigationStackPath() const { return m_navigationStackPath; }
    void setNavigationStackPath(const QList<PushDestination> &path);
    QUuid navigationResetId() const { return m_navigationResetId; }
    std::optional<SheetDestination> presentingSheet() const { return m_presentingSheet; }
    void setPresentingSheet(const std::optional<SheetDestination> &sheet);
    std::optional<FullScreenDestination> presentingFullScreen() const { return m_presentingFullScreen; }
    void setPresentingFullScreen(const std::optional<FullScreenDestination> &cover);
    std::optional<QString> pendingActionsRecordingId() const { return m_pendingActionsRecordingId; }
    void setPendingActionsRecordingId(const std::optional<QString> &id);
    std::optional<QString> pendingActionsBlockId() const { return m_pendingActionsBlockId; }
    void setPendingActionsBlockId(const std::optional<QString> &id);

    SidebarSection selectedSidebarSection() const { return m_selectedSidebarSection; }
    // Runs the section change handler (guarded; a refused change is undone).
    void setSelectedSidebarSection(SidebarSection section);
    std::optional<DetailOrigin> detailOrigin() const { return m_detailOrigin; }
    void setDetailOrigin(const std::optional<DetailOrigin> &origin);
    std::optional<QString> selectedRecordingId() const { return m_selectedRecordingId; }
    void setSelectedRecordingId(const std::optional<QString> &id);
    std::optional<QString> pendingTranscriptRecordingId() const { return m_pendingTranscriptRecordingId; }
    void setPendingTranscriptRecordingId(const std::optional<QString> &id);
    std::optional<QString> selectedRecapId() const { return m_selectedRecapId; }
    void setSelectedRecapId(const std::optional<QString> &id);
    std::optional<QString> selectedFolderId() const { return m_selectedFolderId; }
    void setSelectedFolderId(const std::optional<QString> &id);
    // Remembered by openFolder() only when the folder is shown in a section other than the one the
    // user came from; closeFolder() goes back to it and clears it.
    std::optional<SidebarSection> sectionBeforeFolder() const { return m_sectionBeforeFolder; }
    void setSectionBeforeFolder(std::optional<SidebarSection> section);
    std::optional<QString> selectedChatId() const { return m_selectedChatId; }
    void setSelectedChatId(const std::optional<QString> &id);
    std::optional<QString> selectedCalendarEventId() const { return m_selectedCalendarEventId; }
    void setSelectedCalendarEventId(const std::optional<QString> &id);
    std::optional<QString> selectedTemplateId() const { return m_selectedTemplateId; }
    void setSelectedTemplateId(const std::optional<QString> &id);
    std::optional<QString> selectedTeamId() const { return m_selectedTeamId; }
    void setSelectedTeamId(const std::optional<QString> &id);
    // The mode as stored or chosen, which the current section may not support. Use
    // effectiveViewMode() to decide what to show: with "timeline" stored for folders this returns
    // timeline, while the effective mode is list.
    NotesViewMode viewMode() const { return m_viewMode; }
    // Runs the view mode change handler, which stores the mode per section.
    void setViewMode(NotesViewMode mode);
    NotesPresentation presentation() const { return m_presentation; }
    void setPresentation(NotesPresentation presentation);
    // The parent is not owned. It is kept in a QPointer, so it may be destroyed before its
    // children.
    void setParentRouter(Router *parent);
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    // Asked before guarded operations: false refuses.
    std::function<bool()> navigationGuard;
    // Told which template the user tried to open when the guard refused.
    std::function<void(const QString &)> pendingTemplateRecorder;
    // Told that the user tried to leave the full-screen detail when the guard refused.
    std::function<void()> pendingCloseRecorder;

    // Sidebar, selection and detail.
    void selectRecording(const QString &id, bool openingTranscript = false);
    // Asks the guard first. A refusal leaves the current selection as it was, but the attempt is
    // still logged.
    void selectRecap(const QString &id);
    void selectChat(const QString &id);
    // Unlike the other selections, a refused one passes the id to pendingTemplateRecorder, so the
    // caller can take up the attempt later.
    void selectTemplate(const QString &id);
    void selectCalendarEvent(const QString &id);
    void clearSelection();
    // A refusing guard does not stop all of it: the folder and the team are cleared and the
    // presentation returns to browse, while the selected recording and the section stay.
    void reset();
    void openFolder(const QString &folderId, SidebarSection showIn, SidebarSection from);
    void closeFolder();
    void openFullScreen();
    void closeFullScreenDetail();
    // For a calendar event origin this switches to the calendar section, selects the event and
    // clears the origin. The presentation then follows the calendar's stored mode: list gives
    // browse, tiles gives detail.
    void returnToDetailOrigin();
    NotesViewMode effectiveViewMode() const;
    // Tries the section's own key, then the shared key, then falls back to list. Text that names
    // no mode counts as absent, so "grid" for the section with "tiles" shared gives tiles.
    static NotesViewMode storedViewMode(SidebarSection section);

    // Tabs, stack, sheets and destinations.
    void selectTab(TabDestination tab);
    void push(const PushDestination &destination);
    // On an empty stack this does nothing at all: no signal, no log entry and no tracker call.
    void pop();
    // Unlike pop(), this signals and reports to the tracker even when the stack is already empty.
    void popToRoot();
    // A path equal to the current one emits no signal.
    void replace(const QList<PushDestination> &path);
    // Presenting the sheet already shown emits no signal, but the tracker is told again.
    void presentSheet(const SheetDestination &sheet);
    void dismissSheet();
    void presentFullScreen(const FullScreenDestination &cover);
    void dismissFullScreen();
    // A recording opens in the notes section, while a recap keeps the current section. If the
    // guard refuses, section, selection and presentation stay as they were.
    void navigate(const Destination &destination);
    // Only an active router obeys.
    void deepLinkOpen(const Destination &destination);

    // Activating a child deactivates its parent, and resignActive() on the child makes the parent
    // active again.
    void setActive();
    void resignActive();

Q_SIGNALS:
    // The signals carry no values, so receivers read the new state from the getter. A refused
    // section change emits its signal twice, once for the change and once for the undo.
    void selectedTabChanged();
    void navigationStackPathChanged();
    void presentingSheetChanged();
    void presentingFullScreenChanged();
    void pendingActionsRecordingIdChanged();
    void pendingActionsBlockIdChanged();
    void selectedSidebarSectionChanged();
    void detailOriginChanged();
    void selectedRecordingIdChanged();
    void pendingTranscriptRecordingIdChanged();
    void selectedRecapIdChanged();
    void selectedFolderIdChanged();
    void sectionBeforeFolderChanged();
    void selectedChatIdChanged();
    void selectedCalendarEventIdChanged();
    void selectedTemplateIdChanged();
    void selectedTeamIdChanged();
    void viewModeChanged();
    void presentationChanged();
    void parentRouterChanged();
    void isActiveChanged();

private:
    // A router with no navigationGuard set allows the operation.
    bool askGuard() const;
    void clearDetailSelections(int keep);
    void logOperation(const QString &operation) const;
    void logOperation(const QString &operation, const QString &argument) const;
    void logTabOperation(const QString &operation, const QString &argument) const;

    QUuid m_id;
    qint64 m_level = 0;
    std::optional<TabDestination> m_identifierTab;
    std::optional<TabDestination> m_selectedTab;
    QList<PushDestination> m_navigationStackPath;
    QUuid m_navigationResetId;
    std::optional<SheetDestination> m_presentingSheet;
    std::optional<FullScreenDestination> m_presentingFullScreen;
    std::optional<QString> m_pendingActionsRecordingId;
    std::optional<QString> m_pendingActionsBlockId;
    SidebarSection m_selectedSidebarSection = SidebarSection::home;
    std::optional<DetailOrigin> m_detailOrigin;
    std::optional<QString> m_selectedRecordingId;
    std::optional<QString> m_pendingTranscriptRecordingId;
    std::optional<QString> m_selectedRecapId;
    std::optional<QString> m_selectedFolderId;
    std::optional<SidebarSection> m_sectionBeforeFolder;
    std::optional<QString> m_selectedChatId;
    std::optional<QString> m_selectedCalendarEventId;
    std::optional<QString> m_selectedTemplateId;
    bool m_isRestoringSection = false;
    bool m_isRestoringViewMode = false;
    std::optional<QString> m_selectedTeamId;
    NotesViewMode m_viewMode = NotesViewMode::list;
    NotesPresentation m_presentation = NotesPresentation::browse;
    std::shared_ptr<SystemLogger> m_logger;
    // Becomes null by itself when the parent is destroyed, so a child that outlives its parent
    // holds no dangling pointer.
    QPointer<Router> m_parent;
    bool m_isActive = false;
};

} // namespace murvane
