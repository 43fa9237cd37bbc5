// The one or two letters of a person's badge, from a name or an e-mail address.
#pragma once

#include <QString>

namespace murvane {

// The first letters of the first two words of the name (or of an address's local part), upper-cased.
QString nameInitials(const QString &name);

} // namespace murvane
