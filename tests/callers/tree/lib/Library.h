// Stands for a library's header (outside the program's folders): a virtual the library calls, and
// the hooks a meta-object compiler reads.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#ifndef QT_ANNOTATE_ACCESS_SPECIFIER
#define QT_ANNOTATE_ACCESS_SPECIFIER(x)
#endif
#define Q_SLOTS QT_ANNOTATE_ACCESS_SPECIFIER(qt_slot)

namespace lib {
class Widget
{
public:
    virtual ~Widget() = default;
    virtual void paint() {}
};

template<typename Sender, typename Receiver>
void connect(Sender *, void (Sender::*)(), Receiver *, void (Receiver::*)())
{
}

inline bool invokeMethod(void *, const char *)
{
    return true;
}
} // namespace lib

// Stands for the program's own logging facade (a call to it is no work of the caller's).
namespace murvane::Log {
inline void info(const char *) {}
} // namespace murvane::Log
