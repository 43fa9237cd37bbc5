// A recording made the way a person makes one after `make run`: the toolbar's record button is
// clicked, a few sentences are spoken into the microphone, the button is clicked again, and the
// development backend holds the recording, its chunks and its full audio. A screenshot of the
// window while it records is saved under the build folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace x11record {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::optional<WId> window(const QString &title)
{
    const QStringList ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 u'^' + title + u'$'})
                                    .split(u'\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return std::nullopt;
    return WId(ids.first().trimmed().toULongLong());
}

QImage grab(WId id)
{
    return QGuiApplication::primaryScreen()->grabWindow(id).toImage().convertToFormat(QImage::Format_RGB32);
}

bool isRecordingRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qRed(pixel) - qGreen(pixel) > 80 && qRed(pixel) - qBlue(pixel) > 80;
}

// The toolbar's band: the top of the window, above the content.
constexpr int toolbarBand = 140;

// The record button's red dot: the rightmost group of recording-red pixels of the toolbar.
std::optional<QPoint> recordDot(const QImage &image)
{
    int right = -1;
    for (int y = 0; y < std::min(toolbarBand, image.height()); ++y) {
        for (int x = image.width() - 1; x > right; --x) {
            if (isRecordingRed(image.pixel(x, y))) {
                right = x;
                break;
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    QRect dot;
    for (int y = 0; y < std::min(toolbarBand, image.height()); ++y) {
        for (int x = std::max(0, right - 12); x <= right; ++x) {
            if (isRecordingRed(image.pixel(x, y)))
                dot |= QRect(x, y, 1, 1);
        }
    }
    if (dot.width() < 3 || dot.height() < 3)
        return std::nullopt;
    return dot.center();
}

// While recording the button's fill turns red (a light or a dark tint), beside the dot.
bool showsRecording(const QImage &image, QPoint dot)
{
    const QRgb fill = image.pixel(std::max(0, dot.x() - 9), dot.y());
    return qRed(fill) - std::max(qGreen(fill), qBlue(fill)) >= 20;
}

void click(WId id, QPoint at)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(id), QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// A null sink "speech" whose monitor, remapped as an ordinary source, is the default microphone.
class Microphone
{
public:
    Microphone()
    {
        const QString pactl = QStringLiteral("pactl");
        m_modules << run(pactl,
                         {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=speech")});
        m_modules << run(pactl,
                         {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("master=speech.monitor"), QStringLiteral("source_name=speech_mic")});
        run(pactl, {QStringLiteral("set-default-source"), QStringLiteral("speech_mic")});
    }
    ~Microphone()
    {
        if (m_speaker.state() != QProcess::NotRunning) {
            m_speaker.kill();
            m_speaker.waitForFinished(5000);
        }
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("murvane_microphone")});
        for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it) {
            if (!it->isEmpty())
                run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), *it});
        }
    }
    void speak(const QString &text)
    {
        m_speaker.start(
                QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("espeak-ng -s 150 --stdout \"$0\" | paplay -d speech"), text});
    }
    bool isSpeaking() const { return m_speaker.state() != QProcess::NotRunning; }

private:
    QStringList m_modules;
    QProcess m_speaker;
};

} // namespace x11record

TEST(X11RecordFromToolbar, ARecordingStartedAndStoppedInTheToolbarReachesTheBackend)
{
    using namespace x11record;
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server (run by the MurvaneApp.X11 test entry)";
    for (const char *tool : {"espeak-ng", "paplay", "pactl", "sqlite3"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing";
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    Microphone microphone;
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString programs = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR"));
    const QString sources
            = QDir(QString::fromLocal8Bit(qgetenv("MURVANE_TEST_DATA")) + QStringLiteral("/../../..")).canonicalPath();
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_RUN_PROFILE"), profile.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral("bash"), {sources + QStringLiteral("/scripts/run-dev"), programs + QStringLiteral("/..")});
    ASSERT_TRUE(app.waitForStarted());
    // However the test ends, the program and its backend end with it (run-dev stops both on TERM).
    struct Ending
    {
        QProcess &app;
        ~Ending()
        {
            if (app.state() != QProcess::NotRunning) {
                app.terminate();
                app.waitForFinished(60000);
            }
        }
    } ending{app};
    const QString backendLog = profile.path() + QStringLiteral("/backend.log");

    // Signed in with the sample meetings listed, and the record button drawn.
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                id = window(QStringLiteral("Murvane"));
                if (!id || !readText(backendLog).contains(QStringLiteral("GET /api/recording/preview")))
                    return false;
                dot = recordDot(grab(*id));
                return dot.has_value();
            },
            180000))
            << readText(backendLog).toStdString();
    EXPECT_FALSE(showsRecording(grab(*id), *dot)) << "at rest before the click";
    click(*id, *dot);

    // Recording: created at the backend, the button turned red.
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage image = grab(*id);
                dot = recordDot(image);
                return dot && showsRecording(image, *dot)
                        && readText(backendLog).contains(QStringLiteral("POST /api/recording/new"));
            },
            120000))
            << readText(backendLog).toStdString();
    microphone.speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !microphone.isSpeaking(); }, 60000));
    const QString programsShots = programs + QStringLiteral("/../screenshots");
    QDir().mkpath(programsShots);
    grab(*id).save(programsShots + QStringLiteral("/record-from-toolbar-recording.png"));
    // The dot moves with the wider stop text, and blinks while recording: click it where it shows.
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dot = recordDot(grab(*id));
                return dot.has_value();
            },
            60000));
    click(*id, *dot);

    // Stopped: the last chunk and the full audio arrive, and the button is back at rest.
    const auto uploads = [&] {
        return run(QStringLiteral("sqlite3"),
                   {profile.path() + QStringLiteral("/backend.sqlite"),
                    QStringLiteral("SELECT method || ' ' || path || ' ' || length(body) || ' ' || "
                                   "(instr(body, CAST('\"isLast\":true' AS BLOB)) > 0) FROM uploads ORDER BY id")})
                .split(u'\n', Qt::SkipEmptyParts);
    };
    QStringList received;
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                received = uploads();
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
        if (line.startsWith(QStringLiteral("POST media/")) || line.startsWith(QStringLiteral("PUT media/")))
            EXPECT_EQ(line.section(u' ', 1, 1), QStringLiteral("media/") + recordingId) << "one recording";
        if (line.startsWith(QStringLiteral("POST media/")))
            EXPECT_GT(line.section(u' ', 2, 2).toLongLong(), 1000) << "the chunk carries its audio";
    }
    EXPECT_TRUE(QTest::qWaitFor(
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
                     QStringLiteral("SELECT id FROM documents WHERE kind = 'preview'")})
                        .split(u'\n')
                        .contains(recordingId));
    EXPECT_FALSE(readText(backendLog).contains(QStringLiteral("no endpoint"))) << readText(backendLog).toStdString();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(60000));
}
