// The island's morph: the value of one frame, the per-kind profiles, keyframe tracks with springs,
// and the record of a running morph.
#pragma once

#include "MurvaneUI/Notch/NotchIslandShape.h"

#include <QList>

#include <array>
#include <optional>

namespace murvane {

struct NotchMorph
{
    double width = 0;
    double height = 0;
    double radius = 0;
    double shoulder = 0;
    double bulge = 0;
    double ripple = 0;
    double ripplePhase = 0;
    double centerOffset = 0;

    // A morph at rest: no deformation.
    static NotchMorph resting(double width, double height, double radius, double centerOffset)
    {
        return {width, height, radius, 0, 0, 0, 0, centerOffset};
    }
    NotchIslandGeometry geometry(double centerX) const;

    friend bool operator==(const NotchMorph &, const NotchMorph &) = default;
};

// A spring by response (period of the undamped oscillation, s) and damping ratio (1: critical).
struct NotchSpring
{
    double response = 0.36;
    double dampingRatio = 0.9;

    // The fraction of the way travelled after t seconds, starting at rest.
    double progress(double t) const;
    // When the spring has come within a thousandth of its way and stays there.
    double settleTime() const;
};

// One keyframe track of a single value.
class NotchKeyframeTrack
{
public:
    enum class Kind { linear, cubic, spring };
    struct Segment
    {
        Kind kind;
        double value;
        double duration; // spring without explicit duration: its settle time
        NotchSpring spring;
    };

    void linear(double value, double duration);
    void cubic(double value, double duration);
    void spring(double value, NotchSpring spring, std::optional<double> duration = std::nullopt);

    double duration() const;
    double value(double start, double t) const;
    const QList<Segment> &segments() const { return m_segments; }

private:
    QList<Segment> m_segments;
};

namespace NotchMorphKeyframes {

struct Profile
{
    double widthDelay = 0;
    NotchSpring widthSpring;
    double heightDelay = 0;
    NotchSpring heightSpring;
    std::pair<double, double> bulge{0, 0};
    double shoulder = 0;
    double dropRadius = 0;
    double ripple = 0;

    Profile(NotchTransition::Kind kind, bool reduceMotion);
};

// The eight tracks, in the order width, centre offset, height, radius, bulge, shoulder, ripple, ripple phase.
struct Timeline
{
    NotchMorph initial;
    std::array<NotchKeyframeTrack, 8> tracks;

    double duration() const;
    NotchMorph value(double t) const;
};

Timeline keyframes(const NotchMorph &from, const NotchMorph &to, NotchTransition::Kind kind, bool reduceMotion);

} // namespace NotchMorphKeyframes

struct NotchMorphAnimation
{
    NotchMorph target;
    std::optional<NotchMorphKeyframes::Timeline> timeline;
    double startedAt = 0;

    // What the island shows at time t (same clock as startedAt).
    NotchMorph value(double t) const;
    bool isRunning(double t) const;
};

} // namespace murvane
