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
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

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
    return ___interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
