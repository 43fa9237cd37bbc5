// The recording player on the sealed sound server: what it plays is recorded from the speakers'
// monitor and measured (length and pitch); remote audio comes from a loopback server with ranges.
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

using namespace murvane;
using namespace murvane::test;

namespace {

constexpr int kRate = 44100;

// A mono AAC file of a sine tone, written with our own writer.
QString writeTone(const QString &path, double frequency, double seconds)
{
    auto writer = createAacFileWriter(path, {.sampleRate = kRate, .channels = 1});
    if (!writer || !(*writer)->startWriting())
        return {};
    (*writer)->startSession(MediaTime(0, kRate));
    const std::vector<float> tone = sineWave(frequency, kRate, (long long)(seconds * kRate), 0.5f);
    for (size_t at = 0; at < tone.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, tone.size() - at);
        if (!(*writer)->append(AudioSampleBuffer::fromFloats(tone.data() + at, int64_t(n), 1, kRate,
                                                            MediaTime(int64_t(at), kRate))))
            return {};
    }
    return (*writer)->finishWriting() ? path : QString();
}

// What the speakers' monitor heard, as mono samples.
class MonitorRecording
{
public:
    MonitorRecording(PulseAudioSystem &system, const QString &monitor)
        : m_stream(system.createInputStream())
    {
        auto started = m_stream->start(monitor, kRate, 1, [this](const CapturedAudio &audio) {
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), audio.samples, audio.samples + audio.frames);
        }, nullptr);
        m_ok = started.has_value();
    }
    ~MonitorRecording() { m_stream->stop(); }
    bool ok() const { return m_ok; }
    std::vector<float> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::unique_ptr<AudioInputStream> m_stream;
    std::mutex m_mutex;
    std::vector<float> m_samples;
    bool m_ok = false;
};

struct Heard
{
    double seconds = 0; // from the first to the last loud 10 ms block
    double frequency = 0; // from the zero crossings in that stretch
};

Heard measure(const std::vector<float> &samples)
{
    const long long block = kRate / 100;
    long long first = -1;
    long long last = -1;
    for (long long at = 0; at + block <= (long long)samples.size(); at += block) {
        if (rms(samples, 1, 0, at, block) > 0.05) {
            if (first < 0)
                first = at;
            last = at + block;
        }
    }
    Heard heard;
    if (first < 0)
        return heard;
    heard.seconds = double(last - first) / kRate;
    long long crossings = 0;
    for (long long at = first + 1; at < last; ++at)
        crossings += (samples[size_t(at - 1)] < 0) != (samples[size_t(at)] < 0) ? 1 : 0;
    heard.frequency = double(crossings) / 2.0 / heard.seconds;
    return heard;
}

HttpReply partialContent(const QByteArray &body)
{
    HttpReply reply;
    reply.status = 206;
    reply.body = body;
    return reply;
}

class StreamingAudioPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasTestSoundServer())
            GTEST_SKIP() << "no test sound server";
        ASSERT_TRUE(speakers.ok()) << speakers.error().toStdString();
        ASSERT_TRUE(system.connect().has_value());
        ASSERT_TRUE(dir.isValid());
        tone = writeTone(dir.filePath(QStringLiteral("tone.m4a")), 440, 2.0);
        ASSERT_FALSE(tone.isEmpty());
        // The kept copies go to this test's own cache folder.
        savedCacheHome = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    }

    void TearDown() override
    {
        if (savedCacheHome.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCacheHome);
    }

    bool playToTheEnd()
    {
        player.togglePlay();
        if (!player.isPlaying())
            return false;
        return waitUntil([&] { return !player.isPlaying(); }, 8000);
    }

    // The suite's other programs play on the sound server's speakers at the same time: the player
    // plays on this process's default output, a sink of its own.
    test::OwnSpeakers speakers;
    PulseAudioSystem system;
    QTemporaryDir dir;
    QByteArray savedCacheHome;
    QString tone;
    MurvanePlayerAsync player;
};

TEST_F(StreamingAudioPlayerTest, PlaysALocalFileToTheEndAndStartsOverAtTheEnd)
{
    player.setUrl(QUrl::fromLocalFile(tone));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 2.0, 0.1);

    MonitorRecording monitor(system, speakers.monitor());
    ASSERT_TRUE(monitor.ok());
    ASSERT_TRUE(playToTheEnd());
    spinFor(300);
    const Heard heard = measure(monitor.samples());
    EXPECT_NEAR(heard.seconds, 2.0, 0.15);
    EXPECT_NEAR(heard.frequency, 440, 15);
    EXPECT_NEAR(player.sliderPercentage(), 1.0, 0.05);
    EXPECT_EQ(player.playingTime(), QStringLiteral("00:02"));

    // Play at the end starts over from the beginning.
    player.togglePlay();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.playingTime(), QStringLiteral("00:00"));
    EXPECT_TRUE(waitUntil([&] { return player.position() > 0.3 && player.position() < 1.5; }, 5000));
    player.togglePlay();
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.position();
    spinFor(400);
    EXPECT_DOUBLE_EQ(player.position(), paused) << "a pause holds the position";
}

TEST_F(StreamingAudioPlayerTest, AShownFileWrittenOutAfterItWasOpenedShowsItsWholeLength)
{
    // A meeting just recorded is shown while its own copy is still short; the copy is written out
    // in full afterwards, replaced by a rename or rewritten in place, and nothing asks the player
    // to load it again.
    const QString copy = dir.filePath(QStringLiteral("shown.m4a"));
    ASSERT_FALSE(writeTone(copy, 440, 0.5).isEmpty());
    player.setUrl(QUrl::fromLocalFile(copy));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 0.5, 0.1);

    const QString written = dir.filePath(QStringLiteral("written.m4a"));
    ASSERT_FALSE(writeTone(written, 440, 3.0).isEmpty());
    ASSERT_TRUE(QFile::remove(copy) && QFile::rename(written, copy));
    EXPECT_TRUE(waitUntil([&] { return player.isReady() && std::abs(player.totalDuration() - 3.0) < 0.1; }, 10000))
            << "shows " << player.totalDuration() << " s";

    // In place: the same file, its bytes written over.
    const QString shorter = dir.filePath(QStringLiteral("shorter.m4a"));
    ASSERT_FALSE(writeTone(shorter, 440, 2.0).isEmpty());
    QFile source(shorter);
    QFile target(copy);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(source.readAll()), source.size());
    target.close();
    EXPECT_TRUE(waitUntil([&] { return player.isReady() && std::abs(player.totalDuration() - 2.0) < 0.1; }, 10000))
            << "shows " << player.totalDuration() << " s";
}

TEST_F(StreamingAudioPlayerTest, AFileThatGrewSinceItWasOpenedPlaysItsWholeLength)
{
    // A meeting's own copy is opened while it is still short, then written out in full.
    const QString copy = dir.filePath(QStringLiteral("meeting.m4a"));
    auto rewrite = [&](double seconds) {
        const QString written = dir.filePath(QStringLiteral("written.m4a"));
        QFile::remove(written);
        return !writeTone(written, 440, seconds).isEmpty() && (!QFile::exists(copy) || QFile::remove(copy))
                && QFile::rename(written, copy);
    };
    ASSERT_TRUE(rewrite(0.5));
    player.setUrl(QUrl::fromLocalFile(copy));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 0.5, 0.1);
    ASSERT_TRUE(rewrite(3.0));

    // Showing the same audio again, or pressing play, opens it again.
    player.load(QUrl::fromLocalFile(copy));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 3.0, 0.1);
    ASSERT_TRUE(rewrite(2.0));
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 2.0, 0.1);
    EXPECT_TRUE(waitUntil([&] { return player.position() > 0.2; }, 5000));
    EXPECT_LT(player.position(), 1.9) << "it plays from the start, not at the end";
    player.togglePlay();
}

TEST_F(StreamingAudioPlayerTest, ASeekPlaysOnlyTheRest)
{
    player.setUrl(QUrl::fromLocalFile(tone));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    player.seek(1.5);
    MonitorRecording monitor(system, speakers.monitor());
    ASSERT_TRUE(monitor.ok());
    ASSERT_TRUE(playToTheEnd());
    spinFor(300);
    EXPECT_NEAR(measure(monitor.samples()).seconds, 0.5, 0.12);
}

TEST_F(StreamingAudioPlayerTest, DoubleSpeedHalvesTheTimeAtTheSamePitch)
{
    player.setUrl(QUrl::fromLocalFile(tone));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    for (int i = 0; i < 4; ++i)
        player.cyclePlaybackRate();
    ASSERT_DOUBLE_EQ(player.playbackRate(), 2.0);
    MonitorRecording monitor(system, speakers.monitor());
    ASSERT_TRUE(monitor.ok());
    ASSERT_TRUE(playToTheEnd());
    spinFor(300);
    const Heard heard = measure(monitor.samples());
    EXPECT_NEAR(heard.seconds, 1.0, 0.12);
    EXPECT_NEAR(heard.frequency, 440, 15) << "the pitch stays";
    // Six steps come back to normal speed.
    player.cyclePlaybackRate();
    player.cyclePlaybackRate();
    EXPECT_DOUBLE_EQ(player.playbackRate(), 1.0);
}

TEST_F(StreamingAudioPlayerTest, RemoteAudioIsFetchedWithARangeAfterAnInterruption)
{
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    HttpServer server;
    server.on("GET", QStringLiteral("/audio/r1.m4a"),
              QList<HttpReply>{HttpReply::closeMidBody(200, bytes, int(bytes.size() / 2)),
                               partialContent(bytes.mid(bytes.size() / 2))
                                       .withHeader("Content-Range", "bytes " + QByteArray::number(bytes.size() / 2) + "-"
                                                                            + QByteArray::number(bytes.size() - 1) + "/"
                                                                            + QByteArray::number(bytes.size()))});
    QSignalSpy failed(&player, &MurvanePlayerAsync::failed);
    const QUrl url = server.url(QStringLiteral("/audio/r1.m4a"));
    player.setUrl(url);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 5000)) << "the first fetch breaks off";
    EXPECT_FALSE(player.isReady());
    // Asked again: only the rest is fetched.
    player.load(url);
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).header("Range"), "bytes=" + QByteArray::number(bytes.size() / 2) + "-");
    QFile copy(player.localCopyPath(url));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_NEAR(player.totalDuration(), 2.0, 0.1);
}

// A link's audio fetched while the meeting's last part was not in yet is not kept as the audio for
// good: shown again, the copy that no longer matches the server's length is fetched anew; one that
// matches is played as it is, and so is any copy the server cannot be asked about.
TEST_F(StreamingAudioPlayerTest, AKeptCopyOfALinkWhoseAudioGrewIsFetchedAgain)
{
    const QString shortTone = writeTone(dir.filePath(QStringLiteral("short.m4a")), 440, 1.0);
    ASSERT_FALSE(shortTone.isEmpty());
    QFile shortFile(shortTone);
    QFile longFile(tone);
    ASSERT_TRUE(shortFile.open(QIODevice::ReadOnly) && longFile.open(QIODevice::ReadOnly));
    const QByteArray early = shortFile.readAll();
    const QByteArray whole = longFile.readAll();
    std::atomic<bool> grown = false;
    std::atomic<bool> silent = false;
    auto server = std::make_unique<HttpServer>();
    // (The handler runs on the server's thread.)
    server->on("GET", QStringLiteral("/audio/meeting.m4a"), [&](const HttpRequest &request) {
        const QByteArray &served = grown ? whole : early;
        if (request.header("Range") == "bytes=0-0")
            return partialContent(served.left(1))
                    .withHeader("Content-Range", "bytes 0-0/" + QByteArray::number(served.size()))
                    .withDelay(silent ? 600000 : 0);
        return HttpReply{}.withBody(served);
    });
    const QUrl url = server->url(QStringLiteral("/audio/meeting.m4a"));
    player.setUrl(url);
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    EXPECT_NEAR(player.totalDuration(), 1.0, 0.1);

    // The upload finishes: the same link now serves the whole meeting.
    grown = true;
    player.load(url);
    ASSERT_TRUE(waitUntil([&] { return player.isReady() && std::abs(player.totalDuration() - 2.0) < 0.1; }, 5000))
            << "shows " << player.totalDuration() << " s";
    QFile copy(player.localCopyPath(url));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), whole);
    copy.close();

    // Opened again elsewhere: the matching copy is played without fetching the audio again.
    // A player of another view, on the same kept copies; what it shows once it is ready.
    auto lengthShownElsewhere = [&] {
        MurvanePlayerAsync other;
        other.setUrl(url);
        return waitUntil([&] { return other.isReady(); }, 10000) ? other.totalDuration() : -1.0;
    };
    const int asked = server->requestCount();
    EXPECT_NEAR(lengthShownElsewhere(), 2.0, 0.1);
    ASSERT_EQ(server->requestCount(), asked + 1);
    EXPECT_EQ(server->requests().last().header("Range"), "bytes=0-0");

    // A network that takes the question and never answers, and one with the server gone: the
    // kept copy still plays.
    silent = true;
    EXPECT_NEAR(lengthShownElsewhere(), 2.0, 0.1);
    server.reset();
    EXPECT_NEAR(lengthShownElsewhere(), 2.0, 0.1);
}

TEST_F(StreamingAudioPlayerTest, TwoQuickSwitchesInstallTheLastAudio)
{
    const QString shortTone = writeTone(dir.filePath(QStringLiteral("short.m4a")), 660, 1.0);
    ASSERT_FALSE(shortTone.isEmpty());
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpServer server;
    // The first link's audio arrives late, after the second has been prepared.
    server.on("GET", QStringLiteral("/audio/slow.m4a"), HttpReply{}.withBody(file.readAll()).withDelay(700));
    player.setUrl(server.url(QStringLiteral("/audio/slow.m4a")));
    player.setUrl(QUrl::fromLocalFile(shortTone));
    ASSERT_TRUE(waitUntil([&] { return player.isReady(); }, 5000));
    ASSERT_TRUE(server.waitForRequests(1));
    spinFor(1200);
    EXPECT_NEAR(player.totalDuration(), 1.0, 0.1) << "the late audio was not installed";
    MonitorRecording monitor(system, speakers.monitor());
    ASSERT_TRUE(monitor.ok());
    ASSERT_TRUE(playToTheEnd());
    spinFor(300);
    const Heard heard = measure(monitor.samples());
    EXPECT_NEAR(heard.frequency, 660, 20);
}

TEST_F(StreamingAudioPlayerTest, LinksThatAreNeitherWebNorLocalPlayNothing)
{
    QSignalSpy failed(&player, &MurvanePlayerAsync::failed);
    const QList<QUrl> links{QUrl(QStringLiteral("concat:") + tone + QStringLiteral("|") + tone),
                            QUrl(QStringLiteral("subfile,,start,0,end,0,,:") + tone),
                            QUrl(QStringLiteral("data:audio/aac;base64,AAAA"))};
    for (const QUrl &link : links) {
        player.setUrl(link);
        spinFor(200);
        EXPECT_FALSE(player.isReady()) << link.toString().toStdString();
        player.togglePlay();
        EXPECT_FALSE(player.isPlaying());
    }
    EXPECT_EQ(failed.count(), links.size());
}

TEST_F(StreamingAudioPlayerTest, ABrokenFileIsRefusedWithAReason)
{
    QFile broken(dir.filePath(QStringLiteral("broken.m4a")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, '\x17'));
    broken.close();
    QSignalSpy failed(&player, &MurvanePlayerAsync::failed);
    player.setUrl(QUrl::fromLocalFile(broken.fileName()));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 5000));
    EXPECT_FALSE(player.isReady());
    // A playlist naming other files is not a format the player opens.
    QFile playlist(dir.filePath(QStringLiteral("list.m4a")));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXTINF:2,\n" + QFile::encodeName(tone) + "\n");
    playlist.close();
    player.setUrl(QUrl::fromLocalFile(playlist.fileName()));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 2; }, 5000));
    EXPECT_FALSE(player.isReady());
}

TEST(StreamingAudioPlayerFormat, FormatTime)
{
    const QList<std::pair<std::optional<double>, const char *>> cases{
            {std::nullopt, "00:00"}, {0.0, "00:00"}, {0.9, "00:00"}, {59.9, "00:59"}, {61.0, "01:01"},
            {3599.5, "59:59"}, {3600.0, "01:00:00"}, {360000.0, "100:00:00"}, {-5.0, "00:00"},
            {std::numeric_limits<double>::quiet_NaN(), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(MurvanePlayerAsync::formatTime(seconds), QString::fromUtf8(text)) << seconds.value_or(-1);
}

} // namespace
