// The development backend's SQLite file: settings, stored documents by kind and id, the recording
// previews with the columns the list's query reads, the chunks uploaded per recording and index,
// and the recordings still settling (processing for a few reads or seconds).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::dev {

// What the preview list is asked for; ids and text are bound as values, never spliced into SQL.
struct PreviewQuery
{
    int limit = 50;
    std::optional<QString> beforeRID;
    std::optional<QString> afterRID;
    std::optional<QString> folderId;
    std::optional<QString> content; // words of title, preview and tags
    std::optional<QStringList> ids;
    std::optional<QString> teamId;
    std::optional<QString> eventId;
    std::optional<QString> recurringEventId;
};

class Store
{
public:
    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool open(const QString &path, QString *error);
    QString path() const { return m_path; }
    bool transaction();
    // The error of the first write that failed since the last call (a full disk), if any.
    std::optional<QString> takeWriteFailure();
    // For tests that make the disk full.
    QSqlDatabase &database() { return m_database; }
    bool commit();
    void rollback();

    QString setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);

    // Documents of one kind in the order they were first stored.
    std::optional<QJsonObject> document(const QString &kind, const QString &id) const;
    QList<QJsonObject> documents(const QString &kind) const;
    // Replaces a document in place (keeping its position) or appends a new one.
    void putDocument(const QString &kind, const QString &id, const QJsonObject &body);
    bool removeDocument(const QString &kind, const QString &id);

    // Previews, listed newest first. The event ids are those of the recording's calendar event.
    std::optional<QJsonObject> preview(const QString &id) const;
    // `contents` is what the content search finds besides the preview's own texts (the recording's
    // transcript and notes, from recordingContents).
    void putPreview(const QJsonObject &preview, const QString &eventId = {}, const QString &recurringEventId = {},
                    const QString &contents = {});
    static QString recordingContents(const QJsonObject &recording);
    bool removePreview(const QString &id);
    // The answer's "data" list, as JSON text.
    QByteArray previewList(const PreviewQuery &query) const;
    int previewsInFolder(const QString &folderId) const;
    QStringList previewIdsInFolder(const QString &folderId) const;

    // One chunk per recording and index: a repeated upload replaces the earlier one.
    void putChunk(const QString &recordingId, int index, const QByteArray &json);
    // A recording's creation, change, chunk or full audio as it came, once it was answered.
    void logUpload(const QString &method, const QString &path, const QByteArray &body);
    QList<QByteArray> chunks(const QString &recordingId) const;

    // A recording in processing settles after `reads` reads and not before `notBeforeMs`.
    void addSettling(const QString &id, int reads, qint64 notBeforeMs, const QString &outcome);
    struct Settling
    {
        QString id;
        QString outcome;
    };
    // Counts one read of these recordings (all when empty) and hands back those now due.
    QList<Settling> readSettling(const QStringList &ids, qint64 nowMs);

private:
    bool write(QSqlQuery &query);

    QSqlDatabase m_database;
    std::optional<QString> m_writeFailure;
    QString m_connection;
    QString m_path;
};

} // namespace murvane::dev
