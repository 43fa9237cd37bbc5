// The Whisper model manager against a loopback model hub serving a tiny random-weights model.
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/WhisperModelFixture.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace murvane;
using namespace murvane::test;
using Variant = WhisperModelManager::ModelVariant;
using State = WhisperModelManager::DownloadState;

namespace {

const TinyWhisperModel kModel{.dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .ffnDim = 64};
const whisper::ExpectedDimensions kModelShape{
        .dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .numMelBins = 80};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WhisperModels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeTinyWhisperModel(m_source.filePath(QStringLiteral("model")), kModel);
        for (const QString &name : WhisperModelManager::modelFiles())
            m_files.insert(name, readAll(m_source.filePath(QStringLiteral("model/") + name)));
        m_preferences.setValue(WhisperModelManager::hubBaseURLKey,
                               QString(m_hub.url().toString() + QStringLiteral("/hub")));
    }

    // Serves every file of a variant, with its SHA-256 as the entity tag of the weights.
    void serve(Variant variant, std::function<void(const QString &, HttpReply &)> change = {})
    {
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            HttpReply reply = HttpReply::text(200, it.value());
            if (it.key() == QLatin1String("model.safetensors"))
                reply.withHeader("X-Linked-ETag",
                                 '"' + QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex() + '"');
            if (change)
                change(it.key(), reply);
            m_hub.on("GET",
                     QStringLiteral("/hub/") + WhisperModelManager::repository(variant)
                             + QStringLiteral("/resolve/main/") + it.key(),
                     reply);
        }
    }

    // Where the managers of this fixture keep the hub's cache.
    QString hubCache() const { return m_support.filePath(QStringLiteral("WhisperHubCache")); }

    std::unique_ptr<WhisperModelManager> manager(qint64 cap = 0, bool realShapes = false)
    {
        WhisperModelManager::Options options{.modelsDirectory = m_support.filePath(QStringLiteral("WhisperModels")),
                                             .hubCacheDirectory = hubCache(),
                                             .preferences = &m_preferences,
                                             .notificationCenter = &m_center,
                                             .maxDownloadBytes = cap};
        if (!realShapes)
            options.expectedDimensions = [](Variant) { return kModelShape; };
        return std::make_unique<WhisperModelManager>(options);
    }

    bool download(WhisperModelManager &m, Variant variant)
    {
        std::optional<bool> completed;
        runTask(m.downloadModel(variant, [&](bool ok) { completed = ok; }), std::chrono::seconds(60));
        EXPECT_TRUE(completed.has_value());
        return completed.value_or(false);
    }

    QTemporaryDir m_source, m_support;
    HttpServer m_hub;
    MemoryPreferencesStore m_preferences;
    NotificationCenter m_center;
    QMap<QString, QByteArray> m_files;
};

TEST_F(WhisperModels, DownloadsTheDefaultVariantWithProgressAndLoadsIt)
{
    serve(Variant::base);
    auto m = manager();
    EXPECT_EQ(m->selectedVariant(), Variant::base);
    EXPECT_EQ(m->downloadStates().value(Variant::base), State::notDownloaded());
    QList<double> progress;
    QObject::connect(m.get(), &WhisperModelManager::downloadStatesChanged, [&] {
        const State s = m->downloadStates().value(Variant::base);
        if (s.kind == State::Kind::downloading)
            progress.append(s.progress);
    });
    int completions = 0;
    auto observation = m_center.addObserver(WhisperModelManager::prewarmCompletedNotification, nullptr, nullptr,
                                            [&](const Notification &) { ++completions; });

    EXPECT_TRUE(download(*m, Variant::base));
    EXPECT_EQ(m->downloadStates().value(Variant::base), State::downloaded());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const QString folder = *m->modelFolderPath(Variant::base);
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        EXPECT_EQ(readAll(QDir(folder).filePath(it.key())), it.value()) << it.key().toStdString();
    EXPECT_TRUE(QDir(hubCache() + QStringLiteral("/models/openai/whisper-base")).isEmpty());

    // The selected variant is loaded right after its download and announced once.
    // A load under the sanitizers beside a busy processor takes its time: a wait, not ten seconds.
    ASSERT_TRUE(test::waitUntil([&] { return m->currentRecognizer() != nullptr; }, 10000));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m->healthStatus(Variant::base), std::optional<bool>(true));
    EXPECT_TRUE(m_preferences.value(QStringLiteral("whisper_health_date_openai_whisper-base")).isValid());

    // A second manager finds the installed folder at start-up.
    EXPECT_EQ(manager()->downloadStates().value(Variant::base), State::downloaded());
    EXPECT_TRUE(download(*m, Variant::base)); // already installed
}

struct BadHub
{
    const char *name;
    std::function<void(const QString &, HttpReply &)> change;
    qint64 cap;
    bool realShapes;
    const char *reason;
};

class WhisperModelsFromABadHub : public WhisperModels, public ::testing::WithParamInterface<BadHub>
{
};

TEST_P(WhisperModelsFromABadHub, FailsCleanlyAndInstallsNothing)
{
    const BadHub &bad = GetParam();
    serve(Variant::small, bad.change);
    LogCapture log;
    auto m = manager(bad.cap, bad.realShapes);
    EXPECT_FALSE(download(*m, Variant::small));
    const State state = m->downloadStates().value(Variant::small);
    EXPECT_EQ(state.kind, State::Kind::failed);
    EXPECT_TRUE(state.error.contains(QLatin1String(bad.reason))) << state.error.toStdString();
    EXPECT_FALSE(m->modelFolderPath(Variant::small).has_value());
    EXPECT_FALSE(QFileInfo::exists(hubCache()
                                   + QStringLiteral("/models/openai/whisper-small/openai_whisper-small")));
    EXPECT_TRUE(log.texts().join(u'\n').contains(QLatin1String("WhisperModelManager: download failed for Small: ")));

    // The next try clears the leftovers, starts over and succeeds once the hub is sound.
    if (bad.cap != 0 || bad.realShapes)
        return;
    serve(Variant::small);
    QDir().mkpath(hubCache() + QStringLiteral("/openai/whisper-small/openai_whisper-small"));
    EXPECT_TRUE(download(*m, Variant::small));
    EXPECT_TRUE(
            log.texts().join(u'\n').contains(QLatin1String("WhisperModelManager: cleared stale hub cache for Small")));
    EXPECT_TRUE(m->modelFolderPath(Variant::small).has_value());
}

INSTANTIATE_TEST_SUITE_P(
        Faults, WhisperModelsFromABadHub,
        ::testing::Values(BadHub{"ChecksumMismatch",
                                 [](const QString &name, HttpReply &r) {
                                     if (name == QLatin1String("model.safetensors"))
                                         r.body[r.body.size() / 2] ^= 0x55;
                                 },
                                 0, false, "checksum"},
                          BadHub{"Truncated",
                                 [](const QString &name, HttpReply &r) {
                                     if (name == QLatin1String("model.safetensors"))
                                         r = HttpReply::closeMidBody(200, r.body, static_cast<int>(r.body.size() / 3));
                                 },
                                 0, false, "model.safetensors"},
                          BadHub{"Missing",
                                 [](const QString &name, HttpReply &r) {
                                     if (name == QLatin1String("tokenizer.json"))
                                         r = HttpReply::empty(404);
                                 },
                                 0, false, "HTTP 404"},
                          BadHub{"OverTheSizeCap", {}, 100000, false, "larger than its limit"},
                          BadHub{"CheckpointOfAnotherShape", {}, 0, true, "does not match the Small variant"},
                          BadHub{"DamagedWeightsWithoutChecksum",
                                 [](const QString &name, HttpReply &r) {
                                     if (name == QLatin1String("model.safetensors")) {
                                         r.headers.clear();
                                         r.body.truncate(r.body.size() - 100);
                                     }
                                 },
                                 0, false, "corrupted"}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(WhisperModels, ASecondDownloadOfTheSameVariantIsRefusedWhileTheFirstRuns)
{
    serve(Variant::tiny, [](const QString &, HttpReply &r) { r.withDelay(100); });
    auto m = manager();
    std::optional<bool> first, second;
    auto running = m->downloadModel(Variant::tiny, [&](bool ok) { first = ok; });
    EXPECT_EQ(m->downloadStates().value(Variant::tiny).kind, State::Kind::downloading);
    runTask(m->downloadModel(Variant::tiny, [&](bool ok) { second = ok; }));
    EXPECT_EQ(second, std::optional<bool>(false));
    runTask(std::move(running), std::chrono::seconds(60));
    EXPECT_EQ(first, std::optional<bool>(true));
}

TEST_F(WhisperModels, DeletionSelectionAndRecommendation)
{
    LogCapture log;
    m_preferences.setValue(WhisperModelManager::selectedModelKey, QStringLiteral("openai_whisper-large"));
    auto m = manager();
    EXPECT_EQ(m->selectedVariant(), Variant::base);

    m->deleteModel(Variant::base);
    m->deleteModel(Variant::medium);
    EXPECT_EQ(m->downloadStates().value(Variant::medium), State::notDownloaded());
    const QString logged = log.texts().join(u'\n');
    EXPECT_TRUE(logged.contains(QLatin1String("WhisperModelManager: deleted Medium")));
    EXPECT_FALSE(logged.contains(QLatin1String("WhisperModelManager: deleted Base")));

    m->setSelectedVariant(Variant::base);
    EXPECT_EQ(m_preferences.value(WhisperModelManager::selectedModelKey).toString(),
              QStringLiteral("openai_whisper-base"));
    m->setSelectedVariant(Variant::medium);
    EXPECT_EQ(m->selectedVariant(), Variant::medium);
    EXPECT_EQ(manager()->selectedVariant(), Variant::medium);

    constexpr qint64 gib = 1024LL * 1024 * 1024;
    EXPECT_EQ(WhisperModelManager::recommended(8 * gib), Variant::base);
    EXPECT_EQ(WhisperModelManager::recommended(16 * gib), Variant::small);
    EXPECT_EQ(WhisperModelManager::recommended(18 * gib), Variant::small);
    EXPECT_EQ(WhisperModelManager::recommended(24 * gib), Variant::medium);
    EXPECT_EQ(WhisperModelManager::fromRaw(QStringLiteral("openai_whisper-small")), Variant::small);
    EXPECT_FALSE(WhisperModelManager::fromRaw(QStringLiteral("openai_whisper-large")).has_value());
    EXPECT_EQ(WhisperModelManager::subtitleKey(Variant::tiny),
              QStringLiteral("settings.recording.whisper.tiny.subtitle"));
}

TEST_F(WhisperModels, ADamagedInstalledModelFailsItsLoadAndIsMarkedUnhealthy)
{
    serve(Variant::base);
    auto m = manager();
    m->setSelectedVariant(Variant::tiny); // so that the download does not load it yet
    EXPECT_TRUE(download(*m, Variant::base));
    QFile weights(*m->modelFolderPath(Variant::base) + QStringLiteral("/model.safetensors"));
    ASSERT_TRUE(weights.resize(weights.size() / 2));
    m->setSelectedVariant(Variant::base);
    LogCapture log;
    runTask(m->prewarm(), std::chrono::seconds(30));
    EXPECT_FALSE(m->isPrewarming());
    EXPECT_EQ(m->currentRecognizer(), nullptr);
    EXPECT_EQ(m->healthStatus(Variant::base), std::optional<bool>(false));
    EXPECT_TRUE(log.texts().join(u'\n').contains(QLatin1String("WhisperModelManager: prewarm failed for Base: ")));

    WhisperProvider provider(*m);
    EXPECT_FALSE(provider.isAvailable());
    // Not downloaded for the user: now, and at the next start over the same folder.
    EXPECT_EQ(m->downloadStates().value(Variant::base).kind, State::Kind::failed);
    EXPECT_FALSE(m->isSelectedModelDownloaded());
    EXPECT_EQ(manager()->downloadStates().value(Variant::base).kind, State::Kind::failed);
    // Downloaded again (and not loaded yet), it is a model like any other.
    m->setSelectedVariant(Variant::tiny);
    EXPECT_TRUE(download(*m, Variant::base));
    EXPECT_EQ(m->downloadStates().value(Variant::base), State::downloaded());
    EXPECT_NE(m->healthStatus(Variant::base), std::optional<bool>(false));
    EXPECT_EQ(manager()->downloadStates().value(Variant::base), State::downloaded());
}

// Rewrites one key of a JSON file of a model folder.
void setJsonValue(const QString &path, const QString &key, const QJsonValue &value)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    object.insert(key, value);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

TEST_F(WhisperModels, EveryKindOfDamageMakesTheModelUnhealthyWithoutACrash)
{
    serve(Variant::base);
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder)> damage;
    };
    const Case cases[] = {
            {"config disagrees with the tensors",
             [](const QString &folder) {
                 setJsonValue(folder + QStringLiteral("/config.json"), QStringLiteral("encoder_ffn_dim"), 96);
             }},
            {"vocabulary smaller than the tokenizer",
             [](const QString &folder) {
                 setJsonValue(folder + QStringLiteral("/config.json"), QStringLiteral("vocab_size"), 300);
             }},
            {"checkpoint of another shape",
             [](const QString &folder) {
                 setJsonValue(folder + QStringLiteral("/config.json"), QStringLiteral("d_model"), 64);
             }},
            {"truncated weights",
             [](const QString &folder) {
                 QFile weights(folder + QStringLiteral("/model.safetensors"));
                 ASSERT_TRUE(weights.resize(weights.size() - 100));
             }},
            {"weights missing",
             [](const QString &folder) { QFile::remove(folder + QStringLiteral("/model.safetensors")); }},
            {"tokenizer not JSON",
             [](const QString &folder) {
                 QFile file(folder + QStringLiteral("/tokenizer.json"));
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write("{\"model\": [");
             }},
    };
    QString folder;
    {
        auto m = manager();
        m->setSelectedVariant(Variant::tiny); // so that the download does not load it yet
        ASSERT_TRUE(download(*m, Variant::base));
        folder = *m->modelFolderPath(Variant::base);
    }
    for (const Case &c : cases) {
        // The downloaded files, then one damage. Each file is written anew, never cut in place: a
        // load of the previous case may still read its mapped weights on a worker thread, and a
        // mapped file shortened under it ends the program with SIGBUS.
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QFile::remove(QDir(folder).filePath(it.key()));
            QFile file(QDir(folder).filePath(it.key()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(it.value());
        }
        c.damage(folder);
        m_preferences.removeValue(QStringLiteral("whisper_health_openai_whisper-base"));
        LogCapture log;
        auto m = manager();
        m->setSelectedVariant(Variant::base);
        runTask(m->prewarm(), std::chrono::seconds(30));
        EXPECT_FALSE(m->isPrewarming()) << c.name;
        EXPECT_EQ(m->currentRecognizer(), nullptr) << c.name;
        EXPECT_EQ(m->healthStatus(Variant::base), std::optional<bool>(false))
                << c.name << ": " << log.texts().filter(QStringLiteral("prewarm failed")).join(u'\n').toStdString();
        WhisperProvider provider(*m);
        EXPECT_FALSE(provider.isAvailable()) << c.name;
    }
}

TEST_F(WhisperModels, ALoadThatHangsStopsCountingAsLoadingAfterNinetySeconds)
{
    serve(Variant::base);
    auto m = manager();
    m->setSelectedVariant(Variant::tiny);
    EXPECT_TRUE(download(*m, Variant::base));
    // Weights behind a named pipe: the load blocks until the test writes to it.
    const QString weights = *m->modelFolderPath(Variant::base) + QStringLiteral("/model.safetensors");
    ASSERT_TRUE(QFile::remove(weights));
    ASSERT_EQ(mkfifo(weights.toLocal8Bit().constData(), 0600), 0);

    ManualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    LogCapture log;
    m->setSelectedVariant(Variant::base); // starts the load
    EXPECT_TRUE(m->isPrewarming());
    scheduler.advance(89);
    EXPECT_TRUE(m->isPrewarming());
    scheduler.advance(1);
    EXPECT_FALSE(m->isPrewarming());
    EXPECT_TRUE(log.texts().join(u'\n').contains(QLatin1String("WhisperModelManager: prewarm timed out for Base")));

    // The load goes on and ends on its own once the pipe opens: here with a damaged file.
    const int writer = ::open(weights.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // The reader may already have given up on the empty pipe; the write's outcome does not matter.
    std::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] const ssize_t written = ::write(writer, "garbage", 7);
    ::close(writer);
    EXPECT_TRUE(test::waitUntil(
            [&] { return log.texts().join(u'\n').contains(QLatin1String("prewarm failed for Base")); }, 5000));
    EXPECT_TRUE(log.texts().join(u'\n').contains(QLatin1String("WhisperModelManager: prewarm failed for Base")));
    EXPECT_EQ(m->healthStatus(Variant::base), std::optional<bool>(false));
}

} // namespace

// The network cuts the weights off twice: the download goes on from the bytes it has, or starts
// the file over when the hub answers the range with the whole file, and installs the right bytes.
TEST_F(WhisperModels, ACutOffTransferGoesOnFromWhereItStopped)
{
    // "bytes=N-" gives N; no header, 0.
    const auto rangeStart = [](const QByteArray &header) {
        return header.startsWith("bytes=") ? header.mid(6, header.indexOf('-') - 6).toLongLong() : 0;
    };
    for (const bool servesRanges : {true, false}) {
        SCOPED_TRACE(servesRanges ? "ranges" : "whole files only");
        serve(Variant::tiny);
        const QByteArray weights = m_files.value(QStringLiteral("model.safetensors"));
        const QByteArray tag = '"' + QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex() + '"';
        const qsizetype third = weights.size() / 3;
        QList<QByteArray> ranges;
        // The cuts depend on where a request starts, not on how many came: the network stack may
        // send a request again by itself when the connection drops before it has read the answer.
        // A request starting below a third gets the bytes up to a third, one below two thirds up
        // to two thirds, then the connection drops; one from two thirds on gets the rest.
        m_hub.on("GET", QStringLiteral("/hub/openai/whisper-tiny/resolve/main/model.safetensors"),
                 [&](const HttpRequest &request) {
                     ranges.append(request.header("Range"));
                     const qsizetype from = rangeStart(request.header("Range"));
                     const qsizetype sent = servesRanges ? from : 0;
                     if (from < 2 * third) {
                         const qsizetype cutAt = from < third ? third : 2 * third;
                         const QByteArray rest = weights.mid(sent);
                         return HttpReply::closeMidBody(sent > 0 ? 206 : 200, rest, int(cutAt - sent))
                                 .withHeader("Accept-Ranges", "bytes")
                                 .withHeader("X-Linked-ETag", tag);
                     }
                     if (sent == 0)
                         return HttpReply::text(200, weights).withHeader("X-Linked-ETag", tag);
                     return HttpReply::text(206, weights.mid(sent))
                             .withHeader("Content-Range", "bytes " + QByteArray::number(sent) + '-'
                                                 + QByteArray::number(weights.size() - 1) + '/'
                                                 + QByteArray::number(weights.size()))
                             .withHeader("X-Linked-ETag", tag);
                 });
        QTemporaryDir support;
        WhisperModelManager m({.modelsDirectory = support.filePath(QStringLiteral("WhisperModels")),
                               .hubCacheDirectory = support.filePath(QStringLiteral("WhisperHubCache")),
                               .preferences = &m_preferences,
                               .notificationCenter = &m_center,
                               .expectedDimensions = [](Variant) { return kModelShape; }});
        ASSERT_TRUE(download(m, Variant::tiny)) << m.downloadStates().value(Variant::tiny).error.toStdString();
        EXPECT_EQ(readAll(QDir(*m.modelFolderPath(Variant::tiny)).filePath(QStringLiteral("model.safetensors"))), weights);
        // Without the network stack's own repeats: from the start, from a third, from two thirds.
        // With whole files only, each 200 answer made the client throw its bytes away and write
        // the file from its start again, up to the next cut.
        ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
        const QList<QByteArray> expected{QByteArray(), "bytes=" + QByteArray::number(third) + '-',
                                         "bytes=" + QByteArray::number(2 * third) + '-'};
        EXPECT_EQ(ranges, expected);
    }
}

namespace murvane::test {
namespace {

// The settings' rows say what each download weighs: the hub's files of openai/whisper-<size>
// added up (tiny's weights alone are 151 MB; the row said "~75 MB").
TEST(WhisperModelSizes, EachRowSaysWhatItsDownloadWeighs)
{
    using Variant = WhisperModelManager::ModelVariant;
    const std::pair<Variant, const char *> cases[] = {{Variant::tiny, "~154 MB"},
                                                      {Variant::base, "~293 MB"},
                                                      {Variant::small, "~970 MB"},
                                                      {Variant::medium, "~3.1 GB"}};
    for (const auto &[variant, label] : cases)
        EXPECT_EQ(WhisperModelManager::sizeLabel(variant), QString::fromLatin1(label)) << label;
    EXPECT_GT(WhisperModelManager::downloadBytes(Variant::tiny), 151'000'000);
}

} // namespace
} // namespace murvane::test

// The recommendation follows the memory installed in the machine, which the kernel lists as memory
// blocks; its count of usable memory is a little less (a 16 GiB machine reports about 15.6 GiB)
// and only stands in when the blocks cannot be read.
TEST(WhisperRecommendation, FollowsTheInstalledMemoryBlocks)
{
    constexpr qint64 mib = 1024LL * 1024;
    constexpr qint64 usable16 = 16 * 1024 * mib - 400 * mib; // what a 16 GiB machine has usable
    struct Case
    {
        const char *name;
        std::optional<QString> blockSize; // none: no block_size_bytes file
        QList<std::optional<QString>> online; // one block each; none: a block without "online"
        qint64 usable;
        qint64 expected;
        Variant recommended;
    };
    const QList<Case> cases{
            {"16 GiB in 128 blocks of 128 MiB", QStringLiteral("8000000\n"),
             QList<std::optional<QString>>(128, QStringLiteral("1\n")), usable16, 16 * 1024 * mib, Variant::small},
            {"an offline block is not counted", QStringLiteral("8000000"),
             QList<std::optional<QString>>(127, QStringLiteral("1")) << QStringLiteral("0"), usable16, 127 * 128 * mib,
             Variant::base},
            {"a block that cannot go offline counts", QStringLiteral("8000000"),
             QList<std::optional<QString>>(127, QStringLiteral("1")) << std::nullopt, usable16, 16 * 1024 * mib,
             Variant::small},
            {"no blocks listed", std::nullopt, {}, usable16, usable16, Variant::base},
            {"an unreadable block size", QStringLiteral("not hex"),
             QList<std::optional<QString>>(128, QStringLiteral("1")), usable16, usable16, Variant::base},
            {"24 GiB in 192 blocks", QStringLiteral("8000000"), QList<std::optional<QString>>(192, QStringLiteral("1")),
             24 * 1024 * mib - 600 * mib, 24 * 1024 * mib, Variant::medium},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const auto write = [](const QString &path, const QString &text) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write(text.toLatin1());
        };
        if (c.blockSize)
            write(folder.filePath(QStringLiteral("block_size_bytes")), *c.blockSize);
        for (qsizetype i = 0; i < c.online.size(); ++i) {
            const QString block = QStringLiteral("memory%1").arg(i);
            ASSERT_TRUE(QDir(folder.path()).mkdir(block));
            if (c.online[i])
                write(folder.filePath(block + QStringLiteral("/online")), *c.online[i]);
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("power"))); // not a block
        const qint64 installed = WhisperModelManager::installedMemoryBytes(folder.path(), c.usable);
        EXPECT_EQ(installed, c.expected) << c.name;
        EXPECT_EQ(WhisperModelManager::recommended(installed), c.recommended) << c.name;
    }
}
