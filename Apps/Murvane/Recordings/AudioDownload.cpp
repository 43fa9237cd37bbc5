// Downloading a recording's audio into a folder the user chose.
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneExtensions/FileManagerAdditions.h"

#include "MurvaneLog/Log.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

namespace murvane::Recordings {

namespace {

// The reply errors Qt gives for an HTTP answer with a 4xx or 5xx status.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

void logMoveFailure(const QString &reason)
{
    Log::error(CommonError(Log::message("Failed to move audio file after download"),
                           {.domain = Log::Domain::app,
                            .underlyingError = makeErrorPtr(CommonError(Log::message(reason)))}),
               Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"), QStringLiteral("audio"),
                                         QStringLiteral("file_move")}));
}

} // namespace

QString Model::downloadFileName(const QUrl &audioUrl, const QString &recordingId)
{
    // The last segment as sent, decoded once: an encoded "/" stays inside the name and makes it unsafe.
    const QString encoded = audioUrl.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (RecordingDirectories::isSafePathComponent(name) && !name.startsWith(QLatin1Char('.')))
        return name;
    static const QRegularExpression extensionForm(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(name).suffix();
    const QString extension = extensionForm.match(suffix).hasMatch() ? QStringLiteral(".") + suffix : QString();
    if (RecordingDirectories::isSafePathComponent(recordingId) && !recordingId.startsWith(QLatin1Char('.')))
        return recordingId + extension;
    return QStringLiteral("recording") + extension;
}

void Model::setDownloadInProgress(const QString &recordingId, bool running)
{
    if (m_downloadsInProgress.contains(recordingId) && m_downloadsInProgress.value(recordingId) == running)
        return;
    m_downloadsInProgress.insert(recordingId, running);
    Q_EMIT downloadsInProgressChanged();
}

void Model::downloadAudio(const QString &recordingId, const QUrl &audioUrl, const QString &destinationDirectory)
{
    setDownloadInProgress(recordingId, true);
    const QString target = QDir(destinationDirectory).filePath(downloadFileName(audioUrl, recordingId));
    QPointer<Model> self(this);
    const auto finish = [self, recordingId](const std::optional<QString> &path) {
        if (!self)
            return;
        self->setDownloadInProgress(recordingId, false);
        Q_EMIT self->audioDownloadFinished(recordingId, path);
    };
    // Only a regular file of that name is replaced; a folder or anything else stays untouched.
    if (QFileInfo(target).isSymLink() || (QFileInfo(target).exists() && !QFileInfo(target).isFile())) {
        logMoveFailure(target + QStringLiteral(" is not a file"));
        m_toasts->showToast(ToastStyle::failure, localized("toast.audio.download_failed"), std::nullopt);
        finish(std::nullopt);
        return;
    }
    auto file = std::make_shared<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) {
        m_toasts->showToast(ToastStyle::failure, localized("toast.audio.download_failed"), file->errorString());
        finish(std::nullopt);
        return;
    }
    if (!m_downloads)
        m_downloads = new QNetworkAccessManager(this);
    QNetworkRequest request(audioUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_downloads->get(request);
    auto writeFailed = std::make_shared<bool>(false);
    auto received = std::make_shared<qint64>(0);
    // Streamed to the temporary file beside the target, so memory stays flat whatever the size.
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, writeFailed, received] {
        const QByteArray bytes = reply->readAll();
        *received += bytes.size();
        if (!*writeFailed && !FileManager::writeAll(*file, bytes))
            *writeFailed = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, writeFailed, received, finish, target] {
        reply->deleteLater();
        const QByteArray rest = reply->readAll();
        *received += rest.size();
        if (!*writeFailed && !FileManager::writeAll(*file, rest))
            *writeFailed = true;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusValue.isValid() ? statusValue.toInt() : -1;
        // A connection that closes with the last bytes it brought can end the reply without an
        // error although its body stopped short of the length the server announced: that is a
        // cut download, never the recording's audio. (A body in a content coding arrives decoded,
        // so its length is not the announced one.)
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        const bool cut = announced.isValid() && (coding.isEmpty() || coding == "identity")
                && *received != announced.toLongLong();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 && !cut;
        if (!ok) {
            file->cancelWriting();
            // An answer with an error status is the server's word, not a failure of the transfer:
            // it is logged with its status and shown without a message.
            const QNetworkReply::NetworkError networkError = reply->error();
            const bool transferFailed = networkError != QNetworkReply::NoError && !isHttpStatusError(networkError);
            ErrorPtr underlying;
            if (transferFailed)
                underlying = makeErrorPtr(URLError::make(
                        networkError == QNetworkReply::OperationCanceledError ? URLError::cancelled : URLError::unknown,
                        reply->errorString()));
            else if (cut)
                underlying = makeErrorPtr(CommonError(Log::message(QStringLiteral("The body ended after %1 of %2 bytes")
                                                                           .arg(*received)
                                                                           .arg(announced.toLongLong()))));
            Log::error(CommonError(Log::message("Failed to download audio"),
                                   {.domain = Log::Domain::app, .underlyingError = underlying}),
                       Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"),
                                                 QStringLiteral("audio"), QStringLiteral("download")}),
                       [status](Log::Event &event) { event.metadata.set(QStringLiteral("Status"), status); });
            if (networkError != QNetworkReply::OperationCanceledError)
                m_toasts->showToast(ToastStyle::failure, localized("toast.audio.download_failed"),
                                    transferFailed ? std::optional(reply->errorString()) : std::nullopt);
            finish(std::nullopt);
            return;
        }
        if (*writeFailed || !FileManager::commitAll(*file)) {
            // Read before the cancel, which forgets it.
            const QString reason = FileManager::writeFailureText(*file);
            file->cancelWriting();
            logMoveFailure(reason);
            m_toasts->showToast(ToastStyle::failure, localized("toast.audio.download_failed"), reason);
            finish(std::nullopt);
            return;
        }
        Log::debug(Log::message("Successfully moved file to ", target));
        m_toasts->showToast(ToastStyle::success, localized("toast.audio.downloaded"), QFileInfo(target).fileName());
        finish(target);
    });
}

} // namespace murvane::Recordings
