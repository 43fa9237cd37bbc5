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
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// What the row's line under its buttons says is in use.
QString inUseText(const VoiceEncoderRow &row)
{
    const auto *line = row.findChild<QLabel *>(QStringLiteral("settingsVoiceEncoderInUse"));
    return line ? line->text() : QStringLiteral("(no line)");
}

// Waits until the row has read the chosen file and says what is in use.
void waitForReading(const VoiceEncoderRow &row)
{
    ASSERT_TRUE(test::waitUntil([&] { return !inUseText(row).startsWith(QStringLiteral("Reading")); }))
            << "the row still reads its file: " << inUseText(row).toStdString();
}

} // namespace

TEST(SettingsVoiceEncoderRow, AChosenCheckpointIsKeptAndTheRowSaysWhatIsInUse)
{
    DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
    const auto restore = qScopeGuard([] { DiarizationModelManager::setVoiceEncoderLocation(std::nullopt); });
    // The package the suite fetched (only a trained encoder is taken: random weights tell no voices apart).
    const QString package = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    const QStringList wheels = QDir(package).entryList({QStringLiteral("Resemblyzer-*.whl")}, QDir::Files);
    if (package.isEmpty() || wheels.isEmpty())
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QDir(package).filePath(wheels.first()), dir.filePath(wheels.first())));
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
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("classical"))) << inUseText(row).toStdString();
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("no voice encoder is chosen")));

    // A file that is no checkpoint is kept (the person may mend it), and the row says why it is not used.
    answer = broken;
    row.chooseFile();
    EXPECT_FALSE(askedForFolder);
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), broken);
    waitForReading(row);
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("cannot be used"))) << inUseText(row).toStdString();

    // The folder holding the checkpoint: the encoder is in use.
    answer = dir.path();
    row.chooseFolder();
    EXPECT_TRUE(askedForFolder);
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), dir.path());
    waitForReading(row);
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("trained voice encoder"))) << inUseText(row).toStdString();
    test::renderWidget(row, QStringLiteral("settings-voice-encoder"));

    // A cancelled dialog changes nothing; clearing goes back to the classical method.
    answer.reset();
    row.chooseFile();
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), dir.path());
    row.clear();
    EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), std::nullopt);
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("no voice encoder is chosen")));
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
            // Opened by name, a FIFO nobody writes to held the reading, and the row, for ever.
            {"a FIFO", dir.filePath(QStringLiteral("pretrained.pt")), "is not a regular file"},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pretrained.pt"))).constData(), 0600), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFileInfo::exists(c.location)) << c.location.toStdString();
        DiarizationModelManager::setVoiceEncoderLocation(c.location);
        VoiceEncoderRow row({.choose = [](bool) { return std::optional<QString>(); }});
        EXPECT_TRUE(inUseText(row).startsWith(QStringLiteral("Reading the voice encoder in"))) << inUseText(row).toStdString();
        waitForReading(row);
        EXPECT_TRUE(inUseText(row).contains(QStringLiteral("cannot be used"))) << inUseText(row).toStdString();
        EXPECT_TRUE(inUseText(row).contains(QLatin1String(c.reason))) << inUseText(row).toStdString();
        if (&c == &cases[0]) {
            test::fillWithBackground(row, {640, 170});
            test::renderWidget(row, QStringLiteral("settings-voice-encoder-refused"));
        }
        row.clear();
        EXPECT_EQ(DiarizationModelManager::voiceEncoderLocation(), std::nullopt);
        EXPECT_TRUE(inUseText(row).contains(QStringLiteral("no voice encoder is chosen")));
    }
    // Cleared while the file is still being read: the late answer does not bring the choice back
    // into the row.
    DiarizationModelManager::setVoiceEncoderLocation(notNumbers);
    VoiceEncoderRow row({.choose = [](bool) { return std::optional<QString>(); }});
    row.clear();
    test::fillWithBackground(row, {640, 150});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(inUseText(row).contains(QStringLiteral("no voice encoder is chosen"))) << inUseText(row).toStdString();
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
