// Turns a participant label of a meeting application into a display name, or into nothing when the
// label names nobody in particular, and tells whether it marks the local user.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::ParticipantNameNormalizer {

struct Result
{
    std::optional<QString> name;
    bool isSelf = false;
    friend bool operator==(const Result &, const Result &) = default;
};

struct BracketSuffix
{
    QString base;
    QStringList tags;
    friend bool operator==(const BracketSuffix &, const BracketSuffix &) = default;
};

[[nodiscard]] Result normalize(const QString &label, const QStringList &selfMarkers = {},
                               const QStringList &nameMarkers = {});
// Drops control, format and emoji scalars and collapses white space to single spaces.
[[nodiscard]] QString clean(const QString &label);
// The last bracket of the text split off: the text before it and its comma-separated tags.
[[nodiscard]] std::optional<BracketSuffix> splitBracketSuffix(const QString &text);
[[nodiscard]] bool looksLikePhoneNumber(const QString &text);

} // namespace murvane::ParticipantNameNormalizer
