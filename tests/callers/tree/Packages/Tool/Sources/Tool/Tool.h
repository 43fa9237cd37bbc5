#pragma once
#include "Library.h"

namespace tool {

int used(int value);
int unused(int value);
int testOnly();
int recursive(int depth);
int calledInLambda();

class Task
{
public:
    virtual ~Task() = default;
    virtual void run() = 0;
    virtual void neverRun() = 0;
};

class Upload : public Task
{
public:
    void run() override;
    void neverRun() override;
};

class Canvas : public lib::Widget
{
public:
    Canvas();
    explicit Canvas(int unusedSize);
    ~Canvas() override;
    void paint() override;
};

class Receiver
{
public:
    void finished() { ++count; }
    int count = 0;
    void onFinished();
    void onOther();

public Q_SLOTS:
    void refresh();
    void neverInvoked();
};

template<typename T>
void visitAll(T &item)
{
    item.visit();
}

template<typename T>
T twice(T value)
{
    return value + value;
}

template<typename T>
T neverInstantiated(T value)
{
    return value;
}

struct Visitor
{
    void visit();
    void notVisited();
    int visits = 0;
};

// Functions our own macros make: from a list of names (an X-macro) and from a name in the arguments.
#define TOOL_PRESETS(X) X(presetUsed) X(presetUnused)
#define TOOL_DECLARE_PRESET(name) int name();
TOOL_PRESETS(TOOL_DECLARE_PRESET)
#define TOOL_ACCESSOR(name, value) \
    inline int name()              \
    {                              \
        return value;              \
    }
TOOL_ACCESSOR(accessorUsed, 4)
TOOL_ACCESSOR(accessorUnused, 5)

// Called, with nothing to do: an empty body, and one that only logs.
void emptyButCalled();
void announceOnly();

// Callbacks the program calls: given a value in each way the language has, given one only by the
// tests, never called at all, and handed on as a pointer to the member for a helper to call.
struct Actions
{
    std::function<void()> designated;
    std::function<void()> assignedLater;
    std::function<void()> onlyTestsAssign;
    std::function<void()> neverCalled;
    std::function<void(int)> handedOn;
    std::function<void()> byDefault = [] {};
};
struct Positional
{
    std::function<void()> first;
    std::function<void()> second;
};
class Panel
{
public:
    explicit Panel(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}
    void close() { m_onClose(); }

private:
    std::function<void()> m_onClose;
};
inline void callWith(Actions &actions, std::function<void(int)> Actions::*member)
{
    (actions.*member)(1);
}
// Given a value inside a template, where the value's type depends on the template's argument.
struct Attempt
{
    std::function<void()> finish;
};
template<typename T>
void attempt(T value)
{
    Attempt made;
    made.finish = [value] { (void)value; };
    made.finish();
}

// A function a template takes as its default argument: called where the template is used with it,
// and nothing here does.
struct Service
{
    static void install(Service *service);
};
template<typename S, void (*Install)(S *) = &S::install>
struct Scoped
{
    explicit Scoped(S *service) { Install(service); }
};

} // namespace tool
