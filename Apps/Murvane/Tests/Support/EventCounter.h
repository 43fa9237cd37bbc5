// Sees every event of one object before the object does.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace murvane::test {

class EventCounter : public QObject
{
public:
    EventCounter(QObject *target, std::function<void(QEvent *)> seen)
        : m_seen(std::move(seen))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

} // namespace murvane::test
