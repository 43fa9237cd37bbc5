// Signed addresses of the image-resizing proxy.
#include "MurvaneUI/Images/ImageProxy.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace murvane {

namespace imageproxy_detail {

// Builds signed proxy addresses from process-wide settings and falls back to the source address
// when none can be formed. configure and setBaseURL store texts in one shared state; proxyURL
// decodes key and salt once, copies what it needs under the mutex and signs outside it.
// imageProxyOrSelf wraps proxyURL and turns its ImageProxyError into a log entry plus the
// unchanged source. Configuration has to come before the first proxyURL call, since the decoded
// bytes are then reused.
struct State
{
    std::mutex mutex;
    QString key;
    QString salt;
    QUrl baseURL = QUrl(QStringLiteral("https://imageproxy.murvane.ai"));
    std::optional<QByteArray> keyBytes;
    std::optional<QByteArray> saltBytes;
};

State &proxyState()
{
    static State instance;
    return instance;
}

QByteArray addressSafeBase64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The bound sits just under 2^63 (about 9.22e18), so the later cast to qint64 cannot overflow; NaN
// and infinity are refused as well.
bool representable(double value)
{
    return std::isfinite(value) && std::fabs(value) < 9.2e18;
}

} // namespace imageproxy_detail

using namespace imageproxy_detail;

// Does not drop bytes that proxyURL has already decoded: a key set after that takes effect only
// once testing::reset has run.
void ImageProxy::configure(const QString &key, const QString &salt)
{
    std::lock_guard lock(proxyState().mutex);
    proxyState().key = key;
    proxyState().salt = salt;
}

void ImageProxy::setBaseURL(const QUrl &baseURL)
{
    std::lock_guard lock(proxyState().mutex);
    proxyState().baseURL = baseURL;
}

QByteArray ImageProxy::hexadecimal(const QString &text)
{
    if (text.isEmpty())
        Log::error("ImageProxy Key/Salt should be set on launch from AppDelegate",
                   {.domain = Log::Domain::ui, .submit = true});
    // Matches run left to right and take two digits where they can; other characters only
    // separate, so "1g2" gives 0x01 0x02.
    static const QRegularExpression pattern(QStringLiteral("[0-9a-f]{1,2}"), QRegularExpression::CaseInsensitiveOption);
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        bool ok = false;
        const uint value = matches.next().captured().toUInt(&ok, 16);
        if (ok)
            bytes.append(char(quint8(value)));
    }
    return bytes;
}

QUrl ImageProxy::proxyURL(const QUrl &source, const QSizeF &size)
{
    if (!source.isValid() || !representable(size.width()) || !representable(size.height()))
        throw ImageProxyError();
    QByteArray keyBytes;
    QByteArray saltBytes;
    QUrl base;
    {
        // hexadecimal runs with this non-recursive mutex held, so it must not lock the state
        // itself.
        std::lock_guard lock(proxyState().mutex);
        if (!proxyState().keyBytes)
            proxyState().keyBytes = hexadecimal(proxyState().key);
        if (!proxyState().saltBytes)
            proxyState().saltBytes = hexadecimal(proxyState().salt);
        keyBytes = *proxyState().keyBytes;
        saltBytes = *proxyState().saltBytes;
        base = proxyState().baseURL;
    }
    // Signing with an empty key or salt would hand out addresses anyone can forge and that the
    // proxy refuses: the image is fetched from its own address instead.
    if (keyBytes.isEmpty() || saltBytes.isEmpty())
        throw ImageProxyError();
    const QByteArray encodedSource = addressSafeBase64(source.toString(QUrl::FullyEncoded).toUtf8());
    // Sizes lose their fraction: 64.9 by 48 gives "rs:fill:64:48/dpr:2/" before the encoded
    // source.
    const QByteArray path = "rs:fill:" + QByteArray::number(qint64(std::trunc(size.width()))) + ':'
            + QByteArray::number(qint64(std::trunc(size.height()))) + "/dpr:2/" + encodedSource + ".png";
    // The HMAC covers salt, a slash and the path exactly as it appears in the address; changing
    // either text alone breaks the signature.
    const QByteArray signature = addressSafeBase64(
            QMessageAuthenticationCode::hash(saltBytes + '/' + path, keyBytes, QCryptographicHash::Sha256));
    // Trailing slashes go first, so that joining with '/' leaves no double slash.
    QString baseText = base.toString(QUrl::FullyEncoded);
    while (baseText.endsWith(u'/'))
        baseText.chop(1);
    return QUrl(baseText + u'/' + QString::fromLatin1(signature) + u'/' + QString::fromLatin1(path), QUrl::StrictMode);
}

void ImageProxy::testing::reset()
{
    std::lock_guard lock(proxyState().mutex);
    proxyState().key.clear();
    proxyState().salt.clear();
    proxyState().keyBytes.reset();
    proxyState().saltBytes.reset();
    proxyState().baseURL = QUrl(QStringLiteral("https://imageproxy.murvane.ai"));
}

QUrl Url::imageProxyOrSelf(const QUrl &source, const QSizeF &size)
{
    try {
        return ImageProxy::proxyURL(source, size);
    } catch (const ImageProxyError &error) {
        Log::error(CommonError("Unable to form image proxy URL",
                               {.domain = Log::Domain::network, .underlyingError = makeErrorPtr(error)}),
                   false);
        return source;
    }
}

} // namespace murvane
