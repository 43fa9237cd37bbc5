// A compositing manager of a test's own on the test's X server (xcompmgr), stopped again when the
// guard goes.
#pragma once

#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QProcess>

namespace murvane::test {

class ScopedCompositor
{
public:
    ScopedCompositor()
    {
        m_process.start(QStringLiteral("xcompmgr"), {});
        m_started = waitForStarted(m_process);
    }
    ~ScopedCompositor()
    {
        if (!m_started)
            return;
        m_process.terminate();
        waitForFinished(m_process);
        waitUntil([] { return !X11Desktop::hasCompositor(); }, 10000);
    }
    ScopedCompositor(const ScopedCompositor &) = delete;
    ScopedCompositor &operator=(const ScopedCompositor &) = delete;

    // Whether xcompmgr could be started at all.
    bool started() const { return m_started; }
    // Waits until it owns the display's compositing selection.
    bool waitUntilCompositing() const
    {
        return waitUntil([] { return X11Desktop::hasCompositor(); }, 10000);
    }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace murvane::test
