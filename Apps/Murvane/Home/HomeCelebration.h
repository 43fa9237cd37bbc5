// The short celebration when the last setup step is done while the application runs: a ring draws
// itself, a check mark draws inside it while the mark springs to full size, a halo pulses out and
// the title fades in; then the page beneath is swapped and the overlay fades away. With reduced
// motion the same end is reached at once and sooner. Painted on the shared decoration tick.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::Home {

// The overlay's look at a moment of its timeline.
struct CelebrationFrame
{
    double ringProgress = 0;
    double checkProgress = 0;
    double markScale = 0.92;
    double haloScale = 1.0;
    double haloOpacity = 0;
    double titleOpacity = 0;
    double titleOffset = 6;
    double overlayOpacity = 1;
};

struct CelebrationTimes
{
    double swap;
    double done;
};

// When the page is swapped and when the overlay reports its end: 2.0 and 2.6 s, reduced 1.1 and 1.55 s.
CelebrationTimes celebrationTimes(bool reduceMotion);
// The look `elapsed` seconds after the start.
CelebrationFrame celebrationFrame(double elapsed, bool reduceMotion);
// The check mark's three points for its frame.
QList<QPointF> checkmarkPoints(const QRectF &frame);

class HomeSetupCelebration : public QWidget
{
    Q_OBJECT
public:
    HomeSetupCelebration(std::function<void()> onSwap, std::function<void()> onDone, QWidget *parent = nullptr);
    ~HomeSetupCelebration() override;

    bool reduceMotion() const { return m_reduceMotion; }
    CelebrationFrame frame() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void start();

    std::function<void()> m_onSwap;
    std::function<void()> m_onDone;
    std::optional<double> m_start;
    bool m_reduceMotion = false;
};

} // namespace murvane::Home
