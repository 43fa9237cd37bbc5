// The entry of the menu-bar helper: runs the helper; what it does lives in MurvaneMenuApp.
#include "MurvaneMenu/Main/HelperApplication.h"

int main(int argc, char **argv)
{
    return murvane::runHelperApplication(argc, argv);
}
