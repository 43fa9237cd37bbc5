// The island's seven presentations, from the hidden sliver to the assistant panel.
#pragma once

#include <QString>

namespace murvane::NotchLayout {

enum class Presentation { hidden, collapsed, minimized, hover, expanded, banner, stopped };

QString caseName(Presentation presentation);

} // namespace murvane::NotchLayout
