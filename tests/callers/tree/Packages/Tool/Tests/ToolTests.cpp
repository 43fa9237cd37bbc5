#include "Tool/Tool.h"

int testMain()
{
    return tool::testOnly() + tool::unused(1);
}
