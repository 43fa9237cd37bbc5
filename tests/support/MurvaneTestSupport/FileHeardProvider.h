// A test provider that answers for files: audio handed over decoded is heard as the file it came
// from, so that its answers and the files it counts stay the same on either entry.
#pragma once

#include <MurvaneTranscription/TranscriptionProvider.h>

namespace murvane::test {

class FileHeardProvider : public TranscriptionProvider
{
public:
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        Q_UNUSED(samples);
        auto task = transcribeAudioFile(source, channel, start, std::move(progress), std::move(cancellation));
        QList<TranscriptSegment> segments = co_await std::move(task);
        co_return segments;
    }
};

// A file-heard provider ready at once for every language, as a loaded Whisper is; a test gives
// its name and what it hears (`transcribeAudioFile`).
class ReadyFileHeardProvider : public FileHeardProvider
{
public:
    explicit ReadyFileHeardProvider(QString name)
        : m_name(std::move(name))
    {
    }
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return m_name; }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("whisper_base"); }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }

private:
    QString m_name;
};

} // namespace murvane::test
