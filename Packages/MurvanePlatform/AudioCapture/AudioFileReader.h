// Reading a whole audio (or video) file as mono float samples at a chosen rate (FFmpeg): the
// audio-file and converter stand-in of recognition.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace murvane {

// The file could not be opened, holds no audio or could not be decoded.
class AudioFileError : public std::runtime_error
{
public:
    enum class Kind { cannotOpen, noAudio, cannotDecode };
    AudioFileError(Kind kind, const std::string &message)
        : std::runtime_error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct MonoAudio
{
    double sampleRate = 0;
    // The file's own format, before down-mixing and resampling.
    double sourceSampleRate = 0;
    int sourceChannels = 0;
    std::vector<float> samples;
};

// Throws AudioFileError (cannotOpen) with the reason when FFmpeg's libraries, opened on their first
// use, are missing or broken: every reader of audio files asks it before its first FFmpeg call.
void requireAudioFileLibraries();

// Decodes the first audio stream, mixes it down to one channel and resamples it to `sampleRate`
// (the file's own rate when 0). Throws AudioFileError. A file whose audio stream is empty gives no
// samples. The encoder's padding after the last sample is left out. A file cut short or damaged
// part of the way gives the samples before the damage.
[[nodiscard]] MonoAudio readMonoAudioFile(const QString &path, double sampleRate = 0);

// The same decoding a piece at a time, for a file too long to hold: each piece of samples goes to
// `take` as it is decoded (`expect` is told first how many the container says it holds, 0 when it
// does not say, and the rate they come at). The encoder's padding is not left out of the pieces:
// the samples to keep are the first `kept` of them. Throws AudioFileError, and whatever `take`
// throws.
struct MonoAudioPieces
{
    std::function<void(size_t expected, int sampleRate)> expect;
    std::function<void(std::span<const float> piece)> take;
};
struct DecodedMonoAudio
{
    double sampleRate = 0;
    double sourceSampleRate = 0;
    int sourceChannels = 0;
    size_t kept = 0;
    // Where the file stopped being readable (seconds of the samples before it), when a read failed
    // or a packet was damaged before its end: the samples end there.
    std::optional<double> damagedAt;
};
DecodedMonoAudio decodeMonoAudioFile(const QString &path, double sampleRate, const MonoAudioPieces &pieces);

} // namespace murvane
