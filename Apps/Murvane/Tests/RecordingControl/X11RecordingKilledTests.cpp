// The real program killed with SIGKILL in the middle of a recording, the way a crash or a forced
// power-off ends it, and started again on the same profile: the audio it had written is rescued at
// the next start (the durable copy and the local-folder copy), none of it lost.
#include "MurvaneTestSupport/HangGuard.h"
#include "Support/X11Recording.h"

#include "MurvanePlatform/AudioCapture/MediaAsset.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

using namespace murvane;

namespace {

// Seconds of audio the file decodes to, up to where it stops being readable (a file still being
// written ends in the middle of a fragment).
double killedProgramSeconds(const QString &path)
{
    double seconds = 0;
    try {
        decodeAudioBlocks(path, AudioDecodeOptions{}, [&seconds](const AudioDecodeBlock &block) {
            if (block.sampleRate > 0)
                seconds += double(block.frames) / block.sampleRate;
        });
    } catch (const std::exception &) {
    }
    return seconds;
}

// The first file named by the pattern below the folder whose parent folder has the given name.
std::optional<QString> killedProgramFile(const QString &folder, const QString &parent, const QString &pattern)
{
    QDirIterator files(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (parent.isEmpty() || file.dir().dirName() == parent)
            return file.filePath();
    }
    return std::nullopt;
}

// The development run keeps its Documents (and so the local copies) inside its profile.
QStringList killedProgramLocalCopies(const QString &profile)
{
    return QDir(profile + QStringLiteral("/documents/Murvane Recordings")).entryList(QDir::Files);
}

class X11RecordingKilled : public x11record::ProgramTest
{
};

} // namespace

TEST_F(X11RecordingKilled, TheProgramKilledWhileRecordingRescuesTheAudioAtItsNextStart)
{
    using namespace x11record;
    const QString backendLog = this->backendLog();
    const QString data = profile.path() + QStringLiteral("/data");
    const QStringList copiesBefore = killedProgramLocalCopies(profile.path());

    double written = 0;
    {
        DevProgram program(profile.path());
        ASSERT_TRUE(program.started());
        std::optional<WId> id;
        std::optional<QPoint> dot;
        ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();
        std::string failure;
        ASSERT_TRUE(startRecording(backendLog, program, *id, dot, &failure)) << failure << "\n"
                                                                             << readText(backendLog).toStdString();
        microphone->speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today. "
                                        "The meeting will cover the marketing plan and the hiring schedule."));
        ASSERT_TRUE(test::waitUntil([&] { return !microphone->isSpeaking(); }, 120000));
        // The full-session file holds its first fragments, speech included: then the program dies.
        std::optional<QString> session;
        ASSERT_TRUE(test::waitUntil(
                [&] {
                    session = killedProgramFile(data, QString(), QStringLiteral("full_*.m4a"));
                    return session && killedProgramSeconds(*session) >= 10;
                },
                120000))
                << "the full-session file never held audio";
        const std::optional<qint64> pid = program.programPid();
        ASSERT_TRUE(pid) << "the program's process is not found";
        written = killedProgramSeconds(*session);
        ASSERT_EQ(::kill(pid_t(*pid), SIGKILL), 0);
        // run-dev ends the backend once the program is gone.
        ASSERT_TRUE(test::waitForFinished(program.process()));
    }
    EXPECT_FALSE(killedProgramFile(data, QStringLiteral("Audio"), QStringLiteral("*.m4a")))
            << "a killed recording never reached its stop";

    // Started again on the same profile: signed in from its keyring, the recording rescued.
    DevProgram program(profile.path());
    ASSERT_TRUE(program.started());
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();
    std::optional<QString> durable;
    ASSERT_TRUE(test::waitUntil(
            [&] {
                durable = killedProgramFile(data, QStringLiteral("Audio"), QStringLiteral("*.m4a"));
                return durable.has_value();
            },
            120000))
            << "no durable copy after the restart";
    EXPECT_GE(killedProgramSeconds(*durable), written) << "the rescued copy holds all the audio written before the kill";
    const QString recordingId = QFileInfo(*durable).completeBaseName();
    EXPECT_TRUE(run(QStringLiteral("sqlite3"),
                    {profile.path() + QStringLiteral("/backend.sqlite"),
                     QStringLiteral("SELECT id FROM documents WHERE kind = 'recording'")})
                        .split(u'\n')
                        .contains(recordingId))
            << "the rescued audio is the recording the backend created: " << recordingId.toStdString();
    QStringList added;
    ASSERT_TRUE(test::waitUntil(
            [&] {
                added = killedProgramLocalCopies(profile.path());
                for (const QString &name : copiesBefore)
                    added.removeAll(name);
                return !added.isEmpty();
            },
            120000))
            << "no local-folder copy after the restart";
    EXPECT_EQ(added.size(), 1) << added.join(QStringLiteral(", ")).toStdString();

    // The window after the restart, for a person to look at.
    const QString shots = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    grab(*id).save(shots + QStringLiteral("/recording-killed-restarted.png"));

    program.process().terminate();
    EXPECT_TRUE(test::waitForFinished(program.process()));
}
