// Backend messages shown as toasts: their markdown web link leaves the text.
#include "Murvane/AppServices/GlobalViewModel.h"

#include "MurvaneTestSupport/Printers.h"

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

// Runs sample messages through GlobalViewModel's cleaning and compares the whole text that
// remains.
TEST(GlobalServerMessage, CleanedOfItsFirstWebLink)
{
    struct Case
    {
        const char *message;
        const char *expected;
    };
    // The first row loses the full stop before its link too, while "No link at all." keeps its
    // own. A link in mid-sentence leaves one space, and the ftp row passes unchanged.
    const Case cases[] = {
            {"Your plan ended. [Upgrade](https://murvane.ai/pricing)", "Your plan ended"},
            {"Open [the page](ftp://murvane.ai/x) now", "Open [the page](ftp://murvane.ai/x) now"},
            {"See [a](https://a.example) and [b](https://b.example).", "See and [b](https://b.example)."},
            {"Please visit [our site](http://murvane.ai) today", "Please visit today"},
            {"No link at all.", "No link at all."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GlobalViewModel::cleanedServerMessage(QString::fromUtf8(c.message)), QString::fromUtf8(c.expected))
                << c.message;
}

} // namespace
} // namespace murvane::test
