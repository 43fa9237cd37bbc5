// Alerts: the model, the card and the presentation over a window.
#include "MurvaneUI/Controls/Alert.h"

#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Extensions/ScreenAdditions.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/ThemedControls.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/SmallViews.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace murvane {

// Model -----------------------------------------------------------------------------------------

Alert::Action::Action(QString title, Style style, std::optional<KeyCombination> shortcut, std::function<void()> handler)
    : title(std::move(title)),
      handler(handler ? std::move(handler) : [] {}),
      textHandler([](const QString &) {}),
      style(style)
{
    // Without a shortcut the list stays absent rather than empty; configure tells the two apart
    // when it picks the title's weight.
    if (shortcut)
        shortcuts = QList<KeyCombination>{*shortcut};
}

std::shared_ptr<Alert::Action> Alert::Action::defaultAction(QString title, std::optional<KeyCombination> shortcut,
                                                            std::function<void()> handler)
{
    return std::make_shared<Action>(std::move(title), Style::defaultStyle, std::move(shortcut), std::move(handler));
}

std::shared_ptr<Alert::Action> Alert::Action::destructive(QString title, std::optional<KeyCombination> shortcut,
                                                          std::function<void()> handler)
{
    return std::make_shared<Action>(std::move(title), Style::destructive, std::move(shortcut), std::move(handler));
}

// The constructor takes one shortcut at most, so the pair is set afterwards. Escape stands first
// because configure shows only the first shortcut in the button's tooltip.
std::shared_ptr<Alert::Action> Alert::Action::cancel(QString title, std::function<void()> handler)
{
    auto action = std::make_shared<Action>(std::move(title), Style::cancel, std::nullopt, std::move(handler));
    action->shortcuts = QList<KeyCombination>{KeyCombination::escape(), KeyCombination::commandW()};
    return action;
}

std::shared_ptr<Alert::Action> Alert::Action::submit(QString title, std::optional<KeyCombination> shortcut,
                                                     std::function<void(const QString &)> textHandler)
{
    // The null handler becomes the constructor's empty closure, so a press can call both closures
    // without testing either.
    auto action = std::make_shared<Action>(std::move(title), Style::defaultStyle, std::move(shortcut), nullptr);
    // A null closure must not replace the constructor's empty one: calling an empty std::function
    // throws.
    if (textHandler)
        action->textHandler = std::move(textHandler);
    return action;
}

// A missing dismiss action becomes a cancel action titled "OK", so dismissAction is not null
// afterwards and the card reads it without a check. A missing primary action stays null and must
// be tested wherever it is used.
Alert::Alert(Options options)
    : title(std::move(options.title)),
      message(std::move(options.message)),
      icon(std::move(options.icon)),
      iconTintColorName(std::move(options.iconTintColorName)),
      checkboxModels(std::move(options.checkboxModels)),
      dropdowns(std::move(options.dropdowns)),
      textViewModel(std::move(options.textViewModel)),
      link(std::move(options.link)),
      primaryAction(std::move(options.primaryAction)),
      dismissAction(options.dismissAction ? std::move(options.dismissAction) : Action::cancel(QStringLiteral("OK"), {})),
      showsCloseButton(options.showsCloseButton)
{
}

// Card ------------------------------------------------------------------------------------------

namespace {

InternalLabel *alertLabel(const ThemeFontStyleName &font, const ThemeColorName &colour)
{
    auto *label = UIFactory::label({.fontStyleName = font, .textColorName = colour, .isMultiline = true, .alignment = Qt::AlignHCenter});
    // The fixed width makes long text wrap and grow downwards instead of widening the card; the
    // height stays free to follow the number of lines.
    label->setFixedWidth(260);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// The look both action buttons start from. The font and text colour set here are defaults:
// configure sets them again from the action's style and shortcuts.
Button *alertButton()
{
    auto *button = new Button;
    auto proxy = Theme::Proxy<Button>::proxy(button);
    proxy->set(&Button::setTextColorName, std::optional(ThemeColorName::text));
    proxy->set(&Button::setContentTintColorName, std::optional(ThemeColorName::text));
    proxy->set(&Button::setBackgroundColorName, std::optional(ThemeColorName::controlBackground));
    proxy->set(&Button::setFontStyleName, std::optional(ThemeFontStyleName::mediumTextSmall));
    button->setAllowsFocusedState(false);
    button->setFocusOnMouseDown(false);
    button->setCornerRadius(12);
    button->setContentInsets({0, 16, 0, 16});
    button->setFixedHeight(40);
    button->setAlignment(Qt::AlignHCenter);
    return button;
}

} // namespace

AlertViewController::AlertViewController(std::shared_ptr<Alert> alert, QWidget *parent)
    : QWidget(parent), m_alert(std::move(alert))
{
    setFixedWidth(336);
    // paintEvent reads the theme's colour each time it runs, so a repaint is enough to follow a
    // theme change.
    Theme::Proxy<AlertViewController>::proxy(this)->onThemeChange([](AlertViewController &card) { card.update(); });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);
    m_column->setSizeConstraint(QLayout::SetFixedSize);

    auto *icon = new ImageView;
    icon->setFixedSize(32, 32);
    icon->setScaledContents(true);
    ThemedControls::setContentTintColorName(icon, ThemeColorName::text);
    if (m_alert->icon)
        ImageDisplay::setImageResource(icon, m_alert->icon);
    icon->setVisible(m_alert->icon.has_value());
    m_column->addWidget(icon, 0, Qt::AlignHCenter);

    m_titleLabel = alertLabel(ThemeFontStyleName::title2Medium, ThemeColorName::text);
    m_titleLabel->setMaximumNumberOfLines(3);
    m_titleLabel->setStringValue(m_alert->title);
    m_column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    m_messageLabel = alertLabel(ThemeFontStyleName::calloutRegular, ThemeColorName::secondaryText);
    m_messageLabel->setStringValue(m_alert->message.value_or(QString()));
    const bool hasMessage = !m_messageLabel->stringValue().isEmpty();
    m_messageLabel->setVisible(hasMessage);
    // 8 between title and message; a hidden message leaves the stack's 16 after the title.
    if (hasMessage) {
        // The column still puts its own spacing of 16 between the two labels; the spacer of -8
        // brings the gap down to 16 - 8 = 8.
        m_column->addSpacing(8 - 16);
        m_column->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    } else {
        // The label is not in the column here, so the card is made its parent to own it, and
        // messageLabel() still returns a live label.
        m_messageLabel->setParent(this);
        m_messageLabel->hide();
    }

    if (m_alert->link) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto *linkIcon = new ImageView;
        linkIcon->setFixedSize(16, 16);
        linkIcon->setScaledContents(true);
        ThemedControls::setContentTintColorName(linkIcon, ThemeColorName::link);
        if (m_alert->link->icon)
            ImageDisplay::setImageResource(linkIcon, m_alert->link->icon);
        linkIcon->setVisible(m_alert->link->icon.has_value());
        Button *linkButton = UIFactory::textButton(m_alert->link->title, ThemeFontStyleName::regularTextSmall, ThemeColorName::link);
        QPointer<AlertViewController> self(this);
        // Opening the link does not dismiss the card, so the user can come back and still choose
        // an action.
        NSButton::setActionHandler(linkButton, [self] {
            if (self && self->m_alert->link)
                Workspace::shared().openUrl(self->m_alert->link->url);
        });
        rowLayout->addWidget(linkIcon);
        rowLayout->addWidget(linkButton);
        m_column->addWidget(row, 0, Qt::AlignHCenter);
    }

    // The checkbox closures hold the alert weakly and so do not prolong its life; the card keeps
    // it alive through m_alert.
    std::weak_ptr<Alert> weakAlert = m_alert;
    for (qsizetype i = 0; i < m_alert->checkboxModels.size(); ++i) {
        const auto &model = m_alert->checkboxModels[i];
        auto *checkbox = new Checkbox(model->title, model->state);
        if (model->tooltip)
            checkbox->setToolTip(*model->tooltip);
        // The model is looked up by index at the time of the change. checkboxModels is a public
        // list that can be altered after the card is built, hence the bounds check.
        checkbox->stateChanged = [weakAlert, i](Checkbox::State state) {
            if (auto alert = weakAlert.lock(); alert && i < alert->checkboxModels.size())
                alert->checkboxModels[i]->state = state;
        };
        // 336 less the column's two margins of 24 leaves 288, the full width inside the card.
        checkbox->setFixedWidth(336 - 48);
        m_checkboxes.append(checkbox);
        m_column->addWidget(checkbox);
    }

    // Each drop-down edits its own model; the alert's handlers read the selection from it.
    for (const Alert::DropdownItem &item : m_alert->dropdowns.value_or(QList<Alert::DropdownItem>())) {
        // An item without a model gets no control, so positions in m_dropdowns need not match
        // those in the alert's list.
        if (!item.dropdownModel)
            continue;
        auto *dropdown = new DropdownControl;
        dropdown->setModel(item.dropdownModel);
        if (item.dropdownTooltip)
            dropdown->setToolTip(*item.dropdownTooltip);
        dropdown->setFixedWidth(336 - 48);
        m_dropdowns.append(dropdown);
        m_column->addWidget(dropdown);
    }

    if (m_alert->textViewModel) {
        auto *container = new MurvaneView;
        container->setBorderWidth(1);
        Theme::Proxy<MurvaneView>::proxy(container)->set(&MurvaneView::setBorderColorName, std::optional(ThemeColorName::fieldBorder));
        container->setCornerRadius(6);
        container->setFixedSize(336 - 48, 32);
        auto *containerLayout = new QVBoxLayout(container);
        containerLayout->setContentsMargins(0, 0, 0, 0);
        // m_textField stays null for an alert without a text input. The key handling and the
        // buttons' closures use that to tell whether there is a field to feed or read.
        m_textField = UIFactory::textField(ThemeFontStyleName::regularInputText, ThemeColorName::text);
        m_textField->setContentInsets(QMarginsF(8, 0, 8, 0));
        m_textField->setPlaceholderText(m_alert->textViewModel->placeholderString);
        if (m_alert->textViewModel->secure)
            m_textField->setEchoMode(QLineEdit::Password);
        containerLayout->addWidget(m_textField);
        m_column->addWidget(container);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_dismissButton = alertButton();
    m_primaryButton = alertButton();
    buttons->addWidget(m_dismissButton);
    buttons->addWidget(m_primaryButton);
    m_column->addLayout(buttons);
    // Without a primary action configure hides that button and returns, so it gets no press
    // handler and the dismiss button has the row to itself.
    configure(m_primaryButton, m_alert->primaryAction);
    configure(m_dismissButton, m_alert->dismissAction);
    if (m_alert->primaryAction) {
        // Two buttons of 140 and the gap of 8 make 288, the width inside the card's margins.
        m_primaryButton->setFixedWidth(140);
        m_dismissButton->setFixedWidth(140);
    } else {
        Tooltip::setTooltip(m_dismissButton, Tooltip(QList<TooltipItem>{KeyCombination::returnKey()}));
    }

    if (m_alert->showsCloseButton) {
        m_closeButton = new Button(this);
        // The catalogue's close cross stands for the "xmark" symbol.
        m_closeButton->setImage(NSImage::named("multiply-16"));
        m_closeButton->setImageSize(QSizeF(14, 14));
        m_closeButton->setAllowsFocusedState(false);
        m_closeButton->setAccessibleName(QStringLiteral("Close"));
        Theme::Proxy<Button>::proxy(m_closeButton)->set(&Button::setContentTintColorName, std::optional(ThemeColorName::secondaryText));
        m_closeButton->setFixedSize(20, 20);
        QPointer<AlertViewController> self(this);
        NSButton::setActionHandler(m_closeButton, [self] {
            if (self)
                self->dismiss();
        });
    }
    // The size must be settled before the next step: the close button is a child outside the
    // column and is placed by hand from the card's width. At a width of 336 its left edge falls at
    // 336 - 12 - 20 = 304.
    adjustSize();
    if (m_closeButton)
        m_closeButton->move(width() - 12 - 20, 12);
}

// Binds a button to an action: title, press handler, tooltip, font and colour. Key shortcuts run
// the handler stored here too, so a click and a key press take the same path.
void AlertViewController::configure(Button *button, const std::shared_ptr<Alert::Action> &action)
{
    if (!action) {
        button->hide();
        return;
    }
    button->show();
    button->setText(action->title);
    QPointer<AlertViewController> self(this);
    // The closure shares ownership of the action, so its handler can run even if the card has
    // gone. The card itself is held weakly.
    NSButton::setActionHandler(button, [self, action] {
        // The card closes before the action's closures run. dismiss only schedules the deletion,
        // so the field can still be read just below.
        if (self)
            self->dismiss();
        if (self && self->m_alert->textViewModel && self->m_textField)
            action->textHandler(self->m_textField->text());
        // Runs after the text closure. For an action made by submit this one is empty; for the
        // other kinds the text closure is the empty one unless someone has set it.
        action->handler();
    });
    if (action->shortcuts && !action->shortcuts->isEmpty())
        Tooltip::setTooltip(button, Tooltip(QList<TooltipItem>{action->shortcuts->first()}));
    ThemeFontStyleName font = action->shortcuts ? ThemeFontStyleName::mediumTextSmall : ThemeFontStyleName::regularTextSmall;
    ThemeColorName colour = ThemeColorName::text;
    // Cancel actions carry shortcuts and would get the medium weight from the line above the
    // colour; this puts them back to regular and greys them.
    if (action->style == Alert::Action::Style::cancel) {
        font = ThemeFontStyleName::regularTextSmall;
        colour = ThemeColorName::secondaryText;
    } else if (action->style == Alert::Action::Style::destructive) {
        // The catalogue's red for text ("errorRed" names no colour and would draw the fallback).
        colour = ThemeColorName::errorRedText;
    }
    auto proxy = Theme::Proxy<Button>::proxy(button);
    proxy->set(&Button::setFontStyleName, std::optional(font));
    proxy->set(&Button::setTextColorName, std::optional(colour));
}

// The order of the tests decides who gets a key claimed twice: the close button's Escape first,
// then the dismiss action, then the primary action.
bool AlertViewController::handleKeyCombination(const KeyCombination &combination)
{
    // With a close button, Escape only closes the card: the dismiss action's handler does not run,
    // even though a cancel action lists Escape. Ctrl+W still reaches that handler.
    if (m_alert->showsCloseButton && combination == KeyCombination::escape()) {
        dismiss();
        return true;
    }
    if (m_alert->dismissAction->shortcuts && m_alert->dismissAction->shortcuts->contains(combination)) {
        // The button's own handler is run, so a shortcut also dismisses the card and passes on the
        // field's text. The key counts as handled even if no handler is set.
        if (const auto handler = NSButton::actionHandler(m_dismissButton))
            handler();
        return true;
    }
    if (m_alert->primaryAction && m_alert->primaryAction->shortcuts && m_alert->primaryAction->shortcuts->contains(combination)) {
        if (const auto handler = NSButton::actionHandler(m_primaryButton))
            handler();
        return true;
    }
    if (combination == KeyCombination::returnKey()) {
        // The beep is for a primary action that is missing or has no shortcut. If the primary
        // action listens for Ctrl+Return, say, a plain Return is left unhandled without a sound.
        const bool primaryHasShortcut = m_alert->primaryAction && m_alert->primaryAction->shortcuts
                && !m_alert->primaryAction->shortcuts->isEmpty();
        if (!primaryHasShortcut) {
            ++m_beeps;
            QApplication::beep();
        }
    }
    return false;
}

// Deletion is deferred because this is often called from a handler of a button inside the card,
// which must outlive its own call. A second call finds no cover and merely hides the panel again.
void AlertViewController::dismiss()
{
    if (auto *panel = qobject_cast<AlertWindow *>(window())) {
        panel->hide();
        panel->deleteLater();
    }
    // The cover is a child of the window below, not of the panel, so it does not go away with the
    // panel and has to be removed here.
    if (blockingView) {
        blockingView->hide();
        blockingView->deleteLater();
        blockingView = nullptr;
    }
}

void AlertViewController::paintEvent(QPaintEvent *)
{
    // An opaque surface in the theme's window background.
    QPainter painter(this);
    QColor background = Theme::current().color(ThemeColorName::windowBackground).wrappedColor();
    background.setAlphaF(1);
    painter.fillRect(rect(), background);
}

// Presentation ----------------------------------------------------------------------------------

namespace {

// The alert windows prepared or shown per parent window (a later alert replaces an earlier one
// prepared in the same turn).
QHash<const QWidget *, QPointer<AlertWindow>> &alertWindows()
{
    // Entries are not erased when a panel is destroyed. The QPointer turns null by itself, and a
    // lookup then gives the same null as a window that never had an alert.
    static QHash<const QWidget *, QPointer<AlertWindow>> windows;
    return windows;
}

// Buttons, checkboxes and handlers are not compared, so an alert that differs only in its actions
// counts as the same. An absent message and an empty one count as different, though the card shows
// neither.
bool alertSameText(const Alert &a, const Alert &b)
{
    return a.title == b.title && a.message == b.message;
}

} // namespace

AlertWindow::AlertWindow(AlertViewController *card, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_card(card), m_parentWindow(parent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(card);
    // Registered on construction, before the panel is visible, so that a later show in the same
    // turn finds it. Inserting also overwrites the entry of a replaced panel, which is how that
    // panel's queued start learns it is out of date.
    alertWindows().insert(parent, this);
    // The filter sits on the application because the keys to catch are delivered to whichever
    // widget has the focus in the window below, not to this one.
    qApp->installEventFilter(this);
}

AlertWindow::~AlertWindow()
{
    qApp->removeEventFilter(this);
}

AlertWindow *AlertWindow::attachedTo(const QWidget *window)
{
    return alertWindows().value(window);
}

bool AlertWindow::interceptParentEvent(QKeyEvent &event)
{
    // The card's window never takes the focus, so what the user types reaches it through the
    // window below: the text goes to the card's field, the keys of the actions to the card, and a
    // command the card has no use for (paste, copy, select all, undo) to the field.
    SingleLineTextField *field = event.type() == QEvent::KeyPress ? m_card->textField() : nullptr;
    // These keys belong to the card even while there is a field, so they are not typed into it.
    const bool actionKey = event.key() == Qt::Key_Escape || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    const bool command = event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const auto toField = [&] {
        // A copy is sent, so whether the field accepts it does not alter the event being filtered.
        // The copy passes through eventFilter again as a key for the field. A command gets here
        // only after the card has declined it, so it is declined there again and goes on to the
        // field.
        QKeyEvent typed(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(), event.count());
        QCoreApplication::sendEvent(field, &typed);
        return true;
    };
    // Plain typing, Shift included, skips the card's shortcuts altogether while there is a field.
    if (field && !actionKey && !command)
        return toField();
    const auto combination = KeyCombination::fromEvent(event);
    // With a field, Ctrl+V is offered to the card first and, if no action claims it, goes to the
    // field as a paste. Ctrl+W is taken by a cancel action and does not reach the field.
    const bool handled = combination && m_card->handleKeyCombination(*combination);
    if (field && command && !actionKey && !handled)
        return toField();
    return true;
}

bool AlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Keeps the cover over the whole window as it is resized; without this the newly uncovered
    // area would take clicks.
    if (type == QEvent::Resize && watched == m_parentWindow && m_card->blockingView) {
        m_card->blockingView->setGeometry(m_parentWindow->rect());
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The application filter also sees events sent to objects that are not widgets, and those
    // pass. Until the card is visible, keys go to the window as usual.
    if (!widget || !isVisible())
        return false;
    auto &key = static_cast<QKeyEvent &>(*event);
    if (widget->window() == m_parentWindow) {
        // The window sees none of its key presses while the card is over it.
        if (type == QEvent::ShortcutOverride) {
            // Accepting the override tells Qt to deliver the key as an ordinary press instead of
            // firing a matching shortcut of the window. That press then comes through this filter
            // and goes to the card.
            event->accept();
            return false;
        }
        return interceptParentEvent(key);
    }
    // In the card, text goes to its field; the other keys are the card's.
    if (widget->window() == this && type == QEvent::KeyPress) {
        // Plain typing in the field is left to Qt's normal delivery. Commands are offered to the
        // card first, and its false answer lets them continue to the field.
        const bool typesInField = m_card->textField() && widget == m_card->textField()
                && !(key.key() == Qt::Key_Escape || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter
                     || (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
        if (!typesInField) {
            if (const auto combination = KeyCombination::fromEvent(key))
                return m_card->handleKeyCombination(*combination);
        }
    }
    return false;
}

void Alert::show(QWidget *window)
{
    show(window, [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

void Alert::show(QWidget *window, std::function<bool()> isAppActive)
{
    if (QThread::currentThread() != qApp->thread()) {
        // Held until the main thread has shown or refused it: a caller on a worker need not keep it.
        auto self = shared_from_this();
        QPointer<QWidget> target(window);
        // The call is repeated on the main thread, where the thread test no longer applies and
        // isAppActive is asked. The window is held weakly since it may be destroyed before then.
        DispatchQueue::runOnMain([self, target, isAppActive = std::move(isAppActive)] {
            if (target)
                self->show(target, isAppActive);
        });
        return;
    }
    if (!window || !isAppActive() || !(window->isVisible() || window->isMinimized()))
        return;
    if (AlertWindow *existing = AlertWindow::attachedTo(window)) {
        if (alertSameText(*existing->alertViewController()->alert(), *this))
            return;
        // This also removes the older card's cover, so two covers do not pile up on the window.
        existing->alertViewController()->dismiss();
    }
    // The control being edited gives up the focus; further keys in that window are caught by the
    // panel's filter once it is visible.
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();

    // The cover goes up at once, fully transparent, so the window takes no clicks while the card
    // waits for the next turn. comeIn darkens it later.
    auto *blocking = new BlockingView(window);
    blocking->setBackgroundColor(QColor(0, 0, 0, 0));
    blocking->setGeometry(window->rect());
    blocking->raise();
    blocking->show();
    // shared_from_this needs the alert to be owned by a shared_ptr; on an alert held any other way
    // it throws.
    auto *card = new AlertViewController(shared_from_this());
    // dismiss and the resize handling reach the cover through this pointer, so it is set before
    // the panel exists.
    card->blockingView = blocking;
    auto *panel = new AlertWindow(card, window);

    QPointer<QWidget> weakWindow(window);
    QPointer<BlockingView> weakBlocking(blocking);
    QPointer<AlertWindow> weakPanel(panel);
    // Showing waits for a later turn of the event loop, which lets another alert raised in the
    // same turn replace this one before anything appears. Window, cover and panel may all be gone
    // by then, so each is held weakly.
    DispatchQueue::runOnMain(0, [weakWindow, weakBlocking, weakPanel] {
        // Both go together: a cover left behind would be invisible and still block the window.
        const auto drop = [&] {
            if (weakBlocking)
                weakBlocking->deleteLater();
            if (weakPanel)
                weakPanel->deleteLater();
        };
        // Replaced (or dismissed) before it was shown.
        if (!weakPanel || (weakWindow && AlertWindow::attachedTo(weakWindow) != weakPanel)) {
            drop();
            return;
        }
        // The application or the window may have changed state since the first check, so the
        // conditions are tested again just before showing.
        if (!weakWindow || QGuiApplication::applicationState() != Qt::ApplicationActive
            || !(weakWindow->isVisible() || weakWindow->isMinimized()) || weakWindow->winId() == 0) {
            drop();
            return;
        }
        QWidget *window = weakWindow;
        AlertWindow *panel = weakPanel;
        // The panel takes its final size before it is attached and placed, as its place is worked
        // out from its size.
        panel->adjustSize();
        WindowAdditions::attachAsChild(panel, window, WindowAdditions::ChildOrdering::above);
        panel->comeIn(weakBlocking);
    });
}

QPoint AlertWindow::homePlace(int drop) const
{
    const QSize size = sizeHint();
    const QRect frame = m_parentWindow ? m_parentWindow->frameGeometry() : QRect();
    const QPoint centre = frame.center();
    // For a frame of 1000 by 800 at the origin the centre is (499, 399). A card of 336 by 200 then
    // goes to x = 499 - 168 = 331 and y = 399 - 100 - 15 = 284, or 314 with a drop of 30.
    const QRect centred(centre.x() - size.width() / 2, centre.y() - size.height() / 2 - 15 + drop, size.width(),
                        size.height());
    // A small window near the screen's edge would leave part of the card off the screen.
    const QScreen *screen = m_parentWindow ? m_parentWindow->screen() : nullptr;
    const QRect room = ScreenAdditions::flippedVisibleFrame(screen);
    // If no free area is known, the centred place is used as it is.
    return room.isEmpty() ? centred.topLeft() : ScreenAdditions::keptInside(centred, room);
}

void AlertWindow::setPlace(const QPoint &place)
{
    // Recorded before the move, because moving a visible window delivers moveEvent, which compares
    // the position with m_place. In the other order the card's own moves would look like foreign
    // ones.
    m_place = place;
    move(place);
}

void AlertWindow::setDrop(int drop)
{
    if (drop == m_drop)
        return;
    // Kept even before the card is shown, since homePlace adds it whenever it is asked.
    m_drop = drop;
    // Coming in, the slide reads the home place at each step.
    if (m_cameIn)
        setPlace(homePlace());
}

void AlertWindow::comeIn(const QPointer<BlockingView> &blocking)
{
    setPlace(homePlace() - QPoint(0, 5));
    // Set before show so that the card does not flash up at full strength in its first frame.
    setWindowOpacity(0);
    show();
    raise();
    QPointer<AlertWindow> self(this);
    entrance = Animator::run({.duration = 0.15,
                              .easing = QEasingCurve::OutCubic,
                              .context = this,
                              .step =
                                      [self, blocking](qreal progress) {
                                          // The cover's alpha grows with the progress to 0.4 * 255
                                          // = 102; halfway it is 51.
                                          if (blocking)
                                              blocking->setBackgroundColor(QColor(0, 0, 0, int(0.4 * 255 * progress)));
                                          if (self) {
                                              // Read afresh at each step, so a drop set or a
                                              // window moved during the slide shifts the end point
                                              // too.
                                              const QPoint home = self->homePlace();
                                              self->setWindowOpacity(progress);
                                              // The card slides down by 5 as it fades in. With a
                                              // home at y = 284 it starts at 279, is at 281
                                              // halfway (281.5 cut to a whole number) and ends at
                                              // 284.
                                              self->setPlace(QPoint(home.x(), int(home.y() - 5 + 5 * progress)));
                                          }
                                      },
                              .completion =
                                      [self](bool) {
                                          if (!self)
                                              return;
                                          // From here on setDrop moves the card directly and
                                          // moveEvent starts undoing foreign moves. The last
                                          // setPlace puts the card exactly at its home place.
                                          self->m_cameIn = true;
                                          self->setPlace(self->homePlace());
                                      }, .reducible = true});
}

void AlertWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager may place a newly mapped window its own way after the card was placed
    // (once, an alert opened half off the screen's top-left corner): the card goes back. Bounded,
    // so a window manager that insists is not fought forever.
    constexpr int kPlacesRestored = 5;
    // The slide's steps are ignored because the card has not come in yet, and later moves through
    // setPlace because the position already matches. The count is not reset, so the limit holds
    // for the panel's whole life.
    if (!m_cameIn || !isVisible() || pos() == m_place || m_placesRestored >= kPlacesRestored)
        return;
    ++m_placesRestored;
    QPointer<AlertWindow> self(this);
    // The move back is queued rather than made inside the move event. The position is checked
    // again when it runs, since the card may have been hidden or placed anew meanwhile.
    QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->isVisible() && self->pos() != self->m_place)
                    self->move(self->m_place);
            },
            Qt::QueuedConnection);
}

} // namespace murvane
