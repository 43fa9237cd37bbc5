/*
 * Renders a recap as plain strings, lists and a mail link, and keeps no state between calls.
 * recapText() joins the results of kindWord() and recapPeriodText() with the recap's own texts,
 * and its result fits mailURL() as the body, beside the line from mailSubject(). An absent list of
 * blocks or recordings counts as an empty one throughout.
 */
#include "Murvane/Detail/RecapText.h"

#include <QLocale>

#include <cmath>

namespace murvane::Detail {

using Block = Authorized::MurvaneAnalysis::Block;
using BlockKind = Authorized::MurvaneAnalysis::BlockKind;

QString rawValue(RecapTab tab)
{
    switch (tab) {
    case RecapTab::summary:
        return QStringLiteral("Summary");
    case RecapTab::recordings:
        return QStringLiteral("Recordings");
    case RecapTab::actions:
        return QStringLiteral("Actions");
    }
    return {};
}

QString titleKey(RecapTab tab)
{
    // The key is built from the raw value, so RecapTab::summary gives "recap.tab.summary"; a
    // changed raw value also changes the key.
    return QStringLiteral("recap.tab.") + rawValue(tab).toLower();
}

QString recapPeriodText(const Authorized::Recap &recap)
{
    return recapPeriodText(recap.from, recap.to);
}

QString recapPeriodText(const QDateTime &start, const QDateTime &to)
{
    const QLocale locale;
    // The change to local time comes before the date is taken, because one instant can fall on
    // different days in different time zones.
    const QDate from = start.toLocalTime().date();
    QDate end = to.toLocalTime().date().addDays(-1);
    if (!end.isValid())
        end = to.toLocalTime().date();
    // A period within one day, such as Mar 16 08:00 to 18:00, would otherwise end on Mar 15,
    // before its start.
    if (end < from)
        end = from;
    const QString endText = locale.toString(end, QStringLiteral("MMM d, yyyy"));
    const QString fromText = locale.toString(
            from, from.year() == end.year() ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
    return fromText + QStringLiteral(" \u2013 ") + endText;
}

QStringList headerTopics(const Authorized::Recap &recap)
{
    QStringList tags;
    for (const Block &block : recap.blocks.value_or(QList<Block>())) {
        if (block.kind != BlockKind::header)
            continue;
        const std::optional<QString> text = block.plainText();
        if (text && !text->isEmpty())
            tags.append(*text);
    }
    return tags;
}

std::optional<QString> blockPreview(const Authorized::Recap &recap)
{
    for (const Block &block : recap.blocks.value_or(QList<Block>())) {
        if (block.kind != BlockKind::rich_text)
            continue;
        const std::optional<QString> text = block.plainText();
        if (text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

QString kindWord(Authorized::Recap::Kind kind)
{
    return kind == Authorized::Recap::Kind::monthly ? QStringLiteral("Monthly") : QStringLiteral("Weekly");
}

QString recapText(const Authorized::Recap &recap)
{
    QString text = kindWord(recap.kind) + QStringLiteral(" Recap: ") + recap.title + u'\n';
    text += recapPeriodText(recap) + QStringLiteral("\n\n");
    // The fallback of previewText() is not used here: it would print a block's text that the loop
    // below prints anyway.
    if (recap.preview && !recap.preview->isEmpty())
        text += *recap.preview + QStringLiteral("\n\n");
    for (const Block &block : recap.blocks.value_or(QList<Block>())) {
        const std::optional<QString> plain = block.plainText();
        // Tested before the "## " is added, so a header without text leaves no bare mark behind.
        if (!plain || plain->isEmpty())
            continue;
        if (block.kind == BlockKind::header)
            text += QStringLiteral("## ");
        text += *plain + QStringLiteral("\n\n");
    }
    return text;
}

QString mailSubject(const Authorized::Recap &recap)
{
    return kindWord(recap.kind) + QStringLiteral(" Recap \u2014 ") + recap.title;
}

QUrl mailURL(const QString &subject, const QString &body)
{
    // Only unreserved characters stay as they are: "&", "=", "?", "/", "#" and "+" are encoded, so
    // the mail program reads every character of the subject and the body back.
    const QByteArray encodedSubject = subject.toUtf8().toPercentEncoding();
    const QByteArray encodedBody = body.toUtf8().toPercentEncoding();
    // Percent-encoded text is pure ASCII, so fromLatin1() loses nothing.
    return QUrl(QStringLiteral("mailto:?subject=") + QString::fromLatin1(encodedSubject) + QStringLiteral("&body=")
                        + QString::fromLatin1(encodedBody),
                QUrl::StrictMode);
}

QString formattedDuration(double seconds)
{
    // Checked before the cast, since converting NaN or a number beyond the range of qint64 (about
    // 9.22e18) is undefined behaviour.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18)
        seconds = 0;
    const qint64 s = qint64(seconds);
    // Whole minutes left after the full hours, rounded down: 3725 seconds leave 125, so 2, and the
    // text is "1h 2m".
    const qint64 m = (s % 3600) / 60;
    if (s < 3600)
        return QString::number(m) + u'm';
    return QString::number(s / 3600) + QStringLiteral("h ") + QString::number(m) + u'm';
}

double totalDuration(const Authorized::Recap &recap)
{
    // One recording with a NaN duration makes the whole sum NaN, which formattedDuration() shows
    // as "0m".
    double total = 0;
    for (const Authorized::Recap::Recording &recording : recap.recordings.value_or(QList<Authorized::Recap::Recording>()))
        total += recording.duration;
    return total;
}

QList<Block> actionItemBlocks(const Authorized::Recap &recap)
{
    QList<Block> items;
    for (const Block &block : recap.blocks.value_or(QList<Block>())) {
        if (block.kind == BlockKind::task)
            items.append(block);
    }
    return items;
}

std::optional<QString> previewText(const Authorized::Recap &recap)
{
    // A preview that is present but empty is returned as it is; only an absent one leads to the
    // blocks.
    if (recap.preview)
        return recap.preview;
    return blockPreview(recap);
}

} // namespace murvane::Detail
