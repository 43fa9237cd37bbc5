// Onboarding film: scenes, caption, camera, opening layers and fireflies.
#include "Murvane/Onboarding/JourneyFilm.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyCopilotCapsule.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"
#include "Murvane/Onboarding/JourneyMeetingCard.h"
#include "Murvane/Onboarding/JourneySurfaces.h"

#include <QFontMetricsF>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace murvane::JourneyFilm {

// NaN is caught first because std::clamp would hand it back unchanged and it would then spread
// into opacities and offsets.
double clamp01(double x) { return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0); }

double ramp(double t, double a, double b)
{
    // An empty or reversed span becomes a hard cut at b, which also keeps the division below away
    // from zero.
    if (b <= a)
        return t >= b ? 1 : 0;
    return clamp01((t - a) / (b - a));
}

double window(double t, double a, double b, double c, double d) { return clamp01(ramp(t, a, b) - ramp(t, c, d)); }

// Cubic ease with a slow start and end: 0.25 gives 0.0625 and 0.75 gives 0.9375. Input beyond 0 to
// 1 is held at the ends, so callers need not clamp.
double easeInOut(double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
}

// Fast start, slow end: 0.5 already gives 0.875. Nothing is clamped here, and input above 1 would
// overshoot, so callers pass a value already held within 0 to 1.
double easeOut(double x) { return 1 - std::pow(1 - x, 3); }

// Overshoots on the way to 1, peaking near 1.108 at x = 0.56. Callers that can't use more than 1,
// such as an opacity, have to limit the result themselves.
double back(double x) { return 1 + 2.5949 * std::pow(x - 1, 3) + 1.70158 * std::pow(x - 1, 2); }

QString stepName(Beat beat)
{
    // Indexed by the value of Beat, so the order here must follow the enumerators; a beat added or
    // moved there needs the same change here.
    static const char *const names[] = {"calendar",  "recording",    "copilot",    "summary",
                                        "templates", "integrations", "everywhere", "permissions"};
    return QStringLiteral("journey_") + QLatin1String(names[int(beat)]);
}

// Built once, on first use. Each scene starts exactly where the one before it ends, and sceneAt
// relies on that to find one scene for every time from 0 up to 39.2.
const QList<Scene> &scenes()
{
    static const QList<Scene> table = [] {
        const struct
        {
            double start, end;
            Beat beat;
            const char *name;
        } rows[] = {{0.0, 3.1, Beat::calendar, "calendar"},          {3.1, 8.4, Beat::recording, "recording"},
                    {8.4, 18.6, Beat::copilot, "copilot"},           {18.6, 23.0, Beat::summary, "summary"},
                    {23.0, 29.6, Beat::templates, "templates"},      {29.6, 34.2, Beat::integrations, "integrations"},
                    {34.2, 39.2, Beat::everywhere, "everywhere"}};
        QList<Scene> list;
        for (const auto &row : rows) {
            // The list carries localization keys, not display text: the first row yields
            // onboarding.journey.calendar.title and the matching subtitle key.
            const QString stem = QStringLiteral("onboarding.journey.") + QLatin1String(row.name);
            list.append({row.start, row.end, row.beat, stem + QStringLiteral(".title"), stem + QStringLiteral(".subtitle")});
        }
        return list;
    }();
    return table;
}

int sceneAt(double t)
{
    const QList<Scene> &list = scenes();
    for (int i = 0; i < list.size(); ++i) {
        // The start belongs to the scene and the end to the next one, so t = 3.1 is already the
        // recording scene.
        if (list[i].start <= t && t < list[i].end)
            return i;
    }
    // A time that no scene holds, such as 39.2 itself, stays on the last scene, so the index is
    // always valid for scenes().
    return int(list.size()) - 1;
}

// Progress through the current scene: t = 13.5 lies 5.1 into the 10.2 of the copilot scene and
// gives 0.5. The clamp holds it at 1 past the film's end.
double sceneFraction(double t)
{
    const Scene &scene = scenes()[sceneAt(t)];
    if (scene.end - scene.start <= 0)
        return 1;
    return clamp01((t - scene.start) / (scene.end - scene.start));
}

std::optional<double> backTarget(double t)
{
    const int index = sceneAt(t);
    const Scene &scene = scenes()[index];
    // More than 0.6 into a scene, going back restarts it; earlier than that it goes to the
    // previous one, so repeated steps back don't stick. At 9.5 the target is 8.4, at 8.8 it is
    // 3.1.
    if (t - scene.start > 0.6)
        return scene.start;
    // Near the start of the first scene there is nowhere to go back to, and the caller gets no
    // target.
    if (index == 0)
        return std::nullopt;
    return scenes()[index - 1].start;
}

CaptionState caption(double t)
{
    const Scene &scene = scenes()[sceneAt(t)];
    const double a = clamp01((t - scene.start) / 0.55);
    // The second line follows the first by 0.12 and takes slightly longer, so both are in place
    // 0.72 after the scene starts.
    const double c = clamp01((t - scene.start - 0.12) / 0.6);
    // Both lines share one fade over the scene's last 0.4. In the scene ending at 8.4, t = 8.2
    // gives 0.5. No scene is short enough for this to meet the fade-in.
    const double v = 1 - clamp01((t - (scene.end - 0.4)) / 0.4);
    return {v * easeOut(a), 10 * (1 - easeOut(a)), v * easeOut(c), 10 * (1 - easeOut(c))};
}

// Interpolates between timed keys of scale and focus point, then turns the focus into an offset
// from the stage centre at 494, 360.
Camera camera(double t, bool reduceMotion)
{
    if (reduceMotion)
        return {};
    struct Key
    {
        double time, scale, focusX, focusY;
    };
    // Times must rise strictly: the loop takes the first pair around t, and the easing divides by
    // their distance.
    static const Key keys[] = {{0, 1.0, 494, 340},     {2.6, 1.03, 494, 336},  {4.4, 1.03, 494, 348},
                               {7.4, 1.02, 494, 344},  {10.2, 1.02, 494, 330}, {17.6, 1.01, 494, 336},
                               {19.4, 1.0, 494, 340},  {22.6, 1.0, 494, 340},  {24.4, 1.0, 494, 340},
                               {33.6, 1.0, 494, 340},  {35.4, 1.0, 494, 340},  {39.2, 1.0, 494, 340}};
    double scale = 1;
    double fx = 494;
    for (int i = 0; i + 1 < int(std::size(keys)); ++i) {
        if (keys[i].time <= t && t <= keys[i + 1].time) {
            // Easing is applied to each pair separately, so the camera comes to rest at every key.
            const double e = easeInOut((t - keys[i].time) / (keys[i + 1].time - keys[i].time));
            scale = keys[i].scale + (keys[i + 1].scale - keys[i].scale) * e;
            fx = keys[i].focusX + (keys[i + 1].focusX - keys[i].focusX) * e;
            const double fy = keys[i].focusY + (keys[i + 1].focusY - keys[i].focusY) * e;
            // The vertical offset is capped at 0, so the camera never pushes the film downwards. A
            // focus of 336 at scale 1.03 would give 24.72 and becomes 0.
            return {scale, scale * (494 - fx), std::min(scale * (360 - fy), 0.0)};
        }
    }
    return {};
}

const QList<CalendarRow> &calendarRows()
{
    // Rows appear 0.2 apart. One row is the hero, which gets the highlight and the badge.
    // paintCalendarColumn centres the column on a fixed height of four rows, so a change in their
    // number must be made there too.
    static const QList<CalendarRow> rows{
            {0.18, QStringLiteral("Sprint 14 Stand-up"), QStringLiteral("09:30 – 09:45"), QColor(251, 191, 36), false},
            {0.38, QStringLiteral("Weekly Product Sync"), QStringLiteral("12:30 – 13:00"), QColor(52, 211, 153), true},
            {0.58, QStringLiteral("Design Review: Onboarding v2"), QStringLiteral("15:00 – 15:45"), QColor(96, 165, 250), false},
            {0.78, QStringLiteral("User Research Debrief"), QStringLiteral("17:00 – 17:45"), QColor(244, 114, 182), false},
    };
    return rows;
}

// Fades linearly while the move and the shrink are eased. At t = 4.4 the opacity is 0.5, the
// offset -17 and the scale 0.98.
ColumnState calendarColumn(double t)
{
    const double x = ramp(t, 3.8, 5.0);
    const double e = easeInOut(x);
    return {1 - x, -34 * e, 1 - 0.04 * e};
}

RowState calendarRow(const CalendarRow &row, double t)
{
    RowState state;
    const double d = back(ramp(t, row.appearAt, row.appearAt + 0.55));
    // The hero has its own fade on top of the column's, and the two multiply when painted.
    const double g = row.isHero ? ramp(t, 4.5, 5.4) : 0;
    state.opacity = clamp01(d) * (1 - g);
    // The overshoot is cut off here, so a row slides in from 22 to the left and never passes its
    // place.
    state.offsetX = -22 + 22 * std::min(d, 1.0);
    if (row.isHero) {
        // The highlight lifts the fill from 0.04 to 0.09, the border from 0.1 to 0.4 and the title
        // from 0.6 to 0.95.
        const double h = ramp(t, 1.3, 1.75);
        state.fillOpacity = 0.04 + 0.05 * h;
        state.border = QColor(96, 165, 250);
        state.border.setAlphaF(float(0.1 + 0.3 * h));
        state.titleOpacity = 0.6 + 0.35 * h;
        // The badge starts just before the highlight finishes at 1.75. Its scale keeps the
        // overshoot, growing to about 1.02 before settling at 1.
        const double b = ramp(t, 1.7, 2.05);
        state.badgeOpacity = b;
        state.badgeScale = 0.8 + 0.2 * back(b);
    } else {
        state.border = QColor(255, 255, 255);
        state.border.setAlphaF(0.08f);
    }
    return state;
}

// Pulses between 0.1 and 1 about every 1.26 of film time, without ever going fully dark.
double autoBadgeDotOpacity(double t) { return 0.55 + 0.45 * std::sin(5 * t); }

StripState meetingStrip(double t)
{
    StripState state;
    state.opacity = window(t, 4.6, 5.05, 8.7, 9.2);
    // Each avatar starts 0.08 after the one before; the last runs from 4.94 to 5.24. The count
    // matches the initials in meetingStripAvatars.
    for (int i = 0; i < 4; ++i)
        state.avatarOpacity.append(ramp(t, 4.7 + 0.08 * i, 5.0 + 0.08 * i));
    const double q = ramp(t, 5.6, 6.2);
    state.pillOpacity = q;
    state.pillOffsetX = -6 + 6 * easeOut(q);
    return state;
}

// A repeatable pseudo-random value from 0 up to but not including 1. i picks the firefly and k the
// property, so a frame can be drawn for any time without stored state. Changing a k reshuffles
// that property for all fireflies.
double rnd(int i, int k)
{
    const double x = std::sin(double(127 * i + 311 * k) * 0.7919) * 43758.5453;
    // floor, not truncation, so negative products also land in range: -2.3 gives 0.7.
    return x - std::floor(x);
}

QPointF fireflyHome(int i, QSizeF canvas) { return {canvas.width() * rnd(i, 4), canvas.height() * rnd(i, 5)}; }

Firefly firefly(int i, double t, QSizeF canvas, bool reduceMotion)
{
    Firefly fly;
    const double r1 = rnd(i, 1);
    // Squaring favours small fireflies: r1 = 0.5 gives a radius of 17.5, not the midpoint 29. The
    // same square makes the large ones fainter and, below, slower.
    fly.radius = 6 + 46 * r1 * r1;
    fly.centre = fireflyHome(i, canvas);
    const double base = 0.3 - 0.16 * r1 * r1;
    // With reduced motion the firefly rests at its home with a steady opacity, so nothing here
    // depends on t.
    if (reduceMotion) {
        fly.opacity = base * 0.7;
    } else {
        const double s = 1 + 1.6 * (1 - r1 * r1);
        const double phaseA = t * (0.05 + 0.07 * rnd(i, 7)) * s;
        const double phaseB = t * (0.11 + 0.13 * rnd(i, 8)) * s;
        const double a = 34 + 78 * rnd(i, 6);
        // Two sines of different speed per axis, each with its own starting phase, keep the paths
        // from looking like plain circles. The drift reaches at most 1.35 a sideways and a
        // vertically.
        fly.centre += QPointF(a * std::sin(6.283 * rnd(i, 9) + phaseA) + 0.35 * a * std::sin(6.283 * rnd(i, 10) + phaseB),
                              0.72 * a * std::cos(6.283 * rnd(i, 11) + 0.83 * phaseA)
                                      + 0.28 * a * std::cos(6.283 * rnd(i, 12) + 1.17 * phaseB));
        fly.opacity = base * (0.62 + 0.38 * std::sin(6.283 * rnd(i, 3) + t * (0.18 + 0.22 * rnd(i, 2))));
    }
    static const QColor colours[] = {QColor(93, 149, 253), QColor(160, 125, 251), QColor(47, 163, 225)};
    fly.colour = colours[i % 3];
    return fly;
}

const QImage &fireflySprite(int radius)
{
    // A disc of radius G seen through a Gaussian of 0.85·G: across the edge the alpha falls as the
    // complementary error function, which a radial gradient sampled every few pixels follows.
    static QHash<int, QImage> sprites;
    // Sprites are kept per whole radius. The returned reference points into the hash, and a later
    // insert may move its entries, so use it before asking for another radius.
    auto it = sprites.find(radius);
    if (it != sprites.end())
        return *it;
    const double g = std::max(1, radius);
    const double sigma = 0.85 * g;
    // Three sigma beyond the rim the alpha rounds to 0, so the square image shows no edge. Radius
    // 10 gives sigma 8.5, extent 35.5 and a side of 71.
    const double extent = g + 3 * sigma;
    const int side = int(std::ceil(2 * extent));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QRadialGradient gradient(QPointF(side / 2.0, side / 2.0), extent);
    // The blurred disc reaches only about 0.88 at its centre. Dividing by this makes the centre
    // fully opaque and leaves about 0.57 at the rim.
    const double peak = 0.5 * std::erfc(-g / (sigma * std::sqrt(2.0)));
    constexpr int kStops = 24;
    for (int s = 0; s <= kStops; ++s) {
        const double r = extent * s / kStops;
        const double alpha = 0.5 * std::erfc((r - g) / (sigma * std::sqrt(2.0))) / peak;
        gradient.setColorAt(double(s) / kStops, QColor(255, 255, 255, int(std::clamp(alpha, 0.0, 1.0) * 255)));
    }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.end();
    return *sprites.insert(radius, image);
}

// Circles are laid out from x = 0 and centred on y = 0; the painter moves them into place.
// Initials 11 wide put the next circle 17.5 further on, so circles of 20 overlap by 2.5.
QList<StripAvatar> meetingStripAvatars()
{
    constexpr double side = 20;
    const QFontMetricsF metrics(filmFont(8, QFont::Bold));
    QList<StripAvatar> avatars;
    double x = 0;
    for (const char *text : {"RB", "MC", "TE", "LW"}) {
        const QString initials = QLatin1String(text);
        const QRectF circle(x, -side / 2, side, side);
        const double width = metrics.horizontalAdvance(initials);
        const QRectF box(circle.center().x() - width / 2, -metrics.height() / 2, width, metrics.height());
        avatars.append({circle, box, initials});
        // The next circle starts two points after these initials end.
        x = box.right() + 2;
    }
    return avatars;
}

namespace {

void paintFireflies(QPainter &painter, const QRectF &area, double t, bool reduceMotion)
{
    for (int i = 0; i < kFireflyCount; ++i) {
        const Firefly fly = firefly(i, t, area.size(), reduceMotion);
        const QImage &sprite = fireflySprite(int(std::lround(fly.radius)));
        // The sprite is white: the colour goes on through a tinted copy kept per colour and size.
        static QHash<quint64, QImage> tinted;
        // The width can stand for the radius because each whole radius gives a different one, and
        // it fits the low 16 bits: the largest radius, 52, gives 370.
        const quint64 key = (quint64(fly.colour.rgb()) << 16) | quint64(sprite.width());
        auto it = tinted.find(key);
        if (it == tinted.end()) {
            QImage copy = sprite;
            QPainter tint(&copy);
            // SourceIn keeps the sprite's alpha and replaces its white with the colour. Painting
            // on the copy detaches it, so the cached white sprite stays as it was.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(copy.rect(), fly.colour);
            tint.end();
            it = tinted.insert(key, copy);
        }
        // Sets the opacity outright instead of multiplying, so the one the painter came with is
        // lost until paintBackdrop restores it.
        painter.setOpacity(fly.opacity);
        const QPointF centre = area.topLeft() + fly.centre;
        painter.drawImage(QPointF(centre.x() - it->width() / 2.0, centre.y() - it->height() / 2.0), *it);
    }
    painter.setOpacity(1);
}

// Shared by measuring and painting, so the badge's box always fits the label drawn in it.
QFont autoBadgeFont() { return filmFont(8, QFont::Bold, false, 0.5); }

// The badge's size: the dot, 4 apart from the label, padded 6 across and 2 up and down.
QSizeF autoBadgeSize()
{
    const double textWidth = QFontMetricsF(autoBadgeFont()).horizontalAdvance(localized(QStringLiteral("AUTO")));
    // The first three terms add up to 14, the label's left inset in paintBadge; change both
    // together.
    return {6 + 4 + 4 + textWidth + 6, 2 + 11 + 2};
}

void paintBadge(QPainter &painter, const QPointF &centre, double t, double opacity, double scale)
{
    if (opacity <= 0)
        return;
    const QColor red(255, 107, 107);
    const QFont font = autoBadgeFont();
    const QString label = localized(QStringLiteral("AUTO"));
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const QSizeF size = autoBadgeSize();
    painter.save();
    // Moving to the centre before scaling makes the badge grow around its own middle.
    painter.translate(centre);
    painter.scale(scale, scale);
    // Multiplied with the current opacity, so the badge also fades with its row and the column.
    painter.setOpacity(painter.opacity() * opacity);
    const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    QColor fill = red;
    fill.setAlphaF(0.12f);
    QColor stroke = red;
    stroke.setAlphaF(0.3f);
    painter.setBrush(fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawRoundedRect(box, 4, 4);
    QColor dot = red;
    dot.setAlphaF(float(clamp01(autoBadgeDotOpacity(t))));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(box.left() + 6, -2, 4, 4));
    painter.setPen(red);
    painter.setFont(font);
    painter.drawText(QRectF(box.left() + 14, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    painter.restore();
}

void paintCalendarColumn(QPainter &painter, double t)
{
    const ColumnState column = calendarColumn(t);
    if (column.opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(column.opacity);
    // Scales around the left edge at mid-height. The slide comes after the scale and shrinks with
    // it: -34 at scale 0.96 moves the column by 32.64.
    painter.translate(0, 360);
    painter.scale(column.scale, column.scale);
    painter.translate(0, -360);
    painter.translate(column.offsetX, 0);
    constexpr double kRowHeight = 50;
    constexpr double kWidth = 300;
    // Date line, gap, four rows and three gaps make 245, so the column starts at 163.5 and its
    // middle lies at 286.
    const double height = 13 + 8 + 4 * kRowHeight + 3 * 8;
    double y = 286 - height / 2;
    const double left = 246 - kWidth / 2;
    painter.setFont(filmFont(10, QFont::DemiBold, false, 0.9));
    painter.setPen(filmWhite(0.4));
    painter.drawText(QRectF(left + 2, y, kWidth, 13), Qt::AlignLeft | Qt::AlignVCenter, localized(QStringLiteral("THU · AUG 20")));
    y += 13 + 8;
    for (const CalendarRow &row : calendarRows()) {
        const RowState state = calendarRow(row, t);
        painter.save();
        painter.setOpacity(painter.opacity() * state.opacity);
        const QRectF box(left + state.offsetX, y, kWidth, kRowHeight);
        painter.setBrush(filmWhite(state.fillOpacity));
        painter.setPen(QPen(state.border, 1));
        // The half-point inset keeps the one-point border inside the row's box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.accent);
        painter.drawRoundedRect(QRectF(box.left() + 11, box.center().y() - 14, 3, 28), 2, 2);
        painter.setFont(filmFont(12, row.isHero ? QFont::DemiBold : QFont::Medium));
        painter.setPen(filmWhite(state.titleOpacity));
        const double textLeft = box.left() + 11 + 3 + 10;
        painter.drawText(QRectF(textLeft, box.top() + 9, kWidth - 100, 16), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        painter.setFont(filmFont(10, QFont::Normal));
        painter.setPen(filmWhite(0.42));
        painter.drawText(QRectF(textLeft, box.top() + 27, kWidth - 100, 14), Qt::AlignLeft | Qt::AlignVCenter, row.time);
        if (row.isHero)
            // The badge ends at the row's padding, 11 in from its right edge.
            paintBadge(painter, QPointF(box.right() - 11 - autoBadgeSize().width() / 2, box.center().y()), t,
                       state.badgeOpacity, state.badgeScale);
        painter.restore();
        y += kRowHeight + 8;
    }
    painter.restore();
}

void paintMeetingStrip(QPainter &painter, double t)
{
    const StripState strip = meetingStrip(t);
    if (strip.opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(strip.opacity);
    const QFont labelFont = filmFont(10, QFont::DemiBold, false, 0.9);
    const QString label = localized(QStringLiteral("GOOGLE MEET · 4 PEOPLE"));
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
    const QFont pillFont = filmFont(10.5, QFont::Medium);
    const QString pill = localized(QStringLiteral("onboarding.journey.no_bot"));
    const double pillWidth = QFontMetricsF(pillFont).horizontalAdvance(pill) + 16;
    const QList<StripAvatar> avatars = meetingStripAvatars();
    const double avatarsWidth = avatars.last().circle.right();
    // The pill's width counts from the start, though it appears later, so the label and avatars
    // don't jump when it comes in.
    const double total = labelWidth + 12 + avatarsWidth + 12 + pillWidth;
    double x = 494 - total / 2;
    const double cy = 416;
    painter.setFont(labelFont);
    painter.setPen(filmWhite(0.4));
    painter.drawText(QRectF(x, cy - 8, labelWidth + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelWidth + 12;
    for (int i = 0; i < int(avatars.size()); ++i) {
        painter.save();
        // An avatar without an entry in the opacity list is shown in full.
        painter.setOpacity(painter.opacity() * strip.avatarOpacity.value(i, 1));
        const QRectF circle = avatars[i].circle.translated(x, cy);
        painter.setBrush(filmWhite(0.14));
        // The ring has the backdrop's middle colour and separates circles that overlap.
        painter.setPen(QPen(QColor(22, 26, 38), 1.5));
        painter.drawEllipse(circle);
        painter.setFont(filmFont(8, QFont::Bold));
        painter.setPen(filmWhite(0.8));
        painter.drawText(circle, Qt::AlignCenter, avatars[i].text);
        painter.restore();
    }
    x += avatarsWidth + 12;
    if (strip.pillOpacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * strip.pillOpacity);
        const QRectF box(x + strip.pillOffsetX, cy - 9, pillWidth, 18);
        const QColor green(52, 211, 153);
        QColor fill = green;
        fill.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 9, 9);
        painter.setPen(green);
        painter.setFont(pillFont);
        painter.drawText(box, Qt::AlignCenter, pill);
        painter.restore();
    }
    painter.restore();
}

} // namespace

// Paints the still background, then the fireflies. The image and sprite caches are plain statics
// without a lock, so painting has to stay on one thread.
void paintBackdrop(QPainter &painter, const QRectF &area, double t, bool reduceMotion)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The background does not change with time: drawn once per size and kept.
    static QImage background;
    const QSize size = area.size().toSize();
    // Only one size is kept; a resize redraws the image once.
    if (background.size() != size) {
        // Opaque, so painting it each frame is a plain copy.
        background = QImage(size, QImage::Format_RGB32);
        QPainter fill(&background);
        const QRectF local(QPointF(0, 0), area.size());
        QLinearGradient gradient(local.topLeft(), local.bottomRight());
        gradient.setColorAt(0, QColor(36, 49, 79));
        gradient.setColorAt(0.5, QColor(22, 26, 38));
        gradient.setColorAt(1, QColor(15, 18, 25));
        fill.fillRect(local, gradient);
        QRadialGradient glow(local.center(), 420);
        glow.setColorAt(0, QColor(57, 110, 214, int(0.16 * 255)));
        glow.setColorAt(1, QColor(57, 110, 214, 0));
        fill.fillRect(local, glow);
        QRadialGradient vignette(local.center(), 560);
        vignette.setColorAt(0, QColor(10, 12, 17, 0));
        // Clear out to 240 from the centre, darkening only from there to 560.
        vignette.setColorAt(240.0 / 560.0, QColor(10, 12, 17, 0));
        vignette.setColorAt(1, QColor(10, 12, 17, int(0.55 * 255)));
        fill.fillRect(local, vignette);
    }
    painter.drawImage(area.topLeft(), background);
    paintFireflies(painter, area, t, reduceMotion);
    painter.restore();
}

GroupPlacement groupPlacement(const QRectF &area, std::optional<double> sceneBottom)
{
    // 988 × 720 in the middle; on a window that holds less (a small screen at a large scale) all
    // of it, made smaller; and the scenes above the caption's line, made smaller and moved up as
    // far as the window's top where the middle would put them over it.
    double fit = std::min({1.0, area.width() / kStageWidth, area.height() / kStageHeight});
    // An area of 1000 × 600 gives a fit of 0.833, a top of 0 and a left edge near 88.
    double top = area.center().y() - fit * kStageHeight / 2;
    if (sceneBottom) {
        // A caption line at or above the area's top leaves no room, and the fit becomes 0 instead
        // of negative.
        const double room = std::max(0.0, *sceneBottom - area.top());
        fit = std::min(fit, room / kSceneBottom);
        // The middle is worked out again with the smaller fit, and the higher of the two positions
        // wins. The fit above guarantees that moving up never passes the window's top.
        top = std::min(area.center().y() - fit * kStageHeight / 2, *sceneBottom - fit * kSceneBottom);
    }
    return {fit, QPointF(area.center().x() - fit * kStageWidth / 2, top)};
}

void paintFilmGroup(QPainter &painter, const QRectF &area, double t, bool reduceMotion, std::optional<double> sceneBottom)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The film group under the camera, clipped to its own rectangle.
    const Camera cam = camera(t, reduceMotion);
    const GroupPlacement placement = groupPlacement(area, sceneBottom);
    const double fit = placement.fit;
    const QRectF film(placement.topLeft, QSizeF(fit * kStageWidth, fit * kStageHeight));
    // Nothing of the group below the caption's line.
    painter.setClipRect(sceneBottom ? film & QRectF(film.left(), film.top(), film.width(), *sceneBottom - film.top()) : film);
    // Puts the stage centre at the film's centre plus the camera offset and scales around it. The
    // clip was set before this, so it stays put while the camera moves.
    painter.translate(film.center() + fit * QPointF(cam.offsetX, cam.offsetY));
    // The camera may zoom in but not out, so the stage always fills the film's rectangle.
    const double scale = fit * std::max(cam.scale, 1.0);
    painter.scale(scale, scale);
    painter.translate(-kStageWidth / 2, -kStageHeight / 2);
    // The opening layers move against the camera by their parallax factor.
    painter.save();
    painter.translate(-0.18 * cam.offsetX, -0.18 * cam.offsetY);
    // These limits match the fades in calendarColumn and meetingStrip, where the opacity is
    // already 0. If a fade's times change, its limit must follow or the layer will pop.
    if (t < 5.0)
        paintCalendarColumn(painter, t);
    if (t >= 4.6 && t <= 9.2)
        paintMeetingStrip(painter, t);
    painter.restore();
    // Painted at every time and outside both parallax groups, so the card follows the camera
    // exactly. It lies over the opening layers and under the later ones.
    paintMeetingCard(painter, t);
    // The later layers move with the camera by their own small factor.
    painter.save();
    painter.translate(0.04 * cam.offsetX, 0.04 * cam.offsetY);
    if (t >= 23.4 && t <= 29.5)
        paintTemplatePicker(painter, t);
    if (t >= 31.6 && t <= 34.6)
        paintExportMenu(painter, t);
    if (t >= 3.5 && t <= 18.5)
        paintCopilotCapsule(painter, t);
    painter.restore();
    // Comes after the restore, so the surfaces move with the camera alone, and last, so they cover
    // everything before them.
    if (t >= 35.5)
        paintSurfaces(painter, t);
    painter.restore();
}

// The backdrop is opaque and has to come first. It ignores the camera and the caption's line,
// which act only on the film group.
void paintStage(QPainter &painter, const QRectF &area, double t, bool reduceMotion, std::optional<double> sceneBottom)
{
    paintBackdrop(painter, area, t, reduceMotion);
    paintFilmGroup(painter, area, t, reduceMotion, sceneBottom);
}

} // namespace murvane::JourneyFilm
