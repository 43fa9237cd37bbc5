// Hex digests of texts (SHA-256, HMAC-SHA-256) and random tokens.
#pragma once

#include <QString>

#include <optional>

namespace murvane::String {

// Nothing only when a text has no UTF-8 form (an unpaired surrogate).
std::optional<QString> sha256(const QString &text);
std::optional<QString> sha256(const QString &text, const QString &appending);
std::optional<QString> hmacSHA256(const QString &message, const QString &key);
// 64 lowercase hex characters: the SHA-256 of 64 bytes from the system's secure random source.
std::optional<QString> randomToken();

} // namespace murvane::String
