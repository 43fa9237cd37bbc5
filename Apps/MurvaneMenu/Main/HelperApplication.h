// The helper program: a windowless application running the helper's delegate until it quits.
#pragma once

namespace murvane {

int runHelperApplication(int argc, char **argv);

} // namespace murvane
