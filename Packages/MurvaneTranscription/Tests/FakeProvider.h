// A scripted transcription provider for the manager's tests.
#pragma once

#include "MurvaneTranscription/TranscriptionProvider.h"

#include <QSet>

#include <atomic>
#include <functional>

namespace murvane::test {

// Answers a manager's questions from public fields that a test sets beforehand, and counts the
// calls it gets. The query methods return those fields as they stand, so a test can change an
// answer between two calls. The coroutines never wait for anything: each raises its counter, then
// ends with the scripted result or error. Only the warming flag is atomic; the other fields and
// the counters need to be used from one thread at a time.
class FakeProvider : public TranscriptionProvider
{
public:
    enum class StartOutcome { succeed, warmingUp, fail };

    explicit FakeProvider(QString name, std::optional<QString> identifier = std::nullopt)
        : m_name(std::move(name))
        , m_identifier(std::move(identifier))
    {
    }

    bool available = true;
    std::atomic<bool> warming = false;
    bool needsLanguage = false;
    QSet<QString> languages; // empty: every language
    // Independent of the warming flag: start() can throw the warming-up error while isWarmingUp()
    // still returns false, unless the test sets both.
    StartOutcome startOutcome = StartOutcome::succeed;
    QList<TranscriptSegment> fileSegments;
    int starts = 0;
    // Called after starts is raised and before startOutcome is read, so the callback sees this
    // attempt counted and can still change how it ends.
    std::function<void()> whileStarting; // runs inside start(), before it ends
    int stops = 0;
    int transcriptions = 0;

    bool isAvailable() const override { return available; }
    bool isWarmingUp() const override { return warming; }
    QString displayName() const override { return m_name; }
    std::optional<QString> engineIdentifier() const override { return m_identifier; }
    bool requiresExplicitLanguage() const override { return needsLanguage; }
    bool supportsLanguage(const QString &language) const override
    {
        return languages.isEmpty() || languages.contains(language);
    }
    QCoro::Task<void> start(std::optional<QString> language) override
    {
        Q_UNUSED(language);
        // Counted ahead of the throws below, so refused attempts are included: one warming-up
        // start and one that succeeds make 2.
        ++starts;
        if (whileStarting)
            whileStarting();
        if (startOutcome == StartOutcome::warmingUp)
            throw TranscriberError::providerWarmingUp(m_name);
        if (startOutcome == StartOutcome::fail)
            throw TranscriberError::providerUnavailable();
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    // Parameters named: g++ 12 destroys unnamed coroutine parameters twice.
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString path, AudioChannel channel, double start,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        Q_UNUSED(path);
        Q_UNUSED(channel);
        Q_UNUSED(start);
        Q_UNUSED(progress);
        Q_UNUSED(cancellation);
        ++transcriptions;
        co_return QList<TranscriptSegment>(fileSegments); // a copy: the promise moves from what it gets
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        Q_UNUSED(samples);
        Q_UNUSED(source);
        Q_UNUSED(channel);
        Q_UNUSED(start);
        Q_UNUSED(progress);
        Q_UNUSED(cancellation);
        // Shares its counter with transcribeAudioFile: one call to each makes 2, and the count
        // does not tell them apart.
        ++transcriptions;
        co_return QList<TranscriptSegment>(fileSegments);
    }

private:
    QString m_name;
    std::optional<QString> m_identifier;
};

} // namespace murvane::test
