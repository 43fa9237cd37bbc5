#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/MeetingExport.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Integrations/SlackPostPicker.h"
#include "Murvane/Notes/MarkdownNoteInput.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/DetailTabContentHost.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/PageScrollArea.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneUI/FontStore.h"
#include <QNetworkAccessManager>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace RecordingDetailPanelViewFile {

// The thin processing strip: the track and the done part.
class ProgressStrip final : public QWidget
{
public:
    explicit ProgressStrip(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressStrip"));
        setFixedHeight(4);
    }
    // The first percent is drawn at once; a change after it eases over 0.4 s.
    void setPercent(int percent)
    {
        if (m_percent == percent)
            return;
        m_percent = percent;
        if (!m_started) {
            m_started = true;
            m_shown = percent;
            update();
            return;
        }
        const double from = m_shown;
        QPointer<ProgressStrip> self(this);
        Motion::animate(this, "percent", 0.4, QEasingCurve::InOutQuad, [self, from, percent](double t) {
            if (!self)
                return;
            self->m_shown = from + (percent - from) * t;
            self->update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), paletteColor(ColorToken::surfaceSecondary));
        painter.fillRect(QRectF(0, 0, width() * m_shown / 100.0, height()), paletteColor(ColorToken::accent));
    }

private:
    std::optional<int> m_percent;
    double m_shown = 0;
    bool m_started = false;
};

// The selected tab's place in the scrolling page: the tab scrolls within whatever height it is
// given, so the place never asks for its tab's whole height (a long summary would otherwise make
// the page as tall as the summary and scroll the header away with it).
class TabPlace final : public QWidget
{
public:
    explicit TabPlace(QWidget *parent)
        : QWidget(parent)
    {
    }
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), minimumSizeHint().height()}; }
    // At least the least tab height, and what the tab itself cannot do without (the notes tab's
    // composer as tall as its note): the page scrolls further rather than cutting the tab's bottom.
    QSize minimumSizeHint() const override
    {
        const QSize least = QWidget::minimumSizeHint();
        // A tab whose texts wrap needs more at a narrow width than its least size says.
        const int needed
                = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : least.height();
        return {least.width(), std::max({least.height(), needed, int(RecordingDetailPanelView::leastTabHeight)})};
    }

protected:
    // The least height above follows the width: a new width asks the page for it again.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width() && layout() && layout()->hasHeightForWidth())
            updateGeometry();
    }
};

class WarningSymbol final : public QWidget
{
public:
    explicit WarningSymbol(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Symbols::draw(painter, QStringLiteral("exclamationmark.triangle"), rect(),
                      paletteColor(ColorToken::textTertiary));
    }
};

} // namespace RecordingDetailPanelViewFile

RecordingDetailPanelView::RecordingDetailPanelView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_loader(new RecordingDetailLoader(m_options.recordingId, this))
{
    using namespace RecordingDetailPanelViewFile;
    setObjectName(QStringLiteral("recordingDetail"));
    if (m_options.player) {
        m_player = m_options.player;
    } else {
        m_ownPlayer = std::make_unique<MurvanePlayerAsync>();
        m_player = m_ownPlayer.get();
    }
    m_stack = new QStackedLayout(this);

    m_loadingPage = new QWidget(this);
    m_loadingPage->setObjectName(QStringLiteral("detailLoading"));
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    auto *loading = new LoadingView({}, std::nullopt, withOpacity(palette().color(QPalette::WindowText), 0.75),
                                    m_loadingPage);
    loading->setFixedSize(32, 32);
    loadingLayout->addWidget(loading, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);

    m_errorPage = new QWidget(this);
    m_errorPage->setObjectName(QStringLiteral("detailError"));
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setSpacing(12);
    errorLayout->addStretch(1);
    errorLayout->addWidget(new WarningSymbol(m_errorPage), 0, Qt::AlignHCenter);
    errorLayout->addWidget(new TokenLabel(detailText(QStringLiteral("recording.detail.error")), ColorToken::textMuted,
                                          appFont(14, QFont::Medium), m_errorPage),
                           0, Qt::AlignHCenter);
    m_retry = new QPushButton(detailText(QStringLiteral("app.action.retry")), m_errorPage);
    m_retry->setObjectName(QStringLiteral("detailRetry"));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }")
                                   .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb)));
    connect(m_retry, &QPushButton::clicked, m_loader, &RecordingDetailLoader::retry);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorPage);

    m_loadedPage = new QWidget(this);
    m_loadedPage->setObjectName(QStringLiteral("detailLoaded"));
    auto *loadedLayout = new QVBoxLayout(m_loadedPage);
    loadedLayout->setContentsMargins(0, 0, 0, 0);
    loadedLayout->setSpacing(0);
    m_strip = new ProgressStrip(m_loadedPage);
    loadedLayout->addWidget(m_strip);
    // The header, the tab bar and the tab scroll up and down together when the column is shorter
    // than they need (a large scale factor under the banners): the header keeps the height its
    // rows need instead of being pressed under the banners. With room enough the tab fills the
    // column and scrolls on its own.
    m_pageScroll = pageScrollArea(QStringLiteral("detailPageScroll"), m_loadedPage);
    m_pageScroll->setObjectName(QStringLiteral("pageScroll"));
    auto *page = new QWidget(m_pageScroll);
    page->setObjectName(QStringLiteral("detailPage"));
    // An explicit minimum: the scroll area then never widens the page past its viewport.
    page->setMinimumWidth(1);
    m_pageLayout = new QVBoxLayout(page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    m_tabBar = new DetailPanelTabBar(page);
    m_tabContent = new TabPlace(page);
    // The tabs' views take this place as they come; until then it stays empty.
    m_tabContent->setObjectName(QStringLiteral("detailTabContent"));
    m_tabContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageLayout->addWidget(m_tabBar);
    m_pageLayout->addWidget(m_tabContent, 1);
    m_pageScroll->setWidget(page);
    page->setAutoFillBackground(false);
    loadedLayout->addWidget(m_pageScroll, 1);
    m_stack->addWidget(m_loadedPage);

    // The chat dock floats over the tab area's bottom-trailing corner, lifted by a tab's composer;
    // the cards of the whole panel lie over everything.
    m_sheetHost = new DetailSheetHost(this);
    m_chatDock = new AIChatDock(m_options.recordingId, this, m_loadedPage);
    m_tabContent->installEventFilter(this);
    m_pageScroll->installEventFilter(this);
    // The open dock over the room follows the page: shown and hidden with it, and moved with what
    // lies between the panel and the room (the banners above it change).
    m_loadedPage->installEventFilter(this);
    if (QWidget *room = m_options.chatDockRoom; room && room->isAncestorOf(this)) {
        for (QWidget *between = parentWidget(); between && between != room; between = between->parentWidget())
            between->installEventFilter(this);
        room->installEventFilter(this);
    }
    connect(m_pageScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_pageAtEnd = value > 0 && value == m_pageScroll->verticalScrollBar()->maximum();
        placeChatDock();
    });
    // A page scrolled to its end keeps its end in sight as the tab grows (the notes composer as a
    // note gets longer), so what is typed stays in view.
    // So does a page that fitted while the note being typed grows it past its room: the composer
    // being typed in stays in sight.
    connect(m_pageScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_pageAtEnd || isTypingANote())
            m_pageScroll->verticalScrollBar()->setValue(maximum);
    });
    // The dock rises over a taller composer, and comes down again, on a spring.
    connect(m_sheetHost, &DetailSheetHost::composerHeightChanged, this, [this] {
        const double from = m_shownComposerHeight;
        const double to = m_sheetHost->composerHeight();
        QPointer<RecordingDetailPanelView> self(this);
        Motion::spring(this, "composerLift", Motion::Spring{.response = 0.34, .damping = 0.88},
                       [self, from, to](double value) {
                           if (!self)
                               return;
                           self->m_shownComposerHeight = from + (to - from) * value;
                           self->placeChatDock();
                       });
    });
    connect(m_chatDock, &AIChatDock::isOpenChanged, this, &RecordingDetailPanelView::placeChatDock);
    connect(m_chatDock, &AIChatDock::frameChanged, this, &RecordingDetailPanelView::placeChatDock);
    m_sheetOverlay = new DetailSheetOverlay(m_sheetHost, this);
    connect(m_sheetHost, &DetailSheetHost::currentChanged, this, [this] {
        m_chatDock->setEscapeBlocked(m_sheetHost->current().has_value());
        // A card lies over the panel, not over the room: the open dock goes back under it.
        placeChatDock();
    });
    connect(m_tabBar, &DetailPanelTabBar::selectedTabChanged, this,
            [this](DetailPanelTab tab) { m_selectedTab = tab; });

    connect(m_loader, &RecordingDetailLoader::stateChanged, this, &RecordingDetailPanelView::sync);

    if (Recordings::Model *model = m_options.recordingsModel) {
        QPointer<Recordings::Model> guard(model);
        m_loader->start(model, [guard](const QString &id, RecordingDetailLoader::Answer answer) {
            if (!guard) {
                answer(tl::unexpected(CommonError(Log::message("The recordings model is gone"))));
                return;
            }
            guard->getRecording(id, Authorized::GetRecordingSource::details, true, std::move(answer));
        });
        connect(model, &Recordings::Model::previewContentVersionChanged, m_loader,
                &RecordingDetailLoader::reloadIfShowingError);
        connect(model, &Recordings::Model::recordingSessionsChanged, this, [this] {
            if (m_header)
                m_header->refresh();
            sync();
        });
    }
    NetworkMonitor &network = NetworkMonitor::shared();
    auto lastConnected = std::make_shared<bool>(network.isConnected());
    connect(&network, &NetworkMonitor::isConnectedChanged, this, [this, lastConnected] {
        const bool connected = NetworkMonitor::shared().isConnected();
        if (connected == *lastConnected)
            return;
        *lastConnected = connected;
        if (connected)
            m_loader->reloadIfShowingError();
    });
    if (Router *router = m_options.router) {
        connect(router, &Router::pendingTranscriptRecordingIdChanged, this, [this] {
            if (m_stack->currentWidget() == m_loadedPage)
                consumePendingTabs(false);
        });
    }
    if (TeamsViewModel *teams = m_options.teams)
        connect(teams, &TeamsViewModel::teamsChanged, this, [this] {
            if (m_header)
                m_header->refresh();
        });
    sync();
}

RecordingDetailPanelView::~RecordingDetailPanelView()
{
    // The tabs are torn down after this: what they still publish on the way out (the notes
    // composer's height) must not reach this half-destroyed panel.
    if (m_sheetHost)
        disconnect(m_sheetHost, nullptr, this, nullptr);
    // An open dock over the room is not the panel's child.
    if (m_chatDock && m_chatDock->parentWidget() != m_loadedPage)
        delete m_chatDock.data();
}

QWidget *RecordingDetailPanelView::chatDockHost() const
{
    QWidget *room = m_options.chatDockRoom;
    const bool overRoom = room && room->isAncestorOf(m_loadedPage) && m_chatDock->isOpen()
            && !(m_sheetHost && m_sheetHost->current());
    return overRoom ? room : m_loadedPage;
}

bool RecordingDetailPanelView::isTypingANote() const
{
    QWidget *focus = window()->focusWidget();
    if (!focus || !m_pageScroll->isAncestorOf(focus))
        return false;
    for (QWidget *up = focus; up && up != m_pageScroll; up = up->parentWidget()) {
        if (qobject_cast<MarkdownNoteInput *>(up))
            return true;
    }
    return false;
}

void RecordingDetailPanelView::placeChatDock()
{
    if (!m_chatDock || !m_tabContent)
        return;
    // The open dock grows up from its corner over the whole room (the banners of a short column
    // included), so that its chat has the room a person needs; closed it is a pill in the page.
    QWidget *host = chatDockHost();
    if (m_chatDock->parentWidget() != host) {
        // A new parent takes the focus away from the chat field: it is given back.
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (focus && !m_chatDock->isAncestorOf(focus))
            focus = nullptr;
        m_chatDock->setParent(host);
        m_chatDock->show();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    }
    if (host != m_loadedPage)
        m_chatDock->setVisible(m_loadedPage->isVisible());
    // The part of the tab's place that shows: the page may be scrolled, and the place may reach
    // below the column: the dock stays in the bottom-trailing corner of what shows of the page.
    const QRect placed(m_tabContent->mapTo(m_loadedPage, QPoint(0, 0)), m_tabContent->size());
    const QRect shown = m_pageScroll->geometry();
    const QRect area = QRect(QPoint(placed.left(), shown.top()),
                             QPoint(placed.right(), std::min(placed.bottom(), shown.bottom())))
                               .translated(m_loadedPage->mapTo(host, QPoint(0, 0)));
    // A composer at the place's bottom lifts the dock by as much of it as shows: with the page
    // scrolled nearly to its end, the pill stays above the composer's buttons that show. The
    // composer's height is the one the dock's rise has reached.
    const int composer = int(std::ceil(std::max(0.0, m_shownComposerHeight)));
    const int composerTop = placed.bottom() + 1 - composer;
    const int lift = std::clamp(shown.bottom() + 1 - composerTop, 0, composer);
    // The open dock stays inside its host (the page, or the room), however short it is.
    m_chatDock->setRoomHeight(area.bottom() + 1 - lift);
    m_chatDock->setRoomWidth(area.width());
    const QSize size = m_chatDock->sizeHint();
    int top = area.bottom() + 1 - lift - size.height();
    // The closed pill lies over the tab and nothing above it: where little of the tab shows (a
    // short column scrolled to the header) it comes down with the tab's top rather than lying over
    // the tab row or the header's lines, and comes into sight as the tab does.
    // Nor does it lie over the buttons a tab floats over its top-trailing corner (the transcript's
    // "Transcribe again" row): it comes down below them.
    if (!m_chatDock->isOpen()) {
        int floor = placed.top() - AIChatDock::margin;
        for (QWidget *controls : AIChatDock::controlsKeptFree(m_tabContent)) {
            // Their moves (a tab laid out anew, a banner above them) place the pill again.
            controls->installEventFilter(this);
            if (controls->isVisibleTo(m_tabContent))
                floor = std::max(floor, controls->mapTo(m_loadedPage, QPoint(0, controls->height())).y());
        }
        top = std::max(top, floor + m_loadedPage->mapTo(host, QPoint(0, 0)).y());
    }
    m_chatDock->setGeometry(QRect(QPoint(area.right() + 1 - size.width(), top), size));
    m_chatDock->raise();
}

bool RecordingDetailPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_tabContent || watched == m_pageScroll)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeChatDock();
    else if (m_tabContent && watched->isWidgetType() && m_tabContent->isAncestorOf(static_cast<QWidget *>(watched))
             && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
                 || event->type() == QEvent::Hide))
        // The controls the pill keeps below.
        placeChatDock();
    else if (watched == m_loadedPage && event->type() == QEvent::Show) {
        // The tabs come on screen again (the detail shown anew): requests left meanwhile are taken.
        if (m_loader->recording())
            consumePendingTabs(true);
        placeChatDock();
    } else if (watched == m_loadedPage && event->type() == QEvent::Hide && m_chatDock
               && m_chatDock->parentWidget() != m_loadedPage)
        m_chatDock->hide();
    else if (m_chatDock && m_chatDock->parentWidget() != m_loadedPage && watched != m_loadedPage) {
        // Over the room: a widget the room adds later (a banner) would lie over the dock, and
        // a move of what holds the panel moves the page's corner.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Move || event->type() == QEvent::Resize)
            placeChatDock();
    }
    return QWidget::eventFilter(watched, event);
}

RecordingDetailPanelView::State RecordingDetailPanelView::state() const
{
    if (m_loader->recording())
        return State::loaded;
    return m_loader->isLoading() ? State::loading : State::error;
}

void RecordingDetailPanelView::sync()
{
    MurvaneModelsUI::Recording *recording = m_loader->recording();
    if (!recording) {
        m_loadedShown = false;
        m_stack->setCurrentWidget(m_loader->isLoading() ? m_loadingPage : m_errorPage);
        updatePlayerSource();
        return;
    }
    // A tab asked for before the load is selected before the tabs are made: only its view is built.
    if (!m_loadedShown) {
        m_loadedShown = true;
        consumePendingTabs(true);
    }
    if (m_shownRecording != recording)
        showLoaded();
    updatePlayerSource();
    updateProgressStrip();
    std::optional<int> actions;
    std::optional<int> notes;
    if (MurvaneModelsUI::Analysis *analysis = recording->analysis()) {
        actions = int(std::count_if(analysis->aiNotes().begin(), analysis->aiNotes().end(), [](const auto &block) {
            return block.kind == Authorized::MurvaneAnalysis::BlockKind::task;
        }));
        notes = int(analysis->notes().size());
    }
    m_tabBar->setCounts(actions, notes);
    m_stack->setCurrentWidget(m_loadedPage);
}

void RecordingDetailPanelView::showLoaded()
{
    MurvaneModelsUI::Recording *recording = m_loader->recording();
    m_shownRecording = recording;
    // The tab badges follow the notes and the task blocks as they change (a note added in the
    // notes tab, a deleted block), not only a new load.
    const auto followAnalysis = [this, recording] {
        if (MurvaneModelsUI::Analysis *analysis = recording ? recording->analysis() : nullptr) {
            connect(analysis, &MurvaneModelsUI::Analysis::notesChanged, this, &RecordingDetailPanelView::sync,
                    Qt::UniqueConnection);
            connect(analysis, &MurvaneModelsUI::Analysis::aiNotesChanged, this, &RecordingDetailPanelView::sync,
                    Qt::UniqueConnection);
        }
    };
    if (recording) {
        followAnalysis();
        connect(recording, &MurvaneModelsUI::Recording::analysisChanged, this, [this, followAnalysis] {
            followAnalysis();
            sync();
        });
        // The backend's processing moves the strip on; new audio (the link once uploaded, an
        // expired one) gives the player its source.
        connect(recording, &MurvaneModelsUI::Recording::progressChanged, this,
                &RecordingDetailPanelView::updateProgressStrip);
        connect(recording, &MurvaneModelsUI::Recording::audioInfoChanged, this, [this] {
            if (std::optional<QUrl> url = playableAudioURL(); url != m_player->url())
                m_player->load(std::move(url));
        });
    }
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    QPointer<Router> router(m_options.router);
    QPointer<TeamsViewModel> teams(m_options.teams);
    QPointer<FoldersViewModel> folders(m_options.folders);
    m_header = new DetailPanelHeader(
            {.recording = recording,
             .player = m_player,
             .onDelete = [this] { askDelete(); },
             .onMoveToFolder = [this] { showFolderPicker(); },
             .updateTitle =
                     [model](const QString &id, const QString &title) {
                         if (model)
                             model->updateTitle(id, title);
                     },
             .toggleStar =
                     [model](const QString &id, bool starred) {
                         if (model)
                             model->toggleStar(id, starred);
                     },
             .downloadAudio =
                     [model](const QString &id, const QUrl &link, const QString &directory) {
                         if (model)
                             model->downloadAudio(id, link, directory);
                     },
             .sessions =
                     [model] {
                         QList<SessionInfo> sessions;
                         if (model) {
                             for (const auto &session : model->recordingSessions())
                                 sessions.append(
                                         {session->state() == RecordingState::recording, session->recordingId()});
                         }
                         return sessions;
                     },
             .belongsToTeam = [teams] { return teams && !teams->teams().isEmpty(); },
             .folderName = [folders](const QString &id) -> std::optional<QString> {
                 if (!folders)
                     return std::nullopt;
                 for (const auto &folder : folders->folders()) {
                     if (folder.id == id)
                         return folder.name;
                 }
                 return std::nullopt;
             },
             .openFolder =
                     [router](const QString &id) {
                         if (!router)
                             return;
                         router->openFolder(id, SidebarSection::notes, router->selectedSidebarSection());
                         router->clearSelection();
                     },
             .copyIdentifier = m_options.copyIdentifier,
             .sheetHost = m_sheetHost,
             .updateTags =
                     [model](const QString &id, const std::optional<QString> &addTag,
                             const std::optional<QString> &removeTag) {
                         if (model)
                             model->updateTags(id, addTag, removeTag);
                     },
             .firstTeamId = [teams]() -> std::optional<QString> {
                 if (!teams || teams->teams().isEmpty())
                     return std::nullopt;
                 return teams->teams().first().id;
             },
             .sendVisibility =
                     [model](const Authorized::UpdateRecordingRequest &request,
                             std::function<void(bool, std::optional<Authorized::RecordingVisibility>)> done) {
                         if (!model || !model->api()) {
                             done(false, std::nullopt);
                             return;
                         }
                         executeAsync(model->api()->updateRecording(request),
                                      [done](Result<Authorized::MurvaneRecording> answer) {
                                          DispatchQueue::runOnMain([answer, done] {
                                              done(answer.has_value(), answer ? answer->visibility : std::nullopt);
                                          });
                                      });
                     },
             .toasts = model ? &model->toasts() : nullptr,
             .connectionState =
                     [connections = QPointer<DetailConnections>(m_options.connections),
                      preferences = m_options.preferences] {
                         ConnectionState state;
                         if (connections)
                             state.connectors = connections->connectors();
                         state.hasCraftToken = Integrations::craftToken(preferences).value().has_value();
                         state.hasObsidianVault = Integrations::obsidianVaultPath(preferences).value().has_value();
                         return state;
                     },
             .runExport =
                     [this, model](const ExportOption &option, std::function<void()> finished) {
                         // The Slack entry's picker of channels and people (the host's, when it gives one).
                         auto slackPicker = [this](Recordings::Model *recordings) -> std::function<void()> {
                             QPointer<Recordings::Model> guard(recordings);
                             QPointer<DetailConnections> connections(m_options.connections);
                             const QString id = m_options.recordingId;
                             std::function<void()> settings;
                             if (const auto open = m_options.openConnectionsSettings)
                                 settings = [open] { open(Authorized::IntegrationProvider::slack); };
                             return [guard, connections, id, settings] {
                                 if (guard && connections)
                                     Recordings::postToSlack(id, *guard, *connections, {.openConnectionsSettings = settings});
                             };
                         };
                         MurvaneModelsUI::Recording *shown = m_loader->recording();
                         if (!model || !m_options.connections) {
                             if (finished)
                                 finished();
                             return;
                         }
                         Recordings::MeetingExporter exporter(
                                 m_options.recordingId, *model, *m_options.connections,
                                 {.openConnectionsSettings = m_options.openConnectionsSettings,
                                  .postToSlack = m_options.postToSlack ? m_options.postToSlack : slackPicker(model),
                                  .storage = m_options.preferences,
                                  .finished = std::move(finished)});
                         exporter.exportOption(option, shown);
                     },
             .showsServerDebug = m_options.showsServerDebug},
            m_loadedPage);
    // An explicit minimum, as the page's: a row wider than a narrow column (the audio bar, the
    // visibility choice) would otherwise have the page's layout measure the header's height at that
    // row's width, where a wrapped title takes fewer lines, and cut the buttons under the title.
    m_header->setMinimumWidth(1);
    m_pageLayout->insertWidget(0, m_header);
    // The selected tab's view.
    DetailTabContentHost::install(*this, m_options.recordingsModel);
}

void RecordingDetailPanelView::updateProgressStrip()
{
    if (const auto percent = progressStripPercent()) {
        static_cast<RecordingDetailPanelViewFile::ProgressStrip *>(m_strip)->setPercent(*percent);
        m_strip->show();
    } else {
        m_strip->hide();
    }
}

std::optional<int> RecordingDetailPanelView::progressStripPercent() const
{
    MurvaneModelsUI::Recording *recording = m_loader->recording();
    if (!recording || !recording->isInProgress() || (m_header && m_header->beingRecordedNow()))
        return std::nullopt;
    return progressPercent(recording->progress(), true);
}

std::optional<QUrl> RecordingDetailPanelView::playableAudioURL() const
{
    MurvaneModelsUI::Recording *recording = m_loader->recording();
    if (!recording || !m_options.recordingsModel)
        return std::nullopt;
    return m_options.recordingsModel->playableAudioURL(recording->id(), recording->audioInfo());
}

void RecordingDetailPanelView::updatePlayerSource()
{
    // The same audio is opened again when its file changed (the meeting's own copy grows while
    // it is recorded).
    m_player->load(playableAudioURL());
}

void RecordingDetailPanelView::consumePendingTabs(bool includingActions)
{
    Router *router = m_options.router;
    if (!router)
        return;
    if (router->pendingTranscriptRecordingId() == m_options.recordingId) {
        m_tabBar->setSelectedTab(DetailPanelTab::transcript);
        router->setPendingTranscriptRecordingId(std::nullopt);
    }
    if (includingActions && router->pendingActionsRecordingId() == m_options.recordingId) {
        m_tabBar->setSelectedTab(DetailPanelTab::actions);
        m_actionsHighlightBlockId = router->pendingActionsBlockId();
        router->setPendingActionsRecordingId(std::nullopt);
        router->setPendingActionsBlockId(std::nullopt);
    }
}

void RecordingDetailPanelView::playTranscript(double seconds)
{
    if (!m_player->isReady())
        return;
    m_player->seek(seconds);
    if (!m_player->isPlaying())
        m_player->togglePlay();
}

void RecordingDetailPanelView::askDelete()
{
    if (m_deleteConfirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, detailText(QStringLiteral("recording.detail.delete.title")),
                                detailText(QStringLiteral("recording.detail.delete.message")), QMessageBox::NoButton,
                                this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->addButton(detailText(QStringLiteral("app.action.cancel")), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(detailText(QStringLiteral("app.action.delete")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(remove, &QPushButton::clicked, this, &RecordingDetailPanelView::confirmDelete);
    m_deleteConfirmation = box;
    box->open();
}

void RecordingDetailPanelView::confirmDelete()
{
    if (m_deleteConfirmation)
        m_deleteConfirmation->close();
    if (Recordings::Model *model = m_options.recordingsModel)
        model->removeRecording(m_options.recordingId, true);
    if (Router *router = m_options.router)
        router->clearSelection();
}

void RecordingDetailPanelView::showFolderPicker()
{
    if (m_folderPicker || !m_options.folders)
        return;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("folderPickerSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    QPointer<QDialog> guard(sheet);
    layout->addWidget(new Recordings::FolderGridView(
            m_options.folders,
            [this, guard](const QString &folderId) {
                moveToFolder(folderId);
                if (guard)
                    guard->close();
            },
            {}, sheet));
    m_folderPicker = sheet;
    sheet->open();
}

void RecordingDetailPanelView::moveToFolder(const QString &folderId)
{
    if (Recordings::Model *model = m_options.recordingsModel)
        model->moveRecording(m_options.recordingId, folderId, true);
}

void RecordingDetailPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
