// The application in front, set by the test.
#pragma once

#include "MurvanePlatform/Processes/FrontApplication.h"

namespace murvane {

class FakeFrontApplication final : public FrontApplication
{
public:
    bool start() override { return true; }
    std::optional<FrontApplicationInfo> current() override { return m_current; }
    // Makes the application the front one and emits the change like the window manager would.
    void bringToFront(std::optional<FrontApplicationInfo> application)
    {
        const auto previous = std::exchange(m_current, application);
        if (previous == application)
            return;
        if (previous)
            Q_EMIT deactivated(*previous);
        if (application)
            Q_EMIT activated(*application);
    }

private:
    std::optional<FrontApplicationInfo> m_current;
};

} // namespace murvane
