// A recording's list entry as the backend sends it once analysed: every stage completed, 45 minutes
// long, version 1. The list and browser-mode tests change the fields their cases need.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QDateTime>
#include <QString>

namespace murvane::test {

inline Authorized::RecordingPreview completedPreview(const QString &id, const QDateTime &time, const QString &title)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    Authorized::RecordingPreview v;
    v.id = id;
    v.time = time;
    v.version = 1;
    v.title = title;
    v.duration = 45 * 60;
    v.progress.recording.status = Status::completed;
    v.progress.transcript.status = Status::completed;
    v.progress.summary.status = Status::completed;
    return v;
}

} // namespace murvane::test
