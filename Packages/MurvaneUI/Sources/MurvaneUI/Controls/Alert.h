// Card alerts over one window: the model (title, message, icon, checkboxes, a text input, a link,
// a primary and a dismiss action, a close button), the card that shows it, and its presentation in
// a frameless child window over a dimmed, click-blocking cover of the window. The window alone is
// modal; the application and its other windows stay usable.
//
//   auto alert = std::make_shared<Alert>(Alert::Options{
//           .title = tr("Delete recording?"),
//           .primaryAction = Alert::Action::destructive(tr("Delete"), KeyCombination::commandReturn(), [this] { remove(); }),
//           .dismissAction = Alert::Action::cancel(tr("Cancel"), {})});
//   alert->show(window); // any thread
#pragma once

#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/Windows/Windows.h"

#include "MurvaneCore/ImageResource.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace murvane {

class Animator;
class BlockingView;
class Button;
class DropdownControl;
class DropdownModel;
class InternalLabel;
class SingleLineTextField;

// A checkbox of an alert; the card writes the user's choice back into `state`.
class CheckboxModel
{
public:
    CheckboxModel(QString title, Checkbox::State state, std::optional<QString> tooltip = std::nullopt)
        : title(std::move(title)), state(state), tooltip(std::move(tooltip))
    {
    }
    const QString title;
    Checkbox::State state;
    const std::optional<QString> tooltip;
};

class Alert : public std::enable_shared_from_this<Alert>
{
public:
    class Action
    {
    public:
        enum class Style { defaultStyle, cancel, destructive };

        Action(QString title, Style style, std::optional<KeyCombination> shortcut, std::function<void()> handler);
        static std::shared_ptr<Action> defaultAction(QString title, std::optional<KeyCombination> shortcut, std::function<void()> handler);
        static std::shared_ptr<Action> destructive(QString title, std::optional<KeyCombination> shortcut, std::function<void()> handler);
        // Escape and Ctrl+W press it.
        static std::shared_ptr<Action> cancel(QString title, std::function<void()> handler);
        // The button that submits the text input: the text closure gets the field's text.
        static std::shared_ptr<Action> submit(QString title, std::optional<KeyCombination> shortcut,
                                              std::function<void(const QString &)> textHandler);

        QString title;
        std::function<void()> handler;
        std::function<void(const QString &)> textHandler;
        Style style;
        // Absent and empty differ: present (even empty) gives the medium title weight.
        std::optional<QList<KeyCombination>> shortcuts;
    };

    struct LinkModel
    {
        QString title;
        QUrl url;
        std::optional<MurvaneImageResource> icon;
    };
    struct TextViewModel
    {
        QString placeholderString;
        // A secret (a key, a password): the field echoes dots.
        bool secure = false;
    };
    struct DropdownItem
    {
        std::optional<QString> dropdownTooltip;
        std::shared_ptr<DropdownModel> dropdownModel;
    };

    struct Options
    {
        QString title;
        std::optional<QString> message;
        std::optional<MurvaneImageResource> icon;
        std::optional<ThemeColorName> iconTintColorName;
        QList<std::shared_ptr<CheckboxModel>> checkboxModels;
        std::optional<QList<DropdownItem>> dropdowns;
        std::optional<TextViewModel> textViewModel;
        std::optional<LinkModel> link;
        std::shared_ptr<Action> primaryAction;
        std::shared_ptr<Action> dismissAction;
        bool showsCloseButton = false;
    };

    explicit Alert(Options options);

    // Shows the alert over the window, from any thread; the alert is kept until it is shown or
    // refused. Refused silently: application inactive, window not shown, the same alert (title and
    // message) already shown there. A different alert shown there is closed first.
    void show(QWidget *window);
    void show(QWidget *window, std::function<bool()> isAppActive);

    const QString title;
    const std::optional<QString> message;
    const std::optional<MurvaneImageResource> icon;
    const std::optional<ThemeColorName> iconTintColorName;
    QList<std::shared_ptr<CheckboxModel>> checkboxModels;
    const std::optional<QList<DropdownItem>> dropdowns;
    const std::optional<TextViewModel> textViewModel;
    const std::optional<LinkModel> link;
    const std::shared_ptr<Action> primaryAction;
    const std::shared_ptr<Action> dismissAction;
    const bool showsCloseButton;
};

// The card: 336 points wide, the alert's sections centred in a column over the theme's window
// background, and its keys.
class AlertViewController : public QWidget
{
    Q_OBJECT
    friend struct AlertViewControllerTestPeer;
public:
    explicit AlertViewController(std::shared_ptr<Alert> alert, QWidget *parent = nullptr);

    const std::shared_ptr<Alert> &alert() const { return m_alert; }
    QPointer<BlockingView> blockingView;

    // Escape closes a card with a close button; an action's shortcuts press its button; Return
    // with no taker beeps. True when handled.
    bool handleKeyCombination(const KeyCombination &combination);
    // Closes the card (no action runs) and removes the cover.
    void dismiss();

    Button *primaryButton() const { return m_primaryButton; }
    Button *dismissButton() const { return m_dismissButton; }
    Button *closeButton() const { return m_closeButton; }
    InternalLabel *titleLabel() const { return m_titleLabel; }
    InternalLabel *messageLabel() const { return m_messageLabel; }
    SingleLineTextField *textField() const { return m_textField; }
    const QList<Checkbox *> &checkboxes() const { return m_checkboxes; }
    const QList<DropdownControl *> &dropdowns() const { return m_dropdowns; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void configure(Button *button, const std::shared_ptr<Alert::Action> &action);

    std::shared_ptr<Alert> m_alert;
    QVBoxLayout *m_column = nullptr;
    InternalLabel *m_titleLabel = nullptr;
    InternalLabel *m_messageLabel = nullptr;
    SingleLineTextField *m_textField = nullptr;
    Button *m_primaryButton = nullptr;
    Button *m_dismissButton = nullptr;
    Button *m_closeButton = nullptr;
    QList<Checkbox *> m_checkboxes;
    QList<DropdownControl *> m_dropdowns;
    int m_beeps = 0;
};

// The frameless child window holding a card; the parent window's key presses go to the card.
class AlertWindow : public QWidget, public ParentEventInterceptingWindow
{
    Q_OBJECT
public:
    AlertWindow(AlertViewController *card, QWidget *parent);
    ~AlertWindow() override;

    AlertViewController *alertViewController() const { return m_card; }
    // Every key press offered is consumed (the card answers those it knows).
    bool interceptParentEvent(QKeyEvent &event) override;

    // The alert window shown over a window, if any.
    static AlertWindow *attachedTo(const QWidget *window);

    // Where the card belongs: centred over its window's frame, 15 points above the centre, `drop`
    // lower, kept inside the free area of the window's screen.
    QPoint homePlace() const { return homePlace(m_drop); }
    QPoint homePlace(int drop) const;
    // How far below its centred place the card stands (room for what lies over the top of the
    // screen, as another program's card): the card goes there at once, or as it comes in.
    void setDrop(int drop);
    // Moves the card there. Once it has come in, a move the window system reports elsewhere (the
    // window manager placing the window its own way after mapping it) is undone, a few times at
    // most.
    void setPlace(const QPoint &place);
    // Shows the card with its fade and slide in (the cover darkening with it), ending at the home
    // place.
    void comeIn(const QPointer<BlockingView> &blocking);

    // The running fade and slide in.
    std::shared_ptr<Animator> entrance;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    AlertViewController *m_card;
    QPointer<QWidget> m_parentWindow;
    QPoint m_place;
    bool m_cameIn = false;
    int m_placesRestored = 0;
    int m_drop = 0;
};

} // namespace murvane
