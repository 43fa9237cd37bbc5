// Springs, keyframe tracks and the morph profiles of the island.
#include "MurvaneUI/Notch/NotchMorph.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace murvane {

// Turns one change of the island into a value per frame: keyframes() lays out eight tracks from
// the starting values to the target, Timeline::value() samples them all at the same time, and
// geometry() passes such a sample on to the shape around a given centre. Spring segments ask
// NotchSpring for their fraction of the way and, unless given a duration, for how long they last.
// NotchMorphAnimation counts time from the morph's start and gives the plain target once the
// longest track is over.
NotchIslandGeometry NotchMorph::geometry(double centerX) const
{
    return {centerX + centerOffset, width, height, radius, shoulder, bulge, ripple, ripplePhase};
}

double NotchSpring::progress(double t) const
{
    if (t <= 0)
        return 0;
    // The floor keeps a response of zero from dividing by zero; such a spring arrives practically
    // at once.
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
    const double zeta = dampingRatio;
    if (zeta >= 1.0 - 1e-9) {
        // Critically damped (and over-damped treated alike): no overshoot.
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    }
    // The root needs a ratio below 1, which the branch above ensures. The sine term makes the
    // motion start from rest; a ratio of 0.68 overshoots by about 5 %.
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    return 1 - envelope * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
}

double NotchSpring::settleTime() const
{
    // The island uses a handful of springs: each is measured once (a scan of a few thousand
    // steps would otherwise fall on the frame that starts a morph).
    struct Measured
    {
        double response, dampingRatio, settled;
    };
    static std::vector<Measured> measured;
    for (const Measured &m : measured)
        if (m.response == response && m.dampingRatio == dampingRatio)
            return m.settled;
    // The first time after which the remaining way stays below a thousandth.
    const double step = 1.0 / 240;
    // Ends up one step after the last sample still off by a thousandth or more, so a late
    // overshoot moves it on. The scan's end at 10 s caps it.
    double settled = 0;
    for (double t = step; t < 10; t += step) {
        if (std::abs(1 - progress(t)) >= 0.001)
            settled = t + step;
    }
    if (measured.size() >= 64)
        measured.clear();
    measured.push_back({response, dampingRatio, settled});
    return settled;
}

void NotchKeyframeTrack::linear(double value, double duration)
{
    m_segments.append({Kind::linear, value, duration, {}});
}

void NotchKeyframeTrack::cubic(double value, double duration)
{
    m_segments.append({Kind::cubic, value, duration, {}});
}

void NotchKeyframeTrack::spring(double value, NotchSpring spring, std::optional<double> duration)
{
    m_segments.append({Kind::spring, value, duration.value_or(spring.settleTime()), spring});
}

double NotchKeyframeTrack::duration() const
{
    double total = 0;
    for (const Segment &segment : m_segments)
        total += segment.duration;
    return total;
}

// Each segment starts from the target of the one before, not from where that curve really ended.
// Past the end the last target holds; an empty track gives `start`.
double NotchKeyframeTrack::value(double start, double t) const
{
    double from = start;
    double begin = 0;
    for (const Segment &segment : m_segments) {
        const double local = t - begin;
        if (local < segment.duration) {
            const double x = segment.duration > 0 ? std::max(local, 0.0) / segment.duration : 1;
            switch (segment.kind) {
            case Kind::linear:
                return from + (segment.value - from) * x;
            // A quarter of the way through a cubic from 0 to 8 this gives 1.25, where a linear
            // segment would give 2.
            case Kind::cubic:
                // A smooth step between successive values: level at both ends.
                return from + (segment.value - from) * x * x * (3 - 2 * x);
            case Kind::spring:
                return from + (segment.value - from) * segment.spring.progress(std::max(local, 0.0));
            }
        }
        from = segment.value;
        begin += segment.duration;
    }
    return from;
}

NotchMorphKeyframes::Profile::Profile(NotchTransition::Kind kind, bool reduceMotion)
{
    using K = NotchTransition::Kind;
    // Delays, bulge, shoulder and ripple keep their zero defaults, and the critically damped size
    // never overshoots.
    if (reduceMotion) {
        widthSpring = heightSpring = NotchSpring{0.22, 1.0};
        return;
    }
    switch (kind) {
    case K::none:
        widthSpring = heightSpring = NotchSpring{0.36, 0.9};
        break;
    case K::grow:
        widthDelay = 0.04, widthSpring = {0.44, 0.8}, heightSpring = {0.36, 0.76}, bulge = {0.9, -0.22}, shoulder = 7;
        break;
    case K::shrink:
        widthSpring = {0.32, 0.88}, heightDelay = 0.05, heightSpring = {0.38, 0.86}, bulge = {-0.7, 0.14}, shoulder = 5;
        break;
    case K::emerge:
        widthDelay = 0.09, widthSpring = {0.42, 0.68}, heightSpring = {0.34, 0.72}, bulge = {1.0, -0.25}, shoulder = 9;
        break;
    // Width starts to move after 0.03 s while height is held until 0.24 s, so the island narrows
    // before it flattens.
    case K::retract:
        widthDelay = 0.03, widthSpring = {0.5, 0.8}, heightDelay = 0.24, heightSpring = {0.36, 0.88}, bulge = {0.4, -0.35};
        shoulder = 8, dropRadius = 0.45, ripple = 3.5;
        break;
    }
}

// Shorter tracks hold their last value meanwhile. The ripple track alone makes each timeline from
// keyframes() last at least 0.72 s, even with reduced motion.
double NotchMorphKeyframes::Timeline::duration() const
{
    double longest = 0;
    for (const auto &track : tracks)
        longest = std::max(longest, track.duration());
    return longest;
}

NotchMorph NotchMorphKeyframes::Timeline::value(double t) const
{
    const NotchMorph &i = initial;
    NotchMorph m;
    m.width = tracks[0].value(i.width, t);
    m.centerOffset = tracks[1].value(i.centerOffset, t);
    m.height = tracks[2].value(i.height, t);
    m.radius = tracks[3].value(i.radius, t);
    m.bulge = tracks[4].value(i.bulge, t);
    m.shoulder = tracks[5].value(i.shoulder, t);
    m.ripple = tracks[6].value(i.ripple, t);
    m.ripplePhase = tracks[7].value(i.ripplePhase, t);
    return m;
}

NotchMorphKeyframes::Timeline NotchMorphKeyframes::keyframes(const NotchMorph &from, const NotchMorph &to,
                                                             NotchTransition::Kind kind, bool reduceMotion)
{
    const Profile p(kind, reduceMotion);
    Timeline timeline{from, {}};
    // The names bind by position: this order must match the indices read in Timeline::value().
    auto &[width, offset, height, radius, bulge, shoulder, ripple, phase] = timeline.tracks;
    // A linear segment to the starting value is a hold, at least 1 ms long. The centre offset gets
    // the same delay and spring as the width, so both move together.
    width.linear(from.width, std::max(p.widthDelay, 0.001));
    width.spring(to.width, p.widthSpring);
    offset.linear(from.centerOffset, std::max(p.widthDelay, 0.001));
    offset.spring(to.centerOffset, p.widthSpring);
    height.linear(from.height, std::max(p.heightDelay, 0.001));
    height.spring(to.height, p.heightSpring);
    // Rounds the corners up before the spring takes over: with 0.45, an island of 200 by 32
    // reaches a radius of at least 14.4 within 0.2 s.
    if (p.dropRadius > 0)
        radius.linear(std::max(from.radius, std::min(from.width, from.height) * p.dropRadius), 0.2);
    else
        radius.linear(std::max(from.radius, std::min(from.width, from.height) * p.dropRadius), 0.001);
    radius.spring(to.radius, NotchSpring{0.36, 0.9});
    bulge.cubic(p.bulge.first, 0.16);
    bulge.cubic(p.bulge.second, 0.18);
    // With a duration equal to its response, a critically damped spring still has about 1.4 % of
    // its way to go; the track then steps to exactly 0.
    bulge.spring(0, NotchSpring{0.26, 1.0}, 0.26);
    shoulder.cubic(p.shoulder, 0.14);
    shoulder.spring(0, NotchSpring{0.3, 1.0}, 0.36);
    ripple.cubic(p.ripple, 0.18);
    ripple.cubic(p.ripple * 0.8, 0.24);
    ripple.spring(0, NotchSpring{0.28, 1.0}, 0.3);
    // The phase returns to 0 only at 0.7 s, when the ripple, which ends at 0.72 s, is almost flat
    // and the jump hardly shows.
    phase.linear(p.ripple > 0 ? 3 * std::numbers::pi : 0, 0.7);
    phase.linear(0, 0.001);
    return timeline;
}

NotchMorph NotchMorphAnimation::value(double t) const
{
    // Giving the target itself drops the small remainder a spring leaves. isRunning() tests the
    // same limit, so it turns false just as this branch takes over.
    if (!timeline || timeline->duration() <= t - startedAt)
        return target;
    return timeline->value(std::max(t - startedAt, 0.0));
}

bool NotchMorphAnimation::isRunning(double t) const
{
    return timeline && timeline->duration() > t - startedAt;
}

} // namespace murvane
