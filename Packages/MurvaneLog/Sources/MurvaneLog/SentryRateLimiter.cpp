// Error-report rate limiting.
#include "SentryRateLimiter.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QRegularExpression>

#include <algorithm>

namespace murvane {

const SentryRateLimiter::Configuration &SentryRateLimiter::Configuration::defaultConfiguration()
{
    // Built once, on the first call. With these values a path's 3rd, 5th and 10th matching events
    // inside the window are let through, while the 1st, 2nd and 4th are dropped.
    static const Configuration configuration{1800, {3, 5, 10, 15, 25, 50, 100}, {502}};
    return configuration;
}

SentryRateLimiter::Configuration SentryRateLimiter::Configuration::decode(const QJsonValue &json)
{
    return decode(json::Decoder(json));
}

SentryRateLimiter::Configuration SentryRateLimiter::Configuration::decode(const json::Decoder &decoder)
{
    Configuration configuration;
    configuration.duration = decoder.required<double>(QStringLiteral("duration"));
    // Both lists must be present, though either may be empty. The absent key is the one asked for
    // through the decoder's required call; when both are absent that is logIndices.
    if (!decoder.contains(QStringLiteral("logIndices")) || !decoder.contains(QStringLiteral("statusCodes")))
        decoder.required<QJsonValue>(decoder.contains(QStringLiteral("logIndices")) ? QStringLiteral("statusCodes")
                                                                                    : QStringLiteral("logIndices"));
    for (int index : decoder.nested(QStringLiteral("logIndices")).decodeArray<int>())
        configuration.logIndices.insert(index);
    for (int code : decoder.nested(QStringLiteral("statusCodes")).decodeArray<int>())
        configuration.statusCodes.insert(code);
    return configuration;
}

SentryRateLimiter &SentryRateLimiter::shared()
{
    // Deliberately never deleted, so the limiter can still be used while other static objects are
    // being destroyed at exit.
    static SentryRateLimiter *limiter = new SentryRateLimiter;
    return *limiter;
}

// Groups events by URL path alone, so host and query don't separate them. Identifiers are
// collapsed so that requests for different items share one count:
// "/items/0123456789abcdef01234567/notes" becomes "/items/ID/notes". Events without a usable URL
// all share the key "unknown".
QString SentryRateLimiter::requestKey(const errorreport::Event &event)
{
    static const QRegularExpression identifiers(
            QStringLiteral("([a-f0-9]{24}|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"),
            QRegularExpression::CaseInsensitiveOption);
    if (!event.request || !event.request->url)
        return QStringLiteral("unknown");
    const QUrl url(*event.request->url, QUrl::StrictMode);
    if (!url.isValid() || (url.isRelative() && url.path().isEmpty()))
        return QStringLiteral("unknown");
    QString path = url.path(QUrl::FullyDecoded);
    if (identifiers.isValid())
        path.replace(identifiers, QStringLiteral("ID"));
    return path;
}

bool SentryRateLimiter::matches(const errorreport::Event &event, const Configuration &configuration)
{
    if (event.extra) {
        const QVariant status = event.extra->value(QStringLiteral("status_code"));
        // Only integer values are compared; a status stored as text or as a double falls through
        // to the exception check below.
        switch (status.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            if (configuration.statusCodes.contains(status.toInt()))
                return true;
            break;
        default: break;
        }
    }
    if (event.exceptions.isEmpty())
        return false;
    // Only the first exception is looked at, and its text must hold a phrase such as "status code:
    // 502".
    const auto &first = event.exceptions.first();
    if (first.type != QLatin1String("HTTPClientError") || !first.value)
        return false;
    for (int code : configuration.statusCodes) {
        if (first.value->contains(QStringLiteral("status code: ") + QString::number(code)))
            return true;
    }
    return false;
}

// Returns true when the event must not be sent. An event that doesn't match the configuration
// passes unchanged and isn't counted.
bool SentryRateLimiter::shouldDrop(errorreport::Event &event)
{
    const QString key = requestKey(event);
    return m_lock.withLock([&] {
        // Testing with contains first keeps operator[] from inserting an empty entry for an
        // unknown path. The reference points into shared state, so it may only be used under the
        // lock.
        const Configuration &configuration
                = m_configurations.contains(key) ? m_configurations[key] : m_defaultConfiguration;
        if (!matches(event, configuration))
            return false;
        const double now = Clock::shared().monotonic();
        QList<double> &times = m_history[key];
        // An entry exactly as old as the duration is already removed.
        times.removeIf([&](double time) { return !(now - time < configuration.duration); });
        // Recorded before the verdict, so dropped events count too; otherwise the count could
        // never climb to the first listed index.
        times.append(now);
        const int count = int(times.size());
        const bool listed = configuration.logIndices.contains(count);
        // Past the highest index every event passes, such as the 101st by default. The empty check
        // protects the dereference, and an empty list means that every matching event is dropped.
        const bool beyond = !configuration.logIndices.isEmpty()
                && count > *std::max_element(configuration.logIndices.cbegin(), configuration.logIndices.cend());
        if (!listed && !beyond)
            return true;
        // Other extra entries are kept; only these two keys are added or overwritten.
        QVariantMap extra = event.extra.value_or(QVariantMap());
        extra.insert(QStringLiteral("rate_limit_count"), count);
        extra.insert(QStringLiteral("rate_limit_window"), configuration.duration);
        event.extra = extra;
        return false;
    });
}

void SentryRateLimiter::apply(const QHash<QString, Configuration> &configurations)
{
    shared().update(configurations, Configuration::defaultConfiguration());
}

bool SentryRateLimiter::shouldDropShared(errorreport::Event &event)
{
    return shared().shouldDrop(event);
}

QHash<QString, SentryRateLimiter::Configuration> SentryRateLimiter::configurations() const
{
    return m_lock.withLock([&] { return m_configurations; });
}

void SentryRateLimiter::update(const QHash<QString, Configuration> &configurations,
                               const Configuration &defaultConfiguration)
{
    // Both are replaced under one lock, so no event is judged by a mix of old and new settings.
    // The history stays, so running counts carry over.
    m_lock.withLock([&] {
        m_configurations = configurations;
        m_defaultConfiguration = defaultConfiguration;
    });
}

} // namespace murvane
