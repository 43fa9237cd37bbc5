// Level normalisation, smoothing and bar drawing of the island's waveform.
#include "MurvaneUI/Notch/NotchWaveMeter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {
// Turns raw audio amplitudes into five bar heights and draws them. levels() measures the time
// since the last sample, feeds the provider's reading through the meter's smoothing and returns
// five fractions, which paint() scales by the style's heights. The smoothed level and the phase
// live in the caller's meter, so the same meter has to be passed for each frame.
constexpr std::array<double, 5> waveFrequencies{7.1, 9.3, 5.7, 8.2, 6.4};
constexpr std::array<double, 5> waveOffsets{0, 1.3, 2.1, 0.7, 2.9};
} // namespace

double NotchWaveMeter::normalized(float amplitude)
{
    if (std::isnan(amplitude))
        return 0;
    // The floor keeps log10 away from zero and negative input; it stands for -120 dB, which the
    // clamp turns into 0.
    const double x = std::max(static_cast<double>(amplitude), 0.000001);
    // An amplitude of 0.1 is -20 dB, so (-20 + 55) / 45 gives about 0.78.
    return std::clamp((20 * std::log10(x) + 55) / 45, 0.0, 1.0);
}

void NotchWaveMeter::update(float rawLevel, double elapsed)
{
    const double target = normalized(rawLevel);
    const double base = level < target ? 0.45 : 0.88;
    const double exponent = elapsed > 0 ? elapsed * 30 : 0;
    // `base` is the part of the gap left after 1/30 s. Rising, one such step closes 55 % of it;
    // two steps of 1/60 s leave 0.67 * 0.67 = 0.45, the same result.
    const double factor = 1 - std::pow(base, exponent);
    level += (target - level) * factor;
    phase += elapsed;
}

std::array<double, 5> NotchWaveMeter::barLevels() const
{
    std::array<double, 5> fractions{};
    for (size_t j = 0; j < fractions.size(); ++j) {
        const double w = std::sin(phase * waveFrequencies[j] + waveOffsets[j]);
        // The sine varies the factor between 0.44 and 1, so the bars differ but never exceed the
        // level.
        const double v = level * (0.72 + 0.28 * w);
        fractions[j] = v <= 0 ? restingFraction : restingFraction + 0.75 * std::min(v, 1.0);
    }
    return fractions;
}

double NotchWaveformStyle::frameWidth() const
{
    const auto n = heights.size();
    // Five bars of 2.5 with four gaps of 2 make 20.5. Without the empty case the width would be
    // minus one gap.
    return n == 0 ? 0 : barWidth * n + gap * (n - 1);
}

const QList<double> &NotchWaveformStyle::standardHeights()
{
    static const QList<double> heights{8, 14, 16, 12, 7};
    return heights;
}

NotchWaveformStyle NotchWaveformStyle::standard()
{
    return {standardHeights(), 2.5, 2, 2, 16};
}

NotchWaveformStyle NotchWaveformStyle::handle()
{
    return {{5, 8, 10, 7, 4}, 2, 1.5, 2, 10};
}

std::array<double, 5> NotchWaveform::levels(NotchWaveMeter &meter, NotchAudioLevelProviding *provider, const QDateTime &date,
                                            bool reduceMotion)
{
    const double dt = meter.lastSample ? meter.lastSample->msecsTo(date) / 1000.0 : 0;
    meter.lastSample = date;
    const float raw = provider ? provider->currentLevel() : 0.0f;
    // A long pause between frames counts as 0.1 s at most, so neither level nor phase leaps.
    meter.update(raw, std::min(dt, 0.1));
    if (reduceMotion) {
        std::array<double, 5> fractions{};
        // The bars share one height without the sine; full level gives 0.25 + 0.75 * 0.8 = 0.85.
        fractions.fill(0.25 + 0.75 * (0.8 * meter.level));
        return fractions;
    }
    return meter.barLevels();
}

void NotchWaveform::paint(QPainter &painter, const QPointF &origin, const NotchWaveformStyle &style,
                          const std::array<double, 5> &fractions, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double canvas = style.frameHeight;
    for (qsizetype i = 0; i < style.heights.size(); ++i) {
        // A height of 7 at the resting 0.25 would be 1.75 and is raised to a minimum of 2. The
        // index wraps for styles with more than five bars.
        const double b = std::max(style.minimumHeight, style.heights.at(i) * fractions[i % 5]);
        const QRectF bar(origin.x() + (style.barWidth + style.gap) * i, origin.y() + (canvas - b) / 2, style.barWidth, b);
        const double radius = std::min({b / 2, style.barWidth / 2, 2.0});
        painter.drawRoundedRect(bar, radius, radius);
    }
    painter.restore();
}

} // namespace murvane
