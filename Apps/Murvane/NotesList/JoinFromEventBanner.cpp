/*
 * Chooses the next event, words its start time and paints the banner by hand. setEvent stores the
 * event with its time text, paintEvent draws from those two, and activate sends a click to one of
 * the two callbacks. The time text is worked out in setEvent alone, so the countdown moves on only
 * when setEvent is called again.
 */
#include "Murvane/NotesList/JoinFromEventBanner.h"

#include "Murvane/Localization/NotesListTexts.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace murvane::NotesList {

std::optional<UpcomingEvent> upcomingEvent(const QList<UpcomingEvent> &events, const QDateTime &now)
{
    const QDateTime limit = now.addSecs(1800);
    QList<UpcomingEvent> coming;
    for (const UpcomingEvent &event : events) {
        // Both bounds are strict. At 10:00:00 an event at 10:00:00 is already out, one at 10:29:59
        // is in, and one at 10:30:00 is not in yet.
        if (event.start > now && event.start < limit)
            coming.append(event);
    }
    std::stable_sort(coming.begin(), coming.end(),
                     [](const UpcomingEvent &a, const UpcomingEvent &b) { return a.start < b.start; });
    if (coming.isEmpty())
        return std::nullopt;
    return coming.first();
}

QString startsInText(const QDateTime &start, const QDateTime &now)
{
    // Counted as the meeting reminder counts them (minutes rounded up, "now" once it has begun),
    // so that the list and the reminder on screen beside it never disagree.
    const qint64 seconds = now.secsTo(start);
    // Adding 59 before the whole division rounds up: 60 s gives 1, 61 s gives 120 / 60 = 2, and a
    // single second still gives 1. Zero is left for a start that is reached or past.
    const qint64 minutes = seconds > 0 ? (seconds + 59) / 60 : 0;
    if (minutes >= 1)
        return text(QStringLiteral("recordings.time.in_minutes"), {QString::number(minutes)});
    return text(QStringLiteral("recordings.time.starting_now"));
}

JoinFromEventBanner::JoinFromEventBanner(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("joinFromEventBanner"));
    setCursor(Qt::PointingHandCursor);
    // Stays hidden until setEvent brings an event.
    setVisible(false);
    connect(this, &QAbstractButton::clicked, this, &JoinFromEventBanner::activate);
}

void JoinFromEventBanner::setEvent(std::optional<UpcomingEvent> event, const QDateTime &now)
{
    m_event = std::move(event);
    m_timeText = m_event ? startsInText(m_event->start, now) : QString();
    // The title is the event's own text: drawn by the painter, never read as markup.
    setToolTip(m_event ? m_event->title : QString());
    setVisible(m_event.has_value());
    // Needed when one event replaces another: the banner is visible already, so setVisible changes
    // nothing and would not repaint it.
    update();
}

void JoinFromEventBanner::activate()
{
    if (!m_event)
        return;
    // The link alone decides the way. An event with a link but no joinAndRecord callback does
    // nothing; it does not fall back to the calendar.
    if (m_event->hasConference) {
        if (m_options.joinAndRecord)
            m_options.joinAndRecord(*m_event);
    } else if (m_options.showInCalendar) {
        m_options.showInCalendar(*m_event);
    }
}

QSize JoinFromEventBanner::sizeHint() const
{
    // Padding above, padding below, two lines of text, and last the empty strip under the frame
    // that paintEvent leaves out.
    return {320, 10 + 10 + 34 + 10};
}

void JoinFromEventBanner::paintEvent(QPaintEvent *)
{
    if (!m_event)
        return;
    const bool dark = Theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half points put the centre of the 1 point border on pixel centres, which keeps the line
    // sharp. At 320 x 64 the frame runs from 16.5 to 303.5 across and from 0.5 to 53.5 down.
    const QRectF frame = QRectF(rect()).adjusted(16.5, 0.5, -16.5, -10.5);
    QColor accent = PaletteResolver::resolve(ColorToken::accent, dark);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    QColor fill = accent;
    fill.setAlphaF(0.06f);
    p.fillPath(shape, fill);
    QColor stroke = accent;
    stroke.setAlphaF(0.12f);
    p.strokePath(shape, QPen(stroke, 1));

    const QRectF content = frame.adjusted(16, 10, -16, -10);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(content.left(), content.center().y() - 3, 6, 6));
    // The right edge left for the texts. The pill, when drawn, moves it to 10 points before its
    // own left side.
    double right = content.right();
    if (m_event->hasConference) {
        QFont pillFont = font();
        pillFont.setPixelSize(10);
        pillFont.setWeight(QFont::DemiBold);
        // Qualified because a plain text() in here would find QAbstractButton::text() first.
        const QString join = NotesList::text(QStringLiteral("app.action.join"));
        // The pill follows the length of the translated word, with 10 points on each side. At 320
        // wide the content ends at 287.5; a word of 22 points makes a pill of 42 starting at
        // 245.5, so the texts end at 235.5.
        const double w = QFontMetrics(pillFont).horizontalAdvance(join) + 20;
        const QRectF pill(right - w, content.center().y() - 9, w, 18);
        QPainterPath pillShape;
        pillShape.addRoundedRect(pill, 6, 6);
        p.fillPath(pillShape, accent);
        p.setFont(pillFont);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, join);
        right = pill.left() - 10;
    }
    const double left = content.left() + 16;
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(PaletteResolver::resolve(ColorToken::text, dark));
    const QRectF titleRect(left, content.top(), right - left, 17);
    // Measured with the title's own font, as the width of another size or weight would cut at the
    // wrong place.
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_event->title, Qt::ElideRight, int(titleRect.width())));
    QFont timeFont = font();
    timeFont.setPixelSize(10);
    timeFont.setWeight(QFont::Medium);
    p.setFont(timeFont);
    p.setPen(accent);
    p.drawText(QRectF(left, content.top() + 18, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter, m_timeText);
}

} // namespace murvane::NotesList
