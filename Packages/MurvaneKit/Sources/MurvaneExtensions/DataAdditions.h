// Byte-buffer conveniences: digests, base64url, JSON decoding, image-format sniffing, a folder as a
// zip archive, an entry of one, and the JSON text of a value.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

namespace murvane::Data {

// Every byte as two lowercase hex digits, in order.
QString hexString(const QByteArray &bytes);
QString sha256Hex(const QByteArray &data);
QByteArray sha256Digest(const QByteArray &data);
QByteArray md5Digest(const QByteArray &data);
// Base64url with or without padding; nothing for any character outside the alphabet.
std::optional<QByteArray> fromBase64URLEncoded(const QString &text);

// Decodes a model type; throws json::DecodingError.
template<json::SelfDecodable T>
T decode(const QByteArray &data)
{
    return T::decode(json::Decoder::parse(data));
}
// The top-level object; a parse error throws a PlatformError, another top-level value a CommonError.
QJsonObject decodeJSONDictionary(const QByteArray &data);
// "jpg", "png", "gif" or "tiff" by the first byte.
std::optional<QString> imageFileExtension(const QByteArray &data);
// The bytes of a file, or of a folder as a zip archive (the folder's name is the top-level entry).
// Throws PlatformError when the item cannot be read, CommonError when no bytes were produced.
QByteArray zipping(const QString &path);
// The bytes of the entry `entryName` of the zip archive open at `descriptor` (read through a copy
// of it; the descriptor stays open and the caller's), nothing when the archive holds no such entry;
// `archivePath` names it in errors. Throws PlatformError when the file is no zip archive or cannot
// be read, and CommonError when the entry is larger than `mostBytes`.
std::optional<QByteArray> zipEntry(int descriptor, const QString &archivePath, const QString &entryName, qint64 mostBytes);

// Pretty-printed JSON of a dictionary or an array; "{}" (and a line on standard output) when the
// value holds something JSON cannot represent.
QString jsonString(const QVariant &value);
QString jsonString(const QJsonValue &value);

} // namespace murvane::Data
