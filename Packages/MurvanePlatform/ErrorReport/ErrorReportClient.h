// The error-report client: events, breadcrumbs and transactions sent as JSON over HTTP.
//
// The client keeps a scope (user, tags, contexts, the most recent breadcrumbs in a bounded ring)
// that rides with every captured event, runs the before-send and before-breadcrumb hooks and hands
// the JSON payload to its transport. With no project address (DSN) it keeps and sends nothing.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QNetworkAccessManager;

namespace murvane::errorreport {

enum class Level { debug, info, warning, error, fatal };
QString levelName(Level level);

struct Message
{
    QString formatted;
};

struct Mechanism
{
    QString type;
};

struct Frame
{
    std::optional<QString> package;
    std::optional<QString> function;
};

struct Stacktrace
{
    QList<Frame> frames;
};

struct Exception
{
    QString type;
    std::optional<QString> value;
    std::optional<Mechanism> mechanism;
    std::optional<Stacktrace> stacktrace;
};

struct Thread
{
    bool isMain = false;
    std::optional<Stacktrace> stacktrace;
};

struct Request
{
    std::optional<QString> url;
    std::optional<QString> queryString;
};

// The most of a file attachment that is sent.
inline constexpr qint64 maxAttachmentBytes = 20 * 1024 * 1024;

struct Attachment
{
    QString filename;
    QString contentType;
    QByteArray bytes; // data attachments
    QString path; // file attachments: read when the event is sent
};

struct Breadcrumb
{
    Level level = Level::info;
    QString category;
    std::optional<QString> message;
    QDateTime timestamp;
    QString type;
    std::optional<QVariantMap> data;
};

struct User
{
    QString userId;
    QString username;
    QVariantMap data;
};

struct Event
{
    QString eventId;
    Level level = Level::error;
    std::optional<Message> message;
    QDateTime timestamp;
    std::optional<QMap<QString, QString>> tags;
    std::optional<QStringList> fingerprint;
    std::optional<QVariantMap> extra;
    std::optional<QMap<QString, QVariantMap>> contexts;
    std::optional<Request> request;
    QList<Exception> exceptions;
    QList<Thread> threads;
    QList<Breadcrumb> breadcrumbs;
    std::optional<User> user;
    QString release;
};

// The JSON forms sent to the service.
QJsonObject toJson(const Event &event, const QList<Attachment> &attachments = {});
QJsonObject toJson(const Breadcrumb &breadcrumb);
QJsonValue jsonValue(const QVariant &value);

// Where payloads go.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual void send(const QJsonObject &payload) = 0;
};

// POSTs each payload as application/json to the endpoint from a worker thread of its own. The
// DSN's user-info part (the public key) travels in the header "X-Murvane-Report-Key", not the URL.
class HttpTransport final : public Transport
{
public:
    explicit HttpTransport(const QUrl &dsn);
    ~HttpTransport() override;
    void send(const QJsonObject &payload) override;
    QUrl endpoint() const { return m_endpoint; }

private:
    QUrl m_endpoint;
    QByteArray m_key;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

struct Options
{
    QString dsn;
    QString releaseName;
    int maxBreadcrumbs = 100;
    bool enableNetworkBreadcrumbs = true;
    bool enableNetworkTracking = false;
    double tracesSampleRate = 0;
    std::function<double()> tracesSampler;
    bool enableAppHangTracking = true;
    double appHangTimeoutInterval = 2.0;
    bool enableAsyncStacktraces = false;
    // Returning nothing drops the event.
    std::function<std::optional<Event>(Event)> beforeSend;
    std::function<std::optional<Breadcrumb>(Breadcrumb)> beforeBreadcrumb;
};

// A performance transaction; sent when finished (and sampled).
class Transaction
{
public:
    Transaction(QString name, QString operation, bool sampled);
    QString name() const { return m_name; }
    void setData(const QString &key, const QVariant &value);
    void setStartTimestamp(const QDateTime &start);
    void setEndTimestamp(const QDateTime &end);
    // Status names of distributed tracing: "ok", "cancelled", "aborted", "unknown_error",
    // "deadline_exceeded", "invalid_argument", "unauthenticated", "permission_denied", "not_found".
    void finish(const QString &status);
    // Sends the transaction; the end timestamp set after finishing is part of it.
    void send();
    QJsonObject toJson(const QString &release) const;

private:
    friend class ErrorReportClient;
    QString m_name;
    QString m_operation;
    bool m_sampled;
    QString m_status;
    QVariantMap m_data;
    QDateTime m_start;
    QDateTime m_end;
    std::function<void(const Transaction &)> m_sender;
    bool m_sent = false;
};

class ErrorReportClient
{
public:
    // Without a transport one is made at start from the DSN (HTTP); an empty or unusable DSN
    // leaves the client inert.
    explicit ErrorReportClient(std::shared_ptr<Transport> transport = {});
    virtual ~ErrorReportClient() = default;

    void start(Options options);
    bool isStarted() const;
    Options options() const;

    void capture(Event event, const QList<Attachment> &attachments = {});
    void addBreadcrumb(Breadcrumb breadcrumb);
    void setUser(std::optional<User> user);
    void setTag(const QString &key, const QString &value);
    void setContext(const QString &key, const QVariantMap &context);
    void pauseAppHangTracking();
    void resumeAppHangTracking();
    std::shared_ptr<Transaction> startTransaction(const QString &name, const QString &operation);

    // The project address from the setting "errorReportDSN" of the standard preferences; empty
    // when none is set.
    static QString configuredDsn();

    static ErrorReportClient &shared();
    static void setShared(ErrorReportClient *client);

private:
    mutable std::mutex m_mutex;
    bool m_started = false;
    Options m_options;
    std::shared_ptr<Transport> m_transport;
    std::deque<Breadcrumb> m_breadcrumbs;
    std::optional<User> m_user;
    QMap<QString, QString> m_tags;
    QMap<QString, QVariantMap> m_contexts;
    int m_appHangPauses = 0;
};

} // namespace murvane::errorreport
