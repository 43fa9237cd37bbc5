// The island's rows, drawn with a painter: top row, handle, live row, reminder, ending and stopped
// rows, the short-stop confirmation, the progress line, the attention icon and the alert label.
// Each row registers its clickable parts as controls; the root view routes clicks and hovering.
#pragma once

#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchWaveMeter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QRectF>

#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace murvane {

// The clock text of an elapsed time: "07:05" under an hour, "1:02:03" from one hour on.
QString elapsedText(double seconds);

struct NotchControl
{
    QRectF rect;
    std::function<void()> action;
    QString tooltip;
    // What a screen reader calls it: its tooltip, else the text it shows.
    QString name;
};

// The opacity of a control while it is pressed.
inline constexpr double notchPressedOpacity = 0.82;

// What a row needs while it draws.
struct NotchRowContext
{
    QPainter &painter;
    NotchModel &model;
    QList<NotchControl> &controls;
    QPointF pointer{-1, -1};
    std::array<double, 5> topLevels{0.25, 0.25, 0.25, 0.25, 0.25};
    std::array<double, 5> handleLevels{0.25, 0.25, 0.25, 0.25, 0.25};
    // Rotation of the attention icon, degrees.
    double attentionAngle = 0;
    // The ending countdown's roll: the seconds shown before its last change, and how far the digits
    // have rolled since (0 to 1 on a spring that may overshoot a little; 1 at rest).
    std::optional<int> countdownFrom;
    double countdownRoll = 1;
    // The clock of the panel button's carousel, seconds; and whether motion is reduced.
    double carouselTime = 0;
    bool reduceMotion = false;
    // The top row's pieces on their way in or out, 0 to 1 (the leading slot's 1 is the attention
    // icon, 0 the logo); unset, each is as the model stands.
    std::optional<double> attentionShown;
    std::optional<double> timerShown;
    std::optional<double> meterShown;
    // Where the row drew the carousel (empty when it drew none).
    QRectF carouselRect;

    // How far the control at `rect` called `key` shows its hover look, 0 to 1: the root view eases
    // it; unset, the pointer decides at once.
    std::function<double(const QRectF &rect, const QString &key)> hoverAmount;
    // How far the chevron called `key` has turned towards open, 0 to 1: the root view eases it;
    // unset, it stands as `isOpen` says.
    std::function<double(const QString &key, bool isOpen)> turnAmount;
    // The name of the control the pointer went down on: while the pointer stays on it, it shows
    // pressed (at 82 % of its opacity).
    std::optional<QString> pressed;

    bool isHovered(const QRectF &rect) const { return rect.contains(pointer); }
    double hover(const QRectF &rect, const QString &key) const
    {
        return hoverAmount ? hoverAmount(rect, key) : isHovered(rect) ? 1.0 : 0.0;
    }
    double turn(const QString &key, bool isOpen) const
    {
        return turnAmount ? turnAmount(key, isOpen) : isOpen ? 1.0 : 0.0;
    }
    // Registers a control drawn at `rect` (its corners rounded by `radius`, a capsule when
    // negative); a pressed one is dimmed where it lies.
    void addControl(const QRectF &rect, std::function<void()> action, const QString &tooltip = {},
                    const QString &name = {}, double radius = -1);
};

namespace NotchRows {

// Whether the collapsed top row shows the attention icon instead of the logo.
bool showsAttention(const NotchModel &model);
// Whether the top row's meter animates (live or ending, not minimized).
bool topMeterActive(const NotchModel &model);

void paintTopRow(NotchRowContext &context, const QRectF &row, bool centersTimer);
void paintHandleRow(NotchRowContext &context, const QRectF &islandTop);
void paintLiveRow(NotchRowContext &context, const QRectF &row);
void paintReminderRow(NotchRowContext &context, const QRectF &row, const NotchReminder &reminder);
void paintEndingRow(NotchRowContext &context, const QRectF &row);
void paintStoppedRow(NotchRowContext &context, const QRectF &row, const NotchStopped &stopped);
// `appear`: 0 to 1 as the question comes in or goes; the card grows from 94 % with it.
void paintShortStopConfirm(NotchRowContext &context, const QRectF &area, double appear = 1);
void paintProgressLine(QPainter &painter, const QRectF &line, double progress, const QColor &color);
void paintAttentionIcon(QPainter &painter, const QRectF &frame, bool isAlert, double angle);
// Returns the width used (at most 260).
double paintAlertLabel(NotchRowContext &context, const QRectF &slot, const NotchAlert &alert,
                       const std::function<void()> &action);
// A row's subtitle in at most two lines of `width`: whole on one where it fits, else broken before
// its last part that reads whole on the second line, else at the space that evens the lines.
QStringList subtitleLines(const QString &text, const QFont &font, double width);
// The width a title takes: its natural width, never more than the cap.
double cappedWidth(double natural, double cap, std::optional<double> proposed = std::nullopt);

// The panel button's icons: the chat and the notes, and the prep notes when the meeting has them.
QList<NotchIconName> panelButtonIcons(const NotchModel &model);
// The carousel's phase at `t` seconds for `count` icons: it advances by one icon every 1.5 s,
// moving over the first 0.55 s of each step; 0 with reduced motion or fewer than two icons.
double carouselPhase(double t, int count, bool reduceMotion);
// Whether the carousel is within the moving part of its step at `t`.
bool carouselMoves(double t);
// A 32-point circle with the icons placed around a small ring, the one at `phase` in front.
void paintCarouselButton(NotchRowContext &context, const QRectF &button, const QList<NotchIconName> &icons, double phase);

// How a line changes from one text to another: the unchanged start and end, and the middle that
// rolls out and the one that rolls in ("in 20s" to "in 19s": "in ", "20", "19", "s").
struct RollingParts
{
    QString prefix;
    QString outgoing;
    QString incoming;
    QString suffix;
    friend bool operator==(const RollingParts &, const RollingParts &) = default;
};
RollingParts rollingParts(const QString &from, const QString &to);
// Draws `to` in one line, with the part that differs from `from` rolling down into place.
void paintRollingText(QPainter &painter, const QRectF &rect, const QString &from, const QString &to, double roll,
                      const QFont &font, const QColor &color);

// The attention icon's shake: angle at t seconds into one shake (0.44 s, ends at rest).
double shakeAngle(double t);

} // namespace NotchRows

} // namespace murvane
