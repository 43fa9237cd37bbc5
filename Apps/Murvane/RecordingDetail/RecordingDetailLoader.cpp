/*
 * Turns an asynchronous fetch into three states that a view reads back: loading, a recording, or
 * an error. start() and retry() reset the attempt count and call load(), which hands each answer
 * to handle() through the main event loop. handle() stores the recording, keeps the old one,
 * schedules another load() or settles on the error. stateChanged() carries no data, so listeners
 * must query the loader again.
 */
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace murvane::RecordingDetail {

RecordingDetailLoader::RecordingDetailLoader(QString recordingId, QObject *parent)
    : QObject(parent)
    , m_recordingId(std::move(recordingId))
{
}

void RecordingDetailLoader::start(const void *modelId, Fetch fetch)
{
    m_activeModel = modelId;
    m_fetch = std::move(fetch);
    m_loadAttempt = 0;
    m_isLoading = true;
    Q_EMIT stateChanged();
    load();
}

void RecordingDetailLoader::retry()
{
    m_loadAttempt = 0;
    m_isLoading = true;
    Q_EMIT stateChanged();
    load();
}

void RecordingDetailLoader::reloadIfShowingError()
{
    if (showsError())
        retry();
}

void RecordingDetailLoader::load()
{
    if (!m_fetch)
        return;
    QPointer<RecordingDetailLoader> self(this);
    // Copied now, so that an answer arriving after start() switched models still carries the old
    // id and handle() can drop it.
    const void *modelId = m_activeModel;
    m_fetch(m_recordingId, [self, modelId](Result<MurvaneModelsUI::Recording *> result) {
        // The answer may come on any thread: state is touched on the main thread only, a turn later.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, modelId, result = std::move(result)]() mutable {
                    if (self)
                        self->handle(modelId, std::move(result));
                },
                Qt::QueuedConnection);
    });
}

bool RecordingDetailLoader::isConnectionError(const CommonError &error)
{
    return error.firstUnderlyingError([](const std::exception &e) {
        const auto *platform = dynamic_cast<const PlatformError *>(&e);
        return platform && platform->domain() == PlatformError::urlErrorDomain;
    }) != nullptr;
}

bool RecordingDetailLoader::isNotFound(const CommonError &error)
{
    const auto server = error.underlyingErrorOfType<ServerError::ErrorObject>();
    return server && server->code == ServerError::ErrorObject::ApiErrorCode::entity_not_found;
}

void RecordingDetailLoader::handle(const void *modelId, Result<MurvaneModelsUI::Recording *> result)
{
    if (!m_activeModel || modelId != m_activeModel)
        return;
    // A successful result holding a null pointer does not pass: it goes on as a failure that can
    // be retried.
    if (result && *result) {
        m_isLoading = false;
        m_recording = *result;
        Q_EMIT stateChanged();
        return;
    }
    const bool notFound = !result && isNotFound(result.error());
    // Only "not found" takes away a recording already shown. The pointer is a QPointer, so a
    // recording destroyed elsewhere also counts as absent here.
    if (m_recording && !notFound) {
        // A failed reload keeps what is shown.
        m_isLoading = false;
        Q_EMIT stateChanged();
        return;
    }
    const bool connection = !result && isConnectionError(result.error());
    // Attempts 0, 1 and 2 index the three delays. A fourth failure in a row finds 3, which would
    // be past the array's end, and falls through to the error.
    if (!connection && !notFound && m_loadAttempt <= 2) {
        const double delay = retryDelays[m_loadAttempt];
        ++m_loadAttempt;
        QPointer<RecordingDetailLoader> self(this);
        Scheduler::shared().schedule(
                delay,
                [self, modelId] {
                    if (!self || self->m_activeModel != modelId)
                        return;
                    self->m_isLoading = true;
                    self->load();
                },
                this);
        // Leaves without a signal or clearing m_isLoading, so a load in progress still counts as
        // loading during the wait and showsError() stays false.
        return;
    }
    m_isLoading = false;
    m_recording = nullptr;
    Q_EMIT stateChanged();
}

} // namespace murvane::RecordingDetail
