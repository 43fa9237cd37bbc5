// Which way the full-session audio travels to the backend, and how failed uploads and
// confirmations are judged. Shared by the upload-media operation and the later retry of a stored
// pending upload.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace murvane {

struct FullAudioUploadChannel
{
    enum class Kind { direct, gateway, overCap };

    // What no retry of a gateway upload can mend.
    enum class GatewayRefusal { timeout, tooLarge, undecodableResponse };

    static constexpr qint64 defaultGatewayMaxBytes = 104857600;

    Kind kind = Kind::gateway;
    QUrl directURL; // direct only

    static FullAudioUploadChannel direct(QUrl url) { return {Kind::direct, std::move(url)}; }
    static FullAudioUploadChannel gateway() { return {Kind::gateway, {}}; }
    static FullAudioUploadChannel overCap() { return {Kind::overCap, {}}; }

    // Over the cap: direct with the link when there is one, else overCap; otherwise gateway.
    static FullAudioUploadChannel choose(const QString &filePath, const std::optional<QUrl> &directUploadLink,
                                         qint64 gatewayMaxBytes);
    // The file's size is strictly above the cap; a size that cannot be read counts as 0.
    static bool fileExceedsGatewayCap(const QString &filePath, qint64 gatewayMaxBytes);
    // Time-out before HTTP 413 before an undecodable answer.
    static std::optional<GatewayRefusal> gatewayRefusal(const ErrorPtr &error);
    // A CommonError with an HTTP status in 400..499 other than 408 and 429.
    static bool isPermanentDirectUploadFailure(const ErrorPtr &error);
    // An upload link that may lead nowhere now: its host cannot be found or refuses the
    // connection, or it is answered HTTP 401, 403, 404 or 410 or "invalid_jwt" (expired).
    static bool isStaleLinkFailure(const ErrorPtr &error);

    friend bool operator==(const FullAudioUploadChannel &a, const FullAudioUploadChannel &b)
    {
        return a.kind == b.kind && (a.kind != Kind::direct || a.directURL == b.directURL);
    }
};

// A failed confirmation of a direct full-audio upload; carries the error as received.
class FullAudioConfirmFailure : public std::exception
{
public:
    enum class Kind { objectMissing, rejected, transient };

    FullAudioConfirmFailure(Kind kind, ErrorPtr error)
        : m_kind(kind)
        , m_error(std::move(error))
    {
    }

    // By the first backend error object along the chain: storage_object_not_found is
    // objectMissing, entity_not_found and invalid_request are rejected, anything else transient.
    static FullAudioConfirmFailure classify(const ErrorPtr &error);

    Kind kind() const { return m_kind; }
    const ErrorPtr &error() const { return m_error; }
    const char *what() const noexcept override { return m_error ? m_error->what() : "Full audio confirmation failed"; }

private:
    Kind m_kind;
    ErrorPtr m_error;
};

// An error followed by its chain of underlying errors (for one of our errors), else the error alone.
QList<ErrorPtr> errorChainOf(const ErrorPtr &error);
// An HTTP status along the chain ("Server returned HTTP <n>"), for CommonErrors only.
std::optional<int> httpStatusOf(const ErrorPtr &error);

} // namespace murvane
