// Writes a stream of PCM sample buffers into one AAC file in an MPEG-4 (.m4a) container.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"

#include <QString>

#include <functional>
#include <memory>

#include <tl/expected.hpp>

namespace murvane {

struct AudioFileWriterSettings
{
    int sampleRate = 44100; // written rate; input buffers of any rate are resampled to it
    int channels = 1;       // written channels; input buffers are up- or down-mixed to it
    int bitRate = 128000;
    double fragmentIntervalSeconds = 0; // > 0 writes a fragmented file readable while growing
};

// The life of one file, in the order a writer goes through it: created (unknown), writing after
// startWriting(), then completed, failed or cancelled.
class AudioFileWriter
{
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

    virtual ~AudioFileWriter() = default;

    virtual QString outputPath() const = 0;
    virtual Status status() const = 0;
    // Text of the failure that put the writer into Failed; empty otherwise.
    virtual QString error() const = 0;
    // The system error (errno, for example ENOSPC for a full disk) behind that failure; 0 when the
    // failure had none or the writer has not failed.
    virtual int systemError() const { return 0; }
    // Seconds of audio handed to the file so far, counted in samples at the written rate: after
    // finishWriting() exactly what the file decodes to.
    virtual double writtenDuration() const { return 0; }

    // Opens the file and writes its header; false (status Failed) when that fails.
    virtual bool startWriting() = 0;
    // File time zero is this presentation time: earlier samples are dropped, later gaps are silence.
    virtual void startSession(MediaTime sourceTime) = 0;
    virtual bool isReadyForMoreMediaData() const = 0;
    // Encodes one buffer; false (status Failed) when encoding or writing fails. A fragmented file
    // that fails keeps its complete fragments and decodes to them; another file is unreadable then.
    virtual bool append(const AudioSampleBuffer &buffer) = 0;
    // Flushes the encoder and closes the file; false (status Failed) when that fails.
    virtual bool finishWriting() = 0;
    // Stops writing and removes the file.
    virtual void cancelWriting() = 0;
};

// Cuts a fragmented MPEG-4 file that a failed write or a killed program left behind to its last
// complete top-level box, and a trailing fragment header without its data with it: what remains
// decodes to the end. False when the file cannot be opened or cut.
bool truncateToCompleteMp4Boxes(const QString &path);

using AudioFileWriterFactory =
    std::function<tl::expected<std::unique_ptr<AudioFileWriter>, QString>(const QString &path, const AudioFileWriterSettings &)>;

// The FFmpeg-backed writer ("aac" encoder, MPEG-4 audio container). Creation fails when the
// folder does not exist, the file already exists or the encoder refuses the settings.
[[nodiscard]] tl::expected<std::unique_ptr<AudioFileWriter>, QString>
createAacFileWriter(const QString &path, const AudioFileWriterSettings &settings);

} // namespace murvane
