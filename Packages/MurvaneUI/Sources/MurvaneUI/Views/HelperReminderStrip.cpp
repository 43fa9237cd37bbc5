// The helper's reminder card.
#include "MurvaneUI/Views/HelperReminderStrip.h"

#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColor.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Views/Pinning.h"
#include "MurvaneUI/Views/SmallViews.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace murvane {

namespace {

// Builds a reminder card out of child widgets and runs the countdown that dismisses it. The
// countdown starts with startProgress, not with construction; a repeating timer then calls tick,
// which compares the clock with m_startTime to fill and colour the bar. The pointer entering the
// card pauses the count and shows the close button, and its leaving undoes both. A tap on record
// or close, or a chosen snooze item, ends the countdown before its callback runs, and m_ended then
// keeps startProgress from starting another. Where the desktop does not blend windows, the window
// is cut to the card's shape instead.
constexpr double countdownTickInterval = 1.0 / 30.0;
constexpr qreal greenHue = 0.33;
constexpr int stripStackInset = 12;

QColor stripThemeColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// A fully saturated, opaque colour: hue 0 is red and greenHue is green. The hue is clamped because
// fromHsvF accepts components from 0 to 1.
QColor countdownColor(qreal hue)
{
    return QColor::fromHsvF(float(std::clamp<qreal>(hue, 0, 1)), 1, 1, 1);
}

// The card's symbols, drawn in the given colour at the given size (template images).
enum class StripSymbol { record, snooze, close };

// Draws at twice the size for sharp edges on dense screens: size 14 makes 28 x 28 device pixels,
// while the coordinates below still run from 0 to 14. The colour is baked in, so a change of
// colour needs a new icon.
QIcon stripSymbol(StripSymbol symbol, int size, const QColor &color)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the shapes off the pixmap's edge: at size 14 the box runs from
    // 0.5 to 13.5.
    const QRectF box(0.5, 0.5, size - 1, size - 1);
    switch (symbol) {
    case StripSymbol::record:
        painter.setPen(QPen(color, 1.5));
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // At size 14 the dot loses 4.2 points on each side of the 13-point box, which leaves it
        // 4.6 across inside an 11-point ring.
        painter.drawEllipse(box.adjusted(size * 0.3, size * 0.3, -size * 0.3, -size * 0.3));
        break;
    case StripSymbol::snooze: {
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 100 degrees and sweeps 300, so a gap of 60 stays open at the upper
        // right.
        painter.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), 100 * 16, 300 * 16);
        const QPointF centre = box.center();
        painter.drawLine(centre, centre + QPointF(0, -size * 0.25));
        painter.drawLine(centre, centre + QPointF(size * 0.18, size * 0.1));
        break;
    }
    case StripSymbol::close: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box);
        // Clear mode erases what the pen covers, so the cross is a hole that shows what lies
        // behind the icon. The pen's black is never seen.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The cross spans the middle third or so: at size 16 it runs from 5.28 to 10.72 on both
        // axes.
        const qreal a = size * 0.33;
        const qreal b = size - a;
        painter.drawLine(QPointF(a, a), QPointF(b, b));
        painter.drawLine(QPointF(b, a), QPointF(a, b));
        break;
    }
    }
    painter.end();
    return QIcon(pixmap);
}

// Clips its children to the card's rounded shape.
class RoundedContainer final : public QWidget
{
public:
    RoundedContainer(qreal radius, QWidget *parent)
        : QWidget(parent), m_radius(radius)
    {
    }

protected:
    // The mask is made from the current size, so it has to be rebuilt at each resize. A radius of
    // 0 or less sets no mask and leaves the corners square.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_radius <= 0)
            return;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    qreal m_radius;
};

// The record button's symbol with one transparent point after it: a push button sets its title 4
// points after its icon, and the card's button has 5 between symbol and title.
QIcon recordSymbolSpacedFromTitle(int size)
{
    const QPixmap symbol = stripSymbol(StripSymbol::record, size, Qt::white).pixmap(QSize(size, size), 2.0);
    // One point wider than the symbol: size 14 gives 15 x 14 points, or 30 x 28 device pixels. The
    // button's icon size must match this, or the added gap is scaled with the symbol.
    QPixmap spaced(QSize(size + 1, size) * 2);
    spaced.setDevicePixelRatio(2);
    spaced.fill(Qt::transparent);
    QPainter painter(&spaced);
    painter.drawPixmap(QPointF(0, 0), symbol);
    painter.end();
    return QIcon(spaced);
}

} // namespace

// The options are moved into the member first, because buildContent reads them from there.
HelperReminderStrip::HelperReminderStrip(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    buildContent();
}

HelperReminderStrip::~HelperReminderStrip()
{
    // Cancels the repeating timer, whose callback holds this object.
    stopProgress();
}

void HelperReminderStrip::buildContent()
{
    const qreal radius = m_options.style.cornerRadius;
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(int(m_options.style.width));

    auto *outer = new QVBoxLayout(this);
    // The margin is on the left and top alone, as room for the close button, which reaches past
    // that corner of the card.
    outer->setContentsMargins(outerMargin, outerMargin, 0, 0);
    outer->setSpacing(0);

    m_container = new RoundedContainer(radius, this);
    outer->addWidget(m_container);

    // Created before its siblings in the container, so it is stacked beneath them.
    m_blur = new BlurView(m_container);
    m_blur->setCornerRadius(radius);
    m_blur->setBorderWidth(0.5);
    m_blur->setBorderColorName(ThemeColorName::separator);
    pinToSuperview(m_blur);

    // The icon keeps its proportions: fitted into 40 x 40, up or down, and centred.
    auto *icon = new ImageView(m_container);
    icon->setObjectName(QStringLiteral("reminderIcon"));
    icon->setFixedSize(40, 40);
    icon->setImageScaling(ImageView::ImageScaling::proportionallyUpOrDown);
    icon->setPixmap(m_options.icon.pixmap(QSize(40, 40)));

    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    auto *title = new ElidedLabel(m_options.title, m_container);
    title->setFont(titleFont);
    title->setMaximumNumberOfLines(1);
    // The label's hint is the whole text on one line. Ignoring it lets the row decide the width,
    // and a long title is elided instead of asking for more room.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_titleLabel = title;

    QFont subtitleFont = font();
    subtitleFont.setPixelSize(12);
    subtitleFont.setWeight(QFont::Normal);
    auto *subtitle = new ElidedLabel(m_options.subtitle, m_container);
    subtitle->setFont(subtitleFont);
    subtitle->setMaximumNumberOfLines(2);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitleLabel = subtitle;

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    // The stretches above and below keep the labels centred vertically, whether the subtitle takes
    // one line or two.
    texts->addStretch();
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch();

    m_recordButton = new QPushButton(m_options.recordTitle, m_container);
    m_recordButton->setIcon(recordSymbolSpacedFromTitle(14));
    m_recordButton->setIconSize(QSize(15, 14));
    m_recordButton->setCursor(Qt::PointingHandCursor);
    m_recordButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_recordButton, &QPushButton::clicked, this, &HelperReminderStrip::recordTapped);

    auto *row = new QHBoxLayout(m_container);
    row->setContentsMargins(stripStackInset, stripStackInset, stripStackInset, stripStackInset);
    row->setSpacing(12);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // The stretch factor gives the texts the width left over by the icon and the buttons.
    row->addLayout(texts, 1);

    // Without both the labels and the callback there is no snooze button or menu, so code that
    // uses them tests for null first.
    if (m_options.snoozeLabels && m_options.onSnooze) {
        const SnoozeLabels &labels = *m_options.snoozeLabels;
        m_snoozeButton = new QToolButton(m_container);
        m_snoozeButton->setObjectName(QStringLiteral("reminderSnooze"));
        m_snoozeButton->setAutoRaise(true);
        m_snoozeButton->setFixedSize(24, 24);
        m_snoozeButton->setIconSize(QSize(14, 14));
        m_snoozeButton->setAccessibleName(labels.title2h);
        m_snoozeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(m_snoozeButton, &QToolButton::clicked, this, &HelperReminderStrip::snoozeButtonTapped);
        m_snoozeMenu = new QMenu(this);
        for (const auto &[itemTitle, kind] : {std::pair{labels.title2h, labels.kind2h},
                                             std::pair{labels.titleRestOfDay, labels.kindRestOfDay}}) {
            QAction *item = m_snoozeMenu->addAction(itemTitle);
            // The kind travels as the action's data, so both items can share snoozeMenuSelected,
            // which takes strings and nothing else.
            item->setData(kind);
            connect(item, &QAction::triggered, this, [this, item] { snoozeMenuSelected(item->data()); });
        }
        row->addWidget(m_snoozeButton, 0, Qt::AlignVCenter);
    }
    row->addWidget(m_recordButton, 0, Qt::AlignVCenter);

    // The bar is in no layout: placeBar sets its geometry by hand. It is transparent for the mouse
    // so that it does not take clicks from the widgets it overlaps.
    m_progressContainer = new QWidget(m_container);
    m_progressContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress = new LinearProgressIndicator(m_progressContainer);
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress->setForegroundColor(countdownColor(greenHue));
    m_progress->setCurrentValue(0);
    m_progressContainer->raise();

    // The close button sits on the card's top-leading corner, above the card.
    m_closeButton = new QToolButton(this);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFixedSize(22, 22);
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button is hidden by opacity, not by visibility. That lets it fade, and cutWindowToCard
    // reads the same opacity to decide whether the button belongs to the window's shape.
    m_closeOpacity = new QGraphicsOpacityEffect(m_closeButton);
    m_closeOpacity->setOpacity(0);
    m_closeButton->setGraphicsEffect(m_closeOpacity);
    // Half of the 22-point button is 11, so its centre falls exactly on the card's corner at
    // (outerMargin, outerMargin).
    m_closeButton->move(outerMargin - 11, outerMargin - 11);
    m_closeButton->raise();
    connect(m_closeButton, &QToolButton::clicked, this, &HelperReminderStrip::closeTapped);

    // The theme's colours, now and at each change of theme while the card shows (the desktop's
    // dark/light switch).
    Theme::Proxy<HelperReminderStrip>::proxy(this)->onThemeChange([title, subtitle](HelperReminderStrip &strip) {
        title->setTextColor(stripThemeColor(ThemeColorName::text));
        subtitle->setTextColor(stripThemeColor(ThemeColorName::secondaryText));
        // A filled button: the brand red deep enough for its white label in both appearances.
        const QColor brand = stripThemeColor(ThemeColorName::brandButtonBackground);
        // The style sheet holds literal colours, so it is written anew for each theme. The record
        // icon needs no redraw: it is white like the button's title.
        strip.m_recordButton->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                               " border-radius: 8px; padding: 6px 10px 6px 10px; }"
                               "QPushButton:pressed { background: %2; }")
                        .arg(brand.name(QColor::HexArgb), brand.darker(120).name(QColor::HexArgb)));
        // The symbols carry their colour in their pixels, so a new theme colour means drawing them
        // again.
        if (strip.m_snoozeButton)
            strip.m_snoozeButton->setIcon(stripSymbol(StripSymbol::snooze, 14, stripThemeColor(ThemeColorName::text)));
        strip.m_progress->setBackgroundColor(stripThemeColor(ThemeColorName::separator));
        QColor closeTint = stripThemeColor(ThemeColorName::text);
        closeTint.setAlphaF(0.95f);
        strip.m_closeButton->setIcon(stripSymbol(StripSymbol::close, 16, closeTint));
    });

    adjustSize();
    // The bar spans the container's bottom edge, r points high.
    auto placeBar = [this, radius] {
        if (m_container && m_progressContainer && m_progress) {
            // The holder is as tall as the corner radius so that its mask can follow the curve,
            // while the bar fills its lowest 3 points. With radius 12 the holder is 12 high and
            // the bar starts at 9; with radius 0 both are 3 high.
            const int height = std::max(3, int(std::ceil(radius)));
            const int width = m_container->width();
            m_progressContainer->setGeometry(0, m_container->height() - height, width, height);
            m_progress->setGeometry(0, height - 3, width, 3);
            // Only the two bottom corners are rounded, as the card's are.
            QPainterPath shape;
            // The shape starts one radius above the holder, which puts its rounded top corners out
            // of sight. With radius 12 it runs from -12 to 12, and the part from 0 down has the
            // bottom curves alone.
            shape.addRoundedRect(QRectF(0, -radius, width, height + radius), radius, radius);
            m_progressContainer->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    };
    placeBar();
    m_container->installEventFilter(this);
    // Kept so that eventFilter can place the bar again whenever the container is resized.
    m_placeBar = placeBar;
}

bool HelperReminderStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A move matters as well as a resize, because the window's mask depends on where the container
    // sits. The event is passed on afterwards, so the container still handles it.
    if (watched == m_container && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (event->type() == QEvent::Resize && m_placeBar)
            m_placeBar();
        cutWindowToCard();
    }
    return QWidget::eventFilter(watched, event);
}

void HelperReminderStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked at each showing: a compositing manager may have started or ended since the last one.
    m_blends = CardShadow::blends();
    // Must follow the line that sets m_blends, which decides between cutting and clearing the
    // mask.
    cutWindowToCard();
}

// Does nothing while the strip is hidden or is itself the top-level window. It is called again
// whenever the container's geometry, the showing or the close button's unblended state changes.
void HelperReminderStrip::cutWindowToCard()
{
    QWidget *top = window();
    if (!m_container || !top || top == this || !isVisible())
        return;
    if (m_blends) {
        // Removes a mask left from a showing without blending, which would otherwise go on
        // clipping the window.
        if (!top->mask().isEmpty())
            top->clearMask();
        return;
    }
    // Without a compositing manager the transparent margin and corners would show black: the
    // window keeps only the card, and the close button while it is shown.
    const QPoint origin = mapTo(top, QPoint(0, 0));
    // The region is built in the strip's coordinates and then shifted by the strip's origin, since
    // a window's mask is in the window's own coordinates.
    QRegion region = CardShadow::cardRegion(m_container->geometry(), m_options.style.cornerRadius);
    if (m_closeButton && m_closeOpacity && m_closeOpacity->opacity() > 0)
        region += QRegion(m_closeButton->geometry(), QRegion::Ellipse);
    top->setMask(region.translated(origin));
}

void HelperReminderStrip::startProgress()
{
    // The duration must be positive because tick divides by it. A running timer or an ended
    // countdown makes the call a no-op.
    if (m_options.autoDismissDuration <= 0 || m_progressTimer || m_ended)
        return;
    resumeCountdown();
}

// Moves the start back by the time already counted, so a pause costs nothing. Paused after 3
// seconds and resumed when the clock reads 50, the start becomes 47 and the next tick goes on from
// 3.
void HelperReminderStrip::resumeCountdown()
{
    m_startTime = Clock::shared().monotonic() - m_elapsedBeforePause;
    m_progressTimer = Scheduler::shared().scheduleRepeating(countdownTickInterval, [this] { tick(); }, this);
}

void HelperReminderStrip::stopProgress()
{
    cancelTimer();
    m_isPaused = false; // a stopped countdown is not resumed by the pointer leaving
}

// Stops the ticks but keeps the pause flag and the elapsed time, which is what pause needs. An id
// of 0 means that no timer runs, so a second call has no effect.
void HelperReminderStrip::cancelTimer()
{
    if (m_progressTimer) {
        Scheduler::shared().cancel(m_progressTimer);
        m_progressTimer = 0;
    }
}

void HelperReminderStrip::tick()
{
    if (!m_startTime) {
        cancelTimer();
        return;
    }
    // Progress comes from the clock and not from a count of ticks, so late or missed ticks do not
    // lengthen the countdown.
    const double ratio = (Clock::shared().monotonic() - *m_startTime) / m_options.autoDismissDuration;
    const double fraction = std::min(ratio, 1.0);
    if (m_progress) {
        m_progress->setCurrentValue(fraction);
        // The hue falls from green to red as time runs out: after 5 of 10 seconds the ratio is 0.5
        // and the hue 0.165, and from the full time on it is 0. The lower bound keeps the hue from
        // passing green.
        m_progress->setForegroundColor(countdownColor(ratio < 1 ? (1 - std::max(fraction, 0.0)) * greenHue : 0));
    }
    if (fraction >= 1) {
        // The timer is cancelled and the end recorded before the callback runs, so the expiry is
        // reported once and the callback cannot restart the countdown through startProgress.
        cancelTimer();
        m_ended = true;
        // Without an expiry callback, running out counts as closing. The local copy keeps the
        // callable alive while it runs, whatever happens to the options.
        const auto action = m_options.onExpire ? m_options.onExpire : m_options.onClose;
        if (action)
            action();
    }
}

void HelperReminderStrip::pause()
{
    // Pausing needs a running countdown. The test of m_isPaused keeps a second call from
    // overwriting the elapsed time.
    if (m_options.autoDismissDuration <= 0 || m_isPaused || !m_startTime || !m_progressTimer)
        return;
    m_isPaused = true;
    m_elapsedBeforePause = Clock::shared().monotonic() - *m_startTime;
    // Uses cancelTimer because stopProgress would clear m_isPaused, and leaveEvent would then not
    // resume.
    cancelTimer();
}

// Ends the countdown for good. A click usually comes while the pointer has it paused, so the pause
// must be dropped too, or leaving the card would start it again.
void HelperReminderStrip::endCountdown()
{
    stopProgress();
    m_ended = true;
}

void HelperReminderStrip::recordTapped()
{
    // Ended before the callback, so the expiry action cannot follow a tap that has already been
    // answered.
    endCountdown();
    if (m_options.onRecord)
        m_options.onRecord();
}

void HelperReminderStrip::closeTapped()
{
    endCountdown();
    if (m_options.onClose)
        m_options.onClose();
}

void HelperReminderStrip::snoozeButtonTapped()
{
    // Opens the menu at the button's lower left corner. popup returns at once, and the choice
    // arrives later through the action's signal.
    if (m_snoozeMenu && m_snoozeButton)
        m_snoozeMenu->popup(m_snoozeButton->mapToGlobal(QPoint(0, m_snoozeButton->height())));
}

void HelperReminderStrip::snoozeMenuSelected(const QVariant &representedObject)
{
    // Data that is not a string is ignored before the countdown is touched, so it goes on as it
    // was.
    if (representedObject.typeId() != QMetaType::QString)
        return;
    endCountdown();
    if (m_options.onSnooze)
        m_options.onSnooze(representedObject.toString());
}

void HelperReminderStrip::fadeCloseButton(qreal to, double duration)
{
    if (!m_closeOpacity)
        return;
    // The fade starts from the opacity of the moment: leaving when the button has reached 0.6
    // fades from 0.6 to 0, without a jump.
    const qreal from = m_closeOpacity->opacity();
    // An earlier fade must stop first, or both would set the opacity in turn.
    if (m_closeFade)
        m_closeFade->stop();
    if (!m_blends) {
        // A fade over nothing blended would darken: the button comes and goes at once.
        m_closeOpacity->setOpacity(to);
        // The opacity has just changed between shown and hidden, so the window's shape must gain
        // or lose the button.
        cutWindowToCard();
        return;
    }
    // The steps run later, when the effect may be gone, so they hold a guarded pointer and test
    // it.
    QPointer<QGraphicsOpacityEffect> effect = m_closeOpacity;
    m_closeFade = Animator::run({.duration = duration,
                                 .easing = QEasingCurve::OutCubic,
                                 .context = this,
                                 .step = [effect, from, to](qreal progress) {
                                     if (effect)
                                         effect->setOpacity(from + (to - from) * progress);
                                 }, .reducible = true});
}

void HelperReminderStrip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    fadeCloseButton(1, 0.12);
    pause();
}

void HelperReminderStrip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    fadeCloseButton(0, 0.18);
    // A countdown stopped by a button stays stopped; only a hover pause resumes.
    if (m_options.autoDismissDuration > 0 && m_isPaused) {
        // Cleared before resuming, so that the next entry of the pointer can pause again.
        m_isPaused = false;
        resumeCountdown();
    }
}

} // namespace murvane
