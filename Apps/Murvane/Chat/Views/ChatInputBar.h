// The message composer of every chat: an optional "@" scope button, an optional commands icon, the
// growing editor (22 to 110 points), an optional commands chip, an optional scope label and the
// send button that becomes a stop button while an answer streams. Return sends, Shift-Return and
// Alt-Return break the line.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace murvane::Chat {

class ChatInputEditor;

class ChatInputBar : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Receives the trimmed text; false when the owner refused it: the text stays in the field.
        std::function<bool(const QString &)> onSend;
        std::function<void()> onStop;
        std::function<void()> onCommands;
        std::function<void()> onEmptyText;
        std::function<void()> onLongText;
        std::function<void(const QString &)> onTextChange;
        std::optional<int> maxCharacterLimit;
        QString placeholder;
        bool showGradientBorder = false;
        std::optional<QColor> inputBackgroundColor; // none: the palette's surface
        double inputCornerRadius = 16;
        bool commandsAsTrailingChip = false;
        std::optional<QColor> foregroundOverride;
        bool focusesOnAppear = false;
        std::function<void()> onAtScope;
        std::optional<QString> scopeLabel;
        bool showCommandsBadge = false;
    };

    static constexpr int minEditorHeight = 22;
    static constexpr int maxEditorHeight = 110;

    explicit ChatInputBar(Options options, QWidget *parent = nullptr);

    bool isStreaming() const { return m_isStreaming; }
    void setStreaming(bool streaming);
    void setPlaceholder(const QString &placeholder);
    void setScopeLabel(const std::optional<QString> &label);
    void setShowCommandsBadge(bool show);
    // The field's fill and the editor's text colour, again after a palette change of the owner.
    void setInputColours(const std::optional<QColor> &background, const std::optional<QColor> &foreground);

    QString text() const;
    // The owner's text (a draft it keeps); no change callback for it.
    void setText(const QString &text);
    // Sends the text as Return does.
    void submit();

    ChatInputEditor *editor() const { return m_editor; }
    // The editor's height for its text, between 22 and 110.
    int editorHeight() const;
    // The send button's look between disabled (0) and enabled (1): it eases with the text's
    // changes between empty and not.
    double sendLook() const { return m_sendLook; }
    // The length of the controls' transitions between an empty and a non-empty text.
    static constexpr double emptinessDuration = 0.15;
    // The gradient outline's look between unfocused (0) and focused (1): it eases in and out over
    // focusDuration as the field takes and loses the focus.
    double focusLook() const { return m_focusLook; }
    static constexpr double focusDuration = 0.35;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textEdited();
    void syncControls();
    void syncHeight();
    void syncFocusLook();
    void restyle();
    // The faint ink of the placeholder, the chip and the marks beside the field.
    QColor mutedInk() const;

    Options m_options;
    bool m_isStreaming = false;
    bool m_settingText = false;
    bool m_hasTakenInitialFocus = false;
    // What the controls show, to tell a change between an empty and a non-empty text.
    std::optional<bool> m_shownEmpty;
    std::optional<bool> m_commandsShown;
    std::optional<bool> m_sendShownEnabled;
    double m_sendLook = 0;
    bool m_shownFocus = false;
    double m_focusLook = 0;
    ChatInputEditor *m_editor = nullptr;
    QAbstractButton *m_at = nullptr;
    QAbstractButton *m_commands = nullptr;
    QAbstractButton *m_commandsChip = nullptr;
    QLabel *m_scopeLabel = nullptr;
    QAbstractButton *m_send = nullptr;
};

// The editor: Return submits unless Shift or Alt is held.
class ChatInputEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ChatInputEditor(QWidget *parent = nullptr);
    void setPlaceholder(const QString &text) { m_placeholder = text; viewport()->update(); }
    // The placeholder as it shows on its one line: whole, or cut after the last word that fits,
    // with an ellipsis.
    QString shownPlaceholder() const;

Q_SIGNALS:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_placeholder;
};

} // namespace murvane::Chat
