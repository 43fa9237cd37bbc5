// The entry of the main application: runs the application object; what it does lives in MurvaneApp.
#include "Murvane/Main/Application.h"

int main(int argc, char **argv)
{
    return murvane::runApplication(argc, argv);
}
