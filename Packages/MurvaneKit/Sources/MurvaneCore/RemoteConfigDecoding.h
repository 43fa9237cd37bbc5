// Decoding of remote configurations with fixed fallbacks: a field that is missing, null or of the
// wrong type takes its fallback and the rest of the object is kept. Fallbacks taken over a present
// but unreadable value are collected, so the reader can report them once.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QStringList>

#include <map>
#include <optional>

namespace murvane::RemoteConfig {

// Collects the decoding problems that fallbacks covered, for the lifetime of the collector, on this
// thread. Collectors nest; the innermost one receives.
class IssueCollector
{
public:
    IssueCollector();
    ~IssueCollector();
    IssueCollector(const IssueCollector &) = delete;
    IssueCollector &operator=(const IssueCollector &) = delete;

    const QStringList &issues() const { return m_issues; }

    // Records a covered problem with the innermost collector of this thread (if any).
    static void note(const json::DecodingError &error);
    // Records that the value is not of the expected kind ("Array", "Dictionary").
    static void noteTypeMismatch(const json::Decoder &decoder, const QString &expected);

private:
    QStringList m_issues;
    IssueCollector *m_outer = nullptr;
};

// The value of the key; missing or null gives nothing, and a wrong type gives nothing and is noted.
template<typename T>
std::optional<T> optional(const json::Decoder &decoder, const QString &key)
{
    try {
        return decoder.optional<T>(key);
    } catch (const json::DecodingError &error) {
        IssueCollector::note(error);
        return std::nullopt;
    }
}

template<typename T>
T value(const json::Decoder &decoder, const QString &key, T fallback)
{
    auto result = optional<T>(decoder, key);
    return result ? std::move(*result) : std::move(fallback);
}

// A list whose broken elements are dropped (and noted); nothing when the key is missing, null or not
// a list.
template<typename T>
std::optional<QList<T>> list(const json::Decoder &decoder, const QString &key)
{
    const json::Decoder child = decoder.nested(key);
    if (child.isNull())
        return std::nullopt;
    if (!child.value().isArray()) {
        IssueCollector::noteTypeMismatch(child, QStringLiteral("Array"));
        return std::nullopt;
    }
    QList<T> result;
    for (const json::Decoder &element : child.elements()) {
        try {
            result.append(element.template decode<T>());
        } catch (const json::DecodingError &error) {
            IssueCollector::note(error);
        }
    }
    return result;
}

// A map from text to T decoded entry by entry: a broken entry is dropped (and noted), the others kept.
// A value that is not an object throws typeMismatch.
template<typename T>
std::map<QString, T> entries(const json::Decoder &decoder)
{
    std::map<QString, T> result;
    for (const QString &key : decoder.keys()) {
        try {
            result.emplace(key, decoder.nested(key).template decode<T>());
        } catch (const json::DecodingError &error) {
            IssueCollector::note(error);
        }
    }
    return result;
}

} // namespace murvane::RemoteConfig
