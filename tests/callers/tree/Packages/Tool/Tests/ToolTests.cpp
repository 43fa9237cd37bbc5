/*
 * Fills the callback Main.cpp leaves empty, then returns 3 + 0.
 */
#include "Tool/Tool.h"

int testMain()
{
    tool::Actions actions;
    actions.onlyTestsAssign = [] {};
    return tool::testOnly() + tool::unused(1);
}
