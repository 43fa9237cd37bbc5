// The AI engines that summaries and the assistant can run on.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace murvane::Authorized {

// Wraps one of four engine constants in a small value type that converts implicitly to and from
// its enum. The raw text ties the class together: encode() writes it, decode() reads it back
// through fromRaw(), and the logo name and the hash are derived from it.
class AIEngine
{
public:
    enum Value { openai, gemini, claude, perplexity };

    constexpr AIEngine(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static const std::array<AIEngine, 4> &allCases()
    {
        // An engine has to be listed here as well as in the switches, since fromRaw() searches
        // only this array.
        static const std::array<AIEngine, 4> cases{openai, gemini, claude, perplexity};
        return cases;
    }
    QString rawValue() const
    {
        switch (m_value) {
        case openai: return QStringLiteral("openai");
        case gemini: return QStringLiteral("gemini");
        case claude: return QStringLiteral("claude");
        case perplexity: return QStringLiteral("perplexity");
        }
        return {};
    }
    // The name shown to the user.
    QString displayName() const
    {
        switch (m_value) {
        case openai: return QStringLiteral("OpenAI");
        case gemini: return QStringLiteral("Gemini");
        case claude: return QStringLiteral("Claude");
        case perplexity: return QStringLiteral("Perplexity");
        }
        return {};
    }
    // The engine's small logo: "perplexity-logo16".
    QString imageName() const { return rawValue() + QStringLiteral("-logo16"); }
    static std::optional<AIEngine> fromRaw(const QString &raw)
    {
        for (AIEngine engine : allCases()) {
            // The match is exact and case-sensitive: "gemini" is found, while the display name
            // "Gemini" gives nullopt.
            if (engine.rawValue() == raw)
                return engine;
        }
        return std::nullopt;
    }

    // A text that is no raw value fails to decode.
    static AIEngine decode(const json::Decoder &decoder)
    {
        const QString raw = decoder.decode<QString>();
        const auto engine = fromRaw(raw);
        // The dereference below relies on this call leaving by exception.
        if (!engine)
            decoder.throwDataCorrupted(QStringLiteral("Cannot initialize AIEngine from invalid String value %1").arg(raw));
        return *engine;
    }
    QJsonValue encode() const { return rawValue(); }

private:
    Value m_value;
};

inline size_t qHash(AIEngine engine, size_t seed = 0)
{
    // Equal engines have equal raw texts, so they hash alike, as QHash and QSet require.
    return qHash(engine.rawValue(), seed);
}

} // namespace murvane::Authorized
