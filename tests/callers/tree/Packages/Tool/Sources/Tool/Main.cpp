/*
 * Calls the Tool functions, virtuals and callbacks by different routes: directly, from a lambda,
 * through a base pointer, a template or a pointer to member. The numbers returned along the way
 * add up to the exit status.
 */
#include "Tool/Tool.h"

#include <functional>

int main()
{
    int total = tool::used(1);
    std::function<int()> later = [] { return tool::calledInLambda(); };
    total += later();
    std::unique_ptr<tool::Task> task = std::make_unique<tool::Upload>();
    task->run();
    auto canvas = std::make_unique<tool::Canvas>();
    tool::Receiver receiver;
    lib::connect(&receiver, &tool::Receiver::finished, &receiver, &tool::Receiver::onFinished);
    lib::invokeMethod(&receiver, "refresh");
    tool::Visitor visitor;
    tool::visitAll(visitor);
    tool::emptyButCalled();
    tool::announceOnly();
    total += tool::presetUsed() + tool::accessorUsed();
    tool::Actions actions{.designated = [] {}};
    actions.assignedLater = [] {};
    actions.designated();
    actions.assignedLater();
    actions.byDefault();
    // Still empty here, and calling an empty std::function throws std::bad_function_call.
    if (actions.onlyTestsAssign)
        actions.onlyTestsAssign();
    tool::callWith(actions, &tool::Actions::handedOn);
    tool::Positional positional{[] {}};
    positional.first();
    tool::Panel panel([] {});
    panel.close();
    tool::attempt(1);
    // 2 + 7 + 1 + 4 make 14, and twice(2) adds 4: the program exits with 18.
    return total + tool::twice(2);
}
