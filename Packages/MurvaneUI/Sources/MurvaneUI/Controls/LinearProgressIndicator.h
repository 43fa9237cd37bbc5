// Two self-drawing indicators: a determinate progress bar (a capsule track 4 points high, filled
// from the left), and an indeterminate loading line whose bright band sweeps back and forth while
// something loads, fading in and out, optionally only after a delay.
#pragma once

#include "MurvaneUI/Views/MurvaneView.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

namespace murvane {

class Animator;

class LinearProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit LinearProgressIndicator(QWidget *parent = nullptr);

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double currentValue() const { return m_currentValue; }
    void setCurrentValue(double value);
    // The theme's text and quaternary text colours until set.
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // The filled part in the bounds; nothing when minimum and maximum are equal.
    std::optional<QRectF> progressRect() const;

    QSize sizeHint() const override { return {0, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_minValue = 0;
    double m_maxValue = 1;
    double m_currentValue = 0;
    void adoptThemeColours();

    QColor m_foregroundColor;
    QColor m_backgroundColor;
    bool m_foregroundIsThemed = true;
    bool m_backgroundIsThemed = true;
};

class LineLoadingIndicator : public QWidget
{
    Q_OBJECT
    friend struct LineLoadingIndicatorTestPeer;
public:
    // The band is 540 points wide; its centre travels the width in 0.7 s each way.
    static constexpr double bandWidth = 540;
    static constexpr double sweepDuration = 0.7;

    explicit LineLoadingIndicator(QWidget *parent = nullptr);
    ~LineLoadingIndicator() override;

    // With a delay, starts then unless stopped before; a start while one is pending or while
    // sweeping does nothing.
    void startAnimating(double afterDelay = 0);
    // Fades out (0.2 s after a sweep of more than 0.5 s, else 0.4 s); cancels a pending start.
    void stopAnimating();
    bool isAnimating() const { return m_isAnimating; }

    // What is drawn now: the centre's x and its colour.
    double bandCentre() const;
    QColor sweepColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sweepFrame();
    void fade(double to, double duration);

    bool m_isAnimating = false;
    QDateTime m_animationStartTime;
    std::optional<QString> m_sweepId;
    quint64 m_delayedStart = 0;
    quint64 m_sweepTick = 0;
    bool m_sweepStill = false;
    double m_opacity = 0;
    std::shared_ptr<Animator> m_fade;
};

} // namespace murvane
