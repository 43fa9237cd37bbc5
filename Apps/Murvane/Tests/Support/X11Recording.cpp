// Driving the real program under an X server: see X11Recording.h.
#include "X11Recording.h"

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>

namespace x11record {

namespace {

// Compares channels with each other, so brightness alone never counts: white (255, 255, 255) has
// differences of 0 and fails, while (220, 60, 50) leads by 160 and 170 and passes.
bool isRecordingRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qRed(pixel) - qGreen(pixel) > 80 && qRed(pixel) - qBlue(pixel) > 80;
}

// The record button's own colours: the accent pill at rest, its red dot and text while recording.
bool isRecordButton(QRgb pixel)
{
    // Green may come closer to blue than red may, so a blue with much green in it still counts:
    // (60, 130, 240) leads by 180 and 110.
    const bool accent = qBlue(pixel) > 150 && qBlue(pixel) - qRed(pixel) > 80 && qBlue(pixel) - qGreen(pixel) > 40;
    return accent || isRecordingRed(pixel);
}

// The toolbar's band: the top of the window, above the content.
constexpr int toolbarBand = 140;

} // namespace

// The exit code is not looked at: a program that fails without printing gives an empty string,
// which callers take as nothing found.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    murvane::test::waitForFinished(process);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened reads as empty, so the polls below can start before the log exists.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each directory is named after its variable, as in home/XDG_CONFIG_HOME, and is made before any
// program is given it. Everything else is inherited from the test.
QProcessEnvironment environmentWithOwnProfile(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = home + u'/' + QString::fromLatin1(name);
        QDir().mkpath(dir);
        environment.insert(QString::fromLatin1(name), dir);
    }
    return environment;
}

std::optional<WId> window(const QString &title)
{
    // The title goes into a regular expression, anchored so that a longer title containing it does
    // not match. Only visible windows are listed, so a hidden window gives no id; startRecording
    // relies on that.
    const QStringList ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 u'^' + title + u'$'})
                                    .split(u'\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return std::nullopt;
    return WId(ids.first().trimmed().toULongLong());
}

// A grab that yields nothing stays a null image of height 0, in which recordDot finds no button.
QImage grab(WId id)
{
    return QGuiApplication::primaryScreen()->grabWindow(id).toImage().convertToFormat(QImage::Format_RGB32);
}

// The right end of the record button, the rightmost group of its colours in the toolbar: only the
// rows joined to the one it was found in, so that an accent button further down (a banner's) is no
// part of it.
std::optional<QPoint> recordDot(const QImage &image)
{
    const int band = std::min(toolbarBand, image.height());
    int right = -1;
    int row = -1;
    for (int y = 0; y < band; ++y) {
        // Each row is scanned from the right edge only as far as the best column so far, so `row`
        // ends as the topmost row that reaches furthest right. With 900 found in row 20 and 905 in
        // row 21, a further 905 in row 22 changes nothing.
        for (int x = image.width() - 1; x > right; --x) {
            if (isRecordButton(image.pixel(x, y))) {
                right = x;
                row = y;
                break;
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    // Only the last 13 columns are looked at: a right end at 900 gives 888 to 900, so the centre
    // lies near the button's end, not its middle.
    const int left = std::max(0, right - 12);
    const auto holdsTheButton = [&](int y) {
        for (int x = left; x <= right; ++x) {
            if (isRecordButton(image.pixel(x, y)))
                return true;
        }
        return false;
    };
    // Grows up and down from the found row and stops at the first row without the button's
    // colours, or at the band's edge.
    int top = row;
    int bottom = row;
    while (top > 0 && holdsTheButton(top - 1))
        --top;
    while (bottom + 1 < band && holdsTheButton(bottom + 1))
        ++bottom;
    QRect dot;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (isRecordButton(image.pixel(x, y)))
                dot |= QRect(x, y, 1, 1);
        }
    }
    // A speck under 3 pixels either way is not taken for the button.
    if (dot.width() < 3 || dot.height() < 3)
        return std::nullopt;
    return dot.center();
}

bool showsRecording(const QImage &image, QPoint dot)
{
    // Samples left of the dot, on the button's fill: for a strip of 888 to 900 the centre is 894
    // and the sample 885. A pale tint is enough, as (250, 225, 225) leads by 25, whereas the blue
    // accent gives a negative number.
    const QRgb fill = image.pixel(std::max(0, dot.x() - 9), dot.y());
    return qRed(fill) - std::max(qGreen(fill), qBlue(fill)) >= 20;
}

// The point is relative to the window, as recordDot returns it from a grab of that window.
void click(WId id, QPoint at)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(id), QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Both `id` and `dot` are rewritten while polling, so they are only to be relied on when this
// returns true.
bool waitForRecordButton(const QString &backendLog, std::optional<WId> &id, std::optional<QPoint> &dot)
{
    return murvane::test::waitUntil(
            [&] {
                id = window(QStringLiteral("Murvane"));
                if (!id || !readText(backendLog).contains(QStringLiteral("GET /api/recording/preview")))
                    return false;
                dot = recordDot(grab(*id));
                return dot.has_value();
            },
            180000);
}

// `dot` must hold a value on entry, and holds the button's new place on success. `failure` may be
// null.
bool startRecording(const QString &backendLog, const DevProgram &program, WId id, std::optional<QPoint> &dot,
                    std::string *failure)
{
    const auto fail = [failure](const char *what) {
        if (failure)
            *failure = what;
        return false;
    };
    click(id, *dot);
    // The window must be seen to go before the program is reopened, or the later wait could look
    // at one that had never hidden.
    if (!murvane::test::waitUntil(
                [&] {
                    return readText(backendLog).contains(QStringLiteral("POST /api/recording/new"))
                            && !window(QStringLiteral("Murvane"));
                },
                120000))
        return fail(readText(backendLog).contains(QStringLiteral("POST /api/recording/new"))
                            ? "the main window stayed on screen after the start"
                            : "the backend never created the recording");
    if (!program.reopen())
        return fail("a second start of the program did not hand over and end");
    if (!murvane::test::waitUntil(
                [&] {
                    // An absent window compares unequal to `id` as well, so both no window and a
                    // different one keep the wait going.
                    if (window(QStringLiteral("Murvane")) != id)
                        return false;
                    const QImage image = grab(id);
                    dot = recordDot(image);
                    return dot && showsRecording(image, *dot);
                },
                120000))
        return fail(window(QStringLiteral("Murvane")) ? "the window came back without the button showing recording"
                                                      : "the main window did not come back");
    return true;
}

// Each line is method, path, body length and 1 or 0 for whether the body holds "isLast":true. The
// cast lets a BLOB body be searched byte by byte.
QStringList uploads(const QString &profile)
{
    return run(QStringLiteral("sqlite3"),
               {profile + QStringLiteral("/backend.sqlite"),
                QStringLiteral("SELECT method || ' ' || path || ' ' || length(body) || ' ' || "
                               "(instr(body, CAST('\"isLast\":true' AS BLOB)) > 0) FROM uploads ORDER BY id")})
            .split(u'\n', Qt::SkipEmptyParts);
}

DevProgram::DevProgram(const QString &profile, int failingChunkUploads)
    : m_profile(profile)
{
    const QString programs = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR"));
    const QString sources
            = QDir(QString::fromLocal8Bit(qgetenv("MURVANE_TEST_DATA")) + QStringLiteral("/../../..")).canonicalPath();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_RUN_PROFILE"), profile);
    environment.insert(QStringLiteral("MURVANE_DEV_FAILING_CHUNK_UPLOADS"), QString::number(failingChunkUploads));
    // These tests drive the main window: the profile has been through onboarding.
    environment.insert(QStringLiteral("MURVANE_DEV_ONBOARDING_DONE"), QStringLiteral("1"));
    // The program must not inherit the platform plugin chosen for the test process.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Returns without waiting for the window; waitForRecordButton does that.
    m_process.start(QStringLiteral("bash"), {sources + QStringLiteral("/scripts/run-dev"), programs + QStringLiteral("/..")});
}

DevProgram::~DevProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        murvane::test::waitForFinished(m_process);
    }
}

// The executable's path rules out the script and other programs that inherit the same variable,
// and the profile rules out copies run for another one.
std::optional<qint64> DevProgram::programPid(const QString &name, qint64 except) const
{
    const QString program = QFileInfo(QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + u'/' + name)
                                    .canonicalFilePath();
    const QByteArray mark = "MURVANE_RUN_PROFILE=" + m_profile.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == except || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
            continue;
        // Entries are separated by NUL and compared whole, so a profile /tmp/a does not match
        // /tmp/ab.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            return pid;
    }
    return std::nullopt;
}

bool DevProgram::reopen() const
{
    const std::optional<qint64> pid = programPid();
    if (!pid)
        return false;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(*pid));
    if (!environ.open(QIODevice::ReadOnly))
        return false;
    // Filled only from the running program's environment, so the second start sees the same
    // profile and none of the test's own settings.
    QProcessEnvironment environment;
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        // Splits at the first equals sign, keeping later ones in the value: A=b=c gives A and b=c.
        // The empty piece after the last NUL is dropped.
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(equals)),
                               QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/murvane"), {});
    return murvane::test::waitForFinished(second) && second.exitStatus() == QProcess::NormalExit
            && second.exitCode() == 0;
}

// An empty string means the tests can run; otherwise it is the first reason found, used as the
// skip message.
QString missingTools()
{
    if (QGuiApplication::platformName() != u"xcb")
        return QStringLiteral("needs an X server (run by the MurvaneApp.X11 test entry)");
    for (const char *tool : {"espeak-ng", "paplay", "pactl", "sqlite3", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is missing");
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral("needs the private sound server of scripts/run-tests");
    return {};
}

void ProgramTest::SetUp()
{
    // Skipping returns from SetUp, so neither the profile check nor the microphone is reached.
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(profile.isValid());
    microphone.emplace();
}

// gtest calls this after a skip or a failed assertion in SetUp too. A DevProgram local to the test
// body has already been destroyed by now.
void ProgramTest::TearDown()
{
    murvane::test::endStartedPrograms();
}

} // namespace x11record
