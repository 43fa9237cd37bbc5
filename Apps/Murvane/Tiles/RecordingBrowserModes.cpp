/*
 * Presents the recordings list either as a grid of tiles or as a rail of days, and turns clicks,
 * context menus and title edits into calls on the options the list hands in. New content arrives
 * through setGroups or setContent, which rewires the previews' change signals, stores guarded
 * pointers and pushes fresh inputs to the grid or rail widget. That widget later calls back with
 * bare indices, and previewAt turns them into recordings again, so the order pushed and the order
 * stored must match. Selection changes only repaint, since they are not part of the pushed inputs.
 * Both views share the menu builder and the title editing steps at the top.
 */
#include "Murvane/Tiles/RecordingBrowserModes.h"

#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Tiles/EditTitleSheet.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/RecordingRowContextMenu.h"
#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/CrtShutdownEffect.h"
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/Theme.h"

#include <QMenu>
#include <QVBoxLayout>

namespace murvane::Tiles {

namespace recording_browser_modes {

// Fills a menu description from the options and the one recording, then lets it build the QMenu.
// `preview` is dereferenced without a check, so both contextMenuFor methods return early on null
// before coming here. `toasts` is handed over as a raw pointer, while the shared pointer that owns
// it stays in the view's options.
QMenu *buildMenu(const BrowserModeOptions &options, Recordings::Preview *preview, bool selectionMode,
                 std::function<void()> editTitle, QWidget *parent)
{
    NotesList::RecordingRowContextMenu menu;
    menu.recordingsModel = options.recordingsModel;
    menu.folders = options.folders ? options.folders->folders() : QList<Authorized::Folder>();
    menu.preview = preview;
    menu.isSelectionMode = selectionMode;
    // The callback for entering bulk selection stays unset while the recording is still being
    // processed, or when the list gave no handler.
    if (!preview->isEffectivelyProcessing() && options.onEnterSelectionMode) {
        // The id and the handler are copied into the lambda, so a later choice from the menu
        // depends neither on the preview still existing nor on the `options` reference.
        const QString id = preview->id();
        auto enter = options.onEnterSelectionMode;
        menu.onEnterSelectionMode = [enter, id] { enter(id); };
    }
    menu.onEditTitle = std::move(editTitle);
    menu.confirmDelete = options.confirmDelete;
    menu.toasts = options.toasts.get();
    return menu.build(parent);
}

void editTitleOf(const BrowserModeOptions &options, Recordings::Preview *preview, QWidget *parent)
{
    if (!preview)
        return;
    // Asking for a title can keep a dialog open for a while, and the recording may be deleted in
    // the meantime. The raw pointer must not be used after the question returns, only the guard.
    QPointer<Recordings::Preview> guard(preview);
    const std::optional<QString> typed = options.askTitle ? options.askTitle(parent, preview->title())
                                                          : EditTitleSheet::ask(parent, preview->title());
    // A cancelled question gives no value and saves nothing. An empty string is a value, so it
    // does go on to saveEditedTitle.
    if (!typed || !guard)
        return;
    saveEditedTitle(options.recordingsModel, guard->id(), *typed);
}

} // namespace recording_browser_modes

using namespace recording_browser_modes;

QString tileGroupTitle(const Recordings::DateCategory &category)
{
    // The three recent kinds have fixed titles. A kind without a case of its own leaves the switch
    // and gets the category's text, as otherMonth does.
    switch (category.kind()) {
    case Recordings::DateCategory::Kind::thisWeek:
        return QStringLiteral("This Week");
    case Recordings::DateCategory::Kind::lastWeek:
        return QStringLiteral("Last Week");
    case Recordings::DateCategory::Kind::thisMonth:
        return QStringLiteral("This Month");
    case Recordings::DateCategory::Kind::otherMonth:
        break;
    }
    return category.text();
}

void saveEditedTitle(Recordings::Model *model, const QString &recordingId, const QString &title)
{
    // The model is optional, and the event below is recorded with or without it.
    if (model)
        model->updateTitle(recordingId, title);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"),
                                                {{QStringLiteral("meta.info"), QStringLiteral("Save Edited Title")},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.4.0")},
                                                 {QStringLiteral("feature"), QStringLiteral("recording_edit")},
                                                 {QStringLiteral("screen"), QStringLiteral("recordings")},
                                                 {QStringLiteral("placement"), QStringLiteral("recordings")},
                                                 {QStringLiteral("action"), QStringLiteral("edit")},
                                                 {QStringLiteral("recording_id"), recordingId},
                                                 {QStringLiteral("metadata"), QStringLiteral("title")}}));
}

// ---- Tiles --------------------------------------------------------------------------------------

RecordingTilesView::RecordingTilesView(BrowserModeOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("recordingTiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks capture `this`, which holds because the grid is created as a child of this
    // view and goes with it. They look the preview up at call time instead of keeping a pointer,
    // so an index whose recording has gone paints nothing and opens no menu.
    m_grid = new TileGrid(
            {.paintTile =
                     [this](QPainter *p, const QRectF &rect, int group, int index, const TileGrid::TileState &state) {
                         if (Recordings::Preview *preview = previewAt(group, index)) {
                             p->save();
                             // A tile being removed squashes to a line and shrinks away.
                             CrtShutdownEffect::drawPainted(
                                     *p, rect, m_collapse.value(preview->id(), 0.0), [&](QPainter &painter) {
                                         // Hover travels twice: `state.hovered` as a plain yes or
                                         // no in the flags, and `state.hover` as a fraction in the
                                         // looks, which is what the fill and the star's opacity
                                         // are mixed from.
                                         paintTile(painter, rect, *preview, flagsFor(*preview, state.hovered),
                                                   Theme::isDark(), looksFor(*preview, state.hover));
                                     });
                             p->restore();
                         }
                     },
             .onTileClicked = [this](int group, int index, QPoint at, Qt::MouseButton button) { clicked(group, index, at, button); },
             .onTileContextMenu =
                     [this](int group, int index, QPoint global) {
                         // popup() returns while the menu is still open, so the menu cannot be
                         // deleted here. WA_DeleteOnClose frees it once it closes, which settles
                         // the ownership that contextMenuFor passes to its caller.
                         if (QMenu *menu = contextMenuFor(previewAt(group, index))) {
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(global);
                         }
                     }},
            this);
    layout->addWidget(m_grid);
    // The tile of the recording opened fades into its selected look as the one before fades out;
    // only those two are repainted.
    m_selectionFade = new TileFade(
            selectionFadeSeconds, [this](const QString &id) { m_grid->updateTile(id); }, this);
    if (m_options.router) {
        // The signal reports changes only, so a recording already open when the view is created
        // has to be read here. Without this its tile would stay unmarked until another one is
        // opened.
        m_selectionFade->setTarget(m_options.router->selectedRecordingId(), false);
        connect(m_options.router, &Router::selectedRecordingIdChanged, this,
                [this] { m_selectionFade->setTarget(m_options.router->selectedRecordingId()); });
    }
}

// Gives null both for an index outside the groups and for a recording deleted since setGroups,
// because the stored QPointer has then become null. Callers have to check the result.
Recordings::Preview *RecordingTilesView::previewAt(int group, int index) const
{
    if (group < 0 || group >= m_groups.size() || index < 0 || index >= m_groups.at(group).second.size())
        return nullptr;
    return m_groups.at(group).second.at(index);
}

CardFlags RecordingTilesView::flagsFor(const Recordings::Preview &preview, bool hovered) const
{
    // Without a router, or with nothing open, `open` is empty, and an empty optional never equals
    // an id, so no tile counts as selected. In bulk selection the open recording is not marked
    // either; the ticks take over.
    const std::optional<QString> open = m_options.router ? m_options.router->selectedRecordingId() : std::nullopt;
    return {.selected = !m_selectionMode && open == preview.id(),
            .selectionMode = m_selectionMode,
            .bulkSelected = m_selected.contains(preview.id()),
            .hovered = hovered};
}

// The continuous counterpart of flagsFor: `selected` is how far the fade has come for this
// recording. In bulk selection it is forced to 0, in step with the flag, whatever the fade is
// doing.
CardLooks RecordingTilesView::looksFor(const Recordings::Preview &preview, double hover) const
{
    return {.hover = hover, .selected = m_selectionMode ? 0.0 : m_selectionFade->amount(preview.id())};
}

void RecordingTilesView::setGroups(const Recordings::PreviewGroups &groups)
{
    // The old previews are disconnected before `m_groups` is replaced, while they can still be
    // reached. A recording present in both the old and the new groups would otherwise be connected
    // twice and repaint twice for one change.
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            if (preview) {
                disconnect(preview, nullptr, m_grid->viewport(), nullptr);
                disconnect(preview, nullptr, this, nullptr);
            }
        }
    }
    m_groups = groups;
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            if (!preview)
                continue;
            // Any of these changes alters what a tile shows, so they all lead to a repaint of the
            // viewport. QWidget::update is overloaded, and qOverload<> picks the version without
            // arguments.
            for (auto signal : {&Recordings::Preview::starredChanged, &Recordings::Preview::titleChanged,
                                &Recordings::Preview::progressChanged, &Recordings::Preview::isEffectivelyProcessingChanged,
                                &Recordings::Preview::tagsChanged})
                connect(preview, signal, m_grid->viewport(), qOverload<>(&QWidget::update));
            // This signal gets a second connection, because the end or start of processing must
            // also switch the ticker on or off, not just repaint once.
            connect(preview, &Recordings::Preview::isEffectivelyProcessingChanged, this,
                    &RecordingTilesView::updateAnalysingTick);
        }
    }
    // Recordings may already be processing when they arrive, and no signal is sent for that, so
    // the ticker is settled once by hand.
    updateAnalysingTick();
    pushInputs();
}

void RecordingTilesView::updateAnalysingTick()
{
    // One processing recording is enough to keep the viewport on the ticker, and it is taken off
    // when the last one has finished. Deleted recordings count as not processing.
    bool analysing = false;
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews)
            analysing = analysing || (preview && preview->isEffectivelyProcessing());
    }
    DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::analysingBorder);
    if (analysing)
        ticker.attach(m_grid->viewport());
    else
        ticker.detach(m_grid->viewport());
}

void RecordingTilesView::setSelection(bool isSelectionMode, QSet<QString> selectedIDs)
{
    m_selectionMode = isSelectionMode;
    m_selected = std::move(selectedIDs);
    m_grid->viewport()->update();
}

void RecordingTilesView::setCollapsingIDs(QSet<QString> ids)
{
    // Setting the same ids again returns here, so a repeated update of the list does not start the
    // animation over.
    if (ids == m_collapsing)
        return;
    m_collapsing = std::move(ids);
    // The repaint callback holds a guarded pointer, since the animation may still call it when the
    // viewport has gone. The progress lands in `m_collapse`, which the paint callback reads with 0
    // for ids it does not find.
    QPointer<QWidget> viewport(m_grid->viewport());
    CrtShutdownEffect::animateCollapse(this, m_collapse, m_collapsing, [viewport] {
        if (viewport)
            viewport->update();
    });
}

void RecordingTilesView::setRestoreTargetID(std::optional<QString> id)
{
    m_restore = std::move(id);
    pushInputs();
}

void RecordingTilesView::setOnUserRest(std::function<void(const QString &)> onUserRest)
{
    m_onUserRest = std::move(onUserRest);
    pushInputs();
}

// Rebuilds the complete inputs from the stored fields. Each setter for something the grid needs
// stores its value and calls this, so changing the restore target, for example, sends the groups
// and the rest callback along unchanged.
void RecordingTilesView::pushInputs()
{
    TileGridEngine::Inputs inputs;
    for (const auto &[category, previews] : m_groups) {
        TileGridEngine::Group group{tileGroupTitle(category), {}};
        group.ids.reserve(previews.size());
        // A deleted recording keeps its place with an empty id. Skipping it would shift the later
        // tiles: with [A, deleted, C] the grid would report index 1 for C, while previewAt(group,
        // 1) finds the deleted one.
        for (const QPointer<Recordings::Preview> &preview : previews)
            group.ids.append(preview ? preview->id() : QString());
        inputs.groups.append(std::move(group));
    }
    inputs.restsOnCurrent = false;
    inputs.cardHeight = cardHeight;
    inputs.restoreTargetID = m_restore;
    inputs.onUserRest = m_onUserRest;
    m_grid->setInputs(std::move(inputs));
}

void RecordingTilesView::clicked(int group, int index, QPoint inTile, Qt::MouseButton button)
{
    Recordings::Preview *preview = previewAt(group, index);
    if (!preview || button != Qt::LeftButton)
        return;
    // `inTile` counts from the tile's own corner, so the tile's size is placed at the origin
    // before the star's place is worked out. On a tile 300 wide the star spans x 272 to 288 and y
    // 12 to 28. The 4 points added on each side make the clickable zone 268 to 292 by 8 to 32.
    const QRectF tile(QPointF(0, 0), m_grid->tileRect(group, index).size());
    if (!m_selectionMode && tileStarRect(tile).adjusted(-4, -4, 4, 4).contains(inTile)) {
        // An unstarred star is painted only through hover or selection, so a click on its corner
        // should not toggle something the user does not see. When none of the three conditions
        // holds, the click goes on to open the recording. Hover is taken from the live cursor
        // position, hence the `false` given to flagsFor.
        const bool visible = preview->starred() || m_grid->tileAt(m_grid->viewport()->mapFromGlobal(QCursor::pos()))
                || flagsFor(*preview, false).selected;
        if (visible) {
            toggleStar(*preview, m_options.recordingsModel, m_grid->viewport());
            m_grid->viewport()->update();
            return;
        }
    }
    if (m_selectionMode) {
        if (m_options.onToggleSelection)
            m_options.onToggleSelection(preview->id());
    } else if (m_options.onOpen) {
        m_options.onOpen(preview->id());
    }
}

QMenu *RecordingTilesView::contextMenuFor(Recordings::Preview *preview)
{
    if (!preview)
        return nullptr;
    // The menu can stay open longer than the recording exists. The guard then passes null to
    // editTitle, which does nothing.
    QPointer<Recordings::Preview> guard(preview);
    return buildMenu(m_options, preview, m_selectionMode, [this, guard] { editTitle(guard); }, this);
}

void RecordingTilesView::editTitle(Recordings::Preview *preview)
{
    editTitleOf(m_options, preview, this);
}

// ---- Timeline -----------------------------------------------------------------------------------

RecordingTimelineView::RecordingTimelineView(BrowserModeOptions options, DayDigestModel *digest, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_digest(digest)
{
    setObjectName(QStringLiteral("recordingTimeline"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As with the grid, the rail is a child of this view, so its callbacks may capture `this`.
    // Rows are addressed by one running index instead of a group and an index.
    m_rail = new TimelineRail(
            {.newestFirst = true,
             .restsOnToday = false,
             .pastDaysOpacity = std::nullopt,
             .rowHeight =
                     [this](int index, double) {
                         // A row whose recording has gone still needs some height for the layout,
                         // and 40 stands in for it.
                         const Recordings::Preview *preview = previewAt(index);
                         return preview ? timelineRowHeight(*preview) : 40.0;
                     },
             .paintRow =
                     [this](QPainter *p, const QRectF &rect, int index, bool hovered) {
                         if (const Recordings::Preview *preview = previewAt(index))
                             paintTimelineRow(*p, rect, *preview, flagsFor(*preview, hovered), Theme::isDark());
                     },
             .onRowClicked =
                     [this](int index, QPoint inRow) {
                         Recordings::Preview *preview = previewAt(index);
                         if (!preview)
                             return;
                         // The same origin shift as for tiles. On a row 400 wide the star spans x
                         // 374 to 390 and y 11 to 27, so the zone is 370 to 394 by 7 to 31.
                         const QRectF row(QPointF(0, 0), m_rail->rowRect(index).size());
                         if (!m_selectionMode && timelineStarRect(row).adjusted(-4, -4, 4, 4).contains(inRow)) {
                             toggleStar(*preview, m_options.recordingsModel, m_rail->viewport());
                             m_rail->viewport()->update();
                             return;
                         }
                         if (m_selectionMode) {
                             if (m_options.onToggleSelection)
                                 m_options.onToggleSelection(preview->id());
                         } else if (m_options.onOpen) {
                             m_options.onOpen(preview->id());
                         }
                     },
             .onRowContextMenu =
                     [this](int index, QPoint global) {
                         if (QMenu *menu = contextMenuFor(previewAt(index))) {
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(global);
                         }
                     }},
            this);
    layout->addWidget(m_rail);
    // Rows have no selection fade, so a change of the open recording simply repaints the whole
    // viewport and flagsFor does the rest.
    if (m_options.router)
        connect(m_options.router, &Router::selectedRecordingIdChanged, m_rail->viewport(), qOverload<>(&QWidget::update));
}

Recordings::Preview *RecordingTimelineView::previewAt(int index) const
{
    return index >= 0 && index < m_previews.size() ? m_previews.at(index).data() : nullptr;
}

CardFlags RecordingTimelineView::flagsFor(const Recordings::Preview &preview, bool hovered) const
{
    // An empty `open` equals no id, so without a router no row is marked as open.
    const std::optional<QString> open = m_options.router ? m_options.router->selectedRecordingId() : std::nullopt;
    return {.selected = !m_selectionMode && open == preview.id(),
            .selectionMode = m_selectionMode,
            .bulkSelected = m_selected.contains(preview.id()),
            .hovered = hovered};
}

void RecordingTimelineView::setContent(const Recordings::PreviewGroups &groups, bool isDigestVisible,
                                       std::optional<QDateTime> anchorDayOverride,
                                       std::function<void(const QDateTime &)> onUserRest)
{
    m_groups = groups;
    m_digestVisible = isDigestVisible;
    m_anchor = std::move(anchorDayOverride);
    m_onUserRest = std::move(onUserRest);
    // Disconnecting goes by the flat list, because `m_groups` already holds the new content at
    // this point. It has to come before the list is cleared.
    for (const QPointer<Recordings::Preview> &preview : m_previews) {
        if (preview) {
            disconnect(preview, nullptr, m_rail->viewport(), nullptr);
            disconnect(preview, nullptr, this, nullptr);
        }
    }
    m_previews.clear();
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            // Deleted recordings are dropped here, unlike in the tiles. That keeps the indices
            // right because push() builds its items from this same flat list. With groups of 2 and
            // 3 live recordings the rows run from 0 to 4, and row 2 is the first of the second
            // group.
            if (!preview)
                continue;
            m_previews.append(preview);
            for (auto signal : {&Recordings::Preview::starredChanged, &Recordings::Preview::titleChanged,
                                &Recordings::Preview::progressChanged, &Recordings::Preview::isEffectivelyProcessingChanged,
                                &Recordings::Preview::tagsChanged})
                connect(preview, signal, m_rail->viewport(), qOverload<>(&QWidget::update));
            connect(preview, &Recordings::Preview::isEffectivelyProcessingChanged, this,
                    &RecordingTimelineView::updateAnalysingTick);
        }
    }
    // Both calls read `m_previews`, so they have to follow the loop that fills it.
    updateAnalysingTick();
    push();
}

void RecordingTimelineView::updateAnalysingTick()
{
    const bool analysing = std::any_of(m_previews.cbegin(), m_previews.cend(), [](const QPointer<Recordings::Preview> &p) {
        return p && p->isEffectivelyProcessing();
    });
    DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::analysingBorder);
    if (analysing)
        ticker.attach(m_rail->viewport());
    else
        ticker.detach(m_rail->viewport());
}

void RecordingTimelineView::setSelection(bool isSelectionMode, QSet<QString> selectedIDs)
{
    m_selectionMode = isSelectionMode;
    m_selected = std::move(selectedIDs);
    m_rail->viewport()->update();
}

// Relies on being called straight after setContent has refilled `m_previews` with live recordings,
// which is why the entries are dereferenced without a check. A call at another time would have to
// test them first.
void RecordingTimelineView::push()
{
    QList<TimelineRail::Item> items;
    items.reserve(m_previews.size());
    for (const QPointer<Recordings::Preview> &preview : m_previews)
        items.append({preview->id(), preview->date()});
    TimelineRailEngine::Inputs callbacks;
    callbacks.anchorDayOverride = m_anchor;
    callbacks.onUserRest = m_onUserRest;
    // With the digest hidden the callback stays empty, so scrolling the rail does not gather
    // recordings for it.
    if (m_digestVisible)
        callbacks.onFocusedDayChange = [this](const QDateTime &day) { feedDigest(day); };
    m_rail->setItems(std::move(items), std::move(callbacks));
    // New recordings of the day shown (one finished, one deleted) refresh the digest; the model
    // itself ignores an unchanged day.
    if (m_digestVisible && m_digest && m_digest->day())
        updateDigest(*m_digest->day());
}

// Reached when the focused day changes, and stops if the digest already has that day. push() goes
// to updateDigest directly, because there the day is the same while its recordings may have
// changed.
void RecordingTimelineView::feedDigest(const QDateTime &day)
{
    if (!m_digest || (m_digest->day() && *m_digest->day() == day))
        return;
    updateDigest(day);
}

void RecordingTimelineView::updateDigest(const QDateTime &day)
{
    QList<Recordings::Preview *> ofDay;
    for (const QPointer<Recordings::Preview> &preview : m_previews) {
        // Days are compared as local calendar dates. A recording stamped 23:30 UTC on the 4th
        // belongs to the 5th for a user two hours ahead of UTC. Comparing the stored dates
        // directly would put it under the wrong day.
        if (preview && preview->date().toLocalTime().date() == day.toLocalTime().date())
            ofDay.append(preview);
    }
    // `m_digest` is not checked here; both callers test it first.
    m_digest->update(day, ofDay, DayDigestModel::loaderFor(m_options.recordingsModel));
}

QMenu *RecordingTimelineView::contextMenuFor(Recordings::Preview *preview)
{
    if (!preview)
        return nullptr;
    QPointer<Recordings::Preview> guard(preview);
    // The edit-title entry opens the same dialog as the tiles'.
    return buildMenu(m_options, preview, m_selectionMode, [this, guard] { editTitleOf(m_options, guard, this); }, this);
}

} // namespace murvane::Tiles
