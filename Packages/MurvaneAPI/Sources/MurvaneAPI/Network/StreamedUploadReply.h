// An HTTP/1.1 request whose body streams from a file (or a large body in memory) in large pieces,
// presented as a QNetworkReply.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QNetworkReply>

class QTcpSocket;

namespace murvane {

// QNetworkAccessManager hands an upload body to its network thread 16 KiB at a time, with a
// queued signal and a copy each way per piece: on a fast link that caps a large upload at a
// fraction of what the link carries. This reply sends the request itself on a socket of the
// calling thread and keeps the socket fed with large pieces read straight from the body, with at
// most about 1.25 MiB in flight in our process.
//
// It behaves as the manager's reply does for the task that owns it: the same attributes (status
// code, reason, redirect target), raw headers, errors (transport failures only; HTTP error
// statuses are answers), uploadProgress, metaDataChanged, readyRead and finished signals, and
// abort(). The body device must be open and stays owned by the caller. The request is sent on the
// next turn of the event loop, so connections made right after construction see every signal.
class StreamedUploadReply final : public QNetworkReply
{
    Q_OBJECT

public:
    StreamedUploadReply(const QNetworkRequest &request, const QByteArray &method, QIODevice *body,
                        QObject *parent = nullptr);
    ~StreamedUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void start();
    void sendHead();
    void pump();
    void onReadyRead();
    bool parseResponse(); // true once the whole answer is in; false: wait (or failed)
    bool applyHeaders();  // the final answer's head: attributes, raw headers, body framing
    void onSocketError();
    void finishWith(NetworkError error, const QString &text);
    void finishAnswered();

    QByteArray m_method;
    QIODevice *m_body;
    QTcpSocket *m_socket = nullptr;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    bool m_headSent = false;
    bool m_done = false;

    // The answer as it arrives.
    QByteArray m_input;
    enum class Stage { status, headers, body, chunkSize, chunkData, chunkEnd, trailers, complete } m_stage = Stage::status;
    int m_statusCode = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headerLines;
    qint64 m_bodyLeft = -1; // -1: until the connection closes
    bool m_chunked = false;
    QByteArray m_content;
    qint64 m_readOffset = 0;
};

} // namespace murvane
