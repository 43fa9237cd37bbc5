// The walkthrough's hooks into the main window.
#include "Murvane/MainWindow/MainWindowWalkthrough.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneOnboarding/SpotlightOverlay.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <algorithm>

namespace murvane {

namespace {

// Two routes lead to a block's start: the manager asks for navigation, the router is moved and the
// start is requested after a delay, or a router selection changes and the matching block is
// requested at once. Both end in startBlockIfEligible, so the manager decides whether anything
// opens. Recordings, team membership and events come from the injected sources when set, otherwise
// from the signed-in user's models, read afresh at each question. Delayed work holds either a weak
// pointer to this object or nothing but the current manager, because the window may be gone when
// it runs.
const QString welcomeDismissedNotification = QStringLiteral("murvane.home.welcomeDismissed");
const QString expandTeamSectionNotification = QStringLiteral("expandTeamSectionForWalkthrough");
const QString expandSidebarNotification = QStringLiteral("expandSidebarForWalkthrough");
const QString draftTemplateId = QStringLiteral("draft-new-template");

// Starts the block on the live manager, if there still is one.
void startOnCurrentManager(WalkthroughBlockId block)
{
    if (WalkthroughManager *manager = WalkthroughManager::current())
        manager->startBlockIfEligible(block);
}

} // namespace

MainWindowWalkthrough::MainWindowWalkthrough(Router &router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
}

MainWindowWalkthrough::~MainWindowWalkthrough()
{
    // The manager is a member and dies with this object, so the shared pointer must not outlive
    // it. It is cleared only if it still points here: a newer window's manager may already have
    // taken its place.
    if (WalkthroughManager::current() == &m_manager)
        WalkthroughManager::setCurrent(nullptr);
}

QList<MainWindowWalkthrough::RecordingCandidate> MainWindowWalkthrough::signedInRecordings()
{
    QList<RecordingCandidate> candidates;
    if (!GlobalViewModel::hasShared())
        return candidates;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || !graph->recordingModel() || !graph->recordingModel()->previews())
        return candidates;
    using Banner = Authorized::MurvaneRecording::RecordingProgress::BannerState;
    for (const Recordings::Preview *preview : graph->recordingModel()->previews()->meetingList->recordings()) {
        // Ready needs both a finished recording and a non-empty summary; a finished one whose
        // summary is missing or empty still joins the list, as not ready.
        const bool ready = preview->progress().bannerState() == Banner::done && preview->summary()
                           && !preview->summary()->isEmpty();
        // The list does not carry topic and task counts: ready recordings count as equal.
        candidates.append({preview->id(), ready, 0, 0});
    }
    return candidates;
}

QList<MainWindowWalkthrough::RecordingCandidate> MainWindowWalkthrough::recordings() const
{
    // A source that is set replaces the signed-in models entirely, even when it returns an empty
    // list.
    return sources.recordings ? sources.recordings() : signedInRecordings();
}

bool MainWindowWalkthrough::signedInHasTeam()
{
    if (!GlobalViewModel::hasShared())
        return false;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    return graph && graph->teamsViewModel() && graph->teamsViewModel()->hasTeam();
}

bool MainWindowWalkthrough::hasTeam() const
{
    return sources.hasTeam ? sources.hasTeam() : signedInHasTeam();
}

QList<MainWindowWalkthrough::UpcomingEvent> MainWindowWalkthrough::signedInEvents()
{
    QList<UpcomingEvent> events;
    if (!GlobalViewModel::hasShared())
        return events;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || !graph->calendarScheduleViewModel())
        return events;
    for (const HelperCalendarEvent &event : graph->calendarScheduleViewModel()->events())
        events.append({event.eventIdentifier, event.start, event.end});
    return events;
}

QList<MainWindowWalkthrough::UpcomingEvent> MainWindowWalkthrough::events() const
{
    return sources.events ? sources.events() : signedInEvents();
}

// Null only for an empty list. Ready recordings are tried in three passes, each in list order:
// topics and tasks, then topics alone, then any. With ready A (0 topics, 0 tasks), B (2, 0) and C
// (1, 3) the result is C; without C it is B; with A alone it is A. If none is ready, the first of
// the whole list is taken.
std::optional<QString> MainWindowWalkthrough::chooseRecording(const QList<RecordingCandidate> &recordings)
{
    QList<RecordingCandidate> ready;
    std::copy_if(recordings.cbegin(), recordings.cend(), std::back_inserter(ready),
                 [](const RecordingCandidate &r) { return r.ready; });
    if (ready.isEmpty())
        return recordings.isEmpty() ? std::nullopt : std::optional(recordings.first().id);
    for (const RecordingCandidate &r : ready) {
        if (r.topics >= 1 && r.tasks >= 1)
            return r.id;
    }
    for (const RecordingCandidate &r : ready) {
        if (r.topics >= 1)
            return r.id;
    }
    return ready.first().id;
}

std::optional<MainWindowWalkthrough::UpcomingEvent>
MainWindowWalkthrough::chooseEvent(const QList<UpcomingEvent> &events, const QDateTime &now)
{
    std::optional<UpcomingEvent> first;
    for (const UpcomingEvent &event : events) {
        // An event already under way still counts, and so does one ending exactly now. At 10:00,
        // an event from 9:30 to 10:30 is chosen over one starting at 10:15, since the earliest
        // start wins.
        if (event.end < now)
            continue;
        // The strict comparison keeps the event listed first when two start at the same time.
        if (!first || event.start < first->start)
            first = event;
    }
    return first;
}

// May run many times on one object: callbacks are assigned anew, the observer is replaced and
// followRouter connects only once. The callbacks are in place before evaluateTriggers, which may
// start a block that needs them.
void MainWindowWalkthrough::setUp()
{
    // The cards draw their steps' symbols from the desktop's icon theme, as the window does.
    TooltipCard::symbolImage
            = [](const QString &symbol, int side, const QColor &color) { return Symbols::image(symbol, side, color); };
    QPointer<MainWindowWalkthrough> self(this);
    m_welcomeObserver.emplace(NotificationCenter::defaultCenter().addObserver(
            welcomeDismissedNotification, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                // Stored before the triggers are evaluated, so that the evaluation already finds
                // the welcome card dismissed.
                WalkthroughStorage::setHomeWelcomeDismissed(true);
                self->m_manager.evaluateTriggers();
            }));
    m_manager.canInterrupt = [] { return ApplicationManager::shared().promptBlocker(2) == ApplicationManager::PromptBlocker::none; };
    auto hasTeam = [self] { return self && self->hasTeam(); };
    // The first configuration assumes no team; membership is asked for only when the manager calls
    // onReconfigureBlocks.
    m_manager.configure(sources.blocks ? sources.blocks(false) : QList<WalkthroughBlock>{});
    m_manager.onReconfigureBlocks = [self, hasTeam] {
        return self && self->sources.blocks ? self->sources.blocks(hasTeam()) : QList<WalkthroughBlock>{};
    };
    m_manager.onBlockSkipped = [] {
        ApplicationManager::shared().showToast(Toast::Style::success, WindowTexts::text("walkthrough.skip.toast.title"),
                                               WindowTexts::text("walkthrough.skip.toast"));
    };
    // Only an event block that ran to its end leads back to the notes; a skipped one leaves the
    // person on the calendar event.
    m_manager.onBlockCompleted = [self](WalkthroughBlockId block, bool skipped) {
        if (!self || block != WalkthroughBlockId::eventDetail || skipped)
            return;
        self->m_router.clearSelection();
        self->m_router.setSelectedSidebarSection(SidebarSection::notes);
    };
    m_manager.onWalkthroughWillStart = [self] {
        if (self)
            self->m_router.dismissSheet();
    };
    m_manager.onNavigateToBlock = [self](WalkthroughBlockId block) {
        if (self)
            self->navigateToBlock(block);
    };
    followRouter();
    m_manager.evaluateTriggers();
    WalkthroughManager::setCurrent(&m_manager);
    // Only this blocker earns a second try, as it passes by itself. The wait is what remains of 60
    // seconds plus 2: 15 seconds after launch gives 45 + 2 = 47, and past the minute the maximum
    // with 0 leaves 2.
    if (ApplicationManager::shared().promptBlocker(2) == ApplicationManager::PromptBlocker::tooSoonAfterLaunch) {
        const double sinceLaunch = ApplicationManager::launchDate().msecsTo(Clock::shared().now()) / 1000.0;
        DispatchQueue::runOnMain(std::max(0.0, 60.0 - sinceLaunch) + 2.0, [] {
            if (WalkthroughManager *manager = WalkthroughManager::current())
                manager->evaluateTriggers();
        });
    }
}

void MainWindowWalkthrough::navigateToBlock(WalkthroughBlockId block)
{
    switch (block) {
    case WalkthroughBlockId::gettingStarted:
    case WalkthroughBlockId::powerFeatures: m_router.setSelectedSidebarSection(SidebarSection::notes); return;
    case WalkthroughBlockId::firstRecording:
        m_router.setSelectedSidebarSection(SidebarSection::notes);
        // With no recording at all nothing is selected, yet the start below is still requested.
        if (const std::optional<QString> id = chooseRecording(recordings()))
            m_router.selectRecording(*id, false);
        DispatchQueue::runOnMain(0.35, [] { startOnCurrentManager(WalkthroughBlockId::firstRecording); });
        return;
    case WalkthroughBlockId::templateEditor:
        m_router.setSelectedSidebarSection(SidebarSection::templates);
        if (sources.startDraftTemplate)
            sources.startDraftTemplate();
        // Selected after the draft source has run; without that source the same fixed id is
        // selected all the same.
        m_router.selectTemplate(draftTemplateId);
        DispatchQueue::runOnMain(0.35, [] { startOnCurrentManager(WalkthroughBlockId::templateEditor); });
        return;
    case WalkthroughBlockId::eventDetail: {
        // Chosen before the router moves, so that without an upcoming event the person stays where
        // they are.
        const std::optional<UpcomingEvent> event =
                chooseEvent(events(), Clock::shared().now());
        if (!event)
            return;
        m_router.setSelectedSidebarSection(SidebarSection::calendar);
        QPointer<MainWindowWalkthrough> self(this);
        // The section changes first, the event is selected 0.2 seconds later, and the start
        // follows 0.35 seconds after that, 0.55 in all. The id is copied because the local event
        // is gone by then.
        DispatchQueue::runOnMain(0.2, [self, id = event->eventIdentifier] {
            if (self)
                self->m_router.selectCalendarEvent(id);
            DispatchQueue::runOnMain(0.35, [] { startOnCurrentManager(WalkthroughBlockId::eventDetail); });
        });
        return;
    }
    case WalkthroughBlockId::teamsOverview:
        // Posted with or without a team; only the move to the team's notes depends on having one.
        NotificationCenter::defaultCenter().post(expandTeamSectionNotification);
        if (hasTeam())
            m_router.setSelectedSidebarSection(SidebarSection::teamNotes);
        return;
    }
}

void MainWindowWalkthrough::followRouter()
{
    // setUp calls this on each showing; a second set of connections would run every handler twice
    // for one change.
    if (m_followingRouter)
        return;
    m_followingRouter = true;
    connect(&m_router, &Router::selectedSidebarSectionChanged, this, [this] {
        if (m_router.selectedSidebarSection() == SidebarSection::templates)
            m_manager.startBlockIfEligible(WalkthroughBlockId::templateEditor);
    });
    connect(&m_router, &Router::selectedRecordingIdChanged, this, [this] {
        // Clearing the selection is a change too, and must not start the block.
        if (m_router.selectedRecordingId())
            m_manager.startBlockIfEligible(WalkthroughBlockId::firstRecording);
    });
    connect(&m_router, &Router::selectedTemplateIdChanged, this, [this] {
        if (m_router.selectedTemplateId())
            m_manager.startBlockIfEligible(WalkthroughBlockId::templateEditor);
    });
    connect(&m_router, &Router::selectedCalendarEventIdChanged, this, [this] {
        if (m_router.selectedCalendarEventId())
            m_manager.startBlockIfEligible(WalkthroughBlockId::eventDetail);
    });
    connect(&m_manager, &WalkthroughManager::activeBlockChanged, this, [this] {
        // The signal also comes when a block ends; the sidebar is asked to expand only while one
        // is active.
        if (m_manager.isActive())
            NotificationCenter::defaultCenter().post(expandSidebarNotification);
    });
    connect(&m_manager, &WalkthroughManager::currentStepIndexChanged, this, &MainWindowWalkthrough::stepChanged);
}

void MainWindowWalkthrough::stepChanged()
{
    // Steps of the other blocks never move the router from here.
    if (!m_manager.activeBlock() || m_manager.activeBlock()->id != WalkthroughBlockId::teamsOverview)
        return;
    const std::optional<WalkthroughStep> step = m_manager.currentStep();
    if (!step || !step->anchorId)
        return;
    switch (*step->anchorId) {
    case WalkthroughAnchorId::teamMembersTab:
    case WalkthroughAnchorId::teamRolesTab:
    case WalkthroughAnchorId::teamGeneralTab:
        // An open selection is dropped before the section changes, so these steps show the team's
        // notes with nothing selected.
        m_router.clearSelection();
        m_router.setSelectedSidebarSection(SidebarSection::teamNotes);
        return;
    case WalkthroughAnchorId::recordingVisibility: {
        m_router.setSelectedSidebarSection(SidebarSection::notes);
        const QList<RecordingCandidate> list = recordings();
        if (list.isEmpty())
            return;
        QPointer<MainWindowWalkthrough> self(this);
        // Takes the first recording in the list, ready or not, unlike chooseRecording. The
        // selection waits 0.2 seconds after the section change, and does nothing if this object is
        // gone by then.
        DispatchQueue::runOnMain(0.2, [self, id = list.first().id] {
            if (self)
                self->m_router.selectRecording(id, false);
        });
        return;
    }
    default: return;
    }
}

} // namespace murvane
