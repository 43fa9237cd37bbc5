// What other parts of the application do once a recording was loaded or is still being processed:
// the progress follow-ups of the listed recordings (their polling) and the live copilot's adoption
// of the recording it shows. The recordings model calls them when they are set; without them it
// only keeps its own lists.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QString>

namespace murvane::MurvaneModelsUI {
class Recording;
}

namespace murvane::Recordings {

class ProgressFollowUps
{
public:
    virtual ~ProgressFollowUps() = default;
    // A loaded recording's progress (from the cache or the backend), after it was merged.
    virtual void applyFetchedProgress(const QString &recordingId,
                                      const Authorized::MurvaneRecording::RecordingProgress &progress)
            = 0;
    // Polls a recently uploaded recording every `interval` seconds until its processing ended.
    virtual void pollRecentlyUploaded(const QString &recordingId, double interval) = 0;
    // Re-reads an older unfinished recording's state, starting with `attempt`.
    virtual void pollReconciling(const QString &recordingId, int attempt, double interval) = 0;
};

class CopilotRecordingAdopter
{
public:
    virtual ~CopilotRecordingAdopter() = default;
    // The recording the backend answered, merged into the lists; taken over when it is the one the
    // copilot shows.
    virtual void adoptRecordingIfCurrent(const MurvaneModelsUI::Recording &recording) = 0;
};

} // namespace murvane::Recordings
