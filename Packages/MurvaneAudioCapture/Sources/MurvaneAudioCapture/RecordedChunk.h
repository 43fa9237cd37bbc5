// One finished chunk of a recording as the capturer hands it over.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane {

struct RecordedChunk
{
    struct File
    {
        QUrl url;
        QByteArray data;
    };

    std::optional<QString> recordingId;
    int index = 0;
    std::optional<File> microphone;
    std::optional<File> loopback;
    double duration = 0;        // seconds of audio the chunk's longer file holds (its samples / rate)
    bool isFinal = false;
    double timestamp = 0;       // milliseconds since 1970 at the hand-over, rounded
    double chunkStartOffset = 0; // seconds from the recording's start to the chunk's start
    // A file of this chunk failed to write (a full disk): it was removed and its kind is absent.
    ErrorPtr writeError;
};

} // namespace murvane
