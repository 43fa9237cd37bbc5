// A value behind a lock that tells its observers about every store, with derived observables of
// its parts and two-way binding.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneExtensions/UncaughtErrors.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace murvane {

enum class ObserverNotification {
    initial, // the current value once at registration, then every later store
    change, // later stores only
};

template<typename T>
class Observable;

namespace detail {

template<typename T>
struct ObserverInfo
{
    // Null: called at once on the storing thread; else queued to this object's thread, which must
    // outlive the registration.
    QPointer<QObject> queue;
    bool queued = false;
    std::function<void(const T &, const T &)> observer;

    void deliver(const T &newValue, const T &oldValue) const
    {
        if (!queued) {
            observer(newValue, oldValue);
            return;
        }
        if (QObject *target = queue.data()) {
            QMetaObject::invokeMethod(
                    target,
                    [observer = observer, newValue, oldValue] {
                        try {
                            observer(newValue, oldValue);
                        } catch (...) {
                            reportUncaughtException("an observer of an observable value");
                        }
                    },
                    Qt::QueuedConnection);
        }
    }
};

// Shared by the closures of an observable, its derived observables and its registration tokens.
template<typename T>
struct ObservableStorage
{
    explicit ObservableStorage(T initial)
        : value(std::move(initial))
    {
    }

    T value;
    std::recursive_mutex lock;
    std::map<qint64, ObserverInfo<T>> observers; // called in registration order
    qint64 nextId = 0;
    std::function<void(int)> countHandler;
};

template<typename T>
struct IsOptional : std::false_type
{
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

template<typename Member>
struct MemberType;
template<typename Class, typename U>
struct MemberType<U Class::*>
{
    using type = U;
};

// Calls fn with the flag raised, lowering it again however fn ends.
template<typename Fn>
void withFlagRaised(bool &flag, Fn fn)
{
    flag = true;
    struct Lower
    {
        bool &flag;
        ~Lower() { flag = false; }
    } lower{flag};
    fn();
}

} // namespace detail

// A shared handle: copies are the same observable. Every store notifies every observer, also when
// the value did not change. Synchronous observers run on the storing thread while the storage's
// recursive lock is held, so on that thread they may read, store, register and cancel; other
// threads wait meanwhile. Observers registered during a notification are not part of it.
template<typename T>
class Observable
{
public:
    using Observer = std::function<void(const T &newValue, const T &oldValue)>;
    using CountHandler = std::function<void(int count)>;
    using Get = std::function<T()>;
    using Set = std::function<void(T)>;
    using Observe = std::function<AnyCancellable(ObserverNotification, QObject *queue, Observer)>;
    using RemoveAllObservers = std::function<void()>;
    using InstallCountHandler = std::function<void(CountHandler)>;

    explicit Observable(T value);
    Observable(Get get, Set set, Observe observe, RemoveAllObservers removeAllObservers,
               InstallCountHandler observersCountChangeHandler);

    T value() const { return d->get(); }
    void setValue(T value) const { d->set(std::move(value)); }
    // Reads the value, lets change edit the copy, then stores it once (one notification).
    template<typename Change>
    void modifyValue(Change change) const
    {
        T value = d->get();
        change(value);
        d->set(std::move(value));
    }

    // With a queue (an object on the receiving thread), the observer gets its pairs queued there,
    // after the store has returned; without, at once on the storing thread.
    [[nodiscard]] AnyCancellable observe(ObserverNotification kind, QObject *queue, Observer observer) const
    {
        return d->observe(kind, queue, std::move(observer));
    }
    [[nodiscard]] AnyCancellable observe(ObserverNotification kind, Observer observer) const
    {
        return d->observe(kind, nullptr, std::move(observer));
    }

    // Removes every observer; their tokens stay armed but remove nothing when cancelled later.
    void removeAllObservers() const { d->removeAllObservers(); }

    // Told the number of observers after each registration and removal, outside the lock, on the
    // thread that made the change. Setting an empty function uninstalls it.
    CountHandler observersCountChangeHandler() const { return d->countHandler; }
    void setObserversCountChangeHandler(CountHandler handler) const
    {
        d->countHandler = handler;
        d->installCountHandler(std::move(handler));
    }

    // A derived observable of one member of the value; it shares this observable's observers.
    template<typename Member>
        requires std::is_member_object_pointer_v<Member>
    auto map(Member member) const;
    // A derived observable of the element at index (the value is a list); observers are told only
    // when the index exists in both the new and the previous list.
    auto element(qsizetype index) const;
    // A derived observable of the first element that matches (the value is a list), or nothing.
    template<typename Predicate>
    auto first(Predicate predicate) const;

    // B takes A's value now; afterwards a store on either side is written to the other once. Each
    // side holds the other weakly. Returns A's token, then B's.
    [[nodiscard]] static std::vector<AnyCancellable> bind(const Observable &a, const Observable &b);

private:
    template<typename>
    friend class Observable;

    struct Closures
    {
        Get get;
        Set set;
        Observe observe;
        RemoveAllObservers removeAllObservers;
        InstallCountHandler installCountHandler;
        CountHandler countHandler; // the one last assigned to this observable
    };
    std::shared_ptr<Closures> d;
};

template<typename T>
Observable<T>::Observable(Get get, Set set, Observe observe, RemoveAllObservers removeAllObservers,
                          InstallCountHandler installCountHandler)
    : d(std::make_shared<Closures>(Closures{std::move(get),
                                            std::move(set),
                                            std::move(observe),
                                            std::move(removeAllObservers),
                                            std::move(installCountHandler),
                                            {}}))
{
}

template<typename T>
Observable<T>::Observable(T initial)
{
    using Storage = detail::ObservableStorage<T>;
    auto storage = std::make_shared<Storage>(std::move(initial));

    auto get = [storage] {
        std::lock_guard guard(storage->lock);
        return storage->value;
    };
    auto set = [storage](T newValue) {
        std::lock_guard guard(storage->lock); // held while synchronous observers run
        T previous = std::exchange(storage->value, std::move(newValue));
        const T current = storage->value;
        std::vector<detail::ObserverInfo<T>> snapshot;
        snapshot.reserve(storage->observers.size());
        for (const auto &[id, info] : storage->observers)
            snapshot.push_back(info);
        for (const auto &info : snapshot)
            info.deliver(current, previous);
    };
    auto observe = [storage](ObserverNotification kind, QObject *queue, Observer observer) {
        detail::ObserverInfo<T> info{queue, queue != nullptr, std::move(observer)};
        qint64 id = 0;
        int count = 0;
        CountHandler handler;
        std::optional<T> current;
        {
            std::lock_guard guard(storage->lock);
            id = storage->nextId++;
            storage->observers.emplace(id, info);
            count = int(storage->observers.size());
            handler = storage->countHandler;
            if (kind == ObserverNotification::initial)
                current = storage->value;
        }
        if (handler)
            handler(count);
        if (current)
            info.deliver(*current, *current);
        // The token holds the storage, not the observable: it works after the observable is gone.
        return AnyCancellable([storage, id] {
            int remaining = 0;
            CountHandler countHandler;
            {
                std::lock_guard guard(storage->lock);
                storage->observers.erase(id);
                remaining = int(storage->observers.size());
                countHandler = storage->countHandler;
            }
            if (countHandler)
                countHandler(remaining);
        });
    };
    auto removeAll = [storage] {
        CountHandler handler;
        {
            std::lock_guard guard(storage->lock);
            storage->observers.clear();
            handler = storage->countHandler;
        }
        if (handler)
            handler(0);
    };
    auto install = [storage](CountHandler handler) {
        std::lock_guard guard(storage->lock);
        storage->countHandler = std::move(handler);
    };
    d = std::make_shared<Closures>(
            Closures{std::move(get), std::move(set), std::move(observe), std::move(removeAll), std::move(install), {}});
}

template<typename T>
template<typename Member>
    requires std::is_member_object_pointer_v<Member>
auto Observable<T>::map(Member member) const
{
    using U = typename detail::MemberType<Member>::type;
    const std::shared_ptr<Closures> parent = d;
    return Observable<U>(
            [parent, member] { return parent->get().*member; },
            [parent, member](U component) {
                T whole = parent->get();
                whole.*member = std::move(component);
                parent->set(std::move(whole));
            },
            [parent, member](ObserverNotification kind, QObject *queue, typename Observable<U>::Observer observer) {
                return parent->observe(kind, queue,
                                       [member, observer = std::move(observer)](const T &now, const T &before) {
                                           observer(now.*member, before.*member);
                                       });
            },
            parent->removeAllObservers, parent->installCountHandler);
}

template<typename T>
auto Observable<T>::element(qsizetype index) const
{
    using Element = typename T::value_type;
    const std::shared_ptr<Closures> parent = d;
    const auto valid = [index](const T &list) { return index >= 0 && index < qsizetype(list.size()); };
    return Observable<Element>(
            [parent, index, valid] {
                const T list = parent->get();
                Q_ASSERT_X(valid(list), "Observable::element", "index out of range");
                return valid(list) ? list[index] : Element{};
            },
            [parent, index, valid](Element value) {
                T list = parent->get();
                Q_ASSERT_X(valid(list), "Observable::element", "index out of range");
                if (!valid(list))
                    return;
                list[index] = std::move(value);
                parent->set(std::move(list));
            },
            [parent, index, valid](ObserverNotification kind, QObject *queue,
                                   typename Observable<Element>::Observer observer) {
                return parent->observe(kind, queue,
                                       [index, valid, observer = std::move(observer)](const T &now, const T &before) {
                                           if (valid(now) && valid(before))
                                               observer(now[index], before[index]);
                                       });
            },
            parent->removeAllObservers, parent->installCountHandler);
}

template<typename T>
template<typename Predicate>
auto Observable<T>::first(Predicate predicate) const
{
    using Element = typename T::value_type;
    using Match = std::optional<Element>;
    const std::shared_ptr<Closures> parent = d;
    const auto firstMatch = [predicate](const T &list) -> Match {
        for (const auto &element : list) {
            if (predicate(element))
                return element;
        }
        return std::nullopt;
    };
    return Observable<Match>([parent, firstMatch] { return firstMatch(parent->get()); },
                             [parent, predicate](Match value) {
                                 if (!value)
                                     return;
                                 T list = parent->get();
                                 for (auto &element : list) {
                                     if (predicate(element)) {
                                         element = std::move(*value);
                                         parent->set(std::move(list));
                                         return;
                                     }
                                 }
                             },
                             [parent, firstMatch](ObserverNotification kind, QObject *queue,
                                                  typename Observable<Match>::Observer observer) {
                                 return parent->observe(
                                         kind, queue,
                                         [firstMatch, observer = std::move(observer)](const T &now, const T &before) {
                                             observer(firstMatch(now), firstMatch(before));
                                         });
                             },
                             parent->removeAllObservers, parent->installCountHandler);
}

template<typename T>
std::vector<AnyCancellable> Observable<T>::bind(const Observable &a, const Observable &b)
{
    // Every store on either side runs under the pair's own lock, taken first; a mirrored write is
    // made once the store that caused it has let its side's lock go. So no thread ever holds one
    // side's lock while it waits for the other's (two threads storing into the two at once took
    // them in opposite orders), and one flag keeps a write from coming back.
    struct Pair
    {
        std::recursive_mutex lock;
        bool writing = false;
        std::vector<std::function<void()>> pending;
    };
    auto pair = std::make_shared<Pair>();
    const auto guard = [pair](const std::shared_ptr<Closures> &side) {
        side->set = [pair, inner = side->set](T value) {
            std::lock_guard held(pair->lock);
            inner(std::move(value));
            while (!pair->pending.empty() && !pair->writing) {
                const std::function<void()> write = std::move(pair->pending.front());
                pair->pending.erase(pair->pending.begin());
                detail::withFlagRaised(pair->writing, write);
            }
        };
    };
    guard(a.d);
    guard(b.d);
    const auto writeTo = [pair](std::weak_ptr<Closures> weakTarget) {
        return [pair, weakTarget](const T &value, const T &) {
            std::lock_guard held(pair->lock);
            if (!pair->writing)
                pair->pending.push_back([weakTarget, value] {
                    if (const auto target = weakTarget.lock())
                        target->set(value);
                });
        };
    };
    {
        std::lock_guard held(pair->lock);
        const T first = a.d->get();
        detail::withFlagRaised(pair->writing, [&] { b.d->set(first); });
    }
    std::vector<AnyCancellable> tokens;
    tokens.push_back(a.observe(ObserverNotification::change, nullptr, writeTo(b.d)));
    tokens.push_back(b.observe(ObserverNotification::change, nullptr, writeTo(a.d)));
    return tokens;
}

// A property whose value lives in an Observable, exposed beside the value.
template<typename T>
class ObservableValue
{
public:
    explicit ObservableValue(T wrappedValue)
        : m_observable(std::move(wrappedValue))
    {
    }
    // Optional values may start with nothing.
    ObservableValue() requires detail::IsOptional<T>::value : m_observable(T{}) {}

    T wrappedValue() const { return m_observable.value(); }
    void setWrappedValue(T value) { m_observable.setValue(std::move(value)); }
    template<typename Change>
    void modifyWrappedValue(Change change)
    {
        m_observable.modifyValue(std::move(change));
    }
    const Observable<T> &observable() const { return m_observable; }

private:
    Observable<T> m_observable;
};

} // namespace murvane
