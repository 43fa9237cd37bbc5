// The island's chat mapping: modes, notes and their failures, thinking, stamps and answer splitting.
#include "MurvaneUI/Notch/NotchChatMapping.h"

#include <gtest/gtest.h>

namespace murvane {
namespace {

using Kind = NotchChatEntry::Kind;

// Fixed and in UTC, so the clock times expected below do not depend on the machine's time zone.
const QDateTime chatStart = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0), Qt::UTC);

// The defaults give a successful entry at chatStart. Follow-ups start empty, and a test that needs
// them sets them afterwards.
NotchChatEntry chatEntry(const char *id, Kind kind, std::optional<QString> mode, const QString &text, QDateTime date = chatStart,
                         bool failure = false)
{
    return NotchChatEntry{QString::fromLatin1(id), kind, std::move(mode), text, date, {}, failure};
}

// Handed to the mapping as its clock formatter. Seconds are cut off, not rounded: 10:05:07 becomes
// 10:05.
QString clockTime(const QDateTime &date)
{
    return date.toString(QStringLiteral("HH:mm"));
}

// Runs whole conversations through the mapping and compares only counts and flags, so a row shows
// where its entries went.
TEST(NotchChatMapping, ModesDecideWhereEntriesGo)
{
    using M = NotchChatMapping::Result;
    struct Case
    {
        const char *name;
        QList<NotchChatEntry> entries;
        int messages, notes;
        bool thinking, failed;
        // Stays nullopt unless a finished answer became a message.
        std::optional<QString> latest;
    };
    const QString ask = NotchChatMapping::askModeID, note = NotchChatMapping::noteModeID;
    // Replies carry no mode and follow the user entry before them. After a question the answer is
    // a second message; after a note it adds none, and a failed one marks the note instead. A
    // pending entry of only white space, such as "  \n", means thinking, while "Mon" already
    // counts as a message, though not as the latest answer.
    const Case cases[] = {
        {"question and answer", {chatEntry("q", Kind::user, ask, "When?"), chatEntry("a", Kind::assistant, {}, "Monday")}, 2, 0, false, false, "a"},
        {"no mode counts as ask", {chatEntry("q", Kind::user, {}, "When?"), chatEntry("a", Kind::assistant, {}, "Monday")}, 2, 0, false, false, "a"},
        {"note then failure report", {chatEntry("n", Kind::user, note, "Budget"), chatEntry("a", Kind::assistant, {}, "x", chatStart, true)}, 0, 1, false, true, {}},
        {"note then plain answer", {chatEntry("n", Kind::user, note, "Budget"), chatEntry("a", Kind::assistant, {}, "x")}, 0, 1, false, false, {}},
        {"failure marks the last note only", {chatEntry("m", Kind::user, note, "x"), chatEntry("n", Kind::user, note, "y"), chatEntry("a", Kind::assistant, {}, "x", chatStart, true)}, 0, 2, false, true, {}},
        {"note then empty pending", {chatEntry("n", Kind::user, note, "Budget"), chatEntry("p", Kind::pending, {}, "")}, 0, 1, false, false, {}},
        {"question then empty pending", {chatEntry("q", Kind::user, ask, "When?"), chatEntry("p", Kind::pending, {}, "  \n")}, 1, 0, true, false, {}},
        {"pending with text", {chatEntry("q", Kind::user, ask, "When?"), chatEntry("p", Kind::pending, {}, "Mon")}, 2, 0, false, false, {}},
        {"other mode", {chatEntry("q", Kind::user, QStringLiteral("prep"), "x"), chatEntry("a", Kind::assistant, {}, "y")}, 0, 0, false, false, {}},
        {"empty", {}, 0, 0, false, false, {}},
    };
    for (const Case &c : cases) {
        const M result = NotchChatMapping::map(c.entries, std::nullopt, clockTime);
        EXPECT_EQ(result.messages.size(), c.messages) << c.name;
        EXPECT_EQ(result.notes.size(), c.notes) << c.name;
        EXPECT_EQ(result.isThinking, c.thinking) << c.name;
        // last() needs a non-empty list, so the emptiness check has to come first. Rows without
        // notes thus count as not failed.
        EXPECT_EQ(!result.notes.isEmpty() && result.notes.last().failed, c.failed) << c.name;
        EXPECT_EQ(result.latestAnswerID, c.latest) << c.name;
    }
}

// With a start the stamp is the time elapsed since it: 307 s is 5 min 7 s, 3723 s is 1 h 2 min 3 s
// and gains an unpadded hour, and a note 60 s before the start is held at zero. Without a start
// the formatter's clock time is used, so the early note reads 09:59.
TEST(NotchChatMapping, NoteStamps)
{
    const QString note = NotchChatMapping::noteModeID;
    const QList<NotchChatEntry> entries{
        chatEntry("a", Kind::user, note, "x", chatStart.addSecs(307)),
        chatEntry("b", Kind::user, note, "y", chatStart.addSecs(3723)),
        chatEntry("c", Kind::user, note, "z", chatStart.addSecs(-60)),
    };
    QStringList stamps;
    for (const NotchNote &n : NotchChatMapping::map(entries, chatStart, clockTime).notes)
        stamps << n.timestamp;
    EXPECT_EQ(stamps, (QStringList{"05:07", "1:02:03", "00:00"}));
    stamps.clear();
    for (const NotchNote &n : NotchChatMapping::map(entries, std::nullopt, clockTime).notes)
        stamps << n.timestamp;
    EXPECT_EQ(stamps, (QStringList{"10:05", "11:02", "09:59"}));
}

TEST(NotchChatMapping, SplittingAnswers)
{
    struct Case
    {
        QString text;
        QString body;
        QStringList bullets;
    };
    // Only the list lines that end the answer become bullets. In "- first\nplain\n- last" the
    // first item is followed by plain text, so it stays in the body with a "•". A marker needs a
    // space and some text after it: "-word", a lone "*" and a lone "#" pass through unchanged. A
    // heading turns bold, and the closing rule disappears.
    const Case cases[] = {
        {"Summary:\n\n- one\n- two", "Summary:", {"one", "two"}},
        {"- first\nplain\n- last", "• first\nplain", {"last"}},
        {"## Title\nplain\n---", "**Title**\nplain", {}},
        {"- a\n* b\n• c", "", {"a", "b", "c"}},
        {"*    \n-word", "*    \n-word", {}},
        {"#\nplain", "#\nplain", {}},
        {"", "", {}},
    };
    for (const Case &c : cases) {
        const auto split = NotchChatMapping::splitAnswer(c.text);
        EXPECT_EQ(split.body, c.body) << c.text.toStdString();
        EXPECT_EQ(split.bullets, c.bullets) << c.text.toStdString();
    }
}

TEST(NotchChatMapping, AnswersKeepFollowUpsPendingOnesDoNot)
{
    NotchChatEntry answer = chatEntry("a", Kind::assistant, {}, "Monday");
    answer.followUps = {QStringLiteral("Why?")};
    NotchChatEntry pending = chatEntry("p", Kind::pending, {}, "Tues");
    pending.followUps = {QStringLiteral("ignored")};
    // No user entry comes first here, and both entries still become messages. The unfinished one
    // comes later but does not take over as the latest answer.
    const auto result = NotchChatMapping::map({answer, pending}, std::nullopt, clockTime);
    ASSERT_EQ(result.messages.size(), 2);
    EXPECT_EQ(result.messages[0].followUps, QStringList{QStringLiteral("Why?")});
    EXPECT_TRUE(result.messages[1].followUps.isEmpty());
    EXPECT_EQ(result.messages[0].time, QStringLiteral("10:00"));
    EXPECT_EQ(result.latestAnswerID, QStringLiteral("a"));
}

} // namespace
} // namespace murvane
