// Link detection over a regular expression for web addresses, with a result cache.
#include "MurvaneCore/LinkDetection.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"

#include <QCache>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <mutex>

namespace murvane::LinkDetection {

namespace linkdetection_detail {
struct Match
{
    qsizetype start;
    qsizetype length;
    bool hasScheme;
};

// Addresses with a scheme, "www." addresses, and bare host names with a path or a common top-level domain.
const QRegularExpression &pattern()
{
    static const QRegularExpression expression(
        QStringLiteral(R"((?<![\w@.-])(?:(?<scheme>[A-Za-z][A-Za-z0-9+.-]*://)[^\s<>"'`]+|)"
                       R"((?:www\.)[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+(?:[/?#][^\s<>"'`]*)?|)"
                       R"([A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.(?:[A-Za-z]{2,24})(?=[/?#])[/?#][^\s<>"'`]*|)"
                       R"([A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.(?:com|org|net|io|ai|us|co|app|dev|me|edu|gov|de|uk|fr|eu|info|biz)\b))"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Sentence punctuation and unbalanced closing brackets after an address are not part of it.
qsizetype trimmedLength(const QString &text, qsizetype start, qsizetype length)
{
    while (length > 0) {
        const QChar last = text[start + length - 1];
        if (QStringLiteral(".,;:!?'\"").contains(last)) {
            --length;
            continue;
        }
        if (last == QLatin1Char(')')) {
            const QStringView candidate = QStringView(text).mid(start, length);
            if (candidate.count(QLatin1Char('(')) < candidate.count(QLatin1Char(')'))) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

QList<Match> detect(const QString &text)
{
    QList<Match> matches;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype length = trimmedLength(text, match.capturedStart(), match.capturedLength());
        if (length > 0)
            matches.append({match.capturedStart(), length, match.capturedLength(QStringLiteral("scheme")) > 0});
    }
    return matches;
}

QString cut(const QString &text)
{
    if (text.size() <= maxCharacters)
        return text; // fewer UTF-16 units than the limit means fewer characters too
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        if (++count == maxCharacters)
            return text.left(finder.position());
    }
    return text;
}

std::mutex cacheMutex;
QCache<QString, QList<QUrl>> &cache()
{
    static QCache<QString, QList<QUrl>> results(1024);
    return results;
}

QThreadPool &prewarmQueue()
{
    static QThreadPool *queue = [] {
        auto *pool = new QThreadPool; // serial, lives for the process
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("murvane.ai.link-detection.prewarm"));
        return pool;
    }();
    return *queue;
}
} // namespace linkdetection_detail

namespace linkdetection_detail {
// The matched texts that form valid URLs, in order.
QStringList linkTexts(const QString &kept)
{
    QStringList texts;
    for (const Match &match : detect(kept)) {
        const QString matched = kept.mid(match.start, match.length);
        if (QUrl(matched, QUrl::StrictMode).isValid())
            texts.append(matched);
    }
    return texts;
}
} // namespace linkdetection_detail

QList<QUrl> urls(const QString &text)
{
    using namespace linkdetection_detail;
    const QString kept = cut(text);
    {
        std::lock_guard lock(cacheMutex);
        if (const QList<QUrl> *hit = cache().object(kept))
            return *hit;
    }
    QList<QUrl> result;
    for (const QString &matched : linkTexts(kept))
        result.append(QUrl(matched, QUrl::StrictMode));
    std::lock_guard lock(cacheMutex);
    cache().insert(kept, new QList<QUrl>(result));
    return result;
}

bool containsLink(const QString &text)
{
    return !urls(text).isEmpty();
}

bool isLink(const QString &text)
{
    // The URL's own text prints escapes decoded and the scheme and host in lower case, so the link
    // is compared as it was written.
    const QStringList texts = linkdetection_detail::linkTexts(linkdetection_detail::cut(text));
    return texts.size() == 1 && texts.first() == text;
}

QList<std::pair<QUrl, std::pair<qsizetype, qsizetype>>> links(const QString &text)
{
    using namespace linkdetection_detail;
    const QString kept = cut(text);
    QList<std::pair<QUrl, std::pair<qsizetype, qsizetype>>> result;
    for (const Match &match : detect(kept)) {
        const QString matched = kept.mid(match.start, match.length);
        const QUrl url = match.hasScheme ? QUrl(matched, QUrl::StrictMode) : QUrl(QStringLiteral("http://") + matched, QUrl::StrictMode);
        if (url.isValid())
            result.append({url, {match.start, match.length}});
    }
    return result;
}

void prewarm(const QStringList &texts, std::function<void()> completion)
{
    linkdetection_detail::prewarmQueue().start([texts, completion = std::move(completion)] {
        for (const QString &text : texts)
            urls(text);
        if (completion)
            DispatchQueue::runOnMain(0, completion);
    });
}

} // namespace murvane::LinkDetection
