// Pending full-audio upload records, and the records of recordings waiting for their create, as the
// preferences hold them: any stored bytes give records or none, never a failure, and a record that
// is saved again reads back as itself, so a restart that takes up the upload sends the same file,
// link and duration, and a create the same type, metadata and audio.
#include "FuzzSupport.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/UploadRecords.h"

#include <cmath>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    MemoryPreferencesStore store;
    store.setValue(PendingMediaUploadStore::key, fuzz::bytes(data, size));
    PendingMediaUploadStore records(store);
    const QList<PendingMediaUpload> read = records.records();
    for (const PendingMediaUpload &record : read) {
        MemoryPreferencesStore again;
        PendingMediaUploadStore saved(again);
        saved.save(record);
        const std::optional<PendingMediaUpload> back = saved.record(record.recordingId);
        if (!record.encode())
            continue; // a record that cannot be written is dropped, as save() documents
        fuzz::check(back.has_value(), "a saved record reads back", record.recordingId);
        // Links compare as the store writes them (and as a request sends them): QUrl's own comparison
        // tells "#" in a fragment from its encoded form, which read back the same.
        const auto written = [](const std::optional<QUrl> &url) {
            return url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt;
        };
        fuzz::check(written(back->uploadMediaLink) == written(record.uploadMediaLink)
                            && written(back->directUploadLink) == written(record.directUploadLink),
                    "the links read back", record.uploadMediaLink.toString());
        fuzz::check(back->audioFilePath == record.audioFilePath && back->contentType == record.contentType,
                    "the file and type read back", record.audioFilePath);
        fuzz::check(back->duration == record.duration, "the duration reads back", QString::number(record.duration));
        fuzz::check(back->createdAt == record.createdAt, "the creation time reads back",
                    record.createdAt.toString(Qt::ISODateWithMs) + QStringLiteral(" / ")
                            + back->createdAt.toString(Qt::ISODateWithMs));
    }

    store.setValue(PendingRecordingCreateStore::key, fuzz::bytes(data, size));
    for (const PendingRecordingCreate &record : PendingRecordingCreateStore(store).records()) {
        if (!record.encode())
            continue;
        MemoryPreferencesStore again;
        PendingRecordingCreateStore saved(again);
        saved.save(record);
        const std::optional<PendingRecordingCreate> back = saved.record(record.sessionId);
        fuzz::check(back.has_value(), "a saved create reads back", record.sessionId);
        fuzz::check(*back == record, "the create reads back as itself",
                    record.sessionId + QStringLiteral(" ") + record.audioFilePath);
    }
    return 0;
}
