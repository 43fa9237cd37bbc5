// The English texts of the sign-in screen's keys; other keys go to the application's table.
#pragma once

#include <QString>

namespace murvane {

QString signInLocalized(const QString &key);

} // namespace murvane
