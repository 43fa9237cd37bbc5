/*
 * Paints one calendar event as an agenda row and lays real child widgets over it for the recording
 * pill, the join button and the dismiss cross. The constructor makes a child only when the event
 * and the given callbacks call for it, so each of the three pointers may be null and is tested
 * before use. Hovering drives the changes: setHovered shows or hides the buttons, placeButtons
 * arranges them, and an animation moves m_hoverLook between 0 and 1 for paintEvent to mix two
 * looks. paintEvent reads the children's geometry to find where the title must stop, so placing
 * comes before painting.
 */
#include "Murvane/CalendarViews/EventRowView.h"

#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/Views/Motion.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace murvane::CalendarScreens {

QColor liveRed()
{
    // A fixed colour, not a ColorToken, so it does not change with the palette.
    return QColor::fromRgbF(0.94f, 0.27f, 0.27f, 1.0f);
}

EventRowView::EventRowView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("calendarEventRow"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The width stretches with the column, while the height stays at what sizeHint() takes from
    // rowHeight().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_options.event.title);
    // Painted: a screen reader reads the event as an item of the day's list, and opens it.
    NSAccessibility::setAccessibilityRole(this, QAccessible::ListItem);
    const HelperCalendarEvent &event = m_options.event;
    // The pill exists only when the callback is set, which is why its click handler calls
    // toggleAutoRecord without testing it.
    if (m_options.actions.toggleAutoRecord && !event.isAllDay && hasOnlineMeeting(event)) {
        // The pill is enabled until the event has ended. One that ends at 10:00 still has an
        // enabled pill when `now` is exactly 10:00, and a disabled one a moment later.
        m_pill = new AutoRecordPill(m_options.isAutoRecordOn, true, !(event.end < m_options.now), this);
        m_pill->setOpacity(m_options.isDimmed ? dimmedOpacity : 1.0);
        connect(m_pill, &QAbstractButton::clicked, this, [this] { m_options.actions.toggleAutoRecord(); });
    }
    // This depends on the conference data alone, so an all-day event can have a join button
    // although it never has a pill.
    if (!event.conferenceData.isEmpty()) {
        m_join = new QPushButton(text(QStringLiteral("app.action.join")), this);
        m_join->setObjectName(QStringLiteral("calendarRowJoin"));
        m_join->setFont(calendarFont(11, QFont::Normal));
        m_join->setCursor(Qt::PointingHandCursor);
        // The colours are written into the style sheet as text here, so a palette change reaches
        // the button only when the row is made again. HexArgb keeps the alpha of the faint fill
        // and border, which the default colour name would drop.
        const QColor accent = paletteColor(ColorToken::accent);
        m_join->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:4px 10px;}")
                                      .arg(accent.name(QColor::HexArgb), paletteColor(ColorToken::accent, 0.12).name(QColor::HexArgb),
                                           paletteColor(ColorToken::accent, 0.2).name(QColor::HexArgb)));
        m_join->hide();
        // The click is recorded even when no join callback is set. `true` asks for a recording
        // too, like the menu's join-and-record entry.
        connect(m_join, &QPushButton::clicked, this, [this] {
            trackCalendarAction(QStringLiteral("Join Meeting From Event"), Version(3, 0, 0), analytics::UserAction::join, m_options.event,
                                analytics::AppFeature::chat_join_meeting);
            if (m_options.actions.join)
                m_options.actions.join(true);
        });
    }
    if (m_options.actions.dismiss) {
        m_dismiss = new QToolButton(this);
        m_dismiss->setObjectName(QStringLiteral("calendarRowDismiss"));
        m_dismiss->setAutoRaise(true);
        // With a fixed size, width() is right before any layout has run, and placeButtons relies
        // on it to find the corner.
        m_dismiss->setFixedSize(20, 20);
        // The cross is drawn for each screen scale, so it stays a whole 10-pixel cross (a single
        // 10-pixel image shrinks on a scaled screen, to a dot at 2).
        QIcon cross;
        for (const int ratio : {1, 2, 3}) {
            QImage image = Symbols::image(QStringLiteral("xmark"), 10 * ratio, paletteColor(ColorToken::textTertiary));
            // The ratio makes each image 10 by 10 in logical pixels: the 20-pixel one is marked 2,
            // the 30-pixel one 3. It has to be set before the conversion, since the pixmap takes
            // it over from the image.
            image.setDevicePixelRatio(ratio);
            cross.addPixmap(QPixmap::fromImage(image));
        }
        m_dismiss->setIcon(cross);
        m_dismiss->setIconSize(QSize(10, 10));
        m_dismiss->setToolTip(text(QStringLiteral("calendar.event.dismiss")));
        m_dismiss->hide();
        connect(m_dismiss, &QToolButton::clicked, this, [this] { m_options.actions.dismiss(); });
    }
    // The hover buttons are styled widgets: they fade through an effect of their own, which costs
    // nothing while they are hidden (all but the hovered row).
    if (m_options.isDimmed)
        for (QWidget *button : {static_cast<QWidget *>(m_join), static_cast<QWidget *>(m_dismiss)})
            if (button) {
                // A widget holds one graphics effect at a time, and setting another deletes the
                // first. setHovered switches a dimmed row's buttons with plain setVisible, so this
                // one stays in place.
                auto *effect = new QGraphicsOpacityEffect(button);
                effect->setOpacity(dimmedOpacity);
                button->setGraphicsEffect(effect);
            }
}

int EventRowView::rowHeight(const HelperCalendarEvent &event, bool cardMode)
{
    // The extra 16 pixels hold the notes line. paintEvent decides with the same test whether to
    // draw that line, so the two must change together. A card with notes is 66 high; a card
    // without them, or a plain row with them, is 50.
    return cardMode && trimmedText(event.notes) ? 66 : 50;
}

QSize EventRowView::sizeHint() const
{
    return {320, rowHeight(m_options.event, m_options.cardMode)};
}

bool EventRowView::isLive() const
{
    // Judged against the `now` handed over in the options, not the clock, so a row turns live or
    // stops being live only when it is made again.
    return isRowLive(m_options.event, m_options.now);
}

RowLook EventRowView::look() const
{
    // Gives the look the row is heading for: m_hovered flips at once, while the painted look is
    // still easing towards it.
    return rowLook(m_options.isSelected, isLive(), m_hovered, m_options.cardMode);
}

void EventRowView::setHovered(bool hovered)
{
    // A repeated call with the same state stops here, so it does not start the fade and the easing
    // again.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // The hover look eases in and out over 0.12 s; the buttons come and go with a fade (a dimmed
    // row's keep their dimming instead).
    for (QWidget *button : {static_cast<QWidget *>(m_join), static_cast<QWidget *>(m_dismiss)})
        if (button && m_options.isDimmed)
            button->setVisible(hovered);
        else if (button)
            Motion::fadeVisible(button, hovered, hoverDuration);
    // Must follow the change of m_hovered, which placeButtons reads to decide whether the pill
    // moves left to make room for the join button.
    placeButtons();
    // Starting from the current value avoids a jump when the pointer turns back halfway. Leaving
    // at 0.4 eases from 0.4 to 0, so the look is 0.2 when v is 0.5.
    const double from = m_hoverLook;
    const double to = hovered ? 1.0 : 0.0;
    // The pointer becomes null when the row is destroyed, so a late animation step does nothing.
    QPointer<EventRowView> self(this);
    Motion::animate(this, "rowHover", hoverDuration, QEasingCurve::InOutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_hoverLook = from + (to - from) * v;
        self->update();
    });
}

void EventRowView::enterEvent(QEnterEvent *)
{
    setHovered(true);
}

void EventRowView::leaveEvent(QEvent *)
{
    setHovered(false);
}

void EventRowView::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void EventRowView::placeButtons()
{
    // `right` is the free edge, and controls are placed from there leftwards. In a row 400 wide it
    // starts at 390; a join button 50 wide goes to 340 and leaves 336 as the edge for the pill.
    int right = width() - 10;
    // The join button takes its room while the row is hovered, also while it fades away.
    if (m_join && m_hovered) {
        const QSize size = m_join->sizeHint();
        m_join->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + 4;
    }
    if (m_pill) {
        // In a narrow column the title comes first: the pill shows only where it leaves room.
        const QSize size = m_pill->sizeHint();
        // Where paintEvent starts the title: padding, time column, gap, colour bar, gap, 85 in
        // all. The same widths are written out there, so a change to one needs the other.
        const int detailsLeft = 10 + 56 + 8 + 3 + 8;
        // At least 120 pixels must remain for the title. A pill 60 wide needs a row of 283 or more
        // (10 + 60 + 8 + 85 + 120), and 54 more while a join button 50 wide is shown, so hovering
        // can hide the pill in a narrow column.
        m_pill->setVisible(right - size.width() - 8 - detailsLeft >= 120);
        m_pill->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
    // The dismiss button sits in the row's top-right corner, above the join button's corner.
    if (m_dismiss) {
        m_dismiss->move(width() - m_dismiss->width(), 0);
        m_dismiss->raise();
    }
}

void EventRowView::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row before the button is let go selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_options.actions.select)
        m_options.actions.select();
}

QMenu *EventRowView::buildContextMenu(QWidget *parent) const
{
    return contextMenu(m_options.event, m_options.actions, parent);
}

// Static, so it works without a row. The handlers hold copies of the event and the actions and
// have the menu as their context, so they never refer back to a row.
QMenu *EventRowView::contextMenu(const HelperCalendarEvent &event, const Actions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Of the callbacks, only dismiss has a say in which entries are listed; the others are tested
    // when their entry is triggered.
    for (const QString &key : rowMenuEntries(event, bool(actions.dismiss))) {
        if (key == u"-") {
            menu->addSeparator();
            continue;
        }
        // Menu texts come from the tables; "&" is doubled so it is never read as a shortcut.
        QAction *action = menu->addAction(text(key).replace(u'&', QStringLiteral("&&")));
        // The key lets an entry be recognised whatever language its text is in.
        action->setData(key);
        if (key == u"calendar.meeting.join")
            QObject::connect(action, &QAction::triggered, menu, [actions, event] {
                if (actions.join)
                    actions.join(false);
                trackCalendarAction(QStringLiteral("Join Meeting Without Recording"), Version(3, 1, 0), analytics::UserAction::join, event,
                                    analytics::AppFeature::chat_join_meeting);
            });
        else if (key == u"calendar.join_and_record")
            QObject::connect(action, &QAction::triggered, menu, [actions, event] {
                if (actions.join)
                    actions.join(true);
                trackCalendarAction(QStringLiteral("Join And Record Meeting"), Version(3, 1, 0), analytics::UserAction::join, event,
                                    analytics::AppFeature::chat_join_meeting);
            });
        else if (key == u"chat.copy_title")
            QObject::connect(action, &QAction::triggered, menu, [actions] { if (actions.copyTitle) actions.copyTitle(); });
        else if (key == u"calendar.event.dismiss")
            QObject::connect(action, &QAction::triggered, menu, [actions] { if (actions.dismiss) actions.dismiss(); });
    }
    return menu;
}

void EventRowView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu(this);
    // popup() returns while the menu is still open, so the menu cannot be freed here; it deletes
    // itself on closing, or goes with the row, its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EventRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_options.isDimmed)
        painter.setOpacity(dimmedOpacity);
    const HelperCalendarEvent &event = m_options.event;
    const bool live = isLive();
    // Between the resting and the hovered look while the hover eases.
    const RowLook resting = rowLook(m_options.isSelected, live, false, m_options.cardMode);
    const RowLook hovered = rowLook(m_options.isSelected, live, true, m_options.cardMode);
    const QColor red = liveRed();
    // The same Fill gives a stronger colour as a border than as a background, for example accent
    // at 0.3 against 0.12.
    auto fillColor = [&](RowLook::Fill fill, bool border) -> QColor {
        switch (fill) {
        case RowLook::Fill::selected:
            return paletteColor(ColorToken::accent, border ? 0.3 : 0.12);
        case RowLook::Fill::live:
            return withOpacity(red, border ? 0.15 : 0.06);
        case RowLook::Fill::hovered:
            return paletteColor(ColorToken::surfaceHover);
        case RowLook::Fill::card:
            return paletteColor(border ? ColorToken::border : ColorToken::surface);
        case RowLook::Fill::none:
            break;
        }
        return Qt::transparent;
    };
    // The half-pixel inset centres the 1-pixel pen inside the outermost pixels, so the border is
    // sharp and not cut off at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Motion::mixed(fillColor(resting.background, false), fillColor(hovered.background, false), m_hoverLook));
    const QColor border = Motion::mixed(fillColor(resting.border, true), fillColor(hovered.border, true), m_hoverLook);
    painter.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(frame, 8, 8);
    // The texts and marks read over the row's own fill (the live, selected or hovered tint), a past
    // day's faded ones too: each ink is moved just as far from that fill as it needs to read.
    const double faded = m_options.isDimmed ? dimmedOpacity : 1.0;
    // Takes the mixed fill back from the painter, so it must run before the colour bar sets
    // another brush.
    const QColor tint = withOpacity(painter.brush().color(), faded);
    const auto ink = [&](const QColor &color) { return readableOnPage(withOpacity(color, faded), 4.5, tint); };
    // From here on the fade is in the alpha of the colours themselves. With the painter's opacity
    // left on, a past day's texts would be faded twice, to about 0.52 instead of 0.72.
    painter.setOpacity(1);
    // The tint shifts while the hover eases, so the pill is given it again at each paint.
    if (m_pill)
        m_pill->setRowTint(tint);

    // Time column, 56 wide after the row's padding.
    const int left = 10;
    const QRect timeColumn(left, 8, 56, height() - 16);
    if (event.isAllDay) {
        painter.setFont(calendarFont(10, QFont::DemiBold));
        painter.setPen(ink(paletteColor(ColorToken::textMuted)));
        painter.drawText(timeColumn, Qt::AlignVCenter | Qt::AlignRight, text(QStringLiteral("calendar.all_day")));
    } else {
        const QFont timeFont = monospacedFont(11);
        const QFont durationFont = calendarFont(9, QFont::Normal);
        const int timeHeight = QFontMetrics(timeFont).height();
        const int durationHeight = QFontMetrics(durationFont).height();
        const int top = timeColumn.center().y() - (timeHeight + 1 + durationHeight) / 2;
        painter.setFont(timeFont);
        painter.setPen(ink(live ? red : paletteColor(ColorToken::textMuted)));
        painter.drawText(QRect(timeColumn.left(), top, 56, timeHeight), Qt::AlignRight | Qt::AlignVCenter,
                         rowStartTime(event.start));
        painter.setFont(durationFont);
        painter.setPen(ink(live ? withOpacity(red, 0.7) : paletteColor(ColorToken::textTertiary)));
        painter.drawText(QRect(timeColumn.left(), top + timeHeight + 1, 56, durationHeight), Qt::AlignRight | Qt::AlignVCenter,
                         rowDuration(event.start, event.end));
    }
    // Colour bar.
    const int barX = left + 56 + 8;
    painter.setPen(Qt::NoPen);
    // The bar is no text, so it skips ink() and is only faded. On a live event red takes the place
    // of the calendar's own colour.
    painter.setBrush(withOpacity(live ? red : eventColor(event), faded));
    painter.drawRoundedRect(QRectF(barX, height() / 2.0 - 16, 3, 32), 2, 2);

    // Details.
    const int x = barX + 3 + 8;
    int right = width() - 10;
    if (m_pill && m_pill->isVisible())
        right = m_pill->geometry().left() - 8;
    // Matters when the pill is absent or hidden; a visible pill already ends the title further
    // left than the join button does.
    if (m_join && m_hovered)
        right = std::min(right, m_join->geometry().left() - 8);
    // A very narrow row would give a negative width; zero leaves the texts no room instead.
    const int available = std::max(0, right - x);
    const QFont titleFont = calendarFont(13, QFont::DemiBold);
    const QFont metaFont = calendarFont(11, QFont::Normal);
    const bool notes = m_options.cardMode && trimmedText(event.notes);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int metaHeight = QFontMetrics(metaFont).height();
    // With a title line of 16 and meta lines of 14 the block is 32 high, or 48 with notes, which
    // starts at 9 in a card 66 high.
    const int block = titleHeight + 2 + metaHeight + (notes ? 2 + metaHeight : 0);
    int y = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(ink(paletteColor(ColorToken::text)));
    painter.drawText(QRect(x, y, available, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(event.title, Qt::ElideRight, available));
    y += titleHeight + 2;
    // The running left edge of the meta line. symbol() and metaText() capture it by reference and
    // move it on, so the order of the calls below is the order on screen.
    int mx = x;
    const QColor tertiary = ink(paletteColor(ColorToken::textTertiary));
    auto symbol = [&](const QString &name) {
        Symbols::draw(painter, name, QRectF(mx, y + metaHeight / 2.0 - 4.5, 9, 9), tertiary);
        mx += 9 + 4;
    };
    auto metaText = [&](const QString &value, const QColor &color, const QFont &font) {
        painter.setFont(font);
        painter.setPen(color);
        // Each text is shortened to what the earlier ones left over, and the edge then moves by
        // the width of the shortened text.
        const QString shown = QFontMetrics(font).elidedText(value, Qt::ElideRight, std::max(0, x + available - mx));
        painter.drawText(QRect(mx, y, std::max(0, x + available - mx), metaHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        mx += QFontMetrics(font).horizontalAdvance(shown) + 4;
    };
    if (!event.attendees.isEmpty()) {
        symbol(QStringLiteral("person.2"));
        metaText(QLocale().toString(event.attendees.size()), tertiary, metaFont);
    }
    if (!event.conferenceData.isEmpty())
        symbol(QStringLiteral("video"));
    if (const std::optional<QString> location = trimmedText(event.location)) {
        symbol(QStringLiteral("mappin.and.ellipse"));
        metaText(*location, tertiary, metaFont);
    }
    if (const auto badge = rsvpBadge(event.rsvp))
        metaText(badge->first, ink(paletteColor(badge->second)), calendarFont(10, QFont::DemiBold));
    if (notes) {
        y += metaHeight + 2;
        painter.setFont(metaFont);
        painter.setPen(tertiary);
        // simplified() turns line breaks and runs of spaces into single spaces, so notes of
        // several lines fit on one. `notes` has already established that there is a text to
        // dereference.
        painter.drawText(QRect(x, y, available, metaHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(metaFont).elidedText(trimmedText(event.notes)->simplified(), Qt::ElideRight, available));
    }
}

} // namespace murvane::CalendarScreens
