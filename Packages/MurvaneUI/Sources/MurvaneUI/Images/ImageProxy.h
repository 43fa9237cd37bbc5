// Signed addresses of the image-resizing proxy: a remote image shown at a known size is fetched
// already scaled, through "<base>/<signature>/rs:fill:W:H/dpr:2/<encoded source>.png".
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <exception>

namespace murvane {

class ImageProxyError : public std::exception
{
public:
    enum class Kind { invalidURL };
    explicit ImageProxyError(Kind kind = Kind::invalidURL) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return "invalidURL"; }
    friend bool operator==(const ImageProxyError &a, const ImageProxyError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

namespace ImageProxy {

// The key and salt (hexadecimal texts) of the deployment, set once at start-up before any window
// shows a remote image. Their bytes are decoded on first use and kept for the process.
void configure(const QString &key, const QString &salt);
// The proxy service's address (HTTPS, no path); a deployment setting.
void setBaseURL(const QUrl &baseURL);

// The hexadecimal pairs of a text as bytes ("0a:ff" gives 0x0A 0xFF, "abc" gives 0xAB 0x0C).
// An empty text logs that key and salt should have been set.
QByteArray hexadecimal(const QString &text);

// Forms the signed address; throws ImageProxyError for a source it cannot encode.
QUrl proxyURL(const QUrl &source, const QSizeF &size);

namespace testing {
// Forgets the configuration and the decoded bytes.
void reset();
}

} // namespace ImageProxy

namespace Url {
// The signed proxy address of this source at `size`, or the source itself when no address can be
// formed (no key or salt configured, a size out of range, a source that cannot be encoded).
QUrl imageProxyOrSelf(const QUrl &source, const QSizeF &size);
} // namespace Url

} // namespace murvane
