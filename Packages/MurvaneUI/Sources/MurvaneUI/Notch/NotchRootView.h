// The one view of the island's panel: the morphing black island, the rows of its presentation, the
// open menu and the Escape key. Frames are painted only while a morph, a fade or a meter runs.
#pragma once

#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchMorph.h"
#include "MurvaneUI/Notch/NotchPanelLayout.h"
#include "MurvaneUI/Notch/NotchRows.h"
#include "MurvaneUI/Notch/NotchTween.h"
#include "MurvaneUI/Notch/NotchWaveMeter.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;

namespace murvane {

class NotchExpandedPanel;
class NotchMenuView;

// Where toasts shown below the island attach; the toast presenter implements it and the island's
// controller hands it the island's bottom centre.
class NotchToastHost
{
public:
    virtual ~NotchToastHost() = default;
    // Lay the island's toasts out again below `anchor` (global, top-down coordinates); without an
    // anchor (the island hidden) they go below the window's bottom-left corner.
    virtual void relayoutBelowIsland(std::optional<QPointF> anchor) = 0;
};

class NotchRootView : public QWidget
{
    Q_OBJECT
    friend struct NotchRootViewTestPeer;

public:
    struct MorphTarget
    {
        NotchLayout::Presentation presentation = NotchLayout::Presentation::hidden;
        QSizeF size;
        double radius = 0;
        double offset = 0;
        friend bool operator==(const MorphTarget &, const MorphTarget &) = default;
    };
    struct Shown
    {
        NotchLayout::Presentation presentation = NotchLayout::Presentation::collapsed;
        NotchModel::Scenario scenario = NotchModel::Scenario::live;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    NotchRootView(NotchModel *model, NotchPanelLayout *layout, NotchAudioLevelProviding *levelProvider,
                  QWidget *parent = nullptr);
    ~NotchRootView() override;

    NotchModel *model() const { return m_model; }
    void setLevelProvider(NotchAudioLevelProviding *provider) { m_levelProvider = provider; }
    NotchAudioLevelProviding *levelProvider() const { return m_levelProvider; }

    // The desktop's setting to reduce motion; the island's controller follows it. A change takes
    // effect at once, also on the carousel and the bars already running.
    void setReduceMotion(bool on);
    bool reduceMotion() const { return m_reduceMotion; }

    MorphTarget target() const { return m_target; }
    const NotchMorphAnimation &morph() const { return m_morph; }
    // The island as drawn now.
    NotchMorph currentMorph() const;
    Shown lastShown() const { return m_lastShown; }
    std::optional<double> fadeHeight() const { return m_fadeHeight; }
    int morphEpoch() const { return m_morphEpoch; }
    // Whether frames are being scheduled (a morph, a fade or a live meter runs).
    bool isAnimating() const { return bool(m_frameTicker); }
    // How far the ending countdown's digits have rolled at `t` since its last change (1 at rest).
    double countdownRoll(double t) const;
    // How far the last change of the rows shown has come on the presentation's spring (0.2 s ease
    // in and out under reduced motion), 0 to 1.
    double presentationChange(double t) const;
    // The fraction of the banner's progress line filled at `t`: it moves linearly over 0.1 s to each
    // new value of the model's progress (at once under reduced motion).
    double progressLineShown(double t) const;
    // How far the rows of the presentation have come in at `t` (0 to 1 on a spring; 1 at rest).
    double materializeProgress(double t) const;
    // The blur, in points, of rows coming in `progress` of the way (6 at the start, none at the end).
    static double materializeBlur(double progress);
    // The clickable parts of the last frame, in panel coordinates.
    const QList<NotchControl> &controls() const { return m_controls; }
    NotchMenuView *menuView() const { return m_menu; }
    // The short-stop question ("Discard this recording?") as a screen reader and the keyboard
    // meet it: a group named by the question, with Keep recording and Discard as real buttons
    // over the painted ones; shown while the question is.
    QWidget *shortStopQuestion() const { return m_question; }

    // The island's rectangle in panel coordinates for a presentation (target values).
    QRectF islandRect(NotchLayout::Presentation presentation) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // How far the control `key` at `rect` shows its hover look: it eases out over 0.12 s as the
    // pointer comes and goes (at once under reduced motion).
    double hoverAmount(const QRectF &rect, const QString &key);
    // How far the chevron `key` has turned towards open: half a turn over 0.18 s, easing out, as
    // its menu opens or closes (at once under reduced motion).
    double turnAmount(const QString &key, bool isOpen);
    // The eased look `key` of `looks` on its way to `target` over `duration` seconds.
    double easedAmount(QHash<QString, std::shared_ptr<NotchTween>> &looks, const QString &key, double target,
                       double duration);
    MorphTarget computeTarget() const;
    void refresh();
    void startMorph(const MorphTarget &from, const MorphTarget &to);
    void updateTickers();
    void onFrame();
    void onMeterTick();
    void onCarouselTick();
    void syncChildren();
    void syncQuestion();
    double now() const;
    bool showsHours() const;
    double contentOpacity(double t) const;
    // The top row's leading icon (1: the attention icon, 0: the logo), its timer and its meter:
    // how far each has come in at time t.
    enum class TopPiece { attention, timer, meter };
    double topRowShown(TopPiece piece, double t) const;
    bool topRowMoving(double t) const;
    // How far the short-stop question has come in at time t (0 to 1), and whether the panel's
    // widgets are to stay under it (while it shows or fades).
    double confirmationShown(double t) const;
    bool panelUnderConfirmation() const;
    void paintRows(NotchRowContext &context, const Shown &shown, const QRectF &below);
    void paintIsland(QPainter &painter, const NotchMorph &morph);

    QPointer<NotchModel> m_model;
    QPointer<NotchPanelLayout> m_layout;
    NotchAudioLevelProviding *m_levelProvider;
    bool m_reduceMotion = false;

    MorphTarget m_target;
    NotchMorphAnimation m_morph;
    bool m_hasMorph = false;
    int m_morphEpoch = 0;
    Shown m_lastShown;
    std::optional<double> m_fadeHeight = 10.0;
    bool m_fadingOut = false;
    double m_fadeChangedAt = -1e9;
    // The handle shows while the island is minimised and fades out over 0.1 s after.
    bool m_handleShown = false;
    double m_handleLeftAt = -1e9;
    double m_attentionStartedAt = -1e9;
    bool m_attentionShown = false;
    bool m_attentionWasAlert = false;
    // A piece of the top row on its way in (to 1) or out (to 0): from where, and since when.
    struct TopRowChange
    {
        double from = 0;
        double to = 0;
        double at = -1e9;
    };
    TopRowChange m_leadingChange;
    TopRowChange m_timerChange;
    TopRowChange m_meterChange;
    bool m_topRowPrimed = false;
    // The short-stop question fades in and out over the panel, drawn as it was when the question came.
    bool m_confirming = false;
    double m_confirmFrom = 0;
    double m_confirmChangedAt = -1e9;
    QPixmap m_confirmBackdrop;
    bool m_panelCovered = false;
    bool m_panelHeldUnderQuestion = false; // hidden while the question lies over its picture
    std::optional<Shown> m_rowsLeaving;
    double m_rowsChangedAt = -1e9;
    std::optional<int> m_countdownShown;
    std::optional<int> m_countdownFrom;
    double m_countdownChangedAt = -1e9;
    struct ProgressLineChange
    {
        double from = 0;
        double to = 0;
        double at = -1e9;
    } m_progressLine;

    NotchWaveMeter m_topMeter;
    NotchWaveMeter m_handleMeter;
    std::array<double, 5> m_topLevels{0.25, 0.25, 0.25, 0.25, 0.25};
    std::array<double, 5> m_handleLevels{0.25, 0.25, 0.25, 0.25, 0.25};
    double m_meterTime = 0;
    double m_meterInterval = 0;
    bool m_meterResting = false;
    std::shared_ptr<NotchCancellable> m_frameTicker;
    std::shared_ptr<NotchCancellable> m_meterTicker;
    std::shared_ptr<NotchCancellable> m_carouselTicker;
    QRectF m_carouselRect;
    QHash<QString, std::shared_ptr<NotchTween>> m_hoverLooks;
    QHash<QString, std::shared_ptr<NotchTween>> m_chevronTurns;
    // The control the pointer went down on, by name: it acts when the pointer comes up on it.
    std::optional<QString> m_pressed;
    bool m_carouselWasMoving = false;

    QList<NotchControl> m_controls;
    QPointF m_pointer{-1, -1};
    int m_framesPainted = 0;
    NotchExpandedPanel *m_expanded = nullptr;
    QWidget *m_question = nullptr;
    QAbstractButton *m_keepButton = nullptr;
    QAbstractButton *m_discardButton = nullptr;
    QImage m_expandedPicture;
    // The island's curved bottom as last drawn.
    QImage m_bottomStrip;
    QPoint m_bottomOrigin;
    NotchIslandGeometry m_bottomGeometry;
    double m_bottomTop = 0;
    double m_bottomRatio = 0;
    NotchMenuView *m_menu = nullptr;
};

} // namespace murvane
