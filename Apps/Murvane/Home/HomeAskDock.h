// The ask bar floating at the bottom of the Home page. Closed, one line inviting a question (or
// the chat's unsent draft) with its keyboard hint; clicked, or called up with Ctrl+J while Home
// is shown, it grows in place into the assistant chat the whole window shares. From there the user
// closes it again or moves the conversation to the chat section.
#pragma once

#include "Murvane/GlobalChat/GlobalChatView.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace murvane {
class Router;
}

namespace murvane::Home {

class DockShadow;

class HomeAskDock : public QWidget
{
    Q_OBJECT
public:
    // The contents fade in as they come and out as they go: the chat after 0.1 s over 0.18 s (ease
    // in), the bar over 0.1 s (ease out).
    static constexpr double chatFadeDelay = 0.1;
    static constexpr double chatFadeDuration = 0.18;
    static constexpr double barFadeDuration = 0.1;
    static constexpr int closedHeight = 44;
    // Opening and closing spring the frame (and the scrim over the page) with this.
    static constexpr Motion::Spring openSpring{.response = 0.38, .damping = 0.82};
    static constexpr double openWidthFactor = 1.2;

    struct Options
    {
        // The shared chat; the dock adds its own close and expand actions.
        GlobalChat::MainView::Options chat;
        int collapsedWidth = 680;
        Router *router = nullptr;
    };

    explicit HomeAskDock(Options options, QWidget *parent = nullptr);
    ~HomeAskDock() override;

    bool isOpen() const { return m_open; }
    // Opens the panel and records it; nothing when it is open already.
    void openPanel();
    void closePanel();
    // Moves the conversation to the chat section (the selected chat, else a new one).
    void expandToChatSection();
    // The dock's size for the space offered by the page (width and height of the Home view).
    QSize sizeFor(const QSize &offered) const;

    // The black shadow around the panel, `openness` of the way (0 … 1) from closed to open: its
    // opacity, its blur radius and how far it falls, in points.
    struct Shadow
    {
        double opacity = 0.08;
        double radius = 6;
        double offsetY = 2;
    };
    static Shadow shadowAt(double openness);

Q_SIGNALS:
    void openChanged(bool open);
    // The frame moved on during its spring: the owner places the dock again.
    void frameChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateBarText();
    void observeShortcut();
    void placeShadow();

    Options m_options;
    // The chat's model belongs to the signed-in graph, which may end before the dock does.
    QPointer<GlobalChat::ViewModel> m_chatModel;
    void springFrame();
    bool m_open = false;
    double m_openness = 0;
    QPointer<DockShadow> m_shadowView;
    QAbstractButton *m_bar = nullptr;
    QLabel *m_barText = nullptr;
    QPointer<GlobalChat::MainView> m_chat;
    // A picture of the chat fading out after the panel closed.
    QPointer<QLabel> m_leavingChat;
    std::optional<NotificationCenter::Observation> m_shortcut;
};

} // namespace murvane::Home
