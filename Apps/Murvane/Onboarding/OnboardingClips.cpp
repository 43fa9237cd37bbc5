// The onboarding steps' background clips.
#include "Murvane/Onboarding/OnboardingClips.h"

#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"
#include "Murvane/UIKit/VideoBackgroundView.h"
#include "MurvaneUI/Views/Motion.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace murvane::OnboardingClips {

namespace onboardingclips_detail {

// A pass of a scene fades in and out over this long.
constexpr double fade = 0.45;
// About how long a loop runs before the fireflies start again from their first places.
constexpr double loopAbout = 120;
// The film's scenes sit in this band of its 988 × 720 stage (its caption, below, is the step's own
// title here).
constexpr double bandTop = 40;
// Stage points 40 to 560 hold the scene, so its middle is at 300. A scene area 390 high gives a
// scale of 390 / 520 = 0.75 when the width allows it.
constexpr double bandHeight = 520;
// Room the step keeps below the scene: title, subtitle, progress bar, Continue and the inset.
constexpr double stepFooter = 230;

// The texts are UTF-8 literals and are read with fromUtf8, so accented letters may be used in
// them.
struct Praise
{
    const char *quote;
    const char *name;
    const char *role;
    QColor colour;
};

// The card loop and the row's width both count on three entries: a fourth needs both changed, and
// a shorter list would be read past its end.
const Praise praise[] = {
        {"It writes the notes I used to spend half an hour on after every call.", "Priya Raman", "Product lead",
         QColor(93, 149, 253)},
        {"I listen in meetings now, instead of typing through them.", "Jonas Ekdahl", "Account executive",
         QColor(160, 125, 251)},
        {"The action items are in our tracker before the call has even ended.", "Mireille Sato",
         "Engineering manager", QColor(47, 163, 225)},
};

// Ten corners, 36 degrees apart, alternate between the full radius and 0.45 of it. The first is at
// -90 degrees, which points up because y grows downwards. A radius of 7.5 puts the inner corners
// at 3.375.
QPainterPath starPath(const QPointF &centre, double radius)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? radius : radius * 0.45;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The reviews' cards in stage space: three white cards rising in one after another, then floating.
void paintPraiseCards(QPainter &painter, double t, bool reduceMotion)
{
    using namespace JourneyFilm;
    const QColor ink(41, 45, 53);
    const QColor muted(112, 118, 130);
    const double width = 280;
    const double gap = 24;
    // Centres the row: on a stage 988 wide, three cards of 280 and two gaps of 24 take 888, which
    // leaves 50 on either side.
    const double left = (kStageWidth - 3 * width - 2 * gap) / 2;
    for (int i = 0; i < 3; ++i) {
        const Praise &card = praise[i];
        // Each card starts 0.45 s after the one before and takes 0.6 s: the first comes in from
        // 0.3 to 0.9, the third from 1.2 to 1.8. With reduced motion all three stand in place at
        // once.
        const double enter = reduceMotion ? 1.0 : easeOut(ramp(t, 0.3 + 0.45 * i, 0.9 + 0.45 * i));
        if (enter <= 0)
            continue;
        // A float of 4 points up and down, about 7.9 s a turn. The 1.9 per card shifts the phase
        // so that the cards don't move in step.
        const double lift = reduceMotion ? 0.0 : 4 * std::sin(0.8 * t + 1.9 * i);
        // The middle card stands a little higher, as on a shelf.
        const double top = (i == 1 ? 196 : 226) + 28 * (1 - enter) + lift;
        const QFont quoteFont = filmFont(14, QFont::Medium);
        // Measured before the box is made, since the card's height and its footer both depend on
        // it. The width must be the one the quote is later drawn with, or the lines would wrap
        // differently.
        const double quoteHeight = filmTextSize(QString::fromUtf8(card.quote), quoteFont, width - 40).height();
        // The fixed parts add up to 122 plus the quote. Inside, the quote starts 60 down and the
        // 28-point tile 18 below it, so 16 points stay free under the tile.
        const QRectF box(left + i * (width + gap), top, width, 40 + 16 + 14 + quoteHeight + 18 + 34);
        // The group's rectangle is larger than the card so that the shadow has room. Card, shadow
        // and text share the one opacity `enter`.
        paintFadedGroup(painter, box.adjusted(-40, -30, 40, 50), enter, [&](QPainter &p) {
            paintSoftShadow(p, box, 14, 28, 12, QColor(8, 10, 16, 90));
            QPainterPath shape;
            shape.addRoundedRect(box, 14, 14);
            p.fillPath(shape, QColor(252, 252, 254));
            // The centres start 28 in and are 20 apart, so the first star's left edge falls at
            // about 20, in line with the quote.
            for (int star = 0; star < 5; ++star)
                p.fillPath(starPath(QPointF(box.left() + 28 + star * 20, box.top() + 30), 7.5), QColor(255, 184, 0));
            const double quoteTop = box.top() + 30 + 16 + 14;
            filmText(p, QString::fromUtf8(card.quote), quoteFont, ink, box.left() + 20, quoteTop, width - 40);
            const double footer = quoteTop + quoteHeight + 18;
            paintMonogramTile(p, QRectF(box.left() + 20, footer, 28, 28), QString::fromUtf8(card.name), card.colour);
            // The name starts 58 in, past the tile, and its width of 280 - 78 = 202 ends 20 short
            // of the right edge, the same inset as the quote's.
            filmLine(p, QString::fromUtf8(card.name), filmFont(12, QFont::DemiBold), ink,
                     QRectF(box.left() + 58, footer - 1, width - 78, 16));
            filmLine(p, QString::fromUtf8(card.role), filmFont(11), muted, QRectF(box.left() + 58, footer + 14, width - 78, 15));
        });
    }
}

} // namespace onboardingclips_detail

using namespace onboardingclips_detail;

// The table is built on the first call and kept, so the returned reference stays valid between
// calls.
const QList<Clip> &clips()
{
    static const QList<Clip> table = [] {
        QList<Clip> list;
        // Takes a scene's start and end in film time and derives the pass length from them: 3.1 to
        // 8.4 gives 5.3 s.
        auto scene = [&list](const char *name, double start, double end) {
            list.append({QString::fromLatin1(name), std::pair{start, end}, false, end - start});
        };
        // The names must equal what OnboardingSteps::videoName returns for the steps, as a clip is
        // found by its name. The order here is the film's, not the order of the steps.
        scene("onboarding_recording", 3.1, 8.4);
        scene("onboarding_summary", 18.6, 23.0);
        scene("onboarding_templates", 23.0, 29.6);
        scene("onboarding_integrations", 29.6, 34.2);
        scene("onboarding_multiplatform", 34.2, 39.2);
        list.append({QStringLiteral("onboarding_reviews"), std::nullopt, true, 9.0});
        list.append({QStringLiteral("murvane_background"), std::nullopt, false, loopAbout});
        return list;
    }();
    return table;
}

// Rounds to a whole number of passes near 120 s, so the loop ends where a pass has faded out. A
// 5.3 s scene gives 120 / 5.3 = 22.6, so 23 passes and 121.9 s. A very long scene still gets one
// full pass.
double loopLength(const Clip &clip)
{
    if (clip.sceneLength <= 0)
        return 0;
    return clip.sceneLength * std::max(1.0, std::round(loopAbout / clip.sceneLength));
}

// The remainder of t within a pass, moved to the scene's start: for the recording clip t = 12
// leaves 1.4 and gives film time 4.5. A negative t counts as 0. Reduced motion holds it 0.6 s
// before the end, at 7.8.
double sceneTime(const Clip &clip, double t, bool reduceMotion)
{
    const double start = clip.filmTimes ? clip.filmTimes->first : 0;
    // Held still: the scene as it stands once everything in it has come in.
    if (reduceMotion)
        return start + std::max(0.0, clip.sceneLength - 0.6);
    return start + std::fmod(std::max(0.0, t), clip.sceneLength);
}

// Uses the distance to the nearer end of the pass: 0.225 s after the start or before the end gives
// 0.5, and from 0.45 s inwards the scene is full. The remainder is the one sceneTime takes, so the
// jump back to the start happens at opacity 0.
double sceneOpacity(const Clip &clip, double t, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    const double local = std::fmod(std::max(0.0, t), clip.sceneLength);
    return JourneyFilm::clamp01(std::min(local, clip.sceneLength - local) / fade);
}

// An area 800 high leaves 570 for the scene. At 230 or less the height is 0, and paint then draws
// the backdrop alone.
QRectF sceneArea(const QRectF &area)
{
    return {area.left(), area.top() + 8, area.width(), std::max(0.0, area.height() - stepFooter)};
}

// The backdrop gets the clip's time t and the scene gets the time within its pass, so the
// background runs on while the scene starts again.
void paint(const Clip &clip, QPainter &painter, const QRectF &area, double t, bool reduceMotion)
{
    using namespace JourneyFilm;
    JourneyFilm::paintBackdrop(painter, area, t, reduceMotion);
    if (!clip.filmTimes && !clip.praiseCards)
        return;
    const QRectF scene = sceneArea(area);
    if (scene.isEmpty())
        return;
    const double opacity = sceneOpacity(clip, t, reduceMotion);
    if (opacity <= 0)
        return;
    const double time = sceneTime(clip, t, reduceMotion);
    // The stage's band fitted into the scene's area (never enlarged), its middle on the area's.
    const double scale = std::min({1.0, scene.width() / kStageWidth, scene.height() / bandHeight});
    // The transform and the hints set below are undone by the restore at the end, so the caller's
    // painter keeps its own state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Puts stage point (kStageWidth / 2, 300) on the scene's centre. The shift comes before the
    // scaling and is in the area's units, which is why the stage distances are multiplied by the
    // scale here.
    painter.translate(scene.center().x() - scale * kStageWidth / 2, scene.center().y() - scale * (bandTop + bandHeight / 2));
    painter.scale(scale, scale);
    const QRectF stage(0, 0, kStageWidth, kStageHeight);
    // The scene is faded as one group, so overlapping parts don't show through each other during
    // the fade.
    paintFadedGroup(painter, stage, opacity, [&](QPainter &p) {
        if (clip.praiseCards)
            paintPraiseCards(p, time, reduceMotion);
        else
            paintFilmGroup(p, stage, time, reduceMotion);
    });
    painter.restore();
}

// The work sits in a static's initialiser, so later calls do nothing.
void registerAll()
{
    static const bool registered = [] {
        for (const Clip &clip : clips()) {
            // The closure holds its own copy of the clip. Reduced motion is asked for at each
            // paint, so a change of that setting shows without registering again.
            PlayerViewModel::registerDrawnClip(
                    clip.name, {.length = loopLength(clip), .paint = [clip](QPainter &painter, const QRectF &area, double t) {
                                    paint(clip, painter, area, t, Motion::isReduced());
                                }});
        }
        return true;
    }();
    (void)registered;
}

} // namespace murvane::OnboardingClips
