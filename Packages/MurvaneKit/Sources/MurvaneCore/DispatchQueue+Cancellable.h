// Delayed work on a thread's event loop that a token can call off.
#pragma once

#include "MurvaneCore/AnyCancellable.h"

#include <functional>

class QObject;

namespace murvane::DispatchQueue {

// Runs work on the thread of `queue` (an object living there; the application object for the main
// thread) `delay` seconds from now. Cancelling or dropping the token before then means it never
// runs; once it has started, cancelling has no effect. Main-thread work goes through the shared
// scheduler.
[[nodiscard]] AnyCancellable cancellableAsyncAfter(QObject *queue, double delay, std::function<void()> work);

} // namespace murvane::DispatchQueue
