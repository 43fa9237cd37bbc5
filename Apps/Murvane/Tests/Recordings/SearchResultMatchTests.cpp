// Where a search result card says the query matched, and its tag order and outline.
#include "Murvane/Recordings/SearchResultMatch.h"

#include <gtest/gtest.h>

namespace murvane::Recordings {
namespace {

TEST(SearchResultMatch, MatchField)
{
    const QString title = QStringLiteral("Budget Review");
    const QStringList tags{QStringLiteral("finance team"), QStringLiteral("q3")};
    const QString summary = QStringLiteral("We agreed on the hiring plan");
    struct Case
    {
        const char *query;
        MatchField expected;
    };
    const QList<Case> cases{
            {"BUDGET", MatchField::title},             // other case
            {"  review  budget ", MatchField::title},  // trimmed, any order
            {"finance team", MatchField::tag},         // both words in one tag
            {"finance q3", MatchField::transcript},    // words spread over two tags do not count
            {"hiring plan", MatchField::description},
            {"budget hiring", MatchField::transcript}, // spread over title and summary
            {"roadmap", MatchField::transcript},       // found by the backend only
            {"   ", MatchField::title},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchField(title, tags, summary, QString::fromUtf8(c.query)), c.expected) << c.query;
    EXPECT_EQ(matchField(title, std::nullopt, std::nullopt, QStringLiteral("plan")), MatchField::transcript);
    EXPECT_EQ(matchFieldLabel(MatchField::description), QStringLiteral("Description"));
}

TEST(SearchResultMatch, TagOrderAndOutline)
{
    EXPECT_EQ(tagsInCardOrder({QStringLiteral("sixsix"), QStringLiteral("ab"), QStringLiteral("sevenss"), QStringLiteral("cd")}),
              (QStringList{QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("sixsix"), QStringLiteral("sevenss")}));
    EXPECT_TRUE(isTagOutlined(QStringLiteral("Finance Team"), QStringLiteral(" finance t ")));
    EXPECT_FALSE(isTagOutlined(QStringLiteral("Finance Team"), QStringLiteral("team finance")));
    EXPECT_FALSE(isTagOutlined(QStringLiteral("Finance"), QStringLiteral("  ")));
}

} // namespace
} // namespace murvane::Recordings
