// Linked into every program of the thread-sanitizer build only (MURVANE_TSAN, cmake/MurvaneThreadSanitizer.cmake).
//
// Qt is not built with the sanitizer, so the locks inside its thread pool and its event queue are
// invisible to it: work our code hands to another thread through Qt, and the data that work
// captures, would read as a race between the thread that made it and the thread that runs it.
// Our code reaches those queues through a few exported entry points; this file defines them in the
// program (a definition in the program takes the place of the library's for every call made from
// our code), tells the sanitizer that the hand-off happens before the work runs, and passes the call
// on to Qt's own definition. QSemaphore is one of them too: a release happens before the acquire
// it lets through, for our code and for Qt Gui's pooled image work, whose main thread waits for its
// slices on one (Qt Core's own uses of it are bound inside the library and stay unseen). So is a
// future: what the thread that finishes it (or reports its exception) did before happens before
// what a thread that finds it finished, or has waited for it, does after, and every holder's use of
// it before the last holder's release destroys its results. And a QThread's end: what the thread
// did up to its finished signal happens before what a thread that waited for it, or found it
// finished, does after (Qt detaches its threads and wakes the waiter itself, so the sanitizer sees
// no join); likewise every task of a pool before its waitForDone returns. So is a QReadWriteLock:
// an unlock happens before every later lock of it, for our code and for Qt D-Bus, whose connection
// thread reads an exported object under its lock while the object's thread unregisters it under
// the same lock before the object goes (read locks are ordered with each other too, more than the
// lock promises: two readers' accesses are not compared). So is a connection made with a functor or
// a member function (QObject::connect): Qt frees its slot object on whichever thread drops the last
// reference, Qt Network's thread among them, after every call through it. The calls and connections
// Qt's libraries make themselves keep their own slot objects: those run Qt's code on Qt's memory,
// unchecked, and a stand-in of ours would put its own frame under them (a slot of Qt D-Bus's ends in
// a tail call to a contended QReadWriteLock's unlock, whose mutex Qt locked inside Qt Core: the
// sanitizer, judging the release by the address it returns to, read it as the unlock of a mutex
// nobody locked). Only what crosses the queue gets an order: a race between the work and anything
// else our code does at the same time is still reported.
#include <QFutureInterfaceBase>
#include <QMetaObject>
#include <QObject>
#include <QReadWriteLock>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

// Whether the code at `address` is one of Qt's own libraries (the caller of a hand-off).
bool isQtLibraryCode(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const char *name = std::strrchr(info.dli_fname, '/');
    return std::strncmp(name ? name + 1 : info.dli_fname, "libQt6", 6) == 0;
}

template<typename Function>
Function qtDefinition(const char *mangledName)
{
    void *symbol = dlvsym(RTLD_NEXT, mangledName, "Qt_6");
    if (!symbol) {
        std::fprintf(stderr, "TsanQtHandOffs: Qt's %s is missing\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// The pool's own bookkeeping (its queue, its lists of threads) is Qt's, changed under Qt's mutex by
// the thread that starts work and by the pooled threads between two tasks. None of it is our memory,
// and none of our code runs there: the sanitizer does not look at those stretches (it still sees
// every lock and hand-off). A pooled thread is ignored from the end of one of our tasks to the start
// of the next.
// The sanitizer wants every ignore ended before its thread ends: a pooled thread that stops
// between two tasks ends it with its thread-local objects.
struct BetweenPoolTasks
{
    bool ignoring = false;
    ~BetweenPoolTasks()
    {
        if (ignoring)
            __tsan_ignore_thread_end();
    }
};
thread_local BetweenPoolTasks t_betweenPoolTasks;

struct IgnoredStretch
{
    IgnoredStretch() { __tsan_ignore_thread_begin(); }
    ~IgnoredStretch() { __tsan_ignore_thread_end(); }
};

// The runnable the pool is given in place of ours: it takes over the hand-off's order, then runs
// ours and deletes it as the pool would have.
class HandedOverRunnable final : public QRunnable
{
public:
    HandedOverRunnable(QRunnable *inner, QThreadPool *pool)
        : m_inner(inner)
        , m_pool(pool)
    {
        __tsan_release(this);
    }

    void run() override
    {
        if (t_betweenPoolTasks.ignoring) {
            __tsan_ignore_thread_end();
            t_betweenPoolTasks.ignoring = false;
        }
        __tsan_acquire(this);
        const bool deleteInner = m_inner->autoDelete();
        m_inner->run();
        if (deleteInner)
            delete m_inner;
        // The task, and the end of what it held, happen before a waitForDone that has seen it end.
        __tsan_release(m_pool);
        __tsan_ignore_thread_begin();
        t_betweenPoolTasks.ignoring = true;
    }

private:
    QRunnable *m_inner;
    QThreadPool *m_pool;
};

// A queued call's slot object, standing in for ours: every call and the destruction take over the
// order of the hand-off. A blocking queued call also hands the call's effects back to the caller,
// which Qt wakes through a semaphore of its own (`returned` lives on the waiting caller's stack).
class HandedOverSlot final : public QtPrivate::QSlotObjectBase
{
public:
    HandedOverSlot(QtPrivate::QSlotObjectBase *inner, char *returned)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
        , m_returned(returned)
    {
        __tsan_release(this);
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments, bool *result)
    {
        auto *self = static_cast<HandedOverSlot *>(base);
        __tsan_acquire(self);
        switch (which) {
        case Destroy:
            self->m_inner->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            self->m_inner->call(receiver, arguments);
            char *returned = self->m_returned;
            // The last reference may be dropped by the caller's thread, after the call: nothing of
            // `self` is read after this.
            __tsan_release(self);
            if (returned)
                __tsan_release(returned);
            break;
        }
        case Compare:
            *result = self->m_inner->compare(arguments);
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_inner;
    char *m_returned;
};

// A connection's slot object, standing in for ours: its destruction takes over the order of its
// making and of every call made through it. Qt keeps a connection alive by a count of its own and
// frees it on whichever thread lets it go last, Qt Network's thread among them (it cleans up a
// reply's disconnected connections as it emits another of the reply's signals). The calls are not
// ordered with each other: two threads calling one connection at once are still compared.
class ConnectedSlot final : public QtPrivate::QSlotObjectBase
{
public:
    explicit ConnectedSlot(QtPrivate::QSlotObjectBase *inner)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
    {
        __tsan_release(this);
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments, bool *result)
    {
        auto *self = static_cast<ConnectedSlot *>(base);
        switch (which) {
        case Destroy:
            __tsan_acquire(self);
            self->m_inner->destroyIfLastRef();
            delete self;
            break;
        case Call:
            self->inner()->call(receiver, arguments);
            __tsan_release(self);
            break;
        case Compare: *result = self->inner()->compare(arguments); break;
        }
    }

    // This stand-in's own field, made once before Qt publishes the connection (under Qt's lock)
    // and read by whichever thread calls it: not compared, so that no call takes an order from
    // another through it.
    QtPrivate::QSlotObjectBase *inner() const
    {
        const IgnoredStretch unchecked;
        return m_inner;
    }

    QtPrivate::QSlotObjectBase *m_inner;
};

} // namespace

void QThreadPool::start(QRunnable *runnable, int priority)
{
    static const auto qt = qtDefinition<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    QRunnable *handed = runnable ? new HandedOverRunnable(runnable, this) : nullptr;
    IgnoredStretch poolBookkeeping;
    qt(this, handed, priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    static const auto qt = qtDefinition<bool (*)(QThreadPool *, QRunnable *)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable)
        return qt(this, nullptr);
    auto *handed = new HandedOverRunnable(runnable, this);
    bool taken = false;
    {
        IgnoredStretch poolBookkeeping;
        taken = qt(this, handed);
    }
    if (taken)
        return true;
    delete handed; // not taken: the caller keeps its runnable, as with Qt's own
    return false;
}

// A function is handed over as the runnable Qt makes of it: std::function's own storage is then
// read only after the order is taken.
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!functionToRun)
        return;
    start(QRunnable::create(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!functionToRun)
        return false;
    QRunnable *runnable = QRunnable::create(std::move(functionToRun));
    if (tryStart(runnable))
        return true;
    delete runnable;
    return false;
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type, void *ret)
{
    static const auto qt = qtDefinition<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (!slot || isQtLibraryCode(__builtin_return_address(0)))
        return qt(object, slot, type, ret);
    char returned = 0;
    const bool blocking = type == Qt::BlockingQueuedConnection;
    const bool invoked = qt(object, new HandedOverSlot(slot, blocking ? &returned : nullptr), type, ret);
    if (blocking)
        __tsan_acquire(&returned);
    return invoked;
}

QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal, const QObject *receiver,
                                             void **slotPtr, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                             const int *types, const QMetaObject *senderMetaObject)
{
    static const auto qt = qtDefinition<QMetaObject::Connection (*)(
            const QObject *, void **, const QObject *, void **, QtPrivate::QSlotObjectBase *, Qt::ConnectionType,
            const int *, const QMetaObject *)>("_ZN7QObject11connectImplEPKS_PPvS1_S3_"
                                               "PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
    const bool ours = slot && !isQtLibraryCode(__builtin_return_address(0));
    return qt(sender, signal, receiver, slotPtr, ours ? new ConnectedSlot(slot) : slot, type, types,
              senderMetaObject);
}

// A semaphore's release happens before the acquire it lets through.
void QSemaphore::release(int n)
{
    static const auto qt = qtDefinition<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    qt(this, n);
}

void QSemaphore::acquire(int n)
{
    static const auto qt = qtDefinition<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    qt(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto qt = qtDefinition<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = qt(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto qt = qtDefinition<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = qt(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

// The state a promise and its futures share (QFutureInterfaceBase holds nothing but its pointer):
// the address the finishing thread and the waiting thread meet at.
static void *futureState(const QFutureInterfaceBase *future)
{
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void *));
    return *reinterpret_cast<void *const *>(reinterpret_cast<const char *>(future) + sizeof(void *));
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(futureState(this));
    qt(this);
}

void QFutureInterfaceBase::reportException(const QException &exception)
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase *, const QException &)>(
            "_ZN20QFutureInterfaceBase15reportExceptionERK10QException");
    __tsan_release(futureState(this));
    qt(this, exception);
}

void QFutureInterfaceBase::reportException(std::exception_ptr exception)
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase *, std::exception_ptr)>(
            "_ZN20QFutureInterfaceBase15reportExceptionENSt15__exception_ptr13exception_ptrE");
    __tsan_release(futureState(this));
    qt(this, std::move(exception));
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto qt = qtDefinition<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = qt(this);
    if (finished)
        __tsan_acquire(futureState(this));
    return finished;
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qt(this);
    __tsan_acquire(futureState(this));
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase *, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    qt(this, resultIndex);
    __tsan_acquire(futureState(this));
}

void QThread::start(Priority priority)
{
    static const auto qt = qtDefinition<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // finished is emitted on the ending thread itself; one connection however often it starts.
    static const char *const marked = "_murvane_tsan_end_ordered";
    if (!property(marked).isValid()) {
        setProperty(marked, true);
        QObject::connect(this, &QThread::finished, [this] { __tsan_release(this); });
    }
    qt(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qt = qtDefinition<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qt(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThreadPool::waitForDone(int msecs)
{
    static const auto qt = qtDefinition<bool (*)(QThreadPool *, int)>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = qt(this, msecs);
    if (done)
        __tsan_acquire(this);
    return done;
}

// A future's shared state is freed, and its results destroyed, by whichever holder drops the last
// reference (Qt's own atomic count): every holder's use of it happens before that last release.
bool QFutureInterfaceBase::derefT() const noexcept
{
    static const auto qt = qtDefinition<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase6derefTEv");
    char *references = static_cast<char *>(futureState(this)) + 1;
    __tsan_release(references);
    const bool stillHeld = qt(this);
    if (!stillHeld)
        __tsan_acquire(references);
    return stillHeld;
}

bool QThread::isFinished() const
{
    static const auto qt = qtDefinition<bool (*)(const QThread *)>("_ZNK7QThread10isFinishedEv");
    const bool finished = qt(this);
    if (finished)
        __tsan_acquire(const_cast<QThread *>(this));
    return finished;
}

// What a holder of the lock did before its unlock happens before what the next holder, reader or
// writer, does after its lock.
static bool acquiredIf(bool locked, QReadWriteLock *lock)
{
    if (locked)
        __tsan_acquire(lock);
    return locked;
}

void QReadWriteLock::lockForRead()
{
    static const auto qt = qtDefinition<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock11lockForReadEv");
    qt(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto qt = qtDefinition<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock12lockForWriteEv");
    qt(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock14tryLockForReadEv");
    return acquiredIf(qt(this), this);
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    return acquiredIf(qt(this, timeout), this);
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    return acquiredIf(qt(this), this);
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    return acquiredIf(qt(this, timeout), this);
}

// The unlock hands over to Qt's with a jump, not a call. A contended lock keeps a mutex of Qt's own,
// which Qt locks inside Qt Core (unchecked there) and releases in a tail call from its unlock: the
// sanitizer judges that release by the address it returns to, which after a call from here was this
// program's, and read it as the unlock of a mutex nobody locked. After the jump it returns to
// whoever unlocked: Qt D-Bus's connection thread, unchecked as Qt Core is.
extern "C" void *murvaneTsanReleaseBeforeUnlock(QReadWriteLock *lock)
{
    static void *const qt = qtDefinition<void *>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(lock);
    return qt;
}

#if defined(__x86_64__)
asm(R"(
    .text
    .globl _ZN14QReadWriteLock6unlockEv
    .type _ZN14QReadWriteLock6unlockEv, @function
_ZN14QReadWriteLock6unlockEv:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    call murvaneTsanReleaseBeforeUnlock
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *%rax
    .cfi_endproc
    .size _ZN14QReadWriteLock6unlockEv, .-_ZN14QReadWriteLock6unlockEv
)");
#else
void QReadWriteLock::unlock()
{
    reinterpret_cast<void (*)(QReadWriteLock *)>(murvaneTsanReleaseBeforeUnlock(this))(this);
}
#endif
