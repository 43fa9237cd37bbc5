// Driving the real program the way a person does after `make run`, for the tests that run under an
// X server: the program and its development backend started by scripts/run-dev in a profile of the
// test's own, its window found, grabbed and clicked with xdotool, a microphone that hears what is
// played into a null sink, and the backend's record of what it received.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "SpeakingMicrophone.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <qwindowdefs.h>

#include <gtest/gtest.h>

#include <optional>

namespace x11record {

// Runs a program and answers its standard output.
QString run(const QString &program, const QStringList &arguments);
QString readText(const QString &path);
// The system's environment with the configuration, data, cache and state folders made inside
// `home`: a program started with it has a profile of its own.
QProcessEnvironment environmentWithOwnProfile(const QString &home);

// The visible window of that title.
std::optional<WId> window(const QString &title);
QImage grab(WId id);

// The record button in the toolbar's band (the rightmost group of its colours): the middle of its
// right end.
std::optional<QPoint> recordDot(const QImage &image);
// While recording the button's fill turns red (a light or a dark tint), beside the dot.
bool showsRecording(const QImage &image, QPoint dot);
void click(WId id, QPoint at);

// Waits until the program's window shows the record button, signed in with the sample meetings
// listed; the window and the dot.
bool waitForRecordButton(const QString &backendLog, std::optional<WId> &id, std::optional<QPoint> &dot);
class DevProgram;
// Clicks the record button and waits until the backend created the recording and the main window
// went away, as it does when a recording starts; then opens the program again, as a person does
// from the desktop's launcher, and waits until its window is back with the button showing recording.
// `failure` says which of those did not happen.
bool startRecording(const QString &backendLog, const DevProgram &program, WId id, std::optional<QPoint> &dot,
                    std::string *failure = nullptr);

// What the development backend received: "method path body-length is-last" per upload, in order.
QStringList uploads(const QString &profile);

// The program and its backend started by scripts/run-dev on a profile folder; ended (TERM, which
// run-dev passes on to both) when this goes away.
class DevProgram
{
public:
    // `failingChunkUploads`: the backend answers that many chunk uploads with a server error first.
    explicit DevProgram(const QString &profile, int failingChunkUploads = 0);
    ~DevProgram();
    bool started() { return murvane::test::waitForStarted(m_process); }
    QProcess &process() { return m_process; }
    // The program's own process (not run-dev's): the one run from the build's bin folder with this
    // profile in its environment (the main application unless another program is named), other
    // than the one excepted.
    std::optional<qint64> programPid(const QString &name = QStringLiteral("murvane"), qint64 except = 0) const;
    // Starts the main application once more in the running one's environment: that start hands
    // over to the running instance, which brings its window forward, and ends. True when it ended
    // well.
    bool reopen() const;

private:
    QString m_profile;
    QProcess m_process;
};

// The tools these tests need, or the reason they cannot run here.
QString missingTools();

// A test of the real program: skipped without the tools, with a profile folder of its own and the
// microphone in place.
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // The program, its helper and whatever else the test started end with it, passed or failed.
    void TearDown() override;
    QString backendLog() const { return profile.path() + QStringLiteral("/backend.log"); }

    QTemporaryDir profile;
    std::optional<SpeakingMicrophone> microphone;
};

} // namespace x11record
