// The record chime: a generated two-note sound, loaded and played through the sound server on a
// serial queue of its own.
#include "MurvaneRecording/RecordChimePlayer.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <numbers>

namespace murvane {

namespace recordchime_detail {

// One queue for every player: a player may go away while its work is queued, the queue may not.
SerialQueue &chimeQueue()
{
    // Built on the first call; the language makes that first call thread-safe.
    static SerialQueue queue(QStringLiteral("murvane.ai.recordChime.serial"));
    return queue;
}

constexpr int chimeRate = 44100;

// Two soft sine notes (A5, then E6) with short attack and decay: about 0.3 s.
std::vector<int16_t> chimeSamples()
{
    std::vector<int16_t> samples;
    // Appends one note to `samples`, so the second note starts right where the first ends and the
    // two last 0.14 + 0.18 = 0.32 s.
    const auto note = [&](double frequency, double seconds) {
        const int count = int(seconds * chimeRate);
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / chimeRate;
            // A straight rise over the first 10 ms, half way at 5 ms: the note starts from silence
            // instead of with a click.
            const double attack = std::min(1.0, t / 0.01);
            // Falls by e^(-9t): at the end of the first note, 0.14 s in, about 28 % is left.
            const double decay = std::exp(-t * 9.0);
            // The factor 0.8 bounds the peak at about 26,214 of 32,767, so the cast to int16_t
            // below cannot overflow.
            const double value = std::sin(2 * std::numbers::pi * frequency * t) * attack * decay * 0.8;
            samples.push_back(int16_t(std::lround(value * 32767)));
        }
    };
    note(880.0, 0.14);
    note(1318.5, 0.18);
    return samples;
}

} // namespace recordchime_detail

// The constructor is private, out of reach of std::make_shared. The player has to be owned by a
// shared_ptr, because prepare() and play() take a weak pointer to it.
std::shared_ptr<RecordChimePlayer> RecordChimePlayer::create(std::optional<QString> url)
{
    return std::shared_ptr<RecordChimePlayer>(new RecordChimePlayer(std::move(url)));
}

RecordChimePlayer::RecordChimePlayer(std::optional<QString> url)
    : m_url(std::move(url))
{
}

RecordChimePlayer::~RecordChimePlayer() = default;

void RecordChimePlayer::prepare(std::function<void()> completion)
{
    // A weak pointer, so queued work does not keep a dropped player alive; if the player is gone
    // when the work runs, lock() gives null.
    std::weak_ptr<RecordChimePlayer> weak = weak_from_this();
    recordchime_detail::chimeQueue().async([weak, completion = std::move(completion)] {
        if (const auto self = weak.lock(); self && self->m_url) {
            auto loaded = AudioPlayer::fromFile(*self->m_url);
            std::unique_ptr<AudioPlayer> player;
            if (loaded) {
                player = std::move(*loaded);
                player->setVolume(volume);
                player->prepareToPlay();
            } else {
                Log::debug(Log::message("Record chime not loaded: ", loaded.error()),
                           {.domain = Log::Domain::recording});
            }
            // Also assigned when loading failed: the null player then replaces one loaded earlier,
            // play() stays silent and isLoaded() is false.
            self->m_player = std::move(player);
        }
        // Runs whether the sound was loaded, failed to load or had no url; it is not told which.
        if (completion)
            completion();
    });
}

void RecordChimePlayer::play()
{
    // The queue is serial, so a play() called right after prepare() runs once the loading has
    // ended.
    std::weak_ptr<RecordChimePlayer> weak = weak_from_this();
    recordchime_detail::chimeQueue().async([weak] {
        const auto self = weak.lock();
        if (!self || !self->m_player)
            return;
        // A chime that cannot be heard never affects the recording.
        if (const auto played = self->m_player->play(); !played)
            Log::debug(Log::message("Record chime not played: ", played.error()), {.domain = Log::Domain::recording});
    });
}

bool RecordChimePlayer::isLoaded() const
{
    bool loaded = false;
    // Waits for the work queued earlier, a pending prepare() included. Because the call blocks,
    // the lambda can use `this` and the local by reference.
    recordchime_detail::chimeQueue().sync([&] { loaded = m_player != nullptr; });
    return loaded;
}

bool RecordChimePlayer::writeChimeFile(const QString &path)
{
    const std::vector<int16_t> samples = recordchime_detail::chimeSamples();
    // The bytes go to a temporary file that takes the name `path` only at commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(samples.size() * sizeof(int16_t));
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 bytes of header less 8 is 36,
    // plus the samples.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // The format block: 16 bytes long, PCM, one channel, the rate, 88,200 bytes a second, 2 bytes
    // a frame, 16 bits a sample. These must change together with chimeRate and the sample type.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(recordchime_detail::chimeRate)
        << quint32(recordchime_detail::chimeRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int16_t sample : samples)
        out << qint16(sample);
    // The stream's status is checked first, so a failed write is never committed.
    return out.status() == QDataStream::Ok && file.commit();
}

std::optional<QString> RecordChimePlayer::soundResourceURL()
{
    const std::optional<QString> cache = AppURLs::cacheDirectory();
    if (!cache)
        return std::nullopt;
    const QString path = QDir(*cache).filePath(QStringLiteral("record_sound.wav"));
    // A file longer than its 44-byte header is used as it is, without a look at its content: a
    // changed chime does not replace one already in the cache.
    if (QFileInfo(path).size() > 44 || writeChimeFile(path))
        return path;
    return std::nullopt;
}

} // namespace murvane
