// What a recording's tile and timeline row share: the star toggle, the status-or-counts line and the
// language badge, and the painters of the tile and the row. Both modes show a recording the same way.
#pragma once

#include "Murvane/Recordings/RecordingPreview.h"

#include <QPainter>
#include <QRectF>
#include <limits>

class QWidget;

#include <optional>

namespace murvane::Recordings {
class Model;
}

namespace murvane::Tiles {

struct CardFlags
{
    bool selected = false;      // open in the detail column (never while selecting)
    bool selectionMode = false; // bulk selection is on
    bool bulkSelected = false;
    bool hovered = false;
};

// How far a tile's hover and selection looks have come in (0 … 1): the tile eases between its
// fills, its outlines and its star's visibility as they change.
struct CardLooks
{
    double hover = 0;
    double selected = 0;
    static CardLooks of(const CardFlags &flags) { return {flags.hovered ? 1.0 : 0.0, flags.selected ? 1.0 : 0.0}; }
};

// The star's opacity: 1 when starred, else how far it is asked to show (0 … 1).
double starOpacity(bool starred, double shown);
// Flips the star at once and hands the new value to the recordings model. The drawn star follows
// on a spring (response 0.25 s, damping 0.8) and bounces, repainting `view` as it goes.
void toggleStar(Recordings::Preview &preview, Recordings::Model *model, QWidget *view = nullptr);

// A star being flipped: how filled it is drawn (0 outline … 1 filled, on its spring) and its
// bounce's scale. Stars at rest have none.
struct StarLook
{
    double filled = 0;
    double scale = 1;
};
std::optional<StarLook> starLook(const QString &recordingId);
inline constexpr double starSpringResponse = 0.25;
inline constexpr double starSpringDamping = 0.8;

// The card's fill by the first rule that holds: bulk-selected, selected, hovered, plain.
QColor cardFill(const CardFlags &flags, bool dark);
QColor cardOutline(const CardFlags &flags, bool dark);
// The same part of the way between the looks (a bulk-selected card keeps its fill).
QColor cardFill(const CardFlags &flags, const CardLooks &looks, bool dark);
QColor cardOutline(const CardLooks &looks, bool dark);

// Paints the status line from `left` (vertically centred on `centreY`); returns its width.
// Within `maxWidth` a text that does not fit ends in an ellipsis, and the action count goes before
// the topic count.
double paintMetaLine(QPainter &p, double left, double centreY, const Recordings::Preview &preview, bool dark,
                     double maxWidth = std::numeric_limits<double>::infinity());
double metaLineWidth(const Recordings::Preview &preview);
// Paints the badge ending at `right`; returns its width (0 without a language).
double paintLanguageBadge(QPainter &p, double right, double centreY, const std::optional<QString> &lang, bool dark);
void paintStar(QPainter &p, const QRectF &rect, bool starred, double opacity, bool dark,
               const std::optional<StarLook> &look = std::nullopt);
void paintCheckbox(QPainter &p, const QRectF &rect, bool on, bool dark);
// Paints a tag chip from `left`; returns its width.
double paintTag(QPainter &p, double left, double centreY, const QString &tag, bool dark);

// While one lives, the texts a card's painters draw (a tile's, a timeline row's, a template card's,
// the tags) read over the card's fill (laid over the grid's background): each ink is moved just as far
// from it as it needs to read (a selected card's tint, a faint count or badge).
class CardGround
{
public:
    CardGround(const QColor &fill, bool dark);
    ~CardGround();
    CardGround(const CardGround &) = delete;
    CardGround &operator=(const CardGround &) = delete;
};
// `ink` as it reads over the card of the CardGround that lives (itself outside one).
QColor readableOverCard(const QColor &ink);

// The tile: title, date and duration, two tags and "+N", the summary, the status line and badge;
// its looks are those of the flags unless given.
void paintTile(QPainter &p, const QRectF &rect, const Recordings::Preview &preview, const CardFlags &flags, bool dark,
               const std::optional<CardLooks> &looks = std::nullopt);
// Where the star (or the checkbox) sits in a tile.
QRectF tileStarRect(const QRectF &tile);
// The timeline row: time, title with the status line, the duration line, tags, badge and star.
void paintTimelineRow(QPainter &p, const QRectF &rect, const Recordings::Preview &preview, const CardFlags &flags,
                      bool dark);
double timelineRowHeight(const Recordings::Preview &preview);
QRectF timelineStarRect(const QRectF &row);
// How the timeline row's title and status line share the `room` between the time and the tags (8
// points apart): the status line takes its width up to half of it, the title the rest; a title
// shorter than its part leaves the rest to the status line. The widths given to each, in points.
struct TimelineTitleLine
{
    double title = 0;
    double meta = 0;
};
TimelineTitleLine timelineTitleLine(double room, double titleWidth, double metaWidth);

// "Mar 4, 2026" in the user's locale (the tiles' medium date).
QString tileDate(const QDateTime &date);

} // namespace murvane::Tiles
