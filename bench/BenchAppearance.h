// What the benchmarks of drawn views set up before the first view: the light appearance, in effect
// while the fixture lives, and the theme made for it.
#pragma once

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvaneUI/Theme.h"

namespace bench {

struct LightAppearance
{
    murvane::FakeAppearanceService appearance;
    murvane::ScopedAppearance scopedAppearance{appearance};

    LightAppearance()
    {
        appearance.setDark(false);
        murvane::Theme::current();
    }
};

} // namespace bench
