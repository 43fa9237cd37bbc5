// The helper's own logo drawings, one pair per build flavour (plain and with the auto-recording mark).
#pragma once

#include <QIcon>
#include <QString>

namespace murvane::HelperLogos {

// The logo of an asset name ("murvane-logo", "murvane-debug-logo-auto-on", …); the
// "waveform.circle" symbol for an unknown name.
QIcon logo(const QString &name);

} // namespace murvane::HelperLogos
