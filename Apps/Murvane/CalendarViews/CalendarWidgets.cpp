/*
 * Supplies the small parts the calendar screens are put together from: fonts and labels, painted
 * chips, the auto-record pill, the all-day strip, a timer that runs while a window is active, and
 * the analytics call for calendar actions. The painted widgets compute a size hint from font
 * metrics and then paint with the same offsets, so a spacing changed in one place must be changed
 * in the other. Text colours on tinted surfaces go through readableOnPage together with the tint
 * beneath them. Setters that alter the look store the value and ask for a repaint.
 */
#include "Murvane/CalendarViews/CalendarWidgets.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/ConferenceData.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace murvane::CalendarScreens {

QFont calendarFont(double size, QFont::Weight weight)
{
    return appFont(size, weight);
}

QFont monospacedFont(double size)
{
    return appFont(size, QFont::Normal, FontDesign::monospaced);
}

QLabel *plainLabel(const QString &text, double size, QFont::Weight weight, ColorToken color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this QLabel guesses the format, and a title containing something like <b> would be
    // rendered as rich text instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(calendarFont(size, weight));
    // These tokens are bound straight to the palette role; any other colour takes the branch that
    // adjusts it for legibility.
    const bool textToken = color == ColorToken::text || color == ColorToken::textMuted
            || color == ColorToken::textTertiary || color == ColorToken::textInverse;
    if (textToken) {
        setTokenColor(label, QPalette::WindowText, color);
    } else {
        // A label in the accent or a status colour: moved just far enough from the page to read (the
        // accent is too faint for small text on the dark surfaces).
        const auto readable = [label, color] {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, readableOnPage(paletteColor(color)));
            label->setPalette(palette);
        };
        // The adjusted colour is a computed value that does not follow the theme by itself, so it
        // is set now and worked out again on each theme change.
        readable();
        onThemeChange(label, readable);
    }
    // Inside a button a label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text.toUpper(), 10, QFont::DemiBold, ColorToken::textTertiary, parent);
    // The spacing goes onto a copy of the font plainLabel chose, which must be set back on the
    // label to take effect. At 0.9 pixels a letter, a ten-letter title grows by about 9 pixels.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

ChipView::ChipView(QString text, Style style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

ChipView *ChipView::fromLook(const ChipLook &look, QWidget *parent)
{
    QFont font = calendarFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return new ChipView(look.text,
                        {.foreground = paletteColor(look.foreground),
                         .background = paletteColor(look.background, look.backgroundOpacity),
                         .font = font},
                        parent);
}

ChipView *ChipView::rsvpBadge(EventRSVP rsvp, QWidget *parent)
{
    // The namespace is spelled out because the member of the same name hides the free function. An
    // RSVP without a badge yields null, so callers must test the result before adding it to a
    // layout.
    const auto badge = CalendarScreens::rsvpBadge(rsvp);
    if (!badge)
        return nullptr;
    // A transparent background has alpha 0, which makes paintEvent skip the rounded fill, and with
    // zero padding the badge takes up little more than its text.
    return new ChipView(badge->first,
                        {.foreground = paletteColor(badge->second),
                         .background = Qt::transparent,
                         .font = calendarFont(10, QFont::DemiBold),
                         .horizontalPadding = 0,
                         .verticalPadding = 0},
                        parent);
}

QSize ChipView::sizeHint() const
{
    // Must agree with paintEvent: a leading symbol is a square of half the font height followed by
    // a gap of 3. With a font height of 13 that adds 6 + 3 = 9 to the width. The extra pixel at
    // the end leaves the text a little slack.
    const QFontMetrics metrics(m_style.font);
    int width = metrics.horizontalAdvance(m_text) + 2 * m_style.horizontalPadding;
    if (!m_style.leadingSymbol.isEmpty())
        width += metrics.height() / 2 + 3;
    return {width + 1, metrics.height() + 2 * m_style.verticalPadding};
}

void ChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.background);
        painter.drawRoundedRect(QRectF(rect()), m_style.radius, m_style.radius);
    }
    // Only the sides are inset; vertical centring within the full height takes care of the
    // vertical padding counted in sizeHint.
    QRect content = rect().adjusted(m_style.horizontalPadding, 0, -m_style.horizontalPadding, 0);
    if (!m_style.leadingSymbol.isEmpty()) {
        const int side = QFontMetrics(m_style.font).height() / 2;
        Symbols::draw(painter, m_style.leadingSymbol, QRectF(content.left(), (height() - side) / 2.0, side, side),
                      m_style.foreground);
        content.setLeft(content.left() + side + 3);
    }
    painter.setPen(m_style.foreground);
    painter.setFont(m_style.font);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

AutoRecordPill::AutoRecordPill(bool isOn, bool isCompact, bool isEnabled, QWidget *parent)
    : QAbstractButton(parent)
    , m_isOn(isOn)
    , m_isCompact(isCompact)
{
    // Qualified because QAbstractButton::text() would otherwise hide the free function that looks
    // up the string.
    const QString label = CalendarScreens::text(isOn ? QStringLiteral("calendar.auto_record.on") : QStringLiteral("calendar.auto_record.off"));
    setText(label);
    setAccessibleName(label);
    setToolTip(CalendarScreens::text(QStringLiteral("calendar.auto_record.help")));
    // A click only emits the button's signal and does not flip the pill; the on or off look comes
    // from the value given at construction.
    setCheckable(false);
    setEnabled(isEnabled);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AutoRecordPill::sizeHint() const
{
    const QFontMetrics metrics(calendarFont(m_isCompact ? 10 : 11, QFont::DemiBold));
    // The dot starts at 8, is 6 wide and is followed by 5, so the text begins at 19, the offset
    // paintEvent uses. Of the 10 added after the text, paintEvent keeps 6 clear at the right,
    // leaving 4 spare against clipping.
    return {8 + 6 + 5 + metrics.horizontalAdvance(text()) + 8 + 2, m_isCompact ? 22 : 28};
}

void AutoRecordPill::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void AutoRecordPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply: a disabled pill at opacity 0.5 is painted at 0.225.
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.45));
    // Insetting by half a pixel centres the one-pixel outline on whole pixels and keeps it inside
    // the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = frame.height() / 2;
    painter.setBrush(m_isOn ? paletteColor(ColorToken::danger, 0.08) : paletteColor(ColorToken::surface));
    painter.setPen(QPen(m_isOn ? paletteColor(ColorToken::danger, 0.35) : paletteColor(ColorToken::border), 1));
    painter.drawRoundedRect(frame, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_isOn ? paletteColor(ColorToken::danger) : paletteColor(ColorToken::textTertiary));
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
    // Over its own tint laid over the row's (a selected or a live row's).
    const QColor fill = m_isOn ? paletteColor(ColorToken::danger, 0.08) : paletteColor(ColorToken::surface);
    // Source-over blending of the pill's fill on the row's tint. With a fill alpha of 0.08 and a
    // tint alpha of 0.10, b is 0.10 × 0.92 = 0.092 and the combined alpha 0.172. Each channel is
    // divided by that sum because QColor holds unpremultiplied values; when both are fully
    // transparent the sum is 0, so the division is skipped. An opaque fill makes b zero, and the
    // row no longer matters.
    const double a = fill.alphaF(), b = m_rowTint.alphaF() * (1 - a);
    const auto channel = [&](double top, double bottom) { return float((top * a + bottom * b) / (a + b)); };
    const QColor under = a + b <= 0
            ? QColor(Qt::transparent)
            : QColor::fromRgbF(channel(fill.redF(), m_rowTint.redF()), channel(fill.greenF(), m_rowTint.greenF()),
                               channel(fill.blueF(), m_rowTint.blueF()), float(a + b));
    painter.setPen(readableOnPage(m_isOn ? paletteColor(ColorToken::danger) : paletteColor(ColorToken::textMuted), 4.5,
                                  under));
    painter.setFont(calendarFont(m_isCompact ? 10 : 11, QFont::DemiBold));
    painter.drawText(QRect(19, 0, width() - 19 - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

AllDayEventStrip::AllDayEventStrip(QString title, QColor color, int additionalCount, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_color(std::move(color))
    , m_additionalCount(additionalCount)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
    // A plain QWidget has no button semantics of its own, so the role is set by hand for assistive
    // technology.
    NSAccessibility::setAccessibilityRole(this, QAccessible::Button);
}

QString AllDayEventStrip::moreText() const
{
    // An empty string means there is nothing more to announce, and paintEvent then reserves no
    // room for it.
    if (m_additionalCount < 1)
        return {};
    return text(QStringLiteral("calendar.all_day.more"), {QString::number(m_additionalCount)});
}

QSize AllDayEventStrip::sizeHint() const
{
    // The width is only a starting hint, since the horizontal policy lets the strip expand; the
    // height is fixed at the font's height plus 10.
    return {200, QFontMetrics(calendarFont(11, QFont::DemiBold)).height() + 10};
}

void AutoRecordPill::setRowTint(const QColor &tint)
{
    // An unchanged tint causes no repaint, so this can be called freely whenever the row updates.
    if (tint == m_rowTint)
        return;
    m_rowTint = tint;
    update();
}

void AllDayEventStrip::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void AllDayEventStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withOpacity(m_color, 0.08));
    painter.setPen(QPen(withOpacity(m_color, 0.22), 1));
    painter.drawRoundedRect(frame, 7, 7);
    // The event's own colour (a pale one among them) and the texts read over the strip's tint, a
    // past day's faded ones too.
    const QColor tint = withOpacity(m_color, 0.08 * m_opacity);
    const auto ink = [&](const QColor &color) { return readableOnPage(withOpacity(color, m_opacity), 4.5, tint); };
    // The ink colours already carry m_opacity; leaving the painter's opacity in place would fade
    // the texts twice.
    painter.setOpacity(1);
    int x = 10;
    Symbols::draw(painter, QStringLiteral("calendar"), QRectF(x, height() / 2.0 - 5, 10, 10), ink(m_color));
    x += 10 + 7;
    const QString allDay = text(QStringLiteral("calendar.all_day"));
    QFont semibold = calendarFont(11, QFont::DemiBold);
    painter.setFont(semibold);
    painter.setPen(ink(m_color));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, allDay);
    x += QFontMetrics(semibold).horizontalAdvance(allDay) + 7;
    const QString more = moreText();
    const QFont small = calendarFont(10, QFont::Normal);
    // Includes the gap of 7 before the count, so the title is elided early enough to leave room
    // for both.
    const int moreWidth = more.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(more) + 7;
    const QFont regular = calendarFont(11, QFont::Normal);
    painter.setFont(regular);
    painter.setPen(ink(paletteColor(ColorToken::textMuted)));
    // In a narrow strip the sum can go below zero; clamping gives the title no width instead of a
    // negative one.
    const int titleWidth = std::max(0, width() - 10 - x - moreWidth);
    const QString title = QFontMetrics(regular).elidedText(m_title, Qt::ElideRight, titleWidth);
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    // Advances by the width of the title as elided, so the count follows directly after it and is
    // not pushed to the right edge.
    x += QFontMetrics(regular).horizontalAdvance(title) + 7;
    if (!more.isEmpty()) {
        painter.setFont(small);
        painter.setPen(ink(paletteColor(ColorToken::textTertiary)));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, more);
    }
}

void AllDayEventStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the strip counts as a cancelled click, as with ordinary buttons.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

MinuteTicker::MinuteTicker(QWidget *owner, std::function<void()> tick)
    : m_owner(owner)
    , m_tick(std::move(tick))
{
}

MinuteTicker::~MinuteTicker()
{
    // Ends the repeating work together with the ticker; an m_work of 0 means nothing is scheduled.
    if (m_work)
        Scheduler::shared().cancel(m_work);
}

// Brings the timer in line with the window's state, so the owner calls it when activation changes.
// Repeated calls in the same state do nothing: an active window with work scheduled matches
// neither branch, so no second timer starts. The owner must not be null here.
void MinuteTicker::sync()
{
    const bool wanted = m_owner->isActiveWindow();
    if (wanted && !m_work) {
        QPointer<QWidget> owner(m_owner);
        m_work = Scheduler::shared().scheduleRepeating(
                60,
                [owner, tick = m_tick] {
                    if (owner && tick)
                        tick();
                },
                m_owner);
    } else if (!wanted && m_work) {
        Scheduler::shared().cancel(m_work);
        // Reset so that the next activation schedules afresh.
        m_work = 0;
    }
}

QColor eventColor(const HelperCalendarEvent &event)
{
    // A missing colour and one that cannot be parsed both fall through to the same neutral grey,
    // so callers always get a colour to draw with.
    if (event.colorHex)
        if (const std::optional<QColor> color = HelperCalendarEvent::calendarColor(*event.colorHex))
            return *color;
    return QColor(0x8e, 0x8e, 0x93);
}

void trackCalendarAction(const QString &info, Version introducedIn, analytics::UserAction action,
                         const HelperCalendarEvent &event, std::optional<analytics::AppFeature> feature,
                         std::optional<QString> message)
{
    analytics::AppCalendar input{.meta = analytics::Meta{info, introducedIn}};
    input.feature = feature;
    input.placement = analytics::Placement::calendar;
    input.action = action;
    // Only the identifier, conference data, attendees and all-day flag are copied from the event;
    // its other details, such as the title, are not put into the analytics input.
    input.calendarEvent = CalendarEvent{.eventIdentifier = event.eventIdentifier,
                                        .conferenceData = event.conferenceData,
                                        .attendees = event.attendees,
                                        .isAllDay = event.isAllDay};
    input.message = std::move(message);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appCalendar(input));
}

} // namespace murvane::CalendarScreens
