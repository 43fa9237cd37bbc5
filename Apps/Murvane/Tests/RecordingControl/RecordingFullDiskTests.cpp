// A recording on a disk that fills up, through the application's controller: a 20 MiB tmpfs over
// the recordings folder, white noise into the speakers (recorded as system audio) and a loopback
// backend. The person hears when the recording stopped and how much of it is kept; what the chunks
// hold reaches the backend, no full audio shorter than that goes out, and no empty copy is kept.
#include "KeptAudioRecordings.h"

#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/TinyDisk.h>

#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iostream>

using namespace murvane;
using namespace murvane::test;

namespace {

class RecordingFullDisk : public RecordingsBackendTest
{
};

std::vector<float> whiteNoise(long long frames)
{
    std::vector<float> samples(size_t(frames), 0.0f);
    for (float &sample : samples)
        sample = float(QRandomGenerator::global()->bounded(1.0) - 0.5);
    return samples;
}

} // namespace

TEST_F(RecordingFullDisk, ThePersonHearsWhatIsKeptAndNoShorterFullAudioGoesOut)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    TinyDisk disk(RecordingDirectories::createRecordingsDirectory(), 20 * 1024);
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    disk.fill(384);
    double chunkSeconds = 0; // what the chunks that reached the backend hold
    QList<QByteArray> fullAudio; // each full-audio upload
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "PUT") {
            fullAudio.append(request.body);
            return HttpReply::empty(200);
        }
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk")) {
            const QMap<QString, QByteArray> parts = multipartPartsOf(request);
            double longest = 0;
            for (const char *name : {"MurvaneMicAudio", "MurvaneDeviceAudio"}) {
                if (parts.contains(QString::fromLatin1(name)))
                    longest = std::max(longest, decodedSecondsOf(parts.value(QString::fromLatin1(name))));
            }
            chunkSeconds += longest;
        }
        return createdRecordingReply(server, QStringLiteral("rec-full-disk"));
    });
    QTemporaryDir localFolder;
    RecordingPreferences::saveMeetingsLocally().setValue(true);
    RecordingPreferences::localRecordingsFolderPath().setValue(localFolder.path());
    SleepPreventer::shared().end();
    auto model = makeModel();
    auto controller = keptAudioController(
            model.get(),
            [](RecordingSessionConfig &config) {
                config.chunkDuration = 3;
                config.micVoiceProcessing = false;
                config.loopbackEnabled = true;
            },
            RecordChimePlayer::create(std::nullopt));
    QStringList ended;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { ended.append(id); });
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingUploadFailed,
                     [&](const QString &id) { ended.append(id); });
    auto noise = playIntoSink(QStringLiteral("murvane_speakers"), whiteNoise(44100LL * 120), 44100);
    ASSERT_TRUE(noise);

    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    // The disk fills within seconds of noise; the recording stops itself and its uploads end.
    const auto diskFullToast = [&]() -> std::optional<RecordedToast> {
        for (const RecordedToast &toast : toasts->toasts) {
            if (toast.title == QStringLiteral("Recording stopped: the disk is full"))
                return toast;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(recordingsWaitUntil([&] { return diskFullToast() && !ended.isEmpty(); }, 120000))
            << ended.join(u' ').toStdString();
    noise->kill();
    test::waitForFinished(*noise);
    recordingsDrainEvents();

    std::cout << "chunks hold " << chunkSeconds << " s; " << fullAudio.size()
              << " full-audio uploads; told: " << diskFullToast()->message.value_or(QString()).toStdString()
              << std::endl;
    ASSERT_GT(chunkSeconds, 0) << "nothing of the recording reached the backend";
    // What is kept is what the chunks hold, to the second, and the rest is said to be lost.
    const QString message = diskFullToast()->message.value_or(QString());
    static const QRegularExpression first(QStringLiteral("first (\\d+):(\\d\\d) is kept"));
    const QRegularExpressionMatch kept = first.match(message);
    if (kept.hasMatch()) {
        EXPECT_NEAR(kept.captured(1).toInt() * 60 + kept.captured(2).toInt(), chunkSeconds, 1.5)
                << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("is lost"))) << message.toStdString();
    } else {
        EXPECT_TRUE(message.contains(QStringLiteral("is kept and sent"))) << message.toStdString();
    }
    // No full audio shorter than the chunks stands in for them on the backend.
    for (const QByteArray &body : fullAudio)
        EXPECT_GE(decodedSecondsOf(body) + 1.0, chunkSeconds) << body.size() << " bytes";
    EXPECT_TRUE(std::none_of(toasts->toasts.cbegin(), toasts->toasts.cend(), [](const RecordedToast &toast) {
        return toast.title == QStringLiteral("Recording stopped");
    })) << "told twice";
    // No empty copy of it is kept, on the small disk or in the local folder.
    for (const QString &root : {disk.path(), localFolder.path()}) {
        QDirIterator files(root, {QStringLiteral("*.m4a")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            EXPECT_GT(decodeAudioFile(file).seconds(), 0) << file.toStdString();
        }
    }
    controller.reset();
}
