// The debug and product back ends.
#include "MurvaneAnalytics/AnalyticsTools.h"

#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogScrubbing.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"

#include <QRegularExpression>

namespace murvane {

namespace analyticstools_detail {

// The text of a property value the debug log shows, or nothing for values it leaves out.
std::optional<QString> loggableText(const QVariant &value)
{
    // Only strings, booleans and numbers have a text here; lists, maps and other types give
    // nothing, and so does an empty string.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return value.toString();
    // Seventeen significant digits identify a double exactly, as nine do for a float; the price is
    // that 0.1 shows as 0.10000000000000001.
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::Float: return QString::number(value.toFloat(), 'g', 9);
    default: return std::nullopt;
    }
}

QString capitalisedFirst(const QString &key)
{
    if (key.isEmpty())
        return key;
    // Only the first character changes: "user_id" becomes "User_id".
    return key.left(1).toUpper() + key.mid(1);
}

void debugLog(const QString &message, Log::Metadata metadata = {})
{
    // The lambda holds its own copy of the metadata, so it does not depend on this function's
    // argument still being there when it runs.
    Log::debug(Log::Message(message), {.domain = Log::Domain::analytics, .configure = [metadata](Log::Event &event) {
                                           event.metadata.merge(metadata, Log::Metadata::PreferredSource::last);
                                       }});
}

// Texts that leave for the analytics service carry no tokens and no URL queries: error descriptions
// may quote a server's answer, and links may carry credentials in their query.
QVariant scrubbedForAnalytics(const QVariant &value)
{
    // Group 1 is the address up to the question mark and is all the replacement keeps. The match
    // ends at white space, a quote, an angle bracket or "#", so "/x?t=1#top" at the end of an
    // address becomes "/x#top" and the sentence around it survives. Static, so the pattern is
    // built once.
    static const QRegularExpression urlQuery(QStringLiteral(R"(((?:https?|wss?)://[^\s?#"'<>]+)\?[^\s#"'<>]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString text = Log::scrubbedText(value.toString());
        // A cheap test that spares texts without any address the regular expression.
        if (text.contains(QLatin1String("://")))
            text.replace(urlQuery, QStringLiteral("\\1"));
        return text;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        // Calls itself for each value, so texts nested in maps and lists at any depth are reached.
        // It works on a copy; the caller's map and the keys stay as they are.
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = scrubbedForAnalytics(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = scrubbedForAnalytics(item);
        return list;
    }
    // A QStringList has its own type id and would miss the QVariantList case, so it is handled
    // here and stays a string list.
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString &item : list)
            item = scrubbedForAnalytics(item).toString();
        return list;
    }
    default: return value;
    }
}

SerialQueue &queue()
{
    // Created on first use and shared by all instances, which keeps one order of calls across
    // them.
    static SerialQueue serial(QStringLiteral("murvane.analytics.product"));
    return serial;
}

} // namespace analyticstools_detail

using namespace analyticstools_detail;

void DebugAnalyticsTool::trackLogin(const QString &userId)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("user_id"), userId);
    debugLog(QStringLiteral("analytics auth completed"), metadata);
}

void DebugAnalyticsTool::identify(const QString &userId, const QMap<QString, QString> &)
{
    Log::Metadata metadata;
    metadata.set(QStringLiteral("user_id"), userId);
    debugLog(QStringLiteral("analytics identification"), metadata);
}

void DebugAnalyticsTool::track(const QString &event, const QVariantMap &properties)
{
    if (event.isEmpty())
        return;
    Log::Metadata metadata;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Values without a text are left out entirely rather than logged as blank; the rest are
        // logged under a hash mask, not as plain text.
        if (auto text = loggableText(it.value()))
            metadata.set(capitalisedFirst(it.key()), Log::Message({{*text, Log::Mask::hash(4)}}));
    }
    debugLog(event, metadata);
}

void DebugAnalyticsTool::reset()
{
    debugLog(QStringLiteral("reset analytics"));
}

// Only the pointer is kept, and queued work copies it, so a client passed in must outlive all work
// still on the queue.
ProductAnalyticsTool::ProductAnalyticsTool(const Configuration &configuration, ProductAnalyticsClient *client)
    : m_analytics(client ? client : &ProductAnalyticsClient::shared())
{
    ProductAnalyticsClient::Configuration clientConfiguration;
    clientConfiguration.apiKey = configuration.apiKey;
    clientConfiguration.host = configuration.host;
    if (configuration.globalProperties) {
        // Copied because the closure stays with the client, while the configuration is only
        // borrowed for this constructor.
        const QVariantMap global = *configuration.globalProperties;
        // Adds the global properties an event does not set itself; never drops an event.
        clientConfiguration.beforeSend = [global](const QString &, QVariantMap properties) {
            // Event {plan: a} with global {plan: b, os: c} leaves as {plan: a, os: c}.
            for (auto it = global.begin(); it != global.end(); ++it) {
                if (!properties.contains(it.key()))
                    properties.insert(it.key(), it.value());
            }
            return properties;
        };
    }
    // Setup comes before the super properties are registered. Both run directly on the
    // constructing thread, so they are done before this tool can queue its first call.
    m_analytics->setup(std::move(clientConfiguration));
    if (configuration.globalProperties)
        m_analytics->registerSuperProperties(*configuration.globalProperties);
}

void ProductAnalyticsTool::trackLogin(const QString &userId)
{
    // Captures the client pointer, not this, so the tool may be destroyed while the work waits. A
    // login passes no person properties, only the id.
    queue().async([analytics = m_analytics, userId] { analytics->identify(userId, std::nullopt); });
}

void ProductAnalyticsTool::identify(const QString &userId, const QMap<QString, QString> &userInfo)
{
    // Id and map are captured by value, as the caller's references may be gone when the queue gets
    // here.
    queue().async([analytics = m_analytics, userId, userInfo] {
        QVariantMap person;
        for (auto it = userInfo.begin(); it != userInfo.end(); ++it)
            person.insert(it.key(), scrubbedForAnalytics(it.value()));
        analytics->identify(userId, person);
    });
}

void ProductAnalyticsTool::track(const QString &event, const QVariantMap &properties)
{
    if (event.isEmpty())
        return;
    // Scrubbing happens on the queue as well, so walking a large property map does not hold up the
    // caller.
    queue().async([analytics = m_analytics, event, properties] {
        analytics->capture(event, scrubbedForAnalytics(properties).toMap());
    });
}

void ProductAnalyticsTool::reset()
{
    // Queued like the others, so a reset cannot overtake events tracked before it.
    queue().async([analytics = m_analytics] { analytics->reset(); });
}

void ProductAnalyticsTool::drain()
{
    // The queue is serial, so an empty task that has finished proves that everything queued ahead
    // of it has finished too.
    queue().sync([] {});
}

} // namespace murvane
