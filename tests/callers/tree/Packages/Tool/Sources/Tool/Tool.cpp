/*
 * Gives the functions declared in Tool.h minimal bodies: fixed results, counters raised by one, or
 * nothing.
 */
#include "Tool/Tool.h"

namespace tool {

int used(int value)
{
    return value + 1;
}
int unused(int value)
{
    return value - 1;
}
int testOnly()
{
    return 3;
}
int recursive(int depth)
{
    // recursive(2) goes through 1 to 0 and returns 0; a negative depth stops at once.
    return depth > 0 ? recursive(depth - 1) : 0;
}
int calledInLambda()
{
    return 7;
}

void Upload::run() {}
void Upload::neverRun() {}

Canvas::Canvas() {}
Canvas::Canvas(int) {}
Canvas::~Canvas() {}
void Canvas::paint() {}

void Receiver::onFinished()
{
    ++count;
}
void Receiver::onOther() {}
void Receiver::refresh()
{
    ++count;
}
void Receiver::neverInvoked() {}

void Visitor::visit()
{
    ++visits;
}
void Visitor::notVisited() {}

#define TOOL_DEFINE_PRESET(name) \
    int name()                   \
    {                            \
        return 1;                \
    }
// Defines presetUsed() and presetUnused(), both returning 1, from the list that also declares
// them.
TOOL_PRESETS(TOOL_DEFINE_PRESET)

void emptyButCalled() {}
void announceOnly()
{
    murvane::Log::info("nothing else happens here");
}

} // namespace tool
