// Linked into every program of the thread-sanitizer build only (MURVANE_TSAN, cmake/MurvaneThreadSanitizer.cmake).
//
// QProcess starts its child through forkfd, which on Linux calls clone() with CLONE_VM | CLONE_VFORK:
// the child runs on the parent's memory until it execs. The sanitizer's clone() interceptor treats
// every clone as a fork and resets its per-thread state in the child; with a shared address space
// that state is the parent's own, and the parent then aborts in its fork bookkeeping ("CHECK failed:
// tsan_rtl.cpp ... !thr->slot", clang 14 to 19). Without CLONE_VM the child gets a copy of the
// address space, as after fork(), which is what the interceptor models; CLONE_VFORK still holds the
// parent until the child has exec'd, and the child's stack (given by the caller) is valid in the copy.
// The child reports a failed exec through a pipe, not through shared memory, so QProcess's
// behaviour does not change: only the copy of the parent's pages costs a little more.
//
// The runtime defines clone() weakly (it forwards to ___interceptor_clone); this strong
// definition takes its place in the program and passes every other clone on unchanged.
//
// A finding ends the program at once (halt_on_error), without the test's teardown: a program it
// started (a private dbus-daemon, pactl) would be left running, holding the output pipe CTest reads,
// and the entry would hang until its time-out. The children started here are remembered, and the
// sanitizer's death callback ends those still ours.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>

namespace {

constexpr int kRemembered = 512;
std::atomic<pid_t> g_children[kRemembered];
std::atomic<unsigned> g_next{0};

// The callback runs inside the runtime's report, where an intercepted call can wait on a lock the
// report holds: /proc is read and the signal sent through raw system calls, numbers turned to text
// by hand.
int writeNumber(char *out, long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

// The parent named in /proc/<pid>/stat: the fourth field, after the name in parentheses.
long parentOf(pid_t pid)
{
    char path[48] = "/proc/";
    int length = 6 + writeNumber(path + 6, pid);
    const char tail[] = "/stat";
    for (char c : tail)
        path[length++] = c;
    const long fd = syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[512];
    const long read = syscall(SYS_read, fd, line, sizeof line - 1);
    syscall(SYS_close, fd);
    if (read <= 0)
        return 0;
    line[read] = '\0';
    const char *c = nullptr;
    for (const char *p = line; *p; ++p)
        if (*p == ')')
            c = p;
    if (!c)
        return 0;
    // ") S 1234 ..."
    c += 1;
    while (*c == ' ')
        ++c;
    while (*c && *c != ' ')
        ++c;
    while (*c == ' ')
        ++c;
    long parent = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        parent = parent * 10 + (*c - '0');
    return parent;
}

void endChildren()
{
    const long self = syscall(SYS_getpid);
    for (auto &slot : g_children) {
        const pid_t child = slot.load();
        if (child > 0 && parentOf(child) == self)
            syscall(SYS_kill, child, SIGTERM);
    }
}

const bool g_registered = [] {
    __sanitizer_set_death_callback(&endChildren);
    return true;
}();

} // namespace

extern "C" int ___interceptor_clone(int (*fn)(void *), void *stack, int flags, void *arg,
                                    int *parentTid, void *tls, pid_t *childTid);

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    int *parentTid = va_arg(rest, int *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike)
        flags &= ~CLONE_VM;
    const int child = ___interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
    if (child > 0 && !(flags & CLONE_THREAD))
        g_children[g_next.fetch_add(1) % kRemembered].store(child);
    return child;
}
