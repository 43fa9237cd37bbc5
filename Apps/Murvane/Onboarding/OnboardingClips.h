// The background clips of the onboarding steps, drawn in the film's look rather than shipped as
// video files: each step plays, above its own title, the film's scene about the same thing (the
// recording step the recording scene, and so on) over the film's background and fireflies; the
// reviews step has praise cards of its own, and the plain background ("murvane_background", behind
// the permissions) is the backdrop alone. Like the film, every clip is a function of its time.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace murvane::OnboardingClips {

// A step's clip: the stretch of film time its scene plays (none: the reviews' own cards or the
// backdrop alone), and how long one pass lasts.
struct Clip
{
    QString name;
    std::optional<std::pair<double, double>> filmTimes;
    bool praiseCards = false;
    double sceneLength = 0;
};
const QList<Clip> &clips();

// One loop of a clip: its scene played over and over, the backdrop running on throughout.
double loopLength(const Clip &clip);
// The scene's own time (film time, or the cards' time) at clip time t, and its opacity: each pass
// fades in and out so that a pass's end never jumps into the next one's start.
double sceneTime(const Clip &clip, double t, bool reduceMotion);
double sceneOpacity(const Clip &clip, double t, bool reduceMotion);
// Where the scene goes in a step of `area`: above the step's title, subtitle and Continue.
QRectF sceneArea(const QRectF &area);

// Paints the clip at clip time t into `area`.
void paint(const Clip &clip, QPainter &painter, const QRectF &area, double t, bool reduceMotion);

// Makes every clip playable by its name in the video background (once per run).
void registerAll();

} // namespace murvane::OnboardingClips
