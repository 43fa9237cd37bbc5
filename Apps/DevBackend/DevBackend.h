// The development backend: the endpoints the client calls, answered from a SQLite file seeded with
// a sample workspace (Seed/*.json) on first use. Loopback only. The handlers live in one file per
// area (recordings, notes, chat, calendar, library, account and connectors); this class holds what
// they share: the store, the router, the tokens, the knobs for trying errors, and the recording
// documents that several areas change.
#pragma once

#include "Router.h"
#include "Store.h"

#include "MurvaneTestSupport/HttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace murvane::dev {

class SampleAudio;

// "--fail METHOD:PATH-PREFIX=N" answers the first N matching requests with a server error;
// "--drop METHOD:PATH-PREFIX=N" closes the connection of the first N without an answer (a
// dropped network); "--slow METHOD:PATH-PREFIX=MS" answers every matching request MS
// milliseconds late. "*" is any method; the prefix is the path below "/api/", in which a "*"
// segment is any one segment ("POST:recording/*/transcription/import=1").
struct Knob
{
    QByteArray method;
    QString pathPrefix;
    int value = 0;

    static std::optional<Knob> parse(const QString &text);
    bool matches(const QByteArray &requestMethod, const QString &path) const;
};

class DevBackend
{
public:
    // Bodies above these sizes are refused (413) before anything is stored.
    static constexpr qsizetype maxJsonBodyBytes = 4 * 1024 * 1024;
    static constexpr qsizetype maxUploadBytes = 512 * 1024 * 1024;

    DevBackend();
    ~DevBackend();

    // Opens (and on first use seeds) the database; false with a message when it cannot.
    bool open(const QString &databasePath, QString *error);
    // The loopback server; its port is free and chosen at start.
    bool listen(QString *error);

    QUrl apiBaseURL() const;
    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    // The sample user's e-mail sign-in password, made at seeding (it is in the ready file).
    QString password() const { return m_store.setting(QStringLiteral("password")); }
    // The link the web sign-in ends with, for the sample user.
    QUrl authLink(const QString &scheme, const QString &method = QStringLiteral("email")) const;
    // The scheme of the link that the provider's sign-in page ("sign-in/oauth2/<provider>") sends
    // the browser on to.
    void setLinkScheme(const QString &scheme) { m_linkScheme = scheme; }
    QString linkScheme() const { return m_linkScheme; }
    // The next `count` chunk uploads are answered with a server error, as a backend in trouble
    // answers them (for trying the client's retries); they are not kept.
    void setFailingChunkUploads(int count) { m_failingChunkUploads = count; }
    void addFailure(const Knob &knob) { m_failures.append(knob); }
    void addSlowness(const Knob &knob) { m_slowness.append(knob); }
    void addDrop(const Knob &knob) { m_drops.append(knob); }
    // Seconds a recorded or reanalysed recording stays in processing (tests shorten it).
    void setProcessingSeconds(double seconds) { m_processingSeconds = seconds; }
    // Which onboarding the flags of the run pick: the film (on, the default) or the step-by-step flow.
    void setJourneyOnboarding(bool on) { m_journeyOnboarding = on; }
    bool journeyOnboarding() const { return m_journeyOnboarding; }
    // The latest version the flags name (none when empty: no update is offered). Set before serving.
    void setOfferedUpdate(const QString &version) { m_offeredUpdate = version; }
    const QString &offeredUpdate() const { return m_offeredUpdate; }
    // Where the synthesised meeting audio is kept (beside the database).
    QString audioFolder() const;
    // Synthesises every seeded meeting's audio on a thread of its own (the first audio request of
    // a meeting that is not ready yet makes it at once).
    void synthesiseAudioInBackground();

    test::HttpReply answer(const test::HttpRequest &request);

    // ---- What the areas share ------------------------------------------------------------------
    Store &store() { return m_store; }
    QDateTime now() const { return QDateTime::currentDateTimeUtc(); }
    QUrl serverUrl(const QString &path) const;
    // The recording as stored, or made from its preview for the list-only recordings.
    std::optional<QJsonObject> recording(const QString &id);
    // Stores the recording (its version one up when `bump`) and mirrors it into its preview.
    QJsonObject saveRecording(QJsonObject recording, bool bump = true);
    bool removeRecording(const QString &id);
    // Adds a note block by the user to the recording's notes; the block as stored.
    QJsonObject addNote(QJsonObject recording, const QString &text);
    // The recordings of a deleted folder are in no folder from then on.
    void clearFolder(const QString &folderId);
    // The recording as the client receives it: links made for this run's address.
    QJsonObject present(QJsonObject recording) const;
    // Counts a read of the recordings; those due settle (done, failed, or their transcript made
    // from the chunks they carried).
    void settle(const QStringList &ids);
    // Puts the recording in processing for a while (a few reads and `processingSeconds`).
    void startProcessing(QJsonObject recording, const QString &outcome, int reads = 2);
    QByteArray audioFile(const QString &recordingId, QString *error);
    QString audioPathFor(const QString &recordingId) const;
    QString mediaKey() const { return m_mediaKey; }
    int takeFailingChunkUpload();
    void addRoutes(const QByteArray &method, const QString &pattern, Handler handler,
                   Router::Access access = Router::Access::token, Router::Body body = Router::Body::json)
    {
        m_router.add(method, pattern, std::move(handler), access, body);
    }
    void setAccessToken(const QString &token);
    const Router &router() const { return m_router; }

private:
    bool isAuthorized(const test::HttpRequest &request) const;
    void finishSettling(const QString &id, const QString &outcome);

    Store m_store;
    Router m_router;
    std::unique_ptr<test::HttpServer> m_server;
    std::unique_ptr<SampleAudio> m_audio;
    QString m_accessToken;
    QString m_refreshToken;
    QString m_mediaKey;
    QString m_linkScheme = QStringLiteral("murvane");
    std::atomic<int> m_failingChunkUploads{0};
    QList<Knob> m_failures;
    QList<Knob> m_slowness;
    QList<Knob> m_drops;
    double m_processingSeconds = 4;
    std::atomic<bool> m_journeyOnboarding{true};
    QString m_offeredUpdate;
};

// The backend's envelopes: every answer carries its value under "data", every failure its
// "error" object.
test::HttpReply errorReply(int status, int code, const QString &error, const QString &message = {});
test::HttpReply dataReply(const QByteArray &json);
test::HttpReply dataReply(const QJsonValue &value);
test::HttpReply notFound(const QString &what);
test::HttpReply badRequest(const QString &message);
QByteArray compact(const QJsonValue &value);
QString isoDate(const QDateTime &time);
QString randomToken();
QString newId(const QString &prefix);

// The areas' routes.
void addAccountRoutes(DevBackend &backend);
void addRecordingRoutes(DevBackend &backend);
void addNotesRoutes(DevBackend &backend);
void addChatRoutes(DevBackend &backend);
void addCalendarRoutes(DevBackend &backend);
void addLibraryRoutes(DevBackend &backend);
// The remote client settings (the analytics service's flags) of the development run.
void addSettingsRoutes(DevBackend &backend);

} // namespace murvane::dev
