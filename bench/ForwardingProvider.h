// A transcription provider that hands every call to another: the benchmarks that watch what a
// recording session gives its transcriber derive from it and override the calls they watch.
#pragma once

#include "MurvaneTranscription/TranscriptionProvider.h"

#include <QCoro/QCoroTask>

namespace bench {

// Calls go one way, from the wrapper to the wrapped provider. When the inner provider calls one of
// its own virtual methods, that call stays inside it and an override in a derived class does not
// see it. A derived override must itself call this class's version or m_inner, or the inner
// provider never gets the call.
class ForwardingProvider : public murvane::TranscriptionProvider
{
public:
    // inner must not be null: the overrides dereference m_inner with no check.
    explicit ForwardingProvider(murvane::TranscriptionProviderPtr inner)
        : m_inner(std::move(inner))
    {
    }
    bool isAvailable() const override { return m_inner->isAvailable(); }
    bool isWarmingUp() const override { return m_inner->isWarmingUp(); }
    QString displayName() const override { return m_inner->displayName(); }
    std::optional<QString> engineIdentifier() const override { return m_inner->engineIdentifier(); }
    bool requiresExplicitLanguage() const override { return m_inner->requiresExplicitLanguage(); }
    bool supportsLanguage(const QString &language) const override { return m_inner->supportsLanguage(language); }
    QCoro::Task<void> start(std::optional<QString> language) override
    {
        // The language parameter and the inner task both live in this coroutine's frame, so they
        // stay valid while it is suspended.
        auto task = m_inner->start(language);
        co_await std::move(task);
    }
    QCoro::Task<void> stop() override
    {
        auto task = m_inner->stop();
        co_await std::move(task);
    }
    QCoro::Task<QList<murvane::TranscriptSegment>> transcribeAudioFile(QString filePath, murvane::AudioChannel channel,
                                                                       double start, ProgressCallback progress,
                                                                       murvane::CancellationFlag cancellation) override
    {
        auto task = m_inner->transcribeAudioFile(filePath, channel, start, progress, cancellation);
        co_return co_await std::move(task);
    }
    QCoro::Task<QList<murvane::TranscriptSegment>>
    transcribeAudioSamples(std::vector<float> samples, QString source, murvane::AudioChannel channel, double start,
                           ProgressCallback progress, murvane::CancellationFlag cancellation) override
    {
        // The move hands the sample buffer on without copying it. An override that moves its own
        // samples into this method must therefore read them first.
        auto task = m_inner->transcribeAudioSamples(std::move(samples), source, channel, start, progress, cancellation);
        co_return co_await std::move(task);
    }

protected:
    murvane::TranscriptionProviderPtr m_inner;
};

} // namespace bench
