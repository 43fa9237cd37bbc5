// The island's chat mapping: questions and answers for the ask tab, notes for the notes tab.
#include "MurvaneUI/Notch/NotchChatMapping.h"

#include <QRegularExpression>

#include <cmath>

namespace murvane {

namespace {

// Sorts one chat into messages and notes, and reduces the Markdown of the answers to what the
// island shows. map() walks the entries in order and remembers the mode of the latest user entry,
// which decides where the replies after it go, so the entries must be in conversation order.
// Answers pass through splitAnswer, which peels the closing bullet list off the end and runs the
// remaining lines through cleanLine. Both rely on bulletText to recognise a list line.
QString chatTrimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// The marker needs its space, so "-5 degrees" is no bullet, and a marker with nothing after it
// isn't one either. Indentation is dropped, which flattens nested lists.
std::optional<QString> NotchChatMapping::bulletText(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    const QString rest = line.mid(start);
    for (const QString &marker : {QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("• ")}) {
        if (rest.startsWith(marker)) {
            // Each marker is two characters long, the round bullet included, hence the fixed 2.
            const QString text = rest.mid(2).trimmed();
            if (text.isEmpty())
                return std::nullopt;
            return text;
        }
    }
    return std::nullopt;
}

// No value means the line is to be left out, which differs from an empty string: blank lines are
// returned and keep paragraphs apart. "---" is dropped, "--" stays, "## Plan" becomes "**Plan**",
// and "#tag" stays because a heading needs white space after its marks.
std::optional<QString> NotchChatMapping::cleanLine(const QString &line)
{
    static const QRegularExpression rule(QStringLiteral("^([-*_])\\1{2,}$"));
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+"));
    const QString t = chatTrimSpacesAndTabs(line);
    if (rule.match(t).hasMatch())
        return std::nullopt;
    if (const auto match = heading.match(t); match.hasMatch()) {
        const QString title = t.mid(match.capturedEnd());
        if (title.isEmpty())
            return std::nullopt;
        return QStringLiteral("**") + title + QStringLiteral("**");
    }
    if (const auto bullet = bulletText(line))
        return QStringLiteral("• ") + *bullet;
    return line;
}

NotchChatMapping::SplitAnswer NotchChatMapping::splitAnswer(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    QStringList bullets;
    // Starts past the end, so a text without a closing list goes to the body whole.
    qsizetype firstListLine = lines.size();
    // Walks backwards and stops at the first line that is neither blank nor a bullet. "Plan:\n-
    // a\n\n- b" gives the body "Plan:" and the bullets a and b, the blank line between them being
    // skipped. A list followed by prose stays in the body, with its markers turned into round
    // bullets.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        if (chatTrimSpacesAndTabs(line).isEmpty())
            continue;
        const auto bullet = bulletText(line);
        if (!bullet)
            break;
        bullets.prepend(*bullet);
        firstListLine = i;
    }
    QStringList body;
    for (qsizetype i = 0; i < firstListLine; ++i) {
        if (const auto cleaned = cleanLine(lines.at(i)))
            body.append(*cleaned);
    }
    return {body.join(u'\n').trimmed(), bullets};
}

QString NotchChatMapping::noteStamp(const QDateTime &date, const QDateTime &recordingStart)
{
    const double seconds = recordingStart.msecsTo(date) / 1000.0;
    // Cut, not rounded: 3599.9 seconds still reads 59:59.
    const long long t = static_cast<long long>(std::trunc(seconds));
    const long long s = std::max(t, 0LL);
    if (t > 3599)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%02lld:%02lld", (s / 60) % 60, s % 60);
}

NotchChatMapping::Result NotchChatMapping::map(const QList<NotchChatEntry> &entries, const std::optional<QDateTime> &recordingStart,
                                               const std::function<QString(const QDateTime &)> &formatTime)
{
    Result result;
    std::optional<QString> mode;
    // Before the first user entry, and after one without a mode, replies count as answers.
    const auto askMode = [&] { return !mode || *mode == askModeID; };
    for (const NotchChatEntry &entry : entries) {
        const QString time = formatTime ? formatTime(entry.date) : QString();
        switch (entry.kind) {
        case NotchChatEntry::Kind::user:
            if (entry.modeId == noteModeID) {
                result.notes.append(NotchNote{entry.id, recordingStart ? noteStamp(entry.date, *recordingStart) : time, entry.text, false});
            } else if (!entry.modeId || *entry.modeId == askModeID) {
                result.messages.append(NotchChatMessage{entry.id, NotchChatMessage::Role::user, entry.text, {}, {}, time});
            }
            // Recorded for modes other than ask and note too. Such an entry adds nothing itself,
            // and the replies that follow it are left out as well.
            mode = entry.modeId;
            break;
        case NotchChatEntry::Kind::assistant:
            if (askMode()) {
                const SplitAnswer split = splitAnswer(entry.text);
                result.messages.append(
                        NotchChatMessage{entry.id, NotchChatMessage::Role::assistant, split.body, split.bullets, entry.followUps, time});
                // Overwritten by each later answer, so the last one stays. Pending entries don't
                // set it.
                result.latestAnswerID = entry.id;
            } else if (*mode == noteModeID && entry.reportsFailure && !result.notes.isEmpty()) {
                // A reply in note mode isn't shown; a failure report marks the most recent note
                // instead. Mode holds a value here, because askMode() is true when it doesn't.
                result.notes.last().failed = true;
            }
            break;
        case NotchChatEntry::Kind::pending:
            if (!askMode())
                break;
            // A pending reply with text already appears as a message; a blank one just raises the
            // thinking flag.
            if (!entry.text.trimmed().isEmpty()) {
                const SplitAnswer split = splitAnswer(entry.text);
                result.messages.append(NotchChatMessage{entry.id, NotchChatMessage::Role::assistant, split.body, split.bullets, {}, time});
            } else {
                result.isThinking = true;
            }
            break;
        }
    }
    return result;
}

} // namespace murvane
