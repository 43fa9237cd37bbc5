// Regular expressions written into the program: case-insensitive, and a pattern that does not
// compile is a programming error.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace murvane {

// Stops the program with "Invalid regular expression <pattern>: <error>" when the pattern is bad.
// Patterns built from input go through the String:: operations, which fail softly instead.
QRegularExpression regularExpression(const QString &pattern);

} // namespace murvane
