/*
 * Works through a list of ids one at a time and tells its listeners how far it is. start()
 * publishes the new run's figures and calls step(), which hands one id to the starter's function
 * with a continuation; that continuation schedules the next step(), until the ids run out or
 * cancel() was called, and finish() closes the run. The count moves on only through advance(),
 * which is the starter's to call. A starter that never calls the continuation leaves the run in
 * progress.
 */
#include "Murvane/NotesList/BulkOperationController.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>

namespace murvane::NotesList {

// Held by the continuations and scheduled steps, not by the controller, so it lives as long as one
// of them does.
struct BulkOperationController::Run
{
    QStringList ids;
    qsizetype next = 0;
    PerItem perItem;
    std::function<void()> completion;
};

BulkOperationController::BulkOperationController(QObject *parent)
    : QObject(parent)
{
}

BulkOperationController::~BulkOperationController() = default;

bool BulkOperationController::start(Action action, const QStringList &ids, PerItem perItem,
                                    std::function<void()> completion)
{
    // An empty list answers true without running the completion.
    if (ids.isEmpty())
        return true;
    if (m_isInProgress)
        return false;
    if (m_action != action) {
        m_action = action;
        Q_EMIT actionChanged();
    }
    if (m_total != ids.size()) {
        m_total = int(ids.size());
        Q_EMIT totalChanged();
    }
    if (m_current != 0) {
        m_current = 0;
        Q_EMIT currentChanged();
    }
    m_isCancelled = false;
    setMinimized(false);
    setInProgress(true);
    auto run = std::make_shared<Run>(Run{ids, 0, std::move(perItem), std::move(completion)});
    step(run);
    return true;
}

void BulkOperationController::step(const std::shared_ptr<Run> &run)
{
    // The flag is read between items, so after cancel() the item in flight still has to call its
    // continuation for the run to end.
    if (run->next >= run->ids.size() || m_isCancelled) {
        finish(run);
        return;
    }
    const QString id = run->ids.at(run->next++);
    QPointer<BulkOperationController> self(this);
    auto called = std::make_shared<bool>(false);
    run->perItem(id, [self, run, called] {
        // One continuation per item; the next item never starts inside this call.
        if (*called)
            return;
        *called = true;
        Scheduler::shared().schedule(0, [self, run] {
            if (self)
                self->step(run);
        }, self.data());
    });
}

void BulkOperationController::finish(const std::shared_ptr<Run> &run)
{
    // Out of progress before the completion runs, so the completion may start the next run; it
    // runs after a cancel too.
    setInProgress(false);
    setMinimized(false);
    if (run->completion)
        run->completion();
}

void BulkOperationController::advance()
{
    ++m_current;
    Q_EMIT currentChanged();
}

void BulkOperationController::setMinimized(bool minimized)
{
    if (m_isMinimized == minimized)
        return;
    m_isMinimized = minimized;
    Q_EMIT isMinimizedChanged();
}

void BulkOperationController::cancel()
{
    m_isCancelled = true;
}

void BulkOperationController::setInProgress(bool value)
{
    if (m_isInProgress == value)
        return;
    m_isInProgress = value;
    Q_EMIT isInProgressChanged();
}

std::function<void(bool)> BulkOperationController::completionWithTimeout(double timeoutSeconds,
                                                                         std::function<void(bool)> done,
                                                                         QObject *context)
{
    struct Once
    {
        std::function<void(bool)> done;
        Scheduler::WorkId timer = 0;
        bool fired = false;
    };
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    once->timer = Scheduler::shared().schedule(timeoutSeconds, [once] {
        if (once->fired)
            return;
        // Marked before `done` is called, so an answer arriving during that call or later is
        // dropped. With 10 s allowed, an answer at 3 s cancels the timer; one at 12 s finds the
        // failure already reported.
        once->fired = true;
        once->timer = 0;
        if (once->done)
            once->done(false);
    }, context);
    return [once](bool ok) {
        if (once->fired)
            return;
        once->fired = true;
        if (once->timer)
            Scheduler::shared().cancel(once->timer);
        if (once->done)
            once->done(ok);
    };
}

} // namespace murvane::NotesList
