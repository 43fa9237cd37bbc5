// The real start: the release program `murvane`, exec to the first frame on the screen that shows
// the signed-in window, over the sample workspace of the development backend with the credentials
// in the desktop keyring (as a person's second start finds them), against a bare Qt Widgets program
// of as many widgets (`startup-bare-window`) on the same X server. The program marks that frame
// itself when MURVANE_FIRST_FRAME_MARK names a file; the bare program prints its own. The kinds take
// turns; medians of several starts, with each side's peak resident memory until its frame (the
// kernel's high-water mark). Our program starts twice a turn: with no system bus (its address
// names a socket that does not exist) and with one (a message bus of the run's own, no service on
// it), each judged against the bare program. The same run times `secret-tool lookup` of the stored
// credentials, a process of its own, against the program's restore: started to the restored
// signed-in frame.
//
//   bench_window_startup [starts]
//   MURVANE_STARTUP_COMPARE=PATH also starts another build of the program (a copy of the folder
//   bin/ of an earlier build) in the same turns, for a before-and-after in one run.
//   MURVANE_STARTUP_WRAPPER="strace -f -tt -o FILE" starts the program under a tool (the figures then
//   include the tool).
// Needs DISPLAY (Packages/MurvaneUI/Tests/run-under-xvfb) and a session bus with an unlocked keyring
// (scripts/with-keyring); scripts/run-bench gives both. The profile (XDG folders, the backend's
// database) is a temporary folder; the programs the starts leave (the menu-bar helper) are ended
// after each start.
#include "BenchVerdict.h"

#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/SignIn/KeychainCredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"

#include "MurvaneAPI/API.h"
#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

double nowSeconds()
{
    timespec spec{};
    clock_gettime(CLOCK_REALTIME, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

bool isRunning(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0)
            return line.find('Z') == std::string::npos && line.find('X') == std::string::npos;
    }
    return false;
}

// Every process (the helper the program starts detached among them) whose environment holds `entry`.
std::vector<qint64> processesWith(const QByteArray &entry)
{
    std::vector<qint64> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(entry) && isRunning(pid.toLongLong()))
            found.push_back(pid.toLongLong());
    }
    return found;
}

void endProcesses(const std::vector<qint64> &pids)
{
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    for (int waited = 0; waited < 3000; ++waited) {
        if (std::none_of(pids.begin(), pids.end(), isRunning))
            return;
        QThread::msleep(10);
    }
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
}

struct Start
{
    double seconds = 0;
    long peakKiB = 0;
    long rssKiB = 0;
    int widgets = 0;
    // The shared libraries the program had mapped when it marked the frame.
    QStringList libraries;
    // The program's own steps up to the frame, by name, in seconds since exec (none from a build
    // that does not write them).
    std::vector<std::pair<QString, double>> steps;
};

// What the program opens on first use (and what those bring): none of it is needed for the frame.
const QStringList kOpenedOnUse = {
        QStringLiteral("libpulse"),    QStringLiteral("libsndfile"),   QStringLiteral("libsqlite3"),
        QStringLiteral("libopenblas"), QStringLiteral("libblas"),      QStringLiteral("liblapack"),
        QStringLiteral("libpocketsphinx"), QStringLiteral("libsphinxbase"), QStringLiteral("libzip"),
        QStringLiteral("libical"),     QStringLiteral("libavcodec"),   QStringLiteral("libavformat"),
        QStringLiteral("libavfilter")};

class Profile
{
public:
    bool open(const QString &binFolder)
    {
        if (!m_folder.isValid())
            return false;
        for (const char *name : {"config", "data", "cache", "state", "documents"})
            QDir(m_folder.path()).mkpath(QString::fromLatin1(name));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        // The programs of a start carry it: the helper it leaves is found by it and ended.
        m_marker = QStringLiteral("MURVANE_BENCH_STARTUP_PROFILE=") + m_folder.path();
        m_environment.insert(QStringLiteral("MURVANE_BENCH_STARTUP_PROFILE"), m_folder.path());
        // This process reads and writes the profile's preferences too.
        for (const QString &key : {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"),
                                   QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_STATE_HOME")})
            qputenv(key.toLatin1().constData(), m_environment.value(key).toLocal8Bit());
        QFile dirs(path("config") + QStringLiteral("/user-dirs.dirs"));
        if (!dirs.open(QIODevice::WriteOnly))
            return false;
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(path("documents")).toUtf8());
        dirs.close();
        return startBackend(binFolder + QStringLiteral("/murvane-dev-backend"));
    }

    // The sample user's credentials, fetched from the backend with the tokens of its sign-in link,
    // stored in the keyring as a sign-in leaves them; the preferences as `make run` leaves them.
    bool signIn()
    {
        std::unique_ptr<murvane::FilePreferencesStore> preferences = murvane::FilePreferencesStore::forSuite(
                murvane::Bundle::main().identifier().value_or(QStringLiteral("murvane")));
        if (!preferences)
            return false;
        murvane::PreferencesStore::setStandard(preferences.get());
        preferences->setValue(murvane::ApiSettings::stagingEnvironmentKey, QStringLiteral("local"));
        preferences->setValue(murvane::ApiSettings::localBaseURLKey, m_api);
        preferences->setValue(QStringLiteral("onboarding_onboardingCompleted_v3"), true);
        preferences->setValue(QStringLiteral("autoRecordingConfiguration"),
                              QJsonDocument(QJsonObject{{QStringLiteral("enabled"), false}}).toJson(QJsonDocument::Compact));
        const QUrlQuery link(QUrl(m_signInLink).query());
        const QString access = link.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        const QString refresh = link.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
        bool stored = false;
        {
            murvane::KeychainCredentialStore store;
            murvane::SessionManager session({.credentialStore = &store});
            QEventLoop loop;
            session.fetchCredentials(access, refresh, [&](murvane::Result<murvane::UserCredentials> result) {
                QMetaObject::invokeMethod(&loop, [&, result = std::move(result)] {
                    stored = result && session.signIn(*result, murvane::SignInMethod::google);
                    loop.quit();
                });
            });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        murvane::PreferencesStore::setStandard(nullptr);
        return stored;
    }

    // The environment of the processes that outlive a start (the backend, the message bus): without
    // the mark, which ends every process of a start that carries it.
    QProcessEnvironment serviceEnvironment() const
    {
        QProcessEnvironment environment = m_environment;
        environment.remove(QStringLiteral("MURVANE_BENCH_STARTUP_PROFILE"));
        return environment;
    }

    // A message bus of the run's own that stands for the system bus (nothing answers on it).
    bool startSystemBus()
    {
        const QString socket = path("system_bus_socket");
        m_systemBus.setProcessEnvironment(serviceEnvironment());
        m_systemBus.setStandardErrorFile(path("system-bus.log"));
        m_systemBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                           QStringLiteral("--address=unix:path=") + socket});
        for (int waited = 0; waited < 10000 && m_systemBus.state() != QProcess::NotRunning; waited += 10) {
            if (QFileInfo::exists(socket)) {
                m_systemBusAddress = QStringLiteral("unix:path=") + socket;
                return true;
            }
            m_systemBus.waitForFinished(10);
        }
        return false;
    }

    // One start of the program, to its mark; it is ended after it. `tool` runs it under a tool.
    // Without `systemBus` the program finds no system bus: its address names an absent socket.
    std::optional<Start> startProgram(const QString &program, QStringList tool = {}, bool systemBus = false)
    {
        const QString mark = path("first-frame");
        QFile::remove(mark);
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("MURVANE_FIRST_FRAME_MARK"), mark);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           systemBus ? m_systemBusAddress : QStringLiteral("unix:path=") + path("absent") + QStringLiteral("/system_bus_socket"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(path("program.log"), QIODevice::Append);
        // MURVANE_STARTUP_WRAPPER="perf record -g -o FILE" (or strace) runs the program under a tool.
        QStringList wrapper = !tool.isEmpty()
                ? tool
                : qEnvironmentVariable("MURVANE_STARTUP_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const double startedAt = nowSeconds();
        if (wrapper.isEmpty())
            child.start(program, {});
        else
            child.start(wrapper.takeFirst(), wrapper << program);
        std::optional<Start> start;
        for (int waited = 0; waited < 60000 && child.state() != QProcess::NotRunning; waited += 2) {
            QFile file(mark);
            if (file.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
                // The second line: "libraries <file names>", written with the first.
                const QString libraries = QString::fromUtf8(file.readLine().trimmed());
                if (fields.size() == 4 && libraries.startsWith(QStringLiteral("libraries"))) {
                    start = Start{fields.at(0).toDouble() - startedAt, fields.at(1).toLong(), fields.at(2).toLong(),
                                  fields.at(3).toInt(), libraries.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1), {}};
                    // The third line, of the same write: "steps <name>=<seconds since the epoch> ...".
                    const QList<QByteArray> steps = file.readLine().trimmed().split(' ');
                    for (qsizetype index = 1; steps.at(0) == "steps" && index < steps.size(); ++index) {
                        const qsizetype equals = steps.at(index).indexOf('=');
                        if (equals > 0)
                            start->steps.emplace_back(QString::fromUtf8(steps.at(index).left(equals)),
                                                      steps.at(index).mid(equals + 1).toDouble() - startedAt);
                    }
                    break;
                }
            }
            child.waitForFinished(2);
        }
        child.terminate();
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(-1);
        }
        endProcesses(processesWith(m_marker.toLocal8Bit()));
        return start;
    }

    // One start of the bare program, which prints its own mark and ends.
    std::optional<Start> startBare(const QString &program, int widgets)
    {
        QProcess child;
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("BENCH_STARTED_AT"), QString::number(nowSeconds(), 'f', 6));
        child.setProcessEnvironment(environment);
        child.start(program, {QString::number(widgets)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return std::nullopt;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4)
            return std::nullopt;
        return Start{fields.at(0).toDouble(), fields.at(2).toLong(), fields.at(1).toLong(), fields.at(3).toInt()};
    }

    // `secret-tool lookup` of the stored credentials, start to exit; nullopt when it finds nothing.
    std::optional<double> lookUp()
    {
        QProcess child;
        child.setProcessEnvironment(m_environment);
        const double startedAt = nowSeconds();
        child.start(QStringLiteral("secret-tool"),
                    {QStringLiteral("lookup"), QStringLiteral("server"), murvane::MurvaneKeychain::defaultService(),
                     QStringLiteral("user"), murvane::MurvaneKeychain::Account::current().rawValue});
        if (!child.waitForFinished(60000) || child.exitCode() != 0 || child.readAllStandardOutput().isEmpty())
            return std::nullopt;
        return nowSeconds() - startedAt;
    }

    void close()
    {
        for (QProcess *process : {&m_backend, &m_systemBus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(30000))
                process->kill();
            process->waitForFinished(-1);
        }
    }

    ~Profile() { close(); }

    QString path(const char *name) const { return m_folder.path() + QLatin1Char('/') + QLatin1String(name); }

private:

    bool startBackend(const QString &program)
    {
        const QString ready = path("backend.ready");
        // Started with the mark, the backend was ended with the first start's programs: every
        // later start met no backend, and its launch screen held to its cap.
        m_backend.setProcessEnvironment(serviceEnvironment());
        m_backend.setStandardErrorFile(path("backend.log"));
        m_backend.start(program, {QStringLiteral("--database"), path("backend.sqlite"), QStringLiteral("--ready-file"), ready});
        for (int waited = 0; waited < 60000 && m_backend.state() != QProcess::NotRunning; waited += 20) {
            QFile file(ready);
            if (file.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> lines = file.readAll().split('\n');
                if (lines.size() >= 2 && !lines.at(1).isEmpty()) {
                    m_api = QString::fromUtf8(lines.at(0));
                    m_signInLink = QString::fromUtf8(lines.at(1));
                    return true;
                }
            }
            m_backend.waitForFinished(20);
        }
        return false;
    }

    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/murvane-startup-XXXXXX")};
    QProcessEnvironment m_environment;
    QString m_marker;
    QProcess m_backend;
    QProcess m_systemBus;
    QString m_systemBusAddress;
    QString m_api;
    QString m_signInLink;
};

double clockSeconds(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(':');
    return parts.size() == 3 ? parts.at(0).toDouble() * 3600 + parts.at(1).toDouble() * 60 + parts.at(2).toDouble() : -1;
}

// What one start did before its first frame, from `strace -f -tt -e trace=execve,connect,openat`:
// the connections it opened (the X server, the buses, the sound server, loopback TCP), the Qt
// plugins and the keyring library it loaded and the programs it started, each the first time on the
// main thread and on another one, in milliseconds since exec.
void printTimeline(const QString &tracePath, const QString &markName)
{
    QFile trace(tracePath);
    if (!trace.open(QIODevice::ReadOnly)) {
        std::printf("start timeline: no trace\n");
        return;
    }
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QByteArray mainThread;
    double started = -1;
    QStringList seen;
    std::printf("start timeline (one start under strace, which slows it; what ran before the first frame):\n");
    while (!trace.atEnd()) {
        // "<thread> <hh:mm:ss.micro> <call>"
        const QByteArray line = trace.readLine().simplified();
        const qsizetype first = line.indexOf(' '), second = line.indexOf(' ', first + 1);
        if (first < 0 || second < 0)
            continue;
        const QByteArray thread = line.left(first);
        const double at = clockSeconds(line.mid(first + 1, second - first - 1));
        const QByteArray call = line.mid(second + 1);
        if (started < 0) {
            if (call.startsWith("execve(")) {
                started = at;
                mainThread = thread;
            }
            continue;
        }
        QString what;
        const auto quoted = [&call](const char *key) {
            const qsizetype from = call.indexOf(key);
            if (from < 0)
                return QByteArray();
            const qsizetype begin = call.indexOf('"', from) + 1;
            return call.mid(begin, call.indexOf('"', begin) - begin);
        };
        if (call.startsWith("openat(")) {
            const QByteArray file = quoted("openat(");
            if (file.endsWith(markName.toUtf8())) {
                std::printf("  %8.1f ms  the first frame is on the screen\n", (at - started) * 1000);
                return;
            }
            if (call.contains("ENOENT"))
                continue;
            const qsizetype plugins = file.indexOf("/qt6/plugins/");
            if (plugins >= 0 && file.endsWith(".so"))
                what = QStringLiteral("plugin ") + QString::fromUtf8(file.mid(plugins + 13));
            else if (file.contains("libsecret"))
                what = QStringLiteral("keyring library (libsecret)");
        } else if (call.startsWith("connect(")) {
            const QByteArray socket = quoted("sun_path=");
            if (socket.contains(".X11-unix"))
                what = QStringLiteral("X server");
            else if (socket.contains("system_bus_socket"))
                what = QStringLiteral("system bus (") + QString::fromUtf8(socket) + (call.contains("ENOENT") ? QStringLiteral(", absent)") : QStringLiteral(")"));
            else if (socket.contains("pulse"))
                what = QStringLiteral("sound server");
            else if (!socket.isEmpty() && sessionBus.contains(socket))
                what = QStringLiteral("session bus");
            else if (call.contains("AF_INET")) {
                const qsizetype port = call.indexOf("htons(");
                what = QStringLiteral("loopback TCP port ") + QString::fromUtf8(call.mid(port + 6, call.indexOf(')', port) - port - 6));
            }
        } else if (call.startsWith("execve(") && !call.contains("ENOENT")) {
            what = QStringLiteral("process ") + QFileInfo(QString::fromUtf8(quoted("execve("))).fileName();
        }
        // Each the first time on the main thread and the first time on another (the keyring's thread
        // opens a bus connection of its own).
        const char *where = thread == mainThread ? "main thread" : "another thread";
        const QString key = what + QLatin1Char(' ') + QLatin1String(where);
        if (what.isEmpty() || (seen.contains(key) && !what.startsWith(QStringLiteral("process "))))
            continue;
        seen.append(key);
        std::printf("  %8.1f ms  %-60s %s\n", (at - started) * 1000, qPrintable(what), where);
    }
    std::printf("  (no first frame in the trace)\n");
}

// Each step of a start's mark by name, with its time since exec in each start.
using StepTable = std::vector<std::pair<QString, std::vector<double>>>;

void addSteps(StepTable &table, const Start &start)
{
    for (const auto &[name, at] : start.steps) {
        auto found = std::find_if(table.begin(), table.end(),
                                  [&name = name](const auto &step) { return step.first == name; });
        if (found == table.end())
            found = table.insert(table.end(), {name, {}});
        found->second.push_back(at);
    }
}

// Each step's median time since exec and the median of its share: the time since the step before
// it, start by start.
void printSteps(const char *kind, const StepTable &table, double frameMs)
{
    if (table.empty())
        return;
    std::printf("murvane's steps to the frame (%s), medians: since exec / since the step before\n", kind);
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::vector<double> &times = table.at(index).second;
        std::vector<double> shares;
        for (std::size_t start = 0; start < times.size(); ++start) {
            if (index == 0)
                shares.push_back(times.at(start));
            else if (start < table.at(index - 1).second.size())
                shares.push_back(times.at(start) - table.at(index - 1).second.at(start));
        }
        std::printf("  %-36s %7.1f ms %7.1f ms\n", qPrintable(table.at(index).first), median(times) * 1000,
                    median(shares) * 1000);
    }
    std::printf("  %-36s %7.1f ms\n", "the frame is on the screen", frameMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int starts = argc >= 2 ? std::max(3, QByteArray(argv[1]).toInt()) : bench::shortOr(9, 5);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_window_startup: needs an X server (DISPLAY)\n");
        return 1;
    }
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        std::fprintf(stderr, "bench_window_startup: needs a session bus with an unlocked keyring (scripts/with-keyring)\n");
        return 1;
    }
    const QString benchFolder = QCoreApplication::applicationDirPath();
    const QString binFolder = QDir(benchFolder + QStringLiteral("/../bin")).canonicalPath();
    const QString program = binFolder + QStringLiteral("/murvane");
    const QString bareProgram = benchFolder + QStringLiteral("/startup-bare-window");
    Profile profile;
    if (!profile.open(binFolder)) {
        std::fprintf(stderr, "bench_window_startup: the development backend did not start (%s)\n", qPrintable(binFolder));
        return 1;
    }
    if (!profile.startSystemBus()) {
        std::fprintf(stderr, "bench_window_startup: the run's own message bus (dbus-daemon) did not start\n");
        return 1;
    }
    if (!profile.signIn()) {
        std::fprintf(stderr, "bench_window_startup: the sample user could not be signed in to the keyring\n");
        return 1;
    }
    // One start of each first: the libraries are in the page cache for both, and the program's
    // first start in a profile (its folders, its database) is not what is compared.
    const std::optional<Start> warm = profile.startProgram(program);
    if (!warm) {
        std::fprintf(stderr, "bench_window_startup: %s showed no signed-in frame\n", qPrintable(program));
        return 1;
    }
    if (!profile.startBare(bareProgram, warm->widgets) || !profile.lookUp()) {
        std::fprintf(stderr, "bench_window_startup: %s or secret-tool did not run\n", qPrintable(bareProgram));
        return 1;
    }
    // An earlier build, started in the same turns when asked.
    const QString compared = qEnvironmentVariable("MURVANE_STARTUP_COMPARE");
    if (!compared.isEmpty() && !profile.startProgram(compared)) {
        std::fprintf(stderr, "bench_window_startup: %s showed no signed-in frame\n", qPrintable(compared));
        return 1;
    }
    std::vector<double> ours, oursWithBus, bare, lookups, earlier;
    std::optional<QStringList> atFrame, atFrameWithBus;
    std::vector<double> oursPeak, barePeak, oursRss, bareRss;
    // Our program's steps (starts with no system bus) in the order the first start took them.
    StepTable stepTimes, stepTimesWithBus;
    for (int index = 0; index < starts; ++index) {
        // Each round in a turned order: neither side always follows the other.
        const bool oursFirst = index % 2 == 0;
        // The compared build first in every other round, last in the others.
        if (!compared.isEmpty() && !oursFirst)
            if (const std::optional<Start> start = profile.startProgram(compared))
                earlier.push_back(start->seconds);
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                if (const std::optional<Start> start = profile.startProgram(program)) {
                    if (!atFrame)
                        atFrame = start->libraries;
                    ours.push_back(start->seconds);
                    addSteps(stepTimes, *start);
                    oursPeak.push_back(double(start->peakKiB));
                    oursRss.push_back(double(start->rssKiB));
                }
            } else if (const std::optional<Start> start = profile.startBare(bareProgram, warm->widgets)) {
                bare.push_back(start->seconds);
                barePeak.push_back(double(start->peakKiB));
                bareRss.push_back(double(start->rssKiB));
            }
        }
        // With a system bus: between the two in one turn, after both in the next.
        if (const std::optional<Start> start = profile.startProgram(program, {}, true)) {
            if (!atFrameWithBus)
                atFrameWithBus = start->libraries;
            oursWithBus.push_back(start->seconds);
            addSteps(stepTimesWithBus, *start);
        }
        if (!compared.isEmpty() && oursFirst)
            if (const std::optional<Start> start = profile.startProgram(compared))
                earlier.push_back(start->seconds);
        if (const std::optional<double> lookup = profile.lookUp())
            lookups.push_back(*lookup);
    }
    // What was loaded before the first frame (one start's maps when its mark was written).
    QStringList openedEarly;
    for (const QString &library : atFrame.value_or(QStringList()))
        for (const QString &prefix : kOpenedOnUse)
            if (library.startsWith(prefix)) // by the file's name: OpenBLAS's is libopenblasp-r<version>.so
                openedEarly.append(library);
    std::printf("shared libraries mapped at the first frame: %lld; of those opened on first use: %s\n",
                static_cast<long long>(atFrame.value_or(QStringList()).size()),
                openedEarly.isEmpty() ? "none" : qPrintable(openedEarly.join(QStringLiteral(", "))));
    // The network information backends are Qt plugins (networkinformation/): none belongs before
    // the first frame, with or without a system bus.
    QStringList networkInformation;
    for (const std::optional<QStringList> &libraries : {atFrame, atFrameWithBus})
        for (const QString &library : libraries.value_or(QStringList()))
            if (library == QStringLiteral("libqnetworkmanager.so") || library == QStringLiteral("libqglib.so"))
                networkInformation.append(library);
    networkInformation.removeDuplicates();
    std::printf("network information backends mapped at the first frame: %s\n",
                networkInformation.isEmpty() ? "none" : qPrintable(networkInformation.join(QStringLiteral(", "))));
    // One start more under strace: what ran before the first frame.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString tracePath = profile.path("start.strace");
    if (strace.isEmpty())
        std::printf("start timeline: strace is not installed (scripts/bootstrap installs it)\n");
    else if (profile.startProgram(program, {strace, QStringLiteral("-f"), QStringLiteral("-tt"), QStringLiteral("-e"),
                                            QStringLiteral("trace=execve,connect,openat"), QStringLiteral("-e"),
                                            QStringLiteral("signal=none"), QStringLiteral("-o"), tracePath}))
        printTimeline(tracePath, QStringLiteral("first-frame"));
    else
        std::printf("start timeline: the traced start showed no frame (strace may not trace here)\n");
    profile.close();
    if (ours.empty() || oursWithBus.empty() || bare.empty() || lookups.empty()) {
        std::fprintf(stderr, "bench_window_startup: no start completed\n");
        return 1;
    }
    const double oursMs = median(ours) * 1000, bareMs = median(bare) * 1000, lookupMs = median(lookups) * 1000;
    std::printf("exec to the first frame on screen, medians of %zu / %zu starts taken in turns; window widgets %d\n",
                ours.size(), bare.size(), warm->widgets);
    std::printf("%-36s %10s %14s %14s\n", "program", "frame", "peak RSS", "RSS at frame");
    std::printf("%-36s %7.1f ms %10.0f KiB %10.0f KiB\n", "murvane, signed in (sample workspace)", oursMs,
                median(oursPeak), median(oursRss));
    std::printf("%-36s %7.1f ms\n", "murvane, the same, with a system bus", median(oursWithBus) * 1000);
    std::printf("%-36s %7.1f ms %10.0f KiB %10.0f KiB\n", "bare Qt Widgets program", bareMs, median(barePeak),
                median(bareRss));
    std::printf("%-36s %7.1f ms\n", "secret-tool lookup (start to exit)", lookupMs);
    printSteps("no system bus", stepTimes, oursMs);
    printSteps("with a system bus", stepTimesWithBus, median(oursWithBus) * 1000);
    if (!earlier.empty())
        std::printf("%-36s %7.1f ms (%.2fx the bare program; %zu starts)\n", "the compared build (same turns)",
                    median(earlier) * 1000, bareMs > 0 ? median(earlier) * 1000 / bareMs : 0, earlier.size());
    const double ratio = bareMs > 0 ? oursMs / bareMs : 0;
    std::printf("first frame against the bare program: %.2fx (goal at most 2.0x)\n", ratio);
    std::printf("restore (start to the restored signed-in frame) against secret-tool's process: %.2fx\n",
                lookupMs > 0 ? oursMs / lookupMs : 0);
    bench::verdict(ratio > 0 && ratio <= 2.0,
                   "real start to the signed-in first frame at most 2x a bare Qt program, no system bus",
                   "ours %.1f ms, bare %.1f ms, %.2fx; peak RSS %.0f against %.0f KiB", oursMs, bareMs, ratio,
                   median(oursPeak), median(barePeak));
    const double withBusMs = median(oursWithBus) * 1000, withBusRatio = bareMs > 0 ? withBusMs / bareMs : 0;
    bench::verdict(atFrame && atFrameWithBus && networkInformation.isEmpty(),
                   "nothing of the network information backend loaded before the first frame",
                   "%s", networkInformation.isEmpty() ? "none loaded, with or without a system bus"
                                                      : qPrintable(networkInformation.join(QStringLiteral(", "))));
    bench::verdict(withBusRatio > 0 && withBusRatio <= 2.0,
                   "real start to the signed-in first frame at most 2x a bare Qt program, with a system bus",
                   "ours %.1f ms, bare %.1f ms, %.2fx", withBusMs, bareMs, withBusRatio);
    return 0;
}
