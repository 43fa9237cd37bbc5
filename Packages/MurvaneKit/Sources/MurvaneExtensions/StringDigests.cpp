// Text digests.
#include "MurvaneExtensions/StringDigests.h"

#include "MurvaneExtensions/DataAdditions.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace murvane::String {

// Turns texts into hex digests by encoding them as UTF-8, hashing the bytes and writing the hash
// as hex. Texts are first checked for unpaired surrogates, because toUtf8() would substitute them
// and different texts could then share a digest.
std::optional<QString> sha256(const QString &text)
{
    if (!Graphemes::isWellFormed(text))
        return std::nullopt;
    return Data::sha256Hex(text.toUtf8());
}

std::optional<QString> sha256(const QString &text, const QString &appending)
{
    if (!Graphemes::isWellFormed(text) || !Graphemes::isWellFormed(appending))
        return std::nullopt;
    // Equals sha256 of the joined text: "ab" with "c" hashes as "abc".
    return Data::sha256Hex(text.toUtf8() + appending.toUtf8());
}

std::optional<QString> hmacSHA256(const QString &message, const QString &key)
{
    if (!Graphemes::isWellFormed(message) || !Graphemes::isWellFormed(key))
        return std::nullopt;
    return Data::hexString(QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QString> randomToken()
{
    QByteArray bytes(64, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 64 bytes are passed as 16.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return Data::sha256Hex(bytes);
}

} // namespace murvane::String
