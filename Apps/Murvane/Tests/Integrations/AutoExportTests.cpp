// Automatic export: once per recording and destination, the id lists' limit, two meetings of one
// day, the vault gone, and the work moved to the main thread.
#include "Murvane/Integrations/AutoExport.h"
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/ObsidianExport.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "IntegrationsTestSupport.h"
#include "Murvane/Localization/Localization.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using namespace RecordingExporter;

// Calls the export directly with recordings built in memory, a preferences store in memory and a
// presenter that records toasts, so no server or sign-in is needed. A test connects a destination
// in prefs, triggers the export through context(), and compares the files in the vault, the id
// lists and the toasts. The id lists carry the state from one trigger to the next: an id in a
// destination's list keeps that recording from going there again. Calls on the test's own thread
// finish before they return; the delivery from a worker thread needs the event loop to run.
class AutoExportTest : public ::testing::Test
{
protected:
    // The checks stand here and not in a constructor because a fatal assertion needs a function
    // returning void; when one fails, the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vault = dir.filePath(QStringLiteral("Vault"));
        ASSERT_TRUE(QDir().mkpath(vault));
    }
    // Both values are needed: with a path but the switch off, nothing is written.
    void connectObsidian()
    {
        Integrations::obsidianVaultPath(&prefs).setValue(vault);
        autoExportToObsidian(&prefs).setValue(true);
    }
    Context context() { return Context{&toasts, &prefs}; }
    QStringList notes() const { return QDir(vault + QStringLiteral("/Meetings")).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString vault;
    MemoryPreferencesStore prefs;
    RecordingToastPresenter toasts;
};

TEST_F(AutoExportTest, DefaultsCraftOnObsidianOff)
{
    EXPECT_TRUE(autoExportToCraft(&prefs).value());
    EXPECT_FALSE(autoExportToObsidian(&prefs).value());
    Integrations::craftToken(&prefs).setValue(QStringLiteral("space"));
    Integrations::obsidianVaultPath(&prefs).setValue(vault);
    // Both destinations are configured, so the switches' defaults alone decide that only Craft's
    // list gets the id.
    autoExport(*makeRecording(QStringLiteral("T"), 60, {paragraph("x")}), context());
    EXPECT_EQ(autoExportedToCraftIds(&prefs).value(), QStringList{QStringLiteral("rec-1")});
    EXPECT_TRUE(autoExportedToObsidianIds(&prefs).value().isEmpty());
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(AutoExportTest, TwoMeetingsOfOneDayKeepBothNotes)
{
    connectObsidian();
    auto first = makeRecording(QStringLiteral("Stand-up"), 60, {paragraph("first")});
    auto second = makeRecording(QStringLiteral("Stand-up"), 60, {paragraph("second")});
    // makeRecording gives the id rec-1 each time; without a new id the second meeting would count
    // as already exported.
    second->setId(QStringLiteral("rec-2"));
    autoExport(*first, context());
    autoExport(*second, context());
    autoExport(*second, context()); // a second trigger for the same recording exports nothing
    // The note is named after the local day, so the expected day is computed. Ten hours behind
    // UTC, 09:30 on 4 March is 23:30 on 3 March.
    const QString day = QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone::utc()).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    // The names come sorted, and the numbered one is first because a space sorts before a dot.
    EXPECT_EQ(notes(), (QStringList{day + QStringLiteral(" Stand-up 1.md"), day + QStringLiteral(" Stand-up.md")}));
    EXPECT_EQ(autoExportedToObsidianIds(&prefs).value(), (QStringList{QStringLiteral("rec-1"), QStringLiteral("rec-2")}));
    // One toast for each note written; the repeated trigger adds none.
    EXPECT_EQ(toasts.toasts.size(), 2);
}

TEST_F(AutoExportTest, NotesNotReadyAreRecordedAndNeverExported)
{
    connectObsidian();
    Integrations::craftToken(&prefs).setValue(QStringLiteral("space"));
    // A recording without notes still enters both lists, which uses up its one automatic export.
    autoExport(*makeRecording(QStringLiteral("T")), context());
    EXPECT_EQ(autoExportedToObsidianIds(&prefs).value(), QStringList{QStringLiteral("rec-1")});
    EXPECT_EQ(autoExportedToCraftIds(&prefs).value(), QStringList{QStringLiteral("rec-1")});
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(AutoExportTest, VaultGoneSwitchesItselfOffOnce)
{
    connectObsidian();
    // Removed after connecting, so the stored path now leads nowhere.
    ASSERT_TRUE(QDir(vault).removeRecursively());
    auto first = makeRecording(QStringLiteral("A"), 60, {paragraph("x")});
    auto second = makeRecording(QStringLiteral("B"), 60, {paragraph("x")});
    second->setId(QStringLiteral("rec-2"));
    autoExport(*first, context());
    autoExport(*second, context());
    // The first call turns the switch off and shows the toast; the second finds it off and stays
    // silent, hence a single toast for two recordings.
    EXPECT_FALSE(autoExportToObsidian(&prefs).value());
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.obsidian.bookmark_stale")));
    // The export must not create the missing vault again.
    EXPECT_FALSE(QFileInfo::exists(vault));
}

TEST_F(AutoExportTest, AFailedWriteIsToldOnceAndTriedAgainAtTheNextTrigger)
{
    connectObsidian();
    // A file where the notes' folder must be: the note cannot be written.
    QFile blocker(vault + QStringLiteral("/Meetings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The closed file stays on disk and blocks the folder until it is removed below.
    blocker.close();
    auto recording = makeRecording(QStringLiteral("Review"), 60, {paragraph("x")});
    autoExport(*recording, context());
    autoExport(*recording, context());
    EXPECT_TRUE(autoExportedToObsidianIds(&prefs).value().isEmpty()) << "not marked exported";
    ASSERT_EQ(toasts.toasts.size(), 1) << "told once";
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.obsidian.export_failed")));
    // Unlike a missing vault, a failed write leaves the switch on, and the retry below depends on
    // that.
    EXPECT_TRUE(autoExportToObsidian(&prefs).value());

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The same recording succeeds now because its id was not stored after the failures.
    autoExport(*recording, context());
    EXPECT_EQ(notes().size(), 1);
    EXPECT_EQ(autoExportedToObsidianIds(&prefs).value(), QStringList{recording->id()});
    ASSERT_EQ(toasts.toasts.size(), 2);
    EXPECT_EQ(toasts.toasts[1].title, localized(QStringLiteral("toast.obsidian.exported")));
    autoExport(*recording, context());
    EXPECT_EQ(notes().size(), 1) << "exported once";
}

TEST_F(AutoExportTest, ListsKeepTheNewestThousand)
{
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids.append(QString::number(i));
    autoExportedToCraftIds(&prefs).setValue(ids);
    // The list is full with 0 to 999; adding one drops the oldest, 0, so 1 becomes the front and
    // the size stays 1000.
    appendExportedId(autoExportedToCraftIds(&prefs), QStringLiteral("new"));
    const QStringList stored = autoExportedToCraftIds(&prefs).value();
    ASSERT_EQ(stored.size(), 1000);
    EXPECT_EQ(stored.front(), QStringLiteral("1"));
    EXPECT_EQ(stored.back(), QStringLiteral("new"));
}

TEST_F(AutoExportTest, ADeliveryOffTheMainThreadRunsOnIt)
{
    connectObsidian();
    auto recording = makeRecording(QStringLiteral("Threaded"), 60, {paragraph("x")});
    recording->setId(QStringLiteral("rec-9"));

    QThread *mainThread = QThread::currentThread();
    std::atomic<bool> delivered = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Only a pointer is handed over, so the recording has to live until the main thread has
        // done the work; it is owned by the test's scope.
        autoExport(Result<MurvaneModelsUI::Recording *>(recording.get()), context());
        delivered = true;
    }));
    worker->start();
    // Blocks without running the main event loop, so work queued for this thread cannot have
    // started when the lists are checked below.
    worker->wait();
    ASSERT_TRUE(delivered.load());
    // Nothing was read or written on the delivering thread: the work waits for the main loop.
    EXPECT_TRUE(autoExportedToObsidianIds(&prefs).value().isEmpty());
    EXPECT_TRUE(notes().isEmpty());
    // Polling lets the main loop run, and with it the waiting export.
    ASSERT_TRUE(waitUntil([&] { return autoExportedToObsidianIds(&prefs).value().size() == 1; }, 5000));
    EXPECT_EQ(QThread::currentThread(), mainThread);
    EXPECT_EQ(notes().size(), 1);

    // A failed result carries no recording, so the list must still hold just the one id after the
    // events are drained.
    autoExport(Result<MurvaneModelsUI::Recording *>(failure(CommonError("offline"))), context());
    recordingsDrainEvents();
    EXPECT_EQ(autoExportedToObsidianIds(&prefs).value().size(), 1);
}

} // namespace
} // namespace murvane::test::integrations
