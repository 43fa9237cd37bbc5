// The Home page's texts and small figures that follow from the time, the user and the setup: the
// greeting, the date line, the "Open Home" description and the room kept for the ask dock.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace murvane::Home {

// "home.greeting.morning" from 05:00, "afternoon" from 12:00, "evening" from 18:00 to 04:59.
QString greetingKey(int hour);
// The first word of the full name that holds more than white space, as written; none without one.
std::optional<QString> firstName(const QString &fullName);
// The greeting, with the first name when there is one ("home.greeting.named", filled in one call).
QString greeting(const QDateTime &now, const QString &fullName);
// Weekday, day and month in the order of the locale, upper-cased.
QString dateLine(const QDateTime &now);
// "empty" or "populated", "/", then "welcome", "pending", "done" or "hidden".
QString openHomeMetadata(bool isHomeEmpty, const HomeSetupPresentation &presentation);
// The space kept clear under the page for the ask dock, at a text scale.
int bottomSpacerHeight(double textScale);

} // namespace murvane::Home
