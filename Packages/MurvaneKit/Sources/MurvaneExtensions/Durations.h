// Durations as double seconds: unit constants, conversions and the clock text of elapsed times.
#pragma once

#include <QString>

namespace murvane::TimeInterval {

inline constexpr double secondsPerMinute = 60;
inline constexpr double secondsPerHour = 3'600;
inline constexpr double secondsPerDay = 86'400;
inline constexpr double millisecondsPerSecond = 1'000;
inline constexpr double microsecondsPerSecond = 1'000'000;
inline constexpr double nanosecondsPerSecond = 1'000'000'000;
inline constexpr double millisecondsPerDay = 86'400'000;

constexpr double minutes(double value) { return value * secondsPerMinute; }
constexpr double hours(double value) { return value * secondsPerHour; }
constexpr double days(double value) { return value * secondsPerDay; }
constexpr double milliseconds(double value) { return value / millisecondsPerSecond; }
constexpr double microseconds(double value) { return value / microsecondsPerSecond; }
constexpr double nanoseconds(double value) { return value / nanosecondsPerSecond; }
constexpr double toMinutes(double seconds) { return seconds / secondsPerMinute; }

// "mm:ss", or "hh:mm:ss" from one hour on; with hundredths a further ":cc". Non-finite gives "00:00".
QString clockString(double duration, bool showsHundredths = false);

} // namespace murvane::TimeInterval
