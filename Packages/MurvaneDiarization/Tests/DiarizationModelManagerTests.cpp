// The diarization manager over a scripted toolkit: preparation, cache adoption, the configuration
// of a run, the quality signal, errors and logs; and over our real diarizer with bad files.
#include "ConversationFixture.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

// Drives the diarization manager through a scripted toolkit, and then through a
// default-constructed manager with files made on the spot. The script's fields are set by a test
// before a call: they choose which step throws and which segments come back. In return the script
// counts the preparations and keeps the last configuration, so a test sees both what the manager
// passes down and what it makes of the answer. Captured logs and state signals are compared as
// well, so log wording is part of the tested behaviour.
class ScriptedToolkit : public DiarizerToolkit
{
public:
    void prepareModels() override
    {
        // Counted before the scripted failure, so refused attempts are included in the number.
        ++prepareCalls;
        // Counts down, so a value of 1 refuses the first attempt and lets the second succeed.
        if (prepareFailures > 0) {
            --prepareFailures;
            throw CommonError("download refused", {.domain = Log::Domain::recording});
        }
    }
    std::optional<QString> modelFolder() const override { return folder; }
    QStringList requiredModelEntries() const override { return entries; }
    OfflineDiarizerModels loadModels() override
    {
        if (failLoading)
            throw CommonError("models damaged", {.domain = Log::Domain::recording});
        return {};
    }
    std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config, const OfflineDiarizerModels &,
                                           const QString &, const CancellationFlag &) override
    {
        // Kept before the scripted failure, so the configuration of a failing run can be read too.
        lastConfig = config;
        if (failRun)
            throw CommonError("cannot read audio", {.domain = Log::Domain::recording});
        return segments;
    }

    std::atomic<int> prepareCalls{0};
    int prepareFailures = 0;
    bool failLoading = false;
    bool failRun = false;
    // Unset by default, so only the cache test offers the manager a model folder.
    std::optional<QString> folder;
    QStringList entries;
    OfflineDiarizerConfig lastConfig;
    std::vector<RawDiarizationSegment> segments;
};

// The default quality of 0.9 is high enough that a run is not doubtful for its quality alone;
// tests about low confidence pass their own.
RawDiarizationSegment raw(const char *label, float start, float end, float quality = 0.9f)
{
    return {QString::fromUtf8(label), start, end, quality};
}

// The parent folder must exist already, since QFile creates no directories.
bool touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("x");
    file.flush(); // a later flush would stamp the file with the current time
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

// Walks one manager through three calls: a refused preparation, a successful retry, and a call
// that must do nothing because the models are ready.
TEST(DiarizationModelManager, PreparesOnceAndRetriesAfterAFailure)
{
    auto toolkit = std::make_shared<ScriptedToolkit>();
    toolkit->prepareFailures = 1;
    DiarizationModelManager manager(toolkit);
    EXPECT_EQ(manager.state(), DiarizationModelManager::ModelState::notReady());

    try {
        runTask(manager.prepareIfNeeded());
        FAIL() << "preparation should fail";
    } catch (const DiarizationError &error) {
        EXPECT_EQ(error.kind(), DiarizationError::Kind::modelPreparationFailed);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Diarization model preparation failed: download refused"));
    }
    // The state keeps the toolkit's bare message, while the thrown error above puts its own prefix
    // before it.
    EXPECT_EQ(manager.state(), DiarizationModelManager::ModelState::failed(QStringLiteral("download refused")));
    EXPECT_FALSE(manager.modelsPrepared());

    LogCapture log;
    runTask(manager.prepareIfNeeded());
    EXPECT_EQ(manager.state(), DiarizationModelManager::ModelState::ready());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("DiarizationModelManager: models ready")));
    EXPECT_EQ(toolkit->prepareCalls.load(), 2);

    // Attached only after the manager is ready, so it counts signals of the third call alone.
    QSignalSpy changes(&manager, &DiarizationModelManager::stateChanged);
    const qsizetype logged = log.texts().size();
    runTask(manager.prepareIfNeeded());
    // Still 2: the repeated call does not reach the toolkit, and it neither signals nor logs.
    EXPECT_EQ(toolkit->prepareCalls.load(), 2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(log.texts().size(), logged);
}

// No toolkit is passed, so the manager uses its default one.
TEST(DiarizationModelManager, OurDiarizerPreparesWithoutDownloading)
{
    DiarizationModelManager manager;
    runTask(manager.prepareIfNeeded());
    EXPECT_EQ(manager.state(), DiarizationModelManager::ModelState::ready());
}

// A cache is adopted by writing a marker file into the model folder. That needs every required
// entry present, no file older than the cutoff and no marker yet; the steps below break these
// conditions one at a time.
TEST(DiarizationModelManager, AdoptsARecentCompleteModelCache)
{
    QTemporaryDir folder;
    const QStringList entries = {QStringLiteral("Segmentation.mlmodelc"), QStringLiteral("plda-parameters.json")};
    // Files dated exactly at the cutoff still count as recent, which the first touched file relies
    // on.
    const QDateTime recent = DiarizationModelManager::modelCacheCutoffDate();
    QDir(folder.path()).mkpath(QStringLiteral("Segmentation.mlmodelc/weights"));
    // Lies two folders deep and has a hidden name, and must not stand in the way of the adoption.
    ASSERT_TRUE(touch(folder.filePath(QStringLiteral("Segmentation.mlmodelc/weights/.hidden.bin")), recent));
    ASSERT_TRUE(touch(folder.filePath(QStringLiteral("plda-parameters.json")), recent.addDays(30)));

    auto toolkit = std::make_shared<ScriptedToolkit>();
    toolkit->folder = folder.path();
    toolkit->entries = entries;
    const QString marker = folder.filePath(toolkit->revisionMarkerName());

    // One file a second too old: nothing written, nothing logged.
    const QString old = folder.filePath(QStringLiteral("Segmentation.mlmodelc/weights/old.bin"));
    // One second before the cutoff, deep inside an entry: a single old file is enough to block the
    // adoption.
    ASSERT_TRUE(touch(old, recent.addSecs(-1)));
    {
        LogCapture log;
        // Each block builds its own manager, because one that is already prepared would skip the
        // preparation and the adoption with it.
        DiarizationModelManager manager(toolkit);
        runTask(manager.prepareIfNeeded());
        EXPECT_FALSE(QFile::exists(marker));
        EXPECT_TRUE(log.texts().filter(QStringLiteral("marked the existing model cache")).isEmpty());
    }
    QFile::remove(old);
    {
        LogCapture log;
        DiarizationModelManager manager(toolkit);
        runTask(manager.prepareIfNeeded());
        QFile written(marker);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("df2625ac79a7ac6b65ad868fee6d80f320da4232\n"));
        EXPECT_TRUE(log.texts().contains(
                QStringLiteral("DiarizationModelManager: marked the existing model cache as the pinned revision")));
    }
    // A marker already there (whatever it says) stays as it is.
    QFile other(marker);
    // Opening for writing empties the marker adopted above, so it now holds text that matches no
    // revision.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another\n");
    other.close();
    EXPECT_FALSE(DiarizationModelManager::adoptExistingModelCache(folder.path(), QStringLiteral("r"), entries,
                                                                  toolkit->revisionMarkerName()));
    // A missing entry blocks the adoption.
    QFile::remove(marker);
    // The marker was removed first, which leaves the absent entry as the only reason to refuse.
    EXPECT_FALSE(DiarizationModelManager::adoptExistingModelCache(
            folder.path(), QStringLiteral("r"), entries + QStringList{QStringLiteral("FBank.mlmodelc")},
            toolkit->revisionMarkerName()));
    EXPECT_FALSE(QFile::exists(marker));
}

// Each row gives a speaker hint and a tuning, then the expected settings; nullopt means the
// setting stays unset. Under production a positive hint becomes the exact speaker count, with the
// limits unset and a lower threshold and minimum segment. Under tuned the hint is only an upper
// limit: 4 gives a maximum of 4, while 12 leaves the maximum unset. A hint of 0 behaves like no
// hint.
TEST(DiarizationModelManager, ConfigurationOfARun)
{
    DiarizationModelManager manager(std::make_shared<ScriptedToolkit>());
    struct Case
    {
        const char *name;
        std::optional<int> hint;
        DiarizationTuning tuning;
        std::optional<int> min, max, exact;
        double threshold, minSegment, fa, fb;
        bool constrained;
    };
    const Case cases[] = {
            {"production, automatic", std::nullopt, DiarizationTuning::production(), 2, 10, std::nullopt, 0.6, 1.0,
             0.07, 0.8, true},
            {"production, hint 0", 0, DiarizationTuning::production(), 2, 10, std::nullopt, 0.6, 1.0, 0.07, 0.8, true},
            {"production, hint 3", 3, DiarizationTuning::production(), std::nullopt, std::nullopt, 3, 0.5, 0.5, 0.07,
             0.8, true},
            {"tuned, no hint", std::nullopt, DiarizationTuning::tuned(5), 2, std::nullopt, std::nullopt, 0.6, 0.5, 0.12,
             0.6, false},
            {"tuned, hint 4", 4, DiarizationTuning::tuned(5), 2, 4, std::nullopt, 0.6, 0.5, 0.12, 0.6, false},
            {"tuned, hint 12", 12, DiarizationTuning::tuned(5), 2, std::nullopt, std::nullopt, 0.6, 0.5, 0.12, 0.6,
             false},
    };
    for (const Case &test : cases) {
        const OfflineDiarizerConfig config = manager.makeDiarizerConfiguration(test.hint, test.tuning);
        EXPECT_EQ(config.minSpeakers, test.min) << test.name;
        EXPECT_EQ(config.maxSpeakers, test.max) << test.name;
        EXPECT_EQ(config.numSpeakers, test.exact) << test.name;
        EXPECT_DOUBLE_EQ(config.clusteringThreshold, test.threshold) << test.name;
        EXPECT_DOUBLE_EQ(config.minSegmentDurationForEmbedding, test.minSegment) << test.name;
        EXPECT_DOUBLE_EQ(config.vbxFa, test.fa) << test.name;
        EXPECT_DOUBLE_EQ(config.vbxFb, test.fb) << test.name;
        EXPECT_EQ(config.constrainedAssignment, test.constrained) << test.name;
        // The window, step ratio and sample rate are the same in every row, so neither hint nor
        // tuning may move them.
        EXPECT_DOUBLE_EQ(config.segmentationWindowLength, 10.0) << test.name;
        EXPECT_DOUBLE_EQ(config.stepRatio, 0.2) << test.name;
        EXPECT_EQ(config.sampleRate, 16000) << test.name;
    }
    // configureForImport changes nothing.
    LogCapture log;
    manager.configureForImport(5);
    EXPECT_EQ(manager.makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production()).minSpeakers, 2);
    // The whole log is compared, so building a configuration must not log anything either.
    EXPECT_EQ(log.texts(),
              (QStringList{QStringLiteral(
                      "DiarizationModelManager: configured for import (using the diarizer's default settings)")}));
}

// Runs one manager repeatedly with different segments and hints, so no result may depend on the
// run before it.
TEST(DiarizationModelManager, QualitySignalOfARun)
{
    auto toolkit = std::make_shared<ScriptedToolkit>();
    DiarizationModelManager manager(toolkit);
    // The expected signal weights quality by duration: (10 * 0.9 + 30 * 0.1) / 40 = 0.3. A plain
    // mean of the two values would give 0.5.
    toolkit->segments = {raw("S1", 0, 10, 0.9f), raw("S2", 10, 40, 0.1f)};

    LogCapture log;
    DiarizationOutput production = runTask(
            manager.diarize(QStringLiteral("/tmp/meeting.m4a"), std::nullopt, DiarizationTuning::production()));
    ASSERT_TRUE(production.qualitySignal);
    EXPECT_NEAR(*production.qualitySignal->silhouette, 0.3, 1e-6);
    EXPECT_TRUE(production.qualitySignal->lowConfidence);
    EXPECT_EQ(production.qualitySignal->achievedSpeakers, 2);
    EXPECT_EQ(production.qualitySignal->requestedSpeakers, std::nullopt);
    EXPECT_EQ(production.segments,
              (QList<DiarizationSegment>{{QStringLiteral("S1"), 0, 10}, {QStringLiteral("S2"), 10, 40}}));
    // The log names the file without its folder.
    EXPECT_TRUE(log.texts().contains(
            QStringLiteral("DiarizationModelManager: starting diarization for meeting.m4a (auto)")));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("DiarizationModelManager: auto vbx=production achieved=2 "
                                                    "absorbed=0, avgQuality=0.30, lowConfidence=true")));
    EXPECT_TRUE(log.texts().contains(
            QStringLiteral("DiarizationModelManager: diarization complete \u2014 2 segments, 2 speakers")));

    const DiarizationOutput tuned
            = runTask(manager.diarize(QStringLiteral("/tmp/meeting.m4a"), std::nullopt, DiarizationTuning::tuned(5)));
    // The same segments that were doubtful under production are not doubtful here, so the
    // judgement depends on the tuning as well as the quality.
    EXPECT_FALSE(tuned.qualitySignal->lowConfidence);

    // Fewer speakers than asked for: doubtful whatever the quality.
    toolkit->segments = {raw("S1", 0, 10), raw("S2", 10, 20)};
    // Both segments have quality 0.9, so only the count, two found of three requested, can make
    // this run doubtful.
    const DiarizationOutput hinted
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), 3, DiarizationTuning::production()));
    EXPECT_TRUE(hinted.qualitySignal->lowConfidence);
    EXPECT_EQ(hinted.qualitySignal->requestedSpeakers, 3);
    EXPECT_EQ(toolkit->lastConfig.numSpeakers, 3);

    // Hint 0: the automatic configuration, the hint kept as passed, confidence from quality alone.
    const DiarizationOutput zero
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), 0, DiarizationTuning::production()));
    // Zero is reported as zero, not as an absent hint, although the run is configured as if none
    // was given.
    EXPECT_EQ(zero.qualitySignal->requestedSpeakers, 0);
    EXPECT_FALSE(zero.qualitySignal->lowConfidence);
    EXPECT_EQ(toolkit->lastConfig.maxSpeakers, 10);

    // Nothing heard: an empty output, not an error.
    toolkit->segments.clear();
    const DiarizationOutput empty
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::production()));
    EXPECT_TRUE(empty.segments.isEmpty());
    EXPECT_EQ(empty.qualitySignal->achievedSpeakers, 0);
    // The signal is still present and its quality is a real 0.0, not an unset value.
    EXPECT_EQ(empty.qualitySignal->silhouette, 0.0);
    EXPECT_TRUE(empty.qualitySignal->lowConfidence);
    EXPECT_EQ(empty.absorbedLabels, 0);
}

TEST(DiarizationModelManager, TunedRunAbsorbsGhostsOnlyWithoutAHint)
{
    auto toolkit = std::make_shared<ScriptedToolkit>();
    DiarizationModelManager manager(toolkit);
    // S3 speaks for only 2 s in two pieces, against 77 s for S1 and 40 s for S2, which makes it
    // the label to absorb.
    toolkit->segments = {raw("S1", 0, 50), raw("S3", 50, 51), raw("S3", 52, 53), raw("S1", 53, 80), raw("S2", 80, 120)};

    const DiarizationOutput absorbed
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::tuned(5)));
    // Counts labels, not segments: S3 has two segments but adds one.
    EXPECT_EQ(absorbed.absorbedLabels, 1);
    EXPECT_EQ(absorbed.speakerIds(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    EXPECT_EQ(absorbed.tuning, DiarizationTuning::tuned(5));

    // With 0 as the argument nothing is absorbed, and all five segments come back unmerged.
    const DiarizationOutput off
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::tuned(0)));
    EXPECT_EQ(off.absorbedLabels, 0);
    EXPECT_EQ(off.segments.size(), 5);

    // A hint switches the absorption off even when it is too large to set a maximum. Three
    // speakers found of twelve requested then make the run doubtful.
    const DiarizationOutput hinted
            = runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), 12, DiarizationTuning::tuned(5)));
    EXPECT_EQ(hinted.absorbedLabels, 0);
    EXPECT_TRUE(hinted.qualitySignal->lowConfidence);
    EXPECT_EQ(toolkit->lastConfig.maxSpeakers, std::nullopt);
}

// Shows which failures are wrapped on their way to the caller: those of the preparation and of the
// run become a DiarizationError, while a loading failure keeps its own type.
TEST(DiarizationModelManager, ErrorsOfARun)
{
    auto toolkit = std::make_shared<ScriptedToolkit>();
    DiarizationModelManager manager(toolkit);

    toolkit->failRun = true;
    try {
        runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::production()));
        FAIL() << "the run should fail";
    } catch (const DiarizationError &error) {
        EXPECT_EQ(error.kind(), DiarizationError::Kind::diarizationFailed);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Diarization failed: cannot read audio"));
    }

    // A model-loading failure reaches the caller as the toolkit's own error.
    toolkit->failLoading = true;
    EXPECT_THROW(runTask(manager.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::production())),
                 CommonError);

    // A preparation failure reaches the caller as modelPreparationFailed.
    auto failing = std::make_shared<ScriptedToolkit>();
    failing->prepareFailures = 1;
    DiarizationModelManager unprepared(failing);
    try {
        // Nothing has called prepareIfNeeded here: diarize prepares the models itself.
        runTask(unprepared.diarize(QStringLiteral("/tmp/a.wav"), std::nullopt, DiarizationTuning::production()));
        FAIL() << "the preparation should fail";
    } catch (const DiarizationError &error) {
        EXPECT_EQ(error.kind(), DiarizationError::Kind::modelPreparationFailed);
    }
}

// Three unreadable inputs must each end in a failed diarization that still carries the file error
// as its cause.
TEST(ClassicalDiarizer, BrokenMissingAndSilentFiles)
{
    QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("broken.wav"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text contains zero bytes, which would otherwise end it
    // early. 24 covers the 23 written bytes and the closing zero.
    file.write(QByteArray("RIFF\x10\x00\x00\x00WAVEfmt garbage", 24) + QByteArray(5000, '\x7f'));
    file.close();
    const QString empty = folder.filePath(QStringLiteral("empty.wav"));
    // Opening for writing is enough to create a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    DiarizationModelManager manager;
    for (const QString &path : {garbage, empty, folder.filePath(QStringLiteral("missing.wav"))}) {
        try {
            runTask(manager.diarize(path, std::nullopt, DiarizationTuning::production()));
            // Records the failure and goes on to the next path, where FAIL would leave the test.
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const DiarizationError &error) {
            EXPECT_EQ(error.kind(), DiarizationError::Kind::diarizationFailed) << path.toStdString();
            EXPECT_TRUE(std::dynamic_pointer_cast<const AudioFileError>(error.underlyingError())) << path.toStdString();
        }
    }

    // Silence and faint noise hold no speaker.
    const QString silence = folder.filePath(QStringLiteral("silence.wav"));
    std::vector<float> quiet(16000 * 20, 0.0f);
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = 0.0005f * float((i * 7919) % 200 - 100) / 100.0f;
    ASSERT_TRUE(writeWav16(silence, quiet, 16000));
    const DiarizationOutput output = runTask(manager.diarize(silence, std::nullopt, DiarizationTuning::production()));
    // Finding no speaker is a normal result: the list is empty, and the quality signal is still
    // there with a count of 0.
    EXPECT_TRUE(output.segments.isEmpty());
    EXPECT_EQ(output.qualitySignal->achievedSpeakers, 0);
}

// Cancels before the run begins, so the outcome does not depend on timing.
TEST(ClassicalDiarizer, StopsWhenCancelled)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tone.wav"));
    // The file is written as a valid WAV, so that the cancellation and not a read error ends the
    // run.
    ASSERT_TRUE(writeWav16(path, std::vector<float>(16000 * 30, 0.1f), 16000));
    auto cancellation = std::make_shared<TranscriptionCancellation>();
    cancellation->cancel();
    DiarizationModelManager manager;
    // The cancellation must arrive as its own type, so callers can tell it from a failed run.
    EXPECT_THROW(runTask(manager.diarize(path, std::nullopt, DiarizationTuning::production(), cancellation)),
                 CancellationError);
}
