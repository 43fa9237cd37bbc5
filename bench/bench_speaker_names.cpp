// Speaker names: an accessibility poll over a window of about 1,000 nodes read over AT-SPI (the
// first search of the participant list, and the steady poll on the cached list), against pyatspi
// walking the same tree in its own process; and the cluster name assigner over a two-hour timeline
// of 5,000 turns. Needs a session bus, Xvfb and at-spi2-core (run it under dbus-run-session).
#include "AtSpiSession.h"
#include "BenchVerdict.h"

#include "MurvaneMeetingKit/SpeakerNames/ClusterNameAssigner.h"
#include "MurvaneMeetingKit/SpeakerNames/RuleBasedAXReader.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace murvane;

namespace {

// Gets the resident set from the kernel's VmRSS line, which counts in kB: "VmRSS:   204800 kB"
// loses its six-character label and its padding, "204800" is the first field, and 1024 to the MiB
// gives 200.0. Where the file or the line is not there the result is 0, not an error.
double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of 0, so the text is taken with one readAll() and then
    // split, rather than read in a loop on atEnd().
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Takes the samples by value, so the sort leaves the caller's run order alone. There must be at
// least one sample, as the percentiles and back() read an element.
void report(const char *name, std::vector<double> samples, const char *unit = "ms")
{
    std::sort(samples.begin(), samples.end());
    // Nearest rank, without interpolation: of 15 samples p50 is index int(7.0 + 0.5) = 7 and p95
    // is int(13.3 + 0.5) = 13. Of 7 samples p95 is int(5.7 + 0.5) = 6, the same value as the
    // maximum.
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size() - 1) + 0.5))];
    };
    std::printf("%-52s n=%-4zu p50 %9.2f %s  p95 %9.2f %s  max %9.2f %s\n", name, samples.size(), at(0.5), unit,
                at(0.95), unit, samples.back(), unit);
}

// The method calls the accessibility bus carries to one peer, as a monitor of that bus sees them
// (dbus-monitor): what the peer is asked, counted between marks, each a call of our own that the
// monitor lists after every call sent before it.
class CallsToPeer
{
public:
    // The accessibility bus is separate from the session bus, which is only asked for its address.
    // Without an address neither the connection nor the monitor starts, m_ready stays false and
    // count() gives nothing.
    CallsToPeer(const QString &peer)
        : m_peer(peer)
    {
        QDBusMessage ask
                = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QString address = QDBusConnection::sessionBus().call(ask).arguments().value(0).toString();
        if (address.isEmpty())
            return;
        // Connection names are shared by the whole process, and the destructor closes this one by
        // name, so only one CallsToPeer may exist at a time.
        m_marker = QDBusConnection::connectToBus(address, QStringLiteral("bench.calls.marker"));
        // With --profile the monitor prints one tab-separated line per message, its type first,
        // which is the form untilMark() parses. The filter keeps only method calls addressed to
        // the peer, so replies and signals do not reach the count.
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--address"), address, QStringLiteral("--profile"),
                         QStringLiteral("type='method_call',destination='%1'").arg(peer)});
        // The monitor sees nothing until it has attached: marks go out until it lists one.
        QDeadlineTimer deadline(30000);
        // Each try sends a new mark and waits up to 500 ms for it, for 30 s in all. A monitor that
        // has exited, or could not start, ends the loop early.
        while (!m_ready && !deadline.hasExpired() && m_monitor.state() != QProcess::NotRunning)
            m_ready = untilMark(500).has_value();
    }
    ~CallsToPeer()
    {
        // dbus-monitor runs until it is stopped, and the wait lets the process end before its
        // QProcess is destroyed.
        m_monitor.kill();
        m_monitor.waitForFinished();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench.calls.marker"));
    }

    // The calls made since the last count; nothing when the monitor is not running.
    std::optional<quint64> count() { return m_ready ? untilMark(30000) : std::nullopt; }

private:
    // Sends a mark to the peer, then counts the monitor's lines until that mark appears, so the
    // result covers the calls since the previous mark read. On a timeout the lines already read
    // are gone and their count is dropped.
    std::optional<quint64> untilMark(int milliseconds)
    {
        const QByteArray path = "/murvane/bench/mark" + QByteArray::number(++m_marks);
        // The tabs on both sides make the match exact: without them, the path ending in mark1
        // would also be found in a line for mark10.
        const QByteArray field = QByteArray("\t") + path + QByteArray("\t");
        // send() does not wait for an answer: only the passing of the message over the bus matters
        // here.
        m_marker.send(QDBusMessage::createMethodCall(m_peer, QString::fromLatin1(path),
                                                     QStringLiteral("org.freedesktop.DBus.Peer"),
                                                     QStringLiteral("Ping")));
        quint64 calls = 0;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (m_monitor.canReadLine()) {
                const QByteArray line = m_monitor.readLine();
                if (!line.startsWith("mc\t"))
                    continue;
                if (line.contains(field))
                    return calls;
                // Marks are calls to the peer too. One left over from a try that timed out is
                // passed over here, so that it does not raise the count.
                if (!line.contains("\t/murvane/bench/mark"))
                    ++calls;
            }
            // No event loop runs meanwhile, so this wait is what brings the monitor's output into
            // the QProcess. It ends at the deadline at the latest, give or take the 1 ms floor.
            m_monitor.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return std::nullopt;
    }

    QString m_peer;
    QProcess m_monitor;
    // A connection object needs a name to be constructed; this empty one is a placeholder until
    // the constructor assigns the real connection.
    QDBusConnection m_marker{QString()};
    bool m_ready = false;
    int m_marks = 0;
};

// Finds the application by process id and walks it depth first. The bare node.name and
// node.description are there for the property reads they cause. Its output is what
// accessibilityPoll() parses: "walk", milliseconds and nodes for each run, then "maxrss" in MiB
// (Linux gives ru_maxrss in KiB). When the application is not found, sys.exit() with a text writes
// it to stderr and exits with status 1.
const char *const pyatspiWalk = R"PY(
import sys, time, resource, pyatspi
pid = int(sys.argv[1]); runs = int(sys.argv[2])
desktop = pyatspi.Registry.getDesktop(0)
app = None
for i in range(desktop.childCount):
    a = desktop.getChildAtIndex(i)
    if a is not None and a.get_process_id() == pid:
        app = a
if app is None:
    sys.exit("application not found")
def walk(node):
    count = 1
    node.getRoleName(); node.name; node.description
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            count += walk(child)
    return count
for _ in range(runs):
    pyatspi.Accessible.clearCache(app) if hasattr(pyatspi.Accessible, "clearCache") else None
    start = time.monotonic()
    nodes = walk(app)
    print("walk %.3f %d" % ((time.monotonic() - start) * 1000, nodes), flush=True)
print("maxrss %.1f" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))
)PY";

// The fixture stays up through all the stages, so the first polls, the call count, the steady
// polls and the pyatspi walks read the same application. Whatever is missing skips the poll with a
// printed reason.
void accessibilityPoll(const QString &fixture)
{
    test::AtSpiSession session(fixture);
    if (const QString missing = session.unavailable(); !missing.isEmpty()) {
        std::printf("accessibility poll skipped: %s\n", qPrintable(missing));
        return;
    }
    if (!session.start(
                {QStringLiteral("--count"), QStringLiteral("20"), QStringLiteral("--filler"), QStringLiteral("976")})) {
        std::printf("accessibility poll skipped: %s\n", qPrintable(session.log()));
        return;
    }
    AtSpiAccessibility ax;
    ax.setMessagingTimeout(2.0);
    const auto application = session.waitForApplication(ax);
    if (!application) {
        std::printf("accessibility poll skipped: %s\n", qPrintable(session.log()));
        return;
    }
    const auto rules = AXReaderRules::decode(json::Decoder::parse(R"({
        "signal": "per_participant", "container": [{"role": "AXFiller"}, {"role": "AXPanel"}],
        "participant": {"role": "AXLabel"}, "name_attributes": ["title"], "speaking_pattern": "^speaking$"})"));
    const auto reader = RuleBasedAXReader::make(SpeakerNamesApp::zoom, rules, {}, {});

    std::vector<double> firstPoll, steadyPoll, rss;
    // Overwritten on each run, not summed: the figure printed is that of the last first poll. The
    // container of that same poll is what the steady polls start from.
    qint64 reads = 0;
    AXNodePtr container;
    // Fifteen first polls and fifteen walks of the reference; seven of each in the short form.
    const int polls = bench::shortOr(15, 7);
    for (int run = 0; run < polls; ++run) {
        // A new budget for each run starts its read count at zero, and 100000 lies far above the
        // thousand or so nodes of the tree.
        auto budget = std::make_shared<AXReadBudget>(100000);
        QElapsedTimer timer;
        timer.start();
        const auto root = LiveAXNode::make(*application, budget, ax);
        container = root ? reader->findContainer(root) : nullptr;
        const auto sample = reader->sample(container);
        firstPoll.push_back(double(timer.nsecsElapsed()) / 1e6);
        reads = budget->reads;
        rss.push_back(rssMiB());
        // A poll that misses any of the 20 participants has not done the work being timed, so the
        // whole comparison stops here.
        if (!sample || sample->participants.size() != 20) {
            std::printf("accessibility poll: the participant list was not read\n");
            return;
        }
    }
    // The calls of one more first poll, as the fixture's bus carries them (a poll outside the
    // timed ones: the monitor's copies of each call cost the bus time).
    std::optional<quint64> calls;
    {
        // The first count() only sets the starting mark and its number is ignored; the second
        // gives the calls of the poll in between. The scope ends the monitor before the steady
        // polls are timed.
        CallsToPeer seen(application->service);
        if (seen.count()) {
            auto budget = std::make_shared<AXReadBudget>(100000);
            const auto root = LiveAXNode::make(*application, budget, ax);
            (void)reader->sample(root ? reader->findContainer(root) : nullptr);
            calls = seen.count();
        }
    }
    if (calls)
        std::printf("tree: first poll reads %lld nodes' attribute groups, %llu D-Bus calls\n", qlonglong(reads),
                    qulonglong(*calls));
    else
        std::printf("tree: first poll reads %lld nodes' attribute groups (no bus monitor: D-Bus calls not counted)\n",
                    qlonglong(reads));
    report("first poll (search 1,000 nodes + sample 20)", firstPoll);
    qint64 steadyReads = 0;
    // Each run wraps the element kept from the first polls in a new node, so the search from the
    // root drops out of the time and the attributes are read anew.
    for (int run = 0; run < 60; ++run) {
        auto budget = std::make_shared<AXReadBudget>(2000);
        QElapsedTimer timer;
        timer.start();
        // The recorder's steady poll: refresh the cached container and sample it.
        const auto refreshed = LiveAXNode::make(std::static_pointer_cast<LiveAXNode>(container)->element(), budget, ax);
        const auto sample = reader->sample(refreshed);
        steadyPoll.push_back(double(timer.nsecsElapsed()) / 1e6);
        steadyReads = budget->reads;
        rss.push_back(rssMiB());
        if (!sample)
            return;
    }
    std::printf("steady poll: %lld attribute-group reads\n", qlonglong(steadyReads));
    report("steady poll (refresh cached list + sample 20)", steadyPoll);
    report("our RSS during the polls", rss, "MiB");

    QProcess python;
    // Only stdout is parsed, so warnings from Python must not mix with it; stderr is kept for the
    // failure message.
    python.setProcessChannelMode(QProcess::SeparateChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(pyatspiWalk), QString::number(session.pid()),
                  QString::number(polls)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("pyatspi reference failed: %s\n", python.readAllStandardError().constData());
        return;
    }
    std::vector<double> walks;
    // value() gives an empty field where a line is too short, so the blank piece after the last
    // newline matches neither word.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "walk") {
            walks.push_back(parts.value(1).toDouble());
            if (walks.size() == 1)
                std::printf("pyatspi walk visits %s nodes (role, name, description, children of each)\n",
                            parts.value(2).constData());
        } else if (parts.value(0) == "maxrss") {
            std::printf("pyatspi process max RSS %s MiB\n", parts.value(1).constData());
        }
    }
    report("pyatspi full walk of the same tree (own process)", walks);
}

void nameAssigner()
{
    // A fixed seed gives the same timeline on every run, so the times of two builds can be
    // compared.
    QRandomGenerator random(42);
    const double duration = 7200;
    const int participants = 8;
    ClusterNameAssigner::AssignInput input;
    for (int p = 0; p < participants; ++p)
        input.participants[QStringLiteral("zoom|name:p%1").arg(p)] = {QStringLiteral("Person %1").arg(p), false, false};
    input.selfKeys = {QStringLiteral("zoom|name:p0")};
    input.selfNames = {QStringLiteral("Person 0")};
    input.params = {.leadCompensation = 0.3,
                    .minNamedSpeechSeconds = 3,
                    .minShare = 0.5,
                    .minMargin = 1.5,
                    .stuckSpeakingFraction = 0.9,
                    .minStuckSpanSeconds = 30};
    // 7200 s over 5,000 turns is a slot of 1.44 s.
    const double turnLength = duration / 5000;
    for (int i = 0; i < 5000; ++i) {
        const int p = random.bounded(participants);
        const double start = i * turnLength;
        // A turn lasts 0.6 to 1.1 slots, 0.86 to 1.58 s, so some run up to 0.14 s into the next
        // one and speakers overlap.
        input.turns.append({QStringLiteral("zoom|name:p%1").arg(p), start,
                            start + turnLength * (0.6 + 0.5 * random.generateDouble())});
        // The diarization sees the same speaker, split into one or two segments, slightly shifted.
        const QString cluster = QStringLiteral("S%1").arg(p);
        const double shift = 0.2 * random.generateDouble();
        // Two adjoining segments for each turn make the 10,000. With a start of 1.44 s and a shift
        // of 0.1 s they are 1.54 to 2.26 s and 2.26 to 2.836 s.
        input.segments.append({cluster, start + shift, start + shift + turnLength * 0.5});
        input.segments.append({cluster, start + shift + turnLength * 0.5, start + shift + turnLength * 0.9});
        input.channelSpeech.emplace();
        (p == 0 ? input.channelSpeech->microphone : input.channelSpeech->system)
                .append({start, start + turnLength * 0.9});
    }
    std::vector<double> times, rss;
    std::optional<ClusterNameAssigner::Assignment> result;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        result = ClusterNameAssigner::assign(input);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        rss.push_back(rssMiB());
    }
    std::printf("name assigner: %lld of %lld clusters named\n", qlonglong(result ? result->stats.clustersNamed : 0),
                qlonglong(result ? result->stats.clustersTotal : 0));
    report("name assigner, 2 h, 5,000 turns, 10,000 segments", times);
    report("our RSS during the assignments", rss, "MiB");
}

} // namespace

// The assigner goes first as it needs no accessibility bus. A skipped or failed poll is only
// printed: the exit status is 0 either way.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("machine shared with other builds: figures are indicative\n");
    nameAssigner();
    accessibilityPoll(QCoreApplication::applicationDirPath()
                      + QStringLiteral("/../Packages/MurvaneMeetingKit/murvane-ax-fixture"));
    return 0;
}
