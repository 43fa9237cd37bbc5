// The router: observed fields, sidebar and selection operations, tabs, stack, sheets and opening
// destinations.
#include "MurvaneNavigation/Router.h"

#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <mutex>

namespace murvane {

namespace {

// Holds the navigation state and changes it through operations that log and then, where a detail
// could be lost, ask the guard. Most fields go through setters built on assignObserved(), which
// signal real changes only. The five detail selections exclude each other: each select method sets
// its own and has clearDetailSelections() empty the rest. navigate() sends a destination to the
// matching operation, and deepLinkOpen() does so for an active router. Routers form a chain
// through their parents, with tabs handled at level 0, and all share one tracker slot protected by
// this mutex.
std::mutex &routerTrackerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One slot for all routers. The weak reference means that registering a tracker does not keep it
// alive.
std::weak_ptr<NavigationTracker> &routerTrackerSlot()
{
    static std::weak_ptr<NavigationTracker> slot;
    return slot;
}

// Stores a value and notifies only on a real change.
template<typename T, typename Signal>
void assignObserved(Router *router, T &field, const T &value, Signal signal)
{
    // Comparing first also ends loops in which a handler writes the same value back. When the
    // signal goes out, the field already holds the new value.
    if (field == value)
        return;
    field = value;
    Q_EMIT(router->*signal)();
}

} // namespace

void Router::setTracker(std::weak_ptr<NavigationTracker> tracker)
{
    std::lock_guard lock(routerTrackerMutex());
    routerTrackerSlot() = std::move(tracker);
}

// The returned pointer keeps the tracker alive for the length of a call, and the mutex is released
// before the caller uses it, so a callback may itself call setTracker(). Null when none is
// registered or it has been destroyed.
std::shared_ptr<NavigationTracker> Router::tracker()
{
    std::lock_guard lock(routerTrackerMutex());
    return routerTrackerSlot().lock();
}

// The view mode starts as the one stored for notes. It is set directly in the member, so nothing
// is signalled or saved.
Router::Router(qint64 level, std::optional<TabDestination> identifierTab, QObject *parent)
    : QObject(parent),
      m_id(QUuid::createUuid()),
      m_level(level),
      m_identifierTab(identifierTab),
      m_navigationResetId(QUuid::createUuid()),
      m_viewMode(storedViewMode(SidebarSection::notes)),
      m_logger(SystemLog::shared().makeLogger(Bundle::main().identifier().value_or(QStringLiteral("MurvaneNavigation")),
                                              QStringLiteral("Navigation")))
{
    m_logger->write(SystemLogger::Type::standard, debugDescription() + QStringLiteral(" initialized"));
}

Router::~Router()
{
    m_logger->write(SystemLogger::Type::standard, debugDescription() + QStringLiteral(" cleared"));
}

// The child sits one level deeper and inherits this router's tab unless given another: under a
// level 0 router for home, childRouter(std::nullopt) gives level 1 with home. The caller owns the
// result.
std::unique_ptr<Router> Router::childRouter(std::optional<TabDestination> tab)
{
    auto child = std::make_unique<Router>(m_level + 1, tab ? tab : m_identifierTab);
    child->setParentRouter(this);
    return child;
}

QString Router::debugDescription() const
{
    // Keeps the first group of the UUID, eight hex digits, so a line starts like Router[1A2B3C4D -
    // home - Level: 1].
    const QString shortId = m_id.toString(QUuid::WithoutBraces).toUpper().section(u'-', 0, 0);
    const QString tab = m_identifierTab ? rawValue(*m_identifierTab) : QStringLiteral("No Tab");
    return QStringLiteral("Router[%1 - %2 - Level: %3]").arg(shortId, tab).arg(m_level);
}

void Router::logOperation(const QString &operation) const
{
    m_logger->write(SystemLogger::Type::standard, debugDescription() + QStringLiteral(": ") + operation);
}

void Router::logOperation(const QString &operation, const QString &argument) const
{
    m_logger->write(SystemLogger::Type::standard,
                    debugDescription() + QStringLiteral(": ") + operation + u' ' + argument);
}

void Router::logTabOperation(const QString &operation, const QString &argument) const
{
    m_logger->write(SystemLogger::Type::standard, debugDescription() + u' ' + operation + u' ' + argument);
}

// Observed setters.
void Router::setSelectedTab(std::optional<TabDestination> tab) { assignObserved(this, m_selectedTab, tab, &Router::selectedTabChanged); }
void Router::setNavigationStackPath(const QList<PushDestination> &path) { assignObserved(this, m_navigationStackPath, path, &Router::navigationStackPathChanged); }
void Router::setPresentingSheet(const std::optional<SheetDestination> &sheet) { assignObserved(this, m_presentingSheet, sheet, &Router::presentingSheetChanged); }
void Router::setPresentingFullScreen(const std::optional<FullScreenDestination> &cover) { assignObserved(this, m_presentingFullScreen, cover, &Router::presentingFullScreenChanged); }
void Router::setPendingActionsRecordingId(const std::optional<QString> &id) { assignObserved(this, m_pendingActionsRecordingId, id, &Router::pendingActionsRecordingIdChanged); }
void Router::setPendingActionsBlockId(const std::optional<QString> &id) { assignObserved(this, m_pendingActionsBlockId, id, &Router::pendingActionsBlockIdChanged); }
void Router::setDetailOrigin(const std::optional<DetailOrigin> &origin) { assignObserved(this, m_detailOrigin, origin, &Router::detailOriginChanged); }
void Router::setSelectedRecordingId(const std::optional<QString> &id) { assignObserved(this, m_selectedRecordingId, id, &Router::selectedRecordingIdChanged); }
void Router::setPendingTranscriptRecordingId(const std::optional<QString> &id) { assignObserved(this, m_pendingTranscriptRecordingId, id, &Router::pendingTranscriptRecordingIdChanged); }
void Router::setSelectedRecapId(const std::optional<QString> &id) { assignObserved(this, m_selectedRecapId, id, &Router::selectedRecapIdChanged); }
void Router::setSelectedFolderId(const std::optional<QString> &id) { assignObserved(this, m_selectedFolderId, id, &Router::selectedFolderIdChanged); }
void Router::setSectionBeforeFolder(std::optional<SidebarSection> section) { assignObserved(this, m_sectionBeforeFolder, section, &Router::sectionBeforeFolderChanged); }
void Router::setSelectedChatId(const std::optional<QString> &id) { assignObserved(this, m_selectedChatId, id, &Router::selectedChatIdChanged); }
void Router::setSelectedCalendarEventId(const std::optional<QString> &id) { assignObserved(this, m_selectedCalendarEventId, id, &Router::selectedCalendarEventIdChanged); }
void Router::setSelectedTemplateId(const std::optional<QString> &id) { assignObserved(this, m_selectedTemplateId, id, &Router::selectedTemplateIdChanged); }
void Router::setSelectedTeamId(const std::optional<QString> &id) { assignObserved(this, m_selectedTeamId, id, &Router::selectedTeamIdChanged); }
void Router::setPresentation(NotesPresentation presentation) { assignObserved(this, m_presentation, presentation, &Router::presentationChanged); }
void Router::setIsActive(bool active) { assignObserved(this, m_isActive, active, &Router::isActiveChanged); }

void Router::setParentRouter(Router *parent)
{
    // Always notifies.
    m_parent = parent;
    Q_EMIT parentRouterChanged();
}

// The new section is stored and announced before the guard is asked. On a refusal it is put back,
// so observers get two signals: going from notes to folders, first one for folders, then one for
// notes.
void Router::setSelectedSidebarSection(SidebarSection section)
{
    const SidebarSection previous = m_selectedSidebarSection;
    if (previous == section)
        return;
    m_selectedSidebarSection = section;
    Q_EMIT selectedSidebarSectionChanged();
    // The nested call that puts the old section back stops here. Otherwise it would ask the guard
    // again and clear the selections that the refusal was meant to keep.
    if (m_isRestoringSection)
        return;
    if (!askGuard()) {
        m_isRestoringSection = true;
        setSelectedSidebarSection(previous);
        m_isRestoringSection = false;
        return;
    }
    setPresentation(NotesPresentation::browse);
    // Home offers just the list and has no mode of its own to load, so the current one is kept for
    // the next section.
    if (section != SidebarSection::home) {
        const NotesViewMode stored = storedViewMode(section);
        if (stored != m_viewMode) {
            // The flag keeps setViewMode() from saving. Without it a mode that came from the
            // shared fallback key would be written as this section's own choice.
            m_isRestoringViewMode = true;
            setViewMode(stored);
            m_isRestoringViewMode = false;
        }
    }
    // The way back belongs to the section being left. returnToDetailOrigin() therefore takes its
    // copy before it changes the section.
    setDetailOrigin(std::nullopt);
    clearDetailSelections(-1);
}

void Router::setViewMode(NotesViewMode mode)
{
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    Q_EMIT viewModeChanged();
    if (m_isRestoringViewMode)
        return;
    // Home shares the key of notes: choosing tiles there stores tiles under app.view_mode.notes.
    // The mode is saved without checking that the section offers it, as effectiveViewMode() does
    // that on reading.
    const SidebarSection section =
            m_selectedSidebarSection == SidebarSection::home ? SidebarSection::notes : m_selectedSidebarSection;
    PreferencesStore::standard().setValue(NotesViewModes::storageKey(section), rawValue(mode));
}

// Without a guard everything is allowed. One operation can ask more than once: reset() does so in
// clearSelection() and again when the section changes.
bool Router::askGuard() const
{
    return !navigationGuard || navigationGuard();
}

// Clears the detail selections in the order recording, recap, chat, calendar event, template,
// skipping the one at `keep` (0..4; -1 keeps none).
void Router::clearDetailSelections(int keep)
{
    if (keep != 0)
        setSelectedRecordingId(std::nullopt);
    if (keep != 1)
        setSelectedRecapId(std::nullopt);
    if (keep != 2)
        setSelectedChatId(std::nullopt);
    if (keep != 3)
        setSelectedCalendarEventId(std::nullopt);
    if (keep != 4)
        setSelectedTemplateId(std::nullopt);
}

void Router::selectRecording(const QString &id, bool openingTranscript)
{
    logOperation(QStringLiteral("selectRecording(_:openingTranscript:)"), id);
    if (!askGuard())
        return;
    // Set before the selection, so a handler of selectedRecordingIdChanged already sees it. A
    // plain selection also drops a request left from an earlier one.
    setPendingTranscriptRecordingId(openingTranscript ? std::optional(id) : std::nullopt);
    setSelectedRecordingId(id);
    // The others are cleared after the new selection is set, so no handler sees a moment with
    // nothing selected.
    clearDetailSelections(0);
}

void Router::selectRecap(const QString &id)
{
    logOperation(QStringLiteral("selectRecap(_:)"), id);
    if (!askGuard())
        return;
    setSelectedRecapId(id);
    // The number must match the position in clearDetailSelections(); another one would wipe the
    // recap just selected.
    clearDetailSelections(1);
}

void Router::selectChat(const QString &id)
{
    logOperation(QStringLiteral("selectChat(_:)"), id);
    if (!askGuard())
        return;
    setSelectedChatId(id);
    clearDetailSelections(2);
}

void Router::selectCalendarEvent(const QString &id)
{
    logOperation(QStringLiteral("selectCalendarEvent(_:)"), id);
    if (!askGuard())
        return;
    setSelectedCalendarEventId(id);
    clearDetailSelections(3);
}

void Router::selectTemplate(const QString &id)
{
    logOperation(QStringLiteral("selectTemplate(_:)"), id);
    if (!askGuard()) {
        // The refused id is handed over rather than lost, so the owner of the callback can take it
        // up later.
        if (pendingTemplateRecorder)
            pendingTemplateRecorder(id);
        return;
    }
    setSelectedTemplateId(id);
    clearDetailSelections(4);
}

// A refusal leaves both the selections and the presentation as they are.
void Router::clearSelection()
{
    if (!askGuard())
        return;
    clearDetailSelections(-1);
    setPresentation(NotesPresentation::browse);
}

void Router::reset()
{
    clearSelection();
    // A section change clears the detail selections but not the folder, the section remembered for
    // it or the team, so these are emptied one by one.
    setSelectedFolderId(std::nullopt);
    setSectionBeforeFolder(std::nullopt);
    setSelectedTeamId(std::nullopt);
    setSelectedSidebarSection(SidebarSection::home);
    setPresentation(NotesPresentation::browse);
}

void Router::openFolder(const QString &folderId, SidebarSection showIn, SidebarSection from)
{
    logOperation(QStringLiteral("openFolder(_:showIn:from:)"), folderId);
    // Remembers where closeFolder() should return. Opened from recaps and shown in folders, it
    // keeps recaps; opened from folders and shown there, it keeps nothing and closing stays in
    // folders.
    setSectionBeforeFolder(from == showIn ? std::nullopt : std::optional(from));
    setSelectedSidebarSection(showIn);
    setSelectedFolderId(folderId);
}

void Router::closeFolder()
{
    logOperation(QStringLiteral("closeFolder()"));
    setSelectedFolderId(std::nullopt);
    if (m_sectionBeforeFolder) {
        setSelectedSidebarSection(*m_sectionBeforeFolder);
        // Tested again because handlers of the section change may already have emptied it.
        if (m_sectionBeforeFolder)
            setSectionBeforeFolder(std::nullopt);
    }
}

void Router::openFullScreen()
{
    logOperation(QStringLiteral("openFullScreen()"));
    setPresentation(NotesPresentation::detail);
}

// Leaving the detail asks the guard, while openFullScreen() does not. A refused close is reported
// to pendingCloseRecorder when one is set.
void Router::closeFullScreenDetail()
{
    logOperation(QStringLiteral("closeFullScreenDetail()"));
    if (!askGuard()) {
        if (pendingCloseRecorder)
            pendingCloseRecorder();
        return;
    }
    setPresentation(NotesPresentation::browse);
}

void Router::returnToDetailOrigin()
{
    if (!m_detailOrigin)
        return;
    // Copied because the next line empties the member.
    const DetailOrigin origin = *m_detailOrigin;
    setDetailOrigin(std::nullopt);
    if (origin.kind == DetailOrigin::Kind::calendarEvent) {
        // The section has to change first, since that change clears the detail selections and
        // would wipe an event selected before it.
        setSelectedSidebarSection(SidebarSection::calendar);
        selectCalendarEvent(origin.id);
        // The section change went back to browse, so tiles and timeline need the detail
        // presentation opened again.
        if (effectiveViewMode() != NotesViewMode::list)
            openFullScreen();
    } else {
        setSelectedSidebarSection(SidebarSection::home);
    }
}

// The held mode may be one that the section lacks. If the shared key says timeline and folders has
// no mode of its own, timeline is held while this returns list.
NotesViewMode Router::effectiveViewMode() const
{
    return SidebarSections::resolvedViewMode(m_selectedSidebarSection, m_viewMode);
}

// Looks under the section's own key, then under the shared one, and ends with list. A value that
// is not a string, or a text that names no mode, counts as missing and moves on to the next step.
NotesViewMode Router::storedViewMode(SidebarSection section)
{
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant perSection = store.value(NotesViewModes::storageKey(section));
    if (perSection.typeId() == QMetaType::QString) {
        if (auto mode = fromRaw<NotesViewMode>(perSection.toString()))
            return *mode;
    }
    const QVariant shared = store.value(NotesViewModes::storageKey());
    if (shared.typeId() == QMetaType::QString) {
        if (shared.toString() == u"timeline")
            return NotesViewMode::timeline;
        if (shared.toString() == u"tiles")
            return NotesViewMode::tiles;
    }
    return NotesViewMode::list;
}

void Router::selectTab(TabDestination tab)
{
    logTabOperation(QStringLiteral("select(tab:)"), rawValue(tab));
    // A child passes the request up, then clears its own stack, sheet and cover. From level 2 it
    // runs through level 1 to level 0, where the tab is selected and the tracker told once; then
    // level 1 clears, then level 2.
    if (m_level != 0) {
        if (Router *parent = m_parent.data())
            parent->selectTab(tab);
        setNavigationStackPath({});
        setPresentingSheet(std::nullopt);
        setPresentingFullScreen(std::nullopt);
        return;
    }
    // Selecting the current tab again emits no signal but still reaches the tracker.
    setSelectedTab(tab);
    if (auto tracker = Router::tracker())
        tracker->didSelectTab(tab);
}

void Router::push(const PushDestination &destination)
{
    logOperation(QStringLiteral("push(_:)"), destination.description());
    // Appended without comparing, so pushing the same destination twice gives two entries.
    m_navigationStackPath.append(destination);
    Q_EMIT navigationStackPathChanged();
    if (auto tracker = Router::tracker())
        tracker->didPush(destination);
}

// On an empty stack nothing is logged, signalled or reported.
void Router::pop()
{
    if (m_navigationStackPath.isEmpty())
        return;
    // A copy, as the tracker is told about the entry after it has left the list.
    const PushDestination top = m_navigationStackPath.last();
    logOperation(QStringLiteral("pop()"));
    m_navigationStackPath.removeLast();
    Q_EMIT navigationStackPathChanged();
    if (auto tracker = Router::tracker())
        tracker->didPop(top);
}

// Signals and reports even when the stack was empty already.
void Router::popToRoot()
{
    logOperation(QStringLiteral("popToRoot()"));
    m_navigationStackPath.clear();
    Q_EMIT navigationStackPathChanged();
    if (auto tracker = Router::tracker())
        tracker->didPopToRoot();
}

// Goes through the setter, so an identical path causes no signal. The tracker is not told.
void Router::replace(const QList<PushDestination> &path)
{
    logOperation(QStringLiteral("replace(_:)"));
    setNavigationStackPath(path);
}

void Router::presentSheet(const SheetDestination &sheet)
{
    logOperation(QStringLiteral("present(sheet:)"), sheet.description());
    setPresentingSheet(sheet);
    if (auto tracker = Router::tracker())
        tracker->didPresentSheet(sheet);
}

void Router::dismissSheet()
{
    // Taken before the setter empties the field, so the tracker learns what was closed.
    const std::optional<SheetDestination> shown = m_presentingSheet;
    logOperation(QStringLiteral("dismissSheet()"));
    setPresentingSheet(std::nullopt);
    if (auto tracker = Router::tracker())
        tracker->didDismissSheet(shown);
}

void Router::presentFullScreen(const FullScreenDestination &cover)
{
    logOperation(QStringLiteral("present(fullScreen:)"), cover.description());
    setPresentingFullScreen(cover);
    if (auto tracker = Router::tracker())
        tracker->didPresentFullScreen(cover);
}

void Router::dismissFullScreen()
{
    const std::optional<FullScreenDestination> shown = m_presentingFullScreen;
    logOperation(QStringLiteral("dismissFullScreen()"));
    setPresentingFullScreen(std::nullopt);
    if (auto tracker = Router::tracker())
        tracker->didDismissFullScreen(shown);
}

// Recordings and recaps become selections in the sidebar, whereas a grid view goes on the stack.
void Router::navigate(const Destination &destination)
{
    if (auto *tab = std::get_if<TabDestination>(&destination.value)) {
        selectTab(*tab);
    } else if (auto *push = std::get_if<PushDestination>(&destination.value)) {
        if (auto *recording = std::get_if<PushDestination::RecordingDetail>(&push->value)) {
            // From home a recording moves to notes and a recap to recaps; in any other section the
            // selection is made where the user is.
            if (m_selectedSidebarSection == SidebarSection::home)
                setSelectedSidebarSection(SidebarSection::notes);
            selectRecording(recording->recordingId, false);
            // Read after the possible move to notes, as that move loads the mode stored there.
            if (effectiveViewMode() != NotesViewMode::list)
                openFullScreen();
        } else if (auto *recap = std::get_if<PushDestination::RecapDetail>(&push->value)) {
            if (m_selectedSidebarSection == SidebarSection::home)
                setSelectedSidebarSection(SidebarSection::recaps);
            selectRecap(recap->recapId);
        } else {
            // The local variable push hides the method, hence this->.
            this->push(*push);
        }
    } else if (auto *sheet = std::get_if<SheetDestination>(&destination.value)) {
        presentSheet(*sheet);
    } else {
        presentFullScreen(std::get<FullScreenDestination>(destination.value));
    }
}

// An inactive router drops the link before logging it. The tracker hears of the deep link first,
// then of the steps that navigate() causes.
void Router::deepLinkOpen(const Destination &destination)
{
    if (!m_isActive)
        return;
    logOperation(QStringLiteral("deepLinkOpen(to:)"), destination.description());
    if (auto tracker = Router::tracker())
        tracker->didDeepLink(destination);
    navigate(destination);
}

void Router::setActive()
{
    logOperation(QStringLiteral("setActive()"));
    // The parent resigns before this router turns active, so the two are not active at the same
    // time.
    if (Router *parent = m_parent.data())
        parent->resignActive();
    setIsActive(true);
}

void Router::resignActive()
{
    logOperation(QStringLiteral("resignActive()"));
    setIsActive(false);
    // Called after this router's own flag is off, which hands activity back to the parent. Without
    // a parent, just the flag changes.
    if (Router *parent = m_parent.data())
        parent->setActive();
}

} // namespace murvane
