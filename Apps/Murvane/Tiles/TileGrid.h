// A grouped grid of fixed-height tiles in adaptive columns (at least 260 points wide, 12 apart),
// each group under a title header that stays pinned while its section scrolls, and one footer
// after the last group. Only the tiles on screen are painted (the owner paints each); the layout
// is arithmetic, so the positioning engine can aim at tiles never drawn.
#pragma once

#include "Murvane/Tiles/ScrollAnimation.h"
#include "Murvane/Tiles/TileGridEngine.h"

#include "Murvane/Tiles/EngineScrollArea.h"
#include "Murvane/Tiles/TileFade.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class TileGrid : public EngineScrollArea
{
    Q_OBJECT
public:
    struct TileState
    {
        bool hovered = false;
        // How far the hover look has faded in (0 … 1); it follows `hovered` in 0.12 s.
        double hover = 0;
    };
    struct Options
    {
        // Paints tile `index` of group `group` into `rect` (already clipped to it).
        std::function<void(QPainter *, const QRectF &rect, int group, int index, const TileState &)> paintTile;
        std::function<void(int group, int index, QPoint positionInTile, Qt::MouseButton)> onTileClicked;
        std::function<void(int group, int index, QPoint globalPosition)> onTileContextMenu;
    };

    // The ease-in-out of a tile's hover look as the pointer comes and goes.
    static constexpr double hoverFadeSeconds = 0.12;

    explicit TileGrid(Options options, QWidget *parent = nullptr);

    TileGridEngine *engine() const { return m_engine; }
    // New inputs; a change of the number of groups runs a pass (not the first time).
    void setInputs(TileGridEngine::Inputs inputs);
    // The view after the last group (owned by the grid), or none.
    void setFooter(QWidget *footer);
    // Every change of the counter is one request for an animated jump to the current group.
    void setJumpToCurrentRequest(quint64 request);

    // Geometry of the arithmetic layout, in content coordinates.
    QRectF tileRect(int group, int index) const;
    QRectF headerRect(int group) const;
    // Repaints the tile with this id where it is on screen (nothing when it is not shown).
    void updateTile(const QString &id);
    std::optional<std::pair<int, int>> tileAt(QPoint viewportPosition) const;
    // The scroll targets at least 1 % visible, top to bottom (headers and tiles).
    QStringList visibleTargets() const;
    double offset() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void userScrolls() override;
    void hoverMoved(std::optional<QPoint> at) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    void offsetChanged(int value);
    void reportVisibleTargets();
    double contentBottom() const;

    Options m_options;
    TileGridEngine *m_engine;
    ScrollAnimation *m_scroll;
    std::optional<std::pair<int, int>> m_hovered;
    TileFade *m_hoverFade;
    // Where each id sits (group, index), for repainting one tile.
    QHash<QString, std::pair<int, int>> m_places;
    quint64 m_jumpRequest = 0;
    int m_lastOffset = 0;
    QStringList m_visibleTargets;
    bool m_shown = false;
};

} // namespace murvane::Tiles
