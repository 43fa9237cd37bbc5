// The Storage page: the folder row's path and opening, clearing the audio the application keeps
// (what must stay stays), the retention against the loopback backend, and the page rendered light
// and dark.
#include "SettingsBackendSupport.h"

#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsStoragePage.h"

#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

namespace murvane::test {
namespace {

using namespace Settings;

// Three pieces, as in ~/Documents/Meetings, are shown whole, while five collapse to the first, an
// ellipsis and the last. The home folder is passed in, so the result does not depend on who runs
// the test.
TEST(SettingsStoragePaths, LongPathsShowTheirFirstPieceAndTheirFolder)
{
    const QString home = QStringLiteral("/home/sam");
    const struct
    {
        QString path;
        QString shown;
    } cases[] = {
        {QStringLiteral("/home/sam/Documents/Meetings"), QStringLiteral("~/Documents/Meetings")},
        {QStringLiteral("/home/sam/Documents/Work/Meetings/2024"), QStringLiteral("~/\u2026/2024")},
        {QStringLiteral("/media/disk/Work/Meetings/Audio"), QStringLiteral("media/\u2026/Audio")},
        {QStringLiteral("/home/samuel/a/b/c"), QStringLiteral("home/\u2026/c")}, // another user's folder keeps its name
        {QStringLiteral("/home/sam"), QStringLiteral("~")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoragePage::displayPath(c.path, home), c.shown) << c.path.toStdString();
}

// Creates the parent folders, then a file of exactly the given size, which the freed-bytes check
// relies on. The file is closed when the helper returns, so its bytes are on disk by then. A
// failed assertion leaves only this helper, and the calling test goes on.
void write(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(bytes, 'x'));
}

class SettingsStoragePageTest : public SettingsBackendTest
{
protected:
    void SetUp() override
    {
        RecordingDirectories::deleteLocalAudioFiles(); // what earlier tests of this process left
        audio = *RecordingDirectories::durableAudioDirectory();
        recordings = RecordingDirectories::createRecordingsDirectory();
    }
    // Audio files lie directly in the first folder, named by recording id. The second holds one
    // folder per day, and in it one folder per recording or session.
    QString audio, recordings;
};

// Each kept file has a different reason to stay, and the clear is handed none of them: it has to
// find the pending uploads and the session markers itself.
TEST_F(SettingsStoragePageTest, ClearingKeepsRunningPendingAndInterruptedRecordings)
{
    const QString day = QDir(recordings).filePath(QStringLiteral("2026-12-28"));
    // Finished and uploaded: goes.
    write(QDir(audio).filePath(QStringLiteral("rec-done.m4a")), 100);
    write(QDir(day).filePath(QStringLiteral("rec-done/full_1.m4a")), 10);
    // Its upload is pending: stays.
    write(QDir(audio).filePath(QStringLiteral("rec-pending.m4a")), 1);
    write(QDir(day).filePath(QStringLiteral("rec-pending/full_1.m4a")), 1);
    // The record's path names only the file in the day folder. The copy rec-pending.m4a in the
    // audio folder is tied to it by the recording id alone, so both ways of matching are needed.
    PendingMediaUploadStore(PreferencesStore::standard())
            .save({.recordingId = QStringLiteral("rec-pending"),
                   .uploadMediaLink = QUrl(QStringLiteral("https://example.com/up")),
                   .audioFilePath = QDir(day).filePath(QStringLiteral("rec-pending/full_1.m4a")),
                   .duration = 3,
                   .contentType = QStringLiteral("audio/mp4"),
                   .createdAt = QDateTime::currentDateTimeUtc()});
    // Running (its marker is written when capture starts, before the backend named it): stays.
    write(QDir(day).filePath(QStringLiteral("SESSION-LIVE/full_1.m4a")), 1);
    // Interrupted, waiting for its rescue: stays.
    write(QDir(audio).filePath(QStringLiteral("rec-rescue.m4a")), 1);
    // The first marker has no recording id, so its folder can be known only by path or by session
    // id, which differs from the folder name in case. The second points to a path that does not
    // exist, so only its id can protect rec-rescue.m4a.
    Recordings::saveInterruptedSessionMarkers(
            {{.recordingId = QString(), .fullAudioPath = QDir(day).filePath(QStringLiteral("SESSION-LIVE/full_1.m4a")),
              .startedAt = QDateTime::currentDateTimeUtc(), .sessionId = QStringLiteral("session-live")},
             {.recordingId = QStringLiteral("rec-rescue"), .fullAudioPath = QStringLiteral("/nowhere/full_9.m4a"),
              .startedAt = QDateTime::currentDateTimeUtc()}});
    // The rescue's copy still being written, and a link to a file elsewhere: neither is touched.
    write(QDir(audio).filePath(QStringLiteral("rec-rescue.m4a.partial")), 1);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("keep.m4a"));
    write(outside, 5);
    // symlink() fails when its target name is already taken, so a link left at this path by an
    // earlier run has to go first.
    QFile::remove(QDir(day).filePath(QStringLiteral("rec-done/full_link.m4a")));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(QDir(day).filePath(QStringLiteral("rec-done/full_link.m4a"))).constData()), 0);

    open(Category::storage);
    // Opening the page starts a measurement of its own. It has to finish before the reset below,
    // or its late answer could be taken for the one that follows the clear.
    ASSERT_TRUE(waitFor([&] { return root->state().localAudioSize.has_value(); }));
    root->state().localAudioSize.reset();
    // The callback tells whether a recording is running. It answers no here, so the clear goes
    // ahead and SESSION-LIVE is kept by its marker alone.
    StoragePage::clearLocalAudio(root->state(), [] { return false; });
    ASSERT_TRUE(waitFor([&] { return root->state().localAudioSize.has_value(); }));
    EXPECT_FALSE(QFileInfo::exists(QDir(audio).filePath(QStringLiteral("rec-done.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(day).filePath(QStringLiteral("rec-done/full_1.m4a"))));
    for (const char *kept : {"rec-pending.m4a", "rec-rescue.m4a", "rec-rescue.m4a.partial"})
        EXPECT_TRUE(QFileInfo::exists(QDir(audio).filePath(QString::fromLatin1(kept)))) << kept;
    EXPECT_TRUE(QFileInfo::exists(QDir(day).filePath(QStringLiteral("rec-pending/full_1.m4a"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(day).filePath(QStringLiteral("SESSION-LIVE/full_1.m4a"))));
    // isSymLink() looks at the link itself, whereas exists() follows it to the target. The two
    // checks together show that neither the link nor the file behind it was removed.
    EXPECT_TRUE(QFileInfo(QDir(day).filePath(QStringLiteral("rec-done/full_link.m4a"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(configuration(QStringLiteral("Clear Local Audio")).size(), 1);
}

TEST_F(SettingsStoragePageTest, ARecordingThatStartsDuringTheClearKeepsItsFiles)
{
    const QString day = QDir(recordings).filePath(QStringLiteral("2026-12-29"));
    write(QDir(day).filePath(QStringLiteral("AAA-OLD/full_1.m4a")), 4);
    write(QDir(day).filePath(QStringLiteral("ZZZ-NEW/full_1.m4a")), 4);
    // Counts how often the walk asks what to keep. Asking once at the start would not be enough:
    // the first answer is empty, and only later ones name the new session.
    int asked = 0;
    // The recording starts after the walk began: the folders it reaches later know of it.
    const qint64 freed = RecordingDirectories::deleteLocalAudioFiles([&] {
        RecordingDirectories::KeptLocalAudio kept;
        // The id is in lower case and the folder is ZZZ-NEW, so the match must ignore case.
        if (++asked > 1)
            kept.sessionIds.insert(QStringLiteral("zzz-new"));
        return kept;
    });
    // Only AAA-OLD's four bytes count; eight would mean the new session was deleted too. The sum
    // also relies on SetUp having removed earlier audio.
    EXPECT_EQ(freed, 4);
    EXPECT_FALSE(QFileInfo::exists(QDir(day).filePath(QStringLiteral("AAA-OLD/full_1.m4a"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(day).filePath(QStringLiteral("ZZZ-NEW/full_1.m4a"))));
}

TEST_F(SettingsStoragePageTest, DuringARecordingNothingIsDeleted)
{
    write(QDir(audio).filePath(QStringLiteral("rec-x.m4a")), 3);
    open(Category::storage);
    root->state().localAudioSize.reset();
    StoragePage::clearLocalAudio(root->state(), [] { return true; });
    // Runs work that is already queued, so that a deletion put off to the event loop would show in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(QDir(audio).filePath(QStringLiteral("rec-x.m4a"))));
    // A refused clear is not recorded as an event either.
    EXPECT_TRUE(configuration(QStringLiteral("Clear Local Audio")).isEmpty());
}

TEST_F(SettingsStoragePageTest, TheFolderRowShowsAndOpensOnlyTheCopiesFolder)
{
    // The documents folder of this test only.
    QTemporaryDir config, documents;
    {
        // The inner scope closes the file, and so flushes it, before the documents folder is
        // looked up through it.
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.path().toUtf8() + "\"\n");
    }
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Runs on a failed assertion too, so later tests do not inherit this folder. Being declared
    // after the temporary folders, it restores the variable before they are deleted.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previousConfig); });
    QList<QUrl> opened;
    // Stands in for the desktop's opener and reports success, so no file manager starts. Within
    // this test it hides the fixture's open().
    const auto open = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    const QString standard = *StoragePage::localRecordingsFolder();
    // Stops the test before anything is created if the lookup did not follow the variable and
    // still points to the real documents folder.
    ASSERT_EQ(standard, QDir(documents.path()).filePath(QStringLiteral("Murvane Recordings")));
    // Nothing chosen: the default folder is shown, created and opened.
    EXPECT_TRUE(StoragePage::localRecordingsFolderDisplayPath().endsWith(QStringLiteral("Murvane Recordings")));
    EXPECT_EQ(StoragePage::openLocalRecordingsFolder(open), StoragePage::OpenOutcome::opened);
    EXPECT_TRUE(QFileInfo(standard).isDir());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(standard));

    // A chosen folder on a drive that is not there: not created, not opened.
    QTemporaryDir scratch;
    // The parents media/usb are missing as well. Creating the path would put an ordinary folder
    // where the drive is expected.
    const QString gone = scratch.filePath(QStringLiteral("media/usb/Recordings"));
    StoragePage::chooseLocalRecordingsFolder(gone);
    EXPECT_EQ(StoragePage::openLocalRecordingsFolder(open), StoragePage::OpenOutcome::missing);
    EXPECT_FALSE(QFileInfo::exists(gone));
    // A folder that cannot be reached has an unknown size, which is shown as such and not as zero.
    EXPECT_EQ(StoragePage::recordingsFolderSizeText(), localizedKey("settings.recording.folder_size_unknown"));
    // A path that is now a file: not opened either.
    const QString file = scratch.filePath(QStringLiteral("a-file"));
    write(file, 1);
    StoragePage::chooseLocalRecordingsFolder(file);
    EXPECT_EQ(StoragePage::openLocalRecordingsFolder(open), StoragePage::OpenOutcome::missing);
    // The count is still one, from the default folder, so neither refused path reached the opener.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SettingsStoragePageTest, RetentionRowsFollowTheSwitchAndARefusalShowsTheServersValue)
{
    user = Authorized::MurvaneUser::mockUser();
    user.settings.audioRecordingRetention = Authorized::AudioRetention::sevenDays;
    // Every account update is answered with a server error, which forces the model to take its
    // change back.
    answerUpdates(500);
    open(Category::storage, user);
    auto *retention = find<SettingPicker>("settingsAudioRetention");
    ASSERT_NE(retention, nullptr);
    retention->dropdown()->choose(int(Authorized::AudioRetention::local));
    // The choice shows at once, before the server has answered; the wait below sees it return to
    // seven days.
    EXPECT_EQ(root->viewModel().audioDataRetention, Authorized::AudioRetention::local);
    ASSERT_TRUE(waitFor([&] { return root->viewModel().audioDataRetention == Authorized::AudioRetention::sevenDays; }));
    EXPECT_EQ(retention->dropdown()->selection().toInt(), int(Authorized::AudioRetention::sevenDays))
            << "never Local Only while the server keeps the audio";
    // Going back to the server's value must not be sent as a second update.
    ASSERT_EQ(accountUpdates().size(), 1);
    EXPECT_EQ(accountUpdates().first().value(QStringLiteral("audioRecordingRetention")), QStringLiteral("local"));

    // The search names the folder row by its title without the path.
    EXPECT_EQ(find<SettingButton>("settingsFolder")->anchorId(), rowAnchorId(localizedKey("template.field.folder")));

    // Saving locally off hides the folder and its names, not the others.
    auto *save = find<SettingToggle>("settingsSaveLocally");
    save->findChild<Settings::SettingsSwitch *>()->click();
    EXPECT_FALSE(RecordingPreferences::saveMeetingsLocally().value());
    // isVisibleTo() tells whether the row would show along with the root, so the result does not
    // depend on the window being on screen.
    EXPECT_FALSE(find<QWidget>("settingsFolder")->isVisibleTo(root.get()));
    EXPECT_FALSE(find<QWidget>("settingsNameFormat")->isVisibleTo(root.get()));
    EXPECT_TRUE(find<QWidget>("settingsClearLocalAudio")->isVisibleTo(root.get()));
    EXPECT_EQ(configuration(QStringLiteral("Toggle Save Locally")).value(0).value(QStringLiteral("action")), QStringLiteral("disable"));
}

TEST_F(SettingsStoragePageTest, RendersLightAndDark)
{
    write(QDir(audio).filePath(QStringLiteral("rec-r.m4a")), 2048);
    open(Category::storage);
    // Both sizes arrive later than the page. Waiting for them keeps the picture from depending on
    // how fast the disk answers.
    ASSERT_TRUE(waitFor([&] { return root->state().localAudioSize && root->state().recordingsFolderSize; }));
    QCoreApplication::processEvents();
    const QImage light = renderWidget(*root, QStringLiteral("settings-storage-light"));
    // The light page is destroyed before the switch, so the second picture comes from a page built
    // under the dark theme.
    root.reset();
    setDark(true);
    open(Category::storage);
    ASSERT_TRUE(waitFor([&] { return root->state().localAudioSize && root->state().recordingsFolderSize; }));
    QCoreApplication::processEvents();
    const QImage dark = renderWidget(*root, QStringLiteral("settings-storage-dark"));
    EXPECT_NE(light, dark);
}

} // namespace
} // namespace murvane::test
