// The notes browser's two visual modes over the recordings the list already holds, grouped by date:
// `RecordingTilesView` (a tile grid, one tile per recording, 172 points high) and
// `RecordingTimelineView` (a rail of days, newest first, feeding the day digest with the focused
// day). Both open a recording on a click, tick it in bulk selection, offer the card's context menu
// and its edit-title dialog, and leave positioning to their engines.
#pragma once

#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Tiles/DayDigestModel.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TimelineRail.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QMenu;

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class Router;
class FoldersViewModel;
namespace Recordings {
class Model;
class ToastPresenter;
} // namespace Recordings
} // namespace murvane

namespace murvane::Tiles {

// What both modes are given by the list.
struct BrowserModeOptions
{
    Router *router = nullptr;
    Recordings::Model *recordingsModel = nullptr;
    FoldersViewModel *folders = nullptr;
    std::shared_ptr<Recordings::ToastPresenter> toasts;
    std::function<void(const QString &id)> onOpen;
    std::function<void(const QString &id)> onToggleSelection;
    std::function<void(const QString &id)> onEnterSelectionMode;
    // Asks for a new title starting from the current one; nothing when cancelled (a dialog by default).
    std::function<std::optional<QString>(QWidget *parent, const QString &current)> askTitle;
    // Asks before a deletion from the context menu; true to delete.
    std::function<bool()> confirmDelete;
};

// The tiles' group titles: "This Week", "Last Week", "This Month", or the month's own title.
QString tileGroupTitle(const Recordings::DateCategory &category);

// Saves an edited title as typed and records "Save Edited Title" (the tiles' and the timeline's
// dialog).
void saveEditedTitle(Recordings::Model *model, const QString &recordingId, const QString &title);

class RecordingTilesView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double cardHeight = 172;
    // The ease-in-out of a tile's selection look when another recording opens.
    static constexpr double selectionFadeSeconds = 0.12;

    explicit RecordingTilesView(BrowserModeOptions options, QWidget *parent = nullptr);

    void setGroups(const Recordings::PreviewGroups &groups);
    void setSelection(bool isSelectionMode, QSet<QString> selectedIDs);
    void setCollapsingIDs(QSet<QString> ids);
    void setRestoreTargetID(std::optional<QString> id);
    void setOnUserRest(std::function<void(const QString &)> onUserRest);

    TileGrid *grid() const { return m_grid; }
    Recordings::Preview *previewAt(int group, int index) const;
    CardFlags flagsFor(const Recordings::Preview &preview, bool hovered) const;
    // The tile's looks with its hover look `hover` of the way in.
    CardLooks looksFor(const Recordings::Preview &preview, double hover) const;
    // The context menu of a recording's tile; the caller owns it.
    QMenu *contextMenuFor(Recordings::Preview *preview);
    void editTitle(Recordings::Preview *preview);

private:
    void pushInputs();
    void clicked(int group, int index, QPoint inTile, Qt::MouseButton button);
    // Repaints the tiles at the border's pace while any of them is being analysed.
    void updateAnalysingTick();

    BrowserModeOptions m_options;
    TileGrid *m_grid;
    TileFade *m_selectionFade;
    Recordings::PreviewGroups m_groups;
    bool m_selectionMode = false;
    QSet<QString> m_selected;
    QSet<QString> m_collapsing;
    // How far each tile being removed (or coming back) has folded away: 0 untouched, 1 gone.
    QHash<QString, double> m_collapse;
    std::optional<QString> m_restore;
    std::function<void(const QString &)> m_onUserRest;
};

class RecordingTimelineView : public QWidget
{
    Q_OBJECT
public:
    RecordingTimelineView(BrowserModeOptions options, DayDigestModel *digest, QWidget *parent = nullptr);

    // The groups, the digest's visibility, the day to open at and the rest callback.
    void setContent(const Recordings::PreviewGroups &groups, bool isDigestVisible,
                    std::optional<QDateTime> anchorDayOverride, std::function<void(const QDateTime &)> onUserRest);
    void setSelection(bool isSelectionMode, QSet<QString> selectedIDs);

    TimelineRail *rail() const { return m_rail; }
    Recordings::Preview *previewAt(int index) const;
    CardFlags flagsFor(const Recordings::Preview &preview, bool hovered) const;
    QMenu *contextMenuFor(Recordings::Preview *preview);
    // The digest feeder: the focused day and that day's recordings, unless the digest shows it.
    void feedDigest(const QDateTime &day);

private:
    void push();
    void updateDigest(const QDateTime &day);
    // The rail repaints on the decorations' clock while a recording on it is analysed.
    void updateAnalysingTick();

    BrowserModeOptions m_options;
    QPointer<DayDigestModel> m_digest;
    TimelineRail *m_rail;
    QList<QPointer<Recordings::Preview>> m_previews;
    Recordings::PreviewGroups m_groups;
    bool m_digestVisible = false;
    std::optional<QDateTime> m_anchor;
    std::function<void(const QDateTime &)> m_onUserRest;
    bool m_selectionMode = false;
    QSet<QString> m_selected;
};

} // namespace murvane::Tiles
