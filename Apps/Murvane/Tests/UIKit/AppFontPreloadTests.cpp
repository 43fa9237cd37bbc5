// The fonts loaded ahead of a screen: one a turn while wanted, never after, and never past the
// object they were loaded for.
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/AppFonts.h"

#include <QEventLoop>

#include <memory>

using namespace murvane;
using namespace murvane::test;

using AppFontPreload = WindowTest;

namespace {

void runTurns(int turns)
{
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST_F(AppFontPreload, LoadsOneFontATurnWhileWantedAndThenStops)
{
    const QList<AppFontSpec> fonts = {{12, QFont::Medium}, {13, QFont::Normal}, {30, QFont::Bold}, {9, QFont::Normal}};
    struct Case
    {
        const char *name;
        int wantedTurns;
        int asked;
    };
    // Asked once before each font; an unwanted answer ends it; all fonts loaded, it asks no more.
    const Case cases[] = {{"wanted throughout", 100, 4}, {"wanted for two", 2, 3}, {"never wanted", 0, 1}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QObject context;
        auto asked = std::make_shared<int>(0);
        preloadAppFonts(&context, fonts, [asked, wanted = test.wantedTurns] { return (*asked)++ < wanted; });
        EXPECT_EQ(*asked, 0) << "nothing is loaded before the next turn";
        runTurns(20);
        EXPECT_EQ(*asked, test.asked);
    }
}

TEST_F(AppFontPreload, EndsWithItsContext)
{
    auto asked = std::make_shared<int>(0);
    {
        auto context = std::make_unique<QObject>();
        preloadAppFonts(context.get(), {{12, QFont::Medium}, {13, QFont::Normal}, {14, QFont::Bold}},
                        [asked] { return ++*asked > 0; });
        runTurns(1);
    }
    const int before = *asked;
    runTurns(20);
    EXPECT_EQ(*asked, before) << "a step ran after its context was gone";
}
