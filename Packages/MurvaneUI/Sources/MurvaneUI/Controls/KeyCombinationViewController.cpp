// Key caps, the hot-key field and the recorder.
#include "MurvaneUI/Controls/KeyCombinationViewController.h"

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace murvane {

// Key cap ---------------------------------------------------------------------------------------

KeyCapView::KeyCapView(QString text, ThemeColorName foreground, ThemeColorName background, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_foreground(std::move(foreground)), m_background(std::move(background))
{
    // The layout gives the cap exactly its sizeHint, so caps don't stretch to fill the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyCapView::capFont() const
{
    return Theme::currentFont(ThemeFontStyleName::mediumTextSmall, true);
}

QSize KeyCapView::sizeHint() const
{
    const QFontMetricsF metrics(capFont());
    // An advance of 7.2 gives 8 + 12 = 20 and is raised to 24, so one-letter caps share a width.
    // The 10 in the height is what paintEvent takes off again: 2 points outside the plate and 3
    // inside it, at top and bottom.
    return QSize(int(std::max(std::ceil(metrics.horizontalAdvance(m_text)) + 12, 24.0)), int(std::ceil(metrics.lineSpacing() + 10)));
}

void KeyCapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    QPainterPath plate;
    plate.addRoundedRect(box, 4, 4);
    // The cap keeps colour names and looks the colours up at each paint, so a repaint is enough
    // after a theme change.
    painter.fillPath(plate, Theme::current().color(m_background).wrappedColor());
    painter.setFont(capFont());
    painter.setPen(Theme::current().color(m_foreground).wrappedColor());
    painter.drawText(box.adjusted(0, 3, 0, -3), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// Hot-key field ---------------------------------------------------------------------------------

namespace {

constexpr double keyFieldClearWidth = 33; // the separator and the 32-point clear icon

} // namespace

KeyCombinationButton::KeyCombinationButton(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(280, 32);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // A repaint is enough here because paintEvent reads the colours and the font from the current
    // theme.
    Theme::Proxy<KeyCombinationButton>::proxy(this)->onThemeChange([](KeyCombinationButton &field) { field.update(); });
}

void KeyCombinationButton::setKeyCombination(std::optional<KeyCombination> combination)
{
    m_keyCombination = std::move(combination);
    update();
}

void KeyCombinationButton::setDimming(bool dimming)
{
    m_isDimming = dimming;
    update();
}

void KeyCombinationButton::setClickHandler(std::function<void()> handler)
{
    m_clickHandler = std::move(handler);
    update();
}

void KeyCombinationButton::setClearHandler(std::function<void()> handler)
{
    m_clearHandler = std::move(handler);
    update();
}

void KeyCombinationButton::setAllowsFocusedState(bool allows)
{
    m_allowsFocusedState = allows;
    // Without the focused state the field also leaves the tab order, and a click no longer focuses
    // it in mousePressEvent.
    setFocusPolicy(allows ? Qt::StrongFocus : Qt::NoFocus);
}

QString KeyCombinationButton::title() const
{
    return m_keyCombination ? m_keyCombination->displayString() : QStringLiteral("Record");
}

QRectF KeyCombinationButton::clearAreaRect() const
{
    // The empty rectangle contains no point, so hit tests against it fail when there is nothing to
    // clear.
    if (!hasClearArea())
        return {};
    // At the fixed width of 280 this is x from 247 to 280, or from 0 to 33 in a right-to-left
    // layout.
    return layoutDirection() == Qt::RightToLeft ? QRectF(0, 0, keyFieldClearWidth, height())
                                                : QRectF(width() - keyFieldClearWidth, 0, keyFieldClearWidth, height());
}

// With a clear area only that area has a tooltip; the replace text is for a field that has a
// combination but no clear area.
QString KeyCombinationButton::tooltipAt(const QPoint &point) const
{
    if (m_isDimming)
        return {};
    if (hasClearArea() && clearAreaRect().contains(point))
        return QStringLiteral("Remove this hotkey");
    if (hasClearArea())
        return {};
    return m_keyCombination ? QStringLiteral("Replace this hotkey") : QStringLiteral("Record a new hotkey");
}

bool KeyCombinationButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The text depends on where the pointer is, so it is set just before QWidget::event shows
        // the tooltip.
        setToolTip(tooltipAt(help->pos()));
    }
    return QWidget::event(event);
}

void KeyCombinationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::current();
    QPainterPath whole;
    whole.addRoundedRect(rect(), 6, 6);
    painter.fillPath(whole, theme.color(ThemeColorName::controlBackground).wrappedColor());
    const QRectF clear = clearAreaRect();
    const QColor pressed = theme.color(ThemeColorName::separator).wrappedColor();
    // The clip keeps the square pressed fill inside the rounded corners; restore lifts it before
    // the title is drawn.
    painter.save();
    painter.setClipPath(whole);
    if (m_isClearPressed)
        painter.fillRect(clear, pressed);
    else if (m_isPressed)
        painter.fillRect(hasClearArea() ? QRectF(rect()).adjusted(0, 0, -keyFieldClearWidth, 0) : QRectF(rect()), pressed);
    painter.restore();

    QRectF titleArea = rect();
    if (hasClearArea()) {
        titleArea.setWidth(width() - keyFieldClearWidth);
        painter.fillRect(QRectF(titleArea.right(), 0, 1, height()), theme.color(ThemeColorName::separator).wrappedColor());
        const QColor cross = theme.color(m_isDimming ? ThemeColorName::quaternaryText : ThemeColorName::secondaryText).wrappedColor();
        painter.setPen(QPen(cross, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = clear.center();
        painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        painter.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    }
    painter.setFont(Theme::currentFont(ThemeFontStyleName::mediumText, true));
    painter.setPen(theme.color(m_isDimming ? ThemeColorName::tertiaryText : ThemeColorName::text).wrappedColor());
    // Leaves 8 points free beside the text: with a clear area the title gets 280 - 33 - 8 = 239
    // points before it is cut with an ellipsis.
    const QString shown = painter.fontMetrics().elidedText(title(), Qt::ElideRight, int(titleArea.width()) - 8);
    painter.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (hasFocus() && m_allowsFocusedState) {
        // The 2-point line is centred on the edge, and the clip removes its outer half, leaving a
        // 1-point ring inside the field.
        painter.setClipPath(whole);
        painter.strokePath(whole, QPen(theme.color(ThemeColorName::text).wrappedColor(), 2));
    }
}

void KeyCombinationButton::mousePressEvent(QMouseEvent *event)
{
    if (m_allowsFocusedState)
        setFocus(Qt::MouseFocusReason);
    // The part where the press began decides what mouseMoveEvent highlights and which handler
    // mouseReleaseEvent may call.
    m_pressStartedInClear = hasClearArea() && clearAreaRect().contains(event->position());
    m_isClearPressed = m_pressStartedInClear;
    m_isPressed = !m_pressStartedInClear;
    update();
}

void KeyCombinationButton::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging out of the part where the press began drops the highlight, and dragging back
    // restores it.
    const bool inClear = hasClearArea() && clearAreaRect().contains(event->position());
    if (m_pressStartedInClear)
        m_isClearPressed = inClear;
    else
        m_isPressed = rect().contains(event->position().toPoint());
    update();
}

void KeyCombinationButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inClear = hasClearArea() && clearAreaRect().contains(event->position());
    const bool inside = rect().contains(event->position().toPoint());
    // The pressed state is reset before a handler runs, and no member is touched after the handler
    // returns.
    m_isPressed = m_isClearPressed = false;
    update();
    // Clearing needs both press and release inside the clear area. A press begun elsewhere counts
    // as a click when released anywhere in the field, and one begun in the clear area and released
    // outside it does nothing.
    if (m_pressStartedInClear && inClear) {
        if (m_clearHandler)
            m_clearHandler();
    } else if (!m_pressStartedInClear && inside && m_clickHandler) {
        m_clickHandler();
    }
}

void KeyCombinationButton::keyPressEvent(QKeyEvent *event)
{
    const auto combination = KeyCombination::fromEvent(*event);
    // Only bare keys act on the field; with a modifier the press goes on to QWidget.
    if (combination && combination->modifierKeys.isEmpty()) {
        if ((*combination == KeyCombination::space() || *combination == KeyCombination::returnKey()) && m_clickHandler) {
            m_clickHandler();
            return;
        }
        // With no combination to remove, the key falls through to the base class.
        if (*combination == KeyCombination::deleteKey() && m_keyCombination && m_clearHandler) {
            m_clearHandler();
            return;
        }
    }
    // The base class ignores the event, so that the parent widget can handle it.
    QWidget::keyPressEvent(event);
}

// Recorder --------------------------------------------------------------------------------------

std::optional<QString> menuItemTitleUsing(const KeyCombination &combination)
{
    // A key without a Qt key code cannot be compared with action shortcuts, so it counts as
    // unused.
    const auto key = combination.keyEquivalent.qtKey();
    if (!key)
        return std::nullopt;
    // A sequence of one key press. Shortcuts are compared whole, so an action bound to two presses
    // in a row does not match on its first.
    const QKeySequence wanted(QKeyCombination(combination.modifierKeys.qtModifiers(), *key));
    // Menus are widgets holding their actions, so this reaches menu items as well as actions added
    // to other widgets. The first match gives the title.
    for (QWidget *widget : QApplication::allWidgets()) {
        for (QAction *action : widget->actions()) {
            // The title loses its mnemonic marks: "&File" becomes "File", and "Cut && Paste"
            // becomes "Cut & Paste".
            if (action->shortcuts().contains(wanted))
                return QString(action->text()).remove(QRegularExpression(QStringLiteral("&(?!&)"))).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
    }
    return std::nullopt;
}

KeyCombinationViewController::KeyCombinationViewController(std::function<void(std::optional<KeyCombination>)> completion, QWidget *parent)
    : QWidget(parent), m_completion(std::move(completion))
{
    setFixedWidth(248);
    setFocusPolicy(Qt::StrongFocus);
    // The callback may outlive the recorder; the guarded pointer turns to null when the recorder
    // is deleted.
    QPointer<KeyCombinationViewController> self(this);
    m_closeButton = UIFactory::closeButton(ThemeColorName::tertiaryText, 12, [self] {
        if (self)
            self->cancel();
    });
    // The button stays outside the layout: showEvent places it in the corner, and raise() below
    // keeps it above the layout's widgets.
    m_closeButton->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    m_caps = new QHBoxLayout;
    m_caps->setSpacing(4);
    column->addLayout(m_caps);
    m_caps->setAlignment(Qt::AlignHCenter);
    // This label is kept for the recorder's whole life; updateContent takes it out of the row and
    // puts it back, while the caps are made anew.
    m_placeholderLabel = UIFactory::label({.fontStyleName = ThemeFontStyleName::regularTextSmall, .textColorName = ThemeColorName::quaternaryText});
    m_placeholderLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_messageLabel = UIFactory::label({.fontStyleName = ThemeFontStyleName::regularTextSmall, .textColorName = ThemeColorName::text,
                                       .isMultiline = true, .alignment = Qt::AlignHCenter});
    m_messageLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    column->addWidget(m_messageLabel);
    // Needs the cap row and both labels, so it comes after they are made.
    updateContent();
    m_closeButton->raise();
}

KeyCombinationViewController::~KeyCombinationViewController()
{
    // Ends a recording still running, so the application does not keep the filter and the end
    // notification is posted.
    setMonitoringEvents(false);
}

void KeyCombinationViewController::setMonitoringEvents(bool monitoring)
{
    // Hiding, cancelling, accepting and destroying all switch monitoring off; this check makes one
    // start notification pair with one end notification.
    if (monitoring == m_isMonitoringEvents)
        return;
    m_isMonitoringEvents = monitoring;
    if (monitoring) {
        // A filter on the application sees key events before the widgets they are meant for,
        // wherever the focus is.
        qApp->installEventFilter(this);
        NotificationCenter::defaultCenter().post(QStringLiteral("keyRecorderDidStartRecording"), this);
    } else {
        qApp->removeEventFilter(this);
        NotificationCenter::defaultCenter().post(QStringLiteral("keyRecorderDidEndRecording"), this);
    }
}

void KeyCombinationViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed here rather than in the constructor, with its right edge 8 points from the
    // recorder's.
    m_closeButton->move(width() - 8 - m_closeButton->width(), 8);
    setMonitoringEvents(true);
}

void KeyCombinationViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setMonitoringEvents(false);
}

bool KeyCombinationViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the press as an ordinary key event, which the
        // branch below then records.
        event->accept(); // no shortcut fires while recording
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Qt delivers one key event to several objects (widget, then parents); take it once.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() != QApplication::activeWindow()
            && QApplication::activeWindow())
            return true;
        handle(static_cast<QKeyEvent &>(*event));
        // The event stops here, so the focused widget does not also act on the key being recorded.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Ctrl counts as command and Meta or Super as control, while Alt and AltGr are both option. A key
// that gives nothing here is treated by handle as the main key of a combination.
std::optional<ModifierKeys> recorderModifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control: return ModifierKeys::command;
    case Qt::Key_Shift: return ModifierKeys::shift;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return ModifierKeys::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return ModifierKeys::control;
    default: return std::nullopt;
    }
}

} // namespace

bool KeyCombinationViewController::handle(const QKeyEvent &event)
{
    const auto modifierKey = recorderModifierOfKey(event.key());
    const bool isRelease = event.type() == QEvent::KeyRelease;
    // Releases of any key and presses of modifier keys only change which modifiers are shown;
    // validation starts with the press of another key.
    if (isRelease || modifierKey) {
        if (event.isAutoRepeat())
            return true;
        // The modifiers held once this event is through (X reports those held before it).
        ModifierKeys held = NSEvent::modifierKeys(event);
        // With Ctrl down, pressing Shift reports command alone, and adding shift gives both.
        // Releasing Ctrl then still reports both, and masking command out leaves shift.
        if (modifierKey)
            held = isRelease ? ModifierKeys(held.rawValue & ~modifierKey->rawValue) : held | *modifierKey;
        m_heldModifiers = held;
        if (const auto *error = std::get_if<Error>(&m_state)) {
            // A refusal 0.3 seconds old stays for the remaining 1.7; from 2 seconds on the state
            // changes at once.
            const double elapsed = std::abs(error->date.msecsTo(Clock::shared().now()) / 1000.0);
            if (elapsed < 2) {
                // Keeps the refusal readable for 2 seconds; a newer state is left alone.
                const quint64 serial = error->serial;
                // The serial tells refusals apart: if a second one replaces the first before the
                // timer fires, the numbers differ and the second keeps its own time.
                QPointer<KeyCombinationViewController> self(this);
                DispatchQueue::runOnMain(2 - elapsed, [self, serial, held] {
                    if (!self)
                        return;
                    const auto *current = std::get_if<Error>(&self->m_state);
                    if (!current || current->serial != serial)
                        return;
                    self->setState(held.isEmpty() ? State(Empty{}) : State(Flags{held}));
                });
                return true;
            }
        }
        // Letting go of the accepted keys must not replace the success message.
        if (std::holds_alternative<Ready>(m_state))
            return true;
        // With no modifier left the recorder returns to its example; otherwise it shows the
        // modifiers held.
        setState(held.isEmpty() ? State(Empty{}) : State(Flags{held}));
        return true;
    }
    // Auto-repeat is dropped, or a held key would be validated again and again and each refusal
    // would restart its 2 seconds.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return true;
    const auto combination = KeyCombination::fromEvent(event);
    if (!combination)
        return true;
    handleKeyDown(combination->modifierKeys, combination->keyEquivalent);
    return true;
}

void KeyCombinationViewController::handleKeyDown(ModifierKeys modifiers, const KeyEquivalent &key)
{
    // An accepted combination is final; later keys can't replace it while its completion is
    // pending.
    if (std::holds_alternative<Ready>(m_state))
        return;
    const KeyCombination combination(modifiers, key);
    // These three cancel only in exactly this form; Escape with command, for example, goes on to
    // validation.
    if (combination == KeyCombination::escape() || combination == KeyCombination::tab() || combination == KeyCombination::shiftTab()) {
        cancel();
        return;
    }
    // The result is stored first because the pointer taken next must point into m_state, not into
    // a temporary.
    setState(validate(combination));
    if (const auto *ready = std::get_if<Ready>(&m_state)) {
        // Recording ends at acceptance, not at completion, so shortcuts work again while the
        // success message shows.
        setMonitoringEvents(false);
        // Copied because the timer runs after this pointer into m_state has gone out of use.
        const KeyCombination accepted = ready->combination;
        QPointer<KeyCombinationViewController> self(this);
        // The half second leaves the success message readable before the completion is told.
        DispatchQueue::runOnMain(0.5, [self, accepted] {
            if (self)
                self->complete(accepted);
        });
    }
}

void KeyCombinationViewController::cancel()
{
    // Monitoring stops first, so the completion runs with the filter removed and the end
    // notification posted.
    setMonitoringEvents(false);
    complete(std::nullopt);
}

void KeyCombinationViewController::complete(std::optional<KeyCombination> combination)
{
    // Once: a close click during the half second after an acceptance must not set the hot key too.
    if (m_completed)
        return;
    // Set before the call, so a completion that leads back to cancel() returns at the check above.
    m_completed = true;
    if (m_completion)
        m_completion(std::move(combination));
}

KeyCombinationViewController::State KeyCombinationViewController::validate(const KeyCombination &combination) const
{
    // The serial 0 is a placeholder; setState gives the error its number when it becomes the
    // current state.
    const auto refuse = [&](QString message) {
        return State(Error{combination, std::move(message), Clock::shared().now(), 0});
    };
    // The checks run in order and the first refusal wins. One modifier of any kind is enough here,
    // and function keys need none: F5 passes, K alone does not.
    if (combination.modifierKeys.isEmpty() && !combination.keyEquivalent.isFunctionKey())
        return refuse(QStringLiteral("At least one modifier should be included into a hotkey."));
    // An exact comparison: the same key with a further modifier is not reserved.
    if (combination == KeyCombination::commandK())
        return refuse(QStringLiteral("This combination is reserved for the Action Panel."));
    if (const auto title = menuItemTitleUsing(combination))
        return refuse(QStringLiteral("This hotkey is already used by the menu item \"") + *title + QStringLiteral("\"."));
    // A combination without a stored text could not be read back later, so it is refused before it
    // is offered as set.
    if (!combination.isStorable())
        return refuse(QStringLiteral("Cannot persist Keyboard Shortcut."));
    // The caller's own check is optional and comes last, so it sees only combinations that passed
    // the checks above.
    if (keyCombinationValidator) {
        if (const auto error = keyCombinationValidator(combination))
            return refuse(error->fullDescription());
    }
    return Ready{combination};
}

void KeyCombinationViewController::setState(State state)
{
    // Each refusal gets a new number, even for the same combination, so a timer started for an
    // earlier one leaves it alone.
    if (auto *error = std::get_if<Error>(&state))
        error->serial = ++m_errorSerial;
    m_state = std::move(state);
    // The caps, message and colours are all read from m_state, so the new state has to be stored
    // first.
    updateContent();
}

QStringList KeyCombinationViewController::keyCaps() const
{
    // The caps of an example combination, shown after the "e.g." placeholder until a key is
    // pressed.
    if (std::holds_alternative<Empty>(m_state))
        return KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::shift}, KeyEquivalent::space).displayComponents();
    if (const auto *flags = std::get_if<Flags>(&m_state)) {
        // Space only completes the combination, and its name comes last: shift alone gives
        // "Shift", "Space", and removing the last leaves "Shift".
        QStringList caps = KeyCombination(flags->modifiers, KeyEquivalent::space).displayComponents();
        caps.removeLast();
        return caps;
    }
    if (const auto *ready = std::get_if<Ready>(&m_state))
        return ready->combination.displayComponents();
    // Only Error is left here. A further state type would need its own case above, as std::get
    // throws when the variant holds another type.
    return std::get<Error>(m_state).combination.displayComponents();
}

QString KeyCombinationViewController::placeholder() const
{
    return std::holds_alternative<Empty>(m_state) ? QStringLiteral("e.g.") : QString();
}

QString KeyCombinationViewController::message() const
{
    if (std::holds_alternative<Ready>(m_state))
        return QStringLiteral("Your new hotkey is set!");
    if (const auto *error = std::get_if<Error>(&m_state))
        return error->message;
    // Empty and Flags share this message, as both still wait for the main key.
    return String::withEllipsis(QStringLiteral("Recording"));
}

ThemeColorName KeyCombinationViewController::messageColorName() const
{
    return std::holds_alternative<Error>(m_state) ? ThemeColorName::errorRedText : ThemeColorName::text;
}

void KeyCombinationViewController::updateContent()
{
    // takeAt hands the item over and returns null once the row is empty, which ends the loop.
    // Deleting an item does not delete its widget, so the caps are deleted separately.
    while (QLayoutItem *item = m_caps->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_placeholderLabel)
            widget->deleteLater();
        delete item;
    }
    // Gives the factory's label an owner even while it is out of the row.
    m_placeholderLabel->setParent(this);
    m_placeholderLabel->setVisible(!placeholder().isEmpty());
    if (!placeholder().isEmpty()) {
        m_placeholderLabel->setStringValue(placeholder());
        // The size is fixed from the hint, so it has to be taken after the text is set.
        m_placeholderLabel->setFixedSize(m_placeholderLabel->sizeHint());
        // Added before the caps, so it stands in front of them.
        m_caps->addWidget(m_placeholderLabel);
    }
    // The muted colours are for the example caps of the Empty state; each other state picks its
    // own pair below.
    ThemeColorName foreground = ThemeColorName::tertiaryText;
    ThemeColorName background = ThemeColorName::listHoverBackground;
    if (std::holds_alternative<Flags>(m_state)) {
        foreground = ThemeColorName::text;
        background = ThemeColorName::tokenBackground;
    } else if (std::holds_alternative<Ready>(m_state)) {
        foreground = ThemeColorName::successForeground;
        background = ThemeColorName::successBackground;
    } else if (std::holds_alternative<Error>(m_state)) {
        foreground = ThemeColorName::errorForeground;
        background = ThemeColorName::errorBackground;
    }
    // The caps are made without a parent; the layout makes them children of the recorder when they
    // are added.
    for (const QString &cap : keyCaps())
        m_caps->addWidget(new KeyCapView(cap, foreground, background));
    m_messageLabel->setStringValue(message());
    m_messageLabel->setTextColorName(messageColorName());
}

void KeyCombinationViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The recorder paints its whole background itself, with the theme's window colour read at each
    // paint.
    painter.fillRect(rect(), Theme::current().color(ThemeColorName::windowBackground).wrappedColor());
}

} // namespace murvane
