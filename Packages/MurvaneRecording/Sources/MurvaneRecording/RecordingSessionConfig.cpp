// Raw values of the session state and the minutes of the maximum-duration error.
#include "RecordingSessionConfig.h"
#include "RecordingDirectories.h"

#include <cmath>
#include <limits>

namespace murvane {

namespace {
// Both conversions below scan this one table, so a new state needs a row here; without one,
// rawValue gives a null string for it.
constexpr std::pair<RecordingState, const char *> kRecordingStateTable[] = {
        {RecordingState::idle, "idle"},
        {RecordingState::recording, "recording"},
        {RecordingState::interrupted, "interrupted"},
        {RecordingState::failed, "failed"},
};
} // namespace

QString rawValue(RecordingState state)
{
    for (const auto &[value, raw] : kRecordingStateTable) {
        if (value == state)
            return QString::fromLatin1(raw);
    }
    return {};
}

// The match is exact and case-sensitive: "failed" is found, "Failed" gives nullopt.
std::optional<RecordingState> recordingStateFromRaw(const QString &raw)
{
    for (const auto &[value, text] : kRecordingStateTable) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

RecordingSessionError RecordingSessionError::writeFailed(ErrorPtr e)
{
    // Worked out before the return moves `e` away; a null error skips the disk check and counts as
    // audioWriteFailed.
    const bool full = e && RecordingDirectories::isOutOfSpaceError(*e);
    return {full ? Kind::diskFull : Kind::audioWriteFailed, 0, std::move(e)};
}

int maxDurationMinutes(double maxRecordingDuration)
{
    if (!std::isfinite(maxRecordingDuration) || maxRecordingDuration <= 0)
        return 0;
    const double seconds = std::floor(maxRecordingDuration);
    // Casting a double beyond int's range is undefined behaviour, so huge maximums are capped at
    // 35791394 minutes.
    if (seconds >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max() / 60;
    // Integer division drops the part minute, so 59.9 gives 0.
    return int(seconds) / 60;
}

} // namespace murvane
