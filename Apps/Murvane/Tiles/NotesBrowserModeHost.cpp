/*
 * Keeps the groups and the selection and hands them to whichever of two stacked views the mode
 * calls for. New content, a mode change, the digest toggle and the side host's fits callback all
 * lead to push, which reads the mode and the stored wish afresh. The scroll place goes both ways
 * through the view model's savedScrollTargetID: callbacks from the views write it, and push passes
 * it back, as an id to the tiles and as a day to the timeline.
 */
#include "Murvane/Tiles/NotesBrowserModeHost.h"

#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Tiles/DayDigestRail.h"
#include "Murvane/Tiles/NotesViewModeCycleButton.h"
#include "Murvane/Tiles/SideRailHost.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace murvane::Tiles {

NotesBrowserModeHost::NotesBrowserModeHost(BrowserModeOptions options, Recordings::ViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_viewModel(viewModel)
    , m_digest(new DayDigestModel(this))
{
    setObjectName(QStringLiteral("notesBrowserModes"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host = new SideRailHost(this);
    layout->addWidget(m_host);
    m_stackHolder = new QWidget;
    m_stack = new QStackedLayout(m_stackHolder);
    m_tiles = new RecordingTilesView(m_options, m_stackHolder);
    m_timeline = new RecordingTimelineView(m_options, m_digest, m_stackHolder);
    m_stack->addWidget(m_tiles);
    m_stack->addWidget(m_timeline);
    m_host->setContent(m_stackHolder);
    m_rail = new DayDigestRail(m_digest, &Recordings::CompletedActionStore::shared());
    m_host->setRail(m_rail);
    // A change in whether the rail fits alters what the timeline is told about the digest, so the
    // content is pushed again. It is set once both views exist, because push uses them.
    m_host->setOnFitsChange([this](bool) { push(); });
    // The callback holds a QPointer, so it does nothing once the view model is gone.
    QPointer<Recordings::ViewModel> vm(m_viewModel);
    m_tiles->setOnUserRest([vm](const QString &id) {
        // Headers are scroll targets too; only a recording is a place to come back to.
        if (vm && !id.startsWith(QStringLiteral("tile-grid-header-")))
            vm->setSavedScrollTargetID(id);
    });
    if (m_options.router)
        connect(m_options.router, &Router::viewModeChanged, this, &NotesBrowserModeHost::syncMode);
    // Sets the first visibility and page while the groups are still empty. Nobody outside can be
    // connected to modeChanged yet, so the owner has to ask for the starting mode.
    syncMode();
}

NotesViewMode NotesBrowserModeHost::mode() const
{
    // Without a router the mode reads as list, which keeps this host hidden.
    return m_options.router ? m_options.router->effectiveViewMode() : NotesViewMode::list;
}

bool NotesBrowserModeHost::isDigestWanted()
{
    const QVariant stored = PreferencesStore::standard().value(digestVisibleKey);
    // Only a value stored as a bool counts. Anything else, even the text "false", is treated like
    // a missing one and reads as true.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

void NotesBrowserModeHost::syncDigest()
{
    push();
}

void NotesBrowserModeHost::setContent(const Recordings::PreviewGroups &groups, bool isSelectionMode, const QSet<QString> &selected)
{
    m_groups = groups;
    m_selectionMode = isSelectionMode;
    m_selected = selected;
    push();
}

void NotesBrowserModeHost::syncMode()
{
    const NotesViewMode current = mode();
    setVisible(current != NotesViewMode::list);
    if (current == NotesViewMode::tiles)
        m_stack->setCurrentWidget(m_tiles);
    else if (current == NotesViewMode::timeline)
        m_stack->setCurrentWidget(m_timeline);
    // Comes after the page switch and before the signal, so listeners to modeChanged find the
    // shown view already filled.
    push();
    Q_EMIT modeChanged();
}

void NotesBrowserModeHost::setCollapsingIDs(const QSet<QString> &ids)
{
    m_tiles->setCollapsingIDs(ids);
}

void NotesBrowserModeHost::setFooter(const std::function<QWidget *()> &make)
{
    // make runs once for each view, because a widget can sit under only one parent.
    m_tiles->grid()->setFooter(make());
    m_timeline->rail()->setFooter(make());
}

EngineScrollArea *NotesBrowserModeHost::shownArea() const
{
    switch (mode()) {
    case NotesViewMode::tiles:
        return m_tiles->grid();
    case NotesViewMode::timeline:
        return m_timeline->rail();
    case NotesViewMode::list:
        break;
    }
    return nullptr;
}

// Turns the saved recording id into the start of that recording's local day, so one made at 14:30
// on 3 May gives the start of 3 May. There is none when no id is saved, the view model is gone or
// the recording is not in the current groups.
std::optional<QDateTime> NotesBrowserModeHost::anchorDay() const
{
    const std::optional<QString> target = m_viewModel ? m_viewModel->savedScrollTargetID() : std::nullopt;
    if (!target)
        return std::nullopt;
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            if (preview && preview->id() == *target)
                return preview->date().toLocalTime().date().startOfDay();
        }
    }
    return std::nullopt;
}

void NotesBrowserModeHost::push()
{
    const NotesViewMode current = mode();
    const bool wanted = isDigestWanted();
    // The digest stands beside the timeline; the tiles only feed it the day of their first recording.
    m_host->setRailVisible(wanted && current == NotesViewMode::timeline);
    // Read after setRailVisible, so that the answer takes in the wish just passed on.
    const bool digestVisible = m_host->showsRail();
    if (current == NotesViewMode::tiles) {
        m_tiles->setSelection(m_selectionMode, m_selected);
        m_tiles->setRestoreTargetID(m_viewModel ? m_viewModel->savedScrollTargetID() : std::nullopt);
        m_tiles->setGroups(m_groups);
        // Needed in this branch only: the timeline was given the same digest model when it was
        // built, and this host does not update it in that mode.
        feedTilesDigest();
    } else if (current == NotesViewMode::timeline) {
        QPointer<Recordings::ViewModel> vm(m_viewModel);
        // The callback keeps its own copy of the groups, so it searches the ones the timeline was
        // filled with even after m_groups is replaced. The entries are QPointers, and recordings
        // deleted since are skipped.
        const Recordings::PreviewGroups groups = m_groups;
        m_timeline->setSelection(m_selectionMode, m_selected);
        m_timeline->setContent(m_groups, digestVisible, anchorDay(), [vm, groups](const QDateTime &day) {
            if (!vm)
                return;
            // The first recording (in group order) of the day the user rests on.
            for (const auto &[category, previews] : groups) {
                for (const QPointer<Recordings::Preview> &preview : previews) {
                    if (preview && preview->date().toLocalTime().date() == day.toLocalTime().date()) {
                        vm->setSavedScrollTargetID(preview->id());
                        return;
                    }
                }
            }
        });
    }
}

// Works in two passes: the first finds the first recording still alive in group order, the second
// gathers that day's recordings from all groups, since one day may be spread over several. With no
// recording left the digest is not touched and keeps its earlier day.
void NotesBrowserModeHost::feedTilesDigest()
{
    // The tiles feed the digest the day of their first recording.
    Recordings::Preview *first = nullptr;
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            if (preview) {
                first = preview;
                break;
            }
        }
        if (first)
            break;
    }
    if (!first)
        return;
    const QDate day = first->date().toLocalTime().date();
    QList<Recordings::Preview *> ofDay;
    for (const auto &[category, previews] : m_groups) {
        for (const QPointer<Recordings::Preview> &preview : previews) {
            // Days are compared in local time: at two hours ahead of UTC, a recording from 23:30
            // UTC on 3 May counts as 4 May.
            if (preview && preview->date().toLocalTime().date() == day)
                ofDay.append(preview);
        }
    }
    m_digest->update(day.startOfDay(), ofDay, DayDigestModel::loaderFor(m_options.recordingsModel));
}

NotesViewModeCycleButton *NotesBrowserModeHost::makeCycleButton(QWidget *parent,
                                                                std::function<void(NotesViewMode)> onChange)
{
    // The button changes the mode in the router alone; this host follows through viewModeChanged,
    // not through onChange.
    return new NotesViewModeCycleButton(m_options.router, std::move(onChange), parent);
}

} // namespace murvane::Tiles
