// Report scrubbing.
#include "MurvaneLog/LogScrubbing.h"

#include <QRegularExpression>

namespace murvane::Log {

namespace {
struct ScrubRule
{
    QRegularExpression pattern;
    QString replacement;
};

const std::array<ScrubRule, 3> &scrubRules()
{
    static const std::array<ScrubRule, 3> rules = [] {
        QStringList names;
        for (const char *name : {"token", "MurvaneAccessToken", "murvane_token", "access_token", "refresh_token"})
            names.append(QRegularExpression::escape(QLatin1String(name)));
        const QString parameter = QStringLiteral("\\b(") + names.join(u'|') + QStringLiteral(")=[^&\\s\"'#]+");
        // The same names as JSON members ("refresh_token": "…"): a response body written into a
        // message or attached to a report carries its tokens this way, and an opaque token is no
        // JSON web token that the second rule would catch.
        const QString member = QStringLiteral("\"(") + names.join(u'|')
                               + QStringLiteral(")\"(\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"");
        std::array<ScrubRule, 3> built{
                ScrubRule{QRegularExpression(parameter, QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("\\1=[Filtered]")},
                ScrubRule{QRegularExpression(
                                  QStringLiteral("eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")),
                          QStringLiteral("[Filtered]")},
                ScrubRule{QRegularExpression(member, QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("\"\\1\"\\2\"[Filtered]\"")},
        };
        for (auto &rule : built)
            rule.pattern.optimize();
        return built;
    }();
    return rules;
}
} // namespace

QString scrubbedText(const QString &text)
{
    QString result = text;
    for (const ScrubRule &rule : scrubRules()) {
        // Most texts hold nothing to scrub: a cheap look first avoids copying.
        if (result.contains(rule.pattern))
            result.replace(rule.pattern, rule.replacement);
    }
    return result;
}

QVariant scrubbedValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return scrubbedText(value.toString());
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = scrubbedValue(it.value());
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = scrubbedValue(it.value());
        return hash;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = scrubbedValue(element);
        return list;
    }
    default: return value;
    }
}

namespace {
void scrubMap(QVariantMap &map)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = scrubbedValue(it.value());
}
} // namespace

void scrubEvent(errorreport::Event &event)
{
    if (event.message) {
        const QString scrubbed = scrubbedText(event.message->formatted);
        if (scrubbed != event.message->formatted)
            event.message = errorreport::Message{scrubbed};
    }
    if (event.extra)
        scrubMap(*event.extra);
    if (event.tags) {
        for (auto it = event.tags->begin(); it != event.tags->end(); ++it)
            it.value() = scrubbedText(it.value());
    }
    if (event.contexts) {
        for (auto it = event.contexts->begin(); it != event.contexts->end(); ++it)
            scrubMap(it.value());
    }
    if (event.request) {
        if (event.request->url)
            event.request->url = scrubbedText(*event.request->url);
        if (event.request->queryString)
            event.request->queryString = scrubbedText(*event.request->queryString);
    }
    for (auto &exception : event.exceptions) {
        if (exception.value)
            exception.value = scrubbedText(*exception.value);
    }
    for (auto &breadcrumb : event.breadcrumbs)
        scrubBreadcrumb(breadcrumb);
}

void scrubBreadcrumb(errorreport::Breadcrumb &breadcrumb)
{
    if (breadcrumb.message)
        breadcrumb.message = scrubbedText(*breadcrumb.message);
    if (breadcrumb.data)
        scrubMap(*breadcrumb.data);
}

} // namespace murvane::Log
