// The system's cancellation token: stops the work it was made for exactly once, when cancelled or
// when its last copy goes away.
#pragma once

#include <QHash>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace murvane {

class Cancellable
{
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};

// A shared handle: copies are the same token (equal, same hash), and the cancel block runs once,
// on the thread that first cancels a copy or drops the last one. The block runs outside the
// token's lock, so it may cancel or drop its own token. Keep tokens in a set or an optional member
// for as long as the work should go on.
class AnyCancellable final : public Cancellable
{
public:
    // A handle that holds no token: cancelling it does nothing and it reads as cancelled.
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancelBlock);

    void cancel() override;
    bool isCancelled() const;

    // One token for the whole process whose block does nothing; handed out where nothing is left to
    // stop. Once cancelled it reads as cancelled for every holder.
    static AnyCancellable empty();

    friend bool operator==(const AnyCancellable &a, const AnyCancellable &b) { return a.m_token == b.m_token; }
    std::size_t hash() const { return std::hash<const void *>{}(m_token.get()); }

private:
    struct Token;
    std::shared_ptr<Token> m_token;
};

inline size_t qHash(const AnyCancellable &token, size_t seed = 0)
{
    return ::qHash(quintptr(token.hash()), seed);
}

} // namespace murvane
