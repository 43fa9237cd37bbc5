// Starting a coroutine that nobody awaits.
#pragma once

#include <QCoroTask>

#include <functional>

namespace murvane {

// Starts the coroutine that `coroutine()` returns and does not wait for it; it runs up to its first
// suspension before this returns. An exception that escapes it is reported, never rethrown. Pass
// the coroutine lambda itself (not its result): it is kept alive until the coroutine ends, so its
// captures stay valid across suspensions:
//     runDetached([this, id]() -> QCoro::Task<> { co_await load(id); });
void runDetached(std::function<QCoro::Task<void>()> coroutine);

// The same for a task already started (a call of a coroutine function whose arguments are values).
void runDetached(QCoro::Task<void> task);

} // namespace murvane
