/*
 * Builds the column beside the agenda from scratch on each rebuild: the current or next event, the
 * readiness list and the calendar filters. Changes in the view models, the theme, the minute
 * ticker and the window's activation all lead to that one rebuild, and no part is patched in
 * place. What outlives a rebuild is the last shown event with its time and the slot's progress, so
 * that the section's slide can go on across rebuilds. Clicks go out through the option callbacks
 * or into the schedule view model, whose change signals then bring the next rebuild.
 */
#include "Murvane/CalendarViews/CalendarRail.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"

#include "Murvane/Calendar/CalendarActions.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::CalendarScreens {

namespace calendar_rail {

// A frame that runs an action on a click anywhere outside its buttons.
class ClickableFrame : public QWidget
{
public:
    ClickableFrame(std::function<void()> onClick, QColor fill, QColor stroke, int radius, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
        , m_fill(std::move(fill))
        , m_stroke(std::move(stroke))
        , m_radius(radius)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_fill);
        // A stroke with no alpha means no outline at all. The readiness and calendar rows use
        // that, with a transparent fill, to be clickable without looking like a card.
        painter.setPen(m_stroke.alpha() ? QPen(m_stroke, 1) : QPen(Qt::NoPen));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    // Labels and plain widgets inside the frame let mouse events through to their parent, so a
    // click on them lands here. A button keeps its own clicks, which is why pressing one does not
    // also run the frame's action.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    QColor m_fill;
    QColor m_stroke;
    int m_radius;
};

QLabel *headerLabel(const QString &key, ColorToken color, QWidget *parent)
{
    // Capitals are made after the lookup, so the translations themselves can stay in ordinary
    // case.
    return plainLabel(text(key).toUpper(), 10, QFont::DemiBold, color, parent);
}

QWidget *dot(QWidget *parent)
{
    auto *d = new QWidget(parent);
    d->setFixedSize(2, 2);
    // HexArgb keeps the colour's alpha in the style sheet; the plain name() would drop it and turn
    // a translucent colour solid.
    d->setStyleSheet(QStringLiteral("background:%1;border-radius:1px;").arg(paletteColor(ColorToken::textTertiary).name(QColor::HexArgb)));
    return d;
}

// The symbol changes together with the colours, so on and off can be told apart without seeing
// colour.
ChipView *readinessChip(const QString &key, bool on, QWidget *parent)
{
    return new ChipView(text(key),
                        {.foreground = paletteColor(on ? ColorToken::success : ColorToken::textTertiary),
                         .background = on ? paletteColor(ColorToken::success, 0.1) : paletteColor(ColorToken::surfaceSecondary),
                         .font = calendarFont(10, QFont::DemiBold),
                         .horizontalPadding = 6,
                         .verticalPadding = 2,
                         .radius = 4,
                         .leadingSymbol = on ? QStringLiteral("checkmark") : QStringLiteral("minus")},
                        parent);
}

} // namespace calendar_rail

CalendarRail::CalendarRail(Options options, QWidget *parent)
    : QScrollArea(parent)
    , m_options(std::move(options))
    , m_minuteTicker(this, [this] { rebuild(); })
{
    using namespace calendar_rail;
    setObjectName(QStringLiteral("calendarRail"));
    setFixedWidth(railWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (CalendarScheduleViewModel *model = m_options.viewModel) {
        // The connections are queued because rebuild destroys the widgets now in the rail. A click
        // on one of them can change the model, and a direct call would then delete that widget
        // while its own handler is still running.
        for (auto signal :
             {&CalendarScheduleViewModel::groupedEventsChanged, &CalendarScheduleViewModel::availableCalendarsChanged,
              &CalendarScheduleViewModel::eventCountsChanged, &CalendarScheduleViewModel::autoRecordOverridesChanged,
              &CalendarScheduleViewModel::disabledCalendarIdsChanged})
            connect(model, signal, this, &CalendarRail::rebuild, Qt::QueuedConnection);
        // Asked for after the connections are made, so that a change it reports reaches the rail.
        model->reloadAvailableCalendars();
    }
    if (m_options.templates)
        connect(m_options.templates, &TemplatesViewModel::templatesChanged, this, &CalendarRail::rebuild, Qt::QueuedConnection);
    // The first build is direct rather than queued, so the rail has its content when the
    // constructor returns.
    rebuild();
    // Its colours are built into its parts: a change of theme builds it again.
    onThemeChange(this, [this] { QMetaObject::invokeMethod(this, &CalendarRail::rebuild, Qt::QueuedConnection); });
}

CalendarRail::~CalendarRail()
{
}

void CalendarRail::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // The labels depend on the time of the last build. When the window becomes active they are
    // brought up to date at once instead of at the next minute; when it loses activation only the
    // ticker is told.
    if (event->type() == QEvent::ActivationChange) {
        syncMinuteTimer();
        if (isActiveWindow())
            rebuild();
    }
}

void CalendarRail::syncMinuteTimer()
{
    m_minuteTicker.sync();
}

// Collects what buildReadiness shows. Without a view model the list is empty and the section shows
// its empty text. Without a callback for pending notes, prepNoteText gets none, and without a
// templates model the list of templates is empty.
QList<ReadinessItem> CalendarRail::readiness() const
{
    if (!m_options.viewModel)
        return {};
    CalendarScheduleViewModel *model = m_options.viewModel;
    auto pending = m_options.pendingPrepNote;
    return readinessItems(
            model->groupedEvents(), Clock::shared().now(),
            [pending](const HelperCalendarEvent &event) {
                return prepNoteText(event, pending ? pending(event) : std::nullopt);
            },
            m_options.templates ? m_options.templates->templates() : QList<Authorized::Template>(),
            [model](const HelperCalendarEvent &event) { return model->isAutoRecordEnabled(event); });
}

// The one way in for both the pill of the next event and the readiness rows' button. The shared
// function does the work and calls back with a prompt when the scope has to be asked, which the
// rail passes on to its host.
void CalendarRail::toggleAutoRecord(const HelperCalendarEvent &event)
{
    if (!m_options.viewModel)
        return;
    // The series answer may need the desktop's files: it comes later, the rail may be gone by then.
    QPointer<CalendarRail> self(this);
    // The namespace has to be written out: inside this class the bare name finds the member
    // function and hides the free one.
    CalendarScreens::toggleAutoRecord(*m_options.viewModel, event, m_options.isRecurring, Clock::shared().now(),
                                      [self](const AutoRecordScopePrompt &prompt) {
                                          if (self && self->m_options.askScope)
                                              self->m_options.askScope(prompt);
                                      });
}

// The new content is put together aside and then swapped in by setWidget, which deletes the old
// content with everything in it. The old slot's presence must therefore be read before the new
// slot takes over m_nextSlot, and no caller may keep a pointer to a part of the rail across this
// call.
void CalendarRail::rebuild()
{
    // The next event is chosen and drawn with this one reading of the clock, so its label cannot
    // disagree with the choice.
    const QDateTime now = Clock::shared().now();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("calendarRailContent"));
    // The rail's width is fixed: long titles are cut, never widen it.
    content->setFixedWidth(railWidth);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
    content->setPalette(palette);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 24);
    column->setSpacing(18);
    m_chosen = m_options.viewModel ? currentOrNextEvent(m_options.viewModel->groupedEvents(), now, 3600) : std::nullopt;
    // The next-event section comes down from the top edge with a fade, the sections below moving
    // with it, and goes back up the same way, on the stack's spring; a rebuild on the way goes on
    // from where it was.
    const double was = m_nextSlot ? m_nextSlot->presence() : (m_lastShown ? 1.0 : 0.0);
    // The event and its time are kept as a pair. Once nothing is chosen any more, the section
    // slides out with the texts it last had, not with a start label worked out for a later moment.
    if (m_chosen) {
        m_lastShown = m_chosen;
        m_lastShownAt = now;
    }
    // True for a chosen event and also for one on its way out. With neither, no slot is made and
    // the readiness section comes first.
    if (m_lastShown) {
        // A leaving section is drawn as it was last shown.
        auto *slot = new Motion::TopEdgeSlot(buildNextEvent(*m_lastShown, m_lastShownAt), content);
        slot->setObjectName(QStringLiteral("calendarRailNextSlot"));
        column->addWidget(slot);
        m_nextSlot = slot;
    }
    column->addWidget(buildReadiness(now));
    column->addWidget(buildCalendars());
    // Takes up the spare height, so the sections stay at the top when the rail is taller than they
    // are.
    column->addStretch(1);
    // The rule along the leading edge.
    auto *rule = new QWidget(content);
    rule->setObjectName(QStringLiteral("calendarRailRule"));
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(paletteColor(ColorToken::border).name(QColor::HexArgb)));
    // The rule is in no layout, so nothing resizes it. Its great height reaches the bottom however
    // tall the content grows, and the content clips the rest.
    rule->setGeometry(0, 0, 1, 100000);
    setWidget(content);
    rule->raise();
    if (m_lastShown && m_nextSlot) {
        // In its place at once when nothing changed, or while the rail is not on screen.
        const double target = m_chosen ? 1.0 : 0.0;
        // When one event gives way to another, presence and target are both 1 and the card is
        // swapped without motion. When the last one goes, 1 against 0 starts the slide out, and a
        // rebuild at 0.4 goes on from 0.4.
        const bool moving = was != target && isVisible() && !Motion::isReduced();
        if (moving)
            m_nextSlot->setShown(bool(m_chosen), stackSpring, was);
        else
            m_nextSlot->setShown(bool(m_chosen), 0);
        // During the slide out the event is kept, since a rebuild on the way has to draw it again.
        // The first rebuild after the slide finds the presence at 0, counts as not moving and lets
        // it go.
        if (!m_chosen && !moving)
            m_lastShown.reset();
    }
}

// `now` is the time the event was last chosen, which for a leaving section is earlier than the
// clock. The click handlers below hold copies of the event, because the reference may not outlive
// this call.
QWidget *CalendarRail::buildNextEvent(const HelperCalendarEvent &event, const QDateTime &now)
{
    using namespace calendar_rail;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("calendarRailNext"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(headerLabel(QStringLiteral("calendar.rail.next"), ColorToken::accent, section));
    auto open = m_options.onOpenEvent;
    auto *card = new ClickableFrame([open, event] { if (open) open(event); }, paletteColor(ColorToken::surfaceSecondary),
                                    paletteColor(ColorToken::border), 10, section);
    card->setObjectName(QStringLiteral("calendarRailCard"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(11, 11, 11, 11);
    rows->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(plainLabel(relativeStartLabel(event, now), 11, QFont::DemiBold, ColorToken::danger, card));
    header->addWidget(dot(card));
    header->addWidget(plainLabel(timeRangeText(event), 10, QFont::Medium, ColorToken::textMuted, card));
    // A null badge means there is none for this answer, and the header then simply goes without.
    if (ChipView *badge = ChipView::rsvpBadge(event.rsvp, card))
        header->addWidget(badge);
    header->addStretch(1);
    rows->addLayout(header);
    QLabel *title = plainLabel(event.title, 13, QFont::DemiBold, ColorToken::text, card);
    title->setWordWrap(true);
    rows->addWidget(title);
    const QStringList meta = metaItems(event);
    if (!meta.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        // Dots go between the items only: three items get two dots.
        for (qsizetype i = 0; i < meta.size(); ++i) {
            if (i > 0)
                line->addWidget(dot(card));
            line->addWidget(plainLabel(meta.at(i), 10, QFont::Medium, ColorToken::textMuted, card));
        }
        line->addStretch(1);
        rows->addLayout(line);
    }
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    // The join button is there only for an event with conference data. Its stretch of 1 below
    // gives it all the width the pill leaves.
    if (!event.conferenceData.isEmpty()) {
        auto *join = new QPushButton(text(QStringLiteral("app.action.join")), card);
        join->setObjectName(QStringLiteral("calendarRailJoin"));
        join->setFixedHeight(28);
        join->setFont(calendarFont(12, QFont::DemiBold));
        join->setCursor(Qt::PointingHandCursor);
        join->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:8px;}")
                                    .arg(paletteColor(ColorToken::textInverse).name(QColor::HexArgb),
                                         paletteColor(ColorToken::accent).name(QColor::HexArgb)));
        // Joining from the rail also records the meeting.
        connect(join, &QPushButton::clicked, this, [event] {
            openMeeting(event, true);
            trackCalendarAction(QStringLiteral("Join From Rail"), Version(3, 5, 0), analytics::UserAction::join, event,
                                analytics::AppFeature::chat_join_meeting);
        });
        actions->addWidget(join, 1);
    }
    // An event ending exactly now still counts as open: with an end of 10:00 the pill works at
    // 10:00 and is disabled just after. A section sliding out is measured by its kept time, so its
    // pill doesn't change on the way.
    const bool enabled = !(event.end < now);
    auto *pill = new AutoRecordPill(m_options.viewModel && m_options.viewModel->isAutoRecordEnabled(event), false, enabled, card);
    pill->setObjectName(QStringLiteral("calendarRailPill"));
    connect(pill, &QAbstractButton::clicked, this, [this, event] {
        toggleAutoRecord(event);
        // Recorded before a recurring event's scope question is answered.
        trackCalendarAction(QStringLiteral("Toggle Event Auto Record"), Version(3, 5, 0), analytics::UserAction::select, event);
    });
    actions->addWidget(pill);
    // With no join button to fill the line, the stretch keeps the pill at the leading edge.
    if (event.conferenceData.isEmpty())
        actions->addStretch(1);
    rows->addLayout(actions);
    if (const std::optional<QString> prep = prepNoteText(event, m_options.pendingPrepNote ? m_options.pendingPrepNote(event) : std::nullopt)) {
        // Checklist items read as boxes, not as the note's markers ("- [ ]").
        QLabel *preview = plainLabel(notePlainText(*prep), 10, QFont::Medium, ColorToken::textMuted, card);
        preview->setObjectName(QStringLiteral("calendarRailPrepPreview"));
        preview->setWordWrap(true);
        // At most four lines are shown: with a line spacing of 13 the label stops at 52 pixels,
        // and a longer note is clipped there.
        preview->setMaximumHeight(QFontMetrics(preview->font()).lineSpacing() * 4);
        rows->addWidget(preview);
    }
    layout->addWidget(card);
    return section;
}

// Lays out one row for each item of readiness(), in the order it comes: time, title and answer,
// then the chips with an action where one is due. A click on the row opens the event, a click on
// its button runs the action.
QWidget *CalendarRail::buildReadiness(const QDateTime &now)
{
    using namespace calendar_rail;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("calendarRailReadiness"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QList<ReadinessItem> items = readiness();
    const auto [ready, countable] = readyCount(items);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(headerLabel(QStringLiteral("calendar.rail.readiness"), ColorToken::textTertiary, section));
    // The count is left out when nothing counts, rather than reading zero of zero.
    if (countable > 0) {
        QLabel *count = plainLabel(text(QStringLiteral("calendar.rail.ready_count"), {QString::number(ready), QString::number(countable)}),
                                   10, QFont::DemiBold, ColorToken::accent, section);
        count->setObjectName(QStringLiteral("calendarRailReadyCount"));
        header->addWidget(count);
    }
    header->addStretch(1);
    layout->addLayout(header);
    // The header stays above the empty text, so the section keeps its place in the rail.
    if (items.isEmpty()) {
        layout->addWidget(plainLabel(text(QStringLiteral("calendar.rail.readiness.empty")), 10, QFont::Medium,
                                     ColorToken::textTertiary, section));
        return section;
    }
    auto open = m_options.onOpenEvent;
    for (const ReadinessItem &item : items) {
        // Copied because the list of items ends with this function, while the handlers that use
        // the event run on later clicks.
        const HelperCalendarEvent event = item.event;
        auto *row = new ClickableFrame([open, event] { if (open) open(event); }, Qt::transparent, Qt::transparent, 0, section);
        row->setObjectName(QStringLiteral("calendarReadinessRow"));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        rowLayout->setSpacing(5);
        auto *first = new QHBoxLayout;
        first->setSpacing(7);
        QLabel *time = plainLabel(shortTime(event.start), 10, QFont::Normal, ColorToken::textTertiary, row);
        time->setFont(monospacedFont(10));
        first->addWidget(time);
        const bool declined = event.rsvp == EventRSVP::declined;
        QLabel *title = plainLabel(event.title, 12, QFont::Normal, declined ? ColorToken::textTertiary : ColorToken::text, row);
        if (declined) {
            // Starts from the label's own font, so that only the strike-through is added and size
            // and weight stay.
            QFont font = title->font();
            font.setStrikeOut(true);
            title->setFont(font);
        }
        title->setMinimumWidth(0);
        // With the Ignored policy the title's text no longer sets a minimum width. It takes what
        // the time and the badge leave and is cut there; otherwise a long title would ask for more
        // than the rail's fixed width.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        first->addWidget(title, 1);
        if (ChipView *badge = ChipView::rsvpBadge(event.rsvp, row))
            first->addWidget(badge);
        rowLayout->addLayout(first);
        // The chips and the action flow along the line and wrap where the rail is too narrow.
        auto *chipLine = new QWidget(row);
        chipLine->setObjectName(QStringLiteral("calendarReadinessChips"));
        auto *chips = new Tiles::DigestFlowLayout(4, chipLine);
        chips->addWidget(readinessChip(QStringLiteral("calendar.rail.chip.prep"), item.hasPrep, chipLine));
        chips->addWidget(readinessChip(QStringLiteral("calendar.rail.chip.template"), item.hasTemplate, chipLine));
        chips->addWidget(readinessChip(QStringLiteral("calendar.rail.chip.auto_record"), item.hasAutoRecord, chipLine));
        const ReadinessItem::Action action = item.action();
        // An item with no action shows its three chips alone.
        if (action != ReadinessItem::Action::none) {
            auto *button = new QPushButton(text(ReadinessItem::actionKey(action)), chipLine);
            button->setObjectName(QStringLiteral("calendarReadinessAction"));
            button->setFont(calendarFont(10, QFont::DemiBold));
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(
                    QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:4px;padding:2px 6px;}")
                            .arg(readableOnPage(paletteColor(ColorToken::accent), 4.5,
                                                paletteColor(ColorToken::accent, 0.1))
                                         .name(QColor::HexArgb),
                                 paletteColor(ColorToken::accent, 0.1).name(QColor::HexArgb)));
            connect(button, &QPushButton::clicked, this, [this, action, event, open] {
                // Auto-record is switched right here in the rail; the other actions open the
                // event, just as a click on the row does.
                if (action == ReadinessItem::Action::enableAutoRecord)
                    toggleAutoRecord(event);
                else if (open)
                    open(event);
            });
            chips->addWidget(button);
        }
        rowLayout->addWidget(chipLine);
        // The separator is part of its row, so the last row ends with one too.
        auto *line = new QWidget(row);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
        rowLayout->addWidget(line);
        layout->addWidget(row);
    }
    Q_UNUSED(now);
    return section;
}

// One row per available calendar, with its state, colour, title and number of events. Without a
// view model only the header is shown.
QWidget *CalendarRail::buildCalendars()
{
    using namespace calendar_rail;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("calendarRailCalendars"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(headerLabel(QStringLiteral("calendar.rail.calendars"), ColorToken::textTertiary, section));
    if (!m_options.viewModel)
        return section;
    auto *list = new QVBoxLayout;
    list->setSpacing(1);
    // The rows' handlers hold this guarded pointer, which turns null if the view model is
    // destroyed before a click comes.
    QPointer<CalendarScheduleViewModel> model(m_options.viewModel);
    for (const CalendarItem &calendar : m_options.viewModel->availableCalendars()) {
        // The model keeps the calendars that are switched off, so one it has no entry for counts
        // as on.
        const bool on = !m_options.viewModel->disabledCalendarIds().contains(calendar.calendarId);
        const QString id = calendar.calendarId;
        // The click changes only the model and not the row: the box shows the new state once the
        // model's change signal has brought a rebuild.
        auto *row = new ClickableFrame(
                [model, id] {
                    if (model)
                        model->toggleCalendar(id);
                    analytics::AppConfiguration input{.meta = analytics::Meta{QStringLiteral("Toggle Calendar Filter"), Version(3, 0, 0)}};
                    input.placement = analytics::Placement::calendar;
                    input.action = analytics::UserAction::select;
                    input.appConfig = analytics::AppConfig::specific_calendar;
                    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
                },
                Qt::transparent, Qt::transparent, 0, section);
        row->setObjectName(QStringLiteral("calendarFilterRow"));
        // The box is only a picture, so the row itself carries the title for assistive tools and,
        // as a property, whether the calendar is on.
        row->setAccessibleName(calendar.title);
        row->setProperty("calendarOn", on);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        rowLayout->setSpacing(8);
        auto *box = new QLabel(row);
        box->setFixedSize(14, 14);
        QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The braces end this painter before the image is turned into a pixmap; an image
            // should not be read while a painter is still active on it.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(paletteColor(on ? ColorToken::accent : ColorToken::border), 2));
            p.setBrush(on ? paletteColor(ColorToken::accent) : QColor(Qt::transparent));
            // The pen is 2 wide and centred on the path, so a rect from 1 to 13 is drawn from 0 to
            // 14 and just fills the image. The check mark of 7 is centred in it: 3.5 + 7 + 3.5 =
            // 14.
            p.drawRoundedRect(QRectF(1, 1, 12, 12), 4, 4);
            if (on)
                Symbols::draw(p, QStringLiteral("checkmark"), QRectF(3.5, 3.5, 7, 7), paletteColor(ColorToken::textInverse));
        }
        box->setPixmap(QPixmap::fromImage(image));
        rowLayout->addWidget(box);
        auto *colour = new QWidget(row);
        colour->setFixedSize(7, 7);
        // A calendar with no colour, or with one that cannot be read, gets the grey below.
        const std::optional<QColor> parsed = calendar.colorHex ? HelperCalendarEvent::calendarColor(*calendar.colorHex) : std::nullopt;
        colour->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(parsed.value_or(QColor(0x8e, 0x8e, 0x93)).name()));
        rowLayout->addWidget(colour);
        QLabel *title = plainLabel(calendar.title, 12, QFont::Normal, on ? ColorToken::text : ColorToken::textTertiary, row);
        // As in the readiness rows, a long name is cut instead of widening the rail, and the count
        // after it stays in view.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rowLayout->addWidget(title, 1);
        // A calendar with no entry in the counts shows 0.
        rowLayout->addWidget(plainLabel(QString::number(m_options.viewModel->eventCountsByCalendarId().value(id, 0)), 10,
                                        QFont::Normal, ColorToken::textTertiary, row));
        list->addWidget(row);
    }
    layout->addLayout(list);
    return section;
}

} // namespace murvane::CalendarScreens
