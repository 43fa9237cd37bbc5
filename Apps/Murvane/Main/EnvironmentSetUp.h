// The launch's first steps: the system-log sink (error reporting, hang detection and analytics
// join with their own settings).
#pragma once

namespace murvane {

void setUpSystemLogger();

} // namespace murvane
