// The thin ring of light that circles the collapsed copilot's rounded edge: a two-colour conic
// gradient in a 2-point band just inside the outline, a soft halo under a crisp line, one turn
// every four seconds, redrawn 30 times a second only while it shows, fading in and out over
// 0.4 s. All glows turn in step.
#pragma once

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/GlowMask.h"

#include <QColor>
#include <QConicalGradient>
#include <QGradientStops>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace murvane::Copilot {

struct Status;

class GradientGlow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double turnSeconds = 4.0;
    static constexpr int framesPerSecond = 30;
    static constexpr double fadeSeconds = 0.4;

    explicit GradientGlow(QWidget *parent = nullptr);
    ~GradientGlow() override;

    // Clear, blue (0.35, 0.5, 1) and violet (0.55, 0.3, 1) lobes, eleven stops.
    static const QGradientStops &gradientStops();
    // The gradient's start in degrees after `seconds` of the shared glow clock.
    static double angle(double seconds);
    // One frame's gradient around `centre`: the stops run clockwise on screen from the start
    // angle, measured clockwise from the trailing side, and the start turns clockwise.
    static QConicalGradient frameGradient(const QPointF &centre, double seconds);
    // Seconds since the process's glow clock began (the first glow that asked), on the shared clock.
    static double clockSeconds();
    // Shown around the collapsed (or idle) panel while the pointer is away and the window is on
    // screen; 22 points of corner radius expanded, 24 otherwise.
    static bool isShown(const Status &status, bool hovering, bool occluded);
    static double cornerRadius(const Status &status);

    void setGlow(double cornerRadius, bool visible);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath ringPath() const;
    // The part of the widget a frame repaints (kept until the size or the radius changes).
    QRegion ringBand();

    double m_cornerRadius = 24;
    QRegion m_band;
    QSize m_bandSize;
    double m_bandRadius = -1;
    GlowMask m_glowMask;
    double m_maskRadius = -1;
    bool m_visible = false;
    double m_opacity = 0; // of the fade in and out
    quint64 m_frames = 0; // the frames' work on the shared scheduler while shown
    double m_frameSeconds = 0; // the glow clock's time the ring is drawn at
    DecorationBackdrop *m_backdrop = nullptr;
};

} // namespace murvane::Copilot
