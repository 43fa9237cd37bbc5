// Destinations: descriptions, identifiers, view modes offered by each section and their keys.
#include "MurvaneNavigation/Destination.h"

#include <gtest/gtest.h>

using namespace murvane;

TEST(Destination, DescriptionsAndIdentifiers)
{
    EXPECT_EQ(Destination::tab(TabDestination::home).description(), u".tab(home)");
    EXPECT_EQ(Destination::push(PushDestination::recordingDetail("42")).description(), u".push(.recordingDetail(42))");
    EXPECT_EQ(Destination::sheet(SheetDestination::settings()).description(), u".sheet(.settings(nil))");
    EXPECT_EQ(Destination::fullScreen().description(), u".fullScreen(.placeholder)");
    EXPECT_EQ(SheetDestination::settings().id(), u"settings-default");
    EXPECT_EQ(SheetDestination::settings(QStringLiteral("default")).id(), u"settings-default");
    EXPECT_NE(SheetDestination::settings(), SheetDestination::settings(QStringLiteral("default")));
}
