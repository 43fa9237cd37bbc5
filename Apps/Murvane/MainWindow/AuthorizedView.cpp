// The signed-in main window's content.
#include "Murvane/MainWindow/AuthorizedView.h"

#include "Murvane/LibraryViews/TemplatePanelView.h"

#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/Detail/GlobalChatSelection.h"
#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/ChatTabView.h"
#include "Murvane/AppServices/AppUpdater.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Recordings/RecapViewModel.h"

#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/NotesList/BulkProgressOverlay.h"
#include "Murvane/Root/AIConsentView.h"
#include "Murvane/Root/NavigationSidebarView.h"
#include "Murvane/AppServices/NetworkMonitor.h"

#include "Murvane/CalendarViews/CalendarScreens.h"
#include "Murvane/Import/ImportPill.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/MainWindow/ImportDropOverlay.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/PanelDivider.h"
#include "Murvane/MainWindow/ProfileMenuOverlay.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/RecordingDetail/DetailPanelShell.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Recordings/SearchBar.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/VisualEffectViews.h"
#include "Murvane/UIKit/WindowAccessors.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Motion.h"

#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

bool isDescendantOf(QObject *object, const QWidget *ancestor)
{
    for (QObject *current = object; current; current = current->parent()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

// A rounded area of the window whose content another part of the application fills.
class ContentPane : public QWidget
{
public:
    using QWidget::QWidget;
};

// The row of the sidebar and the content area: it paints the window's gradient, above the
// blurred background of the whole content.
class BodyRow : public QWidget
{
public:
    BodyRow(std::function<void(QPainter &)> paintBackground, QWidget *parent)
        : QWidget(parent)
        , m_paintBackground(std::move(paintBackground))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paintBackground(painter);
    }

private:
    std::function<void(QPainter &)> m_paintBackground;
};

class ConnectionBanner : public QWidget
{
public:
    explicit ConnectionBanner(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(6);
        layout->addStretch(1);
        auto *symbol = new QLabel(this);
        symbol->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("wifi.slash"), 11, QColor(255, 255, 255, 230))));
        auto *text = new QLabel(WindowTexts::text("app.network.connection_lost"), this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(appFont(12, QFont::Medium));
        text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230);"));
        layout->addWidget(symbol);
        layout->addWidget(text);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0.85f, 0.25f, 0.25f));
    }
};

} // namespace

// ---- PlaceholderSheet ------------------------------------------------------------------------------

PlaceholderSheet::PlaceholderSheet(const QString &title, QSize size, std::function<void()> onClose, QWidget *parent)
    : QDialog(parent)
    , m_onClose(std::move(onClose))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    resize(size);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void PlaceholderSheet::setContent(QWidget *content)
{
    delete findChild<QLabel *>(QStringLiteral("placeholderTitle"), Qt::FindDirectChildrenOnly);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(content);
}

void PlaceholderSheet::reject()
{
    if (m_onClose)
        m_onClose();
    QDialog::reject();
}

// ---- AuthorizedView ---------------------------------------------------------------------------------

AuthorizedView::AuthorizedView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("authorizedView"));
    setAcceptDrops(true);
    QPointer<AuthorizedView> self(this);
    AuthorizedViewState::Collaborators collaborators{
        .router = m_options.router,
        .hasTeam =
            [graph = QPointer<AuthorizedViewModel>(m_options.viewModel)] {
                return graph && graph->teamsViewModel() && graph->teamsViewModel()->hasTeam();
            },
        .search =
            [graph = QPointer<AuthorizedViewModel>(m_options.viewModel)](const QString &text) {
                if (graph && graph->recordingsViewModel())
                    graph->recordingsViewModel()->performSearch(text);
            },
        .resetSearch =
            [graph = QPointer<AuthorizedViewModel>(m_options.viewModel)] {
                if (graph && graph->recordingsViewModel())
                    graph->recordingsViewModel()->clearSearch();
            },
        .importUIActive = [] { return GlobalViewModel::hasShared() && GlobalViewModel::shared().importUIActive(); },
        .keyWindowWidth = []() -> std::optional<double> {
            QWidget *window = QApplication::activeWindow();
            if (!window)
                window = ApplicationManager::shared().findMainWindow();
            if (!window)
                return std::nullopt;
            return window->frameGeometry().width();
        },
        .requestSignOut = m_options.requestSignOut,
        .openUrl = [](const QUrl &url) { (void)Workspace::shared().openUrl(url); },
        .showToast =
            [self](bool failure, const QString &title, const QString &message) {
                ApplicationManager::shared().showToast(failure ? Toast::Style::failure : Toast::Style::success, title,
                                                       message, self ? self->window() : nullptr);
            },
        .contactSupportByEmail = [] { (void)Workspace::shared().openUrl(AppURLs::supportMailURL()); },
    };
    m_state = new AuthorizedViewState(std::move(collaborators), this);
    m_fullScreen = new FullScreenStateObserver(this);
    m_fullScreen->setObjectName(QStringLiteral("fullScreenStateObserver"));
    // The view re-renders on a change of full screen, its window's title bar and background with it.
    connect(m_fullScreen, &FullScreenStateObserver::isFullScreenChanged, this, [this] {
        m_titlebar.update(window());
        update();
    });
    m_titlebar.follow(this);

    // The whole content lies on the blurred background: `bg` at 0.75 over the effect view, tinted
    // while the application tints the main view.
    auto *mainColumn = new QWidget;
    mainColumn->setObjectName(QStringLiteral("mainColumn"));
    m_blurred = new Kit::BlurredView(mainColumn, paletteColor(ColorToken::bg, 0.75), m_state->isTinted(), this);
    m_blurred->setObjectName(QStringLiteral("blurredBackground"));
    // The body row's window gradient and the connection strip above it are opaque and fill the
    // column between them: the blurred background's colour is never seen, and is not painted.
    m_blurred->setContentCoversBackground(true);
    auto *wrap = new QVBoxLayout(this);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(m_blurred);
    const auto recolour = [this] { m_blurred->setBackgroundColor(paletteColor(ColorToken::bg, 0.75)); };
    onThemeChange(this, recolour);
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, recolour);

    auto *outer = new QVBoxLayout(mainColumn);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_banner = new Motion::TopEdgeSlot(new ConnectionBanner(mainColumn), mainColumn);
    m_banner->setObjectName(QStringLiteral("connectionLostBanner"));
    outer->addWidget(m_banner);

    auto *body = new BodyRow(
            [this](QPainter &painter) {
                // In the view's coordinates, so that the gradient runs over the view's whole height.
                painter.translate(-m_body->mapTo(this, QPoint(0, 0)));
                paintWindowBackground(painter);
            },
            mainColumn);
    m_body = body;
    body->setObjectName(QStringLiteral("bodyRow"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<AuthorizedViewModel> viewModel = m_options.viewModel;
    // The Home row's pill: the setup's progress while it is open, and its way back to the setup.
    QPointer<HomeSetupModel> setup = viewModel ? viewModel->homeSetupModel() : nullptr;
    m_sidebar = new NavigationSidebarView(
            {.router = m_options.router,
             .windowState = m_state,
             .user = [viewModel] { return viewModel ? viewModel->user() : Authorized::MurvaneUser{}; },
             .setupProgressText
             = [setup]() -> std::optional<QString> { return setup ? setup->sidebarProgressText() : std::nullopt; },
             .recomputeSetupPresentation =
                     [setup] {
                         if (setup)
                             setup->setPresentation(setup->computePresentation());
                     },
             .teams = viewModel ? viewModel->teamsViewModel() : nullptr},
            body);
    if (setup) {
        connect(setup, &HomeSetupModel::completedChanged, m_sidebar, &NavigationSidebarView::sync);
        connect(setup, &HomeSetupModel::presentationChanged, m_sidebar, &NavigationSidebarView::sync);
    }
    m_sidebar->setFixedWidth(int(m_state->sidebarWidth()));
    row->addWidget(m_sidebar);

    // The content area: clipped to radius 12 with a 1-point border, inset 2 leading, 8 trailing
    // and 8 at the bottom.
    auto *contentHolder = new QWidget(body);
    m_contentHolder = contentHolder;
    auto *holderLayout = new QVBoxLayout(contentHolder);
    holderLayout->setContentsMargins(2, 0, 8, 8);
    m_content = new ContentPane(contentHolder);
    m_content->setObjectName(QStringLiteral("contentArea"));
    holderLayout->addWidget(m_content);
    row->addWidget(contentHolder, 1);
    outer->addWidget(body, 1);

    auto *split = new QHBoxLayout(m_content);
    split->setContentsMargins(1, 1, 1, 1);
    split->setSpacing(0);
    m_homeArea = new QWidget(m_content);
    m_homeArea->setObjectName(QStringLiteral("homeArea"));
    if (m_options.makeHome) {
        auto *homeLayout = new QVBoxLayout(m_homeArea);
        homeLayout->setContentsMargins(0, 0, 0, 0);
        if (QWidget *home = m_options.makeHome(m_homeArea))
            homeLayout->addWidget(home);
    }
    m_listColumn = new QWidget(m_content);
    m_listColumn->setObjectName(QStringLiteral("listColumn"));
    m_bulk = new NotesList::BulkOperationController(this);
    connect(m_bulk, &NotesList::BulkOperationController::isInProgressChanged, this, &AuthorizedView::placeOverlays);
    connect(m_bulk, &NotesList::BulkOperationController::isMinimizedChanged, this, &AuthorizedView::placeOverlays);
    m_divider = new PanelDivider({.width = [this] { return m_state->listingWidth(); },
                                  .setWidth = [this](double width) { m_state->setListingWidth(width); },
                                  .lower = 250,
                                  .upper = 350,
                                  .persistKey = AuthorizedViewState::listingWidthKey},
                                 m_content);
    m_divider->setObjectName(QStringLiteral("listDivider"));
    m_detailPanel = new QWidget(m_content);
    m_detailPanel->setObjectName(QStringLiteral("detailPanel"));
    {
        // The recording detail's chat dock shows the recording's chat on the signed-in client.
        QPointer<AuthorizedViewModel> chatGraph(m_options.viewModel);
        RecordingDetail::setChatViewFactory([chatGraph](const QString &recordingId, QWidget *parent) -> QWidget * {
            if (!chatGraph || !chatGraph->api())
                return nullptr;
            std::shared_ptr<Authorized::Client> api = chatGraph->api();
            return new RecordingDetail::ChatTabView(
                    {.recordingId = recordingId,
                     .makeViewModel = [api](const QString &id) { return std::make_unique<Chat::RecordingViewModel>(api, id); }},
                    parent);
        });
    }
    split->addWidget(m_homeArea, 1);
    split->addWidget(m_listColumn);
    split->addWidget(m_divider);
    // Shown alone (the tiles or the timeline), the detail is framed with the back button's bar.
    m_detailFrame = new FullScreenDetailChrome(m_options.router, m_detailPanel, m_content);
    m_detailFrame->setObjectName(QStringLiteral("fullScreenDetailChrome"));
    split->addWidget(m_detailFrame, 1);

    // The search's results panel is made when the search is first presented (or with the other
    // hidden parts after the first paint).
    connect(m_state, &AuthorizedViewState::isSearchPresentedChanged, this, &AuthorizedView::syncSearch);
    connect(m_state, &AuthorizedViewState::searchTextChanged, this, &AuthorizedView::syncSearch);
    m_profileMenu = new ProfileMenuOverlay(m_state, this);
    m_profileMenu->setObjectName(QStringLiteral("profileMenuOverlay"));
    m_dropOverlay = new ImportDropOverlay(this);
    m_dropOverlay->setVisible(false);
    // The background import's pill and minimise flight; asked to expand, the import window opens.
    const QPointer<AuthorizedViewState> state(m_state);
    auto *pillHost = new ImportPillHost(
            this,
            [state] {
                if (state)
                    state->setShowImportSheet(true);
            },
            {.isFlying = [state] { return state && state->importFlight(); },
             .onLanded =
                     [state] {
                         if (state)
                             state->setImportFlight(false);
                     }});
    connect(m_state, &AuthorizedViewState::importFlightChanged, pillHost, &ImportPillHost::sync);
    if (GlobalViewModel::hasShared()) {
        // An import that goes to the background from none flies into the pill; the one already
        // running when the window opens does not.
        auto hadImport = std::make_shared<bool>(GlobalViewModel::shared().backgroundImport() != nullptr);
        connect(&GlobalViewModel::shared(), &GlobalViewModel::backgroundImportChanged, this, [this, hadImport] {
            const bool present = GlobalViewModel::shared().backgroundImport() != nullptr;
            if (present == *hadImport)
                return;
            *hadImport = present;
            m_state->backgroundImportChanged(present);
        });
    }
    // The window's background follows the application manager's tint.
    m_state->setTinted(ApplicationManager::shared().isMainViewTinted());
    connect(&ApplicationManager::shared(), &ApplicationManager::isMainViewTintedChanged, this,
            [this] { m_state->setTinted(ApplicationManager::shared().isMainViewTinted()); });
    connect(m_state, &AuthorizedViewState::isTintedChanged, this, [this] {
        m_blurred->setEnableTint(m_state->isTinted());
        update();
    });

    // Every collapse and expansion of the sidebar eases in and out over 0.2 s, from the width shown.
    connect(m_state, &AuthorizedViewState::sidebarCollapsedChanged, this, [this] {
        const int from = m_sidebar->width();
        const int to = int(m_state->sidebarWidth());
        QPointer<QWidget> sidebar(m_sidebar);
        Motion::animate(this, "sidebarWidth", sidebarDuration, QEasingCurve::InOutQuad, [sidebar, from, to](double v) {
            if (sidebar)
                sidebar->setFixedWidth(qRound(from + (to - from) * v));
        });
    });
    connect(m_state, &AuthorizedViewState::listingWidthChanged, this, &AuthorizedView::syncSection);
    connect(m_state, &AuthorizedViewState::isImportDropTargetedChanged, this,
            [this] {
                placeOverlays();
                Motion::fadeVisible(m_dropOverlay, m_state->isImportDropTargeted(), dropOverlayFadeDuration);
            });
    connect(m_state, &AuthorizedViewState::focusSearchFieldRequested, this, [this] {
        if (QLineEdit *field = findToolbarSearchField()) {
            makeSearchFieldFirstResponder(field);
            return;
        }
        // The field may not be in the window yet: one more try on the next turn of the loop.
        QMetaObject::invokeMethod(
            this, [] { makeSearchFieldFirstResponder(findToolbarSearchField()); }, Qt::QueuedConnection);
    });
    connect(m_state, &AuthorizedViewState::resignSearchFocusRequested, this, [] {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    });
    connect(m_state, &AuthorizedViewState::droppedImportFileChanged, this, &AuthorizedView::syncImportSheets);
    connect(m_state, &AuthorizedViewState::showImportSheetChanged, this, &AuthorizedView::syncImportSheets);
    connect(m_state, &AuthorizedViewState::showSupportWebFormChanged, this, &AuthorizedView::syncSupportWebForm);
    if (Router *router = m_options.router) {
        connect(router, &Router::selectedSidebarSectionChanged, this, &AuthorizedView::syncSection);
        connect(router, &Router::viewModeChanged, this, &AuthorizedView::syncSection);
        connect(router, &Router::presentationChanged, this, &AuthorizedView::syncSection);
        connect(router, &Router::presentingSheetChanged, this, &AuthorizedView::syncSheet);
    }
    if (m_options.viewModel) {
        connect(m_options.viewModel, &AuthorizedViewModel::userChanged, this,
                [this] { m_sidebar->refreshUser(); });
    }

    // Notifications from screens that hold no reference to this window.
    NotificationCenter &centre = NotificationCenter::defaultCenter();
    auto observe = [this, &centre](const QString &name, std::function<void()> handler) {
        // Delivered on this view's thread; the observation ends with the view.
        m_observations.push_back(centre.addObserver(
            name, nullptr, this, [handler](const Notification &) { handler(); }, NotificationCenter::Delivery::Queued));
    };
    observe(AuthorizedViewState::collapseRequestedNotification, [this] { m_state->handleCollapseRequest(); });
    observe(AuthorizedViewState::expandSidebarNotification, [this] { m_state->setSidebarCollapsed(false); });
    observe(AuthorizedViewState::closeCopilotNotification, [this] {
        if (m_options.router)
            m_options.router->dismissSheet();
    });

    // The connection banner follows the application's one network monitor, as the sidebar does.
    NetworkMonitor &network = NetworkMonitor::shared();
    connect(&network, &NetworkMonitor::isConnectedChanged, this, [this, &network] { setConnected(network.isConnected()); });
    setConnected(network.isConnected());

    qApp->installEventFilter(this);
    installShortcuts();
    if (!s_buildsHiddenPartsAfterFirstPaint)
        buildHiddenParts();
    syncSection();
}

bool AuthorizedView::s_buildsHiddenPartsAfterFirstPaint = false;

void AuthorizedView::setBuildsHiddenPartsAfterFirstPaint(bool deferred)
{
    s_buildsHiddenPartsAfterFirstPaint = deferred;
}

// The parts of the view that Home's first frame does not show: the content column's list, the
// detail column, the search's results panel and the bulk run's progress. Made once, when a section
// or the search first needs them, or on the turn after the view's first paint.
void AuthorizedView::buildHiddenParts()
{
    if (m_hiddenPartsBuilt)
        return;
    m_hiddenPartsBuilt = true;
    m_bulkProgress = new NotesList::BulkProgressOverlay(m_bulk, this);
    if (m_options.makeContentList) {
        auto *columnLayout = new QVBoxLayout(m_listColumn);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        m_contentList = m_options.makeContentList(m_bulk, m_listColumn);
        if (m_contentList)
            columnLayout->addWidget(m_contentList);
    }
    {
        // The detail column shows the recording the router selects, the empty detail otherwise.
        auto *detailLayout = new QVBoxLayout(m_detailPanel);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        Recordings::Model *recordings = m_options.viewModel ? m_options.viewModel->recordingModel() : nullptr;
        QPointer<Recordings::Model> recordingsGuard(recordings);
        RecordingDetail::RecordingDetailPanelView::Options recording{
                .recordingsModel = recordings,
                .router = m_options.router,
                .teams = m_options.viewModel ? m_options.viewModel->teamsViewModel() : nullptr,
                .folders = m_options.viewModel ? m_options.viewModel->foldersViewModel() : nullptr,
                .copyIdentifier =
                        [recordingsGuard](const QString &id) {
                            QGuiApplication::clipboard()->clear();
                            QGuiApplication::clipboard()->setText(id);
                            if (recordingsGuard)
                                recordingsGuard->toasts().showToast(
                                        Recordings::ToastStyle::success, RecordingDetail::detailText(QStringLiteral("app.action.copied")),
                                        RecordingDetail::detailText(QStringLiteral("recording.detail.header.copied_id")));
                        }};
        // Recording detail: the profile's connect flow, the settings for tools set up there, the
        // templates of the redo form. The Slack post picker joins through `postToSlack`.
        if (AuthorizedViewModel *vm = m_options.viewModel) {
            QPointer<AuthorizedViewModel> detailGraph(vm);
            QPointer<Router> detailRouter(m_options.router);
            recording.profile = vm->profileModel();
            // The Connections page opens at the tool's category with its row in view.
            recording.openConnectionsSettings = [detailRouter](Authorized::IntegrationProvider provider) {
                if (detailRouter)
                    detailRouter->presentSheet(
                            SheetDestination::settings(QStringLiteral("integrations.") + rawValue(provider)));
            };
            recording.templates = [detailGraph] {
                return detailGraph && detailGraph->templatesViewModel() ? detailGraph->templatesViewModel()->templates()
                                                                        : QList<Authorized::Template>();
            };
        }
        // The detail column: banners above the routed detail (the recording's among them).
        RecapViewModel *recaps = nullptr;
        if (AuthorizedViewModel *vm = m_options.viewModel; vm && vm->api()) {
            // The recaps list's model; the list (which a delete needs) is loaded when a recap is
            // first opened, if the recaps section has not loaded it.
            recaps = vm->recapViewModel();
            if (Router *router = m_options.router) {
                QPointer<RecapViewModel> recapsGuard(recaps);
                connect(router, &Router::selectedRecapIdChanged, recaps, [recapsGuard, router] {
                    if (recapsGuard && router->selectedRecapId() && recapsGuard->recaps().isEmpty())
                        recapsGuard->fetchRecaps();
                });
            }
        }
        QPointer<AuthorizedViewModel> graph(m_options.viewModel);
        auto *detail = new Detail::DetailPanelView(
                {.router = m_options.router,
                 .recording = std::move(recording),
                 .recaps = recaps,
                 .completions = &Recordings::CompletedActionStore::shared(),
                 .folders = m_options.viewModel ? m_options.viewModel->foldersViewModel() : nullptr,
                 .serverBanner = [graph]() -> std::optional<Profile::BannerModel> {
                     if (!graph || !graph->profileModel())
                         return std::nullopt;
                     return graph->profileModel()->serverBanner();
                 },
                 .refreshProfile =
                         [graph] {
                             // Not silent: a profile that fails to load after the banner's click is told.
                             if (graph && graph->profileModel())
                                 graph->profileModel()->fetchUserProfile(false, true);
                         },
                 .discardBanner =
                         [graph](const Profile::BannerModel &banner) {
                             if (graph && graph->profileModel())
                                 graph->profileModel()->discardBanner(banner);
                         },
                 .updater = &AppUpdater::shared(),
                 // A routed chat shows the user's one global chat, driven by the router's chat id.
                 .chatSelection = m_options.viewModel && m_options.viewModel->globalChatViewModel()
                         ? new Detail::GlobalChatSelection(m_options.viewModel->globalChatViewModel(), this)
                         : nullptr,
                 .makeChatView = Detail::makeChatView(globalChatOptions(nullptr, false)),
                 // The template editor follows the router's template id itself while it stays on screen.
                 .makeTemplateDetail
                 = [graph, router = m_options.router](const QString &templateId, QWidget *parent) -> QWidget * {
                     return LibraryViews::makeTemplatePanel(templateId, graph.data(), router, parent);
                 }},
                m_detailPanel);
        if (m_options.viewModel && m_options.viewModel->profileModel())
            connect(m_options.viewModel->profileModel(), &Profile::Model::serverBannerChanged, detail,
                    &Detail::DetailPanelView::refreshBanners);
        detailLayout->addWidget(detail);
        // A selected calendar event covers the routed detail.
        detailLayout->addWidget(new CalendarScreens::EventDetailColumn(m_options.viewModel, m_options.router, detail, m_detailPanel));
    }
    if (m_options.viewModel && m_options.viewModel->recordingsViewModel()) {
        // The search's results panel over the whole content while the toolbar's search is presented.
        m_searchBar = new Recordings::SearchBar(
                {.viewModel = m_options.viewModel->recordingsViewModel(),
                 .recordingsModel = m_options.viewModel->recordingModel(),
                 .router = m_options.router,
                 .searchText = [this] { return m_state->searchText(); },
                 .setPresented = [this](bool presented) { m_state->setSearchPresented(presented); },
                 .resignFieldFocus = [] {
                     if (QWidget *focused = QApplication::focusWidget())
                         focused->clearFocus();
                 }},
                this);
        m_searchBar->setVisible(false);
    }
    placeOverlays();
}

void AuthorizedView::syncSearch()
{
    buildHiddenParts();
    if (!m_searchBar)
        return;
    m_searchBar->refresh();
    m_searchBar->setShown(m_state->isSearchPresented());
    placeOverlays();
}

bool AuthorizedView::event(QEvent *event)
{
    if (event->type() == kBuildHiddenParts) {
        buildHiddenParts();
        return true;
    }
    return QWidget::event(event);
}

AuthorizedView::~AuthorizedView()
{
    qApp->removeEventFilter(this);
    if (m_sheet)
        m_sheet->deleteLater();
    if (m_importSheet)
        m_importSheet->deleteLater();
}

double AuthorizedView::connectionBannerPresence() const
{
    return m_banner->presence();
}

void AuthorizedView::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    // The strip comes down from the top edge with a fade and goes back up fading, over 0.25 s.
    m_banner->setShown(!connected, connectionBannerDuration);
    applyTopRoom();
}

void AuthorizedView::setTopRoom(int room, int sidebarRoom)
{
    room = std::max(room, 0);
    sidebarRoom = std::max(sidebarRoom, 0);
    if (room == m_topRoom && sidebarRoom == m_sidebarRoom)
        return;
    m_topRoom = room;
    m_sidebarRoom = sidebarRoom;
    applyTopRoom();
}

void AuthorizedView::applyTopRoom()
{
    // The card lies at the screen's right: over the content's columns, and over the banner that
    // spans the whole width while it shows. The sidebar beside the columns keeps its whole height.
    const bool overBanner = m_topRoom > 0 && !m_connected;
    setContentsMargins(0, overBanner ? m_topRoom : 0, 0, 0);
    m_contentHolder->setContentsMargins(0, overBanner ? 0 : m_topRoom, 0, 0);
    // A card that reaches over the sidebar: its list moves down by what it leaves free, never so
    // far that the list scrolls (the teams below the sections went out of view).
    const int free = m_sidebar->freeHeight() + m_sidebarRoomGiven;
    m_sidebarRoomGiven = overBanner ? 0 : std::min(m_sidebarRoom, free);
    m_sidebar->setContentsMargins(0, m_sidebarRoomGiven, 0, 0);
}

void AuthorizedView::installShortcuts()
{
    auto add = [this](const QKeySequence &keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        m_shortcuts.append(shortcut);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { m_state->focusSearch(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_J), [this] { m_state->openAIChat(); });
    for (int digit = 0; digit <= 8; ++digit)
        add(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)), [this, digit] { m_state->switchToSectionKey(digit); });
    add(QKeySequence(Qt::Key_Escape), [this] { m_state->dismissSelection(); });
}

void AuthorizedView::syncSection()
{
    Router *router = m_options.router;
    const SidebarSection section = router ? router->selectedSidebarSection() : SidebarSection::home;
    const NotesViewMode mode = router ? router->effectiveViewMode() : NotesViewMode::list;
    const bool home = section == SidebarSection::home;
    if (!home)
        buildHiddenParts();
    // The chat section browses like the others: its past chats in the list column, the chosen one
    // (or a new one) in the detail column.
    const bool split = !home && mode == NotesViewMode::list;
    const bool detail = !home && !split && router && router->presentation() == NotesPresentation::detail;
    m_homeArea->setVisible(home);
    m_listColumn->setVisible(split || (!home && !detail));
    m_divider->setVisible(split);
    m_detailFrame->setVisible(split || detail);
    m_detailFrame->setFramed(detail);
    if (split) {
        m_listColumn->setFixedWidth(qRound(m_state->listingWidth()));
    } else {
        m_listColumn->setMinimumWidth(0);
        m_listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (auto *layout = qobject_cast<QHBoxLayout *>(m_content->layout()))
        layout->setStretchFactor(m_listColumn, split ? 0 : 1);
}

GlobalChat::MainView::Options AuthorizedView::globalChatOptions(std::function<void()> onClose, bool loadsHistory) const
{
    AuthorizedViewModel *graph = m_options.viewModel;
    QPointer<AuthorizedViewModel> guard(graph);
    return {.viewModel = graph ? graph->globalChatViewModel() : nullptr,
            .previews = graph && graph->recordingModel() ? graph->recordingModel()->previews() : nullptr,
            .folders = [guard] {
                return guard && guard->foldersViewModel() ? guard->foldersViewModel()->folders() : QList<Authorized::Folder>();
            },
            .templates = [guard] {
                return guard && guard->templatesViewModel() ? guard->templatesViewModel()->templates()
                                                           : QList<Authorized::Template>();
            },
            .onClose = std::move(onClose),
            .loadsHistoryOnAppear = loadsHistory};
}

void AuthorizedView::syncSheet()
{
    Router *router = m_options.router;
    const std::optional<SheetDestination> destination = router ? router->presentingSheet() : std::nullopt;
    if (m_sheet) {
        QDialog *old = m_sheet;
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!destination)
        return;
    QPointer<Router> guard(router);
    auto dismiss = [guard] {
        if (guard)
            guard->dismissSheet();
    };
    QDialog *sheet = nullptr;
    switch (destination->kind) {
    case SheetDestination::Kind::settings:
        sheet = new SettingsSheetWrapper(
            destination->category, dismiss,
            SettingsSheetWrapper::Environment{
                .profileModel = m_options.viewModel ? m_options.viewModel->profileModel() : nullptr,
                .notificationsPermission = GlobalViewModel::hasShared() ? &GlobalViewModel::shared().notificationsPermission() : nullptr,
                .showSignOutConfirm = [] {
                    if (GlobalViewModel::hasShared())
                        GlobalViewModel::shared().setShowSignOutConfirm(true);
                }},
            window());
        break;
    case SheetDestination::Kind::globalChat:
        sheet = new GlobalChat::Sheet(globalChatOptions(dismiss, true), window());
        break;
    case SheetDestination::Kind::permissions: {
        // The permissions checklist; its confirm and close buttons dismiss the sheet.
        auto *permissions = new PlaceholderSheet(QString(), QSize(520, 580), dismiss, window());
        permissions->setObjectName(QStringLiteral("permissionsSheet"));
        permissions->setContent(new PermissionCenterView(dismiss));
        sheet = permissions;
        break;
    }
    case SheetDestination::Kind::aiConsent:
        // Accepting and closing both end the prompt for good.
        sheet = new AIConsentSheet(
                [dismiss] {
                    aiConsentShown().setValue(true);
                    dismiss();
                },
                window());
        break;
    }
    m_sheet = sheet;
    sheet->show();
}

void AuthorizedView::syncImportSheets()
{
    const bool wanted = m_state->droppedImportFile() || m_state->showImportSheet();
    if (!wanted) {
        if (m_importSheet) {
            QDialog *old = m_importSheet;
            m_importSheet = nullptr;
            old->hide();
            old->deleteLater();
        }
        return;
    }
    if (m_importSheet)
        return;
    // The dropped file's sheet, else the import window: with the import the global model asks to
    // bring back, else a new one.
    QPointer<AuthorizedViewState> state(m_state);
    const std::optional<QUrl> dropped = m_state->droppedImportFile();
    std::shared_ptr<ImportViewModel> model;
    if (!dropped && GlobalViewModel::hasShared())
        model = GlobalViewModel::shared().importToExpand();
    if (!model)
        model = ImportViewModel::create();
    auto *sheet = new ImportSheetDialog(
            [&](std::function<void()> dismiss) -> ImportSheetContent * {
                if (dropped)
                    return new ImportDropSheet(dropped->toLocalFile(), model, std::move(dismiss));
                return new ImportView(model, std::move(dismiss));
            },
            [state] {
                if (GlobalViewModel::hasShared())
                    GlobalViewModel::shared().setImportToExpand(nullptr);
                if (!state)
                    return;
                state->clearDroppedImportFile();
                state->setShowImportSheet(false);
            },
            window());
    sheet->setWindowTitle(dropped ? QFileInfo(dropped->toLocalFile()).fileName() : WindowTexts::text("import.button.title"));
    m_importSheet = sheet;
    sheet->show();
}

void AuthorizedView::syncSupportWebForm()
{
    if (!m_state->showSupportWebForm())
        return;
    // The support form is a page of the web site, and no browser lives inside the window here: it
    // opens in the desktop's browser, as the settings' contact choice opens it, and the form's
    // state ends at once.
    (void)Workspace::shared().openOutsideLink(AppURLs::supportURL());
    m_state->setShowSupportWebForm(false);
}

void AuthorizedView::placeOverlays()
{
    m_profileMenu->setGeometry(rect());
    if (m_searchBar) {
        m_searchBar->setGeometry(rect());
        m_searchBar->raise();
    }
    m_dropOverlay->setGeometry(rect());
    m_dropOverlay->raise();
    m_profileMenu->raise();
    // A bulk run stays in sight whichever section is shown: 16 from the bottom-right corner.
    if (m_bulkProgress) {
        const QSize size = m_bulkProgress->sizeHint();
        const int inset = 16 - NotesList::BulkProgressOverlay::shadowMargin;
        m_bulkProgress->setGeometry(width() - size.width() - inset, height() - size.height() - inset, size.width(),
                                    size.height());
        m_bulkProgress->raise();
    }
}

void AuthorizedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On the next turn, once the view sits in the window it is shown in.
    QMetaObject::invokeMethod(
            this,
            [this] {
                m_fullScreen->observe(window());
                m_titlebar.update(window());
            },
            Qt::QueuedConnection);
}

void AuthorizedView::resizeEvent(QResizeEvent *)
{
    placeOverlays();
}

void AuthorizedView::paintEvent(QPaintEvent *)
{
    // The hidden parts follow the frame this paint belongs to, once it is on the screen.
    if (!m_hiddenPartsBuilt && !std::exchange(m_hiddenPartsPosted, true))
        QCoreApplication::postEvent(this, new QEvent(kBuildHiddenParts), Qt::LowEventPriority);
    // The room a card takes above the banner shows the window's background too.
    const QRegion room = QRegion(rect()).subtracted(m_blurred->geometry());
    if (room.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(room);
    paintWindowBackground(painter);
}

void AuthorizedView::paintWindowBackground(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::effectiveAppearanceIsDark();
    // The window gradient of the body row. This desktop gives no blur behind the window, so the
    // blurred background's tint is laid over the gradient, where it shows.
    const PaletteResolver::LinearGradient background = PaletteResolver::windowBackgroundGradient();
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, background.top->wrappedColor());
    gradient.setColorAt(1, background.bottom->wrappedColor());
    painter.fillRect(rect(), gradient);
    if (m_state->isTinted())
        painter.fillRect(rect(), Kit::VisualEffectView::tint(dark));
    // The content area's outline, drawn inside its edge.
    const QRect area(m_content->mapTo(this, QPoint(0, 0)), m_content->size());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, paletteColor(ColorToken::bg));
    painter.setPen(QPen(paletteColor(ColorToken::border), 1));
    painter.drawPath(shape);
}

bool AuthorizedView::handleImportDrop(const QList<QUrl> &urls)
{
    if (!m_state->canAcceptDrop(int(urls.size())))
        return false;
    const QUrl first = urls.first();
    const bool isMultiple = urls.size() > 1;
    m_state->acceptDroppedFile(first.isValid() ? std::optional<QUrl>(first) : std::nullopt, isMultiple);
    return true;
}

void AuthorizedView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    m_state->setImportDropTargeted(true);
}

void AuthorizedView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_state->setImportDropTargeted(false);
}

void AuthorizedView::dropEvent(QDropEvent *event)
{
    m_state->setImportDropTargeted(false);
    if (handleImportDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool AuthorizedView::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere in the content releases the search field's focus, beside the click itself.
    if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType() && isDescendantOf(watched, this)
        && !isDescendantOf(watched, m_profileMenu)) {
        m_state->clickReleased();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane
