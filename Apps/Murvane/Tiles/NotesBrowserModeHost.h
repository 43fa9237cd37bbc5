// The notes list's tiles and timeline modes in one place: the mode the router holds (list shows
// the list's own rows), the day digest beside them when it fits and the user wants it, and the
// remembered scroll place (a recording for the tiles, its day for the timeline).
#pragma once

#include "Murvane/Tiles/RecordingBrowserModes.h"

#include "MurvaneNavigation/Destination.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace murvane::Recordings {
class ViewModel;
}

namespace murvane::Tiles {

class DayDigestRail;
class NotesViewModeCycleButton;
class SideRailHost;

class NotesBrowserModeHost : public QWidget
{
    Q_OBJECT
public:
    // Whether the digest is wanted (standard preferences; true when absent).
    static inline const QString digestVisibleKey = QStringLiteral("notes.timeline.digest.visible");

    NotesBrowserModeHost(BrowserModeOptions options, Recordings::ViewModel *viewModel, QWidget *parent = nullptr);

    NotesViewMode mode() const;
    // Whether this host shows (tiles or timeline) instead of the list's rows.
    bool showsMode() const { return mode() != NotesViewMode::list; }
    void setContent(const Recordings::PreviewGroups &groups, bool isSelectionMode, const QSet<QString> &selected);
    void syncMode();
    // The recordings folding away into a merge (the tiles fade them).
    void setCollapsingIDs(const QSet<QString> &ids);
    // Gives the tile grid and the timeline rail each a footer of their own, made by `make` (they own
    // it and drop the one before).
    void setFooter(const std::function<QWidget *()> &make);
    // The scroll area of the mode shown: the tile grid or the timeline rail; none in list mode.
    EngineScrollArea *shownArea() const;

    // The toolbar's cycle button (the list places it). `onChange` hears each switch the button
    // makes (the place showing it records its event).
    NotesViewModeCycleButton *makeCycleButton(QWidget *parent, std::function<void(NotesViewMode)> onChange = {});
    static bool isDigestWanted();
    // The stored wish to see the digest changed (the list's digest toggle): the rail follows it.
    void syncDigest();

    DayDigestModel *digest() const { return m_digest; }
    RecordingTilesView *tiles() const { return m_tiles; }
    RecordingTimelineView *timeline() const { return m_timeline; }

Q_SIGNALS:
    void modeChanged();

private:
    void push();
    void feedTilesDigest();
    std::optional<QDateTime> anchorDay() const;

    BrowserModeOptions m_options;
    QPointer<Recordings::ViewModel> m_viewModel;
    DayDigestModel *m_digest;
    SideRailHost *m_host;
    QWidget *m_stackHolder;
    QStackedLayout *m_stack;
    RecordingTilesView *m_tiles;
    RecordingTimelineView *m_timeline;
    DayDigestRail *m_rail;
    Recordings::PreviewGroups m_groups;
    bool m_selectionMode = false;
    QSet<QString> m_selected;
};

} // namespace murvane::Tiles
