// Drawing of the island's rows. Outside texts (titles, reminders, alerts) are drawn as plain text.
#include "MurvaneUI/Notch/NotchRows.h"

#include "MurvaneUI/Notch/NotchControls.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/Notch/NotchTween.h"
#include "MurvaneUI/Views/CardShadow.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace murvane {

namespace Pal = NotchTheme::Palette;
using NotchTheme::Typeface::mono;
using NotchTheme::Typeface::ui;

namespace {

// A filled (and optionally outlined) rounded rectangle, drawn once per size, radius, colours and
// pixel ratio and then copied. An antialiased shape has many edge spans, and Qt's raster engine
// hands fills of many spans to its thread pool: on a busy machine the wait for those threads was
// most of a frame. A copied picture is one span per line.
void rowShape(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &stroke = Qt::transparent)
{
    // The outline counts as well as the fill, so an outline pill with a transparent fill still
    // draws. Empty rectangles leave here, before a zero-sized picture could be made and cached.
    if (rect.isEmpty() || (fill.alpha() == 0 && stroke.alpha() == 0))
        return;
    // The picture is sized in device pixels, rounded up. A rectangle 100.3 points wide at ratio 2
    // gives 200.6, so 201 pixels. The box drawn below is measured back from those pixels (100.5
    // points), so the shape fills the picture to its edge.
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio));
    // The key holds everything the picture depends on: size in pixels, radius, both colours with
    // their alpha, and the ratio. Anything new that changes how the shape looks must join it, or a
    // stale picture is copied. Position is left out on purpose, so equal shapes in different
    // places share one picture.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(radius)
                                .arg(fill.rgba(), 0, 16)
                                .arg(stroke.rgba(), 0, 16)
                                .arg(ratio);
    // The cache is one for all callers and has no lock, so rows must be painted from one thread.
    static QHash<QString, QImage> shapes;
    auto found = shapes.constFind(key);
    if (found == shapes.constEnd()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter below works in points, and the later copy takes up the
        // picture's size in points rather than its pixel count.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, pixels.width() / ratio, pixels.height() / ratio);
        if (stroke.alpha() > 0) {
            q.setPen(QPen(stroke, 1));
            q.setBrush(fill);
            // A 1-point pen lies half on each side of its path. The inset of 0.5 keeps the whole
            // line inside the picture, and the radius shrinks by the same half to stay concentric;
            // a radius below 0.5 becomes 0 instead of negative.
            q.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));
        } else {
            q.setPen(Qt::NoPen);
            q.setBrush(fill);
            q.drawRoundedRect(box, radius, radius);
        }
        q.end();
        // Hover blends pass through many colours and each makes its own entry, so the cache is
        // bounded. At 256 it is emptied whole and shapes still in use are drawn again when next
        // asked for. The emptying comes before the insert, because it would invalidate the
        // iterator that is drawn from below.
        if (shapes.size() >= 256)
            shapes.clear();
        found = shapes.insert(key, image);
    }
    // On whole device pixels the picture is copied line by line, not resampled.
    const QPointF at(std::round(rect.left() * ratio) / ratio, std::round(rect.top() * ratio) / ratio);
    p.drawImage(at, *found);
}

// Colour roles of the rows, as the rows name them.
const QColor &rowControlBackground()
{
    return Pal::fieldStroke;
}
const QColor &rowControlHover()
{
    return Pal::controlFill;
}

// Text wider than the rectangle ends in an ellipsis, so callers can pass whatever room is left.
// The painter's font and pen are put back afterwards.
void rowText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    p.restore();
}

// Rounded up, so that a rectangle of exactly this width holds the text without rowText cutting it:
// 41.2 becomes 42.
double rowTextWidth(const QString &text, const QFont &font)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// A capsule button of the rows, right-aligned at `right`; returns its rectangle.
QRectF rowPill(NotchRowContext &c, double right, double centerY, const QString &title, const QFont &font, const QColor &fill,
               const QColor &foreground, double height, double padding, std::function<void()> action, bool outline = false,
               double leadingWidth = 0, const std::function<void(const QRectF &)> &leading = {})
{
    // A leading picture brings its own 6-point gap. A title 60 wide with padding 14 and a leading
    // picture of 14 gives 60 + 28 + 20 = 108; with `right` at 500 the pill starts at 392, the
    // picture at 406 and the text at 426, which leaves exactly 60 for it.
    const double width = rowTextWidth(title, font) + 2 * padding + (leadingWidth > 0 ? leadingWidth + 6 : 0);
    const QRectF rect(right - width, centerY - height / 2, width, height);
    QPainter &p = c.painter;
    // Hovered, an outline pill fills and a solid one goes to its colour at 90 % of its opacity.
    const double hover = c.hover(rect, title);
    if (outline) {
        rowShape(p, rect, height / 2, notchBlend(QColor(Qt::transparent), Pal::buttonHover, hover), Pal::pillStroke);
    } else {
        QColor hovered = fill;
        hovered.setAlphaF(fill.alphaF() * 0.9);
        rowShape(p, rect, height / 2, notchBlend(fill, hovered, hover));
    }
    double x = rect.left() + padding;
    if (leading) {
        leading(QRectF(x, centerY - leadingWidth / 2, leadingWidth, leadingWidth));
        x += leadingWidth + 6;
    }
    rowText(p, QRectF(x, rect.top(), rect.right() - padding - x, height), title, font, foreground);
    // Registered after the painting, because addControl may darken what is already drawn. The
    // title is both the control's name and its hover key, so two pills in one row need different
    // titles.
    c.addControl(rect, std::move(action), QString(), title);
    return rect;
}

// Lays a round button with its right edge at `right` and returns its rectangle, from which the
// caller takes the next position to the left. The label is hover key and tooltip, and through
// addControl's fallback the control's name too.
QRectF rowCircleButton(NotchRowContext &c, double right, double centerY, NotchIconName icon, double diameter, double iconSize,
                       const QColor &background, const QString &label, std::function<void()> action)
{
    const QRectF rect(right - diameter, centerY - diameter / 2, diameter, diameter);
    QPainter &p = c.painter;
    rowShape(p, rect, diameter / 2, notchBlend(background, rowControlHover(), c.hover(rect, label)));
    NotchIcon::paint(p, icon, QRectF(rect.center().x() - iconSize / 2, rect.center().y() - iconSize / 2, iconSize, iconSize),
                     Pal::text);
    c.addControl(rect, std::move(action), label);
    return rect;
}

// The `chevronDown` symbol, turned half a turn (pointing up) as `turn` goes from 0 to 1.
void rowChevron(QPainter &p, const QRectF &rect, double turn, const QColor &color)
{
    // The origin moves to the centre of the rectangle, so the symbol turns in place; at a turn of
    // 0.5 it stands at 90 degrees.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center());
    p.rotate(180 * turn);
    NotchIcon::paint(p, NotchIconName::chevronDown,
                     QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height()), color);
    p.restore();
}

void rowBadge(QPainter &p, const QPointF &center, const QColor &fill)
{
    rowShape(p, QRectF(center.x() - 13, center.y() - 13, 26, 26), 13, fill);
}

// Stacks title and subtitle with 2 points between them and centres the pair vertically in the
// block. When `drawTitle` is given it paints the title itself in the rectangle and font worked out
// here, and `title` is not drawn; the ending row uses this to roll its digits.
void rowTwoLines(QPainter &p, const QRectF &block, const QString &title, const QString &subtitle, int subtitleLines = 1,
                 const std::function<void(const QRectF &, const QFont &)> &drawTitle = {})
{
    const QFont titleFont = ui(14, QFont::DemiBold);
    const QFont subtitleFont = ui(12);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const QFontMetricsF sm(subtitleFont);
    double subtitleHeight = sm.height();
    QString shownSubtitle = sm.elidedText(subtitle, Qt::ElideRight, block.width());
    if (subtitleLines > 1) {
        const QStringList lines = NotchRows::subtitleLines(subtitle, subtitleFont, block.width());
        // The wrapped lines replace the one-line version made above. The first line takes the
        // font's height and each further one a line spacing, so a subtitle that fits on one line
        // is placed just as in the single-line case.
        subtitleHeight = sm.height() + sm.lineSpacing() * double(lines.size() - 1);
        shownSubtitle = lines.join(QLatin1Char('\n'));
    }
    // With a title 17 high and a subtitle 15 high the pair is 34, so in a block centred at 29 it
    // starts at 12 and the subtitle follows at 31.
    const double top = block.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    if (drawTitle)
        drawTitle(QRectF(block.left(), top, block.width(), titleHeight), titleFont);
    else
        rowText(p, QRectF(block.left(), top, block.width(), titleHeight), title, titleFont, Pal::textBright);
    p.save();
    p.setFont(subtitleFont);
    p.setPen(Pal::textDim);
    p.setClipRect(QRectF(block.left(), top + titleHeight + 2, block.width(), subtitleHeight));
    p.drawText(QRectF(block.left(), top + titleHeight + 2, block.width(), subtitleHeight),
               (subtitleLines > 1 ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignTop, shownSubtitle);
    p.restore();
}

} // namespace

// Records a clickable area for the current frame and, if it is held down, paints its pressed look.
// Call it once the control's own pixels are down, since the look is laid on top. A negative radius
// means fully rounded ends, 16 for a pill 32 high; 0 gives a plain rectangle, as the halves of the
// split capsules ask for.
void NotchRowContext::addControl(const QRectF &rect, std::function<void()> action, const QString &tooltip,
                                 const QString &name, double radius)
{
    controls.append(NotchControl{rect, std::move(action), tooltip, name.isEmpty() ? tooltip : name});
    // The press is matched by name, not by index or address, because the list of controls is made
    // anew by painting. The pointer must also lie inside, so dragging off a held control takes its
    // pressed look away.
    if (pressed && *pressed == controls.constLast().name && rect.contains(pointer)) {
        // Pressed, the control is seen at 82 % of its opacity over what lies beneath it. Drawn over
        // a control that is already painted on the island's black (or on the card it sits on, which
        // `radius` then follows), that is its own pixels with black at the remaining 18 % on top.
        const double r = radius < 0 ? std::min(rect.width(), rect.height()) / 2 : radius;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(1 - notchPressedOpacity)));
        painter.drawRoundedRect(rect, r, r);
        painter.restore();
    }
}

QString elapsedText(double seconds)
{
    // NaN and infinity count as 0, and the clamp keeps the conversion to an integer within its
    // range, where it would otherwise be undefined. Negative times come out as 00:00.
    const double truncated = std::isfinite(seconds) ? std::trunc(seconds) : 0;
    const long long n = std::max(0LL, static_cast<long long>(std::clamp(truncated, -1e15, 1e15)));
    if (truncated < 3600)
        return QString::asprintf("%02lld:%02lld", (n / 60) % 60, n % 60);
    return QString::asprintf("%lld:%02lld:%02lld", n / 3600, (n / 60) % 60, n % 60);
}

// Breaks a text into one or two lines for `width`. It tries the whole text, then a break between
// parts, then a break at a space, and takes the first that works. The list is never empty, which
// rowTwoLines relies on when it counts lines.
QStringList NotchRows::subtitleLines(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; };
    if (fits(text))
        return {text};
    // A line of parts ("Weekly sync · 12:04 · Notes are on their way") breaks between two parts, as
    // late as the first line holds, so that the last part reads whole on the second.
    const QString separator = QStringLiteral(" \u00B7 ");
    // The search runs backwards from the last separator. If "Weekly sync · 12:04" is too wide for
    // the first line, the next try is "Weekly sync" above "12:04 · Notes are on their way".
    // Stopping at 0 rules out an empty first line and also keeps `at - 1` from becoming -1, which
    // Qt reads as "from the end" and which would start the search over.
    for (qsizetype at = text.lastIndexOf(separator); at > 0; at = text.lastIndexOf(separator, at - 1)) {
        const QString first = text.left(at);
        const QString second = text.mid(at + separator.size());
        if (fits(first) && fits(second))
            return {first, second};
    }
    // Otherwise at the space that makes the two lines the most even, so that no word is left alone.
    QString bestFirst;
    QString bestSecond;
    double bestLongest = std::numeric_limits<double>::infinity();
    // Each space is scored by the wider of its two lines and the lowest score wins: a break giving
    // widths 40 and 160 scores 160, one giving 110 and 90 scores 110 and is taken. The first line
    // must fit, the second need not. Of equal scores the earlier break stays.
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const QString first = text.left(at);
        const QString second = text.mid(at + 1);
        const double longest = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (fits(first) && longest < bestLongest) {
            bestLongest = longest;
            bestFirst = first;
            bestSecond = second;
        }
    }
    // Nothing was found when the text has no usable space or its first word alone is too wide;
    // then one shortened line is all there is.
    if (bestFirst.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    // Just the second line can still be too long here, since the first was checked in the loop.
    return {bestFirst, metrics.elidedText(bestSecond, Qt::ElideRight, width)};
}

// An unseen answer or an alert takes the logo's place in the collapsed live island alone.
// paintTopRow falls back on this when its context gives no amount for the change.
bool NotchRows::showsAttention(const NotchModel &model)
{
    return model.scenario() == NotchModel::Scenario::live && model.liveView() == NotchModel::LiveView::collapsed
           && (model.hasUnseenAnswer() || model.alert().has_value());
}

// The meter of the top row has something to show while recording or while the ending countdown
// runs, but not in the minimised island, which has its own small meter in the handle row.
bool NotchRows::topMeterActive(const NotchModel &model)
{
    const auto scenario = model.scenario();
    return (scenario == NotchModel::Scenario::live || scenario == NotchModel::Scenario::ending)
           && model.presentation() != NotchLayout::Presentation::minimized;
}

// The angle of a shake that swings both ways and dies down, `t` after its start. Before the start
// and after the last step it is 0, so callers need not check the range.
double NotchRows::shakeAngle(double t)
{
    // Each step is a target angle and the time taken to reach it from the previous one. The times
    // add up to 0.44, and the last target is 0 so that the icon ends upright without a jump.
    static const std::pair<double, double> steps[] = {{16, 0.07}, {-14, 0.10}, {10, 0.10}, {-6, 0.09}, {0, 0.08}};
    double from = 0;
    double begin = 0;
    for (auto [angle, duration] : steps) {
        if (t < begin + duration) {
            // Each step eases in and out with x²(3 − 2x), standing still at both ends. At t = 0.12
            // the second step is 0.05 into its 0.10, so x and the eased value are 0.5 and the
            // angle is 16 + (−14 − 16) × 0.5 = 1.
            const double x = std::max(t - begin, 0.0) / duration;
            return from + (angle - from) * x * x * (3 - 2 * x);
        }
        from = angle;
        begin += duration;
    }
    return 0;
}

// The glyph is laid around the origin after the move to the frame's centre, so the shake turns it
// about its own middle. The angle is in degrees, as QPainter::rotate takes it.
void NotchRows::paintAttentionIcon(QPainter &p, const QRectF &frame, bool isAlert, double angle)
{
    p.save();
    p.translate(frame.center());
    p.rotate(angle);
    const QRectF glyph(-8.5, -8.5, 17, 17);
    NotchIcon::paint(p, isAlert ? NotchIconName::triangleAlert : NotchIconName::messageSquareText, glyph,
                     isAlert ? Pal::attention : Pal::orange);
    p.restore();
}

// Paints the logo or attention icon, the meter and the timer. Each has an amount from 0 to 1 in
// the context while it comes or goes; without one, the model's present state decides between fully
// shown and absent.
void NotchRows::paintTopRow(NotchRowContext &c, const QRectF &row, bool centersTimer)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    const bool live = m.scenario() == NotchModel::Scenario::live;
    const bool collapsedLive = live && m.liveView() == NotchModel::LiveView::collapsed;
    // Leading slot: logo or attention icon, 14 in from the leading edge. While they change places the
    // attention icon grows from half its size as it fades in (or shrinks as it fades out) and the
    // logo fades the other way.
    const QRectF leading(row.left() + 14, row.center().y() - 12, 24, 24);
    const double attention = c.attentionShown.value_or(showsAttention(m) ? 1.0 : 0.0);
    // Both pictures are drawn during the change: at 0.3 the icon has 30 % opacity and 65 % of its
    // size, the logo 70 % opacity. The small thresholds skip whichever cannot be seen. Opacity
    // multiplies the painter's own, so a fade of the whole row still holds.
    if (attention > 0.001) {
        p.save();
        p.setOpacity(p.opacity() * std::clamp(attention, 0.0, 1.0));
        const double scale = std::max(0.5 + 0.5 * attention, 0.0);
        p.translate(leading.center());
        p.scale(scale, scale);
        p.translate(-leading.center());
        paintAttentionIcon(p, leading, m.alert().has_value(), c.attentionAngle);
        p.restore();
    }
    if (attention < 0.999) {
        p.save();
        p.setOpacity(p.opacity() * std::clamp(1 - attention, 0.0, 1.0));
        // The logo is 18 points in a slot of 24, hence the 3 on each side. It is asked for at the
        // device's pixel ratio to stay sharp.
        const QPixmap logo = NotchIcon::logoImage(18, p.device()->devicePixelRatioF());
        p.drawPixmap(QPointF(leading.left() + 3, leading.top() + 3), logo);
        p.restore();
    }
    // Trailing group: inline timer then the meter, 16 in from the trailing edge, spacing 10. The
    // meter comes in from 30 points to the left with a fade and leaves the same way.
    double right = row.right() - 16;
    const bool hasMeter = live || m.scenario() == NotchModel::Scenario::ending;
    const double meter = c.meterShown.value_or(hasMeter ? 1.0 : 0.0);
    const NotchWaveformStyle style = NotchWaveformStyle::standard();
    // The amount, not the scenario, decides on drawing, so a meter whose scenario has ended can
    // still finish leaving. Halfway it stands 15 points left of its place at half opacity.
    if (meter > 0.001) {
        const QColor color = m.alert() ? Pal::attention : Pal::recording;
        const QPointF origin(right - style.frameWidth() - 30 * (1 - meter), row.center().y() - style.frameHeight / 2);
        p.save();
        p.setOpacity(p.opacity() * std::clamp(meter, 0.0, 1.0));
        NotchWaveform::paint(p, origin, style, c.topLevels, color);
        p.restore();
    }
    // Room is kept by scenario and not by how far the meter has faded, so the timer does not drift
    // along with the meter's slide.
    if (hasMeter)
        right -= style.frameWidth() + 10;
    const double timer = c.timerShown.value_or(collapsedLive ? 1.0 : 0.0);
    if (timer > 0.001) {
        const QFont font = mono(14, QFont::DemiBold, 0.2);
        const QString text = elapsedText(m.elapsed());
        p.save();
        p.setOpacity(p.opacity() * std::clamp(timer, 0.0, 1.0));
        // Centred, the timer uses the full row and ignores the meter; otherwise it ends where the
        // trailing group left `right`.
        if (centersTimer) {
            rowText(p, row, text, font, Pal::textBright, Qt::AlignCenter);
        } else {
            const double width = rowTextWidth(text, font);
            rowText(p, QRectF(right - width, row.top(), width, row.height()), text, font, Pal::textBright);
        }
        p.restore();
    }
}

// Centres the timer and the small meter as one group in the top 16 points of the island. If the
// text is 40 wide and the meter 20, the group is 66 wide; around a centre of 100 it starts at 67
// and the meter at 113.
void NotchRows::paintHandleRow(NotchRowContext &c, const QRectF &islandTop)
{
    NotchModel &m = c.model;
    const QFont font = mono(11, QFont::DemiBold, 0.2);
    const QString text = elapsedText(m.elapsed());
    const NotchWaveformStyle style = NotchWaveformStyle::handle();
    const double textWidth = rowTextWidth(text, font);
    const double total = textWidth + 6 + style.frameWidth();
    const double left = islandTop.center().x() - total / 2;
    const QRectF band(left, islandTop.top(), total, 16);
    rowText(c.painter, QRectF(left, band.top(), textWidth + 1, 16), text, font, Pal::textBright);
    const bool active = m.scenario() == NotchModel::Scenario::live || m.scenario() == NotchModel::Scenario::ending;
    // Outside recording and ending the bars are drawn at this low, even level, so they do not
    // stand frozen at the last sound heard.
    const std::array<double, 5> resting{0.25, 0.25, 0.25, 0.25, 0.25};
    NotchWaveform::paint(c.painter, QPointF(left + textWidth + 6, band.center().y() - style.frameHeight / 2), style,
                         active ? c.handleLevels : resting, m.alert() ? Pal::attention : Pal::recording);
}

// The smallest of the natural width, the cap and the room offered; with no offer the cap stands in
// for it. A title 240 wide with cap 180 and 150 offered gets 150, one 120 wide keeps its 120.
double NotchRows::cappedWidth(double natural, double cap, std::optional<double> proposed)
{
    const double offered = std::min(proposed.value_or(cap), cap);
    return std::min(natural, offered);
}

// Paints icon, message and optional button from the left of the slot and returns the width used,
// so that paintLiveRow can set the timer right after it.
double NotchRows::paintAlertLabel(NotchRowContext &c, const QRectF &slot, const NotchAlert &alert,
                                  const std::function<void()> &action)
{
    QPainter &p = c.painter;
    const double maxWidth = std::min(slot.width(), 260.0);
    const QFont messageFont = ui(13, QFont::Medium);
    const QFont actionFont = ui(13, QFont::DemiBold);
    // A button needs both a title and something to run; with either missing, its room goes to the
    // message.
    const bool hasButton = alert.actionTitle && action;
    const double buttonWidth = hasButton ? rowTextWidth(*alert.actionTitle, actionFont) : 0;
    // The button is measured first and the message gets what is left, so a long message is
    // shortened while the button's title stays whole. At the full 260 with a button 50 wide the
    // message has 260 − 13 − 6 − 56 = 185.
    const double messageRoom = std::max(0.0, maxWidth - 13 - 6 - (hasButton ? buttonWidth + 6 : 0));
    const double messageWidth = std::min(rowTextWidth(alert.message, messageFont), messageRoom);
    double x = slot.left();
    NotchIcon::paint(p, NotchIconName::triangleAlert, QRectF(x, slot.center().y() - 6.5, 13, 13), Pal::attention);
    x += 13 + 6;
    rowText(p, QRectF(x, slot.top(), messageWidth, slot.height()), alert.message, messageFont, Pal::attention);
    x += messageWidth;
    if (hasButton) {
        x += 6;
        const QRectF button(x, slot.top(), buttonWidth, slot.height());
        rowText(p, button, *alert.actionTitle, actionFont, Pal::textBright);
        c.addControl(button, action, QString(), *alert.actionTitle, 0);
        x += buttonWidth;
    }
    return x - slot.left();
}

// Lays out the recording row from both ends. The trailing controls come first, each moving `right`
// past itself and a gap, because the title or alert on the left gets just the room they leave
// over. A new trailing control must go before that measurement and move `right` too.
void NotchRows::paintLiveRow(NotchRowContext &c, const QRectF &area)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    const NotchStrings &s = m.strings();
    // 52 high, inset 16 leading, 12 trailing, 8 bottom; spacing 10.
    const QRectF row(area.left() + 16, area.top(), area.width() - 28, 52 - 8);
    const double cy = row.center().y();
    // The actions below are kept in the list of controls and run on a later click, after this call
    // has returned. They hold a guarded pointer and test it, since the model may be gone by then;
    // a captured reference to a local would dangle.
    QPointer<NotchModel> model(&m);

    // Trailing controls, laid out from the right.
    double right = row.right();
    // Stop capsule: stop button, divider, options chevron.
    {
        const QFont font = ui(14, QFont::DemiBold);
        // Inset 12, icon 15, gap 6, the title and inset 10: with a title 30 wide the stop part is
        // 73. The chevron's part is 31 and the divider 1, so the capsule is 105 wide.
        const double stopWidth = 12 + 15 + 6 + rowTextWidth(s.stop, font) + 10;
        const double chevronWidth = 7 + 14 + 10;
        const QRectF capsule(right - stopWidth - 1 - chevronWidth, cy - 16, stopWidth + 1 + chevronWidth, 32);
        rowShape(p, capsule, 16, Pal::deepRed);
        p.fillRect(QRectF(capsule.left() + stopWidth, cy - 9, 1, 18), QColor(255, 255, 255, 77));
        const QRectF stopRect(capsule.left(), capsule.top(), stopWidth, 32);
        NotchIcon::paint(p, NotchIconName::audioLines, QRectF(stopRect.left() + 12, cy - 7.5, 15, 15), Qt::white);
        rowText(p, QRectF(stopRect.left() + 12 + 15 + 6, stopRect.top(), stopWidth - 12 - 15 - 6 - 10 + 1, 32), s.stop, font,
                Qt::white);
        // The two parts of the capsule are separate controls that share one painted shape. The
        // radius of 0 makes a press darken its own part up to the divider.
        c.addControl(
                stopRect,
                [model] {
                    if (model)
                        model->stop();
                },
                QString(), s.stop, 0);
        const QRectF chevronRect(capsule.left() + stopWidth + 1, capsule.top(), chevronWidth, 32);
        // The turn is kept under the button's label, so the chevron goes on smoothly from frame to
        // frame as the menu opens or closes.
        rowChevron(p, QRectF(chevronRect.left() + 7, cy - 7, 14, 14),
                   c.turn(s.moreStopOptions, m.openMenu() == NotchModel::Menu::stop), Qt::white);
        c.addControl(
                chevronRect,
                [model] {
                    if (model)
                        model->toggleMenu(NotchModel::Menu::stop);
                },
                s.moreStopOptions, {}, 0);
        right = capsule.left() - 10;
    }
    // Microphone capsule: mute button and menu chevron.
    {
        // The same split as the stop capsule, without a divider: 31 for the mute button and 26 for
        // the chevron, 57 in all.
        const double muteWidth = 11 + 16 + 4;
        const double chevronWidth = 3 + 13 + 10;
        const QRectF capsule(right - muteWidth - chevronWidth, cy - 16, muteWidth + chevronWidth, 32);
        rowShape(p, capsule, 16, rowControlBackground());
        const QRectF muteRect(capsule.left(), capsule.top(), muteWidth, 32);
        NotchIcon::paint(p, m.isMuted() ? NotchIconName::micOff : NotchIconName::mic, QRectF(muteRect.left() + 11, cy - 8, 16, 16),
                         m.isMuted() ? Pal::destructive : Pal::text);
        // The label names what a click will do, so it changes with the muted state. The handler is
        // optional, and without one a click does nothing.
        c.addControl(
                muteRect,
                [model] {
                    if (model && model->actions().toggleMute)
                        model->actions().toggleMute();
                },
                m.isMuted() ? s.unmuteMicrophone : s.muteMicrophone, {}, 0);
        const QRectF chevronRect(muteRect.right(), capsule.top(), chevronWidth, 32);
        rowChevron(p, QRectF(chevronRect.left() + 3, cy - 6.5, 13, 13),
                   c.turn(s.microphone, m.openMenu() == NotchModel::Menu::microphone), Pal::textDim);
        c.addControl(
                chevronRect,
                [model] {
                    if (model)
                        model->toggleMenu(NotchModel::Menu::microphone);
                },
                s.microphone, {}, 0);
        right = capsule.left() - 10;
    }
    // Template and language.
    const QRectF settings = rowCircleButton(
            c, right, cy, NotchIconName::slidersHorizontal, 32, 15,
            m.openMenu() == NotchModel::Menu::settings ? Pal::activeFill : rowControlBackground(), s.templateAndLanguage, [model] {
                if (model)
                    model->toggleMenu(NotchModel::Menu::settings);
            });
    right = settings.left() - 10;
    // The panel button, except in the expanded panel: the panel's icons shown in turn.
    if (m.liveView() != NotchModel::LiveView::expanded) {
        // The label follows the active tab, not the icon that happens to be in front of the
        // carousel at the moment.
        const QString label = m.activeTab() == NotchTab::ask     ? s.openChat
                              : m.activeTab() == NotchTab::notes ? s.tabNotes
                                                                 : s.openPrepNotes;
        const QRectF button(right - 32, cy - 16, 32, 32);
        NotchRows::paintCarouselButton(c, button, NotchRows::panelButtonIcons(m),
                                       NotchRows::carouselPhase(c.carouselTime, int(NotchRows::panelButtonIcons(m).size()),
                                                                c.reduceMotion));
        // paintCarouselButton keeps its hover look under a fixed key, not under this label, so a
        // change of tab does not restart the look.
        c.addControl(button, [model] {
            if (model)
                model->openPanel();
        }, label);
        // Hands the button's place back to the caller through the context. In the expanded panel,
        // where there is no such button, this function leaves the field as it was.
        c.carouselRect = button;
        right = button.left() - 10;
    }

    // Leading: live marker, title or alert, timer.
    double x = row.left();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::accent);
    p.drawRoundedRect(QRectF(x, cy - 9, 3, 18), 2, 2);
    p.restore();
    x += 3 + 10;
    const QFont timerFont = mono(14, QFont::Medium);
    const QString timer = elapsedText(m.elapsed());
    const double timerWidth = rowTextWidth(timer, timerFont);
    // What remains between the live marker and the trailing controls once the timer and its gap
    // are taken off. With `right` at 400, x at 29 and a timer 40 wide that is 321, so the title's
    // own cap of 180 decides; in a crowded row it may reach 0.
    const double titleRoom = std::max(0.0, right - x - timerWidth - 10);
    // An alert takes the title's place. Either branch moves x by the width really used, so the
    // timer follows the text directly and does not sit at the right edge.
    if (const auto &alert = m.alert()) {
        x += paintAlertLabel(c, QRectF(x, row.top(), titleRoom, row.height()), *alert, m.actions().alertAction);
    } else {
        const QFont titleFont = ui(15, QFont::DemiBold);
        const double width = cappedWidth(rowTextWidth(m.meetingTitle(), titleFont), 180, titleRoom);
        rowText(p, QRectF(x, row.top(), width, row.height()), m.meetingTitle(), titleFont, Pal::textBright);
        x += width;
    }
    x += 10;
    rowText(p, QRectF(x, row.top(), timerWidth + 1, row.height()), timer, timerFont, Pal::textDim);
}

// Built from the right like the live row: dismiss, primary, then secondary and snooze if they
// exist. Optional buttons that are absent take no room, and the two text lines get the rest.
void NotchRows::paintReminderRow(NotchRowContext &c, const QRectF &area, const NotchReminder &reminder)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    QPointer<NotchModel> model(&m);
    const QRectF row(area.left() + 16, area.top(), area.width() - 28, 64 - 6);
    const double cy = row.center().y();
    double right = row.right();
    // Dismiss.
    const QRectF dismiss(right - 28, cy - 14, 28, 28);
    NotchIcon::paint(p, NotchIconName::close, QRectF(dismiss.center().x() - 7.5, cy - 7.5, 15, 15), Pal::textFaint);
    c.addControl(dismiss, [model] {
        if (model && model->actions().reminderDismiss)
            model->actions().reminderDismiss();
    }, m.strings().dismiss);
    right = dismiss.left() - 12;
    const QFont font = ui(14, QFont::DemiBold);
    const bool join = reminder.primaryAction == NotchReminder::Action::join;
    // The two callbacks live differently. The action is stored for a later click and so captures
    // the guarded pointer by value; the one that draws the leading picture runs inside rowPill,
    // which is why it may refer to the locals. Joining shows a video icon of 14, other actions a
    // white dot of 9.
    const QRectF primary = rowPill(
            c, right, cy, reminder.primaryTitle, font, Pal::deepRed, Qt::white, 32, 14,
            [model] {
                if (model && model->actions().reminderPrimary)
                    model->actions().reminderPrimary();
            },
            false, join ? 14 : 9, [&](const QRectF &r) {
                if (join) {
                    NotchIcon::paint(p, NotchIconName::video, r, Qt::white);
                } else {
                    p.save();
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::white);
                    p.drawEllipse(r);
                    p.restore();
                }
            });
    right = primary.left() - 12;
    if (reminder.secondaryTitle) {
        const QRectF secondary = rowPill(c, right, cy, *reminder.secondaryTitle, font, Pal::activeFill, Pal::textBright, 32, 14, [model] {
            if (model && model->actions().reminderSecondary)
                model->actions().reminderSecondary();
        });
        right = secondary.left() - 12;
    }
    // Snooze shows when a handler for it is set, but the click itself just opens or closes the
    // snooze menu.
    if (m.actions().reminderSnooze) {
        const QRectF snooze = rowCircleButton(c, right, cy, NotchIconName::clock, 32, 15, rowControlBackground(), m.strings().snooze,
                                              [model] {
                                                  if (model)
                                                      model->toggleMenu(NotchModel::Menu::snooze);
                                              });
        right = snooze.left() - 12;
    }
    rowTwoLines(p, QRectF(row.left(), row.top(), std::max(0.0, right - row.left()), row.height()), reminder.title,
                reminder.subtitle);
}

// A badge with a black square on the left, two pills on the right and the countdown between them.
// The pills are laid out first because the countdown's width is what they leave.
void NotchRows::paintEndingRow(NotchRowContext &c, const QRectF &area)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    QPointer<NotchModel> model(&m);
    const QRectF row(area.left() + 16, area.top(), area.width() - 28, 64 - 6);
    const double cy = row.center().y();
    rowBadge(p, QPointF(row.left() + 13, cy), Pal::ending);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(row.left() + 13 - 4.5, cy - 4.5, 9, 9), 2, 2);
    p.restore();
    double right = row.right();
    const QRectF keep = rowPill(c, right, cy, m.strings().keepRecording, ui(13, QFont::DemiBold), Pal::activeFill, Pal::textBright, 30,
                                14, [model] {
                                    if (model && model->actions().endingKeepRecording)
                                        model->actions().endingKeepRecording();
                                });
    right = keep.left() - 12;
    const QRectF stopNow = rowPill(
            c, right, cy, m.strings().stopNow, ui(13, QFont::Medium), Qt::transparent, Pal::text, 30, 12,
            [model] {
                if (model && model->actions().endingStopNow)
                    model->actions().endingStopNow();
            },
            true);
    right = stopNow.left() - 12;
    const double left = row.left() + 26 + 12;
    const QString title = m.strings().stoppingIn(m.endingSecondsRemaining());
    const std::optional<int> from = c.countdownFrom;
    const double roll = c.countdownRoll;
    rowTwoLines(p, QRectF(left, row.top(), std::max(0.0, right - left), row.height()), title, m.endingSubtitle(), 1,
                [&](const QRectF &rect, const QFont &font) {
                    // While the digits roll, both sentences are made from the same string
                    // function, so they differ just where the number does. Without a previous
                    // number, or once the roll has reached 1, the title is plain text.
                    if (from && roll < 1)
                        NotchRows::paintRollingText(p, rect, m.strings().stoppingIn(*from), title, roll, font, Pal::textBright);
                    else
                        rowText(p, rect, title, font, Pal::textBright);
                });
}

QList<NotchIconName> NotchRows::panelButtonIcons(const NotchModel &model)
{
    QList<NotchIconName> icons{NotchIconName::messageSquareText, NotchIconName::pencilLine};
    if (model.hasPrep())
        icons.append(NotchIconName::listChecks);
    return icons;
}

// Tells which icon is in front as a position on a ring of `count` icons; a fraction means between
// two. Under reduced motion, or with a single icon, the first one stays in front.
double NotchRows::carouselPhase(double t, int count, bool reduceMotion)
{
    if (reduceMotion || count < 2)
        return 0;
    // One step every 1.5 s: the move eases in and out over the first 0.55 s, then it holds.
    const double cycle = std::floor(t / 1.5);
    const double u = std::min(1.0, (t - 1.5 * cycle) / 0.55);
    // The cosine starts and ends each step at rest. With three icons, t = 3.275 is halfway through
    // the move of cycle 2 and gives 2.5; t = 4 is past the move and gives 3, which wraps to 0, so
    // the last icon passes to the first without running back.
    return std::fmod(cycle + (1 - std::cos(std::numbers::pi * u)) / 2, double(count));
}

bool NotchRows::carouselMoves(double t)
{
    return t - 1.5 * std::floor(t / 1.5) < 0.55;
}

void NotchRows::paintCarouselButton(NotchRowContext &c, const QRectF &button, const QList<NotchIconName> &icons, double phase)
{
    QPainter &p = c.painter;
    rowShape(p, button, 16, notchBlend(Pal::fieldStroke, Pal::controlFill, c.hover(button, QStringLiteral("carousel"))));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    struct Placed
    {
        NotchIconName icon;
        double k, theta;
    };
    QList<Placed> placed;
    const int n = int(icons.size());
    for (int i = 0; i < n; ++i) {
        // The icons are spread evenly over a circle turned by the phase; angle 0 is the front. `k`
        // is the nearness, from 1 in front to 0 at the back, and drives size, opacity and drawing
        // order.
        const double theta = (i - phase) * 2 * std::numbers::pi / n;
        placed.append({icons.at(i), (std::cos(theta) + 1) / 2, theta});
    }
    // The icon in front draws last.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.k < b.k; });
    const QPointF centre = button.center();
    for (const Placed &icon : placed) {
        // The circle is seen as a flat ellipse with the front at the bottom. At phase 0 with three
        // icons the first is 13.5 points wide and opaque, 4.5 below the centre; the second, at 120
        // degrees, has k = 0.25 and is 7.65 wide at about 30 % opacity, 4.5 above it.
        const double scale = 0.38 + 0.52 * icon.k;
        const double size = 15 * scale;
        const QPointF at = centre + QPointF(9.5 * std::sin(icon.theta), 6 * std::cos(icon.theta) - 1.5);
        p.setOpacity(0.25 + 0.75 * icon.k * icon.k);
        NotchIcon::paint(p, icon.icon, QRectF(at.x() - size / 2, at.y() - size / 2, size, size), Pal::text);
    }
    p.restore();
}

// Splits two texts into the shared start, the differing middles and the shared end. From "in 10 s"
// to "in 9 s" the start is "in ", the middles are "10" and "9", and the end is " s"; from "20 s"
// to "10 s" just the first digit rolls.
NotchRows::RollingParts NotchRows::rollingParts(const QString &from, const QString &to)
{
    qsizetype prefix = 0;
    while (prefix < from.size() && prefix < to.size() && from.at(prefix) == to.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The end may not reach back into the start, or a character would be counted twice and the
    // middle would get a negative length. From "11" to "1" the start takes one character and
    // leaves nothing for the end, so the old middle is "1" and the new one empty.
    while (suffix < from.size() - prefix && suffix < to.size() - prefix
           && from.at(from.size() - 1 - suffix) == to.at(to.size() - 1 - suffix))
        ++suffix;
    return {to.left(prefix), from.mid(prefix, from.size() - prefix - suffix), to.mid(prefix, to.size() - prefix - suffix),
            to.right(suffix)};
}

void NotchRows::paintRollingText(QPainter &p, const QRectF &rect, const QString &from, const QString &to, double roll,
                                 const QFont &font, const QColor &color)
{
    const QFontMetricsF metrics(font);
    const RollingParts parts = rollingParts(from, to);
    // A line too long for its place is shown still, cut at its end.
    if (parts.outgoing == parts.incoming || metrics.horizontalAdvance(to) > rect.width()
        || metrics.horizontalAdvance(from) > rect.width()) {
        rowText(p, rect, to, font, color);
        return;
    }
    const double h = rect.height();
    // Draws one piece at an offset from the rectangle. The opacity is set outright, so callers
    // pass it already multiplied by the painter's own, which is read once into `base` before the
    // first piece changes it.
    const auto draw = [&](double x, double dy, const QString &text, double opacity) {
        if (text.isEmpty() || opacity <= 0)
            return;
        p.setOpacity(std::min(opacity, 1.0));
        p.drawText(QRectF(rect.left() + x, rect.top() + dy, metrics.horizontalAdvance(text) + 1, h),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    p.save();
    p.setFont(font);
    p.setPen(color);
    // The digits travel beyond the line's height and are cut at its edges. Intersecting keeps a
    // clip the caller has already set.
    p.setClipRect(rect, Qt::IntersectClip);
    const double base = p.opacity();
    const double prefixWidth = metrics.horizontalAdvance(parts.prefix);
    draw(0, 0, parts.prefix, base);
    // Counting down: the old digits roll down and out, the new ones come down from above.
    const double x = std::clamp(roll, 0.0, 1.0);
    draw(prefixWidth, roll * h * 0.6, parts.outgoing, base * (1 - x));
    draw(prefixWidth, (roll - 1) * h * 0.6, parts.incoming, base * x);
    // The width of the middle goes from old to new along with the roll, so the end of the text
    // slides instead of jumping when "10" becomes "9": from 16 to 8 wide, it is 14 at a quarter of
    // the way.
    const double middle = metrics.horizontalAdvance(parts.outgoing) * (1 - x) + metrics.horizontalAdvance(parts.incoming) * x;
    draw(prefixWidth + middle, 0, parts.suffix, base);
    p.restore();
}

// Shows how the recording ended: a green check if it was saved, a grey bin if not. The summary
// button appears for saved recordings and the new-recording button when its handler is set; the
// texts get the remaining width, with up to two lines for the subtitle.
void NotchRows::paintStoppedRow(NotchRowContext &c, const QRectF &area, const NotchStopped &stopped)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    QPointer<NotchModel> model(&m);
    const QRectF row(area.left() + 16, area.top(), area.width() - 28, 56 - 6);
    const double cy = row.center().y();
    rowBadge(p, QPointF(row.left() + 13, cy), stopped.saved ? Pal::green : Pal::textFaint);
    NotchIcon::paint(p, stopped.saved ? NotchIconName::check : NotchIconName::trash, QRectF(row.left() + 6, cy - 7, 14, 14), Qt::black);
    double right = row.right();
    if (m.actions().newRecording) {
        const QRectF fresh = rowPill(
                c, right, cy, m.strings().newRecording, ui(13, QFont::Medium), Qt::transparent, Pal::text, 30, 12,
                [model] {
                    if (model && model->actions().newRecording)
                        model->actions().newRecording();
                },
                true);
        right = fresh.left() - 12;
    }
    if (stopped.saved) {
        const QRectF open = rowPill(c, right, cy, m.strings().openSummary, ui(13, QFont::DemiBold), Pal::accent, Qt::white, 30, 14,
                                    [model] {
                                        if (model && model->actions().openSummary)
                                            model->actions().openSummary();
                                    });
        right = open.left() - 12;
    }
    const double left = row.left() + 26 + 12;
    rowTwoLines(p, QRectF(left, row.top(), std::max(0.0, right - left), row.height()), stopped.title, stopped.subtitle, 2);
}

// Paints the short-stop question as a dimming layer and a card in the middle of the area. `appear`
// drives the card's growth alone, from 94 % to full size; any fading has to come from the opacity
// the painter already has.
void NotchRows::paintShortStopConfirm(NotchRowContext &c, const QRectF &area, double appear)
{
    NotchModel &m = c.model;
    QPainter &p = c.painter;
    QPointer<NotchModel> model(&m);
    const NotchStrings &s = m.strings();
    p.fillRect(area, QColor(0, 0, 0, qRound(0.62 * 255)));
    // The card: 320 wide plus 21 on every side.
    const QFont titleFont = ui(15, QFont::DemiBold);
    const QFont textFont = ui(12);
    // The message's lines stand 1.5 times its size apart, the extra room shared out between them.
    constexpr double textPitch = 12 * 1.5;
    // The message is broken into lines before anything of the card is drawn, because the card's
    // height depends on how many there are.
    QTextLayout message(s.confirmText, textFont);
    QTextOption wrapping(Qt::AlignHCenter);
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message.setTextOption(wrapping);
    message.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop. Each line
    // must get its width before the next one is made, as that decides where the next begins.
    for (QTextLine line = message.createLine(); line.isValid(); line = message.createLine())
        line.setLineWidth(320);
    message.endLayout();
    const double textHeight = message.lineCount() * textPitch;
    const double titleHeight = QFontMetricsF(titleFont).height();
    // Title, gap 8, message, gap 16 and buttons 32. With a title 18 high and two message lines of
    // 18 that is 110, and the card with its margins is 152 high.
    const double contentHeight = titleHeight + 8 + textHeight + 16 + 32;
    const QRectF card(area.center().x() - 181, area.center().y() - contentHeight / 2 - 21, 362, contentHeight + 42);
    const double scale = 0.94 + 0.06 * std::clamp(appear, 0.0, 1.0);
    p.save(); // the card's growth, about its centre
    // Moving to the centre, scaling and moving back keeps the card's middle in place while it
    // grows; at an `appear` of 0.5 the scale is 0.97.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, 16, 16);
    // The shadow goes first, so that the card's fill covers the part of it beneath.
    CardShadow::paintBlurred(p, cardShape, QColor(0, 0, 0, qRound(0.40 * 255)), 10, QPointF(0, 6));
    p.setBrush(Pal::fieldFill);
    p.setPen(QPen(Pal::fieldStrokeStrong, 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.restore();
    const QRectF content = card.adjusted(21, 21, -21, -21);
    rowText(p, QRectF(content.left(), content.top(), content.width(), titleHeight), s.confirmTitle, titleFont, Pal::text, Qt::AlignCenter);
    p.save();
    p.setPen(Pal::textDim);
    const double textTop = content.top() + titleHeight + 8 + NotchLineHeight::extra(12, 1.5) / 2;
    // Lines are positioned by hand at the fixed pitch of 18 instead of the font's own spacing,
    // which also keeps the drawn text in step with the height worked out above. This has to happen
    // after the layout has ended and before it is drawn.
    for (int i = 0; i < message.lineCount(); ++i) {
        QTextLine line = message.lineAt(i);
        line.setPosition(QPointF(0, i * textPitch));
    }
    message.draw(&p, QPointF(content.left() + (content.width() - 320) / 2, textTop));
    p.restore();
    const double buttonsTop = content.bottom() - 32;
    // The content is 320 wide, so each button gets (320 − 10) / 2 = 155.
    const double half = (content.width() - 10) / 2;
    const QRectF keep(content.left(), buttonsTop, half, 32);
    const QRectF discard(content.left() + half + 10, buttonsTop, half, 32);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Pal::deepFill);
    p.setPen(QPen(Pal::textDim, 1));
    p.drawRoundedRect(keep.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::deepRed);
    p.drawRoundedRect(discard, 8, 8);
    p.restore();
    rowText(p, keep, s.keepRecording, ui(13, QFont::Medium), Pal::text, Qt::AlignCenter);
    rowText(p, discard, s.discard, ui(13, QFont::DemiBold), Qt::white, Qt::AlignCenter);
    p.restore();
    // Registered after the scaling is undone, so the clickable areas have their final size and
    // place even while the card still grows. The radius of 8 makes the pressed look follow the
    // buttons' corners.
    c.addControl(
            keep,
            [model] {
                if (model && model->actions().confirmKeepRecording)
                    model->actions().confirmKeepRecording();
            },
            QString(), s.keepRecording, 8);
    c.addControl(
            discard,
            [model] {
                if (model && model->actions().confirmDiscard)
                    model->actions().confirmDiscard();
            },
            QString(), s.discard, 8);
}

void NotchRows::paintProgressLine(QPainter &p, const QRectF &line, double progress, const QColor &color)
{
    p.fillRect(line, rowControlBackground());
    p.fillRect(QRectF(line.left(), line.top(), line.width() * progress, line.height()), color);
}

} // namespace murvane
