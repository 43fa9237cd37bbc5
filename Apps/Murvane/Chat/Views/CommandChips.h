// The buttons of an answer as capsule chips that wrap into rows, and the pulsing "thinking" line
// that stands in for an answer until its first words arrive.
#pragma once

#include "Murvane/Chat/ChatMessage.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace murvane::Chat {

// A painted button that redraws when the pointer enters or leaves it (chips, the action row's
// symbols, example questions, picker rows).
class HoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HoverButton(QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    // How far the button has eased into its hovered look (0 to 1), over hoverSeconds.
    double hoverLook() const { return m_hoverLook; }
    static constexpr double hoverSeconds = 0.15;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    double m_hoverLook = 0;
};

// One chip: optional icon, title and the symbol of its kind (a category opens more, a link leaves).
class CommandChip : public HoverButton
{
    Q_OBJECT
public:
    explicit CommandChip(Button button, QWidget *parent = nullptr);
    // The icon of an image name: a symbol of the icon theme, else an image of the application's
    // catalogue; none for an emoji or an unknown name (never a file or a web address).
    static QImage icon(const std::optional<QString> &imageName, int side, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Button m_button;
};

class CommandChipsView : public QWidget
{
    Q_OBJECT
public:
    CommandChipsView(const QList<Button> &buttons, std::function<void(const Button &)> onCommand,
                     QWidget *parent = nullptr);
};

// A dot that pulses for about 42 s and one of twenty short phrases, chosen once per indicator.
class ThinkingIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ThinkingIndicator(QWidget *parent = nullptr);
    ~ThinkingIndicator() override;
    const QString &phrase() const { return m_phrase; }
    // The twenty phrase keys, "chat.thinking.01" to "chat.thinking.20".
    static const QStringList &phraseKeys();
    // The dot's opacity t seconds after the pulse began.
    static double dotOpacity(double t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_phrase;
    std::optional<double> m_pulseStart;
};

} // namespace murvane::Chat
