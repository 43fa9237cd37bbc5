// The sign-in this process started and is waiting to hear back about: a callback link carries
// tokens, and any program can open a "murvane:" link, so a link is taken only while a sign-in of
// ours is pending (started less than ten minutes ago), and only once.
#pragma once

#include <optional>

namespace murvane {

class PendingSignIn
{
public:
    static constexpr double lifetime = 600;

    static PendingSignIn &shared();

    // A web sign-in was handed to the browser, or a sign-in link was mailed.
    void begin();
    // True once for a pending sign-in younger than `lifetime`; the next link finds none.
    [[nodiscard]] bool consume();
    bool isPending() const;
    void reset() { m_startedAt.reset(); }

private:
    // Monotonic seconds: a changed wall clock neither extends nor ends the wait.
    std::optional<double> m_startedAt;
};

} // namespace murvane
