// An appearance service for tests: dark or light as the test sets it.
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

private:
    bool m_isDark = false;
};

} // namespace murvane
