// Shared set-up of the recordings model tests: a signed-in backend client pointed at a loopback
// server, in-memory preferences, backend recordings and previews made to order, and a toast
// presenter that records what it was asked to show.
#pragma once

#include "Murvane/Recordings/RecordingFollowUps.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSessionConfig.h"
#include "MurvaneRecording/RecordingSessionDelegate.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/Printers.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test {

// Runs the event loop until the condition holds; the hang guard only stops a broken test.
// Error reports sent to a server on 127.0.0.1 while it lives: the error-report sink is set up for
// its address and torn down again at the end.
class LoopbackErrorReports
{
public:
    LoopbackErrorReports()
    {
        server.on("POST", "/api/9/store", HttpReply::empty(200));
        Log::setUp(Log::SentryConfiguration(QStringLiteral("http://key@127.0.0.1:%1/api/9/store").arg(server.port()),
                                            QStringLiteral("1.0 (1)"), {QStringLiteral("u1"), QStringLiteral("ana"), {}}));
    }
    ~LoopbackErrorReports()
    {
        Log::testing::resetErrorReporting();
        // A breadcrumb a worker thread was still adding (the capture's last file closing logs
        // through FFmpeg) has ended before the client goes: the client's lock orders the two.
        (void)client.isStarted();
    }
    LoopbackErrorReports(const LoopbackErrorReports &) = delete;
    LoopbackErrorReports &operator=(const LoopbackErrorReports &) = delete;

    // The breadcrumbs that a report carries now, read off a report the test sends itself.
    QJsonArray breadcrumbs()
    {
        const int before = int(server.requests().size());
        client.capture(errorreport::Event());
        if (!server.waitForRequests(before + 1, 10000))
            return {};
        return QJsonDocument::fromJson(server.requests().last().body)
                .object()[QStringLiteral("breadcrumbs")]
                .toObject()[QStringLiteral("values")]
                .toArray();
    }

    // The first report sent so far whose message starts with the text.
    std::optional<QJsonObject> reportStartingWith(const QString &text) const
    {
        for (const HttpRequest &request : server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString().startsWith(text))
                return report;
        }
        return std::nullopt;
    }

    HttpServer server;
    errorreport::ErrorReportClient client;

private:
    errorreport::ScopedErrorReportClient m_scoped{client};
};

inline bool recordingsWaitUntil(const std::function<bool()> &condition, int capMs = 20000)
{
    return waitUntil(condition, capMs);
}

// Lets queued main-thread work run (a few turns of the event loop).
inline void recordingsDrainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// What the model hands to the progress follow-ups and the copilot, in the order it does.
class RecordingsFollowUpLog final : public Recordings::ProgressFollowUps, public Recordings::CopilotRecordingAdopter
{
public:
    void applyFetchedProgress(const QString &recordingId,
                              const Authorized::MurvaneRecording::RecordingProgress &) override
    {
        events.append(QStringLiteral("progress:") + recordingId);
    }
    void pollRecentlyUploaded(const QString &recordingId, double interval) override
    {
        events.append(QStringLiteral("recent:%1:%2").arg(recordingId).arg(interval));
    }
    void pollReconciling(const QString &recordingId, int attempt, double interval) override
    {
        events.append(QStringLiteral("reconcile:%1:%2:%3").arg(recordingId).arg(attempt).arg(interval));
    }
    void adoptRecordingIfCurrent(const MurvaneModelsUI::Recording &recording) override
    {
        events.append(QStringLiteral("copilot:") + recording.title());
    }

    QStringList events;
};

struct RecordedToast
{
    Recordings::ToastStyle style;
    QString title;
    std::optional<QString> message;
    std::optional<Recordings::ToastAction> primaryAction;
    std::optional<Recordings::ToastAction> secondaryAction;
    // The failure's error, when the toast was given one.
    std::optional<QString> error;
};

class RecordingToastPresenter final : public Recordings::ToastPresenter
{
public:
    class Handle final : public Recordings::Toast
    {
    public:
        Handle(RecordingToastPresenter *owner, int index)
            : m_owner(owner)
            , m_index(index)
        {
        }
        void updateToSuccess(const QString &title, const std::optional<QString> &message) override
        {
            m_owner->toasts[m_index] = {Recordings::ToastStyle::success, title, message};
        }
        void updateToFailure(const QString &title, const std::optional<QString> &message) override
        {
            m_owner->toasts[m_index] = {Recordings::ToastStyle::failure, title, message};
        }
        void updateToSuccess(const QString &title, const std::optional<QString> &message,
                             Recordings::ToastAction primary, std::optional<Recordings::ToastAction> secondary) override
        {
            m_owner->toasts[m_index] = {Recordings::ToastStyle::success, title, message, std::move(primary),
                                        std::move(secondary)};
        }
        void updateToFailure(const QString &title, const std::optional<QString> &message,
                             const CommonError &error) override
        {
            m_owner->toasts[m_index]
                    = {Recordings::ToastStyle::failure, title, message, std::nullopt, std::nullopt, error.fullDescription()};
        }
        void close() override {}

    private:
        RecordingToastPresenter *m_owner;
        int m_index;
    };

    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle style, const QString &title,
                                                 const std::optional<QString> &message) override
    {
        toasts.append({style, title, message});
        return std::make_shared<Handle>(this, int(toasts.size()) - 1);
    }
    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle style, const QString &title,
                                                 const std::optional<QString> &message,
                                                 Recordings::ToastAction primaryAction) override
    {
        toasts.append({style, title, message, std::move(primaryAction)});
        return std::make_shared<Handle>(this, int(toasts.size()) - 1);
    }
    std::shared_ptr<Recordings::Toast> presentFailureToast(const std::exception &error, const QString &title,
                                                           const std::optional<QString> &customMessage) override
    {
        toasts.append(
                {Recordings::ToastStyle::failure, title, customMessage.value_or(QString::fromUtf8(error.what()))});
        return std::make_shared<Handle>(this, int(toasts.size()) - 1);
    }

    QList<RecordedToast> toasts;
};

// The sessions of the tests that record the speaking microphone: 4 s chunks, no voice processing,
// no loopback.
inline void speakingMicrophoneConfig(RecordingSessionConfig &config)
{
    config.chunkDuration = 4;
    config.micVoiceProcessing = false;
    config.loopbackEnabled = false;
}

// The same end to end, with quick chunk retries and US English.
inline void endToEndRecordingConfig(RecordingSessionConfig &config)
{
    speakingMicrophoneConfig(config);
    config.chunkUploadRetryDelay = 0.2;
    config.transcriptionLanguage = QStringLiteral("en-US");
}

inline Authorized::MurvaneRecording::StageState recordingsStage(Authorized::MurvaneRecording::StageStatus status,
                                                                qint64 pct)
{
    Authorized::MurvaneRecording::StageState state;
    state.status = status;
    state.pct = pct;
    return state;
}

inline Authorized::MurvaneRecording::RecordingProgress recordingsProgress(Authorized::MurvaneRecording::StageStatus r,
                                                                          Authorized::MurvaneRecording::StageStatus t,
                                                                          Authorized::MurvaneRecording::StageStatus s,
                                                                          qint64 pct = 0)
{
    return {recordingsStage(r, pct), recordingsStage(t, pct), recordingsStage(s, pct)};
}

inline Authorized::MurvaneRecording::RecordingProgress recordingsDone()
{
    using S = Authorized::MurvaneRecording::StageStatus;
    return recordingsProgress(S::completed, S::completed, S::completed, 100);
}

inline Authorized::MurvaneRecording makeServerRecording(const QString &id, const QDateTime &time, int version = 1)
{
    Authorized::MurvaneRecording recording;
    recording.id = id;
    recording.version = version;
    recording.time = time;
    recording.progress = recordingsDone();
    recording.title = QStringLiteral("Meeting ") + id;
    return recording;
}

inline QByteArray recordingsEnvelope(const QJsonValue &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("data"), value);
    if (value.isArray())
        return QJsonDocument(QJsonObject{{QStringLiteral("data"), value.toArray()}}).toJson(QJsonDocument::Compact);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The backend's answer to a recording's create: the recording with its chunk and full-audio
// upload links on the test server.
inline HttpReply createdRecordingReply(const HttpServer &server, const QString &id, int version = 1)
{
    Authorized::MurvaneRecording recording = makeServerRecording(id, QDateTime::currentDateTimeUtc(), version);
    recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk")).toString();
    recording.uploadFullAudioLink = server.url(QStringLiteral("/upload/full")).toString();
    return HttpReply::json(200, recordingsEnvelope(recording.encode()));
}

inline QJsonObject previewJson(const QString &id, const QDateTime &time, int version = 1,
                               const QString &title = QString())
{
    Authorized::MurvaneRecording recording = makeServerRecording(id, time, version);
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODate));
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("progress"), recording.progress.encode());
    object.insert(QStringLiteral("duration"), 60.0);
    object.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Meeting ") + id : title);
    return object;
}

// Lets time run (half a second of the fake clock per turn of the event loop) until the condition
// holds: polls' waits and the network client's own retries come due as they would.
inline bool recordingsRunUntil(ManualScheduler &scheduler, const std::function<bool()> &condition)
{
    return recordingsWaitUntil([&] {
        if (condition())
            return true;
        scheduler.advance(0.5);
        return condition();
    });
}

// A finished recording whose notes hold one block.
inline Authorized::MurvaneRecording recordingWithNoteBlock(const QString &id, const QDateTime &time, int version = 2)
{
    Authorized::MurvaneRecording recording = makeServerRecording(id, time, version);
    Authorized::MurvaneAnalysis::Block block;
    block.id = QStringLiteral("b1");
    block.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    block.content.value = Authorized::MurvaneAnalysis::Content::Note{{QStringLiteral("Notes"), std::nullopt,
                                                                      std::nullopt, std::nullopt}};
    recording.summary = Authorized::MurvaneRecording::Summary{{block}};
    return recording;
}

inline QByteArray errorBody(int code, const QString &error, const QString &message = QString())
{
    QJsonObject inner{{QStringLiteral("code"), code}, {QStringLiteral("error"), error}};
    if (!message.isEmpty())
        inner.insert(QStringLiteral("message"), message);
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), inner}}).toJson(QJsonDocument::Compact);
}

// The files of a folder, by absolute path.
inline QStringList recordingsFilesIn(const QString &folder)
{
    QStringList files;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        files.append(entry.absoluteFilePath());
    return files;
}

// The local recordings folder of the suite's home.
inline QString recordingsLocalFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("Murvane Recordings"));
}

// A signed-in client against the loopback server, with the model under test.
// A session's uploader that never answers: for sessions a test creates and does not record with.
class QuietRecordingUploader final : public RecordingUploader
{
public:
    void createRecording(const QString &, const std::optional<QByteArray> &, ClientTranscriptionEngine, const QString &,
                         Completion<ServerRecordingResult>) override
    {
    }
    void uploadChunk(const ChunkUploadRequest &, Completion<ServerRecordingResult>) override {}
    void uploadMedia(const QUrl &, const QString &, double, const QString &, Completion<ServerRecordingResult>) override
    {
    }
    void uploadFullAudioDirect(const QUrl &, const QString &, const QString &, Completion<void>) override {}
    void confirmFullAudioUpload(const QString &, double, ConfirmCompletion) override {}
};

class RecordingsBackendTest : public ::testing::Test
{
public:
    RecordingsBackendTest()
        : m_preferences(store)
        , m_activity(activity)
        , m_durableFolder(RecordingDirectories::durableAudioDirectory().value_or(QString()))
        , m_copiesBefore(recordingsFilesIn(m_durableFolder) + recordingsFilesIn(recordingsLocalFolder()))
    {
        store.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    }
    // The durable and local copies a test's recordings made go with it: a durable copy left under
    // a recording id reads to the next test of this process as audio saved at its stop, and a
    // local copy as one more file in the folder.
    ~RecordingsBackendTest() override
    {
        for (const QString &file : recordingsFilesIn(m_durableFolder) + recordingsFilesIn(recordingsLocalFolder())) {
            if (!m_copiesBefore.contains(file))
                QFile::remove(file);
        }
    }

    std::unique_ptr<Recordings::Model> makeModel(std::shared_ptr<DataStoreService> dataStore = nullptr,
                                                 std::shared_ptr<Recordings::ProgressFollowUps> followUps = nullptr)
    {
        return std::make_unique<Recordings::Model>(Recordings::Model::Options{
                .api = &client, .dataStore = std::move(dataStore), .toasts = toasts, .progressFollowUps = followUps});
    }

    MemoryPreferencesStore store;
    HttpServer server;
    FakeSystemActivity activity;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};

private:
    ScopedPreferences m_preferences;
    ScopedSystemActivity m_activity;
    QString m_durableFolder;
    QStringList m_copiesBefore;
};

} // namespace murvane::test

namespace murvane::test {

// The parts of a multipart request: part name -> bytes.
inline QMap<QString, QByteArray> multipartPartsOf(const HttpRequest &request)
{
    QMap<QString, QByteArray> parts;
    const QByteArray type = request.header("Content-Type");
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
    qsizetype at = 0;
    while ((at = request.body.indexOf(boundary, at)) >= 0) {
        at += boundary.size();
        const qsizetype headersEnd = request.body.indexOf("\r\n\r\n", at);
        const qsizetype next = request.body.indexOf(boundary, at);
        if (headersEnd < 0 || next < 0)
            break;
        const QByteArray headers = request.body.mid(at, headersEnd - at);
        const qsizetype nameAt = headers.indexOf("name=\"") + 6;
        const QString name = QString::fromUtf8(headers.mid(nameAt, headers.indexOf('"', nameAt) - nameAt));
        parts.insert(name, request.body.mid(headersEnd + 4, next - 2 - (headersEnd + 4)));
    }
    return parts;
}

// Seconds an uploaded audio body decodes to (through a file, as the decoder reads files); -1 when
// it does not decode.
inline double decodedSecondsOf(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.m4a"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    const DecodedAudio decoded = decodeAudioFile(path);
    return decoded.ok() ? decoded.seconds() : -1;
}

} // namespace murvane::test
