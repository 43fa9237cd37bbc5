// Onboarding film: the meeting card.
#include "Murvane/Onboarding/JourneyMeetingCard.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace murvane::JourneyFilm {

namespace {

// Draws a demo meeting card for one film time t and keeps no playback state of its own, so the
// film can hold or jump without anything here being reset. paintMeetingCard asks the timing
// functions for the card's place, opacity, scroll, entrances and button state, then works from top
// to bottom: shadow, header, tags, notes. Each part moves a running y or top on by the height it
// took, so the next one starts below it. The content comes from static lists that do not change
// once built, and the template shown is picked by its start time.
const QColor kCardBlue(57, 110, 214);
const QColor kCardInk(41, 45, 53);
const QColor kCardGrey(134, 137, 144);

} // namespace

// Hands out a reference to one list built on the first call, so its elements keep their addresses;
// isReshaping compares such addresses. The list must hold at least one shape and stay sorted by
// appliesAt, because currentShape begins with the first and takes the last that has started.
const QList<TemplateShape> &templateShapes()
{
    // Values follow the field order of the structs: an item is mark, text, meta, owner, detail.
    // Section labels are localization keys resolved while painting, whereas the notes themselves
    // are drawn as written here. The second shape leaves brief and quote empty, so its notes begin
    // straight with a section.
    static const QList<TemplateShape> shapes{
            {16.4,
             QStringLiteral("Default"),
             QStringLiteral("📝"),
             QStringLiteral("Weekly product sync covering sprint progress, metrics review, and upcoming launches. Onboarding v2 on "
                            "track for next week. DAU up 12% WoW. Mobile app beta starting Monday."),
             QStringLiteral("We're 12% up on DAU but still 11 points short on activation. The onboarding revamp should close that gap."),
             QStringLiteral("Orrin Vale"),
             {{QStringLiteral("onboarding.journey.section.topics"),
               {{Mark::bullet, QStringLiteral("Sprint Progress"), {}, {},
                 QStringLiteral("Sprint 14 at 60% completion (day 4 of 10). Onboarding screens 1–2 in QA, screen 3 animation in "
                                "progress. Analytics API endpoints merged to staging.")},
                {Mark::bullet, QStringLiteral("Metrics Review"), {}, {},
                 QStringLiteral("DAU up 12% week-over-week. Activation rate at 34% (target: 45%). Recording completion rate steady at "
                                "78%. Enterprise pipeline at $120K ARR potential.")},
                {Mark::bullet, QStringLiteral("Mobile Beta Launch"), {}, {},
                 QStringLiteral("iOS beta starting Monday with 50 users. TestFlight invites going out Friday. Focus areas: recording "
                                "reliability, summary rendering, offline mode.")}}},
              {QStringLiteral("onboarding.journey.section.action_items"),
               {{Mark::todo, QStringLiteral("Prepare mobile beta onboarding email"), QStringLiteral("Send Friday before Monday launch"),
                 QStringLiteral("Tamsin Ollery"), {}},
                {Mark::todo, QStringLiteral("Set up beta feedback collection form"), QStringLiteral("Google Form + Slack channel"),
                 QStringLiteral("Maren Hoste"), {}},
                {Mark::todo, QStringLiteral("Review activation funnel for drop-off points"), QStringLiteral("Focus on step 2–3 conversion"),
                 QStringLiteral("Petra Lund"), {}}}},
              {QStringLiteral("onboarding.journey.section.details"),
               {{Mark::bullet, QStringLiteral("Competitive intelligence"), {}, {},
                 QStringLiteral("Maren shared that the main competitor launched an AI-powered meeting prep feature. The team agreed "
                                "this validates our roadmap direction but is not an immediate threat, since our summary quality is "
                                "differentiated.")},
                {Mark::bullet, QStringLiteral("Enterprise pipeline"), {}, {},
                 QStringLiteral("Two accounts in security review, both asking for SSO and a data-retention policy before signature. "
                                "Legal has the questionnaire back on Thursday.")}}}}},
            {26.1,
             QStringLiteral("Troubleshooting"),
             QStringLiteral("🔧"),
             {},
             {},
             {},
             {{QStringLiteral("onboarding.journey.section.symptoms"),
               {{Mark::bullet, QStringLiteral("Activation stuck at 34% against a 45% target"), {}, {}, {}},
                {Mark::bullet, QStringLiteral("Largest drop-off sits between onboarding steps 2 and 3"), {}, {}, {}},
                {Mark::bullet, QStringLiteral("DAU climbing 12% WoW without activation following it"), {}, {}, {}}}},
              {QStringLiteral("onboarding.journey.section.causes"),
               {{Mark::bullet, QStringLiteral("Onboarding v2 not shipped: screen 3 animation still open"), {}, {}, {}},
                {Mark::bullet, QStringLiteral("No instrumentation on the step 2–3 transition yet"), {}, {}, {}},
                {Mark::bullet, QStringLiteral("Mobile has no onboarding of its own before the beta"), {}, {}, {}}}},
              {QStringLiteral("onboarding.journey.section.fixes"),
               {{Mark::todo, QStringLiteral("Ship onboarding v2 next week"), {}, QStringLiteral("Petra Lund"), {}},
                {Mark::todo, QStringLiteral("Instrument the step 2–3 funnel"), {}, QStringLiteral("Petra Lund"), {}},
                {Mark::todo, QStringLiteral("Beta onboarding email before Monday"), {}, QStringLiteral("Tamsin Ollery"), {}}}},
              {QStringLiteral("onboarding.journey.section.blockers"),
               {{Mark::blocker, QStringLiteral("Sprint 14 at day 4 of 10, screen 3 unfinished"), QStringLiteral("Sprint"), {}, {}},
                {Mark::blocker, QStringLiteral("Security questionnaire still with legal"), QStringLiteral("Legal"), {}, {}}}}}},
    };
    return shapes;
}

// Pairs each tag's text with the colour of that text; the pill behind it is the same grey for all.
// The painter sets them in one row without wrapping, so a longer list would run into the card's
// clipped edge.
const QList<std::pair<QString, QColor>> &meetingTags()
{
    static const QList<std::pair<QString, QColor>> tags{{QStringLiteral("beta"), QColor(47, 111, 208)},
                                                        {QStringLiteral("metrics"), QColor(194, 65, 12)},
                                                        {QStringLiteral("mobile"), QColor(15, 138, 95)},
                                                        {QStringLiteral("weekly sync"), QColor(124, 58, 237)}};
    return tags;
}

// Finds the two keys around t and blends every side of the rectangle between them with one eased
// fraction, so position and width move together. Two neighbouring keys with equal rectangles make
// a hold.
CardFrame cardFrame(double t)
{
    struct Key
    {
        double time, x, y, width, height;
    };
    // Each key is time, x, y, width, height. Times must rise strictly: the search relies on the
    // order, and two equal times would divide by zero below. Between 24.0 and 29.6 the right edge
    // stands at 96 + 560 = 656 instead of 176 + 636 = 812, which frees the stage's right side.
    static const Key keys[] = {{0, 176, 68, 636, 470},    {23.0, 176, 68, 636, 470}, {24.0, 96, 68, 560, 470},
                               {29.6, 96, 68, 560, 470},  {30.6, 176, 68, 636, 470}, {34.6, 176, 68, 636, 470},
                               {35.4, 176, 30, 636, 470}, {39.2, 176, 30, 636, 470}};
    // A time before the first key matches no pair in the loop, so these starting values leave the
    // card at the first key.
    const Key *from = &keys[0];
    const Key *to = &keys[0];
    double p = 0;
    // From the last key on the card stays put; p remains 0 and both ends are the same key.
    if (t >= keys[std::size(keys) - 1].time) {
        from = to = &keys[std::size(keys) - 1];
    } else {
        for (std::size_t i = 0; i + 1 < std::size(keys); ++i) {
            // Both ends are inclusive, so a time exactly on a key matches the earlier pair with a
            // fraction of 1, the same place the later pair would give with 0.
            if (keys[i].time <= t && t <= keys[i + 1].time) {
                from = &keys[i];
                to = &keys[i + 1];
                // At t = 23.5 the fraction before easing is (23.5 - 23.0) / 1.0 = 0.5. A p of 0.5
                // then gives x = 136 and width = 598.
                p = easeInOut((t - keys[i].time) / (keys[i + 1].time - keys[i].time));
                break;
            }
        }
    }
    const auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return {QRectF(mix(from->x, to->x), mix(from->y, to->y), mix(from->width, to->width), mix(from->height, to->height)), 14, 20};
}

// The fade out from 34.6 to 35.4 spans the same time as cardFrame's rise from y 68 to 30, so the
// card floats up while it vanishes. Changing one span means changing the other.
double cardOpacity(double t) { return window(t, 18.8, 19.2, 34.6, 35.4); }

// Picks the last shape whose start has been reached: 26.0 still gives the first, 26.1 gives the
// second. Times before the first start also give the first, so there is always a shape to paint.
const TemplateShape &currentShape(double t)
{
    const QList<TemplateShape> &shapes = templateShapes();
    const TemplateShape *current = &shapes.first();
    for (const TemplateShape &shape : shapes) {
        if (shape.appliesAt <= t)
            current = &shape;
    }
    return *current;
}

// True for the first 0.7 after a change of template, here from 26.1 up to 26.8. The first shape is
// left out by address, since nothing was reshaped to reach it.
bool isReshaping(double t)
{
    const TemplateShape &shape = currentShape(t);
    // The 1e-9 settles the end of the span: a difference that rounding leaves a hair under 0.7
    // counts as finished, so a frame exactly at 26.8 shows the normal subtitle.
    return &shape != &templateShapes().first() && shape.appliesAt <= t && t - shape.appliesAt < 0.7 - 1e-9;
}

// Scrolls 74 up between 20.8 and 22.6 and holds there. At 23.0, when the card starts to move
// aside, it returns to 0 in one step, so the second template starts unscrolled.
double notesScroll(double t) { return t < 23.0 ? 74 * easeInOut(ramp(t, 20.8, 22.6)) : 0; }
double notesOpacity(double t) { return easeOut(ramp(t, 19.0, 20.4)); }
// Built on the eased opacity, so lift and fade end together. The cube makes it settle early: at
// half opacity only 18 * 0.125 = 2.25 is left.
double notesLift(double t) { return 18 * std::pow(1 - notesOpacity(t), 3); }
// Sections start 0.14 apart and take 0.5 each. With a = 26.1, section 2 runs from 26.48 to 26.98.
// The first template starts at 16.4, so its entrances are over before the card becomes visible at
// 18.8.
double sectionAppear(double t, double a, int s) { return ramp(t, a + 0.1 + 0.14 * s, a + 0.6 + 0.14 * s); }
// A row starts 0.08 after its section plus 0.07 for each row before it, so the rows cascade. With
// a = 26.1, row 1 of section 2 runs from 26.63 to 27.13.
double rowAppear(double t, double a, int s, int i)
{
    return ramp(t, a + 0.18 + 0.14 * s + 0.07 * i, a + 0.68 + 0.14 * s + 0.07 * i);
}
// To-dos tick one after another, 0.35 apart: the first passes one half at 32.65, the third at
// 33.35. The index is the row's place within its section, so to-dos in two sections of one
// template would tick in step.
double todoTick(double t, int itemIndex) { return ramp(t, 32.4 + 0.35 * itemIndex, 32.9 + 0.35 * itemIndex); }

// Takes the first character of at most two words, so "Orrin Vale" gives "OV". An empty owner gives
// an empty string, and doubled spaces do no harm because empty parts are skipped.
QString initials(const QString &owner)
{
    QString result;
    // The cut is by grapheme rather than by QChar, so a letter with combining marks or one stored
    // as a surrogate pair is not split.
    for (const QString &word : owner.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2))
        result += word.left(Graphemes::offsetAfter(word, 1));
    return result.toUpper();
}

// Works out the button's whole look for t. The defaults of the state mean no pulse and no ripple,
// so those fields are set only within their own spans.
ExportButtonState exportButton(double t)
{
    ExportButtonState state;
    // The fill switches at once just after 30.8, while the pulse below is already growing around
    // the button.
    state.filled = t > 30.8;
    state.opacity = ramp(t, 19.6, 20.1);
    // The press shrinks the button to 0.92 between 31.45 and 31.55 and is back to full size at
    // 31.7.
    state.pressScale = 1 - 0.08 * window(t, 31.3, 31.45, 31.55, 31.7);
    if (t > 30.7 && t < 31.4) {
        // The ring widens while it fades. At t = 31.0 it is 3 wide with an opacity of 0.28 * 0.75
        // = 0.21, and it has faded out by 31.3.
        state.pulseWidth = 6 * ramp(t, 30.7, 31.3);
        state.pulseOpacity = 0.28 * (1 - ramp(t, 30.9, 31.3));
    }
    // The ripple starts at 31.35, within the press, and takes 0.6. At its end the scale stays at
    // 1.45 but the opacity is 0, which is what keeps paintExportButton from drawing it.
    const double q = clamp01((t - 31.35) / 0.6);
    if (q > 0.001) {
        state.rippleScale = 1 + 0.45 * q;
        state.rippleOpacity = 0.5 * (1 - q);
    }
    return state;
}

namespace {

// The button is anchored by its top right corner, so a longer translated label grows to the left
// and never reaches the star.
void paintExportButton(QPainter &painter, const QPointF &topRight, double t)
{
    const ExportButtonState state = exportButton(t);
    if (state.opacity <= 0)
        return;
    const QFont font = filmFont(11.5, QFont::DemiBold);
    const QString label = QStringLiteral("↑ ") + localized(QStringLiteral("onboarding.journey.export"));
    const double width = QFontMetricsF(font).horizontalAdvance(label) + 24;
    const QRectF box(topRight.x() - width, topRight.y(), width, 26);
    painter.save();
    painter.setOpacity(painter.opacity() * state.opacity);
    // Moving the centre to the origin, scaling and moving back makes the press shrink the button
    // about its own middle instead of the stage's corner.
    painter.translate(box.center());
    painter.scale(state.pressScale, state.pressScale);
    painter.translate(-box.center());
    painter.setBrush(state.filled ? kCardBlue : filmColour(kCardBlue, 0.08));
    painter.setPen(QPen(filmColour(kCardBlue, state.filled ? 1 : 0.28), 1));
    painter.drawRoundedRect(box, 8, 8);
    if (state.pulseOpacity > 0 && state.pulseWidth > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(filmColour(kCardBlue, state.pulseOpacity), state.pulseWidth));
        painter.drawRoundedRect(box, 8, 8);
    }
    painter.setFont(font);
    painter.setPen(state.filled ? QColor(Qt::white) : kCardBlue);
    painter.drawText(box, Qt::AlignCenter, label);
    painter.restore();
    // Drawn after the restore so that the press scale does not act on the ripple too. The restore
    // also dropped the button's opacity, hence its factor in the pen colour.
    if (state.rippleOpacity > 0) {
        painter.save();
        painter.translate(box.center());
        painter.scale(state.rippleScale, state.rippleScale);
        painter.translate(-box.center());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(filmColour(kCardBlue, state.rippleOpacity * state.opacity), 2));
        painter.drawRoundedRect(box, 8, 8);
        painter.restore();
    }
}

// One row; returns its height.
double paintSummaryRow(QPainter &painter, const Item &item, double t, double appear, int itemIndex, double left, double top,
                       double width)
{
    // A row slides up its last 6 as it appears. The shift is left out of the returned height, so a
    // moving row does not push the rows below it.
    const double shift = 6 * std::pow(1 - appear, 3);
    const double y = top + shift;
    const double tick = item.mark == Mark::todo ? todoTick(t, itemIndex) : 0;
    // Box fill, struck text and faded ink all switch together at one half, while the tick mark
    // itself goes on scaling with the second half of the ramp.
    const bool ticked = tick > 0.5;
    painter.save();
    painter.setOpacity(painter.opacity() * appear);
    // The marker, 14 wide.
    switch (item.mark) {
    case Mark::bullet:
        painter.setFont(filmFont(13));
        painter.setPen(kCardBlue);
        painter.drawText(QRectF(left, y - 1, 14, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("•"));
        break;
    case Mark::todo: {
        const QRectF box(left, y + 1, 14, 14);
        painter.setBrush(ticked ? kCardBlue : QColor(Qt::transparent));
        painter.setPen(QPen(ticked ? kCardBlue : QColor(219, 223, 230), 1.5));
        painter.drawRoundedRect(box, 4, 4);
        if (ticked) {
            painter.save();
            const double s = back(tick);
            // With the origin at the box's centre, the mark's points are offsets from the middle
            // and it grows from there.
            painter.translate(box.center());
            painter.scale(s, s);
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({QPointF(-3.5, 0), QPointF(-1, 2.5), QPointF(3.5, -2.5)}));
            painter.restore();
        }
        break;
    }
    case Mark::decided:
        painter.setFont(filmFont(9, QFont::Bold));
        painter.setPen(QColor(15, 138, 95));
        painter.drawText(QRectF(left, y, 14, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("✓"));
        break;
    case Mark::blocker:
        painter.setFont(filmFont(11, QFont::Bold));
        painter.setPen(QColor(194, 65, 12));
        painter.drawText(QRectF(left, y, 14, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("!"));
        break;
    }
    // The marker takes 14 and the gap 9; together they are the 23 taken off the text width below.
    const double textLeft = left + 14 + 9;
    // Meta has two places: a to-do carries it as a line under its text, other marks as a column at
    // the right edge. Only the column narrows the text, by its width and a gap of 9.
    const bool showsMeta = !item.meta.isEmpty() && item.mark != Mark::todo;
    const double metaWidth = showsMeta ? QFontMetricsF(filmFont(10)).horizontalAdvance(item.meta) + 4 : 0;
    const double textWidth = width - 23 - (showsMeta ? metaWidth + 9 : 0);
    // Text that has a detail under it acts as a heading and is set heavier. From here on height is
    // what the row has used so far, and each further line is placed at y + height.
    double height = filmText(painter, item.text, filmFont(12.5, item.detail.isEmpty() ? QFont::Normal : QFont::DemiBold),
                             ticked ? filmColour(kCardInk, 0.55) : kCardInk, textLeft, y, textWidth, true, ticked, 2);
    const double spacing = item.detail.isEmpty() ? 2 : 3;
    if (!item.detail.isEmpty())
        height += spacing + filmText(painter, item.detail, filmFont(11.5), QColor(91, 98, 112), textLeft, y + height + spacing, textWidth,
                                     true, false, 2.5);
    else if (item.mark == Mark::todo && !item.meta.isEmpty())
        height += spacing + filmText(painter, item.meta, filmFont(10.5), QColor(154, 160, 172), textLeft, y + height + spacing, textWidth);
    // The owner line adds a fixed 15 plus its gap, since it is a single line beside a circle of
    // that size.
    if (!item.owner.isEmpty()) {
        const double ownerTop = y + height + spacing + 1;
        const QRectF circle(textLeft, ownerTop, 15, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(filmColour(kCardBlue, 0.12));
        painter.drawEllipse(circle);
        painter.setFont(filmFont(7.5, QFont::Bold));
        painter.setPen(kCardBlue);
        painter.drawText(circle, Qt::AlignCenter, initials(item.owner));
        painter.setFont(filmFont(10.5));
        painter.setPen(QColor(107, 114, 128));
        painter.drawText(QRectF(textLeft + 20, ownerTop, textWidth - 20, 15), Qt::AlignLeft | Qt::AlignVCenter, item.owner);
        height += spacing + 1 + 15;
    }
    if (showsMeta) {
        painter.setFont(filmFont(10));
        painter.setPen(QColor(162, 168, 180));
        painter.drawText(QRectF(left + width - metaWidth, y, metaWidth, 16), Qt::AlignRight | Qt::AlignVCenter, item.meta);
    }
    painter.restore();
    // Never less than 16, so a row with very little text still leaves room for its marker.
    return std::max(height, 16.0);
}

} // namespace

// Paints nothing outside the card's visible span. Opacities are set as full products each time,
// because setOpacity replaces the painter's value instead of multiplying it.
void paintMeetingCard(QPainter &painter, double t)
{
    const double opacity = cardOpacity(t);
    if (opacity <= 0)
        return;
    const CardFrame frame = cardFrame(t);
    const QRectF card = frame.rect;
    // Runs from 0 at a width of 300 to 1 at 480 and drives shadow, header sizes and gaps. The key
    // widths 560 and 636 both give 1, which means a blur of 52, an offset of 26 and a header 44
    // high.
    const double k = clamp01((card.width() - 300) / 180);
    painter.save();
    painter.setOpacity(opacity);
    // The shadow grows with the card's size (k); drawn in pieces kept per radius, so the card's
    // moves do not draw it again.
    paintSoftShadow(painter, card, 14, 2 * (14 + 38 * k) / 2.0, 6 + 20 * k, QColor(8, 10, 16, int(255 * (0.14 + 0.26 * k) * 6 / 7)));
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(card, frame.cornerRadius, frame.cornerRadius);
    painter.fillPath(shape, QColor(252, 252, 254));
    // Everything up to the restore is cut to the rounded shape, so notes and tags cannot spill
    // over the corners.
    painter.setClipPath(shape);

    const double padding = frame.padding;
    const double left = card.left() + padding;
    const double width = card.width() - 2 * padding;
    double y = card.top() + padding;
    // Header: accent bar, title and subtitle, Export, star.
    painter.setBrush(QColor(52, 211, 153));
    // Relies on the pen having been switched off above; with a pen the thin bar would gain an
    // outline.
    painter.drawRoundedRect(QRectF(left, y + 2, 3, 28 + 6 * k), 2, 2);
    painter.setFont(filmFont(12 + 7 * k, QFont::Bold));
    painter.setPen(kCardInk);
    // The 200 taken off the width keeps title and subtitle clear of the Export button and the
    // star.
    painter.drawText(QRectF(left + 13, y, width - 200, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Weekly Product Sync"));
    const bool reshaping = isReshaping(t);
    const QString subtitle = reshaping ? localized(QStringLiteral("onboarding.journey.reshaping")).arg(currentShape(t).name)
                                       : QStringLiteral("Feb 19, 2026 · Google · Linux · 4p");
    painter.setFont(filmFont(10 + 1.5 * k));
    painter.setPen(reshaping ? QColor(124, 58, 237) : kCardGrey);
    painter.drawText(QRectF(left + 13, y + 24, width - 200, 16), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    painter.setFont(filmFont(13));
    painter.setPen(kCardGrey);
    painter.drawText(QRectF(left + width - 14, y + 7, 14, 20), Qt::AlignCenter, QStringLiteral("☆"));
    paintExportButton(painter, QPointF(left + width - 24, y + 4), t);
    // With the card's top at 68 and k = 1, y goes from 88 to 132 here, to 143 below the rule and
    // to 172 after the tags. The notes then have 518 - 172 = 346 of height.
    y += 34 + 10 * k;
    painter.setPen(QPen(filmColour(QColor(219, 223, 230), k), 1));
    painter.drawLine(QPointF(left, y), QPointF(left + width, y));
    y += 11 * k;
    // Tags.
    double x = left;
    const QFont tagFont = filmFont(9.5, QFont::DemiBold);
    for (const auto &[label, colour] : meetingTags()) {
        const double w = QFontMetricsF(tagFont).horizontalAdvance(label) + 16;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(241, 243, 247));
        painter.drawRoundedRect(QRectF(x, y, w, 18), 4, 4);
        painter.setFont(tagFont);
        painter.setPen(colour);
        painter.drawText(QRectF(x, y, w, 18), Qt::AlignCenter, label);
        x += w + 6;
    }
    y += 18 + 11 * k;

    // The notes, clipped to the rest of the card and scrolled.
    const double notes = notesOpacity(t);
    if (notes > 0) {
        const QRectF body(left, y, width, card.bottom() - padding - y);
        // Intersecting keeps the card's rounded clip in force; replacing it would lose the
        // corners.
        painter.setClipRect(body, Qt::IntersectClip);
        painter.setOpacity(opacity * notes);
        const TemplateShape &shape = currentShape(t);
        const double a = shape.appliesAt;
        double top = y - notesScroll(t) - notesLift(t);
        // Brief and quote come in together over 0.55 from the template's start. Their slide is
        // added only to the drawing position, so top advances by the plain text height.
        const double r = ramp(t, a, a + 0.55);
        if (!shape.brief.isEmpty()) {
            painter.setOpacity(opacity * notes * r);
            top += filmText(painter, shape.brief, filmFont(14), kCardInk, left, top + 6 * std::pow(1 - r, 3), width, true, false, 3)
                   + 11;
        }
        if (!shape.quote.isEmpty()) {
            const QString quote = shape.quoteAuthor.isEmpty() ? shape.quote : shape.quote + QStringLiteral(" — ") + shape.quoteAuthor;
            painter.setOpacity(opacity * notes * r);
            top += filmText(painter, quote, filmFont(12.5, QFont::Normal, true), QColor(107, 114, 128), left,
                            top + 6 * std::pow(1 - r, 3), width, true, false, 3) + 11;
        }
        for (int s = 0; s < shape.sections.size(); ++s) {
            const Section &section = shape.sections[s];
            const double appear = sectionAppear(t, a, s);
            const double shift = 8 * std::pow(1 - appear, 3);
            painter.setOpacity(opacity * notes * appear);
            top += filmText(painter, localized(section.labelKey), filmFont(9.5, QFont::DemiBold, false, 1), kCardGrey, left,
                            top + shift, width) + 5;
            for (int i = 0; i < section.items.size(); ++i) {
                // The row multiplies this by its own entrance, so a row is never stronger than its
                // section.
                painter.setOpacity(opacity * notes * appear);
                top += paintSummaryRow(painter, section.items[i], t, rowAppear(t, a, s, i), i, left, top + shift, width) + 5;
            }
            top += 6;
            // Later sections would lie below the clip, so their layout is skipped. The slides only
            // push content further down, so none of it could come back into view.
            if (top > body.bottom() + 100)
                break;
        }
    }
    painter.restore();
    // The outline is stroked after the clip is gone, because half of the pen lies outside the
    // card's edge and would be cut away.
    painter.save();
    painter.setOpacity(opacity);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(219, 223, 230), 1));
    painter.drawRoundedRect(card, frame.cornerRadius, frame.cornerRadius);
    painter.restore();
}

} // namespace murvane::JourneyFilm
