// An appearance service for tests: dark or light, and reduced motion or not, as the test sets it.
#pragma once

#include "MurvanePlatform/Appearance/AppearanceService.h"

namespace murvane {

class FakeAppearanceService final : public AppearanceService
{
    Q_OBJECT

public:
    using AppearanceService::AppearanceService;

    bool isDark() const override { return m_isDark; }
    void setDark(bool dark)
    {
        if (dark == m_isDark)
            return;
        m_isDark = dark;
        Q_EMIT appearanceChanged();
    }

    bool prefersReducedMotion() const override { return m_reducedMotion; }
    void setReducedMotion(bool reduced)
    {
        if (reduced == m_reducedMotion)
            return;
        m_reducedMotion = reduced;
        Q_EMIT reducedMotionChanged();
    }

private:
    bool m_isDark = false;
    bool m_reducedMotion = false;
};

} // namespace murvane
