// Reading a whole audio (or video) file as mono float samples at a chosen rate (FFmpeg): the
// audio-file and converter stand-in of recognition.
#pragma once

#include <QString>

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

    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

// Throws AudioFileError (cannotOpen) with the reason when FFmpeg's libraries, opened on their first
// use, are missing or broken: every reader of audio files asks it before its first FFmpeg call.
void requireAudioFileLibraries();

// Decodes the first audio stream, mixes it down to one channel and resamples it to `sampleRate`
// (the file's own rate when 0). Throws AudioFileError. A file whose audio stream is empty gives no
// samples. The encoder's padding after the last sample is left out.
[[nodiscard]] MonoAudio readMonoAudioFile(const QString &path, double sampleRate = 0);

} // namespace murvane
