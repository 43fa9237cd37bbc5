// The real whisper-tiny of the suite's download hearing a known spoken sentence, alone and as the
// provider the transcriber manager picks.
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

const QString kSentence = QStringLiteral("Good morning everyone. Let us review the budget for the new project today.");

QString joined(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const TranscriptSegment &segment : segments)
        texts << segment.text;
    return texts.join(u' ');
}

class RealWhisperTiny : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            GTEST_SKIP() << "needs espeak-ng";
        m_speech = m_dir.filePath(QStringLiteral("sentence.wav"));
        ASSERT_TRUE(synthesize(kSentence, m_speech));
        m_model = std::make_unique<DownloadedWhisperTiny>(m_center);
    }

    // Few words wrong, and every time inside the file's stretch of the recording, in order.
    void expectTheSentence(const QList<TranscriptSegment> &segments, double start, double duration)
    {
        const QStringList reference = words(kSentence);
        const QStringList heard = words(joined(segments));
        EXPECT_LE(wordErrors(reference, heard), 2) << joined(segments).toStdString();
        double previous = start;
        for (const TranscriptSegment &segment : segments) {
            EXPECT_GE(segment.timestamp, previous - 1e-6) << segment.text.toStdString();
            ASSERT_TRUE(segment.endTime.has_value());
            EXPECT_LE(*segment.endTime, start + duration + 1e-3) << segment.text.toStdString();
            EXPECT_GE(*segment.endTime, segment.timestamp);
            previous = segment.timestamp;
        }
    }

    QTemporaryDir m_dir;
    NotificationCenter m_center;
    QString m_speech;
    std::unique_ptr<DownloadedWhisperTiny> m_model;
};

} // namespace

TEST_F(RealWhisperTiny, TheProviderHearsAKnownSentence)
{
    ASSERT_TRUE(m_model->load());
    auto provider = std::make_shared<WhisperProvider>(m_model->manager());
    runTask(provider->start(QStringLiteral("en")));
    const double duration = double(QFileInfo(m_speech).size() - 44) / (22050 * 2);
    auto transcription = provider->transcribeAudioFile(m_speech, AudioChannel::microphone, 25);
    const QList<TranscriptSegment> segments = runTask(std::move(transcription), std::chrono::minutes(5));
    expectTheSentence(segments, 25, duration);
    for (const TranscriptSegment &segment : segments)
        EXPECT_EQ(segment.language, std::optional(QStringLiteral("en")));
}

TEST_F(RealWhisperTiny, WithTheModelInstalledEveryOptionThatOffersWhisperRunsIt)
{
    ASSERT_TRUE(m_model->load());
    TranscriberManager::ProviderFactories factories = TranscriberManager::ProviderFactories::standard();
    factories.whisper = [this] { return std::make_shared<WhisperProvider>(m_model->manager()); };
    for (TranscriptionProviderOption option : {TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper}) {
        SCOPED_TRACE(rawValue(option).toStdString());
        auto manager = TranscriberManager::withDefaultProviders(option, factories, m_center);
        EXPECT_EQ(runTask(manager->start(QStringLiteral("en"))), TranscriberManager::StartResult::started());
        EXPECT_EQ(manager->activeEngineIdentifier(), std::optional(QStringLiteral("whisper_tiny")));
        EXPECT_EQ(manager->activeEngine(), std::optional(ClientTranscriptionEngine::whisperTiny));
        auto transcription = manager->transcribeAudioFile(m_speech, AudioChannel::microphone, 0);
        expectTheSentence(runTask(std::move(transcription), std::chrono::minutes(5)), 0, 60);
        runTask(manager->stop());
    }
}
