// Small geometry values the controls share: a set of rectangle corners and the outline that rounds
// only those, insets by writing direction, and the layout metrics that follow the text size.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <qnamespace.h>

namespace murvane {

// Rectangle corners in unflipped coordinates (y grows upward): the bit order (left pair first) is
// kept because table rows store these numbers.
class Corners
{
public:
    constexpr Corners() = default;
    constexpr explicit Corners(qint64 raw) : rawValue(raw & 15) {}

    static const Corners topLeft;     // 1
    static const Corners bottomLeft;  // 2
    static const Corners topRight;    // 4
    static const Corners bottomRight; // 8
    static const Corners all;         // 15

    // Top and bottom exchanged.
    constexpr Corners verticallyMirrored() const
    {
        return Corners(((rawValue & 1) << 1) | ((rawValue & 2) >> 1) | ((rawValue & 4) << 1) | ((rawValue & 8) >> 1));
    }
    constexpr bool contains(Corners other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr Corners operator|(Corners other) const { return Corners(rawValue | other.rawValue); }
    constexpr Corners operator&(Corners other) const { return Corners(rawValue & other.rawValue); }
    friend constexpr bool operator==(Corners, Corners) = default;

    qint64 rawValue = 0;
};

inline constexpr Corners Corners::topLeft{1};
inline constexpr Corners Corners::bottomLeft{2};
inline constexpr Corners Corners::topRight{4};
inline constexpr Corners Corners::bottomRight{8};
inline constexpr Corners Corners::all{15};

// The outline of a rectangle whose chosen corners are rounded. All four: the standard rounded
// rectangle over the rectangle. Otherwise the outline is built at the origin with the rectangle's
// size, each rounded corner spanning twice the radius along both edges (a curve whose control
// points both sit on the corner). The coordinates are unflipped: painting on a widget (y down)
// mirrors the corners, which callers do with verticallyMirrored().
QPainterPath roundedRectPath(const QRectF &rect, qreal cornerRadius, Corners corners);

// Insets by writing direction: leading and trailing become left and right (or right and left).
struct DirectionalEdgeInsets
{
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr DirectionalEdgeInsets uniform(double value) { return {value, value, value, value}; }

    double left(Qt::LayoutDirection direction) const { return direction == Qt::RightToLeft ? trailing : leading; }
    double right(Qt::LayoutDirection direction) const { return direction == Qt::RightToLeft ? leading : trailing; }

    friend constexpr bool operator==(const DirectionalEdgeInsets &, const DirectionalEdgeInsets &) = default;

    static const DirectionalEdgeInsets zero;
    static const DirectionalEdgeInsets all2;
    static const DirectionalEdgeInsets all4;
    static const DirectionalEdgeInsets all6;
    static const DirectionalEdgeInsets all8;
    static const DirectionalEdgeInsets all10;
    static const DirectionalEdgeInsets all12;
    static const DirectionalEdgeInsets all16;
    static const DirectionalEdgeInsets all20;
    static const DirectionalEdgeInsets all24;
};

inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::zero{};
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all2 = uniform(2);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all4 = uniform(4);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all6 = uniform(6);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all8 = uniform(8);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all10 = uniform(10);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all12 = uniform(12);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all16 = uniform(16);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all20 = uniform(20);
inline constexpr DirectionalEdgeInsets DirectionalEdgeInsets::all24 = uniform(24);

// Layout metrics: the text-sized ones are read against the current text size at every read.
namespace LayoutMetrics {
double size48_56_60();
double size22_26_31();
double size18_22_26();
double size16_20_24();
double size32_36_40();
double size24_28_32();
double size40();
double size38();
double size28_30_32();
double size56();
inline double alias32_36_40() { return size32_36_40(); }
inline double alias24_28_32() { return size24_28_32(); }
inline double alias38() { return size38(); }

inline constexpr double width364 = 364;
inline constexpr double width262 = 262;
inline constexpr double width288 = 288;
inline constexpr double width196 = 196;
inline constexpr double width1100 = 1100;
inline constexpr double width680 = 680;
} // namespace LayoutMetrics

} // namespace murvane
