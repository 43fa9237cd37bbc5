// A colour derived from a text's SHA-256 digest: the same text gives the same colour everywhere.
#pragma once

#include <QColor>
#include <QString>

namespace murvane::Color {

// Red, green and blue are the first three bytes of the SHA-256 of the text's UTF-8 bytes; opaque.
QColor hashing(const QString &text);

} // namespace murvane::Color
