// Main view.
#include "Murvane/MainWindow/MainView.h"

#include "Murvane/UIKit/AppFonts.h"

#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/LibraryViews/TeamListViews.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/CalendarViews/CalendarScreens.h"

#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/MainWindow/UpdateRequiredView.h"
#include "Murvane/UIKit/Symbols.h"

#include "Murvane/Home/HomeSetupActions.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Home/HomeView.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Library/WalkthroughContent.h"
#include "Murvane/MainWindow/MainWindowWalkthrough.h"
#include "Murvane/Onboarding/OnboardingScreen.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/NotesList/CalendarBanner.h"
#include "Murvane/NotesList/ContentListView.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/LibraryLists.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/ThemeManager.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace murvane {

namespace {

// How long a restored session's launch screen waits at most for Home's setup count (the
// recordings' first answer) before the signed-in window shows what it has.
constexpr int kLaunchHoldMilliseconds = 1000;

// The fonts of the signed-in window's first frame (the sidebar, Home, the toolbar), in the
// order it first asks for them.
QList<AppFontSpec> signedInWindowFonts()
{
    // Each entry is a size and a weight. The list is only used during the launch hold in
    // refresh(), which hands it to preloadAppFonts while the launch screen is still up.
    return {{12, QFont::Medium},  {13, QFont::Normal},   {10, QFont::DemiBold}, {10, QFont::Medium},
            {11, QFont::Medium},  {11, QFont::Normal},   {11, QFont::DemiBold}, {30, QFont::Bold},
            {14, QFont::DemiBold}, {12, QFont::Normal},  {17, QFont::DemiBold}, {16, QFont::Medium},
            {22, QFont::Bold},    {12, QFont::DemiBold}, {9, QFont::Bold},      {15, QFont::Bold},
            {9, QFont::Normal},   {13, QFont::DemiBold}, {10, QFont::Normal}};
}

// Presents the import sheet of the signed-in window that holds this widget.
void showImportSheetAbove(QWidget *widget)
{
    // The search starts at the widget itself and climbs its parents at the moment of the call, so
    // a button at any depth finds the window that holds it now. Without an AuthorizedView above
    // it, or with a null widget, nothing happens.
    for (QObject *up = widget; up; up = up->parent()) {
        if (auto *view = qobject_cast<AuthorizedView *>(up)) {
            view->state()->setShowImportSheet(true);
            return;
        }
    }
}

// A section entered asks its model for fresh content; the notes and Home load through their own
// models, and the folders' list is asked by the column itself.
void refreshSectionEntered(AuthorizedViewModel *graph, SidebarSection section)
{
    // The caller passes a QPointer's value, which is null once the signed-in graph has been
    // destroyed, so a late section change ends here.
    if (!graph)
        return;
    // The three team sections fetch for the first team only: with teams A and B, entering one of
    // them asks for A. No teams model or an empty list leaves firstTeam empty. A filled firstTeam
    // also proves that teams is not null, which is why those cases test nothing else.
    TeamsViewModel *teams = graph->teamsViewModel();
    const std::optional<QString> firstTeam = teams && !teams->teams().isEmpty()
            ? std::optional<QString>(teams->teams().first().id)
            : std::nullopt;
    switch (section) {
    case SidebarSection::templates:
        if (graph->templatesViewModel())
            graph->templatesViewModel()->fetchTemplates();
        break;
    case SidebarSection::recaps:
        if (graph->recapViewModel())
            graph->recapViewModel()->fetchRecaps();
        break;
    case SidebarSection::calendar:
        CalendarAPIService::shared().armForceRefresh(60);
        graph->calendarScheduleViewModel()->refresh(true);
        break;
    case SidebarSection::chat:
        // The chat model and its history are checked one after the other, since either may be
        // absent; the section then keeps what it already shows.
        if (graph->globalChatViewModel() && graph->globalChatViewModel()->historyModel())
            graph->globalChatViewModel()->historyModel()->loadChats();
        break;
    case SidebarSection::teamNotes:
        if (firstTeam)
            teams->fetchTeamRecordings(*firstTeam, true);
        break;
    case SidebarSection::teamFolders:
        if (firstTeam)
            teams->fetchTeamFolders(*firstTeam, true);
        break;
    case SidebarSection::teamTemplates:
        if (firstTeam)
            teams->fetchTeamTemplates(*firstTeam, true);
        break;
    default:
        break;
    }
}

} // namespace

// Only the onboarding container is made here and kept for the widget's whole life, because
// showScreen() and placeChildren() use it whatever the screen is. The sign-in, signed-in, update,
// sign-out and team panel widgets are created when they are wanted and dropped afterwards.
MainView::MainView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_onboarding(new QWidget(this))
{
    setObjectName(QStringLiteral("mainView"));
    // The onboarding flow's screen (the film or the steps) fills this area while onboarding runs.
    m_onboarding->setObjectName(QStringLiteral("onboardingScreen"));
    (new QVBoxLayout(m_onboarding))->setContentsMargins(0, 0, 0, 0);
    GlobalViewModel *model = m_options.globalModel;
    // The view also works without a global model: it then follows no signals, and refresh()
    // arrives at the sign-in screen. The first three signals can change which screen is due and so
    // go to refresh(); the last two only affect what lies over the screen and go to
    // syncOverlays().
    if (model) {
        connect(model, &GlobalViewModel::stateChanged, this, &MainView::refresh);
        connect(model, &GlobalViewModel::authorizedViewModelChanged, this, &MainView::refresh);
        connect(model, &GlobalViewModel::isWaitingForStoredSessionChanged, this, &MainView::refresh);
        connect(model, &GlobalViewModel::showSignOutConfirmChanged, this, &MainView::syncOverlays);
        connect(model, &GlobalViewModel::isRecordingInProgressChanged, this, &MainView::syncOverlays);
    }
    // With this view as the connection's context, Qt drops the connection when the view is
    // destroyed, so the lambda never runs on a dead object.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationBecameActive();
    });
    m_paletteObservation = NotificationCenter::defaultCenter().addObserver(
        PaletteStore::paletteDidChange, nullptr, this,
        [](const Notification &) {
            // The colours are synced before the windows are refreshed; in the opposite order the
            // windows would be refreshed while the old colours still stood.
            ThemeManager::syncPaletteColors();
            ThemeManager::refreshAllWindows();
        },
        NotificationCenter::Delivery::Queued);
    // The forced update is read first but cannot show yet, as no screen has been set. The
    // refresh() after it picks the first screen, and showScreen() then runs syncOverlays() again
    // with the stored answer.
    refreshForcedUpdate();
    refresh();
}

MainView::~MainView()
{
    // Onboarding changes the appearance and the window's chrome, which both reach beyond this
    // widget, so they must be undone if it dies during the flow. m_hasScreen is tested too because
    // m_screen means nothing until showScreen() has run once.
    if (m_screen == Screen::onboarding && m_hasScreen) {
        ThemeManager::applyTemporarily(ThemeManager::AppearanceMode::system);
        m_chrome.restore();
    }
}

// A pure decision in order of priority. Onboarding needs the state and both models; with the
// onboarding model missing, the same state gives the signed-in window. A signed-in graph wins over
// waiting for a stored session, so waiting counts only without a graph. With no graph and no
// waiting the answer is the sign-in screen, whatever the state.
MainView::Screen MainView::screenFor(GlobalViewModel::State state, bool hasAuthorizedModel, bool hasOnboardingModel,
                                     bool waitingForStoredSession)
{
    if (state == GlobalViewModel::State::onboardng && hasAuthorizedModel && hasOnboardingModel)
        return Screen::onboarding;
    if (hasAuthorizedModel)
        return Screen::signedIn;
    if (waitingForStoredSession)
        return Screen::launching;
    return Screen::signIn;
}

void MainView::refresh()
{
    // Works out the due screen from the current state each time instead of reacting to one
    // particular change, so any signal may call it, any number of times. It may swap the signed-in
    // window for the launch screen for a while, and leaves the actual change to showScreen().
    GlobalViewModel *model = m_options.globalModel;
    const bool hasAuthorized = model && model->authorizedViewModel();
    const bool hasOnboarding = m_options.hasOnboardingModel && m_options.hasOnboardingModel();
    Screen screen = screenFor(model ? model->state() : GlobalViewModel::State::mainView, hasAuthorized, hasOnboarding,
                              model && model->isWaitingForStoredSession());
    // The launch screen gives way to the signed-in window once its Home is known: painted before,
    // Home showed a setup count and steps that the recordings' answer changed a moment later.
    HomeSetupModel *setup = hasAuthorized ? model->authorizedViewModel()->homeSetupModel() : nullptr;
    // The recordings the store kept from the last run may be older than the backend's (a title
    // renamed since): the launch screen waits for the backend's first list too.
    Recordings::ViewModel *recordings = hasAuthorized ? model->authorizedViewModel()->recordingsViewModel() : nullptr;
    // Only the step from the launch screen to the signed-in window is held; a sign-in from the
    // sign-in screen passes straight through. If the count is known after 200 ms and the
    // recordings are loaded after 700 ms, the window shows at about 700 ms. If either is still
    // missing at 1000 ms, the timer ends the hold. Without a setup model there is no hold, and
    // without a recordings model only the count matters.
    if (screen == Screen::signedIn && m_hasScreen && m_screen == Screen::launching && !m_launchHoldOver && setup
        && (!setup->isCountKnown() || (recordings && !recordings->isLoadedRecordings()))) {
        // The watch also serves as the mark that the hold has begun. refresh() runs again with
        // each signal during the hold, and without this test each run would add another timer,
        // font preload and prepared view.
        if (!m_launchHoldWatch) {
            // Queued: the setup model sets its presentation after announcing the count.
            m_launchHoldWatch = connect(setup, &HomeSetupModel::completedChanged, this, &MainView::refresh,
                                        Qt::QueuedConnection);
            if (recordings)
                m_launchRecordingsWatch = connect(recordings, &Recordings::ViewModel::isLoadedRecordingsChanged, this,
                                                  &MainView::refresh, Qt::QueuedConnection);
            // The timer is not cancelled when the hold ends early. It then sets the flag and calls
            // refresh(), which normally finds the right screen in place and changes nothing. Once
            // the flag is set, no later passage through the launch screen is held.
            QTimer::singleShot(kLaunchHoldMilliseconds, this, [this] {
                m_launchHoldOver = true;
                refresh();
            });
            // The main thread waits for the answers in turns: the signed-in window's fonts are
            // loaded in them, and the signed-in view is made in one of them, hidden behind the
            // launch screen, so that the hold's end only has to show it.
            preloadAppFonts(this, signedInWindowFonts(), [this] { return m_screen == Screen::launching; });
            // A zero timer runs the preparation from the event loop, after this call has finished.
            // Things may have changed by then, so prepareSignedInView() checks the screen and the
            // graph again.
            QTimer::singleShot(0, this, &MainView::prepareSignedInView);
        }
        // The launch screen is already the current one, so showScreen() returns at once and leaves
        // the prepared view untouched.
        screen = Screen::launching;
    }
    // Any other screen ends the hold. Without the disconnects, every later change of the setup
    // count would still call refresh(); emptying the handles lets a new hold start its watches
    // again. When there was no hold, disconnecting an empty handle does nothing.
    if (screen != Screen::launching) {
        disconnect(m_launchHoldWatch);
        m_launchHoldWatch = {};
        disconnect(m_launchRecordingsWatch);
        m_launchRecordingsWatch = {};
    }
    showScreen(screen);
}

void MainView::prepareSignedInView()
{
    GlobalViewModel *model = m_options.globalModel;
    // Runs a turn later than it was asked for: the launch screen may be gone, a view may exist
    // already, or the session may have lost its graph. In each case there is nothing to prepare.
    if (m_screen != Screen::launching || m_authorized || !model || !model->authorizedViewModel())
        return;
    makeSignedInView();
    // Hidden explicitly, because Qt shows a child together with its parent unless the child was
    // hidden by a call. m_authorizedShown stays false, so showScreen() still does the real first
    // showing.
    m_authorized->hide();
    // Laid out at the window's size now, as far as a hidden view can be: its texts measured, its
    // fonts and symbols loaded.
    m_authorized->setGeometry(rect());
    m_authorized->ensurePolished();
    if (QLayout *layout = m_authorized->layout())
        layout->activate();
}

// The signed-in view of the current graph, hidden until it is shown.
void MainView::makeSignedInView()
{
    GlobalViewModel *model = m_options.globalModel;
    AuthorizedViewModel *authorizedModel = model ? model->authorizedViewModel() : nullptr;
    // The callbacks below hold the router and the graph that are current now and do not look them
    // up again later. A view therefore belongs to one graph for good, and showScreen() replaces it
    // when the graph changes.
    m_authorized = new AuthorizedView({.router = model ? &model->router() : nullptr,
                                       .viewModel = authorizedModel,
                                       .requestSignOut =
                                           [model] {
                                               // Only raises the flag on the model. Its change
                                               // signal runs syncOverlays(), which puts up the
                                               // confirmation, so the view never creates that
                                               // screen itself.
                                               if (model)
                                                   model->setShowSignOutConfirm(true);
                                           },
                                       .makeContentList =
                                           [model, authorizedModel](NotesList::BulkOperationController *bulk,
                                                                    QWidget *parent) -> QWidget * {
                                               if (!model || !authorizedModel)
                                                   return nullptr;
                                               Router *router = &model->router();
                                               return new NotesList::ContentListView(
                                                       {.router = router,
                                                        .recordings = {.viewModel = authorizedModel->recordingsViewModel(),
                                                                       .recordingsModel = authorizedModel->recordingModel(),
                                                                       .router = router,
                                                                       .folders = authorizedModel->foldersViewModel(),
                                                                       .bulk = bulk,
                                                                       .toasts = authorizedModel->toasts(),
                                                                       // The "+" opens the window's import sheet.
                                                                       .openImport = [parent] { showImportSheetAbove(parent); },
                                                                       // The join banner offers the calendar's next meeting.
                                                                       .upcomingEvents =
                                                                               [] {
                                                                                   // The events are read on each call, so the banner
                                                                                   // gets the calendar's current state and not the one
                                                                                   // from when the list was made.
                                                                                   return NotesList::upcomingCalendarEvents(
                                                                                           CalendarService::shared());
                                                                               },
                                                                       .banner = {.joinAndRecord = &NotesList::joinEventAndRecord,
                                                                                  .showInCalendar =
                                                                                          [router](const NotesList::UpcomingEvent &event) {
                                                                                              NotesList::showEventInCalendar(*router, event);
                                                                                          }}},
                                                        // The calendar section's agenda; the library's folder, template
                                                        // and recap lists.
                                                        .makeSectionList =
                                                                [authorizedModel, router, bulk](SidebarSection section,
                                                                                                QWidget *column) -> QWidget * {
                                                            if (!authorizedModel)
                                                                return nullptr;
                                                            // The tests run from the particular to the general.
                                                            // A null from makeTeamSectionList means the section
                                                            // is not a team's, and the library's lists are tried
                                                            // last; a new kind of section needs its own test
                                                            // before that last return.
                                                            if (section == SidebarSection::calendar)
                                                                return CalendarScreens::makeCalendarList(authorizedModel, router, column);
                                                            // The chat section's conversations and the team's shared lists.
                                                            if (section == SidebarSection::chat)
                                                                return LibraryViews::makeChatList(authorizedModel, router, column);
                                                            if (QWidget *team = LibraryViews::makeTeamSectionList(section, authorizedModel,
                                                                                                                  router, column))
                                                                return team;
                                                            return LibraryViews::makeLibraryList(section, authorizedModel, router, bulk,
                                                                                                 column);
                                                        },
                                                        .refreshSection =
                                                                [graph = QPointer<AuthorizedViewModel>(authorizedModel)](
                                                                        SidebarSection section) {
                                                                    refreshSectionEntered(graph, section);
                                                                },
                                                        .forgetCalendarScrollDay =
                                                                [authorizedModel] {
                                                                    authorizedModel->calendarScheduleViewModel()->setSavedScrollDay(std::nullopt);
                                                                }},
                                                       parent);
                                           },
                                       .makeHome = [model, authorizedModel](QWidget *parent) -> QWidget * {
                                           if (!authorizedModel)
                                               return nullptr;
                                           // Callbacks that read the graph later hold it through
                                           // this QPointer, which turns null when the graph is
                                           // destroyed, so they need no notice of a sign-out.
                                           QPointer<AuthorizedViewModel> graph(authorizedModel);
                                           Router *router = model ? &model->router() : nullptr;
                                           // The Home page reads the signed-in graph's shared models.
                                           return new Home::HomeView(
                                                   {.setupModel = authorizedModel->homeSetupModel(),
                                                    .profile = authorizedModel->profileModel(),
                                                    .recordings = authorizedModel->recordingsViewModel(),
                                                    .calendar = authorizedModel->calendarScheduleViewModel(),
                                                    .templates = authorizedModel->templatesViewModel(),
                                                    .router = router,
                                                    .chat = GlobalChat::MainView::Options{
                                                            .viewModel = authorizedModel->globalChatViewModel(),
                                                            .previews = authorizedModel->recordingModel()
                                                                    ? authorizedModel->recordingModel()->previews()
                                                                    : nullptr,
                                                            .folders = [graph] {
                                                                // Read at each call, so the chat sees folders added
                                                                // since. A destroyed graph or a missing folders
                                                                // model gives an empty list, and the templates below
                                                                // follow the same rule.
                                                                return graph && graph->foldersViewModel()
                                                                        ? graph->foldersViewModel()->folders()
                                                                        : QList<Authorized::Folder>();
                                                            },
                                                            .templates = [graph] {
                                                                return graph && graph->templatesViewModel()
                                                                        ? graph->templatesViewModel()->templates()
                                                                        : QList<Authorized::Template>();
                                                            }},
                                                    .performSetupStep =
                                                            [graph](HomeSetupStep step) {
                                                                Home::performSetupStep(step, graph.data());
                                                            },
                                                    .onImport = [parent] { showImportSheetAbove(parent); },
                                                    .startRecording = [] { Home::startRecordingFromHome(); },
                                                    .openSettings =
                                                            [](const QString &category) {
                                                                ApplicationManager::shared().openSettings(category);
                                                            },
                                                    .openMeeting =
                                                            [](const HelperCalendarEvent &event, bool record) {
                                                                Home::joinMeetingFromHome(event, record);
                                                            }},
                                                   parent);
                                       }},
                                      this);
    // The graph's address is kept on the view as its identity. showScreen() only compares it with
    // the current graph's address and never follows it, so a plain untyped pointer is enough.
    m_authorized->setProperty("viewModel", QVariant::fromValue(static_cast<void *>(authorizedModel)));
    // A new view has not been shown yet; without this reset, showScreen() would take it for one
    // already shown and skip both show() and the walkthrough.
    m_authorizedShown = false;
}

// Carries out the change in a fixed order: record the new screen, end or begin the onboarding
// look, drop the widgets of the old screen, make those of the new one, then bring overlays and
// geometry up to date. The signal goes out last, so its listeners find everything in place.
void MainView::showScreen(Screen screen)
{
    GlobalViewModel *model = m_options.globalModel;
    AuthorizedViewModel *authorizedModel = model ? model->authorizedViewModel() : nullptr;
    // True when the existing signed-in view was made for the current graph. This also holds for
    // the hidden view prepared during the launch, which is how that one gets reused.
    const bool sameSignedIn = screen == Screen::signedIn && m_authorized
                              && m_authorized->property("viewModel").value<void *>() == authorizedModel;
    // The same screen again is nothing to do, except in the signed-in window: if graph A is
    // replaced by graph B the screen stays signedIn, but the view still shows A and has to be
    // remade.
    if (m_hasScreen && screen == m_screen && (screen != Screen::signedIn || sameSignedIn))
        return;
    // The old values are kept aside because the steps below compare against them, while
    // syncTeamPanel() and syncOverlays() already read the new m_screen.
    const Screen previous = m_screen;
    const bool hadScreen = m_hasScreen;
    m_screen = screen;
    m_hasScreen = true;

    if (hadScreen && previous == Screen::onboarding && screen != Screen::onboarding) {
        // The forced dark look ends; the user's own appearance was never overwritten.
        ThemeManager::applyTemporarily(ThemeManager::AppearanceMode::system);
        m_chrome.restore();
    }
    // Applied on entry only and undone once on leaving, or in the destructor if onboarding is
    // still up, so apply and restore stay in pairs.
    if (screen == Screen::onboarding && (!hadScreen || previous != Screen::onboarding)) {
        ThemeManager::applyTemporarily(ThemeManager::AppearanceMode::dark);
        m_chrome.apply(window());
    }

    // Also discards a view prepared during the launch if another screen turns out to be due.
    // deleteLater() matters because this code can be reached from a signal raised inside the view
    // itself; hiding makes it vanish at once, and the null pointer lets the next step build a new
    // one.
    if (m_authorized && (screen != Screen::signedIn || !sameSignedIn)) {
        m_authorized->hide();
        m_authorized->deleteLater();
        m_authorized = nullptr;
    }
    if (screen == Screen::signedIn && !m_authorized)
        makeSignedInView();
    // The exchange comes last in the condition, so the flag is set only when a view is there to be
    // shown. Each view thus passes here once, whether it was prepared earlier or made just above,
    // and gets a single walkthrough.
    if (screen == Screen::signedIn && m_authorized && !std::exchange(m_authorizedShown, true)) {
        m_authorized->show();
        if (model) {
            m_walkthrough = new MainWindowWalkthrough(model->router(), m_authorized);
            m_walkthrough->setObjectName(QStringLiteral("walkthrough"));
            // The first configuration takes the full tours; every reconfiguration after it asks
            // with whether the user has a team.
            m_walkthrough->sources.blocks = [first = true](bool hasTeam) mutable {
                if (std::exchange(first, false))
                    return WalkthroughContent::blocks();
                return WalkthroughContent::blocks(hasTeam);
            };
            QPointer<AuthorizedViewModel> graph(authorizedModel);
            m_walkthrough->sources.startDraftTemplate = [graph] {
                if (graph && graph->templatesViewModel())
                    graph->templatesViewModel()->startDraftTemplate();
            };
            m_walkthrough->manager().analyticsDelegate = WalkthroughAnalyticsAdapter::shared();
            // Comes after the sources and the analytics delegate are assigned, so that the set-up
            // finds both in place.
            m_walkthrough->setUp();
            WalkthroughManager &manager = m_walkthrough->manager();
            // The team panel depends on the active tour, its current step and the list of teams; a
            // change in any of the three has it worked out again.
            connect(&manager, &WalkthroughManager::activeBlockChanged, this, &MainView::syncTeamPanel);
            connect(&manager, &WalkthroughManager::currentStepIndexChanged, this, &MainView::syncTeamPanel);
            if (authorizedModel && authorizedModel->teamsViewModel())
                connect(authorizedModel->teamsViewModel(), &TeamsViewModel::teamsChanged, this, &MainView::syncTeamPanel);
        }
    }
    if (m_signIn && screen != Screen::signIn) {
        // Hidden first, so that the keyboard focus leaves its fields before the next screen shows.
        m_signIn->hide();
        m_signIn->deleteLater();
        m_signIn = nullptr;
    }
    if (screen == Screen::signIn && !m_signIn) {
        m_signIn = new SignInView(this);
        m_signIn->show();
    }
    // The container is only shown or hidden, while the flow inside it is made anew for each
    // onboarding and dropped at its end.
    m_onboarding->setVisible(screen == Screen::onboarding);
    // The flow may be ending from inside its own widgets: they go on the next turn.
    if (screen != Screen::onboarding && m_onboardingFlow) {
        m_onboardingFlow->hide();
        m_onboardingFlow->deleteLater();
        m_onboardingFlow = nullptr;
    }
    if (screen == Screen::onboarding && !m_onboardingFlow)
        m_onboardingFlow = makeOnboardingScreen(model ? model->onboardingModel() : nullptr, m_onboarding);
    syncTeamPanel();
    syncOverlays();
    placeChildren();
    Q_EMIT screenChanged(screen);
}

// Keeps the version and address only when the update is required; an optional update, or no
// information at all, clears an earlier demand. It runs at the start and whenever the application
// becomes active, so a demand that came up while the user was elsewhere takes effect on return.
void MainView::refreshForcedUpdate()
{
    const std::optional<ClientSettings::UpdateInfo> info = ClientSettings::updateInfo();
    if (info && info->required)
        m_forcedUpdate = ForcedUpdate{info->latestVersion, info->updateUrl};
    else
        m_forcedUpdate.reset();
    syncOverlays();
}

void MainView::applicationBecameActive()
{
    refreshForcedUpdate();
}

void MainView::syncOverlays()
{
    // Each overlay is handled alike: decide whether it is wanted, remove it if not, create it if
    // it is missing. Calling this with nothing changed makes no new widgets, so every signal that
    // might matter can simply call it.
    GlobalViewModel *model = m_options.globalModel;
    // The update screen covers only the signed-in window, and waits for a running recording.
    const bool wantsUpdate = m_forcedUpdate && m_screen == Screen::signedIn && m_hasScreen
                             && !(model && model->isRecordingInProgress());
    if (!wantsUpdate && m_update) {
        m_update->hide();
        m_update->deleteLater();
        m_update = nullptr;
    }
    // The stored address goes through the same conversion as the one the screen reports. Comparing
    // with the raw text could differ on every call and rebuild the screen each time.
    if (wantsUpdate && (!m_update || m_update->updateURL() != UpdateRequiredView::safeUpdateURL(m_forcedUpdate->url))) {
        if (m_update)
            m_update->deleteLater();
        m_update = new UpdateRequiredView(m_forcedUpdate->latest, m_forcedUpdate->url, this);
        m_update->show();
    }
    const bool wantsSignOut = model && model->showSignOutConfirm();
    if (!wantsSignOut && m_signOut) {
        m_signOut->hide();
        m_signOut->deleteLater();
        m_signOut = nullptr;
    }
    if (wantsSignOut && !m_signOut) {
        // The callbacks hold the model through a QPointer and their own copy of the logout
        // function, so they do not depend on this view still being there.
        QPointer<GlobalViewModel> guard(model);
        auto logout = m_options.logout;
        m_signOut = new SignOutConfirmView(
            [guard, logout] {
                // Lowering the flag leads back to syncOverlays(), which removes the very screen
                // whose callback is running; its deleteLater() keeps the object alive until the
                // callback has returned. The flag drops before the logout, so the confirmation is
                // on its way out before the session ends.
                if (guard)
                    guard->setShowSignOutConfirm(false);
                if (logout)
                    logout();
            },
            [guard] {
                if (guard)
                    guard->setShowSignOutConfirm(false);
            },
            this);
        m_signOut->setObjectName(QStringLiteral("signOutConfirmView"));
        m_signOut->show();
    }
    // New overlays have no useful geometry until this call, which also puts them in their stacking
    // order.
    placeChildren();
}

void MainView::syncTeamPanel()
{
    GlobalViewModel *model = m_options.globalModel;
    AuthorizedViewModel *graph = model ? model->authorizedViewModel() : nullptr;
    TeamsViewModel *teams = graph ? graph->teamsViewModel() : nullptr;
    // The panel needs the signed-in screen, a walkthrough, a teams model and the walkthrough's own
    // agreement. Leaving the signed-in screen therefore removes it, since showScreen() calls this
    // after every change.
    const bool wanted = m_screen == Screen::signedIn && m_walkthrough && teams
                        && TeamConfigWalkthroughContent::isShown(m_walkthrough->manager(), teams);
    if (!wanted) {
        if (m_teamPanel) {
            m_teamPanel->hide();
            m_teamPanel->deleteLater();
            m_teamPanel = nullptr;
        }
        return;
    }
    const std::optional<WalkthroughStep> step = m_walkthrough->manager().currentStep();
    // Both having no current step and having a step without an anchor give an empty anchor.
    const std::optional<WalkthroughAnchorId> anchor = step ? step->anchorId : std::nullopt;
    // While the first team stays equal, the panel is kept and only its anchor moves, so stepping
    // through the tour does not rebuild it. A different first team gets a new panel.
    if (m_teamPanel && m_teamPanel->team() == teams->teams().first()) {
        m_teamPanel->setCurrentAnchor(anchor);
        return;
    }
    if (m_teamPanel)
        m_teamPanel->deleteLater();
    m_teamPanel = new TeamConfigWalkthroughContent(*teams, teams->teams().first(), anchor, this);
    auto *shadow = new QGraphicsDropShadowEffect(m_teamPanel);
    // The alpha works out as 0.3 × 255 = 76.5, cut to 76.
    shadow->setColor(QColor(0, 0, 0, int(0.3 * 255)));
    shadow->setBlurRadius(40); // Qt's blur radius is the full extent: twice the point radius of 20
    shadow->setOffset(0, 10);
    m_teamPanel->setGraphicsEffect(shadow);
    // Placed before it is shown, so the panel never appears at its default position.
    placeChildren();
    m_teamPanel->show();
}

void MainView::setTopRoom(int room, int sidebarRoom)
{
    // A negative room counts as none: -5 becomes 0 before the comparison, so passing it when the
    // room is already 0 and the sidebar's room is unchanged does no work.
    room = std::max(room, 0);
    if (room == m_topRoom && sidebarRoom == m_sidebarRoom)
        return;
    m_topRoom = room;
    m_sidebarRoom = sidebarRoom;
    placeChildren();
    // Moving the children down uncovers a strip of this widget's own background, which needs
    // painting.
    update();
}

void MainView::placeChildren()
{
    // In a 1200 by 800 window with a top room of 40, the content starts at 40 and is 760 high. The
    // onboarding, sign-in, update and sign-out screens get that rectangle, whereas the signed-in
    // view gets the full 800 and is told the room.
    const QRect content = rect().adjusted(0, m_topRoom, 0, 0);
    for (QWidget *child : {static_cast<QWidget *>(m_signIn.data()), static_cast<QWidget *>(m_onboarding),
                           static_cast<QWidget *>(m_update.data()), static_cast<QWidget *>(m_signOut.data())}) {
        if (child)
            child->setGeometry(content);
    }
    // The signed-in screen gives the room to the columns the card lies over: the sidebar beside
    // them keeps its height (and its teams in view).
    if (m_authorized) {
        m_authorized->setGeometry(rect());
        m_authorized->setTopRoom(m_topRoom, m_sidebarRoom);
    }
    if (m_teamPanel) {
        // Centred over the window, above the signed-in screen and under the update and sign-out screens.
        QRect panel(QPoint(), TeamConfigWalkthroughContent::panelSize);
        // The centre is that of the content below the top room, so a top room of 40 moves the
        // panel down by 20.
        panel.moveCenter(content.center());
        m_teamPanel->setGeometry(panel);
        m_teamPanel->raise();
    }
    // Each raise() puts its widget above all its siblings, so the order of the calls is the
    // stacking order: team panel, then update screen, then sign-out confirmation on top.
    // Reordering them would change which one covers the others.
    if (m_update)
        m_update->raise();
    if (m_signOut)
        m_signOut->raise();
}

void MainView::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void MainView::paintEvent(QPaintEvent *)
{
    // showScreen() makes no widget for the launch screen, so this fill is what the user sees
    // during it; later it shows wherever the children leave room.
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane
