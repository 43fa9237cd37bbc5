// One message of a conversation: the user's questions as tinted boxes on the right, answers as open
// text on the left with their chips and the cut-off note, and under each a thin row with the date
// and, while the pointer is over the message, copy, rate, restore and delete.
#pragma once

#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Chat/Views/CommandChips.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murvane {
class AttributedTextView;
}

namespace murvane::Chat {


// What a bubble's owner does for it; an empty action hides its button.
struct BubbleActions
{
    std::function<void()> onCopy;
    // Receives "like", "dislike" or none (the rating withdrawn); empty: no rating buttons.
    std::function<void(const std::optional<QString> &)> onFeedback;
    std::function<void(const Button &)> onCommand;
    std::function<void()> onDelete;
    std::function<void()> onRestore;
};

// A small symbol button of the action row.
class ActionButton : public HoverButton
{
    Q_OBJECT
public:
    ActionButton(QString id, QString symbol, QString activeSymbol, bool danger, QWidget *parent = nullptr);
    const QString &id() const { return m_id; }
    void setActive(bool active);
    // The colour the symbol is drawn in now.
    QColor inkColor() const;
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QString m_symbol;
    QString m_activeSymbol;
    bool m_danger = false;
    bool m_active = false;
};

class ActionOverlay : public QWidget
{
    Q_OBJECT
public:
    ActionOverlay(Qt::Alignment alignment, QWidget *parent = nullptr);
    // Shows the buttons the actions give; the rating buttons only with `showFeedback`.
    void setActions(bool showFeedback, std::function<void()> onCopy, std::function<void()> onLike,
                    std::function<void()> onDislike, std::function<void()> onDelete, std::function<void()> onRestore);
    void setDateText(const QString &text);
    void setActiveFeedback(const std::optional<QString> &feedback);
    // The buttons show (and take clicks) only while visible, fading in and out over 0.12 s (at once
    // with reduced motion); the date always shows.
    static constexpr double actionsFadeSeconds = 0.12;
    void setActionsVisible(bool visible);
    QWidget *actionButtons() const { return m_group; }
    bool actionsVisible() const { return m_actionsVisible; }
    ActionButton *button(const QString &id) const;
    void restyle();

private:
    QWidget *m_group = nullptr;
    QLabel *m_date = nullptr;
    QList<ActionButton *> m_buttons;
    QHash<QString, std::function<void()>> m_actions;
    bool m_actionsVisible = false;
};

class ChatBubble : public QWidget
{
    Q_OBJECT
public:
    ChatBubble(ChatMessagePtr message, bool isStreaming, BubbleActions actions, QWidget *parent = nullptr);

    const ChatMessagePtr &message() const { return m_message; }
    bool isStreaming() const { return m_isStreaming; }
    const QString &displayText() const { return m_displayText; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    const std::optional<QString> &activeFeedback() const { return m_activeFeedback; }
    // The owner's actions change (a message becomes the last one, or stops being it).
    void setActions(BubbleActions actions);
    // The message's commands moved (a category opened, the back button).
    void refreshCommands();

    QWidget *box() const { return m_box; }

    // The shown date of a message.
    static QString dateText(const QDateTime &date);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void showText();
    void wireActions();
    void toggleFeedback(const QString &value);

    ChatMessagePtr m_message;
    bool m_isStreaming = false;
    BubbleActions m_actions;
    QString m_displayText;
    bool m_hovered = false;
    std::optional<QString> m_activeFeedback;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_box = nullptr;
    AttributedTextView *m_text = nullptr;
    ThinkingIndicator *m_thinking = nullptr;
    CommandChipsView *m_chips = nullptr;
    QWidget *m_note = nullptr;
    ActionOverlay *m_actionRow = nullptr;
    QString m_shownText;
    bool m_shownMarkdown = false;
};

} // namespace murvane::Chat
