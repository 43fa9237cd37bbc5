// Puts the island on a screen and keeps it there: chooses the screen, follows the user's attention,
// lets the panel take the pointer only over the island, and orders the panel out after hiding.
#pragma once

#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchPanel.h"
#include "MurvaneUI/Notch/NotchPanelLayout.h"
#include "MurvaneUI/Notch/NotchRootView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace murvane {

namespace X11Desktop {
class ActivityWatch;
}

class NotchPanelController : public QObject
{
    Q_OBJECT

public:
    static constexpr double retractDuration = 0.8;
    static constexpr double screenCheckDelay = 0.25;
    static constexpr double pointerPollInterval = 0.1;
    // Between the kept-clear controls and a card that hangs below them.
    static constexpr double cardGap = 8;

    explicit NotchPanelController(NotchModel *model, NotchAudioLevelProviding *levelProvider = nullptr, QObject *parent = nullptr);
    ~NotchPanelController() override;

    // The screen of the frontmost window of another program, and the screen the user chose.
    std::function<QScreen *()> frontmostWindowScreen = [] { return nullptr; };
    std::function<QScreen *()> chosenScreen = [] { return nullptr; };
    // The controls of the main window that the island's cards never cover (its toolbar), in
    // global top-down coordinates while a person can see them; none by default.
    std::function<std::optional<QRect>()> keptClearFrame;

    void present();
    void dismiss();
    void checkScreen();

    // The panel while it is shown and the island is up.
    NotchPanel *visiblePanel() const;
    NotchPanel *panel() const { return m_panel.get(); }
    NotchPanelLayout *layout() const { return m_layout; }
    NotchModel *model() const { return m_model; }
    NotchAudioLevelProviding *levelProvider() const { return m_levelProvider; }
    void setLevelProvider(NotchAudioLevelProviding *provider);

    bool hasMonitors() const { return bool(m_watch) || m_hasLocalMonitors; }
    bool isRelocating() const { return m_isRelocating; }
    // The island's hit rectangle and the toasts' anchor, global top-down coordinates.
    QRectF islandHitRect() const;
    std::optional<QPointF> toastAnchorPoint() const;
    bool isInteracting() const;

    // The handlers of pointer activity (global: in other programs; local: in the panel).
    void trackPointer();
    void handleOutsideMouseDown();
    void handleLocalMouseDown(const QPointF &globalPosition, bool inPanel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void seat(QScreen *screen);
    void installMonitors();
    void removeMonitors();
    void scheduleScreenCheck();
    void relocate(QScreen *screen);
    QScreen *pointerScreen() const;
    QPointF pointer() const;
    void resignKey();
    void updateOutline();
    void updateCardDrop();
    void placePanel();
    QRectF onScreen(const QRectF &islandFrame) const;

    QPointer<NotchModel> m_model;
    NotchPanelLayout *m_layout = nullptr;
    NotchAudioLevelProviding *m_levelProvider = nullptr;
    std::unique_ptr<NotchPanel> m_panel;
    NotchRootView *m_root = nullptr;
    std::unique_ptr<X11Desktop::ActivityWatch> m_watch;
    std::shared_ptr<NotchCancellable> m_pointerPoll;
    QPointF m_lastPolledPointer;
    // The pointer's place at the last look, whether it was over the island then, and the place of a
    // pointer the island grew under while it rested (not hovering until it moves).
    QPointF m_lastTrackedPointer;
    bool m_wasPointerInside = false;
    std::optional<QPointF> m_restingPointer;
    bool m_hasLocalMonitors = false;
    QList<QMetaObject::Connection> m_observers;
    std::shared_ptr<NotchCancellable> m_orderOutWork;
    std::shared_ptr<NotchCancellable> m_screenCheckWork;
    std::optional<QRectF> m_clickedScreen;
    bool m_isRelocating = false;
    // How far below the screen's top edge a card hangs to leave the kept-clear controls free (0 for
    // the live island, which keeps to the edge).
    double m_cardDrop = 0;
    quint32 m_previousActiveWindow = 0;
    NotchToastHost *m_toastHost = nullptr;
};

} // namespace murvane
