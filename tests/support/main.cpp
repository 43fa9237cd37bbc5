// Entry point of every test executable: a Qt application on the offscreen platform, then GoogleTest.
// A test that leaves one of our programs running fails (MurvaneTestSupport/ProgramsLeftRunning.h).
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// CTest runs some modules in two entries (the tests that keep pace with the sound server alone);
// each entry names its share of the tests with this flag. A developer's own filter (GTEST_FILTER
// or --gtest_filter) still narrows the run: only the tests both select run.
constexpr std::string_view kShareFlag = "--murvane_share=";

// GoogleTest's patterns: '*' any text, '?' any one character.
bool matchesTestPattern(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool matchesAnyTestPattern(std::string_view patterns, std::string_view name)
{
    while (true) {
        const size_t colon = patterns.find(':');
        if (matchesTestPattern(patterns.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        patterns.remove_prefix(colon + 1);
    }
}

// A filter is "positive[-negative]"; an empty positive part selects every test.
bool matchesTestFilter(std::string_view filter, std::string_view name)
{
    const size_t dash = filter.find('-');
    const std::string_view positive = filter.substr(0, dash);
    if (!positive.empty() && !matchesAnyTestPattern(positive, name))
        return false;
    return dash == std::string_view::npos || !matchesAnyTestPattern(filter.substr(dash + 1), name);
}

// Takes the share flag out of the arguments; empty when there is none.
std::string takeShareFilter(int &argc, char **argv)
{
    std::string share;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).substr(0, kShareFlag.size()) == kShareFlag)
            share = argv[i] + kShareFlag.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return share;
}

// Narrows GoogleTest's filter to the tests that both it and the share select.
void applyShareFilter(const std::string &share)
{
    const std::string own = GTEST_FLAG_GET(filter);
    if (own.empty() || own == "*") {
        GTEST_FLAG_SET(filter, share);
        return;
    }
    std::string selected;
    const testing::UnitTest &tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + '.' + suite.GetTestInfo(t)->name();
            if (matchesTestFilter(own, name) && matchesTestFilter(share, name))
                selected += (selected.empty() ? "" : ":") + name;
        }
    }
    GTEST_FLAG_SET(filter, selected.empty() ? std::string("-*") : selected);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string share = takeShareFilter(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("MurvaneTests");
    QApplication::setApplicationName("MurvaneTests");
    testing::InitGoogleMock(&argc, argv);
    // A developer's repeat and shuffle (GTEST_REPEAT, GTEST_SHUFFLE) are this run's: a test that
    // starts this program again as its child, for one test of its own, runs that test once.
    for (const char *name : {"GTEST_REPEAT", "GTEST_SHUFFLE", "GTEST_RANDOM_SEED"})
        qunsetenv(name);
    murvane::test::watchProgramsLeftRunning();
    if (!share.empty())
        applyShareFilter(share);
    return RUN_ALL_TESTS();
}
