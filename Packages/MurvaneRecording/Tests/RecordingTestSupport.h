// Fakes and a fixture for the session tests: a scripted uploader, a delegate that writes down what
// it hears, the fake clock with the manual scheduler, and chunks made of real files.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneRecording/RecordingSession.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <MurvaneTestSupport/Printers.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test {

// Lets tests run a RecordingSession against scripted answers and a clock they move by hand.
// SessionTest puts its clock, scheduler and preferences in place through scoped members and builds
// sessions that share one uploader and one delegate. The uploader answers inside the call from
// handlers a test can replace, and the delegate writes down what the session reports. A test sets
// handlers, calls makeSession, moves time with advance or pump, and then compares the two logs.
// Sessions are remembered weakly so that the fixture can wait for their workers before its own
// members go.
inline CommonError backendError(const QString &text)
{
    return CommonError(Log::message(text), {.domain = Log::Domain::api});
}

// By default the result has an id and an upload link but no full-audio link; passing nullopt as
// link stages a backend that gave none.
inline ServerRecordingResult createdResult(const QString &id = QStringLiteral("rec-1"),
                                           std::optional<QUrl> link = QUrl(QStringLiteral("https://upload.test/chunks?sig=secret")),
                                           std::optional<QUrl> fullLink = std::nullopt)
{
    return {{}, id, std::move(link), std::move(fullLink)};
}

// One AAC frame at the recording rate: how closely a stated length must match the audio.
inline constexpr double kOneEncoderFrame = 1024.0 / 44100;

// Runs the event loop (real time) until the condition holds; false when the hang guard ends it.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return waitUntil(condition, timeoutMs);
}

// The completion runs before the call returns, so a session may make its next call from inside the
// previous one. The lists have no lock, so calls must come from one thread at a time.
class FakeUploader final : public RecordingUploader
{
public:
    // The call number starts at 0, so a handler that fails for call == 0 fails the first attempt
    // and lets the retry through.
    std::function<Result<ServerRecordingResult>(int call)> onCreate = [](int) { return createdResult(); };
    // Gets the whole request instead of a number, so a test can fail a chosen chunk; the default
    // echoes the recording id and gives no new links.
    std::function<Result<ServerRecordingResult>(const ChunkUploadRequest &)> onChunk = [](const ChunkUploadRequest &r) {
        return Result<ServerRecordingResult>(ServerRecordingResult{{}, r.recordingId, std::nullopt, std::nullopt});
    };
    std::function<Result<ServerRecordingResult>(int call)> onMedia = [](int) {
        return Result<ServerRecordingResult>(ServerRecordingResult{});
    };
    std::function<Result<void>(int call)> onDirect = [](int) { return Result<void>(); };
    // A default-made expected of void holds success, so this confirms.
    std::function<tl::expected<void, FullAudioConfirmFailure>(int call)> onConfirm = [](int) {
        return tl::expected<void, FullAudioConfirmFailure>();
    };

    int createCalls = 0;
    QList<ChunkUploadRequest> chunkRequests;
    QList<std::pair<QUrl, double>> mediaCalls;
    QList<QUrl> directCalls;
    QList<std::pair<QString, double>> confirmCalls;
    QList<ClientTranscriptionEngine> createEngines;
    // The order of every call: "create", "chunk 0", "media", "put", "confirm".
    QStringList calls;

    void createRecording(const QString &, const std::optional<QByteArray> &, ClientTranscriptionEngine engine,
                         const QString &, Completion<ServerRecordingResult> completion) override
    {
        // Logged before the handler and completion run; otherwise a follow-up call made from the
        // completion would be listed ahead of this one.
        calls.append(QStringLiteral("create"));
        createEngines.append(engine);
        completion(onCreate(createCalls++));
    }
    void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) override
    {
        // The index comes from the request, so a retried chunk shows up as the same entry twice.
        calls.append(QStringLiteral("chunk %1").arg(request.chunk.index));
        chunkRequests.append(request);
        completion(onChunk(request));
    }
    void uploadMedia(const QUrl &url, const QString &, double duration, const QString &,
                     Completion<ServerRecordingResult> completion) override
    {
        calls.append(QStringLiteral("media"));
        mediaCalls.append({url, duration});
        // The call is already in the list, so the first one passes 1 - 1 = 0, the same numbering
        // as for creates.
        completion(onMedia(int(mediaCalls.size()) - 1));
    }
    void uploadFullAudioDirect(const QUrl &url, const QString &, const QString &, Completion<void> completion) override
    {
        calls.append(QStringLiteral("put"));
        directCalls.append(url);
        completion(onDirect(int(directCalls.size()) - 1));
    }
    void confirmFullAudioUpload(const QString &recordingId, double duration, ConfirmCompletion completion) override
    {
        calls.append(QStringLiteral("confirm"));
        confirmCalls.append({recordingId, duration});
        completion(onConfirm(int(confirmCalls.size()) - 1));
    }
};

// Silent chunks are reported on the capturer's delivery thread: the record is locked.
class FakeDelegate : public RecordingSessionDelegate
{
public:
    // Mutable so that the const count() can lock it.
    mutable std::mutex mutex;
    QStringList events;
    QList<RecordingSessionError> errors;
    QList<PendingMediaUpload> pendingUploads;
    QList<ServerRecordingResult> results;

    void sessionDidChangeState(RecordingSession &, RecordingState state) override
    {
        record(QStringLiteral("state ") + rawValue(state));
    }
    void sessionDidStartWithSessionId(RecordingSession &, const QUuid &) override { record(QStringLiteral("started")); }
    void sessionDidStopRecording(RecordingSession &) override { record(QStringLiteral("stopped")); }
    void sessionDidReceiveServerResult(RecordingSession &, const ServerRecordingResult &result) override
    {
        // record() takes the mutex itself and must return before the lock below: std::mutex is not
        // recursive, so holding it across this call would lock it twice on one thread.
        record(QStringLiteral("result"));
        std::lock_guard lock(mutex);
        results.append(result);
    }
    void sessionDidFinishAllUploads(RecordingSession &, const QString &id) override
    {
        record(QStringLiteral("finished ") + id);
    }
    void sessionDidFailToUploadAudio(RecordingSession &, const QString &id) override
    {
        record(QStringLiteral("upload failed ") + id);
    }
    void sessionDidEndWithoutRecording(RecordingSession &) override { record(QStringLiteral("ended without recording")); }
    void sessionDidFailWithError(RecordingSession &, const RecordingSessionError &error) override
    {
        // The kind is logged as its enum number, so reordering that enum changes the expected
        // texts.
        record(QStringLiteral("error %1").arg(int(error.kind)));
        std::lock_guard lock(mutex);
        errors.append(error);
    }
    void sessionDidDetectBrokenAudio(RecordingSession &) override { record(QStringLiteral("broken")); }
    void sessionDidDetectSilentAudio(RecordingSession &) override { record(QStringLiteral("silent")); }
    void sessionDidRecoverFromSilentAudio(RecordingSession &) override { record(QStringLiteral("recovered")); }
    void sessionDidPreparePendingMediaUpload(RecordingSession &, const PendingMediaUpload &upload) override
    {
        record(QStringLiteral("pending"));
        std::lock_guard lock(mutex);
        pendingUploads.append(upload);
    }
    void sessionDidCompleteMediaUpload(RecordingSession &, const QString &id) override
    {
        record(QStringLiteral("media done ") + id);
    }
    void sessionDidFailToStartDeletingRecording(RecordingSession &, const QString &id) override
    {
        record(QStringLiteral("delete ") + id);
    }

    // Compares whole strings: "finished" does not match "finished rec-1", so the id has to be
    // given too.
    int count(const QString &event) const
    {
        std::lock_guard lock(mutex);
        return int(events.count(event));
    }
    void record(const QString &event)
    {
        std::lock_guard lock(mutex);
        events.append(event);
    }
};

class SessionTest : public ::testing::Test
{
public:
    SessionTest()
        : m_clock(clock)
        , m_scheduler(scheduler)
        , m_preferences(preferences)
    {
    }
    // A session's workers (a stop on its own queue, a capturer's thread) may still hold it when a
    // test ends: each is let go here, last, on this thread, once those have, so that nothing of it
    // runs on after the clock and scheduler it logs through are gone.
    ~SessionTest() override
    {
        // The pointers are weak, so a session that the test has already let go is gone by now and
        // is skipped.
        for (const std::weak_ptr<RecordingSession> &made : m_made) {
            std::shared_ptr<RecordingSession> session = made.lock();
            if (!session)
                continue;
            // A count of 1 means that the local pointer is the last owner, so the reset destroys
            // the session on this thread. If the wait times out, the reset merely gives up this
            // share.
            waitFor([&] { return session.use_count() == 1; });
            session.reset();
        }
        // Delivers what the sessions left queued while the fixture's members still exist.
        pump();
    }

    // Runs queued main-thread work and work due now until nothing is left.
    void pump()
    {
        // One round can queue work for the next, such as a timer that posts an event. The count is
        // fixed, so a chain longer than 20 rounds goes on at the next pump.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
            scheduler.runPending();
        }
    }
    void advance(double seconds)
    {
        // In steps, so main-thread hops between timers run in between.
        const int steps = std::max(1, int(std::ceil(seconds / 0.25)));
        // advance(1) makes 4 steps of 0.25 s, and advance(0.3) makes 2 of 0.15 s because ceil(1.2)
        // is 2. advance(0) still makes one step of zero length and pumps.
        for (int i = 0; i < steps; ++i) {
            scheduler.advance(seconds / steps);
            pump();
        }
    }

    std::shared_ptr<RecordingSession> makeSession(RecordingSessionConfig config = {},
                                                  const std::function<void(RecordingSession::Options &)> &adjust = {})
    {
        RecordingSession::Options options;
        // The defaults are filled in first, so adjust can replace any of them before the session
        // is created.
        options.delegate = delegate;
        options.uploader = uploader;
        options.config = config;
        if (adjust)
            adjust(options);
        auto session = RecordingSession::create(std::move(options));
        m_made.push_back(session);
        // Work that creation queued has had its turn before the test sees the session.
        pump();
        return session;
    }

    // A chunk whose files (in the session's folder) hold the given numbers of bytes; -1: no file.
    static RecordedChunk makeChunk(RecordingSession &session, int index, qint64 micBytes, qint64 loopbackBytes,
                                   bool isFinal = false, double duration = 45)
    {
        RecordedChunk chunk;
        chunk.index = index;
        chunk.duration = duration;
        chunk.isFinal = isFinal;
        // Supposes that the earlier chunks had the same length: chunk 2 at 45 s starts at 90 s.
        chunk.chunkStartOffset = index * duration;
        // Adding the index keeps the timestamps distinct and in chunk order.
        chunk.timestamp = 1.7e12 + index;
        const auto file = [&](const char *prefix, qint64 bytes) -> std::optional<RecordedChunk::File> {
            // A negative size leaves the file out, whereas 0 still creates an empty file and a
            // File entry with no data.
            if (bytes < 0)
                return std::nullopt;
            // The name comes from prefix and index, as in mic_0.m4a, so making the same chunk
            // again in one session overwrites its files.
            const QString path = QDir(session.currentRecordingDirectory()).filePath(QStringLiteral("%1%2.m4a").arg(prefix).arg(index));
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            const QByteArray data(bytes, 'a');
            out.write(data);
            // The QFile closes as the lambda returns, so the bytes are on disk by the time the
            // chunk is used, and the entry carries the same bytes in memory.
            return RecordedChunk::File{QUrl::fromLocalFile(path), data};
        };
        chunk.microphone = file("mic_", micBytes);
        chunk.loopback = file("system_", loopbackBytes);
        return chunk;
    }

    // These three must stay above the scoped members built from them. Members are made in
    // declaration order and destroyed in reverse, so the scoped ones go first.
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    MemoryPreferencesStore preferences;
    // Shared by the sessions of one test, so with two sessions their calls land in the same lists.
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<FakeDelegate> delegate = std::make_shared<FakeDelegate>();

private:
    ScopedClock m_clock;
    ScopedScheduler m_scheduler;
    ScopedPreferences m_preferences;
    std::vector<std::weak_ptr<RecordingSession>> m_made;
};

} // namespace murvane::test
