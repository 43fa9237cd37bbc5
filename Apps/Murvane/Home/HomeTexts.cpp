#include "Murvane/Home/HomeTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace murvane::Home {

QString greetingKey(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("home.greeting.morning");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("home.greeting.afternoon");
    return QStringLiteral("home.greeting.evening");
}

std::optional<QString> firstName(const QString &fullName)
{
    for (const QString &piece : fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!piece.trimmed().isEmpty())
            return piece;
    }
    return std::nullopt;
}

QString greeting(const QDateTime &now, const QString &fullName)
{
    const QString text = localized(greetingKey(now.toLocalTime().time().hour()));
    const std::optional<QString> name = firstName(fullName);
    if (!name)
        return text;
    // One fill for both arguments: a name holding "%1" stays as it is.
    return localized(QStringLiteral("home.greeting.named")).arg(text, *name);
}

QString dateLine(const QDateTime &now)
{
    const QLocale locale;
    // Full weekday, day and full month, in the order the locale writes a long date.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("yyyy")).remove(QStringLiteral("yy"));
    format = format.trimmed();
    while (!format.isEmpty() && !format.back().isLetter())
        format.chop(1);
    while (!format.isEmpty() && !format.front().isLetter())
        format.remove(0, 1);
    return locale.toUpper(locale.toString(now.toLocalTime().date(), format));
}

QString openHomeMetadata(bool isHomeEmpty, const HomeSetupPresentation &presentation)
{
    QString state;
    switch (presentation.kind) {
    case HomeSetupPresentation::Kind::welcome: state = QStringLiteral("welcome"); break;
    case HomeSetupPresentation::Kind::bar: state = QStringLiteral("pending"); break;
    case HomeSetupPresentation::Kind::complete: state = QStringLiteral("done"); break;
    case HomeSetupPresentation::Kind::hidden: state = QStringLiteral("hidden"); break;
    }
    return (isHomeEmpty ? QStringLiteral("empty") : QStringLiteral("populated")) + QLatin1Char('/') + state;
}

int bottomSpacerHeight(double textScale)
{
    return int(std::lround(std::lround(textScale * 44) + 26.0));
}

} // namespace murvane::Home
