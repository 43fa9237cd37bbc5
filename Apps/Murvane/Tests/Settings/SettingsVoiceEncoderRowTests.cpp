// The voice encoder's row: a chosen checkpoint is kept as the preference the diarizer reads at each
// run, and the row says which speaker recognition is in use and why, once the file is read (off the
// GUI thread).
#include "../Support/FileDialogAnswer.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Settings/SettingsVoiceEncoderRow.h"
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::Settings;

namespace {

// Writes a checkpoint of the encoder's shapes with random weights (or every weight `fill`), by the
// encoder's reference.
void writeReferenceCheckpoint(const QString &path, const QStringList &fill = {})
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QDir(qEnvironmentVariable("MURVANE_TEST_DATA"))
                                     .filePath(QStringLiteral("../../../Packages/MurvaneDiarization/Tests/reference/ge2e_ref.py")),
                             QStringLiteral("write"), path}
                         + fill);
    ASSERT_TRUE(test::waitForFinished(python, 300000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
}

// Waits until the row has read the chosen file and says what is in use.
void waitForReading(const VoiceEncoderRow &row)
{
    ASSERT_TRUE(test::waitUntil([&] { return !row.isReading(); })) << "the row still reads its file";
    EXPECT_FALSE(row.inUseText().startsWith(QStringLiteral("Reading"))) << row.inUseText().toStdString();
}

} // namespace

TEST(SettingsVoiceEncoderRow, AChosenCheckpointIsKeptAndTheRowSaysWhatIsInUse)
{
    DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
    const auto restore = qScopeGuard([] { DiarizationModelManager::setVoiceEncoderLocation(std::nullopt); });
    QTemporaryDir dir;
    // A checkpoint of the encoder's shapes with random weights, written by the encoder's reference.
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    writeReferenceCheckpoint(checkpoint);
    const QString broken = dir.filePath(QStringLiteral("broken.pt"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a checkpoint");
    file.close();

    std::optional<QString> answer;
    bool askedForFolder = false;
    VoiceEncoderRow row({.choose = [&](bool folder) {
        askedForFolder = folder;
        return answer;
    }});
    test::fillWithBackground(row, {640, 150});
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("classical"))) << row.inUseText().toStdString();
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("no voice encoder is chosen")));

    // A file that is no checkpoint is kept (the person may mend it), and the row says why it is not used.
    answer = broken;
    row.chooseFile();
    EXPECT_FALSE(askedForFolder);
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), broken);
    waitForReading(row);
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("cannot be used"))) << row.inUseText().toStdString();

    // The folder holding the checkpoint: the encoder is in use.
    answer = dir.path();
    row.chooseFolder();
    EXPECT_TRUE(askedForFolder);
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), dir.path());
    waitForReading(row);
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("trained voice encoder"))) << row.inUseText().toStdString();
    test::renderWidget(row, QStringLiteral("settings-voice-encoder"));

    // A cancelled dialog changes nothing; clearing goes back to the classical method.
    answer.reset();
    row.chooseFile();
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), dir.path());
    row.clear();
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), std::nullopt);
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("no voice encoder is chosen")));
}

// A stored choice the program cannot use, met when the Recording page builds the row: the page is
// built at once (the file is read on a worker), the row says why the file is refused, and the
// choice can be cleared from it, before the reading ends or after.
TEST(SettingsVoiceEncoderRow, AFileThatCannotBeTheEncoderIsToldWithItsReasonAndCanBeCleared)
{
    const auto restore = qScopeGuard([] { DiarizationModelManager::setVoiceEncoderLocation(std::nullopt); });
    QTemporaryDir dir;
    const QString notNumbers = dir.filePath(QStringLiteral("nan.pt"));
    writeReferenceCheckpoint(notNumbers, {QStringLiteral("1"), QStringLiteral("nan")});
    // 451 bytes whose tensor's reach wraps past 64 bits: read unchecked, it copied from a terabyte away.
    const QString seeds = QDir(qEnvironmentVariable("MURVANE_TEST_DATA"))
                                  .filePath(QStringLiteral("../../../fuzz/corpus/fuzz_torch_checkpoint"));
    const struct
    {
        const char *name;
        QString location;
        const char *reason;
    } cases[] = {
            {"a reach that wraps", QDir(seeds).filePath(QStringLiteral("reach-wraps")), "reaches past its storage"},
            {"an offset at the end of the range", QDir(seeds).filePath(QStringLiteral("offset-at-end")),
             "reaches past its storage"},
            {"weights that are not numbers", notNumbers, "not numbers"},
            {"a device", QStringLiteral("/dev/zero"), "is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFileInfo::exists(c.location)) << c.location.toStdString();
        DiarizationModelManager::setVoiceEncoderLocation(c.location);
        VoiceEncoderRow row({.choose = [](bool) { return std::optional<QString>(); }});
        EXPECT_TRUE(row.isReading());
        EXPECT_TRUE(row.inUseText().startsWith(QStringLiteral("Reading the voice encoder in"))) << row.inUseText().toStdString();
        waitForReading(row);
        EXPECT_TRUE(row.inUseText().contains(QStringLiteral("cannot be used"))) << row.inUseText().toStdString();
        EXPECT_TRUE(row.inUseText().contains(QLatin1String(c.reason))) << row.inUseText().toStdString();
        if (&c == &cases[0]) {
            test::fillWithBackground(row, {640, 170});
            test::renderWidget(row, QStringLiteral("settings-voice-encoder-refused"));
        }
        row.clear();
        EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), std::nullopt);
        EXPECT_FALSE(row.isReading());
        EXPECT_TRUE(row.inUseText().contains(QStringLiteral("no voice encoder is chosen")));
    }
    // Cleared while the file is still being read: the late answer does not bring the choice back
    // into the row.
    DiarizationModelManager::setVoiceEncoderLocation(notNumbers);
    VoiceEncoderRow row({.choose = [](bool) { return std::optional<QString>(); }});
    row.clear();
    test::fillWithBackground(row, {640, 150});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("no voice encoder is chosen"))) << row.inUseText().toStdString();
    test::renderWidget(row, QStringLiteral("settings-voice-encoder-cleared"));
}

// Choose File is the desktop's file dialog: it opens in the home folder (not the program's working
// folder), then in the folder of the checkpoint chosen last.
TEST(SettingsVoiceEncoderRow, ChooseFileOpensAtHomeThenInTheFolderLastChosen)
{
    DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
    PreferencesStore::standard().removeValue(FileDialogFolder::preferenceKey);
    const auto restore = qScopeGuard([] {
        DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
        PreferencesStore::standard().removeValue(FileDialogFolder::preferenceKey);
    });
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "the test must run outside the home folder to tell them apart";
    QTemporaryDir dir;
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    QFile file(checkpoint);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("checkpoint");
    file.close();

    VoiceEncoderRow row;
    row.show();
    const test::FileDialogAnswer first = test::answerFileDialog([&] { row.chooseFile(); }, checkpoint);
    ASSERT_TRUE(first.answered);
    EXPECT_EQ(first.openedIn, QDir(QDir::homePath()).absolutePath());
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), checkpoint);
    EXPECT_EQ(test::answerFileDialog([&] { row.chooseFile(); }, {}).openedIn, QDir(dir.path()).absolutePath());
}
