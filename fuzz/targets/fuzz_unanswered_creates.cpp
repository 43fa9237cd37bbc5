// The creates whose answer never came, as the preferences hold them (a JSON object of session id and
// the moment the first create was sent): any stored bytes give a moment or none for every session,
// never a failure; a create of another session that is sent and answered leaves every stored
// moment as it was, and its own record goes.
#include "FuzzSupport.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingCreates.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    MemoryPreferencesStore store;
    ScopedPreferences scoped(store);
    const QByteArray stored = fuzz::bytes(data, size);
    store.setValue(RecordingCreates::unansweredKey, stored);
    const QJsonObject object = QJsonDocument::fromJson(stored).object();

    // Every stored session has the moment read from it, or none.
    QMap<QString, std::optional<QDateTime>> before;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<QDateTime> lost = RecordingCreates::lostCreate(it.key());
        fuzz::check(!lost || lost->isValid(), "a lost create's moment is a valid time", it.key());
        fuzz::check(!lost || it.value().isDouble(), "only a number is a moment", it.key());
        before.insert(it.key(), lost);
    }

    // A session of this run, named as no stored one can be (its own number each time): its create
    // goes out and is answered.
    static int runs = 0;
    const QString session = QStringLiteral("\u0001fuzz session %1").arg(++runs);
    bool sent = false;
    bool answered = false;
    RecordingCreates::create(
            session, nullptr,
            [&](RecordingCreates::Completion completion) {
                sent = true;
                fuzz::check(RecordingCreates::lostCreate(session) == std::nullopt,
                            "a create on its way in this run is not a lost one");
                ServerRecordingResult result;
                result.recordingId = QStringLiteral("recording");
                completion(result);
            },
            [&](Result<ServerRecordingResult> result) { answered = result.has_value(); });
    fuzz::check(sent && answered, "the create goes out and its answer comes back");
    fuzz::check(RecordingCreates::lostCreate(session) == std::nullopt, "an answered create is no lost one");
    const QJsonObject after = QJsonDocument::fromJson(store.value(RecordingCreates::unansweredKey).toByteArray()).object();
    fuzz::check(!after.contains(session), "the answered create's record goes");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        fuzz::check(RecordingCreates::lostCreate(it.key()) == it.value(), "another session's lost create stays as it was",
                    it.key());
    return 0;
}
