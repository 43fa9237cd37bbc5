// A file picked for import, whatever its name says and whatever it holds: the signature check
// relabels it only to a copy with the same bytes, and opening, reading and decoding it give audio
// of a sane shape or a typed error, never a failure of the program.
//
// Input: a byte choosing the name's extension, then the file's bytes.
#include "FuzzSupport.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvaneRecording/AudioFileImporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

using namespace murvane;

namespace {

bool plausibleSeconds(double seconds)
{
    return std::isnan(seconds) || seconds >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    if (size < 1)
        return 0;
    static const char *extensions[] = {"m4a", "mp3", "wav", "flac", "mp4", "mov", "ogg", "aac", "webm", "mkv"};
    const QString extension = QString::fromLatin1(extensions[data[0] % std::size(extensions)]);
    const QString path = folder.filePath(QStringLiteral("picked.") + extension);
    const QByteArray content = fuzz::bytes(data + 1, size - 1);
    {
        QFile file(path);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size(),
                    "the picked file is written");
    }

    AudioFileImporter importer(AudioFileImporter::Options{.workingDirectory = folder.filePath(QStringLiteral("work"))});
    const QString source = importer.loadableSourceURL(path);
    if (source != path) {
        const std::optional<QString> sniffed = AudioFileImporter::sniffedExtension(path);
        fuzz::check(sniffed && *sniffed != extension, "only a file whose signature names another type is relabelled");
        fuzz::check(QFileInfo(source).suffix() == *sniffed, "the copy carries the signature's extension", source);
        QFile copy(source);
        fuzz::check(copy.open(QIODevice::ReadOnly) && copy.readAll() == content, "the copy holds the same bytes");
    }

    try {
        const MediaAssetInfo info = loadMediaAsset(source);
        fuzz::check(plausibleSeconds(info.duration), "the duration is unknown or not negative",
                    QString::number(info.duration));
        for (double track : info.audioTrackDurations)
            fuzz::check(plausibleSeconds(track), "a track's duration is unknown or not negative", QString::number(track));
    } catch (const AudioFileError &) {
    }

    // The length counted from the packets of a stream whose header does not count its frames.
    try {
        const double counted = countedAudioDuration(source, 60);
        fuzz::check(plausibleSeconds(counted), "a counted length is unknown or not negative", QString::number(counted));
    } catch (const AudioFileError &) {
    }

    try {
        // A few seconds of a long file are enough: what comes later is decoded the same way.
        std::atomic<bool> cancelled{false};
        int64_t delivered = 0;
        const int64_t frames = decodeAudioBlocks(source, {.maxChannels = 2, .cancelled = &cancelled, .endAtTrackDuration = true},
                                                 [&](const AudioDecodeBlock &block) {
                                                     fuzz::check(block.channels >= 1 && block.channels <= 2,
                                                                 "a block has one or two channels",
                                                                 QString::number(block.channels));
                                                     fuzz::check(block.sampleRate > 0, "a block has a rate",
                                                                 QString::number(block.sampleRate));
                                                     fuzz::check(block.frames >= 0 && (block.frames == 0 || block.samples),
                                                                 "a block's samples are there");
                                                     delivered += block.frames;
                                                     if (delivered > 48000 * 5)
                                                         cancelled = true;
                                                 });
        fuzz::check(frames == delivered, "the count returned is the frames delivered",
                    QStringLiteral("%1 / %2").arg(frames).arg(delivered));
    } catch (const AudioFileError &) {
    }

    if (content.size() < 65536) {
        try {
            const MonoAudio audio = readMonoAudioFile(source, 16000);
            fuzz::check(audio.sampleRate == 16000, "mono audio comes at the asked rate", QString::number(audio.sampleRate));
            fuzz::check(audio.samples.empty() || audio.sourceSampleRate > 0, "audio has a source rate");
        } catch (const AudioFileError &) {
        }
    }
    if (source != path)
        QFile::remove(source);
    return 0;
}
