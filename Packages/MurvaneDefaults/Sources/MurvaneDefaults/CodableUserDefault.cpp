// JSON-coded preferences: data conversion, the shared cache and failure reports.
#include "MurvaneDefaults/CodableUserDefault.h"

#include <cmath>

namespace murvane {

namespace codable {

// Turns JSON values into bytes, keeps decoded values in one locked map for the whole process and
// logs coding failures. A CodableUserDefault looks in the cache before the store. It encodes
// before it writes, so a value that toData rejects by throwing reaches neither.
QByteArray toData(const QJsonValue &value)
{
    if (value.isUndefined())
        throw EncodingError(QStringLiteral("undefined"), {}, QStringLiteral("The value has no JSON form."));
    json::requireEncodable(value);
    return json::toBytes(value);
}

} // namespace codable

CodableUserDefaultsCache &CodableUserDefaultsCache::shared()
{
    static CodableUserDefaultsCache cache;
    return cache;
}

// Returns a copy made under the lock, so a later setValue cannot change it in the caller's hands.
std::optional<std::any> CodableUserDefaultsCache::value(const QString &key) const
{
    std::lock_guard guard(m_lock);
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

void CodableUserDefaultsCache::setValue(const QString &key, std::any value)
{
    std::lock_guard guard(m_lock);
    m_values.insert(key, std::move(value));
}

namespace codableDefault {

void logFailure(const char *reason, const QString &typeName, const std::exception &error, const Log::Submission &fingerprint,
                const std::source_location &location)
{
    // The two coding errors keep their own type, and with it their details; any other exception is
    // reduced to its what() text.
    ErrorPtr underlying;
    if (auto decoding = dynamic_cast<const json::DecodingError *>(&error))
        underlying = makeErrorPtr(*decoding);
    else if (auto encoding = dynamic_cast<const EncodingError *>(&error))
        underlying = makeErrorPtr(*encoding);
    else
        underlying = makeErrorPtr(std::runtime_error(error.what()));
    CommonError failure(Log::message(reason),
                        {.helpAnchor = Log::message("Value type: ", typeName), .underlyingError = underlying}, location);
    Log::error(std::move(failure), fingerprint);
}

} // namespace codableDefault

} // namespace murvane
