/*
 * Fills the detail column: up to three banner strips in a scroll area above one content widget
 * that follows the router's selection. The selection signals lead to syncRoute, which works out a
 * route and an identity key and either keeps the content or replaces it through makeContent.
 * refreshBanners rebuilds the strips from the updater, the client settings and the server's
 * banner, and the dismiss handlers record the choice and queue another rebuild. A rebuild of
 * either part ends in fitBanners, which shares the column's height between strips and content.
 */
#include "Murvane/Detail/DetailPanelView.h"

#include "Murvane/AppServices/AppUpdater.h"
#include "Murvane/Detail/RecapDetailPanelView.h"
#include "Murvane/RecordingDetail/DetailPanelShell.h"
#include "Murvane/RecordingDetail/EmptyDetailView.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::Detail {

namespace detail_panel_view {

using Tiles::text;

const QColor kUpdateBlue = QColor::fromRgbF(0.23f, 0.51f, 0.96f);

// The update and system banners leave bannerId and metadata empty; the marketing banner passes its
// id and title.
void trackAnnouncement(analytics::BannerKind banner, analytics::UserAction action, const QString &info,
                       std::optional<QString> bannerId = std::nullopt, std::optional<QString> metadata = std::nullopt)
{
    analytics::AppAnnouncement input{.meta = {info, Version(3, 0, 0)}};
    input.placement = analytics::Placement::recordings;
    input.banner = banner;
    input.action = action;
    input.bannerId = std::move(bannerId);
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAnnouncement(input));
}

QLabel *placeholderLabel(const QString &value, int size, QFont::Weight weight, ColorToken color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Set before the text, so that characters such as < are shown as they are and not read as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(value);
    l->setAlignment(Qt::AlignCenter);
    setAppFont(l, size, weight);
    setTokenColor(l, QPalette::WindowText, color);
    return l;
}

} // namespace detail_panel_view

using namespace detail_panel_view;

// The order of the tests is the priority when several ids are set: a selection with both a
// recording and a chat gives the recording.
DetailRoute routeOf(const DetailSelection &s)
{
    if (s.recordingId)
        return DetailRoute::recording;
    if (s.recapId)
        return DetailRoute::recap;
    if (s.chatId)
        return DetailRoute::chat;
    if (s.calendarEventId)
        return DetailRoute::calendarEvent;
    if (s.templateId)
        return DetailRoute::template_;
    return DetailRoute::placeholder;
}

// A pending version wins without being compared. The settings' version counts only when strictly
// newer: with 3.1.0 running, a latest version of 3.1.0 gives no banner and 3.2.0 gives "3.2.0" or
// however description() writes it.
std::optional<QString> updateBannerVersion(const std::optional<QString> &pending,
                                           const std::optional<ClientSettings::UpdateInfo> &info, const Version &current)
{
    if (pending)
        return pending;
    if (info && current < info->latestVersion)
        return info->latestVersion.description();
    return std::nullopt;
}

// Identifies an announcement by its wording, "Notice" and "Back soon" giving "Notice|Back soon". A
// change to either text makes a new key, so a dismissed announcement shows again; a change to its
// button does not.
QString announcementKey(const ClientSettings::SystemAnnouncement &announcement)
{
    return announcement.title + u'|' + announcement.message;
}

DetailPanelView::DetailPanelView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("detailPanelView"));
    // The recording's open chat dock may grow over the whole column, its banners included.
    if (!m_options.recording.chatDockRoom)
        m_options.recording.chatDockRoom = this;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The banners above the content, whole while the content keeps its least height; in a column
    // too short for both they scroll, and the content (a chat's answers) keeps its room.
    m_bannerArea = new QScrollArea(this);
    m_bannerArea->setObjectName(QStringLiteral("detailBannerArea"));
    m_bannerArea->setFrameShape(QFrame::NoFrame);
    m_bannerArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget takes the viewport's width, so the strips are laid out to the column and
    // need no sideways scrolling.
    m_bannerArea->setWidgetResizable(true);
    m_bannerArea->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area.
    auto *banners = new QWidget;
    banners->setAutoFillBackground(false);
    m_bannerStack = new QVBoxLayout(banners);
    m_bannerStack->setContentsMargins(0, 0, 0, 0);
    m_bannerStack->setSpacing(0);
    m_bannerArea->setWidget(banners);
    banners->installEventFilter(this);
    column->addWidget(m_bannerArea);
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the content all the height that the fixed-height banner area leaves.
    column->addLayout(m_contentLayout, 1);
    if (Router *router = m_options.router) {
        // Each of these signals runs the same slot, which reads the whole selection again, so it
        // doesn't matter which id changed.
        for (auto signal : {&Router::selectedRecordingIdChanged, &Router::selectedRecapIdChanged, &Router::selectedChatIdChanged,
                            &Router::selectedCalendarEventIdChanged, &Router::selectedTemplateIdChanged,
                            &Router::selectedSidebarSectionChanged})
            connect(router, signal, this, &DetailPanelView::syncRoute);
    }
    if (m_options.updater)
        connect(m_options.updater, &AppUpdater::pendingUpdateVersionChanged, this, &DetailPanelView::refreshBanners);
    // The folders placeholder counts the folders as they are now: one made or deleted while it
    // shows changes its title.
    if (m_options.folders)
        connect(m_options.folders, &FoldersViewModel::foldersChanged, this, [this] {
            // The pointer is set for every section's placeholder, so the section test keeps the
            // folder count out of the calendar's or the chat's title.
            if (m_placeholderTitle && m_options.router
                && m_options.router->selectedSidebarSection() == SidebarSection::folders)
                m_placeholderTitle->setText(folderTitle());
        });
    // There is no content during this first call, so its least height counts as 0; syncRoute then
    // makes the content and fits the banners again.
    refreshBanners();
    syncRoute();
}

// Gives the banners the height they need, up to what the content's least height leaves. In a
// column 600 high with a content of at least 520, strips needing 120 get 80 and scroll; with a
// content of at least 400 they get their full 120.
void DetailPanelView::fitBanners()
{
    QWidget *banners = m_bannerArea->widget();
    // The strips are made with the panel as parent, but adding them to the layout moves them under
    // the inner widget, so its direct children are the ones to look at.
    const QList<DetailBannerStrip *> strips = banners->findChildren<DetailBannerStrip *>(Qt::FindDirectChildrenOnly);
    // isHidden, not isVisible: a strip inside a hidden area is not visible, so testing visibility
    // would keep the area hidden once it had been hidden. Old strips waiting for deletion are
    // hidden explicitly and don't count.
    const bool any = std::any_of(strips.begin(), strips.end(), [](const DetailBannerStrip *strip) { return !strip->isHidden(); });
    m_bannerArea->setVisible(any);
    if (!any)
        return;
    int needed = banners->heightForWidth(width());
    // heightForWidth gives -1 when the layout's height does not depend on its width; the size hint
    // serves then.
    if (needed < 0)
        needed = banners->sizeHint().height();
    const int contentLeast = m_content ? m_content->minimumSizeHint().height() : 0;
    // Never below 0, even when the content's least height is more than the whole column.
    const int room = std::max(0, height() - contentLeast);
    m_bannerArea->setVerticalScrollBarPolicy(needed > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_bannerArea->setFixedHeight(std::min(needed, room));
}

void DetailPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitBanners();
}

// Watches the inner banner widget and the current content. A filter sees an event before the
// widget it is meant for, so the fit is queued to run after the layout request has been handled.
// The event itself is passed on.
bool DetailPanelView::eventFilter(QObject *watched, QEvent *event)
{
    // A banner came or went, or its lines changed; the content's least height changed.
    if ((watched == m_bannerArea->widget() || watched == m_content) && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &DetailPanelView::fitBanners, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Drops all the strips and builds again those whose sources still call for one. It runs from the
// constructor, when the updater's pending version changes, and queued after a strip has been
// dismissed or hidden by its own button.
void DetailPanelView::refreshBanners()
{
    // The server's banner, when it goes, fades out where it was with the default animation (0.35 s,
    // ease in and out) as a picture that takes no clicks.
    QPointer<QWidget> marketingLeaving;
    // The picture has to be taken while the old strip is still in place, before the loop below
    // hides it.
    if (m_marketingBanner)
        marketingLeaving = Motion::fadeOutPicture(m_marketingBanner, this, QStringLiteral("marketingBannerLeaving"),
                                                  bannerLeaveSeconds);
    // Hiding takes a strip out of the layout and out of fitBanners' count at once; the object
    // itself goes later, when control is back in the event loop.
    for (const QPointer<DetailBannerStrip> &banner : {m_updateBanner, m_announcementBanner, m_marketingBanner}) {
        if (banner) {
            banner->hide();
            banner->deleteLater();
        }
    }
    // Cleared so that a pointer set further down means a strip built in this pass; the test on the
    // last lines relies on it.
    m_updateBanner = m_announcementBanner = m_marketingBanner = nullptr;
    // Copied here and then into the handlers, which therefore don't reach into the panel for it.
    const LinkOpener links = m_options.links;

    // Update: the updater's pending version first; only then the client settings.
    const std::optional<QString> pending = m_options.updater ? m_options.updater->pendingUpdateVersion() : std::nullopt;
    // With a pending version the settings are not read at all, and the address below stays empty;
    // the button then goes through the updater.
    const std::optional<ClientSettings::UpdateInfo> info = pending ? std::nullopt
            : m_options.updateInfo                               ? m_options.updateInfo()
                                                                 : ClientSettings::updateInfo();
    const Version current = m_options.currentVersion.value_or(Version::current());
    if (const std::optional<QString> version = updateBannerVersion(pending, info, current)) {
        // The strip's handler may run after the updater is gone, so it holds a guarded pointer and
        // tests it.
        QPointer<AppUpdater> updater(m_options.updater);
        const QUrl address = info ? info->updateUrl : QUrl();
        // Remembered when the strip is built: an updater that has since gone must not send the
        // click to the empty address.
        const bool fromUpdater = pending.has_value();
        m_updateBanner = new DetailBannerStrip(
                {.title = text(QStringLiteral("app.banner.update.title"), {QStringLiteral("Murvane"), *version}),
                 .description = text(QStringLiteral("app.banner.update.message")),
                 .buttonTitle = text(QStringLiteral("app.action.update")),
                 .accentColor = kUpdateBlue,
                 .buttonEffect = DetailBannerStrip::ButtonEffect::shimmer,
                 .onAction =
                         [updater, address, fromUpdater, links] {
                             // Updates are only announced here: the action opens the update page.
                             if (fromUpdater && updater)
                                 updater->openUpdatePage();
                             else if (!fromUpdater)
                                 openServerLink(address, links);
                             trackAnnouncement(analytics::BannerKind::update, analytics::UserAction::open,
                                               QStringLiteral("Install Update"));
                         }},
                this);
        m_updateBanner->setObjectName(QStringLiteral("updateBanner"));
        m_bannerStack->addWidget(m_updateBanner);
    }

    // The system announcement, unless the user dismissed this very one.
    const std::optional<ClientSettings::SystemAnnouncement> announcement =
            m_options.systemAnnouncement ? m_options.systemAnnouncement() : ClientSettings::systemAnnouncement();
    // With nothing stored this is an empty string, which equals no key, since a key holds at least
    // its separator.
    const QString dismissed = PreferencesStore::standard().value(dismissedAnnouncementKey).toString();
    if (announcement && announcementKey(*announcement) != dismissed) {
        const std::optional<QUrl> url = announcement->buttonUrl;
        const QString key = announcementKey(*announcement);
        // The handlers outlive this call, and the panel may be destroyed before a queued refresh
        // is asked for, so they hold it through a guarded pointer.
        QPointer<DetailPanelView> self(this);
        m_announcementBanner = new DetailBannerStrip(
                {.title = announcement->title,
                 .description = announcement->message,
                 .buttonTitle = announcement->buttonTitle,
                 .accentColor = paletteColor(ColorToken::accent),
                 .buttonEffect = DetailBannerStrip::ButtonEffect::glow,
                 .onAction =
                         [url, links] {
                             // An announcement may have a button without an address; the click is
                             // then tracked and opens nothing.
                             if (url)
                                 openServerLink(*url, links);
                             trackAnnouncement(analytics::BannerKind::system, analytics::UserAction::open,
                                               QStringLiteral("Open System Banner"));
                         },
                 .onDismiss =
                         [self, key] {
                             // Stored before the refresh is queued, because the rebuild compares
                             // the announcement with this value to leave it out.
                             PreferencesStore::standard().setValue(dismissedAnnouncementKey, key);
                             trackAnnouncement(analytics::BannerKind::system, analytics::UserAction::dismiss,
                                               QStringLiteral("Dismiss System Banner"));
                             // Queued because the rebuild hides and drops the very strip whose
                             // handler is running.
                             if (self)
                                 QMetaObject::invokeMethod(self, &DetailPanelView::refreshBanners, Qt::QueuedConnection);
                         }},
                this);
        m_announcementBanner->setObjectName(QStringLiteral("announcementBanner"));
        m_bannerStack->addWidget(m_announcementBanner);
    }

    // The server's marketing banner.
    std::optional<Profile::BannerModel> banner = m_options.serverBanner ? m_options.serverBanner() : std::nullopt;
    // A banner with an id is recognised by that id. One without an id can't be told from another,
    // so a single flag stands for them: while it is set, any banner without an id is held back.
    if (banner && ((banner->id && m_hiddenBannerIds.contains(*banner->id)) || (!banner->id && m_bannerHiddenOnClick)))
        banner.reset();
    if (banner) {
        QPointer<DetailPanelView> self(this);
        // A copy for the handlers to capture, so they report and hide the banner that was shown
        // even if the server's banner has changed since.
        const Profile::BannerModel model = *banner;
        DetailBannerStrip::Options strip{
                .title = model.title,
                .description = model.subtitle,
                .iconName = model.iconName,
                .buttonTitle = model.button ? std::optional<QString>(model.button->title) : std::nullopt,
                // The announcement's own colour: the list's first is the clear stop of the backdrop's
                // fade, which left the button without a fill under its white title.
                .accentColor = Profile::announcementColor(model).value_or(paletteColor(ColorToken::accent)),
                .buttonEffect = DetailBannerStrip::ButtonEffect::glow};
        if (model.button) {
            strip.onAction = [self, model, links] {
                // The scheme is changed first, because openServerLink accepts only the scheme of
                // the running build beside http and https.
                openServerLink(withAppScheme(model.button->url), links);
                trackAnnouncement(analytics::BannerKind::marketing, analytics::UserAction::open,
                                  QStringLiteral("Open Marketing Banner"), model.id, model.title);
                // The choice is noted before the profile is refreshed, so the queued rebuild
                // leaves the banner out even if the source still returns it.
                if (model.button->hideOnClick && self) {
                    if (model.id)
                        self->m_hiddenBannerIds.append(*model.id);
                    else
                        self->m_bannerHiddenOnClick = true;
                    if (self->m_options.refreshProfile)
                        self->m_options.refreshProfile();
                    QMetaObject::invokeMethod(self, &DetailPanelView::refreshBanners, Qt::QueuedConnection);
                }
            };
        }
        // Only a banner with an id can be dismissed, since the id is what gets remembered.
        if (model.id) {
            strip.onDismiss = [self, model] {
                trackAnnouncement(analytics::BannerKind::marketing, analytics::UserAction::dismiss,
                                  QStringLiteral("Dismiss Marketing Banner"), model.id, model.title);
                // The dismissal is tracked even when the panel has gone; the rest needs its
                // members.
                if (!self)
                    return;
                // Remembered in the panel as well as passed to discardBanner, so the strip goes at
                // the next rebuild whatever the source returns by then.
                self->m_hiddenBannerIds.append(*model.id);
                if (self->m_options.discardBanner)
                    self->m_options.discardBanner(model);
                QMetaObject::invokeMethod(self, &DetailPanelView::refreshBanners, Qt::QueuedConnection);
            };
        }
        m_marketingBanner = new DetailBannerStrip(std::move(strip), this);
        m_marketingBanner->setObjectName(QStringLiteral("marketingBanner"));
        m_bannerStack->addWidget(m_marketingBanner);
    }
    fitBanners();
    if (marketingLeaving && m_marketingBanner)
        delete marketingLeaving.data(); // a banner still there (refreshed in place) does not fade
}

// Brings the content in line with the router: read the selection, derive route and key, compare
// with the previous selection, then keep or replace the content. Without a router the selection is
// empty and the placeholder shows.
void DetailPanelView::syncRoute()
{
    Router *router = m_options.router;
    DetailSelection selection;
    if (router)
        selection = {router->selectedRecordingId(), router->selectedRecapId(), router->selectedChatId(),
                     router->selectedCalendarEventId(), router->selectedTemplateId()};
    const DetailRoute route = routeOf(selection);
    // The content's identity: a recap or chat of another id is made afresh; the recording detail
    // follows the router itself.
    QString key = QString::number(int(route));
    // An id in the key forces a new widget: going from one recap to another changes the key. The
    // key of a recording is the route alone, so another recording keeps the same widget. The
    // placeholder adds the sidebar section because each section has its own texts.
    if (route == DetailRoute::recap)
        key += *selection.recapId;
    else if (route == DetailRoute::chat)
        key += *selection.chatId;
    else if (route == DetailRoute::placeholder && router)
        key += QString::number(int(router->selectedSidebarSection()));
    // Another selection eases the new content in; a change of the sidebar section alone swaps it
    // at once.
    const bool selectionChanged = m_content && selection != m_selection;
    // A content that follows the router itself (the recording, the event, the template) shows
    // another one in place.
    const auto shownId = [route](const DetailSelection &s) {
        // Recaps and chats give nothing here: their id is already part of the key, so another one
        // replaces the content anyway.
        switch (route) {
        case DetailRoute::recording: return s.recordingId;
        case DetailRoute::calendarEvent: return s.calendarEventId;
        case DetailRoute::template_: return s.templateId;
        default: return std::optional<QString>();
        }
    };
    const bool otherShown = shownId(selection) != shownId(m_selection);
    // Both comparisons above need the previous selection, so it is overwritten only after them.
    m_selection = selection;
    if (m_content && key == m_contentKey) {
        // The selection can change without the shown item changing: with a recording open, a chat
        // id set beside it leaves the route and the recording as they were, so nothing fades.
        if (selectionChanged && otherShown)
            fadeInContent();
        return;
    }
    m_route = route;
    m_contentKey = key;
    if (m_content) {
        // Hidden at once so that the old and the new content don't share the column until the
        // deletion. The deletion is deferred because the change may have started in a handler of
        // the old content itself.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = makeContent(route);
    m_contentLayout->addWidget(m_content);
    // Lets eventFilter fit the banners again when this content's least height changes.
    m_content->installEventFilter(this);
    m_content->show();
    // The first content, made from the constructor, has nothing before it and appears without a
    // fade.
    if (selectionChanged)
        fadeInContent();
    // The new content may have another least height, which changes the room left for the banners.
    fitBanners();
}

// The first call takes no time and sets the starting opacity of 0; the second brings the content
// up to 1 from there, so their order matters.
void DetailPanelView::fadeInContent()
{
    Motion::fade(m_content, 0, 0);
    Motion::fade(m_content, 1, swapDuration, QEasingCurve::InOutQuad);
}

// Makes the widget for a route as a child of the panel. It relies on the route having just been
// derived from the router: the recap and chat cases read the router's id without a test, since
// routeOf gives those routes only when that id is set.
QWidget *DetailPanelView::makeContent(DetailRoute route)
{
    Router *router = m_options.router;
    switch (route) {
    case DetailRoute::recording:
        return new RecordingDetail::DetailPanelShell(m_options.recording, this);
    case DetailRoute::recap:
        return new RecapDetailPanelView({.recapId = *router->selectedRecapId(),
                                         .recaps = m_options.recaps,
                                         .router = router,
                                         .completions = m_options.completions,
                                         .showToast = m_options.showToast,
                                         .openMailURL = m_options.openMailURL,
                                         .copyText = m_options.copyText,
                                         .confirmDelete = m_options.confirmDeleteRecap},
                                        this);
    case DetailRoute::chat:
        return new ChatDetailPanelView({.chatId = *router->selectedChatId(),
                                        .router = router,
                                        .selection = m_options.chatSelection,
                                        .makeChatView = m_options.makeChatView},
                                       this);
    case DetailRoute::template_:
        // The template editor is optional twice over: the factory may be unset, and it may return
        // null. Either way the empty view takes its place.
        if (m_options.makeTemplateDetail && router->selectedTemplateId()) {
            if (QWidget *editor = m_options.makeTemplateDetail(*router->selectedTemplateId(), this))
                return editor;
        }
        return new RecordingDetail::EmptyDetailView(this);
    case DetailRoute::calendarEvent:
        // Its own detail covers the slot.
        return new RecordingDetail::EmptyDetailView(this);
    case DetailRoute::placeholder:
        break;
    }
    return placeholder();
}

// Used both when the placeholder is built and when the folders change, so the two always agree.
// Without a folders model the count is 0.
QString DetailPanelView::folderTitle() const
{
    return text(QStringLiteral("folders.detail.title"),
                {QString::number(m_options.folders ? m_options.folders->folders().size() : 0)});
}

// Builds the view shown when nothing is selected, by sidebar section. Sections without a case of
// their own, and a panel without a router, which counts as home, get the general empty view.
QWidget *DetailPanelView::placeholder()
{
    const SidebarSection section = m_options.router ? m_options.router->selectedSidebarSection() : SidebarSection::home;
    QString symbol;
    QString title;
    QString subtitle;
    switch (section) {
    case SidebarSection::folders:
        symbol = QStringLiteral("folder");
        title = folderTitle();
        subtitle = text(QStringLiteral("folders.detail.subtitle"));
        break;
    case SidebarSection::templates:
        symbol = QStringLiteral("doc.richtext");
        // No subtitle is set for templates, so the second label further down is left out.
        title = text(QStringLiteral("template.detail.select"));
        break;
    case SidebarSection::calendar:
        symbol = QStringLiteral("calendar");
        title = text(QStringLiteral("calendar.detail.select"));
        subtitle = text(QStringLiteral("calendar.detail.subtitle"));
        break;
    case SidebarSection::chat:
        symbol = QStringLiteral("bubble.left.and.bubble.right");
        title = text(QStringLiteral("chat.detail.start"));
        subtitle = text(QStringLiteral("chat.detail.subtitle"));
        break;
    default:
        return new RecordingDetail::EmptyDetailView(this);
    }
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("detailPlaceholder"));
    auto *column = new QVBoxLayout(view);
    column->setSpacing(12);
    // This stretch and the one at the end centre the icon and texts vertically.
    column->addStretch();
    auto *icon = new QLabel(view);
    // The colour is drawn into the picture, so a change of theme needs a new one. The handler runs
    // after this method has returned, which is why the symbol is captured by value.
    const auto paintIcon = [icon, symbol] {
        icon->setPixmap(QPixmap::fromImage(Symbols::image(symbol, 40, paletteColor(ColorToken::textTertiary))));
    };
    paintIcon();
    onThemeChange(icon, paintIcon);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *titleLabel = placeholderLabel(title, 16, QFont::Medium, ColorToken::text, view);
    titleLabel->setObjectName(QStringLiteral("detailPlaceholderTitle"));
    // Kept so that the foldersChanged handler can update the count without building the
    // placeholder again.
    m_placeholderTitle = titleLabel;
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty())
        column->addWidget(placeholderLabel(subtitle, 13, QFont::Normal, ColorToken::textTertiary, view));
    column->addStretch();
    return view;
}

} // namespace murvane::Detail
