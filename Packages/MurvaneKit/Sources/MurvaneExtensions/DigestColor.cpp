// Digest colours.
#include "MurvaneExtensions/DigestColor.h"

#include "MurvaneExtensions/DataAdditions.h"

namespace murvane::Color {

QColor hashing(const QString &text)
{
    const QByteArray digest = Data::sha256Digest(text.toUtf8());
    return QColor::fromRgb(uchar(digest[0]), uchar(digest[1]), uchar(digest[2]));
}

} // namespace murvane::Color
