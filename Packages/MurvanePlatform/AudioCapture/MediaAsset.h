// A media file as the importer sees it: its duration, its audio tracks, and its first audio track
// decoded block by block (FFmpeg), so a long file never sits in memory whole.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace murvane {

struct MediaAssetInfo
{
    // Seconds; not a number when the container does not tell.
    double duration = 0;
    // One entry per audio track, in seconds; not a number when the track does not tell.
    QList<double> audioTrackDurations;
    // The duration is a guess from the bit rate (a stream without a header that counts its frames).
    bool durationEstimated = false;
    // Seconds into the first audio track where its samples stop being in the file, for a file cut
    // short whose index lists samples past its end; none when every sample is there or the
    // container keeps no index.
    std::optional<double> audioCutAt;
};

// Opens the file and reads its stream descriptions. Throws AudioFileError (cannotOpen,
// cannotDecode) when the file cannot be opened or its streams cannot be read.
[[nodiscard]] MediaAssetInfo loadMediaAsset(const QString &path);

// The length of the first audio track counted from its packets, without decoding them: what a
// stream without a frame-counting header really holds where its bit rate varies (a VBR MP3 without
// its Xing header). Counting stops past `stopAfter` seconds; the rest of the file is then reckoned
// at the pace counted so far. Not a number when the packets carry no durations. Throws
// AudioFileError as loadMediaAsset does.
[[nodiscard]] double countedAudioDuration(const QString &path, double stopAfter);

struct AudioDecodeBlock
{
    const float *samples = nullptr; // interleaved
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
};

struct AudioDecodeOptions
{
    // At most this many channels (down-mixed); the file's own count when it has fewer.
    int maxChannels = 2;
    // Checked between blocks: decoding stops early when it is set (the caller checks it again).
    const std::atomic<bool> *cancelled = nullptr;
    // Stop at the track's stated duration, leaving out the encoder's padding after the last sample
    // (when the container states one).
    bool endAtTrackDuration = false;
};

// Decodes the first audio track to interleaved float at the file's own rate and hands it over
// block by block (a few thousand frames each). Throws AudioFileError: noAudio for a file without
// an audio track, cannotOpen/cannotDecode otherwise; a handler's exception passes through. Returns
// the number of frames delivered. A damaged stretch in the middle is skipped, as players do.
int64_t decodeAudioBlocks(const QString &path, const AudioDecodeOptions &options,
                          const std::function<void(const AudioDecodeBlock &)> &handler);

} // namespace murvane
