// What every benchmark tells scripts/run-bench: whether it runs in its short form, and one verdict
// line per goal. `make bench` sets MURVANE_BENCH_SHORT=1 (fewer repetitions, shorter inputs, the
// fastest reference build only) so that a whole run ends within half an hour; `make bench-full`
// leaves it unset for the long forms. The runner collects the lines that start with "verdict: " and
// fails the run on a missed goal, naming each one in its summary.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

inline bool shortForm()
{
    const char *value = std::getenv("MURVANE_BENCH_SHORT");
    return value && *value && std::strcmp(value, "0") != 0;
}

// `full` in the long form, `brief` in the short one.
template<typename T>
T shortOr(T full, T brief)
{
    return shortForm() ? brief : full;
}

// Prints "verdict: met <goal>: <figures>" (or "missed"), the figures formatted as printf does, and
// returns `met`. The goal names what is asked ("first paint at most 2x the QListView"); the figures
// say what this run measured, ours against the reference, so that the runner's summary line alone
// says by how much a goal was missed.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline bool verdict(bool met, const char *goal, const char *figures, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, figures);
    std::vsnprintf(text, sizeof text, figures, arguments);
    va_end(arguments);
    std::printf("verdict: %s %s: %s\n", met ? "met" : "missed", goal, text);
    std::fflush(stdout);
    return met;
}

} // namespace bench
