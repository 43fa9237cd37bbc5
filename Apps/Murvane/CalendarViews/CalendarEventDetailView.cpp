/*
 * Builds the detail page of one calendar event and replaces the whole page when something it shows
 * changes. Signals from the model, templates, recordings and theme go through requestRebuild,
 * which queues one rebuild; a new event identifier or a crossing of the width threshold rebuilds
 * at once. rebuild reads the event from the view model, asks each build method for its section,
 * leaves out the null ones and gives the finished page to the scroll area. Typed notes, the scroll
 * position and the rows to fade in are carried across by rebuild, because the old page is deleted
 * with its widgets.
 */
#include "Murvane/CalendarViews/CalendarEventDetailView.h"

#include "Murvane/Notes/MeetingPrepNotesSection.h"

#include "Murvane/AppServices/ApplicationManager.h"

#include "Murvane/Calendar/CalendarActions.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/AutoRecordScopeDialog.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Notes/LinkifiedText.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingDetail/ActionItemsTabModel.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/UIKit/ItemListLayout.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/ConferenceData.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Views/Motion.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane::CalendarScreens {

namespace calendar_event_detail {

// A divider of a card: a line of the border colour at half strength.
QWidget *dividerLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own; without the automatic fill the palette
    // colour set below would not be seen.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, paletteColor(ColorToken::border, 0.5));
    line->setPalette(palette);
    return line;
}

// A section's card: the secondary surface in a thin rounded outline.
QFrame *cardBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("sectionCardBox"));
    // The rule is tied to the object name because labels are frames too: a bare QFrame selector
    // would also give every label inside the card this fill and outline.
    box->setStyleSheet(QStringLiteral("QFrame#sectionCardBox{background:%1;border:1px solid %2;border-radius:10px;}")
                               .arg(paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb),
                                    paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    return box;
}

// The frame of a detail section: a title (with an optional trailing control) over a card.
QWidget *sectionCard(const QString &title, QWidget *trailing, QWidget *content, const QString &name, bool card = true)
{
    // The section starts without a parent and is adopted by the layout it is later added to. The
    // content and the trailing control are adopted in the same way here, so callers may pass
    // widgets that have no parent yet.
    auto *section = new QWidget;
    // scrollToTourAnchor finds a section by looking up this object name with the anchor's raw
    // value. A section renamed on one side only can no longer be scrolled to.
    section->setObjectName(name);
    // A section the guided tour points at carries its anchor under the same identifier.
    if (const std::optional<WalkthroughAnchorId> anchor = fromRaw<WalkthroughAnchorId>(name))
        walkthroughAnchor(section, *anchor);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Without a title the content brings its own heading.
    if (!title.isEmpty() || trailing) {
        // A trailing control without a title still gets a header: the stretch between the two
        // holds the control at the right edge.
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(sectionTitle(title, section));
        header->addStretch(1);
        if (trailing)
            header->addWidget(trailing);
        layout->addLayout(header);
    }
    if (!card) {
        layout->addWidget(content);
        return section;
    }
    QFrame *box = cardBox(section);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->addWidget(content);
    layout->addWidget(box);
    return section;
}

// Builds a bordered button from three colours. They are written with their alpha, so translucent
// fills such as the stop button's 0.08 survive the trip through the style sheet. A transparent
// border still takes its one pixel, which keeps filled and outlined buttons equal in padding and
// size.
QPushButton *actionButton(const QString &label, const QString &name, QColor foreground, QColor fill, QColor border, QWidget *parent,
                          int height = 32, int fontSize = 12)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setFont(calendarFont(fontSize, QFont::DemiBold));
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:8px;padding:0 14px;}")
                                  .arg(foreground.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return button;
}

// A symbol before a button's title, with room between them: the style sheet's button puts its icon
// against the title, so the picture carries the gap on its right. Drawn at the screen's scale.
void setLeadingSymbol(QPushButton *button, const QString &symbol, const QColor &color, int side = 11, int gap = 6)
{
    // The picture is wider than the symbol by the gap. With side 11, gap 6 and a screen scale of 2
    // it holds 34 by 22 device pixels and is shown at 17 by 11, with the symbol in the left 11 and
    // the rest empty.
    const qreal scale = button->devicePixelRatioF();
    QPixmap pixmap(QSize(side + gap, side) * scale);
    // The ratio has to be set before the painter is opened: from then on the painter works in
    // logical units, so the symbol's rectangle needs no scaling of its own.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, symbol, QRectF(0, 0, side, side), color);
    // Painting is finished explicitly before the icon takes the pixmap, since the painter would
    // otherwise stay active on it until the end of the function.
    painter.end();
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(side + gap, side));
}

// A flat text button in the accent colour, used for links that unfold or open more. The parent may
// be null, as for the full-description link, which sectionCard adopts when it puts the button into
// the section's header.
QPushButton *linkButton(const QString &label, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFont(calendarFont(11, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;padding:2px 0;text-align:left;}")
                                  .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb)));
    return button;
}

// A two-pixel dot between facts on one line. Callers put it in front of an item and never after
// one, so a fact that is left out takes its dot along and no line ends in a loose dot.
QWidget *separatorDot(QWidget *parent)
{
    auto *dot = new QWidget(parent);
    dot->setFixedSize(2, 2);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:1px;").arg(paletteColor(ColorToken::text, 0.28).name(QColor::HexArgb)));
    return dot;
}

// Disables the section of an ended event and draws it at 55 percent. Disabling the outer widget
// disables the buttons and editors inside it as well. There is no way back to full strength here,
// because a rebuild makes new sections. The widget owns the effect.
void dimIfEnded(QWidget *widget, bool ended)
{
    if (!ended)
        return;
    widget->setEnabled(false);
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.55);
    widget->setGraphicsEffect(effect);
}

// Formats a length with the fraction cut off: 75.9 becomes 01:15 and 3725 becomes 01:02:05. Hours
// appear from 3600 seconds on. Infinite and not-a-number values are caught first, since converting
// them to an integer is undefined.
QString recordingDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("00:00");
    const qint64 whole = qint64(seconds);
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
}

// Draws the initials in the full colour, centred on a circle of the same colour at a fifth of its
// strength. Text and colour are fixed at construction, so a changed attendee appears through a new
// view in the next rebuild.
class AvatarView : public QWidget
{
public:
    AvatarView(QString initials, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_initials(std::move(initials))
        , m_color(std::move(color))
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_color, 0.2));
        painter.drawEllipse(rect());
        painter.setPen(m_color);
        painter.setFont(calendarFont(9, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    QColor m_color;
};

// The event's action buttons: on one line where the column holds them all, the leading ones at
// the left and the trailing ones (the open-in-calendar button, the no-link note) at the right;
// where it does not, they wrap in their order onto as many lines as they need, each button whole,
// instead of being pressed into a few letters each.
class ActionRowLayout final : public ItemListLayout
{
public:
    explicit ActionRowLayout(QWidget *owner)
        : ItemListLayout(owner)
    {
    }
    // The items added from now on go to the trailing end of a single line.
    void startTrailing() { m_trailingFrom = count(); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The height comes from the same pass that places the items, run without placing. The height
    // promised to the parent layout and the space later used therefore follow one set of rules.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The size of everything on a single line: the item widths with a gap between neighbours, and
    // the tallest height. Items of 100, 80 and 60 give 240 plus two gaps of 8, so 256. arrange
    // compares this width with the room it has to decide whether to wrap.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            width += item->sizeHint().width() + (width > 0 ? gap : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    // The narrowest useful width is that of the widest item, and the height is what the wrapped
    // lines need at that width. The row can thus shrink until it wraps fully, but not so far that
    // a button would be cut.
    QSize minimumSize() const override
    {
        int width = 0;
        for (QLayoutItem *item : m_items)
            width = std::max(width, item->sizeHint().width());
        return {width, heightForWidth(width)};
    }
    void setGeometry(const QRect &rect) override
    {
        // The base class stores the rectangle, which keeps the layout's reported geometry right;
        // placing the items is left to arrange.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static constexpr int gap = 8;

    // Works out the rows for the width of the rectangle and returns their total height; the items
    // are moved only when place is set. The height of the rectangle is never read, which is why
    // heightForWidth can pass zero. An empty layout takes no height.
    int arrange(const QRect &rect, bool place) const
    {
        if (m_items.isEmpty())
            return 0;
        const QSize line = sizeHint();
        if (line.width() <= rect.width()) {
            if (place) {
                int left = rect.left();
                // QRect's right edge is the last pixel inside, so one is added to get the
                // boundary. The loop then steps back to where the trailing group starts: in a row
                // 400 wide with trailing items of 120 and 90 it goes from 400 to 280 to 182.
                int right = rect.right() + 1;
                for (qsizetype i = m_trailingFrom; i < m_items.size(); ++i)
                    right -= m_items[i]->sizeHint().width() + (i > m_trailingFrom ? gap : 0);
                for (qsizetype i = 0; i < m_items.size(); ++i) {
                    const QSize size = m_items[i]->sizeHint();
                    // The reference selects one of two cursors. Leading items advance from the
                    // left edge and trailing ones from the start of their group, so both groups
                    // run left to right and the spare room lies between them.
                    int &x = i < m_trailingFrom ? left : right;
                    m_items[i]->setGeometry(QRect(QPoint(x, rect.top() + (line.height() - size.height()) / 2), size));
                    x += size.width() + gap;
                }
            }
            return line.height();
        }
        // Lines of the items in order, each as many as fit.
        QList<std::pair<qsizetype, qsizetype>> lines;
        // Each pair is a half-open range of item indexes. In a width of 200, items of 120, 90 and
        // 60 give the ranges 0 to 1 and 1 to 3: after the first item x is 128, and 128 plus 90 no
        // longer fits, while 98 plus 60 does.
        int x = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const int width = m_items[i]->sizeHint().width();
            // The first item opens a line whatever its width. An item wider than the whole row
            // therefore still gets a line, which it has to itself, because the next one cannot fit
            // behind it.
            if (lines.isEmpty() || (x > 0 && x + width > rect.width())) {
                lines.append({i, i});
                x = 0;
            }
            lines.last().second = i + 1;
            x += width + gap;
        }
        int top = rect.top();
        for (const auto &[first, end] : lines) {
            // The line's height is taken from its own tallest item, so a line of low items is not
            // stretched to the height of another line, and shorter items are centred within it.
            int height = 0;
            for (qsizetype i = first; i < end; ++i)
                height = std::max(height, m_items[i]->sizeHint().height());
            if (place) {
                int left = rect.left();
                for (qsizetype i = first; i < end; ++i) {
                    const QSize size = m_items[i]->sizeHint();
                    m_items[i]->setGeometry(QRect(QPoint(left, top + (height - size.height()) / 2), size));
                    left += size.width() + gap;
                }
            }
            top += height + gap;
        }
        // The loop adds a gap after every line, the last one included, and that one is taken off
        // again. Two lines of 32 leave top at 80 and give a height of 72.
        return top - gap - rect.top();
    }

    // The largest possible index means that all items count as leading until startTrailing is
    // called.
    qsizetype m_trailingFrom = std::numeric_limits<qsizetype>::max();
};

} // namespace calendar_event_detail

// Sets the view up once. The model gets its environment, the change signals are tied to the queued
// rebuild, and the first page is built directly at the end, so the view has content before the
// event loop turns.
CalendarEventDetailView::CalendarEventDetailView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("calendarEventDetail"));
    setAutoFillBackground(true);
    // The colour token is looked up each time this runs, which lets the theme handler at the end
    // of the constructor use the same function for the new colours.
    const auto paintGround = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        setPalette(palette);
    };
    paintGround();
    // The schedule is always taken from the view's own options, replacing one given in the
    // environment. The templates are only filled in when the environment has none.
    EventDetailViewModel::Environment environment = m_options.detail;
    environment.schedule = m_options.viewModel;
    if (!environment.templates)
        environment.templates = m_options.templates;
    m_model = new EventDetailViewModel(std::move(environment), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    auto queueRebuild = [this] { requestRebuild(); };
    connect(m_model, &EventDetailViewModel::changed, this, queueRebuild);
    if (m_options.templates)
        connect(m_options.templates, &TemplatesViewModel::templatesChanged, this, queueRebuild);
    if (m_options.recordingsModel)
        connect(m_options.recordingsModel, &Recordings::Model::stateChanged, this, queueRebuild);
    // The identifier is set after the model's signal has been connected, so a change announced
    // during this call is not lost.
    m_model->setEventIdentifier(m_options.eventIdentifier);
    // The guided tour asks for a control of this page that lies off screen to be scrolled into view.
    if (WalkthroughManager *manager = WalkthroughManager::current()) {
        m_walkthrough = manager;
        connect(manager, &WalkthroughManager::scrollToAnchorIdChanged, this,
                &CalendarEventDetailView::scrollToTourAnchor);
    }
    rebuild();
    // The page's colours are built into its parts: a change of theme builds it again.
    onThemeChange(this, [this, paintGround] {
        paintGround();
        requestRebuild();
    });
}

// Child widgets are destroyed by the base class after this body has run. By then the editor's save
// callback may find its guarded model pointer empty and drop the text, so the flush has to happen
// here.
CalendarEventDetailView::~CalendarEventDetailView()
{
    // What was typed and not yet saved is saved while the view can still send it.
    if (m_prepEditor)
        m_prepEditor->flushPendingSave();
}

// Brings the control the tour asks for to the middle of the visible area and later clears the
// request. The request is also cleared when the page has no such control, for example because its
// section was left out for this event.
void CalendarEventDetailView::scrollToTourAnchor()
{
    if (!m_walkthrough)
        return;
    const std::optional<WalkthroughAnchorId> anchor = m_walkthrough->scrollToAnchorId();
    // If clearing the request signals another change, that call finds no anchor and ends here
    // instead of starting a new round.
    if (!anchor)
        return;
    QWidget *page = m_scroll->widget();
    QWidget *target = page ? page->findChild<QWidget *>(rawValue(*anchor)) : nullptr;
    if (target) {
        // Centred in the visible part of the column, eased in and out over 0.3 s.
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The target's position is measured in page coordinates, whatever it is nested in. A
        // control at 900 with a height of 40 has its centre at 920; in a viewport of 600 that asks
        // for a scroll value of 620, cut to the bar's range near either end of the page.
        const int centre = target->mapTo(page, QPoint(0, 0)).y() + target->height() / 2;
        const int value = std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
        const int from = bar->value();
        // The animation can outlast the view, so the bar is held by a guarded pointer. Each step
        // is a plain interpolation: from 100 to 620, a progress of 0.5 gives 360.
        QPointer<QScrollBar> scrolled(bar);
        Motion::animate(bar, "tourAnchorScroll", tourScrollSeconds, QEasingCurve::InOutQuad, [scrolled, from, value](double v) {
            if (scrolled)
                scrolled->setValue(qRound(from + (value - from) * v));
        });
    }
    // The request is answered once the scroll has run.
    Scheduler::shared().schedule(tourAnswerSeconds, [manager = m_walkthrough] {
        if (manager)
            manager->setScrollToAnchorId(std::nullopt);
    });
}

void CalendarEventDetailView::requestRebuild()
{
    // Changes come in bursts (schedule, recordings, templates), and a button of the page may ask
    // while its click is still being handled: one rebuild on the next turn of the loop.
    if (m_rebuildQueued)
        return;
    // rebuild clears this flag as its first step, so a request made while a page is being built
    // queues another one. A direct rebuild clears it too; the call already waiting then still runs
    // and builds the page once more. With this view as its context, a waiting call is dropped if
    // the view is destroyed.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Moves the page to another event and rebuilds at once. The stored identifier has to change before
// rebuild runs: rebuild compares it with the event of the current editor, and the difference keeps
// text typed for the old event out of the new one's editor. The same identifier again does
// nothing.
void CalendarEventDetailView::setEventIdentifier(const QString &identifier)
{
    if (identifier == m_options.eventIdentifier)
        return;
    m_options.eventIdentifier = identifier;
    m_model->setEventIdentifier(identifier);
    rebuild();
}

// Feeds the choice of action buttons. Without a recordings model the answer is no.
bool CalendarEventDetailView::isRecordingInProgress() const
{
    return m_options.recordingsModel && m_options.recordingsModel->state() == RecordingState::recording;
}

// Only a crossing of the width threshold rebuilds, so resizing within one arrangement leaves the
// page alone and just lets the layouts adapt. The flag is set first because rebuild reads it to
// choose between two columns and one.
void CalendarEventDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= wideLayoutWidth;
    if (wide != m_isWide) {
        m_isWide = wide;
        rebuild();
    }
}

// The page for an identifier the model has no event for. The stretches above and below hold the
// icon and the text at mid-height.
QWidget *CalendarEventDetailView::buildNotFound()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("calendarEventNotFound"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *icon = new QLabel(page);
    icon->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("calendar.badge.exclamationmark"), 32, paletteColor(ColorToken::textTertiary))));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel *label = plainLabel(text(QStringLiteral("calendar.event.not_found")), 14, QFont::Medium, ColorToken::textMuted, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addSpacing(12);
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

// Builds a new page and hands it to the scroll area, which deletes the old one. Anything wanted
// from the old page, meaning typed text and scroll position, has to be read before that. The order
// within the method matters: read the typing, flush the editor, build, swap, then restore the
// scroll position and start the fades.
void CalendarEventDetailView::rebuild()
{
    m_rebuildQueued = false;
    // The prep editor keeps what is being typed across rebuilds of the same event.
    std::optional<QString> typing;
    // The text is carried over only when the editor belongs to the event about to be shown. An
    // empty text counts as typed as well, so a note the user has just cleared does not come back
    // from the stored version.
    if (m_prepEditor && m_prepEventId == m_options.eventIdentifier)
        typing = m_prepEditor->markdown();
    // The editor going with the old page saves what it still holds.
    if (m_prepEditor)
        m_prepEditor->flushPendingSave();
    // The editor is about to go with its page, so the pointer is dropped now. buildPrepNotes sets
    // it again; on the not-found page it stays null, which the later flushes check.
    m_prepEditor = nullptr;
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    const std::optional<HelperCalendarEvent> found = m_model->event();
    // Without an event there are no rows to fade in, so pending reveals are forgotten rather than
    // left for another event. The action row pointer is cleared because the row it points to goes
    // with the old page.
    if (!found) {
        m_revealAttendees = m_revealRecordings = false;
        m_revealing.clear();
        m_actionRow = nullptr;
        m_scroll->setWidget(buildNotFound());
        return;
    }
    const HelperCalendarEvent &event = *found;
    // The clock is read once and passed on, so the state, the countdown and the list of earlier
    // meetings all refer to the same moment.
    const QDateTime now = Clock::shared().now();
    const EventPresentationState state = presentationState(event, now);
    // Only the end time counts here, not the presentation state, so a declined event that is over
    // has its template and notes dimmed as well.
    const bool ended = event.end < now;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("calendarEventDetailPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(buildHeader(event, state, now));

    auto *body = new QWidget(page);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 8, 24, 24);
    bodyLayout->setSpacing(16);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto *main = new QVBoxLayout;
    main->setSpacing(16);
    auto *side = new QVBoxLayout;
    side->setSpacing(16);
    // Sections with nothing to show return null and are not added, so they leave no gap in the
    // column. The template and the prep notes have no such case and always appear.
    if (QWidget *recordings = buildRecordings(event))
        main->addWidget(recordings);
    main->addWidget(buildTemplate(event, ended));
    main->addWidget(buildPrepNotes(event, ended, typing));
    if (QWidget *series = buildSeries(event, now))
        main->addWidget(series);
    if (QWidget *conference = buildConference(event))
        main->addWidget(conference);
    main->addStretch(1);
    if (QWidget *attendees = buildAttendees(event))
        side->addWidget(attendees);
    if (QWidget *description = buildDescription(event))
        side->addWidget(description);
    if (QWidget *location = buildLocation(event))
        side->addWidget(location);
    side->addStretch(1);
    columns->addLayout(main, 1);
    // The side sections sit in a widget of their own so that they can move as one: in a wide view
    // they form a fixed column of 268 pixels beside the main one, in a narrow view they follow
    // below it at full width.
    auto *sideHolder = new QWidget(body);
    sideHolder->setObjectName(QStringLiteral("calendarDetailSide"));
    sideHolder->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    if (m_isWide) {
        sideHolder->setFixedWidth(268);
        columns->addWidget(sideHolder, 0, Qt::AlignTop);
        bodyLayout->addLayout(columns);
    } else {
        bodyLayout->addLayout(columns);
        bodyLayout->addWidget(sideHolder);
    }
    pageLayout->addWidget(body);
    pageLayout->addStretch(1);
    // An explicit minimum: the scroll area then never widens the page past its viewport, where a
    // row wider than a narrow column would cut every row at the column's edge.
    page->setMinimumWidth(1);
    m_scroll->setWidget(page);
    // Restores the reading position after the swap. If the new page is shorter, the scroll bar
    // limits the value to its own range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // The rows a "show all" added come in from nothing (at once under reduced motion).
    for (const QPointer<QWidget> &row : std::exchange(m_revealing, {})) {
        if (!row)
            continue;
        // The row is hidden first so that the fade starts from nothing. The list was emptied when
        // the loop began, so these rows are not faded again by the next rebuild.
        row->hide();
        Motion::fadeVisible(row, true, showAllSeconds);
    }
    // The builders normally take these flags themselves. A section that was left out this time did
    // not, and a flag left standing would make a later, unrelated rebuild fade its rows.
    m_revealAttendees = m_revealRecordings = false;
    if (m_prepEditor) {
        // The editor's event is recorded only here, after the check for carried-over typing at the
        // top. The resend therefore happens when the page turns to a different event and not on
        // every rebuild of the same one.
        if (m_prepEventId != m_options.eventIdentifier) {
            m_prepEventId = m_options.eventIdentifier;
            // A note that never reached the backend is sent again when its editor shows.
            m_model->resendPendingPrepNote(event);
        }
    }
}

// Builds the top of the page in four layers: the state chips, the title, the line of facts and the
// action buttons. The layout's own spacing is zero and the gaps are added one by one, since they
// differ between the layers.
QWidget *CalendarEventDetailView::buildHeader(const HelperCalendarEvent &event, EventPresentationState state, const QDateTime &now)
{
    using namespace calendar_event_detail;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("calendarDetailHeader"));
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(0);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    // A live event gets the dot and its label, a declined one gets neither that nor a countdown,
    // and the remaining states get the countdown chip. The status chip further down is added in
    // all of these cases.
    if (state == EventPresentationState::live) {
        auto *live = new QWidget(header);
        auto *liveLayout = new QHBoxLayout(live);
        liveLayout->setContentsMargins(0, 0, 0, 0);
        liveLayout->setSpacing(6);
        auto *dot = new QWidget(live);
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(paletteColor(ColorToken::danger).name(QColor::HexArgb)));
        liveLayout->addWidget(dot);
        QLabel *label = plainLabel(text(QStringLiteral("calendar.event.happening_now")), 11, QFont::Bold, ColorToken::danger, live);
        label->setObjectName(QStringLiteral("calendarLiveBadge"));
        liveLayout->addWidget(label);
        status->addWidget(live);
    } else if (state != EventPresentationState::declined) {
        ChipLook look = countdownChip(state, event.start, event.end, now);
        ChipView *chip = new ChipView(look.text,
                                      {.foreground = paletteColor(look.foreground),
                                       .background = paletteColor(look.background, look.backgroundOpacity),
                                       .font = calendarFont(11, QFont::DemiBold)},
                                      header);
        chip->setObjectName(QStringLiteral("calendarCountdownChip"));
        status->addWidget(chip);
    }
    ChipView *statusChip = ChipView::fromLook(CalendarScreens::statusChip(state), header);
    statusChip->setObjectName(QStringLiteral("calendarStatusChip"));
    status->addWidget(statusChip);
    status->addStretch(1);
    layout->addLayout(status);
    layout->addSpacing(8);
    const bool declined = state == EventPresentationState::declined;
    QLabel *title = plainLabel(event.title, 22, QFont::Bold, declined ? ColorToken::textMuted : ColorToken::text, header);
    title->setObjectName(QStringLiteral("calendarDetailTitle"));
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    titleFont.setStrikeOut(declined);
    title->setFont(titleFont);
    title->setWordWrap(true);
    // Room for three lines and two spare pixels: with a line spacing of 27 the limit is 83. A
    // longer title is cut there, so it cannot push the rest of the header down without end.
    title->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 3 + 2);
    layout->addWidget(title);
    layout->addSpacing(7);
    // The day, the time, the account and the repetition on one line where the column holds them;
    // in a narrower one the line wraps before an item (each after the first with its dot), instead
    // of widening the page past the column and cutting everything at its right edge.
    auto *dateLine = new QWidget(header);
    dateLine->setObjectName(QStringLiteral("calendarDetailDateLine"));
    auto *dateRow = new NotchFlowLayout(8, dateLine);
    dateRow->setContentsMargins(0, 0, 0, 0);
    // Whether an item is the first is read from the flow layout's own count, so items must be
    // added in reading order. An account or repetition that is missing then causes no stray dot.
    // The dot sits inside the item's widget and wraps along with it.
    const auto addItem = [&](const QString &itemText, std::optional<QColor> colour) {
        auto *item = new QWidget(dateLine);
        auto *itemRow = new QHBoxLayout(item);
        itemRow->setContentsMargins(0, 0, 0, 0);
        itemRow->setSpacing(8);
        if (dateRow->count() > 0)
            itemRow->addWidget(separatorDot(item));
        if (colour) {
            auto *swatch = new QWidget(item);
            swatch->setFixedSize(7, 7);
            swatch->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(colour->name()));
            itemRow->addWidget(swatch);
        }
        itemRow->addWidget(plainLabel(itemText, 12, QFont::Normal, ColorToken::textTertiary, item));
        dateRow->addWidget(item);
    };
    addItem(dayTitle(event.start, now, true), std::nullopt);
    addItem(detailTimeText(event), std::nullopt);
    // The swatch before the account shows the event's colour; it is the only item here that passes
    // one. An account that is present but empty is treated like a missing one.
    if (event.accountEmailAddress && !event.accountEmailAddress->isEmpty())
        addItem(*event.accountEmailAddress, eventColor(event));
    if (event.isRecurring)
        addItem(text(QStringLiteral("calendar.event.repeats")), std::nullopt);
    layout->addWidget(dateLine);
    layout->addSpacing(12);
    m_actionRow = buildActionRow(event, state);
    layout->addWidget(m_actionRow);
    return header;
}

// detailControls decides which controls appear and in which order, from the event, its state and
// whether a recording runs. This method only turns each entry into a widget, so a change in the
// recording state reaches the buttons through a rebuild. The tour anchor is set on the row as a
// whole.
QWidget *CalendarEventDetailView::buildActionRow(const HelperCalendarEvent &event, EventPresentationState state)
{
    using namespace calendar_event_detail;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("event_action_buttons"));
    walkthroughAnchor(row, WalkthroughAnchorId::eventActionButtons);
    auto *layout = new ActionRowLayout(row);
    bool trailing = false;
    for (const DetailControl control : detailControls(event, state, isRecordingInProgress())) {
        switch (control) {
        case DetailControl::join: {
            // The two flags choose among three looks. A live meeting is filled in the success
            // colour, a declined one is muted with an outline but can still be joined, and the
            // others use the accent colour without a visible border.
            const bool live = state == EventPresentationState::live;
            const bool declined = state == EventPresentationState::declined;
            QPushButton *join = actionButton(joinLabel(event, state), QStringLiteral("calendarDetailJoin"),
                                             paletteColor(declined ? ColorToken::textMuted : ColorToken::textInverse),
                                             paletteColor(live ? ColorToken::success : declined ? ColorToken::surface : ColorToken::accent),
                                             declined ? paletteColor(ColorToken::border) : QColor(Qt::transparent), row);
            setLeadingSymbol(join, QStringLiteral("video.fill"),
                             paletteColor(declined ? ColorToken::textMuted : ColorToken::textInverse));
            // The click comes long after this method has returned, so the handler keeps its own
            // copy of the event. The same holds for the other handlers of the row.
            connect(join, &QPushButton::clicked, this, [event] {
                openMeeting(event, false);
                trackCalendarAction(QStringLiteral("Join Meeting"), Version(3, 1, 0), analytics::UserAction::join,
                                    event, analytics::AppFeature::chat_join_meeting);
            });
            layout->addWidget(join);
            break;
        }
        case DetailControl::stop: {
            QPushButton *stop = actionButton(text(QStringLiteral("menubar.recording.stop")), QStringLiteral("calendarDetailStop"),
                                             paletteColor(ColorToken::danger), paletteColor(ColorToken::danger, 0.08),
                                             paletteColor(ColorToken::danger, 0.4), row);
            // The handler holds a guarded controller and a copy of the stop function, so it does
            // not depend on the options at the time of the click. The supplied function goes
            // first; the controller is used only when there is none.
            QPointer<Recordings::RecordingController> controller(m_options.recordingController);
            const auto stopRecording = m_options.stopRecording;
            connect(stop, &QPushButton::clicked, this, [controller, stopRecording] {
                // A recording shorter than half a minute asks first, as the toolbar's stop does.
                if (stopRecording)
                    stopRecording(QStringLiteral("calendar"));
                else if (controller)
                    controller->stopRecording(QStringLiteral("calendar"));
            });
            layout->addWidget(stop);
            break;
        }
        case DetailControl::record: {
            QPushButton *recordButton = actionButton(
                    text(state == EventPresentationState::past ? QStringLiteral("calendar.event.record_again")
                                                               : QStringLiteral("calendar.event.record_now")),
                    QStringLiteral("calendarDetailRecord"), paletteColor(ColorToken::text), paletteColor(ColorToken::surface),
                    paletteColor(ColorToken::border), row);
            connect(recordButton, &QPushButton::clicked, this, [this, event] { record(event); });
            layout->addWidget(recordButton);
            break;
        }
        case DetailControl::autoRecord: {
            // Without a schedule view model the pill shows as off, and toggleAutoRecord then
            // ignores the click.
            auto *pill = new AutoRecordPill(m_options.viewModel && m_options.viewModel->isAutoRecordEnabled(event), false, true, row);
            pill->setObjectName(QStringLiteral("calendarDetailPill"));
            connect(pill, &QAbstractButton::clicked, this, [this, event] { toggleAutoRecord(event); });
            layout->addWidget(pill);
            break;
        }
        case DetailControl::noLinkNote:
            layout->startTrailing();
            trailing = true;
            layout->addWidget(plainLabel(text(QStringLiteral("calendar.event.no_conference_link")), 11, QFont::Normal,
                                         ColorToken::textTertiary, row));
            break;
        case DetailControl::openInCalendar: {
            // The note about the missing link may have opened the trailing group already. Opening
            // it again would move the start to this button and push the note back among the
            // leading items, so the group is started only once.
            if (!trailing)
                layout->startTrailing();
            trailing = true;
            QPushButton *open = actionButton(text(QStringLiteral("menubar.event.open_in_calendar")), QStringLiteral("calendarDetailOpenInCalendar"),
                                             paletteColor(ColorToken::textMuted), Qt::transparent, paletteColor(ColorToken::borderSubtle), row, 30);
            open->setFont(calendarFont(12, QFont::Medium));
            open->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("arrow.up.forward.square"), 11, paletteColor(ColorToken::textMuted)))));
            const std::optional<QUrl> link = event.calendarURL;
            connect(open, &QPushButton::clicked, this, [link, event] {
                openInvitationLink(link);
                trackCalendarAction(QStringLiteral("Open in Calendar"), Version(3, 1, 0), analytics::UserAction::open,
                                    event);
            });
            layout->addWidget(open);
            break;
        }
        }
    }
    return row;
}

// Starts a recording with the event's metadata and then opens the meeting. The recording comes
// first, and the meeting is opened even when there is no controller to record with.
void CalendarEventDetailView::record(const HelperCalendarEvent &event)
{
    if (m_options.recordingController)
        m_options.recordingController->startRecordingMacOS(Authorized::RecordingType::calendar,
                                                           {.placement = QStringLiteral("calendar"), .feature = std::nullopt},
                                                           calendarMetadata(event), false);
    openMeeting(event, false);
}

// Changes the automatic recording of the event, in one or two steps. The function of the same name
// in the namespace handles the click and returns a prompt when the user still has to choose a
// scope; without a prompt nothing is left to do here.
void CalendarEventDetailView::toggleAutoRecord(const HelperCalendarEvent &event)
{
    if (!m_options.viewModel)
        return;
    // The namespace has to be written out: inside this class the bare name would find the member
    // function itself. Recurrence is asked of the detail model through the callback.
    const std::optional<AutoRecordScopePrompt> prompt = CalendarScreens::toggleAutoRecord(
            *m_options.viewModel, event, [this](const HelperCalendarEvent &e) { return m_model->isRecurring(e); }, Clock::shared().now());
    if (!prompt)
        return;
    // The dialog answers after this method has returned, and the schedule model may be gone by
    // then, so it is held by a guarded pointer and a late answer is dropped.
    QPointer<CalendarScheduleViewModel> model(m_options.viewModel);
    showAutoRecordScopeDialog(this, *prompt, [model](const HelperCalendarEvent &e, bool enable, AutoRecordScope scope) {
        if (model)
            model->setAutoRecord(enable, e, scope);
    });
}

// Shows the event's recordings in one tinted box: the first in full with its status, summary and
// buttons, the others as rows below. A list that is not there yet and an empty one are treated
// alike and give no section.
QWidget *CalendarEventDetailView::buildRecordings(const HelperCalendarEvent &event)
{
    using namespace calendar_event_detail;
    const std::optional<QList<Authorized::RecordingPreview>> &recordings = m_model->eventRecordings();
    if (!recordings || recordings->isEmpty())
        return nullptr;
    Q_UNUSED(event);
    const QList<Authorized::RecordingPreview> &list = *recordings;
    // The order of the model's list decides which recording leads. The header, the summary and
    // both buttons refer to this first entry only; from two entries on, the others are listed as
    // parts.
    const Authorized::RecordingPreview &first = list.first();
    const bool hasParts = list.size() >= 2;
    const RecordingStatus status = recordingStatus(first);
    const QColor statusColor = paletteColor(recordingStatusColor(status));
    // The box is tinted from the whole list while the status text follows the first recording, so
    // the two colours can differ when a later part is in another state.
    const QColor tint = paletteColor(recordingsTint(list));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("calendarRecordingsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#calendarRecordingsBox{background:%1;border:1px solid %2;border-radius:10px;}")
                               .arg(withOpacity(tint, 0.06).name(QColor::HexArgb), withOpacity(tint, 0.22).name(QColor::HexArgb)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(9);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    if (status == RecordingStatus::analysing) {
        auto *dots = new LoadingView({}, std::nullopt, paletteColor(ColorToken::warning), box);
        dots->setObjectName(QStringLiteral("calendarRecordingAnalysing"));
        dots->setFixedSize(11, 11);
        head->addWidget(dots);
    }
    QLabel *statusLabel = plainLabel(text(recordingStatusKey(status)).toUpper(), 11, QFont::DemiBold, ColorToken::text, box);
    statusLabel->setObjectName(QStringLiteral("calendarRecordingStatus"));
    QFont statusFont = statusLabel->font();
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    statusLabel->setFont(statusFont);
    statusLabel->setStyleSheet(QStringLiteral("color:%1;").arg(statusColor.name(QColor::HexArgb)));
    head->addWidget(statusLabel);
    if (hasParts) {
        auto *badge = new ChipView(text(QStringLiteral("calendar.event.recording.parts"), {QString::number(list.size())}),
                                   {.foreground = statusColor, .background = withOpacity(statusColor, 0.12),
                                    .font = calendarFont(10, QFont::DemiBold), .horizontalPadding = 6, .verticalPadding = 2},
                                   box);
        badge->setObjectName(QStringLiteral("calendarRecordingParts"));
        head->addWidget(badge);
    }
    head->addStretch(1);
    head->addSpacing(8);
    // The length, then how many topics and action items the notes hold (each after a dot).
    const auto addFacts = [](QHBoxLayout *row, const Authorized::RecordingPreview &recording, QWidget *parent) {
        row->addWidget(
                plainLabel(recordingDuration(recording.duration), 11, QFont::Normal, ColorToken::textMuted, parent));
        const std::pair<std::optional<int>, QString> counts[]
                = {{recording.topics, QStringLiteral("calendar.event.recording.topics")},
                   {recording.tasks, QStringLiteral("calendar.event.recording.actions")}};
        for (const auto &[count, key] : counts) {
            // An unknown count and a count of zero look the same: both the dot and the label are
            // left out, so the line holds only the length and the counts of at least one.
            if (!count || *count < 1)
                continue;
            row->addWidget(separatorDot(parent));
            QLabel *label = plainLabel(countText(key, *count), 11, QFont::Normal, ColorToken::textMuted, parent);
            label->setObjectName(QStringLiteral("calendarRecordingCount"));
            row->addWidget(label);
        }
    };
    addFacts(head, first, box);
    boxLayout->addLayout(head);
    // The summary's opening; without one, what the state means (a ready recording says nothing).
    if (const std::optional<QString> preview = trimmedText(first.preview)) {
        QLabel *previewLabel = plainLabel(*preview, 12, QFont::Normal, ColorToken::text, box);
        previewLabel->setObjectName(QStringLiteral("calendarRecordingBody"));
        previewLabel->setWordWrap(true);
        previewLabel->setMaximumHeight(QFontMetrics(previewLabel->font()).lineSpacing() * 3 + 2);
        boxLayout->addWidget(previewLabel);
    } else if (status != RecordingStatus::ready) {
        // Analysing and failed recordings have hints of their own. Any other state that is not
        // ready falls through to the hint for an empty recording, so a new state would get that
        // text as well.
        const QString hint = status == RecordingStatus::analysing ? QStringLiteral("calendar.event.recording.analysing.hint")
                : status == RecordingStatus::failed              ? QStringLiteral("calendar.event.recording.failed.hint")
                                                                 : QStringLiteral("calendar.event.recording.empty.hint");
        QLabel *hintLabel = plainLabel(text(hint), 12, QFont::Normal, ColorToken::textMuted, box);
        hintLabel->setObjectName(QStringLiteral("calendarRecordingBody"));
        hintLabel->setWordWrap(true);
        boxLayout->addWidget(hintLabel);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *openNote = actionButton(text(QStringLiteral("calendar.event.recording.open_note")),
                                         QStringLiteral("calendarOpenNote"), Qt::white,
                                         paletteColor(ColorToken::accent), Qt::transparent, box, 30);
    // The recording is captured by value because the reference points into the model's list, which
    // can be replaced before the click.
    connect(openNote, &QPushButton::clicked, this, [this, first] { openRecording(first, false, QStringLiteral("Open Event Recording")); });
    buttons->addWidget(openNote);
    QPushButton *transcript = actionButton(text(QStringLiteral("recording.detail.tab.transcript")), QStringLiteral("calendarOpenTranscript"),
                                           paletteColor(ColorToken::text), paletteColor(ColorToken::surface),
                                           paletteColor(ColorToken::border), box, 30);
    connect(transcript, &QPushButton::clicked, this, [this, first] { openRecording(first, true, QStringLiteral("Open Event Transcript")); });
    buttons->addWidget(transcript);
    buttons->addStretch(1);
    boxLayout->addLayout(buttons);
    if (hasParts) {
        // The parts are the list without its first entry, and at most three are shown until the
        // user unfolds them. Five recordings make four parts, three of them visible. The unfolded
        // state is kept in the model, so it survives rebuilds of the page.
        const QList<Authorized::RecordingPreview> parts = list.mid(1);
        const QList<Authorized::RecordingPreview> visible
                = m_model->isShowingAllRecordings || parts.size() <= 3 ? parts : parts.mid(0, 3);
        boxLayout->addWidget(dividerLine(box));
        // The flag is taken and cleared in one step, so only the rebuild that follows the click
        // fades rows in. The first three parts were on the page before, which is why only indexes
        // from 3 on are collected.
        const bool revealing = std::exchange(m_revealRecordings, false);
        int index = 0;
        for (const Authorized::RecordingPreview &part : visible) {
            auto *row = new QPushButton(box);
            if (revealing && index >= 3)
                m_revealing.append(row);
            ++index;
            row->setObjectName(QStringLiteral("calendarRecordingPartRow"));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;padding:0;}"));
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            auto *rowLayout = new QHBoxLayout(row);
            // The card's own padding lines the rows up with its content.
            rowLayout->setContentsMargins(0, 8, 0, 8);
            rowLayout->setSpacing(8);
            // The row is named by the first of these that has text: the summary, the title, or
            // else the time of the recording. Simplifying it turns line breaks into spaces, since
            // the row holds one line.
            const QString label = trimmedText(part.preview).value_or(trimmedText(part.title).value_or(shortTime(part.time)));
            auto *name
                    = new ElidingTokenLabel(label.simplified(), ColorToken::text, calendarFont(11, QFont::Medium), row);
            name->setObjectName(QStringLiteral("calendarRecordingPartText"));
            rowLayout->addWidget(name, 1);
            rowLayout->addSpacing(8);
            addFacts(rowLayout, part, row);
            if (const RecordingStatus partStatus = recordingStatus(part); partStatus != RecordingStatus::ready) {
                rowLayout->addWidget(separatorDot(row));
                QLabel *state
                        = plainLabel(text(recordingStatusKey(partStatus)), 11, QFont::Medium, ColorToken::text, row);
                state->setObjectName(QStringLiteral("calendarRecordingPartStatus"));
                state->setStyleSheet(
                        QStringLiteral("color:%1;")
                                .arg(paletteColor(recordingStatusColor(partStatus)).name(QColor::HexArgb)));
                rowLayout->addWidget(state);
            }
            auto *chevron = new QLabel(row);
            chevron->setPixmap(QPixmap::fromImage(
                    Symbols::image(QStringLiteral("chevron.right"), 9, paletteColor(ColorToken::textTertiary))));
            rowLayout->addWidget(chevron);
            // The labels lie on top of the button and would take the mouse from it, so clicks and
            // hovering are passed through. This has to run after the last child has been added, as
            // children added later would be missed.
            for (QWidget *child : row->findChildren<QWidget *>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A push button computes its size from its own text and icon, and this one has
            // neither. The height is therefore taken from the layout inside it, and the zero
            // minimum width lets the eliding label give way in a narrow column.
            row->setMinimumHeight(rowLayout->sizeHint().height());
            row->setMinimumWidth(0);
            connect(row, &QPushButton::clicked, this, [this, part] { openRecording(part, false, QStringLiteral("Open Event Recording Part")); });
            boxLayout->addWidget(row);
        }
        // The link names the number of parts, without the leading recording, while the badge at
        // the top counts all of them: with five recordings the badge says 5 and the link says 4.
        if (visible.size() < parts.size()) {
            QPushButton *all = linkButton(text(QStringLiteral("calendar.event.recording.show_all"), {QString::number(parts.size())}),
                                          QStringLiteral("calendarRecordingsShowAll"), box);
            // Both flags are set before the rebuild is asked for. The one in the model keeps the
            // list unfolded, the one in the view marks the next rebuild as the one that fades rows
            // in. The rebuild is queued because it deletes the link being clicked.
            connect(all, &QPushButton::clicked, this, [this] {
                m_model->isShowingAllRecordings = true;
                m_revealRecordings = true;
                requestRebuild();
            });
            boxLayout->addWidget(all);
        }
    }
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("calendarRecordings"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(text(QStringLiteral("calendar.event.recording")), section));
    layout->addWidget(box);
    return section;
}

// Opens a recording in the detail area, on its transcript if asked, and notes the event on this
// page as the place the user came from. Without a router nothing happens and nothing is tracked.
void CalendarEventDetailView::openRecording(const Authorized::RecordingPreview &recording, bool transcript,
                                            const QString &analyticsInfo)
{
    if (!m_options.router)
        return;
    // The event may go with the selection (the detail column shows the recording now).
    const std::optional<HelperCalendarEvent> event = m_model ? m_model->event() : std::nullopt;
    m_options.router->selectRecording(recording.id, transcript);
    m_options.router->setDetailOrigin(Router::DetailOrigin::calendarEvent(m_options.eventIdentifier));
    if (event)
        trackCalendarAction(analyticsInfo, Version(3, 5, 0), analytics::UserAction::select, *event);
}

namespace calendar_event_detail {

// A meeting type's emoji on its colour, in a rounded square.
QLabel *kindTile(Authorized::TemplateKind kind, int side, int fontSize, int radius, QWidget *parent)
{
    // The measures come from the caller because the tile appears in two sizes: 28 pixels with a 16
    // point emoji in the template section, and 24 with 14 in the picker.
    auto *tile = new QLabel(TemplateKindDisplay::emoji(kind), parent);
    tile->setObjectName(QStringLiteral("calendarTemplateEmoji"));
    tile->setTextFormat(Qt::PlainText);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(side, side);
    tile->setFont(calendarFont(fontSize, QFont::Normal));
    tile->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:%2px;}")
                                .arg(TemplateKindDisplay::color(kind).name(QColor::HexArgb))
                                .arg(radius));
    return tile;
}

// A chip of the template row: accent on a light accent fill to add, muted and outlined to change.
QPushButton *templateChip(const QString &label, const QString &name, bool accent, QWidget *parent)
{
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(name);
    chip->setFont(calendarFont(11, QFont::Medium));
    chip->setCursor(Qt::PointingHandCursor);
    const QColor foreground = paletteColor(accent ? ColorToken::accent : ColorToken::textMuted);
    const QColor fill = accent ? paletteColor(ColorToken::accent, 0.1) : QColor(Qt::transparent);
    const QColor border = accent ? paletteColor(ColorToken::accent, 0.2) : paletteColor(ColorToken::borderSubtle);
    chip->setStyleSheet(
            QStringLiteral(
                    "QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:5px 10px;}")
                    .arg(foreground.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    if (accent)
        setLeadingSymbol(chip, QStringLiteral("plus"), foreground);
    return chip;
}

} // namespace calendar_event_detail

// Shows either the linked template with its remove and change buttons, or an empty state with an
// add button. The handlers do not touch these widgets; a new link shows when the model's change
// signal leads to a rebuild.
QWidget *CalendarEventDetailView::buildTemplate(const HelperCalendarEvent &event, bool ended)
{
    using namespace calendar_event_detail;
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const std::optional<Authorized::Template> assigned = m_model->assignedTemplate();
    if (assigned) {
        layout->addWidget(kindTile(assigned->kind, 28, 16, 6, content));
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        auto *name = new ElidingTokenLabel(assigned->name, ColorToken::text, calendarFont(13, QFont::Medium), content);
        name->setObjectName(QStringLiteral("calendarTemplateName"));
        names->addWidget(name);
        QLabel *kind = plainLabel(TemplateKindDisplay::title(assigned->kind), 11, QFont::Normal,
                                  ColorToken::textTertiary, content);
        kind->setObjectName(QStringLiteral("calendarTemplateKind"));
        names->addWidget(kind);
        layout->addLayout(names, 1);
        auto *remove = new QToolButton(content);
        remove->setObjectName(QStringLiteral("calendarTemplateRemove"));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setToolTip(text(QStringLiteral("template.detail.remove_template")));
        // The symbol is rendered at the screen's pixel density and shown at 14 logical pixels. At
        // a density of 2 the image has 28 pixels, so it stays sharp.
        remove->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("xmark.circle"),
                                                                qRound(14 * content->devicePixelRatioF()),
                                                                paletteColor(ColorToken::textTertiary)))));
        remove->setIconSize(QSize(14, 14));
        remove->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:2px;}"));
        connect(remove, &QToolButton::clicked, this, [this, event] {
            // A refused unlink ends here, so only a link that was really removed is tracked.
            if (!m_model->unlinkTemplate())
                return;
            trackCalendarAction(QStringLiteral("Unlink Template"), Version(3, 1, 0), analytics::UserAction::delete_, event, std::nullopt,
                                QStringLiteral("unlink_template"));
        });
        layout->addWidget(remove);
        QPushButton *change = templateChip(text(QStringLiteral("template.detail.change")),
                                           QStringLiteral("calendarTemplateChange"), false, content);
        // The button hands itself over as the anchor below which the menu opens. The plain pointer
        // is sufficient, since the button exists whenever its own click is delivered.
        connect(change, &QPushButton::clicked, this, [this, event, change] { openTemplatePicker(event, change); });
        layout->addWidget(change);
    } else {
        auto *symbol = new QLabel(content);
        symbol->setFixedSize(28, 28);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(QPixmap::fromImage(
                Symbols::image(QStringLiteral("doc.richtext"), 16, paletteColor(ColorToken::textTertiary))));
        layout->addWidget(symbol);
        layout->addWidget(plainLabel(text(QStringLiteral("calendar.event.no_template")), 13, QFont::Normal,
                                     ColorToken::textTertiary, content),
                          1);
        QPushButton *add = templateChip(text(QStringLiteral("template.detail.add_template")),
                                        QStringLiteral("calendarTemplateAdd"), true, content);
        connect(add, &QPushButton::clicked, this, [this, event, add] { openTemplatePicker(event, add); });
        layout->addWidget(add);
    }
    QWidget *section = sectionCard(text(QStringLiteral("calendar.event.template")), nullptr, content, QStringLiteral("event_template"));
    // Disabling the section also disables its buttons, so the template of an ended event can be
    // seen but not changed from here.
    dimIfEnded(section, ended);
    return section;
}

// Opens a menu of the templates with an entry to create one. The menu belongs to the view and not
// to the page, so a rebuild while it is open does not delete it. It is shown without blocking,
// which is why each choice is handled by a connected signal.
void CalendarEventDetailView::openTemplatePicker(const HelperCalendarEvent &event, QWidget *anchor)
{
    using namespace calendar_event_detail;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("calendarTemplatePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(280);
    QAction *title = menu->addAction(text(QStringLiteral("template.detail.select_template")));
    title->setObjectName(QStringLiteral("calendarTemplatePickerTitle"));
    title->setEnabled(false);
    title->setFont(calendarFont(12, QFont::DemiBold));
    // A missing templates model is treated like an empty list. The menu then shows a disabled line
    // in place of the templates, and the entry for creating one is still offered.
    const QList<Authorized::Template> templates = m_options.templates ? m_options.templates->templates() : QList<Authorized::Template>();
    if (templates.isEmpty())
        menu->addAction(text(QStringLiteral("template.detail.no_templates")))->setEnabled(false);
    // The linked template's row is marked: a check and its name in accent.
    const std::optional<Authorized::Template> linked = m_model->assignedTemplate();
    const qreal scale = devicePixelRatioF();
    for (const Authorized::Template &item : templates) {
        const bool current = linked && linked->id == item.id;
        // A row of its own: the meeting type, the name, and for the linked one a check at its end.
        auto *action = new QWidgetAction(menu);
        // A single ampersand in an action's text marks a shortcut letter and would vanish from the
        // name, so each is doubled: Q&A is stored as Q&&A.
        action->setText(QString(item.name).replace(u'&', QStringLiteral("&&")));
        action->setCheckable(current);
        action->setChecked(current);
        auto *row = new QPushButton(menu);
        row->setObjectName(QStringLiteral("calendarTemplatePickerRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:6px;}"
                                          "QPushButton:hover{background:%2;}")
                                   .arg(paletteColor(ColorToken::accent, current ? 0.08 : 0).name(QColor::HexArgb),
                                        paletteColor(ColorToken::accent, current ? 0.12 : 0.05).name(QColor::HexArgb)));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        rowLayout->setSpacing(8);
        QLabel *tile = kindTile(item.kind, 24, 14, 5, row);
        auto *name = new ElidingTokenLabel(item.name, current ? ColorToken::accent : ColorToken::text,
                                           calendarFont(12, current ? QFont::DemiBold : QFont::Normal), row);
        rowLayout->addWidget(tile);
        rowLayout->addWidget(name, 1);
        QList<QWidget *> parts{tile, name};
        if (current) {
            auto *check = new QLabel(row);
            check->setObjectName(QStringLiteral("calendarTemplatePickerCheck"));
            check->setPixmap(QPixmap::fromImage(
                    Symbols::image(QStringLiteral("checkmark"), 10, paletteColor(ColorToken::accent))));
            rowLayout->addWidget(check);
            parts << check;
        }
        // As children of the button, the tile, the name and the check would take the mouse;
        // passing it through lets the button react over the whole row.
        for (QWidget *part : parts)
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setMinimumSize(248, rowLayout->sizeHint().height());
        action->setDefaultWidget(row);
        QPointer<QMenu> closing(menu);
        // A button inside a widget action takes the click for itself, so the menu neither triggers
        // the action nor closes. Both are done by hand here. The menu is held by a guarded pointer
        // because the action's handlers run before the close.
        connect(row, &QPushButton::clicked, action, [action, closing] {
            action->trigger();
            if (closing)
                closing->close();
        });
        // The template and the event are copied, so the choice stays valid even if the template
        // list changes while the menu is open. Only a link the model accepts is tracked.
        connect(action, &QAction::triggered, this, [this, item, event] {
            if (!m_model->linkTemplate(item))
                return;
            trackCalendarAction(QStringLiteral("Link Template"), Version(3, 1, 0), analytics::UserAction::select, event,
                                std::nullopt, QStringLiteral("link_template"));
        });
        menu->addAction(action);
    }
    menu->addSeparator();
    QAction *create = menu->addAction(
            QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("plus.circle.fill"), qRound(12 * scale),
                                                    paletteColor(ColorToken::accent)))),
            text(QStringLiteral("template.detail.create_template")));
    create->setObjectName(QStringLiteral("calendarTemplateCreate"));
    create->setFont(calendarFont(12, QFont::Medium));
    QPointer<TemplatesViewModel> templatesModel(m_options.templates);
    QPointer<Router> router(m_options.router);
    // The way back is collected while the event is at hand: its identifier and the key of its
    // series. Both are captured by value, so the handler does not depend on what the view shows
    // when the entry is chosen.
    const QString eventId = m_options.eventIdentifier;
    const QString series = seriesKey(event);
    connect(create, &QAction::triggered, this, [templatesModel, router, eventId, series] {
        if (!templatesModel)
            return;
        // The return fields are filled before the draft is started, so the draft begins with the
        // way back to this event in place. If the router is gone the draft is still started, but
        // nothing is selected.
        templatesModel->returnToCalendarEventId = eventId;
        templatesModel->returnToCalendarNormalizedEventId = series;
        templatesModel->startDraftTemplate();
        if (router)
            router->selectTemplate(QStringLiteral("draft-new-template"));
    });
    // The menu opens at the lower left corner of its anchor, or at the mouse pointer when there is
    // none.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

// Creates the editor for the notes on this event and stores it in the member that rebuild and the
// destructor use for flushing. It is the only place where that pointer gets a value other than
// null.
QWidget *CalendarEventDetailView::buildPrepNotes(const HelperCalendarEvent &event, bool ended, const std::optional<QString> &typing)
{
    using namespace calendar_event_detail;
    // The note as a person reads it: checklists, lists, emphasis and links as rich text; markdown
    // is what is saved (after a pause in typing, with its confirmation).
    QPointer<EventDetailViewModel> model(m_model);
    // The editor saves under the identifier it was made for. setEventIdentifier changes the model
    // before rebuild flushes the old editor, so asking the model for its current event at that
    // point would store the note under the wrong one.
    const QString eventId = event.eventIdentifier;
    // Text carried over from the previous editor wins over the stored note, even when it is empty.
    // Otherwise a rebuild between two keystrokes would put back an older version.
    m_prepEditor = new MeetingPrepNotesSection({.initialMarkdown = typing.value_or(m_model->initialPrepNote(event)),
                                                .onSave =
                                                        [model, eventId](const QString &markdown) {
                                                            if (model)
                                                                model->savePrepNote(eventId, markdown, false);
                                                        }});
    m_prepEditor->setObjectName(QStringLiteral("calendarPrepEditor"));
    // The editor brings its heading and its own card.
    QWidget *section = sectionCard(QString(), nullptr, m_prepEditor, QStringLiteral("event_prep_notes"), false);
    dimIfEnded(section, ended);
    return section;
}

// Lists the earlier meetings of a recurring event, opened by a recap of the latest one if it was
// recorded. An event that does not recur has no section; a recurring one without earlier meetings
// gets a card with a short note in place of the list.
QWidget *CalendarEventDetailView::buildSeries(const HelperCalendarEvent &event, const QDateTime &now)
{
    using namespace calendar_event_detail;
    if (!m_model->isRecurring(event))
        return nullptr;
    // The code below relies on this list running from the newest to the oldest: the first entry is
    // taken as the last meeting, and each entry's predecessor as the meeting that came after it.
    const QList<HelperCalendarEvent> past = pastSeriesOccurrences(event, m_model->pastSeriesEvents(), now);
    const QList<Authorized::RecordingPreview> &recordings = m_model->seriesRecordings();

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("event_series"));
    // This section has a header of its own, with a count and a cadence, and does not go through
    // sectionCard. It therefore has to attach its tour anchor itself, under the same name.
    if (const std::optional<WalkthroughAnchorId> anchor = fromRaw<WalkthroughAnchorId>(section->objectName()))
        walkthroughAnchor(section, *anchor);
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(8);
    // The title, how many earlier meetings are listed, and when the series meets.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionTitle(text(QStringLiteral("calendar.event.series")), section));
    if (!past.isEmpty()) {
        QLabel *count
                = plainLabel(text(QStringLiteral("calendar.event.series.past_count"), {QString::number(past.size())}),
                             11, QFont::DemiBold, ColorToken::accent, section);
        count->setObjectName(QStringLiteral("calendarSeriesCount"));
        header->addWidget(count);
    }
    header->addStretch(1);
    QLabel *cadence = plainLabel(seriesCadenceText(event), 11, QFont::Normal, ColorToken::textTertiary, section);
    cadence->setObjectName(QStringLiteral("calendarSeriesCadence"));
    header->addWidget(cadence);
    sectionLayout->addLayout(header);

    QFrame *card = cardBox(section);
    auto *layout = new QVBoxLayout(card);
    // One pixel on each side keeps the rows and the dividers off the card's outline, which they
    // would otherwise paint over.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    sectionLayout->addWidget(card);
    const auto symbolLabel = [](const QString &symbol, int side, ColorToken token, QWidget *parent) {
        auto *label = new QLabel(parent);
        // The symbol is drawn at the parent's pixel density and then marked with it: side 9 at a
        // density of 2 gives an image of 18 pixels that still takes up 9 in the layout.
        const qreal scale = parent->devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(Symbols::image(symbol, qRound(side * scale), paletteColor(token)));
        pixmap.setDevicePixelRatio(scale);
        label->setPixmap(pixmap);
        label->setProperty("symbol", symbol);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };

    // This branch returns early, so everything after it can count on at least one earlier meeting
    // and take the first entry without a check.
    if (past.isEmpty()) {
        auto *empty = new QWidget(card);
        empty->setObjectName(QStringLiteral("calendarSeriesEmpty"));
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        row->addWidget(symbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), 12, ColorToken::textTertiary, empty));
        QLabel *label = plainLabel(text(QStringLiteral("calendar.event.series.recurring")), 12, QFont::Normal,
                                   ColorToken::textMuted, empty);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        layout->addWidget(empty);
        return section;
    }

    // The last meeting's recap opens the card when the newest earlier occurrence was recorded.
    if (const std::optional<Authorized::RecordingPreview> last
        = seriesRecording(past.constFirst(), recordings, event.start)) {
        // The recap does not replace the meeting's row: the loop below starts at the first entry
        // again, so a recorded last meeting appears both here and in the list.
        layout->addWidget(buildLastMeeting(past.constFirst(), *last, card));
        layout->addWidget(dividerLine(card));
    }
    // Each meeting is matched with a recording using the start of the next later meeting as the
    // third value. For an event on the 22nd with earlier ones on the 15th and the 8th, the row of
    // the 15th is given the 22nd and the row of the 8th is given the 15th.
    for (qsizetype i = 0; i < past.size(); ++i) {
        const HelperCalendarEvent occurrence = past.at(i);
        const std::optional<Authorized::RecordingPreview> found
                = seriesRecording(occurrence, recordings, i == 0 ? event.start : past.at(i - 1).start);
        const SeriesRowText texts = seriesRowText(occurrence, found);
        auto *row = new QPushButton(card);
        row->setObjectName(QStringLiteral("calendarSeriesRow"));
        // The row carries the identifier of its recording as a property, and an empty string when
        // none was matched.
        row->setProperty("recordingId", found ? found->id : QString());
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;padding:0;}"));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 7, 10, 7);
        rowLayout->setSpacing(10);
        QLabel *date = plainLabel(texts.date, 11, QFont::Medium, ColorToken::textTertiary, row);
        date->setObjectName(QStringLiteral("calendarSeriesRowDate"));
        date->setFixedWidth(52);
        // One line: a long summary ends in an ellipsis at the row's room, whole in the tooltip.
        auto *title = new ElidingTokenLabel(texts.title.simplified(), ColorToken::text, calendarFont(12, QFont::Normal),
                                            row);
        title->setObjectName(QStringLiteral("calendarSeriesRowTitle"));
        title->setToolTip(texts.title);
        QLabel *details = plainLabel(texts.details, 11, QFont::Normal, ColorToken::textTertiary, row);
        details->setObjectName(QStringLiteral("calendarSeriesRowDetails"));
        for (QLabel *label : std::initializer_list<QLabel *>{date, title, details})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(date);
        rowLayout->addWidget(title, 1);
        rowLayout->addSpacing(8);
        rowLayout->addWidget(details);
        rowLayout->addWidget(symbolLabel(QStringLiteral("chevron.right"), 9, ColorToken::textTertiary, row));
        // The button has no text of its own to size itself by, so its height comes from the
        // layout, here as in the rows of the recordings box.
        row->setMinimumHeight(rowLayout->sizeHint().height());
        row->setMinimumWidth(0);
        QPointer<Router> router(m_options.router);
        const QString eventId = m_options.eventIdentifier;
        // A row leads to one of two places. With a recording it opens that recording and names
        // this page's event as its origin; without one it opens the page of the earlier meeting
        // itself. All values are copied, so the click does not depend on the lists read during the
        // build.
        connect(row, &QPushButton::clicked, this, [router, occurrence, found, eventId] {
            if (!router)
                return;
            if (!found) {
                router->selectCalendarEvent(occurrence.occurrenceIdentifier());
                trackCalendarAction(QStringLiteral("Open Past Occurrence"), Version(3, 5, 0),
                                    analytics::UserAction::select, occurrence);
                return;
            }
            router->selectRecording(found->id, false);
            router->setDetailOrigin(Router::DetailOrigin::calendarEvent(eventId));
            trackCalendarAction(QStringLiteral("Open Past Occurrence Recording"), Version(3, 5, 0),
                                analytics::UserAction::select, occurrence);
        });
        layout->addWidget(row);
    }
    return section;
}

// Returns the recap at once with what the preview holds: the date, a link to the recording and the
// start of the summary. The area for action items is created empty and hidden and is filled later.
// If the request fails or finds nothing, it stays hidden and the block is complete without it.
QWidget *CalendarEventDetailView::buildLastMeeting(const HelperCalendarEvent &occurrence,
                                                   const Authorized::RecordingPreview &recording, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("calendarLastMeeting"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(plainLabel(text(QStringLiteral("calendar.event.series.last_time"),
                                      {DateFormatter::dateMonth().string(occurrence.start)}),
                                 12, QFont::DemiBold, ColorToken::text, block));
    header->addStretch(1);
    auto *open = new QPushButton(text(QStringLiteral("calendar.event.series.open")), block);
    open->setObjectName(QStringLiteral("calendarLastMeetingOpen"));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setFont(calendarFont(11, QFont::Medium));
    open->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:0;}")
                                .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb)));
    QPointer<Router> router(m_options.router);
    const QString eventId = m_options.eventIdentifier;
    const QString recordingId = recording.id;
    connect(open, &QPushButton::clicked, this, [router, eventId, recordingId, occurrence] {
        if (!router)
            return;
        router->selectRecording(recordingId, false);
        router->setDetailOrigin(Router::DetailOrigin::calendarEvent(eventId));
        trackCalendarAction(QStringLiteral("Open Last Occurrence Recording"), Version(3, 5, 0), analytics::UserAction::select, occurrence);
    });
    header->addWidget(open);
    column->addLayout(header);
    if (recording.preview && !recording.preview->trimmed().isEmpty()) {
        QLabel *preview = plainLabel(*recording.preview, 12, QFont::Normal, ColorToken::textMuted, block);
        preview->setObjectName(QStringLiteral("calendarLastMeetingPreview"));
        preview->setWordWrap(true);
        preview->setMaximumHeight(QFontMetrics(preview->font()).lineSpacing() * 3 + 2);
        column->addWidget(preview);
    }
    // The action items come with the full recording; a block rebuilt meanwhile drops the answer.
    auto *actions = new QWidget(block);
    actions->setObjectName(QStringLiteral("calendarLastMeetingActions"));
    auto *actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 2, 0, 0);
    actionsLayout->setSpacing(0);
    actions->hide();
    column->addWidget(actions);
    // Without a recordings model no request is made. The guard watches the actions area and not
    // the view, because a rebuild deletes that area while the view lives on.
    if (Recordings::Model *model = m_options.recordingsModel) {
        QPointer<QWidget> guard(actions);
        model->getRecording(recordingId, Authorized::GetRecordingSource::sync, false,
                            [guard, recordingId](Result<MurvaneModelsUI::Recording *> result) {
                                // The answer is passed to the main queue before any widget is
                                // looked at, and the guard is tested only there, directly before
                                // use. The result is copied into the task so that it outlives the
                                // callback.
                                DispatchQueue::runOnMain(0, [guard, recordingId, result] {
                                    // The tests build on each other: the area still exists, the
                                    // request succeeded, it brought a recording, and that
                                    // recording has an analysis. The next line depends on all
                                    // four.
                                    if (!guard || !result || !*result || !(*result)->analysis())
                                        return;
                                    showLastMeetingActions(guard, lastMeetingActions((*result)->analysis()->aiNotes(),
                                                                                     Recordings::CompletedActionStore::shared().completedActionIds(recordingId)));
                                });
                            });
    }
    return block;
}

// Fills the hidden actions area and then shows it. It works on the given widget alone, which must
// have a vertical box layout; with another layout or no items it leaves the area hidden. Rows are
// appended and nothing is cleared, so it must run once per area.
void CalendarEventDetailView::showLastMeetingActions(QWidget *place, const LastMeetingActions &items)
{
    auto *layout = qobject_cast<QVBoxLayout *>(place->layout());
    if (!layout || items.shown.isEmpty())
        return;
    const auto divider = [place] { return calendar_event_detail::dividerLine(place); };
    for (const LastMeetingAction &item : items.shown) {
        // A divider comes before each row, the first included, which sets the list off from the
        // summary above it and leaves no line at its end.
        layout->addWidget(divider());
        auto *row = new QWidget(place);
        row->setObjectName(QStringLiteral("calendarLastMeetingAction"));
        row->setProperty("completed", item.completed);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 7, 0, 7);
        rowLayout->setSpacing(9);
        auto *box = new QLabel(row);
        box->setPixmap(QPixmap::fromImage(Symbols::image(item.completed ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 13,
                                                         paletteColor(item.completed ? ColorToken::accent : ColorToken::border))));
        rowLayout->addWidget(box);
        QLabel *name = plainLabel(item.task.name, 12, QFont::Normal, item.completed ? ColorToken::textMuted : ColorToken::text, row);
        if (item.completed) {
            QFont font = name->font();
            font.setStrikeOut(true);
            name->setFont(font);
        }
        rowLayout->addWidget(name, 1);
        // A missing owner and one made only of spaces are treated alike: no circle is added and
        // the name has the rest of the row.
        if (item.task.owner && !item.task.owner->trimmed().isEmpty()) {
            QLabel *initials = plainLabel(RecordingDetail::ActionItemsTabModel::ownerInitials(*item.task.owner), 8, QFont::Bold, ColorToken::accent, row);
            initials->setObjectName(QStringLiteral("calendarLastMeetingOwner"));
            initials->setFixedSize(18, 18);
            initials->setAlignment(Qt::AlignCenter);
            initials->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:9px;}")
                                            .arg(paletteColor(ColorToken::accent, 0.2).name(QColor::HexArgb)));
            rowLayout->addWidget(initials);
        }
        layout->addWidget(row);
    }
    // The overflow is the number of action items not listed. An overflow of 2 adds one closing
    // line with that number, and zero adds nothing.
    if (items.overflow >= 1) {
        layout->addWidget(divider());
        QLabel *more = plainLabel(text(QStringLiteral("calendar.event.series.more_actions"), {QString::number(items.overflow)}),
                                  11, QFont::Medium, ColorToken::textTertiary, place);
        more->setObjectName(QStringLiteral("calendarLastMeetingMore"));
        more->setContentsMargins(0, 7, 0, 7);
        layout->addWidget(more);
    }
    // The area becomes visible only when all its rows are in place, so it does not grow step by
    // step on the screen.
    place->show();
}

// Shows the service and the join address of the event's first conference entry, with a button to
// copy the address. Further entries are not shown, and an event without any has no section.
QWidget *CalendarEventDetailView::buildConference(const HelperCalendarEvent &event)
{
    using namespace calendar_event_detail;
    if (event.conferenceData.isEmpty())
        return nullptr;
    const ConferenceData &conference = event.conferenceData.first();
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(ConferenceDataTypes::typeName(conference.type()), 13, QFont::Medium, ColorToken::text, content));
    QLabel *link = plainLabel(conference.joinURL().toString(), 11, QFont::Normal, ColorToken::textTertiary, content);
    link->setFont(monospacedFont(11));
    // The address is often longer than the column. Ignoring its own width hint keeps it from
    // widening the page: it takes the room that is left and is cut at the edge, while the button
    // copies it in full.
    link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(link);
    layout->addLayout(texts, 1);
    // A quiet outlined button: 11 pt medium in the muted colour, padded 10 by 5.
    auto *copy = new QPushButton(text(QStringLiteral("recording.export.copy_link")), content);
    copy->setObjectName(QStringLiteral("calendarCopyLink"));
    copy->setFont(calendarFont(11, QFont::Medium));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;border-radius:6px;padding:5px 10px;}")
                                .arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb),
                                     paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    // The conference is a reference into the event of this build, so the address is taken out as
    // text for a click that comes later.
    const QString address = conference.joinURL().toString();
    connect(copy, &QPushButton::clicked, this, [address, event] {
        copyPlainText(address);
        ApplicationManager::shared().showToast(Toast::Style::success,
                                               text(QStringLiteral("calendar.event.link_copied")));
        trackCalendarAction(QStringLiteral("Copy Meeting Link"), Version(3, 1, 0), analytics::UserAction::copy, event);
    });
    layout->addWidget(copy);
    return sectionCard(text(QStringLiteral("calendar.event.video_conference")), nullptr, content, QStringLiteral("event_video_conference"));
}

// Lists the attendees with their initials, their domain if there is one, and a chip for those
// outside the account's own domain. Long lists are folded until the user asks for all. Without
// attendees there is no section.
QWidget *CalendarEventDetailView::buildAttendees(const HelperCalendarEvent &event)
{
    using namespace calendar_event_detail;
    if (event.attendees.isEmpty())
        return nullptr;
    const std::optional<QString> ownDomain = emailDomain(event.accountEmailAddress);
    // External attendees are counted over the full list and not over the visible rows, so the
    // header is right while the list is folded. The same test with the same domain later decides
    // on each row's chip.
    int external = 0;
    for (const QString &attendee : event.attendees)
        if (isExternalAttendee(attendee, ownDomain))
            ++external;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("event_participants"));
    walkthroughAnchor(section, WalkthroughAnchorId::eventParticipants);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(sectionTitle(text(QStringLiteral("calendar.event.attendees")), section));
    header->addWidget(plainLabel(QString::number(event.attendees.size()), 10, QFont::DemiBold, ColorToken::accent, section));
    header->addStretch(1);
    if (external > 0)
        header->addWidget(plainLabel(text(QStringLiteral("calendar.event.external_count"), {QString::number(external)}), 10,
                                     QFont::Normal, ColorToken::warning, section));
    layout->addLayout(header);
    // The list is shown whole when the user has unfolded it or when it fits the limit anyway; a
    // list of exactly the limit gets no link. The unfolded state is kept in the model and so
    // outlives the page.
    const bool all = m_model->isShowingAllAttendees || event.attendees.size() <= visibleAttendees;
    const QStringList visible = all ? event.attendees : event.attendees.mid(0, visibleAttendees);
    const bool revealing = std::exchange(m_revealAttendees, false);
    for (qsizetype index = 0; index < visible.size(); ++index) {
        const QString &attendee = visible.at(index);
        const AttendeeTexts texts = attendeeTexts(attendee);
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("calendarAttendeeRow"));
        // Rows up to the limit were visible before the click, so only those beyond it are faded
        // in, and only in the rebuild that follows the click.
        if (revealing && index >= visibleAttendees)
            m_revealing.append(row);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 5, 0, 5);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new AvatarView(texts.initials, attendeeAvatarColor(attendee), row));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        QLabel *name = plainLabel(texts.name, 12, QFont::Normal, ColorToken::text, row);
        // The name gives up its own width hint, so a long one is cut instead of pushing the
        // external chip out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(name);
        if (texts.domain)
            names->addWidget(plainLabel(*texts.domain, 10, QFont::Normal, ColorToken::textTertiary, row));
        rowLayout->addLayout(names, 1);
        if (isExternalAttendee(attendee, ownDomain))
            rowLayout->addWidget(new ChipView(text(QStringLiteral("calendar.event.external")),
                                              {.foreground = paletteColor(ColorToken::warning),
                                               .background = paletteColor(ColorToken::warning, 0.1),
                                               .font = calendarFont(9, QFont::Bold), .horizontalPadding = 5, .verticalPadding = 2,
                                               .radius = 4},
                                              row));
        layout->addWidget(row);
    }
    if (!all) {
        QPushButton *showAll = linkButton(text(QStringLiteral("calendar.event.attendees.show_all"), {QString::number(event.attendees.size())}),
                                          QStringLiteral("calendarAttendeesShowAll"), section);
        connect(showAll, &QPushButton::clicked, this, [this] {
            m_model->isShowingAllAttendees = true;
            m_revealAttendees = true;
            requestRebuild();
        });
        layout->addWidget(showAll);
    }
    return section;
}

// Shows the event's notes with their links, and adds a link to a larger sheet when
// needsFullDescription finds the text calls for it. Missing and empty notes give no section.
QWidget *CalendarEventDetailView::buildDescription(const HelperCalendarEvent &event)
{
    using namespace calendar_event_detail;
    if (!event.notes || event.notes->isEmpty())
        return nullptr;
    auto *description = new LinkifiedTextView(*event.notes);
    description->setObjectName(QStringLiteral("calendarDescriptionText"));
    QPushButton *full = nullptr;
    if (needsFullDescription(*event.notes)) {
        // The link and the text view are created without a parent and belong to nobody until
        // sectionCard puts them into the section. When the link is not needed, the null pointer
        // leaves the header with its title alone.
        full = linkButton(text(QStringLiteral("calendar.event.description.open_full")), QStringLiteral("calendarDescriptionOpenFull"), nullptr);
        setLeadingSymbol(full, QStringLiteral("arrow.up.left.and.arrow.down.right"), paletteColor(ColorToken::accent), 9, 4);
        connect(full, &QPushButton::clicked, this, [this, event] {
            showDescriptionSheet(event);
            trackCalendarAction(QStringLiteral("Expand Event Description"), Version(3, 5, 0), analytics::UserAction::open, event);
        });
    }
    return sectionCard(text(QStringLiteral("calendar.event.description")), full, description, QStringLiteral("event_description"));
}

// Opens the full description in a window-modal sheet. The sheet is a child of the view and not of
// the page, so a rebuild behind it does not close it; it keeps showing the text it was opened with
// and deletes itself when closed.
void CalendarEventDetailView::showDescriptionSheet(const HelperCalendarEvent &event)
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("calendarDescriptionSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(event.title);
    sheet->setFixedWidth(560);
    sheet->setAutoFillBackground(true);
    QPalette ground = sheet->palette();
    ground.setColor(QPalette::Window, paletteColor(ColorToken::bg));
    sheet->setPalette(ground);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    QLabel *caption = plainLabel(text(QStringLiteral("calendar.event.description")).toUpper(), 10, QFont::DemiBold,
                                 ColorToken::textTertiary, sheet);
    caption->setObjectName(QStringLiteral("calendarDescriptionCaption"));
    QFont captionFont = caption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    caption->setFont(captionFont);
    titles->addWidget(caption);
    QLabel *title = plainLabel(event.title, 15, QFont::DemiBold, ColorToken::text, sheet);
    title->setObjectName(QStringLiteral("calendarDescriptionTitle"));
    title->setWordWrap(true);
    // Two lines at most here, with the same two spare pixels as the page's title; the rest of a
    // longer title is cut, and the window title carries it in full.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    titles->addWidget(title);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("calendarDescriptionClose"));
    close->setAutoRaise(true);
    close->setFixedSize(24, 24);
    close->setIconSize(QSize(11, 11));
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(QIcon(
            QPixmap::fromImage(Symbols::image(QStringLiteral("xmark"), 11, paletteColor(ColorToken::textMuted)))));
    connect(close, &QToolButton::clicked, sheet, &QDialog::close);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(calendar_event_detail::dividerLine(sheet));
    // The whole description as the section shows it: stripped of its markup, its links live, and
    // long ones collapsed first like the section's.
    auto *scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text area grows to 420 pixels at most; a longer description scrolls inside it, so the
    // header with the close button stays in view.
    scroll->setMaximumHeight(420);
    scroll->viewport()->setAutoFillBackground(false);
    auto *notes = new LinkifiedTextView(event.notes.value_or(QString()), scroll);
    notes->setObjectName(QStringLiteral("calendarDescriptionSheetText"));
    scroll->setWidget(notes);
    layout->addWidget(scroll);
    sheet->open();
}

// Shows the place of the event, with a link to a map when the event has one. A missing or empty
// place leaves the section out, even if a map address is present.
QWidget *CalendarEventDetailView::buildLocation(const HelperCalendarEvent &event)
{
    using namespace calendar_event_detail;
    if (!event.location || event.location->isEmpty())
        return nullptr;
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *place = plainLabel(*event.location, 13, QFont::Normal, ColorToken::textMuted, content);
    place->setWordWrap(true);
    layout->addWidget(place, 1);
    if (event.mapsURL) {
        QPushButton *map = linkButton(text(QStringLiteral("calendar.event.open_map")), QStringLiteral("calendarOpenMap"), content);
        // The address is copied for the handler, which can run long after the event passed in here
        // has gone.
        const std::optional<QUrl> link = event.mapsURL;
        connect(map, &QPushButton::clicked, this, [link] { openInvitationLink(link); });
        layout->addWidget(map);
    }
    return sectionCard(text(QStringLiteral("calendar.event.location")), nullptr, content, QStringLiteral("event_location"));
}

// Creates the view for callers that only need a widget. The options are moved into it, and the
// parent, if given, owns the result.
QWidget *makeEventDetail(CalendarEventDetailView::Options options, QWidget *parent)
{
    return new CalendarEventDetailView(std::move(options), parent);
}

} // namespace murvane::CalendarScreens
