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
    return total + tool::twice(2);
}
