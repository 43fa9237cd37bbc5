// The diagnostics report: its log part over a scripted journal, the report file and the support
// mail through the desktop's mail program or the clipboard.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Settings/DiagnosticsReport.h"

#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

namespace murvane::test {
namespace {

namespace DR = DiagnosticsReport;

// A journal of scripted entries; `fails` makes it refuse to list them.
class ScriptedLogStore final : public SystemLogStore
{
public:
    // Scripted oldest first. newestEntries stops at the first entry older than its start, so an
    // entry out of date order would hide matches placed before it.
    QList<SystemLogEntry> all;
    bool fails = false;

    // Walks back from the newest entry and counts only matching ones towards the cap, so foreign
    // entries take up no room. An empty list means nothing matched; std::nullopt means the journal
    // could not be read.
    std::optional<QList<SystemLogEntry>> newestEntries(const QDateTime &since, const QStringList &prefixes,
                                                       int maxEntries) override
    {
        if (fails)
            return std::nullopt;
        QList<SystemLogEntry> found;
        for (auto it = all.crbegin(); it != all.crend() && found.size() < maxEntries; ++it) {
            if (it->date < since)
                break;
            // Prefixes match from the start of the name, so "ai.murvane" takes in
            // "ai.murvane.app". Prepending turns the backward walk into oldest-first order again.
            if (std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return it->subsystem.startsWith(p); }))
                found.prepend(*it);
        }
        return found;
    }
    // The unfiltered listing fills from the oldest end, so beyond the cap it is the newest entries
    // that are left out, the reverse of newestEntries.
    std::optional<QList<SystemLogEntry>> entries(const QDateTime &since, int maxEntries) override
    {
        if (fails)
            return std::nullopt;
        QList<SystemLogEntry> found;
        for (const SystemLogEntry &entry : all) {
            if (entry.date >= since && found.size() < maxEntries)
                found.append(entry);
        }
        return found;
    }
};

// An entry at 10:minute UTC on one fixed day, always in the category "recording". The minute has
// to stay within 0 to 59, or QTime is invalid and the date comparisons mean nothing.
SystemLogEntry entry(int minute, const char *subsystem, const char *message, int priority = 6)
{
    return {QDateTime(QDate(2026, 12, 28), QTime(10, minute), Qt::UTC), QString::fromLatin1(subsystem),
            QStringLiteral("recording"), priority, QString::fromLatin1(message)};
}

// Minute 0 of the day entry() uses, so whatever entry() builds lies inside a window that starts
// here.
const QDateTime kStart(QDate(2026, 12, 28), QTime(10, 0), Qt::UTC);

TEST(DiagnosticsReportLogs, WindowLabelsAndLevelNames)
{
    EXPECT_EQ(DR::windowLabel(30), QStringLiteral("last 30 min"));
    EXPECT_EQ(DR::windowLabel(180), QStringLiteral("last 3 hours"));
    // Only whole hours are counted: 90 / 60 gives 1 and the other 30 minutes are dropped. The
    // label keeps its plural even then.
    EXPECT_EQ(DR::windowLabel(90), QStringLiteral("last 1 hours"));
    EXPECT_EQ(DR::levelName(7), QStringLiteral("DEBUG"));
    EXPECT_EQ(DR::levelName(3), QStringLiteral("ERROR"));
    EXPECT_EQ(DR::levelName(2), QStringLiteral("FAULT"));
    EXPECT_EQ(DR::levelName(4), QStringLiteral("LOG"));
    // The priority 5 passed here overrides the default 6 and reads as NOTICE; the category after
    // the slash comes from entry().
    EXPECT_EQ(DR::formatEntry(entry(5, "ai.murvane.app", "Started", 5)),
              QStringLiteral("[2026-12-28T10:05:00Z] [ai.murvane.app/recording] [NOTICE] Started"));
}

TEST(DiagnosticsReportLogs, OverTheCapTheNewestEntriesOfTheWindowAreKept)
{
    ScriptedLogStore store;
    // Three entries match and the cap is 2. The backward walk takes minute 4, then minute 3, and
    // ends before it reaches minute 2, so "first" is the one lost.
    store.all = {entry(1, "ai.murvane.app", "first"), entry(2, "gnome-shell", "not ours"),
                 entry(3, "MurvaneAPI", "second"), entry(4, "ai.murvane.app", "third")};
    const std::optional<QString> text =
        DR::collectLogs(store, QStringLiteral("system"), kStart, {QStringLiteral("MurvaneAPI"), QStringLiteral("ai.murvane")}, 2);
    ASSERT_TRUE(text);
    const QStringList lines = text->split(u'\n');
    // The header, the dashes and two entries make four lines. This has to be an ASSERT, because
    // the indexes below would otherwise run past the end.
    ASSERT_EQ(lines.size(), 4);
    // The matched count is taken after the cap, so it says 2 although three entries fit the
    // prefixes.
    EXPECT_EQ(lines[0], QStringLiteral("Collection: system | roots: MurvaneAPI, ai.murvane | matched: 2 | subsystems: "
                                       "MurvaneAPI, ai.murvane.app"));
    EXPECT_EQ(lines[1], QString(40, u'-'));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("second")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("third"))) << "the latest entries are the ones that explain a report";
}

TEST(DiagnosticsReportLogs, WithoutOurEntriesTheProbeSaysWhatItSaw)
{
    ScriptedLogStore store;
    // The repeated pipewire tells entries from names: three are scanned but two subsystems are
    // listed, in alphabetical order rather than journal order.
    store.all = {entry(1, "pipewire", "a"), entry(2, "gnome-shell", "b"), entry(3, "pipewire", "c")};
    const std::optional<QString> text =
        DR::collectLogs(store, QStringLiteral("system"), kStart, {QStringLiteral("ai.murvane")}, 10);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("Collection: system | roots: ai.murvane | matched: 0 | subsystems: \n")));
    EXPECT_TRUE(text->endsWith(QStringLiteral(
        "(No Murvane logs matched. Probe: scanned 3 unfiltered entries, saw subsystems: gnome-shell, pipewire)")));
}

TEST(DiagnosticsReportLogs, TheProcessJournalStandsInForTheSystemsAndNoneGivesANote)
{
    std::vector<SystemLogStore::Scope> asked;
    const QString fallback = DR::recentLogs(60, 10, [&](SystemLogStore::Scope scope) -> std::unique_ptr<SystemLogStore> {
        asked.push_back(scope);
        auto store = std::make_unique<ScriptedLogStore>();
        // The system store can be opened but refuses to list, so the fallback has to react to a
        // failed read and not just to a missing store.
        store->fails = scope == SystemLogStore::Scope::system;
        // recentLogs is given a window length and no start time, so this entry carries the current
        // time; the fixed day of entry() could fall outside the window.
        store->all = {SystemLogEntry{QDateTime::currentDateTimeUtc(), QStringLiteral("ai.murvane.app"), QStringLiteral("c"), 6,
                                     QStringLiteral("recent")}};
        return store;
    });
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("Collection: currentProcess (fallback)")));
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("recent")));
    // Here the factory returns no store for either scope, which leaves the note as the whole text.
    const QString none = DR::recentLogs(60, 10, [](SystemLogStore::Scope) { return std::unique_ptr<SystemLogStore>(); });
    EXPECT_EQ(none, QStringLiteral("(Could not read the system journal — logs unavailable)"));
    EXPECT_TRUE(DR::subsystemPrefixes().contains(QStringLiteral("ai.murvane")));
}

TEST(DiagnosticsReportFile, WrittenIntoAPrivateFolderWithoutFollowingALinkAndOnlyWhenWritten)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/diagnostics");
    // Made beforehand with default permissions, so the permission check further down covers a
    // folder that already existed.
    QDir().mkpath(folder);
    // Someone left a link under the report's name: the report replaces the link, not its target.
    const QString target = temp.path() + QStringLiteral("/victim.txt");
    {
        // The inner scope closes the file, so its bytes are on disk before the report is written.
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    // The link sits at the exact path of the report, where a plain open for writing would follow
    // it and empty the target.
    ASSERT_TRUE(QFile::link(target, folder + u'/' + DR::fileName));
    const std::optional<QString> path = DR::writeReportFile(QStringLiteral("report ✓"), folder);
    ASSERT_TRUE(path);
    QFile written(*path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("report ✓"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // A folder that cannot be made: nothing to attach.
    QFile blocker(temp.path() + QStringLiteral("/file"));
    // A plain file stands where a parent folder is needed, so creating "/sub" below it fails
    // whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(DR::writeReportFile(QStringLiteral("x"), blocker.fileName() + QStringLiteral("/sub")), std::nullopt);
}

// On a full disk no report is offered to attach, and the one written before stays whole (a commit
// after the failed flush used to put a cut file in its place).
TEST(DiagnosticsReportFile, AFullDiskOffersNoReportAndKeepsTheEarlierOne)
{
    QTemporaryDir temp;
    test::TinyDisk disk(temp.filePath(QStringLiteral("small")));
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    const QString folder = disk.path() + QStringLiteral("/diagnostics");
    // Written while there is still room; after fill() there would be no earlier report to keep.
    ASSERT_TRUE(DR::writeReportFile(QStringLiteral("the earlier report"), folder));
    disk.fill();
    // 2000 bytes against the 18 of the earlier report, so the new text cannot pass for the old one
    // when the file is read back.
    EXPECT_EQ(DR::writeReportFile(QString(2000, u'r'), folder), std::nullopt);
    QFile earlier(folder + u'/' + DR::fileName);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("the earlier report"));
}

class DiagnosticsReportMail : public WindowTest
{
};

TEST_F(DiagnosticsReportMail, AMailProgramGetsTheReportAttachedABrowserDoesNot)
{
    workspace.setHandler(QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("firefox.desktop"));
    // The same desktop file is listed for https, which is what tells a browser from a mail
    // program; thunderbird.desktop, set below, is not in that list.
    workspace.setMimeTypeApplications(QStringLiteral("x-scheme-handler/https"), {QStringLiteral("firefox.desktop")});
    EXPECT_FALSE(DR::canComposeMail()) << "a browser that also takes mailto: is no mail program";
    workspace.setHandler(QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("thunderbird.desktop"));
    EXPECT_TRUE(DR::canComposeMail());

    runTask(DR::emailSupport(), std::chrono::seconds(60));
    ASSERT_EQ(workspace.started().size(), 1);
    const QStringList command = workspace.started().first();
    EXPECT_EQ(command.first(), QStringLiteral("xdg-email"));
    const qsizetype attach = command.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(attach, 0);
    // value() gives an empty string if nothing follows --attach, so a missing path fails at the
    // open below instead of reading out of range.
    QFile report(command.value(attach + 1));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Murvane AI Diagnostics\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nRecent Logs (last 6 hours)\n")));
    // The report must not lie directly in the shared temporary folder under its known name.
    EXPECT_FALSE(report.fileName().startsWith(QDir::tempPath() + u'/' + DR::fileName));
}

TEST_F(DiagnosticsReportMail, WithoutAMailProgramTheReportIsCopiedAndTheUserTold)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    runTask(DR::emailSupport(&window), std::chrono::seconds(60));
    EXPECT_TRUE(workspace.started().isEmpty());
    // An empty clipboard becomes an empty string here, so it fails the comparison instead of
    // dereferencing an empty optional.
    EXPECT_TRUE(Pasteboard::general().string(PasteboardType::string()).value_or(QString()).startsWith(
        QStringLiteral("Murvane AI Diagnostics")));
    auto *alert = window.findChild<QMessageBox *>(QStringLiteral("supportEmailAlert"));
    ASSERT_NE(alert, nullptr);
    // Answers the alert while its parent window still exists.
    alert->accept();
}

} // namespace
} // namespace murvane::test
