/*
 * Streams float samples into a temporary file whose name is removed at once, and reads ranges of
 * them back on request. decode() and write() both go through fill(), which gathers the pieces it
 * is handed into a block and writes each full block out. The size is known only once the producer
 * has returned, so m_size is set last. From then on read() needs just the descriptor, and closing
 * it gives the disk space back.
 */
#include "MurvaneTranscription/DecodedSampleFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace murvane {

namespace {

std::string reasonOf(int code)
{
    return code == ENOSPC || code == EDQUOT ? std::string("The disk is full.") : std::string(std::strerror(code));
}

QString minutesAndSeconds(double seconds)
{
    // 125.7 becomes 125 and is shown as 2:05; hours are not split off, so 3725 gives 62:05.
    const int whole = static_cast<int>(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

std::shared_ptr<const DecodedSampleFile> DecodedSampleFile::decode(const QString &path, double sampleRate,
                                                                   const QString &folder)
{
    std::optional<double> damagedAt;
    std::shared_ptr<const DecodedSampleFile> file = fill(folder, [&](const SampleSink &take) {
        MonoAudioPieces pieces;
        pieces.take = take;
        const DecodedMonoAudio decoded = decodeMonoAudioFile(path, sampleRate, pieces);
        damagedAt = decoded.damagedAt;
        return decoded.kept;
    });
    // Checked after fill() has returned, because the decoder reports damage as a value. The throw
    // drops the last reference to the file, which closes it.
    if (damagedAt)
        throw DamagedAudioFileError("The audio file " + QFile::encodeName(path).toStdString()
                                    + " is damaged or cut short after " + minutesAndSeconds(*damagedAt).toStdString());
    return file;
}

std::shared_ptr<const DecodedSampleFile> DecodedSampleFile::write(const QString &folder,
                                                                  const std::function<void(const SampleSink &)> &produce)
{
    return fill(folder, [&](const SampleSink &take) {
        produce(take);
        // No count is known here, so the largest size_t lets the number of samples written win the
        // min in fill().
        return std::numeric_limits<size_t>::max();
    });
}

std::shared_ptr<const DecodedSampleFile> DecodedSampleFile::fill(const QString &folder,
                                                                 const std::function<size_t(const SampleSink &)> &produce)
{
    const std::string where = QFile::encodeName(folder).toStdString();
    QDir().mkpath(folder);
    std::string name = where + "/samples-XXXXXX";
    // mkostemp() replaces the X characters in place, so name holds the real path for the unlink()
    // below.
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw SampleFileError("The audio could not be prepared for transcription in " + where + ": " + reasonOf(errno));
    ::unlink(name.c_str());
    // From here the object owns the descriptor, so an exception from flush() or produce() closes
    // it on the way out.
    std::shared_ptr<DecodedSampleFile> file(new DecodedSampleFile(descriptor, folder));

    // Written in blocks of a few seconds; the page cache, not the process, holds what was written.
    std::vector<float> block;
    block.reserve(size_t(1) << 16);
    size_t written = 0;
    const auto flush = [&] {
        const char *bytes = reinterpret_cast<const char *>(block.data());
        size_t left = block.size() * sizeof(float);
        while (left > 0) {
            const ssize_t count = ::write(descriptor, bytes, left);
            if (count < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno, so it is reported as a full disk; a short write
            // goes round again with the rest.
            if (count <= 0)
                throw SampleFileError("The audio could not be prepared for transcription in " + where + ": "
                                      + reasonOf(count < 0 ? errno : ENOSPC));
            bytes += count;
            left -= size_t(count);
        }
        written += block.size();
        block.clear();
    };
    const size_t kept = produce([&](std::span<const float> piece) {
        while (!piece.empty()) {
            // The block never grows past its capacity: with room for 65536, a piece of 100000
            // fills it, is flushed, and leaves 34464 waiting for the next piece or the last flush.
            const size_t count = std::min(piece.size(), block.capacity() - block.size());
            block.insert(block.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
            piece = piece.subspan(count);
            if (block.size() == block.capacity())
                flush();
        }
    });
    flush();
    file->m_size = std::min(written, kept);
    return file;
}

DecodedSampleFile::~DecodedSampleFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Samples past the end are left as they were in out: with 100 samples, a read of 16 from 90 fills
// ten and does not touch the last six. pread() takes its own offset, so reads do not disturb each
// other through a shared file position.
void DecodedSampleFile::read(size_t from, std::span<float> out) const
{
    if (from >= m_size)
        return;
    const size_t count = std::min(out.size(), m_size - from);
    char *bytes = reinterpret_cast<char *>(out.data());
    size_t left = count * sizeof(float);
    off_t offset = static_cast<off_t>(from * sizeof(float));
    while (left > 0) {
        const ssize_t got = ::pread(m_descriptor, bytes, left, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw SampleFileError("The audio prepared for transcription in " + QFile::encodeName(m_folder).toStdString()
                                  + " could not be read back: " + (got < 0 ? reasonOf(errno) : "it ended early"));
        bytes += got;
        left -= size_t(got);
        offset += got;
    }
}

} // namespace murvane
