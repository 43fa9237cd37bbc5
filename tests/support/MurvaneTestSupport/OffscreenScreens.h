// More screens on the offscreen platform, for the life of the guard: each named like an output
// ("DP-2") with its geometry in Qt's global coordinates, beside the screens already there (the
// primary one stays first). The pointer can then be put on any of them with QCursor::setPos.
// On another platform the guard changes nothing and `isActive()` is false. `ScopedOffscreenPrimarySize`
// gives the primary screen another size instead (a small screen, or a large one's points at a large
// scale factor).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace murvane::test {

class ScopedOffscreenScreens
{
public:
    struct Screen
    {
        QString name;
        QRect geometry;
    };

    explicit ScopedOffscreenScreens(const QList<Screen> &added);
    ~ScopedOffscreenScreens();
    ScopedOffscreenScreens(const ScopedOffscreenScreens &) = delete;
    ScopedOffscreenScreens &operator=(const ScopedOffscreenScreens &) = delete;

    bool isActive() const { return m_active; }

private:
    QJsonObject m_previous;
    bool m_active = false;
};

class ScopedOffscreenPrimarySize
{
public:
    explicit ScopedOffscreenPrimarySize(QSize size);
    ~ScopedOffscreenPrimarySize();
    ScopedOffscreenPrimarySize(const ScopedOffscreenPrimarySize &) = delete;
    ScopedOffscreenPrimarySize &operator=(const ScopedOffscreenPrimarySize &) = delete;

    bool isActive() const { return m_active; }

private:
    QJsonObject m_previous;
    bool m_active = false;
};

} // namespace murvane::test
