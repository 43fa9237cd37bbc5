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

void Receiver::onFinished() {}
void Receiver::onOther() {}
void Receiver::refresh() {}
void Receiver::neverInvoked() {}

void Visitor::visit() {}
void Visitor::notVisited() {}

} // namespace tool
