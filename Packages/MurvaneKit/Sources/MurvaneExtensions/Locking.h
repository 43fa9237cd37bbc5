// Running a block under a lock, configure-and-return for objects, and inserting into a set.
#pragma once

#include <QSet>

#include <concepts>
#include <mutex>
#include <type_traits>
#include <utility>

namespace murvane {

// Locks, runs the block and unlocks (also when the block throws); returns the block's result.
template<typename Lockable, typename Block>
    requires requires(Lockable &lock) { lock.lock(); lock.unlock(); }
decltype(auto) withLock(Lockable &lock, Block &&block)
{
    std::lock_guard<Lockable> guard(lock);
    return std::forward<Block>(block)();
}

// Runs the block with the object and returns the object; an exception of the block passes on.
template<typename T, typename Block>
    requires std::invocable<Block, T &>
T &configure(T &object, Block &&block)
{
    std::forward<Block>(block)(object);
    return object;
}

// Sets one member and returns the object.
template<typename T, typename Member, typename Value>
T &with(T &object, Member T::*member, Value &&value)
{
    object.*member = std::forward<Value>(value);
    return object;
}

// Inserts the value (when not already there) and returns it.
template<typename T>
const T &insert(const T &value, QSet<T> &set)
{
    set.insert(value);
    return value;
}

} // namespace murvane
