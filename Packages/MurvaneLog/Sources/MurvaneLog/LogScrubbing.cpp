// Report scrubbing.
#include "MurvaneLog/LogScrubbing.h"

#include <QRegularExpression>

#include <array>

namespace murvane::Log {

namespace {
const char *const kTokenNames[] = {"token", "MurvaneAccessToken", "murvane_token", "access_token", "refresh_token"};

struct ScrubRule
{
    QRegularExpression pattern;
    QString replacement;
    QLatin1String mustContain; // what every match holds: a text without it is passed over unmatched
};

// Both patterns repeat one character class that the next character cannot continue, so the matcher
// needs no backtracking stack however long a value is.
const std::array<ScrubRule, 2> &scrubRules()
{
    static const std::array<ScrubRule, 2> rules = [] {
        QStringList names;
        for (const char *name : kTokenNames)
            names.append(QRegularExpression::escape(QLatin1String(name)));
        const QString parameter = QStringLiteral("\\b(") + names.join(u'|') + QStringLiteral(")=[^&\\s\"'#]+");
        std::array<ScrubRule, 2> built{
                ScrubRule{QRegularExpression(parameter, QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("\\1=[Filtered]"), QLatin1String("=")},
                ScrubRule{QRegularExpression(
                                  QStringLiteral("eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")),
                          QStringLiteral("[Filtered]"), QLatin1String("eyJ")},
        };
        for (auto &rule : built)
            rule.pattern.optimize();
        return built;
    }();
    return rules;
}

} // namespace

namespace scrubbing_detail {
bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The length of a token name (any letter case) followed by a closing quote at `at`, or 0.
qsizetype tokenNameAt(QStringView text, qsizetype at)
{
    for (const char *name : kTokenNames) {
        const QLatin1String candidate(name);
        const qsizetype end = at + candidate.size();
        if (end < text.size() && text[end] == u'"'
            && text.sliced(at, candidate.size()).compare(candidate, Qt::CaseInsensitive) == 0)
            return candidate.size();
    }
    return 0;
}

// JSON members named like a token parameter ("refresh_token": "…") get "[Filtered]" as their string
// value, since opaque tokens in response bodies match neither of the other rules. A scan rather than
// a regular expression: a pattern for escaped strings needs matcher stack for every character, and
// past its limit the matcher answers "no match" and lets the rest of the text through. The scan
// fails closed: a value cut off by the end of the text is masked to the end, one broken by a line
// break (no JSON string holds a raw one) is masked up to it and the scan goes on after it, and the
// closing quote may open the next member, so a malformed value never hides the member after it.
QString scrubbedTokenMembers(const QString &text)
{
    const QStringView view(text);
    const qsizetype size = view.size();
    QString result;
    qsizetype copied = 0; // text before this index is in result already (when result is used)
    qsizetype at = view.indexOf(u'"');
    while (at >= 0 && at < size) {
        const qsizetype nameLength = tokenNameAt(view, at + 1);
        if (nameLength == 0) {
            at = view.indexOf(u'"', at + 1);
            continue;
        }
        qsizetype i = at + 1 + nameLength + 1; // after the name's closing quote
        while (i < size && isJsonSpace(view[i]))
            ++i;
        if (i >= size || view[i] != u':') {
            at = view.indexOf(u'"', at + 1);
            continue;
        }
        ++i;
        while (i < size && isJsonSpace(view[i]))
            ++i;
        if (i >= size || view[i] != u'"') {
            at = view.indexOf(u'"', at + 1);
            continue;
        }
        const qsizetype valueStart = i + 1;
        qsizetype end = valueStart; // where the masked value stops: its closing quote, a line break or the end
        while (end < size && view[end] != u'"' && !isLineBreak(view[end]))
            end += view[end] == u'\\' && end + 1 < size && !isLineBreak(view[end + 1]) ? 2 : 1;
        result += view.sliced(copied, valueStart - copied);
        result += QLatin1String("[Filtered]");
        copied = end;
        at = end < size && view[end] == u'"' ? end : view.indexOf(u'"', end);
    }
    if (copied == 0)
        return text;
    result += view.sliced(copied);
    return result;
}
} // namespace scrubbing_detail

QString scrubbedText(const QString &text)
{
    QString result = text;
    for (const ScrubRule &rule : scrubRules()) {
        // Most texts hold nothing to scrub: a plain search first spares the matcher, and a match
        // found before the replacement spares a copy.
        if (result.contains(rule.mustContain) && result.contains(rule.pattern))
            result.replace(rule.pattern, rule.replacement);
    }
    return scrubbing_detail::scrubbedTokenMembers(result);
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
