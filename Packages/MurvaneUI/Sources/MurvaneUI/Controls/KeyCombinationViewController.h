// Shortcuts as controls: the field that shows one configurable hot key (or "Record") with a clear
// strip, a key cap, and the recorder that captures the next combination the user presses, checks it
// (a modifier, not reserved, not a menu shortcut, storable, the caller's validator) and hands it over.
#pragma once

#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/ThemeColorName.h"

#include "MurvaneLog/MurvaneError.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QHBoxLayout;

namespace murvane {

class Button;
class InternalLabel;

// One key cap: the text centred on a rounded plate, at least 24 points wide.
class KeyCapView : public QWidget
{
    Q_OBJECT
public:
    KeyCapView(QString text, ThemeColorName foreground, ThemeColorName background, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont capFont() const;

    QString m_text;
    ThemeColorName m_foreground;
    ThemeColorName m_background;
};

// The field of one configurable hot key: 280 x 32, the combination or "Record", and a clear strip
// at its trailing end when there is something to clear.
class KeyCombinationButton : public QWidget
{
    Q_OBJECT
public:
    explicit KeyCombinationButton(QWidget *parent = nullptr);

    std::optional<KeyCombination> keyCombination() const { return m_keyCombination; }
    void setKeyCombination(std::optional<KeyCombination> combination);
    bool isDimming() const { return m_isDimming; }
    void setDimming(bool dimming);
    void setClickHandler(std::function<void()> handler);
    void setClearHandler(std::function<void()> handler);
    bool allowsFocusedState() const { return m_allowsFocusedState; }
    void setAllowsFocusedState(bool allows);

    QString title() const;
    // The tooltip of the area under the point (none while dimming).
    QString tooltipAt(const QPoint &point) const;
    bool hasClearArea() const { return m_keyCombination && m_clearHandler; }
    QRectF clearAreaRect() const;
    bool isPressed() const { return m_isPressed; }
    bool isClearPressed() const { return m_isClearPressed; }

    QSize sizeHint() const override { return {280, 32}; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<KeyCombination> m_keyCombination;
    bool m_isDimming = false;
    std::function<void()> m_clickHandler;
    std::function<void()> m_clearHandler;
    bool m_allowsFocusedState = true;
    bool m_isPressed = false;
    bool m_isClearPressed = false;
    bool m_pressStartedInClear = false;
};

// The recorder. While shown it takes every key press and release of the application.
class KeyCombinationViewController : public QWidget
{
    Q_OBJECT
public:
    struct Empty
    {
    };
    struct Flags
    {
        ModifierKeys modifiers;
    };
    struct Ready
    {
        KeyCombination combination;
    };
    struct Error
    {
        KeyCombination combination;
        QString message;
        QDateTime date;
        quint64 serial = 0; // tells refusals apart
    };
    using State = std::variant<Empty, Flags, Ready, Error>;
    // Answers an error to refuse the combination.
    using Validator = std::function<std::optional<AnyError>(const KeyCombination &)>;

    // The completion runs once: with the accepted combination half a second after it was
    // pressed, or with nothing at once on a cancel (which wins over a pending acceptance).
    explicit KeyCombinationViewController(std::function<void(std::optional<KeyCombination>)> completion, QWidget *parent = nullptr);
    ~KeyCombinationViewController() override;

    Validator keyCombinationValidator;

    const State &state() const { return m_state; }
    bool isMonitoringEvents() const { return m_isMonitoringEvents; }
    void setMonitoringEvents(bool monitoring);
    // Feeds one key event; true when it was taken.
    bool handle(const QKeyEvent &event);
    // What the close button does.
    void cancel();

    // What is shown: the key caps, the placeholder before them and the message.
    QStringList keyCaps() const;
    QString placeholder() const;
    QString message() const;
    ThemeColorName messageColorName() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setState(State state);
    void updateContent();
    void handleKeyDown(ModifierKeys modifiers, const KeyEquivalent &key);
    State validate(const KeyCombination &combination) const;
    void complete(std::optional<KeyCombination> combination);

    std::function<void(std::optional<KeyCombination>)> m_completion;
    bool m_completed = false;
    State m_state = Empty{};
    bool m_isMonitoringEvents = false;
    quint64 m_errorSerial = 0;
    ModifierKeys m_heldModifiers;
    Button *m_closeButton = nullptr;
    InternalLabel *m_placeholderLabel = nullptr;
    QHBoxLayout *m_caps = nullptr;
    InternalLabel *m_messageLabel = nullptr;
};

// The menu item that already uses a combination: the application's actions with shortcuts
// (the main menu), searched depth first; its text without mnemonics.
std::optional<QString> menuItemTitleUsing(const KeyCombination &combination);

} // namespace murvane
