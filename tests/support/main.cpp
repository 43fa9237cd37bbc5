// Entry point of every test executable: a Qt application on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName("MurvaneTests");
    QApplication::setApplicationName("MurvaneTests");
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
