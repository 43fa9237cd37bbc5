// The live audio level of the island: where it comes from, how it is smoothed, and the bars' shape.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>

#include <array>
#include <optional>

class QPainter;

namespace murvane {

// The island's source of the current input level (linear amplitude, 0 silence, 1 full scale).
// Called on the main thread once per drawn frame; must answer at once.
class NotchAudioLevelProviding
{
public:
    virtual ~NotchAudioLevelProviding() = default;
    virtual float currentLevel() = 0;
};

class NotchWaveMeter
{
public:
    static constexpr double restingFraction = 0.25;

    // −55 dBFS and below give 0, −10 dBFS and above 1, linear in decibels between. A NaN amplitude
    // (a corrupt buffer) counts as silence, so it cannot enter the smoothing and stay there.
    static double normalized(float amplitude);

    // Rises fast and falls slowly, independent of the sampling rate.
    void update(float rawLevel, double elapsed);
    std::array<double, 5> barLevels() const;

    double level = 0;
    double phase = 0;
    std::optional<QDateTime> lastSample;
};

// Bar geometry of one waveform.
struct NotchWaveformStyle
{
    QList<double> heights;
    double barWidth = 0;
    double gap = 0;
    double minimumHeight = 0;
    double frameHeight = 0;

    double frameWidth() const;
    static const QList<double> &standardHeights();
    // The top row's bars (20.5 × 16) and the handle row's (16 × 10).
    static NotchWaveformStyle standard();
    static NotchWaveformStyle handle();
};

namespace NotchWaveform {
// Samples the provider for a frame at `date`, feeds the meter and returns the five fractions to draw.
std::array<double, 5> levels(NotchWaveMeter &meter, NotchAudioLevelProviding *provider, const QDateTime &date,
                             bool reduceMotion);
// Draws the bars centred vertically in a box of the style's frame at `origin`.
void paint(QPainter &painter, const QPointF &origin, const NotchWaveformStyle &style, const std::array<double, 5> &fractions,
           const QColor &color);
} // namespace NotchWaveform

} // namespace murvane
