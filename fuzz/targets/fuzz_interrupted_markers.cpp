// Interrupted-session markers as the preferences hold them: any stored bytes give markers or
// none, never a failure, and markers that are saved again read back as themselves, so the next
// start rescues the same files of the same recordings.
#include "FuzzSupport.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    MemoryPreferencesStore store;
    ScopedPreferences scoped(store);
    store.setValue(Recordings::interruptedSessionsKey, fuzz::bytes(data, size));
    const QList<Recordings::InterruptedSessionMarker> read = Recordings::loadInterruptedSessionMarkers();
    Recordings::saveInterruptedSessionMarkers(read);
    const QList<Recordings::InterruptedSessionMarker> again = Recordings::loadInterruptedSessionMarkers();
    fuzz::check(again.size() == read.size(), "saved markers read back, all of them", QString::number(read.size()));
    const auto written = [](const std::optional<QUrl> &url) {
        return url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt;
    };
    for (qsizetype i = 0; i < read.size(); ++i) {
        const Recordings::InterruptedSessionMarker &before = read[i];
        const Recordings::InterruptedSessionMarker &after = again[i];
        fuzz::check(after.recordingId == before.recordingId && after.fullAudioPath == before.fullAudioPath
                            && after.sessionId == before.sessionId,
                    "a marker's recording, file and session read back", before.fullAudioPath);
        fuzz::check(written(after.uploadMediaLink) == written(before.uploadMediaLink)
                            && written(after.directUploadLink) == written(before.directUploadLink),
                    "a marker's links read back");
        fuzz::check(after.startedAt == before.startedAt || (!after.startedAt.isValid() && !before.startedAt.isValid()),
                    "a marker's start reads back", before.startedAt.toString(Qt::ISODateWithMs));
    }
    // Removing the markers of one session leaves the others.
    if (!read.isEmpty() && read.first().sessionId) {
        const QString session = *read.first().sessionId;
        Recordings::removeInterruptedSessionMarkerOfSession(session);
        for (const Recordings::InterruptedSessionMarker &left : Recordings::loadInterruptedSessionMarkers())
            fuzz::check(left.sessionId != session, "the session's markers are gone", session);
    }
    return 0;
}
