// Libraries opened on first use: a present one is opened once and its functions found; a missing
// one is a reason naming it at every use, and a call into it ends the program with that reason
// instead of crashing on a null function.
#include "MurvaneLibraries/Libraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Version = const char *(*)();

} // namespace

TEST(LazyLibrary, APresentLibraryIsOpenedOnceAndItsFunctionsFound)
{
    murvane::LazyLibrary zlib("zlib", {"libz.so.1"});
    EXPECT_EQ(zlib.open(), "");
    EXPECT_EQ(zlib.open(), "");
    const auto version = reinterpret_cast<Version>(zlib.function("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
}

TEST(LazyLibrary, AMissingLibraryIsAReasonThatNamesIt)
{
    // Opened in order: the first present, the second missing; the reason names the missing one.
    murvane::LazyLibrary library("the sample library", {"libz.so.1", "libmurvane-missing.so.7"});
    const std::string reason = library.open();
    EXPECT_NE(reason.find("the sample library's library libmurvane-missing.so.7 cannot be opened"), std::string::npos)
            << reason;
    // Asked again (at the next use), the same reason.
    EXPECT_EQ(library.open(), reason);
}

TEST(LazyLibrary, ALibraryThatLacksADeclaredFunctionIsAReasonOfOpen)
{
    // Another library under the expected name opens, and lacks what the program calls.
    murvane::LazyLibrary library("the sample library", {"libz.so.1"});
    library.declare("zlibVersion");
    library.declare("murvane_no_such_function");
    EXPECT_EQ(library.open(), "the sample library's libraries have no murvane_no_such_function");
}

TEST(LazyLibraryDeathTest, ACallIntoAMissingLibraryEndsTheProgramWithTheReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    murvane::LazyLibrary library("the sample library", {"libmurvane-missing.so.7"});
    EXPECT_DEATH((void)library.function("anything"), "libmurvane-missing.so.7 cannot be opened");
    murvane::LazyLibrary zlib("zlib", {"libz.so.1"});
    EXPECT_DEATH((void)zlib.function("murvane_no_such_function"), "zlib's libraries have no murvane_no_such_function");
}

// The program's own libraries are those Debian ships under the sonames it was built against, with
// every function the program calls.
TEST(LazyLibrary, TheProgramsLibrariesOpen)
{
    for (murvane::LazyLibrary *library :
         {&murvane::libraries::sqlite(), &murvane::libraries::pocketSphinx(), &murvane::libraries::openBlas(),
          &murvane::libraries::ical(), &murvane::libraries::zip(), &murvane::libraries::pulse(),
          &murvane::libraries::ffmpeg()})
        EXPECT_EQ(library->open(), "");
}
