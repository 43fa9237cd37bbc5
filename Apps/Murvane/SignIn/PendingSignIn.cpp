// The pending sign-in that a callback link may complete.
#include "Murvane/SignIn/PendingSignIn.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

// Keeps the start time of one sign-in for the whole process; begin() sets or renews it, and
// consume() tests and clears it.
PendingSignIn &PendingSignIn::shared()
{
    static PendingSignIn pending;
    return pending;
}

void PendingSignIn::begin()
{
    m_startedAt = Clock::shared().monotonic();
}

bool PendingSignIn::isPending() const
{
    if (!m_startedAt)
        return false;
    const double age = Clock::shared().monotonic() - *m_startedAt;
    return age >= 0 && age < lifetime;
}

bool PendingSignIn::consume()
{
    const bool pending = isPending();
    // Cleared whatever the answer, so an expired start goes too.
    m_startedAt.reset();
    return pending;
}

} // namespace murvane
