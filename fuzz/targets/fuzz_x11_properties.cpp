// Window properties of the X display, which any X client can set on its windows (and the window
// manager on the root): the active window is a window or none, a window's process is positive or
// none, and its class texts are the parts of WM_CLASS.
//
// Input: two length bytes, then the three properties' bytes (_NET_ACTIVE_WINDOW, _NET_WM_PID,
// WM_CLASS, the last taking the rest).
#include "FuzzSupport.h"

#include "MurvanePlatform/Processes/FrontApplication.h"

#include <cstring>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    if (size < 2)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 2, size - 2);
    const QByteArray active = rest.left(data[0] % 16);
    const QByteArray pid = rest.mid(active.size(), data[1] % 16);
    const QByteArray wmClass = rest.mid(active.size() + pid.size());

    const std::optional<quint32> window = activeWindowFromProperty(active);
    if (window)
        fuzz::check(*window != 0 && active.size() >= 4, "an active window is a window");
    else
        fuzz::check(active.size() < 4 || active.startsWith(QByteArray(4, '\0')), "a stated window is taken");

    const FrontApplicationInfo info = frontApplicationFromProperties(pid, wmClass);
    fuzz::check(info.pid >= 0, "a window's process is positive or none", QString::number(info.pid));
    if (info.pid > 0) {
        quint32 stated = 0;
        std::memcpy(&stated, pid.constData(), sizeof stated);
        fuzz::check(quint32(info.pid) == stated, "the process is the stated one");
    }
    const QList<QByteArray> parts = wmClass.split('\0');
    fuzz::check(info.instanceName == QString::fromLocal8Bit(parts.value(0)), "the instance is WM_CLASS's first part",
                info.instanceName);
    fuzz::check(info.windowClass == QString::fromLocal8Bit(parts.value(1)), "the class is WM_CLASS's second part",
                info.windowClass);
    return 0;
}
