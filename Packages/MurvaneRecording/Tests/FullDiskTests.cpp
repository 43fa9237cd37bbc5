// A recording on a disk that fills up: a small real filesystem under the recordings folder, white
// noise into the speakers and a loopback backend recording what reaches it.
#include "ClientUploader.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "RecordingTestSupport.h"

#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/LogCapture.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <iostream>

#include <sys/statvfs.h>
#include <unistd.h>

namespace murvane::test {
namespace {

// A 20 MiB tmpfs over the recordings folder for the life of the object (or one mounted with the
// options given), filled up to the bytes left free that the test asks for.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &options = QStringLiteral("size=20m"))
        : m_path(RecordingDirectories::createRecordingsDirectory())
    {
        if (::geteuid() != 0) {
            skipReason = "mounting a small filesystem needs root (CI runs the suite as root)";
            return;
        }
        QDir().mkpath(m_path);
        if (test::runProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", m_path}) != 0) {
            skipReason = "mount -t tmpfs failed here";
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            test::runProgram(QStringLiteral("umount"), {"-l", m_path});
    }
    // Leaves about `bytes` free.
    bool fillLeaving(qint64 bytes)
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &info) != 0)
            return false;
        const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
        QFile filler(QDir(m_path).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 left = free - bytes; left > 0; left -= block.size()) {
            if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
                return false;
        }
        return filler.flush();
    }
    const QString &path() const { return m_path; }
    const char *skipReason = nullptr;

private:
    QString m_path;
    bool m_mounted = false;
};

std::vector<float> whiteNoise(long long frames)
{
    std::vector<float> samples(size_t(frames), 0.0f);
    for (float &sample : samples)
        sample = float(QRandomGenerator::global()->bounded(1.0) - 0.5);
    return samples;
}

DecodedAudio decodePart(const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("part.m4a"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return decodeAudioFile(file.fileName());
}

class FullDiskTest : public ::testing::TestWithParam<int>
{
};

TEST_P(FullDiskTest, stopsCleanlySaysTheDiskIsFullAndSendsOnlyWholeAudio)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    SmallDisk disk;
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    ASSERT_TRUE(disk.fillLeaving(qint64(GetParam()) * 1024));
    LogCapture log;
    LoopbackBackend backend(QStringLiteral("rec-full"));
    auto noise = playIntoSink(QStringLiteral("murvane_speakers"), whiteNoise(44100LL * 120), 44100);
    ASSERT_TRUE(noise);

    auto delegate = std::make_shared<FakeDelegate>();
    auto session = makeLoopbackSession(delegate);
    ASSERT_TRUE(session->currentRecordingDirectory().startsWith(disk.path()));
    session->startRecording();
    // The disk fills within seconds of noise; the session stops itself and says why.
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.isEmpty(); }, 120000)) << delegate->events.join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] { return delegate->count("finished rec-full") == 1; }, 120000))
        << delegate->events.join(", ").toStdString();
    noise->kill();
    test::waitForFinished(*noise);

    ASSERT_EQ(delegate->errors.size(), 1) << delegate->events.join(", ").toStdString();
    EXPECT_EQ(delegate->errors.first().kind, RecordingSessionError::Kind::diskFull);
    ASSERT_TRUE(delegate->errors.first().error);
    EXPECT_TRUE(RecordingDirectories::isOutOfSpaceError(*delegate->errors.first().error));
    EXPECT_EQ(session->state(), RecordingState::idle);

    // Every part that went out is whole and as long as its chunk says; a chunk that did not go
    // out is counted as lost.
    QList<int> sent;
    double chunkSeconds = 0; // what the chunks that went out hold
    const QList<HttpRequest> requests = backend.server.requests();
    const HttpRequest *media = nullptr;
    for (const HttpRequest &request : requests) {
        if (request.method == "PUT" && request.path == QStringLiteral("/upload/media"))
            media = &request;
        if (request.method != "POST" || request.path != QStringLiteral("/upload/media"))
            continue;
        const QMap<QString, QByteArray> parts = multipartParts(request);
        const QJsonObject json = QJsonDocument::fromJson(parts.value("MurvaneJsonBody")).object();
        const int index = json.value("index").toInt(-1);
        sent.append(index);
        double longest = 0;
        for (const char *name : {"MurvaneMicAudio", "MurvaneDeviceAudio"}) {
            if (!parts.contains(name))
                continue;
            ASSERT_FALSE(parts.value(name).isEmpty()) << index << " " << name;
            const DecodedAudio decoded = decodePart(parts.value(name));
            ASSERT_TRUE(decoded.ok()) << index << " " << name << ": " << decoded.error.toStdString();
            longest = std::max(longest, decoded.seconds());
        }
        EXPECT_NEAR(json.value("chunkDuration").toDouble(), longest, kOneEncoderFrame) << index;
        chunkSeconds += longest;
    }
    ASSERT_FALSE(sent.isEmpty());
    const int last = *std::max_element(sent.begin(), sent.end());
    const int missing = last + 1 - int(sent.size());
    const std::optional<UploadLoss> loss = session->uploadLoss();
    if (missing > 0) {
        ASSERT_TRUE(loss.has_value()) << missing << " chunks vanished without a count";
        EXPECT_GE(loss->chunks, missing);
    }

    // The chunks carry the recording: the full-session file goes out (or is stored to go out)
    // only when it holds as much as they do, with the length it holds; an empty or cut-short one
    // never stands in for them.
    std::cout << "chunks hold " << chunkSeconds << " s; full audio " << (media ? "sent" : "not sent") << std::endl;
    ASSERT_GT(chunkSeconds, 0);
    if (media) {
        const DecodedAudio full = decodePart(media->body);
        ASSERT_TRUE(full.ok()) << full.error.toStdString();
        EXPECT_GE(full.seconds() + 1.0, chunkSeconds) << "a full audio shorter than its chunks went out";
        EXPECT_NEAR(media->query.queryItemValue(QStringLiteral("duration")).toDouble(), full.seconds(), 0.05);
        ASSERT_EQ(delegate->pendingUploads.size(), 1) << log.texts().join("\n").toStdString();
        EXPECT_NEAR(delegate->pendingUploads.first().duration, full.seconds(), kOneEncoderFrame);
    } else {
        EXPECT_TRUE(delegate->pendingUploads.isEmpty()) << "a stored upload of a file that holds less than its chunks";
    }

    // No empty file is left behind.
    QDirIterator files(disk.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FreeKiB, FullDiskTest, ::testing::Values(256, 512));

// The recordings folder cannot take the session's folder at the start: mounted read-only, or full
// (no inode left for a folder). The start fails and says why; nothing is recorded, not in the
// temporary folder either, where no later start would look.
struct UnwritableDisk
{
    const char *name;
    const char *mountOptions;
    bool full;
};

class UnwritableDataFolderTest : public ::testing::TestWithParam<UnwritableDisk>
{
};

TEST_P(UnwritableDataFolderTest, theStartFailsAndSaysWhyAndNothingIsRecordedElsewhere)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    SmallDisk disk(QString::fromLatin1(GetParam().mountOptions));
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    LoopbackBackend backend(QStringLiteral("rec-unwritable"));
    auto delegate = std::make_shared<FakeDelegate>();
    auto session = makeLoopbackSession(delegate);
    const QString name = session->sessionId().toString(QUuid::WithoutBraces).toUpper();
    session->startRecording();
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.isEmpty(); }, 120000)) << delegate->events.join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] { return session->state() == RecordingState::idle && !session->isStartingRecording(); }, 120000));

    const RecordingSessionError error = delegate->errors.first();
    EXPECT_EQ(error.kind, RecordingSessionError::Kind::audioStartFailed) << delegate->events.join(", ").toStdString();
    ASSERT_TRUE(error.error);
    EXPECT_NE(QString::fromUtf8(error.error->what()).indexOf(QStringLiteral("cannot be stored")), -1) << error.error->what();
    const auto *ours = dynamic_cast<const MurvaneError *>(error.error.get());
    ASSERT_TRUE(ours);
    EXPECT_EQ(RecordingDirectories::isOutOfSpaceError(*error.error), GetParam().full) << ours->fullDescription().toStdString();
    EXPECT_FALSE(session->audioCapturer()) << "capture started with nowhere to store it";
    EXPECT_FALSE(QFileInfo::exists(QDir(QDir::tempPath()).filePath(name)))
        << "the session recorded into the temporary folder";
    // The create the session made goes its way (its recording is removed again); nothing is sent.
    ASSERT_TRUE(waitFor([&] { return !session->hasPendingOperations(); }, 120000));
    for (const HttpRequest &request : backend.server.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/upload/"))) << request.path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DataFolder, UnwritableDataFolderTest,
                         ::testing::Values(UnwritableDisk{"readOnly", "ro,size=1m", false},
                                           UnwritableDisk{"full", "size=1m,nr_inodes=1", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace murvane::test
