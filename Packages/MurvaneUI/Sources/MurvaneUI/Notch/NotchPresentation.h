// The island's seven presentations, from the hidden sliver to the assistant panel.
#pragma once

namespace murvane::NotchLayout {

enum class Presentation { hidden, collapsed, minimized, hover, expanded, banner, stopped };

} // namespace murvane::NotchLayout
