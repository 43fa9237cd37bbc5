// The voice encoder's row: a chosen checkpoint is kept as the preference the diarizer reads at each
// run, and the row says which speaker recognition is in use and why.
#include "../Support/FileDialogAnswer.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Settings/SettingsVoiceEncoderRow.h"
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::Settings;

TEST(SettingsVoiceEncoderRow, AChosenCheckpointIsKeptAndTheRowSaysWhatIsInUse)
{
    DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
    const auto restore = qScopeGuard([] { DiarizationModelManager::setVoiceEncoderLocation(std::nullopt); });
    QTemporaryDir dir;
    // A checkpoint of the encoder's shapes with random weights, written by the encoder's reference.
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QDir(qEnvironmentVariable("MURVANE_TEST_DATA"))
                          .filePath(QStringLiteral("../../../Packages/MurvaneDiarization/Tests/reference/ge2e_ref.py")),
                  QStringLiteral("write"), checkpoint});
    ASSERT_TRUE(test::waitForFinished(python, 300000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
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
    EXPECT_TRUE(row.inUseText().contains(QStringLiteral("cannot be used"))) << row.inUseText().toStdString();

    // The folder holding the checkpoint: the encoder is in use.
    answer = dir.path();
    row.chooseFolder();
    EXPECT_TRUE(askedForFolder);
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), dir.path());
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
