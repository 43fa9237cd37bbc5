// Event time texts.
#include "Murvane/StatusItem/EventTitleFormatting.h"

#include "Murvane/Localization/StatusItemTexts.h"

#include "MurvaneExtensions/Graphemes.h"

#include <QStringList>

#include <cmath>

namespace murvane::EventTitle {

namespace {

const QString kTitleSeparator = QStringLiteral(" • ");

// Seconds from a to b, with the minute ceiling of b when `ceiling` is set.
qint64 titleSecondsTo(const QDateTime &from, const QDateTime &to, bool ceiling)
{
    const qint64 ms = from.msecsTo(to);
    if (ceiling && ms % 60000 != 0)
        return (ms + 60000) / 1000;
    return ms / 1000;
}

} // namespace

DisplayMode displayMode(const QString &raw)
{
    if (raw == QLatin1String("short"))
        return DisplayMode::short_;
    if (raw == QLatin1String("full"))
        return DisplayMode::full;
    return DisplayMode::medium;
}

std::optional<int> leadMinutes(const QString &popUpOption)
{
    if (popUpOption == QLatin1String("five"))
        return 5;
    if (popUpOption == QLatin1String("ten"))
        return 10;
    if (popUpOption == QLatin1String("quoter"))
        return 15;
    if (popUpOption == QLatin1String("half"))
        return 30;
    if (popUpOption == QLatin1String("hour"))
        return 60;
    return std::nullopt;
}

std::optional<QString> countdown(qint64 seconds, int maxUnits)
{
    if (seconds < 0)
        return std::nullopt;
    static const std::pair<qint64, const char *> units[] = {
            {365 * 86400, "y"}, {30 * 86400, "mo"}, {7 * 86400, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}};
    QStringList parts;
    qint64 rest = seconds;
    for (const auto &[size, name] : units) {
        const qint64 count = rest / size;
        rest -= count * size;
        if (count > 0)
            parts.append(QString::number(count) + QLatin1String(name));
        if (!parts.isEmpty() && parts.size() >= maxUnits)
            break;
    }
    if (parts.isEmpty())
        return QStringLiteral("0m");
    return parts.join(QLatin1Char(' '));
}

// The texts of an event that started more than a minute ago: finished, started a while ago (within
// the reminder lead time) or the time left.
QString titleAfterStart(const Event &event, double m, const QString &popUpOption, const QDateTime &now, const QString &sep)
{
    // The minute ceiling of the end before now: the event is over.
    const qint64 endMs = now.msecsTo(event.end);
    const QDateTime endCeiling = endMs % 60000 != 0 ? event.end.addSecs(60) : event.end;
    if (endCeiling < now) {
        if (auto text = countdown(titleSecondsTo(event.end, now, false), 1))
            return QStringLiteral("Finished ") + *text + QStringLiteral(" ago") + QChar(0x00A0) + QStringLiteral("• ");
    }
    if (const std::optional<int> lead = leadMinutes(popUpOption); lead && m >= -*lead) {
        if (auto text = countdown(titleSecondsTo(event.start, now, false), 1))
            return *text + QStringLiteral(" ago") + sep;
    }
    if (auto text = countdown(titleSecondsTo(now, event.end, true), 1))
        return *text + QStringLiteral(" left") + sep;
    return {};
}

QString menuBarTimeText(const Event &event, DisplayMode mode, const QString &popUpOption, const QDateTime &now)
{
    const QString sep = mode == DisplayMode::short_ ? QString() : kTitleSeparator;
    if (event.isAllDay)
        return statusText(QStringLiteral("menubar.event.all_day")) + sep;
    const double m = now.msecsTo(event.start) / 60000.0;
    if (m > 120) {
        if (auto text = countdown(titleSecondsTo(now, event.start, true), 1))
            return QStringLiteral("In ") + *text + sep;
    }
    if (m > 1) {
        if (auto text = countdown(titleSecondsTo(now, event.start, true), 2))
            return QStringLiteral("In ") + *text + sep;
    }
    if (m >= -1)
        return QStringLiteral("Now") + sep;
    return titleAfterStart(event, m, popUpOption, now, sep);
}

QString countdownText(const Event &event, const QString &popUpOption, const QDateTime &now)
{
    const double m = now.msecsTo(event.start) / 60000.0;
    if (m > 120) {
        if (auto text = countdown(titleSecondsTo(now, event.start, false), 1))
            return QStringLiteral("In ") + *text + kTitleSeparator;
    }
    if (m >= 1) {
        if (auto text = countdown(titleSecondsTo(now, event.start, false), 2))
            return QStringLiteral("In ") + *text + kTitleSeparator;
    }
    // The seconds still ahead, rounded up: a start a fraction of a second away is "In 1s", and once
    // the start has passed the countdown is over (whole seconds cut toward zero read "In 0s"
    // throughout the second after it).
    const qint64 aheadMs = now.msecsTo(event.start);
    if (aheadMs >= 0) {
        const qint64 ahead = (aheadMs + 999) / 1000;
        const qint64 minutes = ahead / 60;
        const qint64 seconds = ahead % 60;
        QString text = minutes > 0 ? QString::number(minutes) + QStringLiteral("m") : QString();
        if (seconds > 0 || minutes == 0)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(seconds) + QStringLiteral("s");
        return QStringLiteral("In ") + text + kTitleSeparator;
    }
    if (m >= -1)
        return QStringLiteral("Now") + kTitleSeparator;
    return titleAfterStart(event, m, popUpOption, now, kTitleSeparator);
}

QString withEllipsis(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QChar(0x2026)))
        return text;
    if (text.endsWith(QLatin1String("...")))
        return text.left(text.size() - 3) + QChar(0x2026);
    return text + QChar(0x2026);
}

QString shortened(const QString &title, int length)
{
    QString text = title.trimmed();
    for (QChar &c : text) {
        if (c.isSpace())
            c = QLatin1Char(' ');
    }
    // Characters as the user sees them: an emoji or an accented letter is never cut in half.
    const qsizetype cut = Graphemes::offsetAfter(text, length);
    if (cut >= text.size())
        return text;
    return withEllipsis(text.left(cut));
}

} // namespace murvane::EventTitle
