// Rescuing the audio of recordings that were interrupted before they finished.
#include "Murvane/RecordingControl/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace murvane::Recordings {

namespace {

// The file opens as audio and holds at least one frame.
bool recoveryHasAudio(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        AudioDecodeOptions options;
        bool any = false;
        decodeAudioBlocks(path, options, [&any](const AudioDecodeBlock &block) { any = any || block.frames > 0; });
        return any;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void Model::recoverInterruptedSessionsIfNeeded()
{
    const QList<InterruptedSessionMarker> markers = loadInterruptedSessionMarkers();
    if (markers.isEmpty())
        return;
    // Markers of recordings running now are written back: if one of them is killed later, the next
    // start still rescues it. Every other marker is tried once.
    QList<InterruptedSessionMarker> running;
    QList<InterruptedSessionMarker> interrupted;
    for (const InterruptedSessionMarker &marker : markers) {
        const bool live = std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(),
                                      [&](const std::shared_ptr<RecordingSession> &session) {
                                          return session->recordingId() == marker.recordingId;
                                      });
        if (live)
            running.append(marker);
        else if (!recordingsToRemove().contains(marker.recordingId))
            interrupted.append(marker);
    }
    saveInterruptedSessionMarkers(running);
    if (interrupted.isEmpty())
        return;
    const bool keepLocally = [] {
        const QVariant value = PreferencesStore::standard().value(QStringLiteral("recordings_saveMeetingsLocally"));
        return value.typeId() == QMetaType::Bool ? value.toBool() : true;
    }();
    QPointer<Model> self(this);
    // File checks and copies of large files run on a worker; the outcome comes back to the main thread.
    static_cast<void>(QtConcurrent::run([self, interrupted, keepLocally] {
        QStringList recovered;
        for (const InterruptedSessionMarker &marker : interrupted) {
            if (!RecordingDirectories::isSafePathComponent(marker.recordingId))
                continue;
            if (RecordingDirectories::durableAudioCopy(marker.recordingId))
                continue;
            if (!recoveryHasAudio(marker.fullAudioPath)) {
                Log::warning(Log::message("Interrupted-session recovery: no readable audio for ", marker.recordingId,
                                          " at ", Log::redactUsername(marker.fullAudioPath)),
                             {.domain = Log::Domain::recording});
                continue;
            }
            const bool written = RecordingDirectories::writeDurableAudioCopy(marker.recordingId, marker.fullAudioPath);
            if (written && keepLocally) {
                if (const std::optional<QString> folder = LocalFolderCopy::resolveLocalRecordingsFolder()) {
                    const QFileInfo info(marker.fullAudioPath);
                    const QDateTime date = info.birthTime().isValid() ? info.birthTime() : marker.startedAt;
                    static_cast<void>(LocalFolderCopy::copy(marker.fullAudioPath, *folder, date, std::nullopt));
                }
            }
            Log::info(Log::message("Interrupted-session recovery for ", marker.recordingId,
                                   ": durable copy written = ", written ? "true" : "false"),
                      {.domain = Log::Domain::recording});
            if (written)
                recovered.append(marker.recordingId);
        }
        DispatchQueue::runOnMain([self, recovered] {
            if (self)
                Q_EMIT self->interruptedSessionsRecovered(recovered);
        });
    }));
}

} // namespace murvane::Recordings
