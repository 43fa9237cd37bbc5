// Puts a bundle in place of the main one for the lifetime of the guard.
#pragma once

#include "MurvaneCore/Bundle.h"

namespace murvane {

class ScopedMainBundle
{
public:
    explicit ScopedMainBundle(Bundle bundle) { Bundle::setMainForTesting(std::move(bundle)); }
    ~ScopedMainBundle() { Bundle::setMainForTesting(std::nullopt); }
    ScopedMainBundle(const ScopedMainBundle &) = delete;
    ScopedMainBundle &operator=(const ScopedMainBundle &) = delete;
};

} // namespace murvane
