// Two animated borders of cards in progress: the analysing border (two arcs chasing each other
// round a rounded edge while an item is processed, merging into a ring that glows and goes when
// processing ends) and the accent glow border (a soft ring in the accent colour with two comets
// turning once every 4 s). Both follow the shared clock and stand still in an inactive window.
// The glow turns a few times when it comes on screen, when its window becomes active and when it
// is armed again (the banner under the pointer), then stands still where it stopped: a window left
// alone repaints nothing.
#pragma once

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/GlowMask.h"
#include "MurvaneCore/AnyCancellable.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QWidget>

namespace murvane {

class AnalysingBorder : public QWidget
{
    Q_OBJECT

public:
    enum class CompletionPhase { idle, processing, merging, glowing, done };

    struct Options
    {
        double cornerRadius = 8;
        double lineWidth = 1.5;
        double cycleDuration = 3;
        QColor borderColor = QColor(0xF5, 0xC5, 0x18);
    };

    // Laid over `content` (same geometry), taking no pointer input.
    AnalysingBorder(Options options, QWidget *content);

    // The two arcs (nine stops) for g ≥ 0.01, else a solid ring (two stops).
    static QGradientStops stops(const QColor &color, double gapFraction);
    // The arcs' angle (degrees) at a time since the rotation started.
    static double angle(double secondsSinceStart, double cycleDuration);
    // The two running arcs on the edge `frame`, as they stand `secondsSinceStart` into their turn:
    // for cards painted by their list rather than shown as widgets of their own.
    static void paintArcs(QPainter &painter, const QRectF &frame, const Options &options, double secondsSinceStart);

    // The first call is the appearance: true starts processing, false stays idle.
    void setProcessing(bool processing);
    CompletionPhase phase() const { return m_phase; }
    double gapFraction() const;
    double glowOpacity() const;
    // Whether the window is active (inactive: the arcs stand still).
    void setWindowActive(bool active);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPhase(CompletionPhase phase);
    void updateTicking();

    Options m_options;
    QWidget *m_content;
    bool m_hasAppeared = false;
    bool m_isProcessing = false;
    CompletionPhase m_phase = CompletionPhase::idle;
    double m_animationStart = 0;
    double m_phaseStart = 0;
    bool m_windowActive = true;
    double m_frozenAt = 0;
    quint64 m_generation = 0;
};

class AccentGlowBorder : public RestingDecoration
{
    Q_OBJECT

public:
    static constexpr double turn = 4.0;
    // Shown and hidden with a fade of this length, eased in and out.
    static constexpr double fadeDuration = 0.4;
    // One turn each time it is armed (showing, the window back in front, the pointer over the
    // banner): a person who comes back every minute sees it turn, and the window stays under its
    // idle budget.
    static constexpr int turnsPerArming = 1;
    // How far the rings reach beyond the frame they go round: the border is laid out that much
    // larger than the control it lights, on every side.
    static constexpr int outset = 3;
    // The soft glow: the ring blurred over this radius (points), drawn at 0.7 under the crisp ring.
    static constexpr double glowBlurRadius = 6;
    // The room the blurred glow spreads into around the frame (three deviations of the blur).
    static constexpr int glowRoom = 9;

    AccentGlowBorder(double cornerRadius, QWidget *parent = nullptr);
    ~AccentGlowBorder() override;

    // The eleven stops of the two comets in a colour.
    static QGradientStops accentStops(const QColor &accent);
    // One clockwise turn every 4 s from one process-wide reference time, the same for every border.
    static double angle(double time);
    // Fades the border in or out (at once in a window not shown yet).
    void setBorderVisible(bool visible);
    // Turns for the next few turns from now.
    void arm() override;
    // The angle the border is drawn at now.
    double currentAngle() const;
    // Leaves `room` points around the frame the rings go round for the soft glow to spread into:
    // the widget is laid out that much larger than the frame on every side (none by default, where
    // the glow stops at the widget's edge).
    void setGlowRoom(int room);

protected:
    void paintEvent(QPaintEvent *event) override;
    void syncTicker() override;

private:
    void rebuildStops();

    double m_cornerRadius;
    bool m_visible = true;
    // How far faded in, 0 to 1: the border drawn at this opacity.
    double m_presence = 1;
    bool m_turning = false;
    // Where the comets stand while they rest, and when the armed turns end.
    double m_frozenAt = 0;
    double m_turnsEnd = 0;
    quint64 m_wake = 0;
    QGradientStops m_stops;
    // The rings' coverage at the widget's size, and the frame drawn through it.
    GlowMask m_glowMask;
    int m_glowRoom = 0;
    // The room the mask was drawn with.
    int m_maskRoom = 0;
    NotificationCenter::Observation m_paletteObservation;
};

} // namespace murvane
