// A recording started where FFmpeg is missing or broken (an empty file, one cut short, another
// library under its name, first on the library path): it does not go on keeping nothing, the session
// says why, nothing is sent, and the program goes on. The recording runs in a child of this test
// program (MurvaneTestSupport/BrokenLibrary.h).
#include "ClientUploader.h"
#include "RecordingTestSupport.h"

#include <MurvaneTestSupport/BrokenLibrary.h>

extern "C" {
#include <libavcodec/version_major.h>
}

namespace murvane::test {
namespace {

// Every message down the error's chain.
QString errorTexts(const ErrorPtr &error)
{
    QStringList texts;
    for (ErrorPtr at = error; at;) {
        texts.append(QString::fromUtf8(at->what()));
        const auto *ours = dynamic_cast<const MurvaneError *>(at.get());
        at = ours ? ours->underlyingError() : nullptr;
    }
    return texts.join(QStringLiteral(" | "));
}

TEST(MissingFFmpegChild, TheRecordingStopsAndSaysWhy)
{
    if (brokenLibrary().isEmpty())
        GTEST_SKIP() << "run by MissingFFmpeg.ARecordingWithoutItStopsSaysWhyAndSendsNothing";
    LoopbackBackend backend(QStringLiteral("rec-no-ffmpeg"));
    auto delegate = std::make_shared<FakeDelegate>();
    auto session = makeLoopbackSession(delegate);
    session->startRecording();
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.isEmpty(); }, 120000)) << delegate->events.join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] { return session->state() == RecordingState::idle && !session->hasPendingOperations(); }, 120000))
        << delegate->events.join(", ").toStdString();
    const RecordingSessionError error = delegate->errors.first();
    EXPECT_TRUE(error.kind == RecordingSessionError::Kind::audioWriteFailed
                || error.kind == RecordingSessionError::Kind::audioStartFailed)
        << delegate->events.join(", ").toStdString();
    EXPECT_TRUE(errorTexts(error.error).contains(QStringLiteral("FFmpeg"))) << errorTexts(error.error).toStdString();
    for (const HttpRequest &request : backend.server.requests()) {
        const QMap<QString, QByteArray> parts = multipartParts(request);
        EXPECT_FALSE(parts.contains("MurvaneMicAudio") || parts.contains("MurvaneDeviceAudio")) << request.path.toStdString();
    }
}

TEST(MissingFFmpeg, ARecordingWithoutItStopsSaysWhyAndSendsNothing)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QString soname = QStringLiteral("libavcodec.so.%1").arg(LIBAVCODEC_VERSION_MAJOR);
    for (const BrokenLibrary kind : allBrokenLibraries) {
        const BrokenLibraryRun run
                = runWithBrokenLibrary(soname, kind, QStringLiteral("MissingFFmpegChild.TheRecordingStopsAndSaysWhy"));
        EXPECT_TRUE(run.ended && !run.crashed) << brokenLibraryName(kind) << ": the child did not end by itself\n"
                                               << run.output.toStdString();
        EXPECT_TRUE(run.passed) << brokenLibraryName(kind) << "\n" << run.output.toStdString();
    }
}

} // namespace
} // namespace murvane::test
