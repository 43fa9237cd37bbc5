// Built-in regular expressions.
#include "MurvaneExtensions/RegularExpression.h"

#include <QtGlobal>

namespace murvane {

// Compiles the pattern first and tests isValid() afterwards, because QRegularExpression records a
// syntax error in the object; callers therefore receive compiled expressions only.
QRegularExpression regularExpression(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        qFatal("Invalid regular expression %s: %s", qUtf8Printable(pattern), qUtf8Printable(expression.errorString()));
    }
    return expression;
}

} // namespace murvane
