// In-process notification centre: named notifications with a sender and user info, posted from
// any thread to observers registered by name.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace murvane {

struct Notification
{
    QString name;
    // Identity of the sender, compared by address only; never dereferenced by the centre.
    const void *object = nullptr;
    // Empty when the poster gave no user info.
    QVariantMap userInfo;
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    enum class Delivery {
        // The handler runs on the posting thread, inside post().
        Synchronous,
        // The handler runs later on the context object's thread (its event loop).
        Queued,
    };

    // Keeps an observer registered for as long as it lives; removing it (explicitly or by
    // destruction) takes effect once. After remove() returns the handler is not called again by
    // this thread, and a queued delivery not yet run is dropped.
    class Observation
    {
    public:
        Observation() = default;
        Observation(Observation &&other) noexcept;
        Observation &operator=(Observation &&other) noexcept;
        Observation(const Observation &) = delete;
        Observation &operator=(const Observation &) = delete;
        ~Observation() { remove(); }

        void remove();
        bool isActive() const;

    private:
        friend class NotificationCenter;
        struct Entry;
        struct State;
        Observation(std::weak_ptr<State> state, std::shared_ptr<Entry> entry);

        std::weak_ptr<State> m_state;
        std::shared_ptr<Entry> m_entry;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre.
    static NotificationCenter &defaultCenter();
    // The centre on which desktop-session events (application launch and activation, sleep and
    // wake) are posted.
    static NotificationCenter &workspaceCenter();

    // Registers a handler for one name (an empty name observes every name) and, when sender is
    // given, only for notifications posted by that sender. With a context, the observer goes away
    // when the context is destroyed; Queued delivery needs a context. Observers of one post are
    // called in registration order.
    [[nodiscard]] Observation addObserver(const QString &name, const void *sender, QObject *context, Handler handler,
                                          Delivery delivery = Delivery::Synchronous);

    // Safe from any thread and from inside a handler. Observers registered while a post runs are
    // not part of it; observers removed while it runs are skipped from then on.
    // Synchronous handlers must not throw: an exception leaves post() and later observers miss
    // the notification.
    void post(const Notification &notification);
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

    int observerCount() const;

private:
    std::shared_ptr<Observation::State> m_state;
};

} // namespace murvane
