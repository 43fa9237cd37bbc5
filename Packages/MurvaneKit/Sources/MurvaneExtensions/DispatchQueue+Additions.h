// Handing work to the main (GUI) thread.
#pragma once

#include <functional>

namespace murvane::DispatchQueue {

// True on the thread of the application object (the main thread).
bool isMainThread();

// On the main thread runs work at once, before returning; from any other thread queues it on the
// main thread and returns.
void runOnMain(std::function<void()> work);

// Queues work on the main thread, never running it inline: with 0 it runs after the work already
// queued; otherwise no earlier than `after` seconds from now, through the shared scheduler (a
// negative delay runs as soon as possible). Exceptions that escape work are reported, not thrown.
void runOnMain(double after, std::function<void()> work);

} // namespace murvane::DispatchQueue
