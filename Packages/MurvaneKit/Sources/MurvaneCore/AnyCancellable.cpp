// Cancellation tokens that run their block at most once.
#include "MurvaneCore/AnyCancellable.h"

#include "MurvaneExtensions/UncaughtErrors.h"

#include <mutex>

namespace murvane {

struct AnyCancellable::Token
{
    std::mutex lock;
    std::function<void()> cancelBlock;
    bool cancelled = false;

    // Takes the block out under the lock; only the first caller gets it.
    std::function<void()> take()
    {
        std::lock_guard guard(lock);
        if (cancelled)
            return {};
        cancelled = true;
        return std::move(cancelBlock);
    }

    ~Token()
    {
        // Dropping the last copy cancels; an exception must not leave a destructor.
        if (const auto block = take()) {
            try {
                block();
            } catch (...) {
                reportUncaughtException("the cancel block of a released token");
            }
        }
    }
};

AnyCancellable::AnyCancellable(std::function<void()> cancelBlock)
    : m_token(std::make_shared<Token>())
{
    m_token->cancelBlock = std::move(cancelBlock);
}

void AnyCancellable::cancel()
{
    // The block may drop the last other copy of this token: keep it alive until the block is done.
    const std::shared_ptr<Token> token = m_token;
    if (!token)
        return;
    if (const auto block = token->take())
        block();
}

bool AnyCancellable::isCancelled() const
{
    if (!m_token)
        return true;
    std::lock_guard guard(m_token->lock);
    return m_token->cancelled;
}

AnyCancellable AnyCancellable::empty()
{
    static const AnyCancellable *const shared = new AnyCancellable([] {}); // never released
    return *shared;
}

} // namespace murvane
