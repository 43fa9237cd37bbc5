// Participant labels to display names: a table of labels a meeting application shows.
#include "MurvaneMeetingKit/SpeakerNames/ParticipantNameNormalizer.h"

#include <gtest/gtest.h>

using namespace murvane;
using ParticipantNameNormalizer::Result;

namespace {

// A missing name means the label holds nothing fit to show, which is separate from whether it
// marks the user. The markers are extra words for one row, on top of the built-in ones.
struct NormalizerCase
{
    QString label;
    std::optional<QString> name;
    bool isSelf;
    QStringList selfMarkers = {};
    QStringList nameMarkers = {};
};

} // namespace

// Covers self words, bracket suffixes, generic speaker and phone labels, stray symbols and the
// length limit in one table.
TEST(ParticipantNameNormalizer, Labels)
{
    const QString jane = QStringLiteral("Jane Doe");
    const QString long200(200, QLatin1Char('a'));
    // A bracket suffix goes only if all its tags are known: "(Host, me)" is dropped, while "(Acme,
    // me)" stays in the name and still marks the user. Markers match in any case, so "ich" is the
    // user once "Ich" is passed and a plain name otherwise. Digits with the usual separators are a
    // phone number, but "1234" is too short and en dashes are not accepted as separators, so both
    // stay names.
    const std::vector<NormalizerCase> cases{
            {"Me", std::nullopt, true},
            {"YOU", std::nullopt, true},
            {"ich", std::nullopt, true, {"Ich"}},
            {"ich", "ich", false},
            {"Jane Doe (Host, me)", jane, true},
            {"Jane Doe (she/her)", jane, false},
            {"Jane Doe [External]", jane, false},
            {"Jane Doe (Host) (he/him)", jane, false},
            {"Jane Doe (Acme)", "Jane Doe (Acme)", false},
            {"Jane Doe (Acme, me)", "Jane Doe (Acme, me)", true},
            {"Jane Doe (Intern)", jane, false, {}, {"INTERN"}},
            {"(Host)", std::nullopt, false},
            {"Jane Doe ()", jane, false},
            {"Jane Doe (Host]", jane, false},
            {"Speaker", std::nullopt, false},
            {"speaker 3", std::nullopt, false},
            {"SPEAKER_S12", std::nullopt, false},
            {"speakers4", std::nullopt, false},
            {"Speaker Jane", "Speaker Jane", false},
            {"+1 (555) 123-4567", std::nullopt, false},
            {"555.123.45", std::nullopt, false},
            {"1234", "1234", false},
            {QStringLiteral("555\u2013123\u20134567"), QStringLiteral("555\u2013123\u20134567"), false},
            {"Call-in User 2", std::nullopt, false},
            {"dial-in", std::nullopt, false},
            {"Telephone User", std::nullopt, false},
            {QStringLiteral("Jane \u2014"), "Jane", false},
            {QStringLiteral("| Jane \u00B7, "), "Jane", false},
            {QStringLiteral("Jane \U0001F3A4 Doe \U0001F1E9\U0001F1EA"), jane, false},
            {QStringLiteral("Team 1\uFE0F\u20E3"), "Team 1", false},
            {QStringLiteral("Jane\u200B Doe\n"), jane, false},
            {long200, QString(120, QLatin1Char('a')), false},
            {"", std::nullopt, false},
            {QStringLiteral("\U0001F600\U0001F44D\U0001F3FD"), std::nullopt, false},
    };
    // The label is printed with each failure, since the rows have no names of their own.
    for (const NormalizerCase &c : cases) {
        const Result result = ParticipantNameNormalizer::normalize(c.label, c.selfMarkers, c.nameMarkers);
        EXPECT_EQ(result.name, c.name) << qPrintable(c.label);
        EXPECT_EQ(result.isSelf, c.isSelf) << qPrintable(c.label);
    }
}

// Each "e" with a combining accent is one character but two code units. The limit of 120
// characters therefore leaves 240 units; counting units would keep only 60 characters.
TEST(ParticipantNameNormalizer, TruncatesByCharactersNotCodeUnits)
{
    QString label;
    for (int i = 0; i < 130; ++i)
        label += QStringLiteral("e\u0301");
    const auto name = ParticipantNameNormalizer::normalize(label).name;
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 240);
}

TEST(ParticipantNameNormalizer, BracketSuffixAndPhoneNumbers)
{
    // Only the last bracket is split off, so "(Host)" stays in the base. Tags are trimmed and put
    // in lower case, and the empty one between the commas is dropped.
    const auto split = ParticipantNameNormalizer::splitBracketSuffix(QStringLiteral("Ann (Host) ( Co-Host , ,Me )"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->base, QStringLiteral("Ann (Host)"));
    EXPECT_EQ(split->tags, (QStringList{"co-host", "me"}));
    // A label without a bracket gives no result, rather than a base with an empty tag list.
    EXPECT_FALSE(ParticipantNameNormalizer::splitBracketSuffix(QStringLiteral("Ann Lee")));
    // Eight digits with a plus, spaces and brackets pass. Four digits are too few, and a letter
    // rules the text out however many digits precede it.
    EXPECT_TRUE(ParticipantNameNormalizer::looksLikePhoneNumber(QStringLiteral("+49 (30) 1234")));
    EXPECT_FALSE(ParticipantNameNormalizer::looksLikePhoneNumber(QStringLiteral("12 34")));
    EXPECT_FALSE(ParticipantNameNormalizer::looksLikePhoneNumber(QStringLiteral("12345 x")));
    // A run of spaces, tabs and no-break spaces becomes one space, the ends are trimmed, and the
    // control character disappears.
    EXPECT_EQ(ParticipantNameNormalizer::clean(QStringLiteral("  Ann\t\u00A0 Lee\u0007 ")), QStringLiteral("Ann Lee"));
}
