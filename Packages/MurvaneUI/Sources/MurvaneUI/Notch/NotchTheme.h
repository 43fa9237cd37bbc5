// The island's own fixed dark look: colours, fonts, dimensions, timings and icons.
#pragma once

#include "MurvaneUI/Notch/NotchContent.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

#include <optional>

class QPainter;

namespace murvane {

class AppFlavor;

namespace NotchTheme {

namespace Palette {
inline const QColor black{0, 0, 0};
inline const QColor textBright{0xF2, 0xF4, 0xF7};
inline const QColor text{0xDC, 0xDE, 0xE1};
inline const QColor textDim{0x90, 0x94, 0x9A};
// The faintest text (hints, times) still reads at 4.5:1 over the island's black, its fields and menus.
inline const QColor textFaint{0x83, 0x87, 0x8D};
inline const QColor fieldFill{0x13, 0x14, 0x17};
inline const QColor fieldStroke{0x1A, 0x1B, 0x1E};
inline const QColor buttonFill{0x19, 0x1A, 0x1E};
inline const QColor buttonHover{0x20, 0x22, 0x27};
inline const QColor activeFill{0x2A, 0x2C, 0x31};
inline const QColor controlFill{0x25, 0x27, 0x2C};
inline const QColor raisedFill{0x3A, 0x3C, 0x42};
inline const QColor deepFill{0x10, 0x11, 0x13};
inline const QColor fieldStrokeStrong{0x23, 0x25, 0x2A};
inline const QColor pillStroke{0x2C, 0x2E, 0x34};
inline const QColor accent{0x4A, 0x72, 0xCE};
inline const QColor deepRed{0xC7, 0x2E, 0x2B};
inline const QColor orange{0xFF, 0x9F, 0x0A};
inline const QColor recording{0xFF, 0x45, 0x3A};
inline const QColor ending{0xD9, 0x60, 0x58};
inline const QColor green{0x4A, 0x9C, 0x74};
inline const QColor destructive{0xE9, 0x77, 0x6F};
inline const QColor attention{0xC8, 0x92, 0x35};
inline const QColor menuBackground = QColor::fromRgbF(0x1E / 255.0, 0x1F / 255.0, 0x23 / 255.0, 0.94);
inline const QColor menuStroke = QColor::fromRgbF(1, 1, 1, 0.09);
inline const QColor menuDivider = QColor::fromRgbF(1, 1, 1, 0.08);
inline const QColor menuHover = QColor::fromRgbF(1, 1, 1, 0.07);
// The thin thumb of a scrolling column (the menus' and the panel's), over no track.
inline const QColor scrollerThumb{255, 255, 255, 70};
// Marks non-release builds: #FF5D49 debug, #6A7EF8 internal, nothing otherwise.
std::optional<QColor> flavorTint(AppFlavor flavor);
// A 0xRRGGBB value (the top byte ignored) as a colour.
QColor fromHex(uint32_t hex);
} // namespace Palette

namespace Typeface {
// Sizes are the island's points (one device-independent pixel each).
QFont ui(double size, QFont::Weight weight = QFont::Normal);
QFont mono(double size, QFont::Weight weight = QFont::Normal, double kerning = 0);
} // namespace Typeface

namespace Metrics {
inline constexpr double collapsedWidth = 150;
inline constexpr double collapsedWidthWithHours = 172;
inline constexpr double hiddenWidth = 24;
inline constexpr double minimizedHeight = 16;
inline constexpr double minimizedRadius = 9;
inline constexpr double minimizedTimerSize = 11;
inline constexpr double hoverWidth = 620;
inline constexpr double expandedWidth = 620;
inline constexpr double cardWidth = 600;
inline constexpr double hoverHeight = 52;
inline constexpr double timerSize = 14;
inline constexpr double hiddenRadius = 10;
inline constexpr double expandedBodyHeight = 500;
inline constexpr double bannerHeight = 64;
inline constexpr double stoppedHeight = 56;
inline constexpr double collapsedRadius = 14;
inline constexpr double cardRadius = 24;
inline constexpr double wingWidth = 44;
} // namespace Metrics

namespace Timing {
inline constexpr double hoverDelay = 0.2;
inline constexpr double collapseDelay = 0.4;
inline constexpr double idleMinimizeDelay = 10;
inline constexpr double endingDuration = 20;
inline constexpr double stoppedSavedDuration = 4;
inline constexpr double stoppedDiscardedDuration = 2.5;
inline constexpr double countdownTick = 0.1;
} // namespace Timing

} // namespace NotchTheme

// The island's icons: Adwaita symbolic icons of the desktop, and a few small drawings of our own
// where Adwaita has no fitting one, tinted with the requested colour.
namespace NotchIcon {
// Where the icon's picture comes from: an Adwaita icon name or one of our own drawings.
QString sourceName(NotchIconName name);
// Whether the icon's picture was found (false only when the icon theme is not installed).
bool isAvailable(NotchIconName name);
QPixmap pixmap(NotchIconName name, double size, const QColor &color, double devicePixelRatio = 1.0);
void paint(QPainter &painter, NotchIconName name, const QRectF &rect, const QColor &color);
// The island's logo: the picture "Notch/notch-logo.png" of the toolkit's bundle at that size,
// tinted for non-release builds; empty when the bundle has no such picture.
QPixmap logoImage(double size, double devicePixelRatio = 1.0);
} // namespace NotchIcon

} // namespace murvane
