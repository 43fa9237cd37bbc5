// Message texts, masks, username redaction and the log time format.
#include "MurvaneLog/LogMessage.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace murvane::Log {

QChar Message::Mask::character() const
{
    switch (m_kind) {
    case Kind::hash:
        return u'#';
    case Kind::dash:
        return u'-';
    case Kind::underline:
        return u'_';
    }
    return u'#';
}

QString Message::Mask::description() const
{
    return QString(m_count, character());
}

std::optional<Message> Message::fromValue(const std::optional<QString> &value, std::optional<Mask> mask)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return Message(QList<Fragment>{Fragment{*value, mask}});
}

Message Message::fromValue(const std::optional<QString> &value, const QString &defaultText, std::optional<Mask> mask)
{
    if (!value || value->isEmpty())
        return Message(QList<Fragment>{Fragment{defaultText, std::nullopt}});
    return Message(QList<Fragment>{Fragment{*value, mask}});
}

std::optional<Message> Message::redactingUsername(const std::optional<QString> &value, Mask mask)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return Message(redactUsername(*value, currentUserName(), mask));
}

Message Message::redactingUsername(const QUrl &url, Mask mask)
{
    const QString text = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return Message(redactUsername(text, currentUserName(), mask));
}

QString Message::plainText() const
{
    QString text;
    for (const auto &fragment : m_fragments)
        text += fragment.value;
    return text;
}

QString Message::redactedText() const
{
    // Every delivered call renders this once per sink: one allocation, no intermediate strings.
    if (m_fragments.size() == 1 && !m_fragments.front().mask && !m_fragments.front().value.isEmpty())
        return m_fragments.front().value;
    qsizetype length = 0;
    for (const auto &fragment : m_fragments)
        length += fragment.mask ? fragment.mask->count() : fragment.value.size();
    QString text;
    if (length == 0)
        return text;
    text.resize(length);
    QChar *out = text.data();
    for (const auto &fragment : m_fragments) {
        if (fragment.mask) {
            out = std::fill_n(out, fragment.mask->count(), fragment.mask->character());
        } else {
            std::copy_n(fragment.value.constData(), fragment.value.size(), out);
            out += fragment.value.size();
        }
    }
    return text;
}

QString timeFormat(const QDateTime &dateTime)
{
    const QTime time = dateTime.toUTC().time();
    int hour = time.hour() % 12;
    if (hour == 0)
        hour = 12;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

QString currentUserName()
{
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QList<Message::Fragment> redactUsername(const QString &text, const QString &userName, Mask mask)
{
    QList<Message::Fragment> fragments;
    if (text.isEmpty() || userName.isEmpty())
        return fragments;
    qsizetype position = 0;
    while (true) {
        const qsizetype found = text.indexOf(userName, position, Qt::CaseInsensitive);
        if (found < 0) {
            if (position < text.size())
                fragments.append({text.mid(position), std::nullopt});
            break;
        }
        const qsizetype end = found + userName.size();
        const bool startsComponent = found == 0 || text.at(found - 1) == u'/';
        const bool endsComponent = end == text.size() || text.at(end) == u'/';
        if (startsComponent && endsComponent) {
            if (found > position)
                fragments.append({text.mid(position, found - position), std::nullopt});
            fragments.append({text.mid(found, userName.size()), mask});
        } else {
            fragments.append({text.mid(position, end - position), std::nullopt});
        }
        position = end;
    }
    return fragments;
}

namespace detail {

void appendText(Message &message, const QString &text, std::optional<Mask> mask)
{
    if (!text.isEmpty())
        message.append(Message::Fragment{text, mask});
}

void appendValue(Message &message, bool value, std::optional<Mask>)
{
    message.append(Message::Fragment{value ? QStringLiteral("true") : QStringLiteral("false"), std::nullopt});
}

void appendValue(Message &message, const char *value, std::optional<Mask> mask)
{
    appendText(message, QString::fromUtf8(value), mask);
}

void appendValue(Message &message, const QString &value, std::optional<Mask> mask)
{
    appendText(message, value, mask);
}

void appendValue(Message &message, QStringView value, std::optional<Mask> mask)
{
    appendText(message, value.toString(), mask);
}

void appendValue(Message &message, const QByteArray &utf8, std::optional<Mask> mask)
{
    appendText(message, QString::fromUtf8(utf8), mask);
}

void appendValue(Message &message, const QDateTime &value, std::optional<Mask> mask)
{
    appendText(message, timeFormat(value), mask);
}

void appendValue(Message &message, const QUrl &value, std::optional<Mask> mask)
{
    appendText(message, value.isLocalFile() ? value.toLocalFile() : value.toString(QUrl::FullyEncoded), mask);
}

void appendValue(Message &message, const QUuid &value, std::optional<Mask> mask)
{
    appendText(message, value.toString(QUuid::WithoutBraces).toUpper(), mask);
}

namespace {
// The numbers of a geometry value in parentheses, each as a message prints a double.
QString parenthesized(std::initializer_list<qreal> numbers)
{
    QStringList texts;
    for (qreal number : numbers)
        texts.append(QString::number(double(number), 'g', 15));
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
} // namespace

void appendValue(Message &message, const QPointF &value, std::optional<Mask> mask)
{
    appendText(message, parenthesized({value.x(), value.y()}), mask);
}

void appendValue(Message &message, const QSizeF &value, std::optional<Mask> mask)
{
    appendText(message, parenthesized({value.width(), value.height()}), mask);
}

void appendValue(Message &message, const QRectF &value, std::optional<Mask> mask)
{
    appendText(message, parenthesized({value.x(), value.y(), value.width(), value.height()}), mask);
}

void appendValue(Message &message, const Message &value, std::optional<Mask> mask)
{
    if (!mask) {
        message.append(value);
        return;
    }
    appendText(message, value.plainText(), mask);
}

void appendUsernameRedacted(Message &message, const QString &text, Mask mask)
{
    for (auto &fragment : redactUsername(text, currentUserName(), mask))
        message.append(std::move(fragment));
}

void appendUsernameRedacted(Message &message, const QUrl &url, Mask mask)
{
    appendUsernameRedacted(message, url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded), mask);
}

} // namespace detail
} // namespace murvane::Log
