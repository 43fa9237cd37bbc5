// Reads one streamed answer of the assistant at a time, publishes its text while it arrives and
// hands back how it ended.
#pragma once

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Authorized/Authorized.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace murvane {

// A finished answer.
struct StreamResult
{
    QString text;
    QString messageId;
    QString model;
    std::optional<QString> chatId;
    QList<Authorized::Message::Attachment> attachments;
    // "length": the answer was cut off at its length limit.
    std::optional<QString> finishReason;
};

// How one answer ended: its result, or its own error; `cancelled` when the user stopped it or a
// newer answer took its place. An answer that is superseded keeps its outcome here even though
// the service's published fields already belong to the newer one.
struct StreamOutcome
{
    std::optional<StreamResult> result;
    std::optional<QString> error;
    std::optional<ServerError::ErrorObject::ApiErrorCode> errorCode;
    std::optional<QString> streamErrorCode;
    bool cancelled = false;
};

class StreamingChatService : public QObject
{
    Q_OBJECT
public:
    // Published text is refreshed at most this often while tokens arrive (monotonic seconds).
    static constexpr double publishInterval = 0.04;
    // An answer longer than this (UTF-8 bytes of its text) or with more attachments is cut off:
    // reading stops and the answer ends with the finish reason "length".
    static constexpr qsizetype maxAnswerBytes = 1 << 20;
    static constexpr int maxAttachments = 200;

    explicit StreamingChatService(std::shared_ptr<Authorized::Client> api, QObject *parent = nullptr);
    ~StreamingChatService() override;

    const QString &streamText() const { return m_streamText; }
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<ServerError::ErrorObject::ApiErrorCode> &errorCode() const { return m_errorCode; }
    const std::optional<QString> &streamErrorCode() const { return m_streamErrorCode; }
    const QList<Authorized::Message::Attachment> &streamAttachments() const { return m_streamAttachments; }
    const std::optional<QString> &finishReason() const { return m_finishReason; }

    QCoro::Task<StreamOutcome> streamRecordingMessage(QString recordingId, QString text,
                                                     std::optional<Authorized::AIEngine> engine,
                                                     std::optional<QString> mode);
    QCoro::Task<StreamOutcome> streamChatMessage(QString text, Authorized::ChatScope scope,
                                                std::optional<QString> chatId,
                                                std::optional<Authorized::AIEngine> engine);
    QCoro::Task<StreamOutcome> streamCommand(QString chatId, QString command, std::optional<QString> metadata);
    // Reads the stream to its end; a running answer is cancelled first.
    QCoro::Task<StreamOutcome> consumeStream(std::shared_ptr<Authorized::ChatEventStream> stream);

    // Stops the running answer; isStreaming turns false at once.
    void cancel();
    // cancel(), then clears the published outcome of the last answer.
    void reset();

Q_SIGNALS:
    void streamTextChanged();
    void isStreamingChanged();
    void errorChanged();
    void errorCodeChanged();
    void streamErrorCodeChanged();
    void streamAttachmentsChanged();
    void finishReasonChanged();

private:
    struct Run;

    void setStreamText(const QString &text);
    void setStreaming(bool streaming);
    void setError(const std::optional<QString> &error);
    void setErrorCode(const std::optional<ServerError::ErrorObject::ApiErrorCode> &code);
    void setStreamErrorCode(const std::optional<QString> &code);
    void setStreamAttachments(const QList<Authorized::Message::Attachment> &attachments);
    void setFinishReason(const std::optional<QString> &reason);

    std::shared_ptr<Authorized::Client> m_api;
    QString m_streamText;
    bool m_isStreaming = false;
    std::optional<QString> m_error;
    std::optional<ServerError::ErrorObject::ApiErrorCode> m_errorCode;
    std::optional<QString> m_streamErrorCode;
    QList<Authorized::Message::Attachment> m_streamAttachments;
    std::optional<QString> m_finishReason;
    // The running answer; a run that is no longer this one leaves the published state alone.
    std::shared_ptr<Run> m_run;
    double m_lastTokenPublishAt = 0;
};

} // namespace murvane
