// An audio file's samples decoded once, a piece at a time, into a private file of 16 kHz floats
// that the recognizer reads a stretch at a time: an import of an hour keeps no more samples in
// memory than one of a minute.
#pragma once

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvaneWhisper/SampleSource.h>

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace murvane {

// The decoded samples could not be written or read back (a full disk names itself).
class SampleFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The audio file could be read only part of the way: damaged, or cut short of what it says it holds.
class DamagedAudioFileError : public AudioFileError
{
public:
    explicit DamagedAudioFileError(const std::string &message)
        : AudioFileError(Kind::cannotDecode, message)
    {
    }
};

class DecodedSampleFile final : public whisper::SampleSource
{
public:
    // Decodes the audio of `path` at `sampleRate` into a file in `folder` that has no name from
    // the moment it is made: nothing is left behind, however the decoding or the process ends.
    // Throws AudioFileError for the audio (DamagedAudioFileError for one damaged or cut short part
    // of the way) and SampleFileError for the folder's disk.
    static std::shared_ptr<const DecodedSampleFile> decode(const QString &path, double sampleRate,
                                                           const QString &folder);
    // The samples `produce` hands over, a piece at a time, to the function it is given, written
    // to such a file as they come. Throws SampleFileError for the folder's disk, and whatever
    // `produce` throws (nothing is left behind then either).
    using SampleSink = std::function<void(std::span<const float>)>;
    static std::shared_ptr<const DecodedSampleFile> write(const QString &folder,
                                                          const std::function<void(const SampleSink &)> &produce);
    ~DecodedSampleFile() override;
    DecodedSampleFile(const DecodedSampleFile &) = delete;
    DecodedSampleFile &operator=(const DecodedSampleFile &) = delete;

    size_t size() const override { return m_size; }
    void read(size_t from, std::span<float> out) const override;

private:
    // The file, filled by `produce`, which returns how many of the samples it handed over to keep.
    static std::shared_ptr<const DecodedSampleFile> fill(const QString &folder,
                                                         const std::function<size_t(const SampleSink &)> &produce);
    DecodedSampleFile(int descriptor, QString folder)
        : m_descriptor(descriptor)
        , m_folder(std::move(folder))
    {
    }
    int m_descriptor = -1;
    size_t m_size = 0;
    QString m_folder;
};

} // namespace murvane
