// Turns the meeting's prep note (markdown) into the lines of the island's prep tab.
#pragma once

#include "MurvaneUI/Notch/NotchContent.h"

namespace murvane::NotchPrepMapping {

QList<NotchPrepLine> lines(const QString &markdown);

} // namespace murvane::NotchPrepMapping
