// Onboarding film: the copilot capsule and its panes.
#include "Murvane/Onboarding/JourneyCopilotCapsule.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmData.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace murvane::JourneyFilm {

namespace {

const QColor kCapsuleSurface(252, 252, 254);
const QColor kCapsuleBorder(228, 232, 239);
const QColor kCapsuleInk(41, 45, 53);
const QColor kCapsuleBlue(57, 110, 214);
const QColor kCapsuleSlate(95, 99, 107);
const QColor kCapsuleGrey(134, 137, 144);
const QColor kCapsulePaleGrey(162, 168, 180);
const QColor kCapsuleMist(247, 248, 251);
const QColor kCapsuleLine(232, 235, 241);
const QColor kCapsuleBubble(241, 243, 247);
const QColor kCapsuleRed(199, 46, 43);
const QColor kCapsuleViolet(124, 58, 237);

// The closed capsule is 48 high too, so the header fills it. Fully open it is 460 high: 48 for the
// header, 34 for the tabs and 42 for the composer leave 336 for the pane.
constexpr double kHeaderHeight = 48;
constexpr double kTabStripHeight = 34;
constexpr double kComposerHeight = 42;
// The answer is measured and painted with this same spacing; if the two differed, the bubble would
// no longer fit its text.
constexpr double kAnswerLineSpacing = 2;
constexpr double kPrepDetailLineSpacing = 1;

} // namespace

// Shared by the composer's typing and the question bubble. Typing is spread over one second
// whatever the length, so a longer question types faster.
QString copilotQuestion()
{
    return QStringLiteral("What did we decide about the uninstall form?");
}

QString copilotAnswer()
{
    return QStringLiteral(
            "It ships before the welcome-back flow. Legal review is the blocker, and Calder owns it for Friday.");
}

// The order is a contract: selectedTab and the hint keys in copilotCapsule index into it. A count
// of -1 paints no number, while 0 would be painted. The list is built on the first call and keeps
// the counts of that moment; the labels stay keys, so they are localized at painting time.
const QList<CapsuleTab> &capsuleTabs()
{
    static const QList<CapsuleTab> tabs{{QStringLiteral("copilot.tab.ask_ai"), -1},
                                        {QStringLiteral("copilot.tab.notes"), int(liveNotes().size())},
                                        {QStringLiteral("copilot.tab.prep"), int(prepItems().size())}};
    return tabs;
}

// Derives the whole look of the capsule from the film time t alone. Nothing is remembered between
// calls, so frames can be asked for in any order, and the painters below read these values instead
// of keeping their own timing.
CapsuleState copilotCapsule(double t)
{
    CapsuleState state;
    state.opacity = window(t, 3.5, 3.9, 18.0, 18.5);
    state.arrival = easeInOut(ramp(t, 3.5, 4.4));
    state.listen = window(t, 5.2, 5.7, 9.4, 9.7);
    state.expand = window(t, 9.6, 10.4, 17.9, 18.4);
    const double grown = easeInOut(state.expand);
    // The closed pill widens from 125 to 296 as listen comes in. The width then runs from the
    // current pill towards 640, so the two moves may overlap: halfway open from a full pill it is
    // 296 + 344 * 0.5 = 468. At grown = 1 the pill cancels out.
    const double pill = 125 + 171 * easeInOut(state.listen);
    state.width = pill + (640 - pill) * grown;
    // Height goes from 48 to 460. The radius starts at 24, half the closed height, which gives
    // fully round ends, and finishes at 22.
    state.height = 48 + 412 * grown;
    state.cornerRadius = 24 - 2 * grown;
    state.centreX = 700 - 206 * state.arrival;
    // The lift of 66 needs both arrival and opening, so the capsule stays at 346 while it is
    // closed and reaches 280 when open.
    state.centreY = 346 - 66 * state.arrival * grown;

    // The clock starts at 3.6 and reads zero before that. After 18.5 it holds 14.9, which is 18.5
    // - 3.6, so it stops without a jump and shows 00:14. At t = 12 it has 8.4 seconds and shows
    // 00:08.
    const double seconds = t > 18.5 ? 14.9 : std::max(0.0, t - 3.6);
    const int whole = int(seconds);
    state.timerText = QString::asprintf("%02d:%02d", whole / 60, whole % 60);

    // This spans the same 11.85 to 12.05 as the question's fade in askPane. The composer's text
    // goes at the halfway point, 11.95, so the question seems to move from the input line into the
    // conversation.
    const double reveal = (t - 11.85) / 0.2;
    if (reveal < 0.5) {
        const QString question = copilotQuestion();
        // The question has 44 characters: at t = 11 half of them, 22, are typed. The clamp keeps
        // the count at 0 before 10.5 and at the full length after 11.5.
        const int typed = int(clamp01(t - 10.5) * double(question.size()));
        state.typedQuestion = question.left(typed);
    }
    state.sendPulse = window(t, 11.6, 11.72, 11.8, 11.95);
    // At the full pulse the button shrinks to 0.84 of its size and darkens by 0.08 of the colour
    // range.
    state.sendScale = 1 - 0.16 * state.sendPulse;
    state.sendBrightness = -0.08 * state.sendPulse;
    // Depends on typedQuestion being filled above. The caret pulses between 0.4 and 1 and so does
    // not vanish while there is text.
    if (!state.typedQuestion.isEmpty())
        state.caretOpacity = 0.4 + 0.6 * std::abs(std::sin(6 * t));
    state.chipOpacity = state.typedQuestion.isEmpty() ? 1 : 0;

    // The switch times 14.2 and 16.3 are repeated in capsulePane. Change them together, or the
    // underlined tab and the pane below it will disagree.
    state.selectedTab = t < 14.2 ? 0 : t < 16.3 ? 1 : 2;
    // One hint per tab, in the order of capsuleTabs; a further tab needs an entry here, or the
    // index runs past the end.
    static const char *const hints[] = {"copilot.tab.ask_ai.hint", "copilot.tab.notes.hint", "copilot.tab.prep.hint"};
    state.hintKey = QLatin1String(hints[state.selectedTab]);
    state.showsBody = state.expand > 0.02;
    // Taking the larger of the two keeps the controls up while listen fades out and expand takes
    // over between 9.6 and 9.7.
    state.showsControls = std::max(state.listen, state.expand) > 0.02;
    // These thresholds read the raw expand value, not the eased one that sets the size.
    state.showsPin = state.expand > 0.4;
    state.showsSpeechBubble = state.expand > 0.5;
    return state;
}

// At exactly 14.2 the notes are already chosen, and at 16.3 the prep. The first row of either pane
// starts 0.1 s later, so a new pane is empty for a moment.
CapsulePane capsulePane(double t)
{
    return t < 14.2 ? CapsulePane::askAI : t < 16.3 ? CapsulePane::notes : CapsulePane::prep;
}

// Gives the conversation rows their opacity and height at t. The answer's full height has to come
// from the caller, because it depends on how the text wraps at the pane's width.
AskPaneState askPane(double t, double measuredAnswerHeight)
{
    AskPaneState state;
    const double q = ramp(t, 11.85, 12.05);
    state.questionOpacity = q;
    // A cubic ease-out: the question starts 14 below its place, is 1.75 below at q = 0.5 and lands
    // at q = 1.
    state.questionDrop = 14 * std::pow(1 - q, 3);
    // The thinking row's last time, 12.9, is where the answer's ramp begins, so one gives way to
    // the other.
    const double g = window(t, 11.9, 12.1, 12.7, 12.9);
    state.thinkingOpacity = g;
    state.thinkingHeight = 22 * easeOut(g);
    const double f = ramp(t, 12.9, 13.3);
    state.answerOpacity = f;
    // A negative measured height counts as zero, which keeps the row from pulling the ones above
    // it downwards.
    state.answerHeight = std::max(0.0, measuredAnswerHeight) * easeOut(f);
    return state;
}

// Opacities between 0.35 and 1. The phase step of 0.6 at a rate of 4 makes a dot peak 0.15 s
// before its left neighbour, so the ripple runs from right to left.
std::array<double, 3> thinkingDots(double t)
{
    std::array<double, 3> dots{};
    for (int i = 0; i < 3; ++i)
        dots[i] = 0.35 + 0.65 * std::abs(std::sin(4 * t + 0.6 * i));
    return dots;
}

namespace {

// The progress e serves as the opacity and also drives the offset, which eases from -8 to 0: at e
// = 0.5 the row is half visible and 1 to the left of its place.
PaneRowState slideIn(double e)
{
    return {e, -8 * std::pow(1 - e, 3)};
}

} // namespace

// Rows start 0.12 s apart and take 0.3 s, so neighbours overlap: index 2 runs from 14.54 to 14.84.
PaneRowState noteRow(double t, int index)
{
    return slideIn(ramp(t, 14.3 + 0.12 * index, 14.6 + 0.12 * index));
}
// The same stagger as the notes, from 16.4 on: index 1 runs from 16.52 to 16.82.
PaneRowState prepRow(double t, int index)
{
    return slideIn(ramp(t, 16.4 + 0.12 * index, 16.7 + 0.12 * index));
}

namespace {

// A fixed-pitch font keeps the timer's width the same as its digits change; otherwise the header's
// natural width would shift with the seconds.
QFont timerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

// The product mark: three rising bars of a level meter.
void paintProductMark(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The box is five bars wide: half a bar of margin, three bars with half a bar between them,
    // and half a bar of margin again.
    const double bar = box.width() / 5;
    const double heights[] = {0.45, 0.95, 0.65};
    for (int i = 0; i < 3; ++i) {
        const double h = box.height() * heights[i];
        painter.drawRoundedRect(QRectF(box.left() + bar * (0.5 + 1.5 * i), box.center().y() - h / 2, bar, h), bar / 2,
                                bar / 2);
    }
    painter.restore();
}

void paintSpeechBubble(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.save();
    QPainterPath path;
    const QRectF body(box.left() + 1, box.top() + 2, box.width() - 2, box.height() * 0.68);
    path.addRoundedRect(body, 4, 4);
    QPainterPath tail;
    // The tail starts 1 inside the body's lower edge, so that united() merges the two into a
    // single outline with no line across the joint.
    tail.moveTo(body.left() + body.width() * 0.25, body.bottom() - 1);
    tail.lineTo(body.left() + body.width() * 0.22, box.bottom() - 1);
    tail.lineTo(body.left() + body.width() * 0.5, body.bottom() - 1);
    tail.closeSubpath();
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path.united(tail));
    painter.restore();
}

void paintPin(QPainter &painter, const QPointF &centre, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(centre.x() - 3, centre.y() - 6, 6, 6), 1.5, 1.5);
    painter.drawLine(QPointF(centre.x() - 5, centre.y()), QPointF(centre.x() + 5, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y()), QPointF(centre.x(), centre.y() + 6));
    painter.restore();
}

void paintMicrophone(QPainter &painter, const QPointF &centre, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(centre.x() - 2.8, centre.y() - 7, 5.6, 9.5), 2.8, 2.8);
    // Angles are in sixteenths of a degree: from 180 degrees a positive half turn passes through
    // the bottom, which draws the cradle under the microphone. Its lowest point, 5 below the
    // centre, is where the stem begins.
    painter.drawArc(QRectF(centre.x() - 5, centre.y() - 4, 10, 9), 180 * 16, 180 * 16);
    painter.drawLine(QPointF(centre.x(), centre.y() + 5), QPointF(centre.x(), centre.y() + 7));
    painter.restore();
}

void paintArrowUp(QPainter &painter, const QPointF &centre, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(centre.x(), centre.y() + 4.5), QPointF(centre.x(), centre.y() - 4.5));
    painter.drawPolyline(QPolygonF({QPointF(centre.x() - 4, centre.y() - 0.5), QPointF(centre.x(), centre.y() - 4.5),
                                    QPointF(centre.x() + 4, centre.y() - 0.5)}));
    painter.restore();
}

// Leaves its pen, brush and font on the painter; the save and restore around the call in
// paintCapsuleBody contain them.
void paintHeader(QPainter &painter, const CapsuleState &state, const QRectF &capsule)
{
    const QFont timer = timerFont();
    const QFont stopFont = filmFont(12, QFont::DemiBold);
    const QString stop = localized(QStringLiteral("onboarding.journey.stop"));
    // Left padding 10, the square 9, a gap of 6, the label and right padding 12. The label is
    // painted from 25, the sum of the first three.
    const double stopWidth = 10 + 9 + 6 + QFontMetricsF(stopFont).horizontalAdvance(stop) + 12;
    // While the pill is narrower than its header, the header keeps its own width, centred, and the
    // capsule's edge cuts it on both sides.
    double natural = 16 + 30 + 10 + QFontMetricsF(timer).horizontalAdvance(state.timerText) + 16;
    // These terms repeat the layout painted from the right below: the stop control, then 30 + 10
    // for the microphone and 40 for the pin. A control added there must be counted here as well,
    // or it will run into the timer in a narrow pill.
    if (state.showsControls)
        natural += 10 + 10 + (state.showsPin ? 40 : 0) + 30 + 10 + stopWidth;
    const QRectF box = capsule.width() >= natural
            ? capsule
            : QRectF(capsule.center().x() - natural / 2, capsule.top(), natural, capsule.height());
    const double cy = box.top() + kHeaderHeight / 2;
    double x = box.left() + 16;
    const QRectF icon(x, cy - 15, 30, 30);
    painter.setBrush(kCapsuleMist);
    painter.setPen(QPen(kCapsuleBorder, 1));
    // The half-unit inset keeps the 1-wide border inside the icon's rectangle.
    painter.drawEllipse(icon.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF glyph(icon.center().x() - 9, icon.center().y() - 9, 18, 18);
    if (state.showsSpeechBubble)
        paintSpeechBubble(painter, glyph.adjusted(2, 2, -2, -2), kCapsuleBlue);
    else
        paintProductMark(painter, glyph.adjusted(1, 2, -1, -2), kCapsuleBlue);
    x += 30 + 10;
    painter.setFont(timer);
    painter.setPen(kCapsuleInk);
    painter.drawText(QRectF(x, cy - 10, QFontMetricsF(timer).horizontalAdvance(state.timerText) + 2, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, state.timerText);
    if (!state.showsControls)
        return;
    // From the right: the stop control, the microphone, the pin.
    double right = box.right() - 16;
    const QRectF stopBox(right - stopWidth, cy - 15, stopWidth, 30);
    painter.setBrush(filmColour(kCapsuleRed, 0.06));
    painter.setPen(QPen(filmColour(kCapsuleRed, 0.45), 1));
    painter.drawRoundedRect(stopBox.adjusted(0.5, 0.5, -0.5, -0.5), 14.5, 14.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCapsuleRed);
    painter.drawRoundedRect(QRectF(stopBox.left() + 10, cy - 4.5, 9, 9), 2, 2);
    filmLine(painter, stop, stopFont, kCapsuleRed, QRectF(stopBox.left() + 25, stopBox.top(), stopWidth - 25, 30));
    right = stopBox.left() - 10;
    // Microphone and pin sit in the middle of slots 30 wide, hence the 15.
    paintMicrophone(painter, QPointF(right - 15, cy), kCapsuleSlate);
    right -= 30 + 10;
    if (state.showsPin)
        paintPin(painter, QPointF(right - 15, cy), kCapsuleSlate);
}

void paintTabStrip(QPainter &painter, const CapsuleState &state, const QRectF &box)
{
    painter.save();
    // setOpacity replaces the painter's value, so the inherited one is multiplied in. The other
    // painters here do the same to keep nested fades combined.
    painter.setOpacity(painter.opacity() * state.expand);
    double x = box.left() + 16;
    const QList<CapsuleTab> &tabs = capsuleTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        const bool selected = i == state.selectedTab;
        // The selected tab is set in a heavier weight, so it is measured in its own font, and the
        // tabs after it may shift a little when the selection changes.
        const QFont labelFont = filmFont(13, selected ? QFont::DemiBold : QFont::Medium);
        const QString label = localized(tabs[i].labelKey);
        const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
        filmLine(painter, label, labelFont, selected ? kCapsuleInk : kCapsuleGrey,
                 QRectF(x, box.top(), labelWidth + 1, kTabStripHeight));
        double width = labelWidth;
        if (tabs[i].count >= 0) {
            const QFont countFont = filmFont(10, QFont::DemiBold);
            const QString count = QString::number(tabs[i].count);
            const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
            filmLine(painter, count, countFont, selected ? kCapsuleBlue : kCapsulePaleGrey,
                     QRectF(x + labelWidth + 6, box.top(), countWidth + 1, kTabStripHeight));
            width += 6 + countWidth;
        }
        // By now width includes the count, so the underline runs beneath the label and its number.
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kCapsuleInk);
            painter.drawRect(QRectF(x, box.top() + kTabStripHeight - 2, width, 2));
        }
        x += width + 18;
    }
    const QFont modelFont = filmFont(11, QFont::Medium);
    const QString model = QStringLiteral("OpenAI");
    const double modelWidth = QFontMetricsF(modelFont).horizontalAdvance(model);
    // Placed from the right edge: margin 16, the name, a gap of 5 and the tile of 13. The name
    // therefore starts 18 after badgeLeft.
    const double badgeLeft = box.right() - 16 - modelWidth - 5 - 13;
    paintMonogramTile(painter, QRectF(badgeLeft, box.top() + kTabStripHeight / 2 - 6.5, 13, 13), model,
                      QColor(16, 16, 16));
    filmLine(painter, model, modelFont, kCapsuleSlate,
             QRectF(badgeLeft + 18, box.top(), modelWidth + 1, kTabStripHeight));
    painter.restore();
}

void paintAssistantAvatar(QPainter &painter, const QPointF &topLeft)
{
    const QRectF circle(topLeft, QSizeF(22, 22));
    painter.setPen(Qt::NoPen);
    painter.setBrush(filmColour(kCapsuleBlue, 0.12));
    painter.drawEllipse(circle);
    painter.setFont(filmFont(10, QFont::DemiBold));
    painter.setPen(kCapsuleBlue);
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("✦"));
}

// The answer row's natural height at the pane's width.
double answerRowHeight(double paneWidth)
{
    // Must match the text width in paintAskPane: another width could wrap the answer differently,
    // and the row's clip would cut it or leave a gap. In the open capsule the pane is 608 wide and
    // the text gets 530. The lower bound of 1 covers a pane that is still narrow.
    const double textWidth = std::max(1.0, paneWidth - 22 - 7 - 7 - 20 - 22);
    // The text plus 8 of padding above and below, but no less than the avatar's 22.
    return std::max(22.0, filmTextSize(copilotAnswer(), filmFont(12), textWidth, kAnswerLineSpacing).height() + 16);
}

void paintAskPane(QPainter &painter, double t, const QRectF &area)
{
    const double width = area.width();
    const AskPaneState state = askPane(t, answerRowHeight(width));
    // The rows stand on the pane's bottom and grow upwards.
    double bottom = area.bottom();
    // Answer.
    if (state.answerHeight > 0 && state.answerOpacity > 0) {
        const double top = bottom - state.answerHeight;
        painter.save();
        // The bubble is laid out at its full height from the row's top, and the clip uncovers it
        // downwards as the row grows.
        painter.setClipRect(QRectF(area.left(), top, width, state.answerHeight), Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * state.answerOpacity);
        paintAssistantAvatar(painter, QPointF(area.left(), top));
        const double textWidth = std::max(1.0, width - 22 - 7 - 7 - 20 - 22);
        const QSizeF text = filmTextSize(copilotAnswer(), filmFont(12), textWidth, kAnswerLineSpacing);
        const QRectF bubble(area.left() + 29, top, text.width() + 22, text.height() + 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCapsuleBubble);
        painter.drawRoundedRect(bubble, 12, 12);
        // Wraps at textWidth, the width it was measured with, and not at the narrower bubble, so
        // the line breaks stay the same.
        filmText(painter, copilotAnswer(), filmFont(12), kCapsuleInk, bubble.left() + 11, bubble.top() + 8, textWidth, true, false,
                 kAnswerLineSpacing);
        painter.restore();
    }
    // The gap of 9 is taken even while the row has no height. Together with the one after the
    // thinking row, it puts the question 18 above the pane's bottom before either row appears, and
    // 40 above it while the thinking row is at its full 22.
    bottom -= state.answerHeight + 9;
    // Thinking.
    if (state.thinkingHeight > 0 && state.thinkingOpacity > 0) {
        const double top = bottom - state.thinkingHeight;
        painter.save();
        painter.setClipRect(QRectF(area.left(), top, width, state.thinkingHeight), Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * state.thinkingOpacity);
        paintAssistantAvatar(painter, QPointF(area.left(), top));
        const QRectF bubble(area.left() + 26, top + 0.5, 41, 21);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCapsuleBubble);
        painter.drawRoundedRect(bubble, 10.5, 10.5);
        const std::array<double, 3> dots = thinkingDots(t);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(filmColour(kCapsuleGrey, dots[i]));
            // Three dots of 5 at steps of 8 span 21, which leaves 10 on both sides of the 41-wide
            // bubble.
            painter.drawEllipse(QRectF(bubble.left() + 10 + 8 * i, bubble.top() + 8, 5, 5));
        }
        painter.restore();
    }
    bottom -= state.thinkingHeight + 9;
    // Question, at its own height, rising into place.
    if (state.questionOpacity > 0) {
        const double textWidth = std::max(1.0, width - 30 - 7 - 7 - 22 - 22);
        const QSizeF text = filmTextSize(copilotQuestion(), filmFont(12), textWidth);
        const double height = std::max(22.0, text.height() + 16);
        // The drop is added to the resting place, so the question comes up from below. It also
        // rides upwards as the rows beneath it grow.
        const double top = bottom - height + state.questionDrop;
        painter.save();
        painter.setOpacity(painter.opacity() * state.questionOpacity);
        const QRectF avatar(area.right() - 22, top, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCapsuleViolet);
        painter.drawEllipse(avatar);
        painter.setFont(filmFont(9, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(avatar, Qt::AlignCenter, QStringLiteral("A"));
        // Aligned to the right: the bubble ends 7 before the avatar and grows leftwards with its
        // text.
        const QRectF bubble(avatar.left() - 7 - text.width() - 22, top, text.width() + 22, text.height() + 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCapsuleBlue);
        painter.drawRoundedRect(bubble, 12, 12);
        filmText(painter, copilotQuestion(), filmFont(12), Qt::white, bubble.left() + 11, bubble.top() + 8,
                 text.width() + 1);
        painter.restore();
    }
}

void paintNotesPane(QPainter &painter, double t, const QRectF &area)
{
    double top = area.top();
    const QFont timeFont = filmFont(10, QFont::Medium);
    const QFont textFont = filmFont(12);
    const QList<LiveNote> &notes = liveNotes();
    // The time column is sized from a sample time, not from the notes' own, so the texts line up
    // in one column.
    const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(QStringLiteral("00:00")) + 1;
    for (int i = 0; i < notes.size(); ++i) {
        const PaneRowState row = noteRow(t, i);
        const double textWidth = std::max(1.0, area.width() - timeWidth - 9);
        const double height = std::max(14.0, filmTextSize(notes[i].text, textFont, textWidth).height());
        if (row.opacity > 0) {
            painter.save();
            painter.setOpacity(painter.opacity() * row.opacity);
            const double left = area.left() + row.offsetX;
            filmLine(painter, notes[i].time, timeFont, kCapsulePaleGrey, QRectF(left, top + 1, timeWidth, 14),
                     Qt::AlignLeft | Qt::AlignTop);
            filmText(painter, notes[i].text, textFont, kCapsuleInk, left + timeWidth + 9, top, textWidth);
            painter.restore();
        }
        // Advances for a row that is still invisible too, so rows have their final places from the
        // start and do not move down as others appear.
        top += height + 8;
    }
}

void paintPrepPane(QPainter &painter, double t, const QRectF &area)
{
    double top = area.top();
    const QFont headingFont = filmFont(12, QFont::DemiBold);
    const QFont detailFont = filmFont(11.5);
    const QList<PrepItem> &items = prepItems();
    // The dot's 5 and a gap of 9 make up the 14 by which the heading and the detail are indented.
    const double textWidth = std::max(1.0, area.width() - 5 - 9);
    for (int i = 0; i < items.size(); ++i) {
        const PaneRowState row = prepRow(t, i);
        const double headingHeight = filmTextSize(items[i].heading, headingFont, textWidth).height();
        const double detailHeight = filmTextSize(items[i].detail, detailFont, textWidth, kPrepDetailLineSpacing).height();
        if (row.opacity > 0) {
            painter.save();
            painter.setOpacity(painter.opacity() * row.opacity);
            const double left = area.left() + row.offsetX;
            painter.setPen(Qt::NoPen);
            painter.setBrush(filmColour(kCapsuleBlue, 0.5));
            painter.drawEllipse(QRectF(left, top + 5, 5, 5));
            filmText(painter, items[i].heading, headingFont, kCapsuleInk, left + 14, top, textWidth);
            filmText(painter, items[i].detail, detailFont, kCapsuleSlate, left + 14, top + headingHeight + 2, textWidth, true,
                     false, kPrepDetailLineSpacing);
            painter.restore();
        }
        // The same 2 that separates heading and detail above, plus 11 between items. It is added
        // for hidden items too.
        top += headingHeight + 2 + detailHeight + 11;
    }
}

void paintComposer(QPainter &painter, const CapsuleState &state, const QRectF &box)
{
    painter.save();
    painter.setOpacity(painter.opacity() * state.expand);
    painter.fillRect(box, kCapsuleMist);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), kCapsuleLine);
    const double cy = box.center().y();
    const double right = box.right() - 12;
    // The send button.
    const QRectF send(right - 22, cy - 11, 22, 22);
    painter.save();
    // Moves the origin to the button's centre for the scaling, so the button shrinks in place
    // instead of drifting towards the painter's origin. The inner save keeps this away from the
    // chip and the input line.
    painter.translate(send.center());
    painter.scale(state.sendScale, state.sendScale);
    painter.translate(-send.center());
    // At the full pulse -0.08 * 255 rounds to -20: the blue becomes 37, 90, 194 and the white
    // arrow 235 on its three channels. The clamps keep the channels valid for other shifts.
    const int shift = int(std::lround(state.sendBrightness * 255));
    const QColor sendColour(std::clamp(kCapsuleBlue.red() + shift, 0, 255),
                            std::clamp(kCapsuleBlue.green() + shift, 0, 255),
                            std::clamp(kCapsuleBlue.blue() + shift, 0, 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sendColour);
    painter.drawEllipse(send);
    const QColor arrow(std::clamp(255 + shift, 0, 255), std::clamp(255 + shift, 0, 255),
                       std::clamp(255 + shift, 0, 255));
    paintArrowUp(painter, send.center(), arrow);
    painter.restore();
    // The commands chip keeps its room while hidden.
    const QFont chipFont = filmFont(10.5, QFont::Medium);
    const QString chip = QStringLiteral("/ commands");
    const double chipWidth = QFontMetricsF(chipFont).horizontalAdvance(chip) + 14;
    const QRectF chipBox(send.left() - 8 - chipWidth, cy - 9, chipWidth, 18);
    if (state.chipOpacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * state.chipOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCapsuleBubble);
        painter.drawRoundedRect(chipBox, 5, 5);
        filmLine(painter, chip, chipFont, kCapsuleGrey, chipBox, Qt::AlignCenter);
        painter.restore();
    }
    // The input line and the caret.
    const QFont inputFont = filmFont(12);
    // Ends 18 before the chip. The last 10 of that hold the caret, which stands 8 after the text
    // and is 1.5 wide, so even a full line keeps the caret clear of the chip.
    const QRectF input(box.left() + 12, cy - 9, std::max(0.0, chipBox.left() - 8 - box.left() - 12 - 10), 18);
    if (!state.typedQuestion.isEmpty()) {
        // The caret follows the width that filmLine returns, so it moves along with the typed
        // characters.
        const double drawn = filmLine(painter, state.typedQuestion, inputFont, kCapsuleInk, input);
        painter.fillRect(QRectF(input.left() + drawn + 8, cy - 7, 1.5, 14),
                         filmColour(kCapsuleBlue, state.caretOpacity));
    } else {
        filmLine(painter, localized(state.hintKey), inputFont, kCapsulePaleGrey, input);
    }
    painter.restore();
}

// Declared ahead because paintCopilotCapsule calls it before its definition in the later unnamed
// namespace, which is the same namespace within this source.
void paintCapsuleBody(QPainter &painter, const CapsuleState &state, double t);

} // namespace

// Paints one frame: the state is computed once from t and handed down to the header, tabs, pane
// and composer, so they agree on a single moment. At zero opacity nothing is laid out or painted.
void paintCopilotCapsule(QPainter &painter, double t)
{
    const CapsuleState state = copilotCapsule(t);
    if (state.opacity <= 0)
        return;
    const QRectF box = state.rect();
    // The capsule fades as one piece: its fill does not let its own shadow show through.
    paintFadedGroup(painter, box.adjusted(-26, -26, 26, 46), state.opacity,
                    [&](QPainter &painter) { paintCapsuleBody(painter, state, t); });
}

namespace {

// Paints from back to front: shadow, surface, clipped content, then the border. The shadow has to
// come before the clip, since it lies outside the shape.
void paintCapsuleBody(QPainter &painter, const CapsuleState &state, double t)
{
    const QRectF box = state.rect();
    painter.save();
    paintSoftShadow(painter, box, state.cornerRadius, 23, 20, QColor(8, 10, 16, int(0.34 * 255)));
    QPainterPath shape;
    shape.addRoundedRect(box, state.cornerRadius, state.cornerRadius);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, kCapsuleSurface);
    painter.save();
    // Cuts the content to the rounded shape. The header, when wider than the pill, and the
    // composer, when the capsule is still too low for it, rely on this.
    painter.setClipPath(shape, Qt::IntersectClip);
    paintHeader(painter, state, box);
    if (state.showsBody) {
        const QRectF strip(box.left(), box.top() + kHeaderHeight, box.width(), kTabStripHeight);
        paintTabStrip(painter, state, strip);
        // The composer keeps its height; the pane area gives up room first.
        const double paneTop = strip.bottom();
        // At a height of 100 the tabs end at 82 while the composer would start at 58, so it is put
        // at 82 and its lower part is clipped. The pane then has no height.
        const double composerTop = std::max(paneTop, box.bottom() - kComposerHeight);
        const QRectF paneArea(box.left(), paneTop, box.width(), composerTop - paneTop);
        const CapsulePane pane = capsulePane(t);
        // The conversation stands on the pane's bottom and needs a margin there; notes and prep
        // run down from the top and may reach the edge. Fully open, the conversation gets 608 by
        // 310.
        const QRectF content = paneArea.adjusted(16, 12, -16, pane == CapsulePane::askAI ? -14 : 0);
        // While the capsule opens, the insets can exceed the pane and turn the size negative; the
        // pane is then left out.
        if (content.height() > 0 && content.width() > 0) {
            painter.save();
            // Clips to the whole pane area and not to the inset content, so rows sliding in from 8
            // further left are not cut.
            painter.setClipRect(paneArea, Qt::IntersectClip);
            // Applies to the pane alone; the tab strip and the composer multiply in expand
            // themselves.
            painter.setOpacity(painter.opacity() * state.expand);
            switch (pane) {
            case CapsulePane::askAI: paintAskPane(painter, t, content); break;
            case CapsulePane::notes: paintNotesPane(painter, t, content); break;
            case CapsulePane::prep: paintPrepPane(painter, t, content); break;
            }
            painter.restore();
        }
        paintComposer(painter, state, QRectF(box.left(), composerTop, box.width(), kComposerHeight));
    }
    painter.restore();
    // The rounded clip is gone after the restore, so the border goes over the content's edges with
    // its corners uncut.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kCapsuleBorder, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), state.cornerRadius, state.cornerRadius);
    painter.restore();
}

} // namespace

} // namespace murvane::JourneyFilm
