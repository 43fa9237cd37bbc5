// Observer table of the notification centre and delivery on the posting or the context's thread.
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/NotificationCenter/NotificationRelay_p.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace murvane {

// Keeps observers in a table that the centre owns and each Observation refers to weakly, so an
// Observation may outlive its centre. A post copies the matching entries under the mutex and runs
// them after releasing it, which lets a handler register, remove or post again without deadlock.
// Removal clears an entry's active flag before taking it out of the table, and the flag is read
// again just before each handler runs, so an entry already copied or queued is skipped. Queued
// delivery goes through the entry's own relay to the context's thread.
struct NotificationCenter::Observation::Entry
{
    QString name;
    const void *sender = nullptr;
    Handler handler;
    Delivery delivery = Delivery::Synchronous;
    std::atomic<bool> active{true};
    QMetaObject::Connection contextWatch;
    std::unique_ptr<NotificationRelay> relay; // queued delivery only
};

struct NotificationCenter::Observation::State
{
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries; // registration order

    // Erasing an entry that is already gone does nothing, so remove() and the context's
    // destruction may both get here. Callers hold their own reference, so the entry and whatever
    // its handler captured are not destroyed under the mutex.
    void erase(const std::shared_ptr<Entry> &entry)
    {
        std::lock_guard lock(mutex);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
};

NotificationCenter::Observation::Observation(std::weak_ptr<State> state, std::shared_ptr<Entry> entry)
    : m_state(std::move(state))
    , m_entry(std::move(entry))
{
}

NotificationCenter::Observation::Observation(Observation &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_entry(std::move(other.m_entry))
{
}

NotificationCenter::Observation &NotificationCenter::Observation::operator=(Observation &&other) noexcept
{
    if (this != &other) {
        // Ends the registration held so far; overwriting it would leave its entry in the table
        // with no Observation to remove it.
        remove();
        m_state = std::move(other.m_state);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void NotificationCenter::Observation::remove()
{
    // Taking the entry out makes a second call, or the destructor after an explicit remove(),
    // return early.
    const std::shared_ptr<Entry> entry = std::move(m_entry);
    if (!entry)
        return;
    entry->active.store(false);
    QObject::disconnect(entry->contextWatch);
    if (const auto state = m_state.lock())
        state->erase(entry);
    m_state.reset();
}

bool NotificationCenter::Observation::isActive() const
{
    return m_entry && m_entry->active.load();
}

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<Observation::State>())
{
}

NotificationCenter::~NotificationCenter()
{
    // Observations may keep entries alive after this; clearing the flags makes isActive() false
    // for them and drops deliveries still queued.
    std::lock_guard lock(m_state->mutex);
    for (const auto &entry : m_state->entries)
        entry->active.store(false);
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter &NotificationCenter::workspaceCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Observation NotificationCenter::addObserver(const QString &name, const void *sender,
                                                                QObject *context, Handler handler, Delivery delivery)
{
    Q_ASSERT_X(delivery == Delivery::Synchronous || context, "NotificationCenter::addObserver",
               "queued delivery needs a context object");
    auto entry = std::make_shared<Observation::Entry>();
    entry->name = name;
    entry->sender = sender;
    entry->handler = std::move(handler);
    // Without a context there is no thread to queue to, so delivery falls back to synchronous
    // where asserts are compiled out.
    entry->delivery = context ? delivery : Delivery::Synchronous;
    if (context) {
        std::weak_ptr<Observation::State> weakState = m_state;
        // Weak, because the entry owns the relay whose connection holds the lambda; a strong
        // reference there would keep the entry alive in a cycle.
        std::weak_ptr<Observation::Entry> weakEntry = entry;
        if (entry->delivery == Delivery::Queued) {
            entry->relay = std::make_unique<NotificationRelay>();
            QObject::connect(
                    entry->relay.get(), &NotificationRelay::deliver, context,
                    [weakEntry](const Notification &notification) {
                        // The locked reference keeps the entry, and so the running handler, alive
                        // even if the handler removes its own observation.
                        const auto target = weakEntry.lock();
                        if (!target || !target->active.load())
                            return;
                        // An exception must not unwind through the event loop.
                        try {
                            target->handler(notification);
                        } catch (const std::exception &error) {
                            qWarning("Notification handler for \"%s\" threw: %s", qPrintable(notification.name),
                                     error.what());
                        } catch (...) {
                            qWarning("Notification handler for \"%s\" threw", qPrintable(notification.name));
                        }
                    },
                    Qt::QueuedConnection);
        }
        // Connected without a receiver, so it runs directly on the thread that destroys the
        // context.
        entry->contextWatch = QObject::connect(context, &QObject::destroyed, [weakState, weakEntry] {
            const auto gone = weakEntry.lock();
            if (!gone)
                return;
            gone->active.store(false);
            if (const auto state = weakState.lock())
                state->erase(gone);
        });
    }
    {
        // The entry joins the table only once complete, since a post on another thread can pick it
        // up at once.
        std::lock_guard lock(m_state->mutex);
        m_state->entries.push_back(entry);
    }
    return Observation(m_state, std::move(entry));
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<std::shared_ptr<Observation::Entry>> targets;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto &entry : m_state->entries) {
            // An empty name or a null sender in the entry matches anything; an entry for "a" with
            // sender S takes "a" from S but not "a" posted without a sender.
            if ((entry->name.isEmpty() || entry->name == notification.name)
                && (!entry->sender || entry->sender == notification.object))
                targets.push_back(entry);
        }
    }
    for (const auto &entry : targets) {
        // An earlier handler of this same post, or another thread, may have removed the entry
        // since it was copied.
        if (!entry->active.load())
            continue;
        if (entry->delivery == Delivery::Synchronous) {
            entry->handler(notification);
            continue;
        }
        // The queued connection copies the notification, so the poster's own may go away; its
        // object travels as a bare address.
        Q_EMIT entry->relay->deliver(notification);
    }
}

int NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->entries.size());
}

} // namespace murvane
