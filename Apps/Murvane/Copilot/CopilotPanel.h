// The classic copilot's floating window: a frameless tool window above the other windows on every
// desktop, a 48-point pill while collapsed and a resizable panel while expanded, dragged by its
// header and remembered where the user left it on each screen.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>
#include <QSet>
#include <QSize>
#include <QWidget>

class QScreen;

namespace murvane::Copilot {

class MainView;

class CopilotPanel final : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { collapsed, expanded };
    static constexpr QSize expandedMinimumContentSize{640, 460};
    static constexpr QSize expandedMaximumContentSize{700, 600};
    static QSize clampExpanded(QSize size);
    // Where the panel goes on a screen without a remembered place: centred, its top edge 30 points
    // and the top panel's thickness below the top of the free area.
    static QPoint defaultPosition(const QRect &available, QSize size, int topPanelThickness);
    // The thickness of the desktop's panel along the screen's top edge; 0 without one.
    static int topPanelThickness(const QScreen *screen);
    // Where a panel that would run past the screen's edge stands instead: moved in only along the
    // edge it passes, to the same gap from that edge as the default place keeps from the top
    // (less where the screen has no room for it).
    static QPoint keptOnScreen(const QRect &frame, const QRect &available);
    static constexpr int screenEdgeGap = 30;
    static inline const QString positionCacheKey = QStringLiteral("copilotWindowPositionCache");
    // Posted, with no sender, once the user has finished resizing the expanded panel.
    static inline const QString didEndLiveResizeNotification = QStringLiteral("copilotDidEndLiveResize");
    // The window manager sends a user's resize as a run of resizes: it has ended once none came
    // for this long.
    static constexpr double liveResizeSettleDelay = 0.3;
    // On screen, a change of stage or of the pill's width eases the frame and the corners over this.
    static constexpr double stageSeconds = 0.3;

    explicit CopilotPanel(MainView *content, QWidget *parent = nullptr);
    ~CopilotPanel() override;

    MainView *content() const { return m_content; }
    Stage stage() const { return m_stage; }
    bool userHasRepositioned() const { return m_userHasRepositioned; }
    // Follows the content's stage and places the panel on the screen under the pointer.
    void prepareForPresentation(bool resetPosition);
    void moveToScreen(QScreen *screen);
    // Expanded at once and centred on the screen under the pointer, in front and focused.
    void presentExpandedCentered();
    void applyStage();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Losing the keyboard to another window keeps where the panel stands.
    void changeEvent(QEvent *event) override;

private:
    void rememberPosition();
    // The stage's size limits and its size (and, expanded, a place on the screen).
    void takeStageLimits(QSize target);

    MainView *m_content = nullptr;
    Stage m_stage = Stage::collapsed;
    QSize m_expandedSize = expandedMinimumContentSize;
    bool m_userHasRepositioned = false;
    bool m_isProgrammatic = false;
    bool m_isAnimatingStage = false;
    QSize m_animatedTarget;
    // The sizes the last animated change asked for on its way.
    QSet<QSize> m_askedSizes;
    Scheduler::WorkId m_liveResizeEnd = 0;
};

} // namespace murvane::Copilot
