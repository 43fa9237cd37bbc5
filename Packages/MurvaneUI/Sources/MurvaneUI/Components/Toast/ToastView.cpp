// The toast view: pill and card layouts, buttons, badge, icon, timer bar and background.
#include "MurvaneUI/Components/Toast/ToastView.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvane::ui {

namespace {

// Looks the colour up in the current theme on each call, so paint code and theme callbacks that go
// through here pick up a theme change the next time they run.
QColor toastThemeColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

} // namespace

// Resolves a palette token for the appearance in effect. The preference is read again on every
// call, so nothing here has to be told when the user picks another palette; a repaint is enough.
QColor toastPaletteColor(ColorToken token)
{
    const bool dark = Theme::effectiveAppearanceIsDark();
    const QVariant stored = PreferencesStore::standard().value(dark ? PaletteStore::darkPaletteKey : PaletteStore::lightPaletteKey);
    // A preference that was never set, or that holds something other than a string, selects the
    // default palette for the same appearance. A string is taken as it is and has to match a
    // registered id in the loop below.
    const QString id = stored.typeId() == QMetaType::QString
            ? stored.toString()
            : (dark ? PaletteRegistry::defaultDarkID : PaletteRegistry::defaultLightID);
    for (const ColorPalette &palette : PaletteRegistry::allPalettes()) {
        if (palette.id == id) {
            return PaletteResolver::toColor(palette.tokenValue(token));
        }
    }
    // A stored id that names no palette: the window's own background.
    return Theme::current().palette().color(QPalette::Window);
}

// MARK: background

ToastBackgroundView::ToastBackgroundView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ToastBackgroundView::setFailure(bool failure)
{
    // Only the border depends on this flag; the fill stays the surface colour in both states.
    m_isFailure = failure;
    update();
}

QColor ToastBackgroundView::borderColor() const
{
    if (m_isFailure) {
        QColor color = toastThemeColor(ThemeColorName::toastFailureIndicator);
        // Multiplies the theme colour's own alpha instead of replacing it, so a translucent colour
        // stays proportionally lighter: an alpha of 0.8 becomes 0.28.
        color.setAlphaF(color.alphaF() * 0.35);
        return color;
    }
    return toastPaletteColor(ColorToken::border);
}

void ToastBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel pen inside the widget. At a width of 320 the path
    // runs from 0.5 to 319.5 and the stroke covers 0 to 320; without the inset its outer half
    // would be cut off at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, toastPaletteColor(ColorToken::surface));
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(shape);
}

// MARK: icon

ToastIcon::ToastIcon(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    // Mouse events pass through the icon to the widget beneath it, so it does not get in the way
    // of hover or clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ToastIcon::~ToastIcon() = default;

// Setting the same style again does nothing, so a re-render that keeps the style neither restarts
// the rotation nor replays the pop. m_style is replaced before updateState runs because that
// method switches on the new value and needs the old one only to decide on the pop.
void ToastIcon::setStyle(Toast::Style style)
{
    if (style == m_style)
        return;
    const Toast::Style previous = std::exchange(m_style, style);
    updateState(previous);
}

void ToastIcon::spin()
{
    // One turn a second for an hour per animation; a toast that spins longer starts another.
    constexpr double length = 3600;
    QPointer<ToastIcon> self(this);
    // t runs from 0 to 1 over the whole hour, so t * length is the elapsed seconds and fmod keeps
    // the part within the current turn. At 0.25 seconds the angle is -90; negative angles turn the
    // painter counterclockwise.
    m_rotation = Animator::run({.duration = length, .context = this, .step = [self](qreal t) {
                                    if (!self)
                                        return;
                                    // Under reduced motion the icon stands upright and asks for
                                    // no frames.
                                    const double angle = Motion::isReduced() ? 0.0 : -360.0 * std::fmod(t * length, 1.0);
                                    // Repaints only when the angle changed, which is what lets the
                                    // constant zero under reduced motion go without frames.
                                    if (angle != self->m_angle) {
                                        self->m_angle = angle;
                                        self->update();
                                    }
                                },
                                .completion = [self](bool finished) {
                                    // Only an animation that ran its full length is followed by
                                    // another; a stopped one is not. The restart is put off
                                    // through the scheduler, and m_rotation is checked again at
                                    // that point because a result style may have cleared it in
                                    // between.
                                    if (self && finished)
                                        Scheduler::shared().schedule(0, [self] {
                                            if (self && self->m_rotation)
                                                self->spin();
                                        }, self);
                                }});
}

// Turns a style change into what paintEvent draws: the ring while animating, the mark once there
// is a result. It relies on m_style already holding the new style.
void ToastIcon::updateState(Toast::Style previous)
{
    switch (m_style) {
    // Pending leaves the ring, the mark and any running rotation as they were and asks for no
    // repaint.
    case Toast::Style::pending:
        return;
    case Toast::Style::animate:
        m_ringVisible = true;
        m_markVisible = false;
        // A rotation that is already running is kept, so two of them never drive m_angle at once.
        if (!m_rotation)
            spin();
        break;
    case Toast::Style::success:
    case Toast::Style::failure:
    case Toast::Style::info: {
        m_tinted = true;
        // m_rotation is emptied before the stop, so a completion or a restart already scheduled
        // finds no rotation and does not call spin again.
        if (auto rotation = std::exchange(m_rotation, nullptr))
            rotation->stop();
        m_angle = 0;
        m_ringVisible = false;
        m_markVisible = true;
        // The mark pops in only when it takes over from the spinning ring. A toast that starts out
        // with a result shows its mark at full size at once.
        if (previous == Toast::Style::animate) {
            QPointer<ToastIcon> self(this);
            m_markScale = 0.2;
            m_pop = Animator::run({.duration = 0.3, .easing = QEasingCurve::OutCubic, .context = this,
                                   .step = [self](qreal t) {
                                       if (self) {
                                           // Grows from 0.2 to 1.0: at t = 0.5 the scale is 0.6,
                                           // so the 16-pixel mark is 9.6 pixels wide.
                                           self->m_markScale = 0.2 + 0.8 * t;
                                           self->update();
                                       }
                                   }, .reducible = true});
        } else {
            m_markScale = 1.0;
        }
        break;
    }
    }
    update();
}

void ToastIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_ringVisible) {
        painter.save();
        // Rotates about the centre of the box. The save and restore around this block keep the
        // rotation away from the mark, which is drawn later with the same painter.
        painter.translate(box.center());
        painter.rotate(m_angle);
        painter.translate(-box.center());
        painter.setPen(QPen(toastThemeColor(ThemeColorName::quaternaryText), 1, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, so 0.375 * 360 * 16 = 2160 is an arc of 135
        // degrees. The second arc starts at 180 degrees, which leaves two opposite arcs with
        // 45-degree gaps between them.
        painter.drawArc(box, 0, int(0.375 * 360 * 16));
        painter.setPen(QPen(toastThemeColor(ThemeColorName::text), 1, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(box, int(0.5 * 360 * 16), int(0.375 * 360 * 16));
        painter.restore();
    }
    if (!m_markVisible)
        return;
    // Untinted, the mark keeps the colour it is drawn in.
    std::optional<QColor> tint;
    // m_tinted is set by the first result style. Success and failure have their own indicator
    // colours; any other style, info among them, uses the text colour.
    if (m_tinted) {
        switch (m_style) {
        case Toast::Style::success:
            tint = toastThemeColor(ThemeColorName::toastSuccessIndicator);
            break;
        case Toast::Style::failure:
            tint = toastThemeColor(ThemeColorName::toastFailureIndicator);
            break;
        default:
            tint = toastThemeColor(ThemeColorName::text);
            break;
        }
    }
    const QImage mark = NSImage::named("toast-indicator-40");
    if (mark.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales about the centre of the widget, so the pop grows outwards in all directions instead
    // of from the top left corner.
    painter.translate(QRectF(rect()).center());
    painter.scale(m_markScale, m_markScale);
    painter.translate(-QRectF(rect()).center());
    painter.drawImage(QRectF(rect()), tint ? NSImage::tinted(mark, *tint) : mark);
}

// MARK: timer bar

ToastTimerBar::ToastTimerBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ToastTimerBar::~ToastTimerBar() = default;

// Clears both track and fill, leaving the row blank. The row keeps its fixed height of two pixels,
// so the toast does not change size when the bar goes idle.
void ToastTimerBar::setIdle()
{
    m_mode = Mode::idle;
    m_countdown.reset();
    m_trackVisible = false;
    m_fillVisible = false;
    update();
}

void ToastTimerBar::setProgress(double fraction)
{
    m_mode = Mode::progress;
    // Out-of-range input is limited here, so callers can pass raw progress: 1.3 fills the bar and
    // -0.2 leaves it empty.
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_countdown.reset();
    m_trackVisible = true;
    m_fillVisible = true;
    update();
}

// Shows a fill that shrinks from full width to nothing over the duration, without the track behind
// it. Calling it again starts over from full width, with the new animation replacing the handle of
// the old one.
void ToastTimerBar::startCountdown(double duration)
{
    m_mode = Mode::countdown;
    m_trackVisible = false;
    m_fillVisible = true;
    m_countdownScale = 1;
    QPointer<ToastTimerBar> self(this);
    m_countdown = Animator::run({.duration = duration, .context = this, .step = [self](qreal t) {
                                     if (self) {
                                         // The remaining share of the time: at t = 0.25 three
                                         // quarters of the bar are left. The value is read only in
                                         // countdown mode, so a late step has no effect on a
                                         // progress or idle bar.
                                         self->m_countdownScale = 1 - t;
                                         self->update();
                                     }
                                 }});
    update();
}

// Width of the fill as a share of the bar, taken from the source that belongs to the mode: the set
// fraction for progress, the remaining share for a countdown, zero when idle or hidden.
qreal ToastTimerBar::fillFraction() const
{
    if (!m_fillVisible)
        return 0;
    return m_mode == Mode::progress ? m_fraction : m_mode == Mode::countdown ? m_countdownScale : 0;
}

void ToastTimerBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (QWidget *card = parentWidget()) {
        // The card's contents are clipped to its rounded corners.
        QPainterPath corners;
        // The clip is the card's outline moved into the bar's own coordinates by subtracting the
        // bar's position. This needs the bar to be a direct child of the card, which render
        // ensures by adding it to the background's layout.
        corners.addRoundedRect(QRectF(card->rect()).translated(-QPointF(pos())), 10, 10);
        painter.setClipPath(corners);
    }
    // The bar is 1.5 points high along the bottom edge of its two-pixel row.
    const QRectF bar(0, height() - 1.5, width(), 1.5);
    if (m_trackVisible)
        painter.fillRect(bar, toastPaletteColor(ColorToken::borderSubtle));
    if (m_fillVisible)
        painter.fillRect(QRectF(bar.topLeft(), QSizeF(bar.width() * fillFraction(), bar.height())), toastPaletteColor(ColorToken::accent));
}

// MARK: buttons

ToastButton::ToastButton(QWidget *parent, bool isClose)
    : QAbstractButton(parent), m_isClose(isClose)
{
    setCursor(Qt::PointingHandCursor);
    // Clicking a toast button must not pull keyboard focus away from what the user is working in.
    setFocusPolicy(Qt::NoFocus);
    if (isClose)
        setFixedSize(12, 12);
    // The click goes to whatever run holds at that moment, so the handler can be replaced between
    // renders without reconnecting; an empty one is ignored.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (run)
            run();
    });
}

QSize ToastButton::sizeHint() const
{
    if (m_isClose)
        return QSize(12, 12);
    const QFontMetrics metrics(Theme::currentFont(fontStyle, true));
    // Two spare pixels beyond the measured text, in the same font that paintEvent uses. A change
    // to the font in one place has to be made in the other, or the text gets cut off.
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height());
}

void ToastButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_isClose) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 12, 12),
                          NSImage::tinted(NSImage::named("multiply-16"), toastThemeColor(ThemeColorName::tertiaryText)));
        return;
    }
    painter.setFont(Theme::currentFont(fontStyle, true));
    // The colours are functions called at paint time. A button without one falls back to the
    // widget palette's button text colour.
    const std::function<QColor()> &colour = isDown() ? pressedColor : titleColor;
    painter.setPen(colour ? colour() : palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// MARK: view controller

ToastViewController::ToastViewController(std::optional<qreal> width, QObject *parent)
    : ViewController(parent), m_width(width)
{
}

ToastViewController::~ToastViewController() = default;

void ToastViewController::loadView()
{
    auto *background = new ToastBackgroundView();
    // Without tracking, Qt sends move events only while a button is held down, and the event
    // filter could not follow a hovering pointer.
    background->setMouseTracking(true);
    background->installEventFilter(this);
    if (m_width)
        background->setFixedWidth(int(*m_width));
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The icon, the close button and the bar start without a parent. They are made once, and each
    // render places them into the fresh layout, which is how the icon can animate from one style
    // to the next.
    m_iconView = new ToastIcon();
    m_closeButton = new ToastButton(nullptr, true);
    m_timerBar = new ToastTimerBar();
    setView(background);
}

ToastBackgroundView *ToastViewController::backgroundView()
{
    return static_cast<ToastBackgroundView *>(view());
}

// Emits the signal on every call, even when the value is the same. updateMouseInside therefore
// compares first, while the event filter passes each event on.
void ToastViewController::setMouseInside(bool inside)
{
    m_isMouseInside = inside;
    Q_EMIT isMouseInsideChanged();
}

void ToastViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    updateMouseInside();
}

void ToastViewController::updateMouseInside()
{
    // A toast that appears or slides in under a resting pointer has the pointer inside: no move
    // or enter event needs to come to say so.
    if (!isViewLoaded() || !view()->isVisible())
        return;
    const bool inside = view()->rect().contains(view()->mapFromGlobal(QCursor::pos()));
    if (inside != m_isMouseInside)
        setMouseInside(inside);
}

bool ToastViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (isViewLoaded() && watched == view()) {
        switch (event->type()) {
        case QEvent::Enter:
            setMouseInside(true);
            break;
        case QEvent::Leave:
            setMouseInside(false);
            break;
        case QEvent::MouseMove:
            // While a mouse button is held, the view keeps receiving moves from outside its
            // bounds, so the position has to be tested; a move alone does not prove that the
            // pointer is inside.
            setMouseInside(view()->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()));
            break;
        default:
            break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

qreal ToastViewController::windowOpacity() const
{
    return m_opacity;
}

void ToastViewController::setWindowOpacity(qreal opacity)
{
    // The value is kept even before the view is loaded or put into a window, so windowOpacity and
    // animateHide have a start value to work from.
    m_opacity = opacity;
    if (isViewLoaded())
        if (QWidget *window = const_cast<ToastViewController *>(this)->view()->window(); window != view())
            window->setWindowOpacity(opacity);
}

// Fades from the current opacity, not from 1, so a hide that begins half-faded does not jump: from
// 0.8, the midpoint is 0.4. An interrupted fade does not call the completion.
void ToastViewController::animateHide(double duration, std::function<void()> completion)
{
    QPointer<ToastViewController> self(this);
    const qreal start = m_opacity;
    m_fade = Animator::run({.duration = duration, .context = this,
                            .step = [self, start](qreal t) {
                                if (self)
                                    self->setWindowOpacity(start * (1 - t));
                            },
                            .completion = [self, completion](bool finished) {
                                if (!finished)
                                    return;
                                // The completion runs while the window is still transparent, and
                                // only then does the opacity go back to 1 for the next use; the
                                // other way round the toast could flash up before it is gone. The
                                // completion may destroy the controller, so self is checked again
                                // afterwards.
                                if (completion)
                                    completion();
                                if (self)
                                    self->setWindowOpacity(1);
                            }, .reducible = true});
}

void ToastViewController::restoreAlpha()
{
    // The member is emptied before the handle is released, so code that runs during the release
    // sees no fade in progress. The opacity is set last and so overrides the value the fade had
    // reached.
    if (auto fade = std::exchange(m_fade, nullptr))
        fade.reset();
    setWindowOpacity(1);
}

// Chooses what the bar shows. Progress takes precedence over a countdown; without seconds a
// running countdown is cleared, and a bar in another mode is left as it is.
void ToastViewController::updateCountdown(std::optional<double> seconds)
{
    // Called for its effect: loadView creates m_timerBar, which is used below.
    view();
    const auto toast = currentToast();
    if (toast && toast->progress()) {
        m_timerBar->setProgress(*toast->progress());
        return;
    }
    if (!seconds) {
        if (m_timerBar->mode() == ToastTimerBar::Mode::countdown)
            m_timerBar->setIdle();
        return;
    }
    m_timerBar->startCountdown(*seconds);
}

// Updates a shown toast in place, without a render. False means that nothing was changed, because
// there is no value or no percent label; only layoutPill makes that label, so a card gives false.
bool ToastViewController::updateProgress(std::optional<double> progress)
{
    if (!progress || !m_percentLabel)
        return false;
    // The conversion to int drops the fraction, so 0.456 reads 45% and 100% appears only when
    // progress is complete. layoutPill formats its first value the same way; the two have to agree
    // or the number would jump.
    m_percentLabel->setText(QStringLiteral("%1%").arg(int(std::clamp(*progress, 0.0, 1.0) * 100)));
    m_timerBar->setProgress(*progress);
    return true;
}

// A pill has nothing but its title to show as text, so a missing or empty one is logged as an
// error and replaced by a symbol instead of leaving the row blank.
QString ToastViewController::pillTitle(const Toast &toast)
{
    if (toast.title() && !toast.title()->isEmpty())
        return *toast.title();
    Log::error("Trying to show toast without title and message!", {.domain = Log::Domain::ui});
    return QString::fromUtf8("\U0001F96A");
}

namespace {

// A one-line title that gives way at its end ("…") when the row is short of room.
class ToastElidingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A minimum width of zero lets the row squeeze the title below its text width; with QLabel's
    // own hint, a long title would push the other items out instead of being elided.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// Widgets put into the layout of a view on screen are shown by Qt only on the next turn of the
// event loop, and until then the layout measures without them. The presentations place the panel
// by that measure at once, so a toast re-rendered while shown was placed by a size of almost
// nothing and then grew from that spot (its corner where its other corner belongs): the new
// widgets are shown now, except those hidden on purpose.
void showRenderedToastWidgets(QWidget *root)
{
    // Qt sets the explicit show/hide attribute when code shows or hides a widget, so a hidden
    // child without it has simply not been shown yet. Child windows are left out because showing
    // them would open them on screen.
    for (QWidget *child : root->findChildren<QWidget *>())
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide) && !child->isWindow())
            child->show();
}

} // namespace

// Makes a label without a parent; it gets its owner when it is added to a layout that belongs to a
// widget.
QLabel *ToastViewController::makeLabel(const QString &text, ThemeFontStyleName font, ThemeColorName color, bool eliding)
{
    QLabel *label = eliding ? new ToastElidingLabel() : new QLabel();
    // Titles and messages carry server errors and file names: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Font and colour follow theme and text-size changes while the toast is up.
    Theme::Proxy<QLabel>::proxy(label)->onThemeChange([font, color](QLabel &themed) {
        themed.setFont(Theme::currentFont(font, true));
        QPalette palette = themed.palette();
        palette.setColor(QPalette::WindowText, toastThemeColor(color));
        themed.setPalette(palette);
    });
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Empties the background for the next render. The order matters: deleting m_content deletes its
// children too, so the widgets to be kept must be detached first.
void ToastViewController::clearLayout()
{
    QLayout *layout = view()->layout();
    // The icon, the close button and the bar are kept for the next layout.
    for (QWidget *kept : {static_cast<QWidget *>(m_iconView), static_cast<QWidget *>(m_closeButton),
                          static_cast<QWidget *>(m_timerBar)})
        if (kept)
            kept->setParent(nullptr);
    if (m_content)
        delete m_content;
    // Deleting a layout item does not delete the widget it refers to; this only removes what is
    // left of the old arrangement.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    // These labels and the action buttons were deleted along with the content, so the pointers are
    // dropped. updateProgress uses the null percent label as its sign that there is nothing to
    // update.
    m_titleLabel = nullptr;
    m_messageLabel = nullptr;
    m_percentLabel = nullptr;
    m_actionButtons.clear();
}

// Rebuilds the toast's contents from scratch and ends with a final size, so the caller can place
// the panel right away. It can be called repeatedly on the same view.
void ToastViewController::render(const std::shared_ptr<Toast> &toast)
{
    view();
    ++m_renderCount;
    m_currentToast = toast;
    clearLayout();
    // An empty message counts as none, so such a toast becomes a pill.
    const bool hasMessage = toast->message() && !toast->message()->isEmpty();
    auto *background = backgroundView();
    if (!m_width) {
        // setFixedWidth from an earlier render set both limits; without this reset, a plain pill
        // that follows a card would keep the old minimum of 360.
        background->setMinimumWidth(0);
        background->setMaximumWidth(QWIDGETSIZE_MAX);
        // Without a width given at construction, a card is 360 wide, and a pill with progress, an
        // action or a failure is 320. Any other pill fits its title, up to 320.
        if (hasMessage)
            background->setFixedWidth(360);
        else if (toast->progress() || toast->primaryAction() || toast->secondaryAction() || toast->style() == Toast::Style::failure)
            background->setFixedWidth(320);
        else
            background->setMaximumWidth(320);
    }
    if (hasMessage)
        layoutCard(*toast);
    else
        layoutPill(*toast);
    background->setFailure(toast->style() == Toast::Style::failure);
    // Added after the content, so the bar is the bottom row of the card.
    static_cast<QVBoxLayout *>(background->layout())->addWidget(m_timerBar);
    m_timerBar->show();
    if (toast->progress())
        m_timerBar->setProgress(*toast->progress());
    if (background->isVisible())
        showRenderedToastWidgets(background);
    // Forces the layout to be computed now instead of on the next turn of the event loop, so that
    // adjustSize works with the new contents.
    background->layout()->activate();
    background->adjustSize();
}

QWidget *ToastViewController::makeRepeatBadge(int count)
{
    auto *badge = new QWidget();
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setObjectName(QStringLiteral("toastBadge"));
    Theme::Proxy<QWidget>::proxy(badge)->onThemeChange([](QWidget &themed) {
        const QColor fill = toastThemeColor(ThemeColorName::controlBackground);
        // The selector by object name keeps the background and the rounded corners on the badge; a
        // bare rule would also reach the label inside it.
        themed.setStyleSheet(QStringLiteral("#toastBadge { background: rgba(%1,%2,%3,%4); border-radius: 5px; }")
                                     .arg(fill.red())
                                     .arg(fill.green())
                                     .arg(fill.blue())
                                     .arg(fill.alphaF()));
    });
    auto *layout = new QHBoxLayout(badge);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(makeLabel(QString::fromUtf8("\u00D7") + QString::number(count), ThemeFontStyleName::semiboldTextTiny,
                                ThemeColorName::secondaryText));
    // The badge keeps the size of its text; the space left in a row goes to its neighbours.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// Makes a text button for one action. The primary look uses the accent colour, or the failure
// colour on a failed toast, with the same colour when pressed; the secondary look goes from muted
// to full text colour on press.
ToastButton *ToastViewController::makeActionButton(const Toast &toast, const Toast::Action &action, bool isPrimary)
{
    auto *button = new ToastButton(nullptr, false);
    button->setText(action.title.value_or(QString()));
    button->fontStyle = isPrimary ? ThemeFontStyleName::semiboldTextSmall : ThemeFontStyleName::mediumTextSmall;
    // Resolved when drawn, so the colours follow the theme and the palette.
    if (isPrimary && toast.style() == Toast::Style::failure) {
        button->titleColor = [] { return toastThemeColor(ThemeColorName::toastFailureIndicator); };
        button->pressedColor = button->titleColor;
    } else if (isPrimary) {
        button->titleColor = [] { return toastPaletteColor(ColorToken::accent); };
        button->pressedColor = button->titleColor;
    } else {
        button->titleColor = [] { return toastThemeColor(ThemeColorName::secondaryText); };
        button->pressedColor = [] { return toastThemeColor(ThemeColorName::text); };
    }
    Theme::Proxy<ToastButton>::proxy(button)->onThemeChange([](ToastButton &themed) {
        // A theme change can change the font and with it the size hint, so the layout is asked to
        // measure again before the repaint.
        themed.updateGeometry();
        themed.update();
    });
    if (action.shortcut)
        Tooltip::setTooltip(button, Tooltip(*action.shortcut));
    // A weak reference, so the button does not keep the toast alive. The toast must be owned by a
    // shared_ptr; otherwise the reference is empty and clicks do nothing.
    std::weak_ptr<Toast> weak = const_cast<Toast &>(toast).weak_from_this();
    // The action is captured by value, and the locked pointer keeps the toast alive while the
    // handler runs. An action without a handler does nothing at all here, not even close, unlike
    // the close button.
    button->run = [weak, action] {
        auto toast = weak.lock();
        if (!toast || !action.handler)
            return;
        action.handler(*toast, action);
        if (action.closesToastAutomatically)
            if (auto controller = toast->presentationController())
                controller->hide();
    };
    return button;
}

QList<ToastButton *> ToastViewController::makeActionButtons(const Toast &toast)
{
    QList<ToastButton *> buttons;
    if (toast.primaryAction())
        buttons.append(makeActionButton(toast, *toast.primaryAction(), true));
    if (toast.secondaryAction())
        buttons.append(makeActionButton(toast, *toast.secondaryAction(), !toast.primaryAction()));
    m_actionButtons = buttons;
    return buttons;
}

// The close button survives from one render to the next, so its tooltip and handler are both
// replaced here. Passing nullopt removes a tooltip left by an earlier action. A toast without its
// own close action uses the standard one.
void ToastViewController::configureCloseButton(const Toast &toast)
{
    const Toast::Action action = toast.closeAction().value_or(Toast::Action::close);
    Tooltip::setTooltip(m_closeButton, action.shortcut ? std::optional<Tooltip>(Tooltip(*action.shortcut)) : std::nullopt);
    std::weak_ptr<Toast> weak = const_cast<Toast &>(toast).weak_from_this();
    m_closeButton->run = [weak, action] {
        auto toast = weak.lock();
        if (!toast)
            return;
        // The handler is optional here: without one, the click can still hide the toast.
        if (action.handler)
            action.handler(*toast, action);
        if (action.closesToastAutomatically)
            if (auto controller = toast->presentationController())
                controller->hide();
    };
}

void ToastViewController::layoutPill(const Toast &toast)
{
    auto *content = new QWidget();
    content->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The timer bar below takes the other two pixels, which makes the whole pill 36 high. A change
    // to the bar's height has to be matched here.
    content->setFixedHeight(36 - 2);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    m_iconView->setStyle(toast.style());
    row->addWidget(m_iconView, 0, Qt::AlignVCenter);
    m_titleLabel = makeLabel(pillTitle(toast), ThemeFontStyleName::mediumText, ThemeColorName::text, true);
    m_titleLabel->setObjectName(QStringLiteral("toastTitle"));
    m_titleLabel->setMinimumWidth(0);
    m_titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The title is the only stretching item, so it takes the spare room and is the one to give way
    // when badge, percentage or buttons need space.
    row->addWidget(m_titleLabel, 1, Qt::AlignVCenter);
    if (toast.progress()) {
        m_percentLabel = makeLabel(QStringLiteral("%1%").arg(int(std::clamp(*toast.progress(), 0.0, 1.0) * 100)),
                                   ThemeFontStyleName::regularTextSmall, ThemeColorName::tertiaryText);
        m_percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width keeps the title and the buttons from shifting as the number grows from 9%
        // to 100%.
        m_percentLabel->setFixedWidth(36);
        row->addWidget(m_percentLabel, 0, Qt::AlignVCenter);
    }
    if (toast.repeatCount() > 1)
        row->addWidget(makeRepeatBadge(toast.repeatCount()), 0, Qt::AlignVCenter);
    for (ToastButton *button : makeActionButtons(toast))
        row->addWidget(button, 0, Qt::AlignVCenter);
    // In the pill only a failure gets a close button; for other styles it stays hidden and out of
    // the layout.
    if (toast.style() == Toast::Style::failure) {
        configureCloseButton(toast);
        row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
        m_closeButton->show();
    }
    m_content = content;
    static_cast<QVBoxLayout *>(view()->layout())->addWidget(content);
}

void ToastViewController::layoutCard(const Toast &toast)
{
    auto *content = new QWidget();
    auto *grid = new QHBoxLayout(content);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(0);
    m_iconView->setStyle(toast.style());
    auto *iconColumn = new QVBoxLayout();
    // One pixel of top margin lowers the icon against the first line of text, and the stretch
    // below holds it at the top of a tall card.
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(m_iconView);
    iconColumn->addStretch(1);
    grid->addLayout(iconColumn);
    grid->addSpacing(10);
    auto *column = new QVBoxLayout();
    column->setSpacing(8);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    // Wrapped labels get their width up front, so that their height follows from it: the text
    // column is what the card leaves after icon, close button, gaps and margins, at most 284.
    const int cardWidth = m_width ? int(*m_width) : 360;
    // The subtracted numbers are left margin, icon, gap, gap, close button and right margin. A
    // card of 360 leaves 290, limited to 284; a card of 320 leaves 250. These must follow any
    // change to the margins and spacings in this method.
    const int textWidth = std::min(284, cardWidth - 12 - 16 - 10 - 8 - 12 - 12);
    QWidget *badge = toast.repeatCount() > 1 ? makeRepeatBadge(toast.repeatCount()) : nullptr;
    m_titleLabel = makeLabel(toast.title().value_or(QString()), ThemeFontStyleName::semiboldTextSmall, ThemeColorName::text);
    m_titleLabel->setObjectName(QStringLiteral("toastTitle"));
    m_titleLabel->setWordWrap(true);
    // The badge shares the line with the title, so its width and the spacing of 8 come off first:
    // a badge 30 wide leaves 246 of 284.
    const int titleRoom = textWidth - (badge ? badge->sizeHint().width() + 8 : 0);
    // A short title is only as wide as its text, so the badge follows right after it. The extra
    // pixel keeps rounding from wrapping the last word.
    const int titleWidth = std::min(titleRoom, m_titleLabel->fontMetrics().horizontalAdvance(m_titleLabel->text()) + 1);
    m_titleLabel->setFixedWidth(std::max(0, titleWidth));
    // Wrapping needs a width of at least 1 to be measured, even when a narrow card leaves no room
    // for the title.
    m_titleLabel->setFixedHeight(m_titleLabel->heightForWidth(std::max(1, titleWidth)));
    titleLine->addWidget(m_titleLabel);
    if (badge)
        titleLine->addWidget(badge);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    m_messageLabel = makeLabel(*toast.message(), ThemeFontStyleName::regularTextSmall, ThemeColorName::secondaryText);
    m_messageLabel->setObjectName(QStringLiteral("toastMessage"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFixedWidth(textWidth);
    m_messageLabel->setFixedHeight(m_messageLabel->heightForWidth(textWidth));
    texts->addWidget(m_messageLabel);
    column->addLayout(texts);
    const QList<ToastButton *> buttons = makeActionButtons(toast);
    // The row is added only when there are buttons; an empty one would still cost the column its
    // spacing of 8.
    if (!buttons.isEmpty()) {
        auto *actions = new QHBoxLayout();
        actions->setSpacing(14);
        for (ToastButton *button : buttons)
            actions->addWidget(button);
        actions->addStretch(1);
        column->addLayout(actions);
    }
    grid->addLayout(column, 1);
    grid->addSpacing(8);
    // Unlike the pill, a card has a close button in every style.
    configureCloseButton(toast);
    auto *closeColumn = new QVBoxLayout();
    closeColumn->addWidget(m_closeButton);
    closeColumn->addStretch(1);
    grid->addLayout(closeColumn);
    m_closeButton->show();
    m_content = content;
    static_cast<QVBoxLayout *>(view()->layout())->addWidget(content);
}

} // namespace murvane::ui
