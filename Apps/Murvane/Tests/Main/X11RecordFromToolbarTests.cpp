// A recording made the way a person makes one after `make run`: the toolbar's record button is
// clicked, a few sentences are spoken into the microphone, the button is clicked again, and the
// development backend holds the recording, its chunks and its full audio. A screenshot of the
// window while it records is saved under the build folder. The same with a backend that answers the
// first chunk uploads with server errors: retried, nothing lost.
#include "MurvaneTestSupport/HangGuard.h"
#include "Support/X11Recording.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

// How many chunk uploads the backend fails first.
class X11RecordFromToolbar : public x11record::ProgramTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(X11RecordFromToolbar, ARecordingStartedAndStoppedInTheToolbarReachesTheBackend)
{
    using namespace x11record;
    const int failing = GetParam();
    const QString programs = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR"));
    // However the test ends, the program and its backend end with it (run-dev stops both on TERM).
    DevProgram program(profile.path(), failing);
    ASSERT_TRUE(program.started());
    const QString backendLog = this->backendLog();

    // Signed in with the sample meetings listed, and the record button drawn.
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();
    EXPECT_FALSE(showsRecording(grab(*id), *dot)) << "at rest before the click";

    // Recording: created at the backend and the main window put away; opened again, the button is red.
    std::string failure;
    ASSERT_TRUE(startRecording(backendLog, program, *id, dot, &failure)) << failure << "\n"
                                                                         << readText(backendLog).toStdString();
    QElapsedTimer sinceStart;
    sinceStart.start();
    microphone->speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today."));
    ASSERT_TRUE(murvane::test::waitUntil([&] { return !microphone->isSpeaking(); }, 60000));
    const QString programsShots = programs + QStringLiteral("/../screenshots");
    QDir().mkpath(programsShots);
    if (failing == 0)
        grab(*id).save(programsShots + QStringLiteral("/record-from-toolbar-recording.png"));
    // A recording under 30 s asks first in the copilot: this one runs past that before the stop.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return sinceStart.elapsed() > 33000; }, 120000));
    // The dot moves with the wider stop text, and blinks while recording: click it where it shows.
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                dot = recordDot(grab(*id));
                return dot.has_value();
            },
            60000));
    click(*id, *dot);

    // Stopped: the last chunk and the full audio arrive, and the button is back at rest.
    QStringList received;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                received = uploads(profile.path());
                const bool lastChunk = std::any_of(received.cbegin(), received.cend(), [](const QString &line) {
                    return line.startsWith(QStringLiteral("POST media/")) && line.endsWith(QStringLiteral(" 1"));
                });
                const bool fullAudio = std::any_of(received.cbegin(), received.cend(), [](const QString &line) {
                    return line.startsWith(QStringLiteral("PUT media/"))
                            && line.section(u' ', 2, 2).toLongLong() > 1000;
                });
                return lastChunk && fullAudio;
            },
            240000))
            << received.join(u'\n').toStdString();
    EXPECT_TRUE(received.first().startsWith(QStringLiteral("POST recording/new")))
            << received.join(u'\n').toStdString();
    const QString fullAudio = *std::find_if(received.cbegin(), received.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("PUT "));
    });
    const QString recordingId = fullAudio.section(u' ', 1, 1).section(u'/', 1, 1);
    for (const QString &line : received) {
        if (line.startsWith(QStringLiteral("POST media/")) || line.startsWith(QStringLiteral("PUT media/"))) {
            EXPECT_EQ(line.section(u' ', 1, 1), QStringLiteral("media/") + recordingId) << "one recording";
        }
        if (line.startsWith(QStringLiteral("POST media/"))) {
            EXPECT_GT(line.section(u' ', 2, 2).toLongLong(), 1000) << "the chunk carries its audio";
        }
    }
    EXPECT_TRUE(murvane::test::waitUntil(
            [&] {
                const QImage image = grab(*id);
                dot = recordDot(image);
                return dot && !showsRecording(image, *dot);
            },
            60000))
            << "the button is back at rest";
    // The recording is listed by the backend from now on.
    EXPECT_TRUE(run(QStringLiteral("sqlite3"),
                    {profile.path() + QStringLiteral("/backend.sqlite"),
                     QStringLiteral("SELECT id FROM previews")})
                        .split(u'\n')
                        .contains(recordingId));
    EXPECT_FALSE(readText(backendLog).contains(QStringLiteral("no endpoint"))) << readText(backendLog).toStdString();
    // Every failed upload was tried again: one final chunk kept, after as many server errors as asked for.
    EXPECT_EQ(readText(backendLog).count(QStringLiteral("answered a server error")), failing);
    EXPECT_EQ(received.filter(QRegularExpression(QStringLiteral("^POST media/.* 1$"))).size(), 1)
            << received.join(u'\n').toStdString();

    program.process().terminate();
    EXPECT_TRUE(murvane::test::waitForFinished(program.process()));
}

INSTANTIATE_TEST_SUITE_P(X11ChunkUploads, X11RecordFromToolbar, ::testing::Values(0, 2),
                         [](const auto &info) { return info.param == 0 ? std::string("answered") : std::string("failing_first"); });
