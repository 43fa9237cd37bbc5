// Building the island's texts from a localisation lookup.
#include "MurvaneUI/Notch/NotchStrings.h"

namespace murvane {

// Expands the table into one lookup call per field, each answer replacing the default, even an
// empty one. The lookup must be callable, as an empty std::function throws.
NotchStrings::NotchStrings(const Lookup &lookup)
{
#define MURVANE_NOTCH_STRING_LOOKUP(field, key, text) field = lookup(QStringLiteral(key), QStringLiteral(text));
    MURVANE_NOTCH_STRINGS(MURVANE_NOTCH_STRING_LOOKUP)
#undef MURVANE_NOTCH_STRING_LOOKUP
}

QString NotchStrings::stoppingIn(int seconds) const
{
    // Works on a copy because replace() edits in place; with 5 the default text reads "Stopping
    // recording in 5s".
    QString text = stoppingInFormat;
    return text.replace(QStringLiteral("%d"), QString::number(seconds));
}

} // namespace murvane
