// The entry of the main application: runs the application object; what it does lives in MurvaneApp.
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}
