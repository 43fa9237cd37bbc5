// The thin, rounded bar that shows how far a long-running processing step has come: a yellow to
// orange fill from the leading edge, a soft highlight sweeping across the fill without end and a
// glow at its front edge. A change of the progress slides the fill to its new width.
#pragma once

#include <QWidget>

namespace murvane::Recordings {

class ProcessingProgressBar : public QWidget
{
    Q_OBJECT
public:
    // The fill eases to a new width over this long; the highlight crosses the fill once in
    // shimmerSeconds, over and over.
    static constexpr double slideSeconds = 0.5;
    static constexpr double shimmerSeconds = 1.5;
    // The highlight's passes run as one animation of this many, and the next run starts at its end.
    static constexpr int shimmerPassesPerRun = 10000;

    explicit ProcessingProgressBar(float progress = 0, float total = 1, QWidget *parent = nullptr);

    void setProgress(float progress, float total);
    float progress() const { return m_progress; }
    float total() const { return m_total; }
    // progress / total within 0 to 1; 0 when that is not above 0 (a total of 0 with a positive
    // progress is a full bar).
    static double fraction(float progress, float total);
    double targetFraction() const { return fraction(m_progress, m_total); }
    // Where the highlight starts, in units of the fill's width (-0.5 to 1.5). It rests at -0.5,
    // off the fill, under reduced motion.
    double shimmerPhase() const { return m_shimmerPhase; }

    QSize sizeHint() const override { return {240, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void runShimmer();

    float m_progress = 0;
    float m_total = 1;
    double m_shown = 0;
    double m_shimmerPhase = -0.5;
};

} // namespace murvane::Recordings
