// The onboarding film as pure functions of film time: its seven scenes, the caption, the camera,
// the opening's calendar column and meeting strip, and the firefly background. Nothing here keeps
// state or runs a timer: the same time always gives the same picture, so every value is tested
// without painting and the stage paints whatever time the clock hands it.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace murvane::JourneyFilm {

// Film time helpers (t in seconds).
double clamp01(double x);
double ramp(double t, double a, double b);
double window(double t, double a, double b, double c, double d);
double easeInOut(double x);
double easeOut(double x);
double back(double x);

constexpr double kLength = 39.2;
constexpr double kStageWidth = 988;
constexpr double kStageHeight = 720;

enum class Beat { calendar, recording, copilot, summary, templates, integrations, everywhere, permissions };
QString stepName(Beat beat); // "journey_" + the beat's name
inline int stepIndex(Beat beat) { return int(beat) + 1; }

struct Scene
{
    double start;
    double end;
    Beat beat;
    QString titleKey;
    QString subtitleKey;
};
const QList<Scene> &scenes();
// The first scene holding t, or the last one for a time outside the film.
int sceneAt(double t);
// How far the scene holding t has played, 0 to 1.
double sceneFraction(double t);
// Where Back goes from t: the scene's start once 0.6 s are played, else the previous scene's
// start; nothing in the first 0.6 s of the film.
std::optional<double> backTarget(double t);

struct CaptionState
{
    double titleOpacity = 0;
    double titleOffset = 0; // points downwards
    double subtitleOpacity = 0;
    double subtitleOffset = 0;
};
CaptionState caption(double t);

struct Camera
{
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
};
Camera camera(double t, bool reduceMotion);

struct CalendarRow
{
    double appearAt;
    QString title;
    QString time;
    QColor accent;
    bool isHero;
};
const QList<CalendarRow> &calendarRows();

struct ColumnState
{
    double opacity = 1;
    double offsetX = 0;
    double scale = 1; // about (0, 360)
};
ColumnState calendarColumn(double t);

struct RowState
{
    double opacity = 0;
    double offsetX = 0;
    double fillOpacity = 0.04;
    QColor border;
    double titleOpacity = 0.74;
    double badgeOpacity = 0;
    double badgeScale = 0.8;
};
RowState calendarRow(const CalendarRow &row, double t);
double autoBadgeDotOpacity(double t);

struct StripState
{
    double opacity = 0;
    QList<double> avatarOpacity;
    double pillOpacity = 0;
    double pillOffsetX = 0;
};
StripState meetingStrip(double t);
// The meeting strip's stacked avatars, left to right from x = 0 with their centres on y = 0: each
// circle and the box its initials take. A circle covers the one before it up to its initials only.
struct StripAvatar
{
    QRectF circle;
    QRectF initials;
    QString text;
};
QList<StripAvatar> meetingStripAvatars();

// The firefly field.
constexpr int kFireflyCount = 18;
double rnd(int i, int k);
struct Firefly
{
    QPointF centre;
    double radius = 0; // G
    double opacity = 0;
    QColor colour;
};
Firefly firefly(int i, double t, QSizeF canvas, bool reduceMotion);
QPointF fireflyHome(int i, QSizeF canvas);

// Paints the whole stage (background, fireflies, the film group) into `area`, the film group
// centred in it at 988 × 720 and clipped there. With `sceneBottom` (the top of the caption below)
// the scenes, which fill the stage down to `kSceneBottom`, end above that line: in a window lower
// than the stage (a small screen at a large scale) the group is made smaller and moved up.
void paintStage(QPainter &painter, const QRectF &area, double t, bool reduceMotion,
                std::optional<double> sceneBottom = std::nullopt);
// Its two halves: the background with the fireflies over `area`, and the film group centred in
// `area` at 988 × 720 (smaller where `area` holds less, or above `sceneBottom`) and clipped there.
void paintBackdrop(QPainter &painter, const QRectF &area, double t, bool reduceMotion);
void paintFilmGroup(QPainter &painter, const QRectF &area, double t, bool reduceMotion,
                    std::optional<double> sceneBottom = std::nullopt);
// Where the scenes end in the stage: the caption is drawn below this line.
constexpr double kSceneBottom = 560;
// The group's place in `area`: its scale and its top left.
struct GroupPlacement
{
    double fit = 1;
    QPointF topLeft;
};
GroupPlacement groupPlacement(const QRectF &area, std::optional<double> sceneBottom = std::nullopt);
// The blurred disc of a firefly of radius G, drawn once per size and kept.
const QImage &fireflySprite(int radius);

} // namespace murvane::JourneyFilm
