// Holds an object without keeping it alive.
#pragma once

#include <QObject>
#include <QPointer>

namespace murvane {

// The reference becomes null once the target is destroyed.
template<typename T>
class WeakObject
{
    static_assert(std::is_base_of_v<QObject, T>, "WeakObject holds QObjects");

public:
    explicit WeakObject(T *object)
        : m_object(object)
    {
    }

    T *object() const { return m_object.data(); }
    void setObject(T *object) { m_object = object; }

private:
    QPointer<T> m_object;
};

} // namespace murvane
