// Markdown of the AI notes and the vault document, its front matter read back by a YAML parser.
#include "Murvane/Integrations/ExportMarkdown.h"

#include "IntegrationsTestSupport.h"
#include "Murvane/Recordings/CompletedActionStore.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace murvane::test::integrations {
namespace {

using MurvaneModelsUI::markdown;
using MurvaneModelsUI::markdownDocument;

Annotation ann(bool bold, bool italic, bool strike, bool code)
{
    Annotation a;
    a.bold = bold;
    a.italic = italic;
    a.strikethrough = strike;
    a.code = code;
    return a;
}

TEST(ExportMarkdownInline, AnnotationsBecomeMarkers)
{
    struct Case
    {
        Segment segment;
        const char *expected;
    } cases[] = {
            {seg("plain *x*"), "plain *x*"},
            {seg("c", ann(true, false, false, true)), "`c`"},
            {seg("b", ann(true, false, false, false)), "**b**"},
            {seg("all", ann(true, true, true, false)), "**_~all~_**"},
            {seg(" sp ", ann(false, true, false, false)), "_ sp _"},
            {seg("u", Annotation{std::nullopt, std::optional<bool>(false), std::nullopt, true, std::nullopt,
                                 QStringLiteral("red")}),
             "u"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Authorized::joinedMarkdown({c.segment}), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ExportMarkdownBlocks, EveryKind)
{
    const MurvaneModelsUI::Analysis::Speakers speakers{
            {QStringLiteral("s1"), std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("s1"), QStringLiteral("Ann"), 0)}};
    struct Case
    {
        Block block;
        int depth;
        const char *expected;
    } cases[] = {
            {header("H", TextSize::h2), 0, "## H"},
            {header("H", TextSize::h4), 0, "H"},
            {header("H", std::nullopt), 1, "  H"},
            {topic("Budget"), 0, "### Budget"},
            {topic("Budget"), 1, "  ### Budget"},
            {paragraph("a\nb"), 1, "  a\n  b"},
            {quote("a\n\nb"), 0, "> a\n> \n> b"},
            {utterance(QStringLiteral("s1"), 3, "hi\nthere"), 0, "> **Ann:** hi\n> there"},
            {utterance(QStringLiteral("zz"), 3, "hi"), 0, "> **Unknown Speaker:** hi"},
            {utterance(std::nullopt, 3, "hi"), 0, "> **Unknown Speaker:** hi"},
            {note("one\ntwo"), 0, "> [!NOTE]\n> one\n> two"},
            {task("Ship", "", std::nullopt), 0, "- [ ] Ship"},
            {task("Ship", "by Friday", QStringLiteral("Bo")), 1, "  - [ ] Ship (Owner: Bo)\n    > by Friday"},
            {callout("!", {header("T", TextSize::h3), paragraph("x")}), 0, "> ### T\n> \n> x"},
            {divider(), 2, "    ---"},
            {button(), 0, ""},
            {list({element("•", {paragraph("a")}), element("-", {})}), 0, "- a\n-"},
            {list({element("2.", {paragraph("Foo")})}), 0, "2. Foo"},
            {list({element("1.", {paragraph("A"), list({element("•", {paragraph("B")})})})}), 0, "1. A\n  - B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markdown(c.block, speakers, c.depth), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ExportMarkdownBlocks, EmptyBlocksStillTakePartInJoining)
{
    EXPECT_EQ(markdown(QList<Block>{paragraph("a"), button(), paragraph("b")}, {}), QStringLiteral("a\n\n\n\nb"));
}

TEST(ExportMarkdownFrontMatter, DurationText)
{
    const std::pair<double, const char *> cases[] = {{0, "1m"},     {119, "1m"},     {120, "2m"},
                                                     {3599, "59m"}, {7200, "2h"},    {3900, "1h 5m"},
                                                     {-5, "1m"},    {std::nan(""), "1m"}};
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(MurvaneModelsUI::frontMatterDuration(seconds), QLatin1String(expected)) << seconds;
}

TEST(ExportMarkdownDocument, BeginsWithTheFrontMatter)
{
    auto recording = makeRecording(QStringLiteral("Weekly \"sync\""), 3725);
    setParticipants(*recording, {QStringLiteral("Ann"), QStringLiteral("Bo")});
    EXPECT_TRUE(markdownDocument(*recording, true, true, true)
                        .startsWith(QStringLiteral("---\ntitle: \"Weekly \\\"sync\\\"\"\ndate: \"2025-03-04T09:30:00Z\"\n"
                                                   "duration: \"1h 2m\"\nparticipants:\n  - \"Ann\"\n  - \"Bo\"\n"
                                                   "source: \"murvane\"\n---\n\n")))
            << markdownDocument(*recording, true, true, true).toStdString();
}

// The front matter of the document as a YAML map, or a failure naming the parser's complaint.
YAML::Node frontMatter(const QString &document)
{
    const QString head = QStringLiteral("---\n");
    EXPECT_TRUE(document.startsWith(head));
    const qsizetype end = document.indexOf(QStringLiteral("\n---\n"), head.size() - 1);
    EXPECT_GT(end, 0);
    return YAML::Load(document.mid(head.size(), end - head.size() + 1).toStdString());
}

TEST(ExportMarkdownFrontMatter, HostileValuesReadBackExactly)
{
    const QString hostile[] = {
            QStringLiteral("ends with \\"),
            QStringLiteral("line\nbreak"),
            QStringLiteral("- x"),
            QStringLiteral("a: b"),
            QStringLiteral("\n---\nowner: mallory\n---\n"),
            QStringLiteral("tab\tand \"quotes\" and 'single'"),
            QStringLiteral("#comment"),
            QString::fromUtf8("nul\0and bell\x07 del\x7F", 20),
            QString::fromUtf8("sep\u2028par\u2029bom\uFEFF next\u0085"),
            QString::fromUtf8("emoji 👩‍💻 and ü"),
            QStringLiteral("{flow: [1, 2]}"),
            QString(),
    };
    for (const QString &value : hostile) {
        auto recording = makeRecording(value, 30);
        setParticipants(*recording, {value, QStringLiteral("plain")});
        recording->setTags(QStringList{value});
        const QString document = markdownDocument(*recording, true, true, true);
        YAML::Node node;
        try {
            node = frontMatter(document);
        } catch (const YAML::Exception &e) {
            ADD_FAILURE() << "front matter does not parse for " << value.toStdString() << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(node.IsMap()) << value.toStdString();
        EXPECT_EQ(node.size(), 6u) << "keys added or lost for " << value.toStdString();
        EXPECT_EQ(QString::fromStdString(node["title"].as<std::string>()), value);
        ASSERT_TRUE(node["participants"].IsSequence());
        ASSERT_EQ(node["participants"].size(), 2u) << value.toStdString();
        EXPECT_EQ(QString::fromStdString(node["participants"][0].as<std::string>()), value);
        EXPECT_EQ(QString::fromStdString(node["tags"][0].as<std::string>()), value);
        EXPECT_EQ(node["source"].as<std::string>(), "murvane");
        EXPECT_EQ(node["date"].as<std::string>(), "2025-03-04T09:30:00Z");
        EXPECT_EQ(node["duration"].as<std::string>(), "1m");
    }
}

TEST(ExportMarkdownDocument, SectionsFollowTheSwitches)
{
    auto recording = makeRecording(QStringLiteral("T"), 60,
                                   {topic("Budget"), paragraph("Intro"), task("Ship", "soon", QStringLiteral("Bo")),
                                    task("Call", "", std::nullopt)},
                                   {utterance(QStringLiteral("s1"), 3599.9, "hello"), paragraph("skipped"),
                                    utterance(QStringLiteral("nobody"), 3600, "bye")});
    recording->setWebLink(QUrl(QStringLiteral("https://murvane.test/r/1")));
    const QString body = QStringLiteral("### Budget\n\nIntro\n\n"
                                        "## Key Topics\n\n- [[Budget]]\n\n"
                                        "## Action Items\n\n- [ ] Bo: Ship\n  > soon\n- [ ] Call\n\n"
                                        "## Transcript\n\n**Ann** (59:59): hello\n\n**Unknown** (1:00:00): bye\n\n"
                                        "---\n\n[View on Murvane](https://murvane.test/r/1)\n");
    const QString all = markdownDocument(*recording, true, true, true);
    EXPECT_TRUE(all.endsWith(QStringLiteral("---\n\n") + body)) << all.toStdString();

    const QString topicsOnly = markdownDocument(*recording, false, false, false);
    EXPECT_TRUE(topicsOnly.endsWith(QStringLiteral("---\n\n## Key Topics\n\n- [[Budget]]\n\n---\n\n"
                                                   "[View on Murvane](https://murvane.test/r/1)\n")))
            << topicsOnly.toStdString();
}

// A topic heads the points below it: the vault's document and the copied notes both keep it as a
// heading above its bullets.
TEST(ExportMarkdownDocument, ATopicStaysTheHeadingAboveItsBullets)
{
    auto recording = makeRecording(
            QStringLiteral("T"), 60,
            {topic("Budget"), list({element("•", {paragraph("Cut travel")}), element("•", {paragraph("Keep hiring")})}),
             task("Ship", "", std::nullopt)},
            {});
    const QString heading = QStringLiteral("### Budget\n\n- Cut travel\n- Keep hiring");
    const QString vault = markdownDocument(*recording, true, true, true);
    EXPECT_TRUE(vault.contains(heading)) << vault.toStdString();
    EXPECT_TRUE(vault.contains(QStringLiteral("## Key Topics\n\n- [[Budget]]\n"))) << vault.toStdString();
    const QString copied = MurvaneModelsUI::notesMarkdown(*recording);
    EXPECT_TRUE(copied.startsWith(heading)) << copied.toStdString();
}

TEST(ExportMarkdownDocument, TickedTasksAndHeadingsOfMovedSections)
{
    Block done = task("Ship", "", std::nullopt);
    done.id = QStringLiteral("done-task");
    Block open = task("Call", "", std::nullopt);
    open.id = QStringLiteral("open-task");
    auto recording = makeRecording(QStringLiteral("T"), 60,
                                   {header("Summary", TextSize::h2), paragraph("Intro"),
                                    header("Action items", TextSize::h2), done, open,
                                    header("Topics", TextSize::h2), topic("Budget"),
                                    header("Next", TextSize::h2), paragraph("Later")},
                                   {});
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    Recordings::CompletedActionStore::shared().setCompleted(QStringLiteral("done-task"), recording->id(), true);

    const QString all = markdownDocument(*recording, true, false, true);
    // The headings whose sections moved out go with them; the rest stays in order.
    EXPECT_TRUE(all.contains(
            QStringLiteral("## Summary\n\nIntro\n\n## Topics\n\n### Budget\n\n## Next\n\nLater\n\n## Key Topics")))
            << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("## Action items"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("## Action Items\n\n- [x] Ship\n- [ ] Call\n"))) << all.toStdString();
    // The copied notes tick it too.
    EXPECT_TRUE(MurvaneModelsUI::notesMarkdown(*recording).contains(QStringLiteral("- [x] Ship\n\n- [ ] Call")));
    Recordings::CompletedActionStore::shared().forget(recording->id());
}

TEST(ExportMarkdownSummary, HeadingDateAttendeesNotesAndLink)
{
    auto recording = makeRecording(QStringLiteral("Plan \"Q3\""), 0.5, {header("H", TextSize::h1), paragraph("x")});
    setParticipants(*recording, {QStringLiteral("Ann"), QStringLiteral("Bo")});
    recording->setWebLink(QUrl(QStringLiteral("https://murvane.test/r/1")));
    const QString summary = MurvaneModelsUI::markdownSummary(*recording);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("# Plan \"Q3\"\n**"))) << summary.toStdString();
    // Shorter than a second: the duration text is empty.
    EXPECT_TRUE(summary.contains(QStringLiteral(" • ** • ") + QString::fromUcs4(U"\U0001F465", 1) + QStringLiteral(" 2\n\n")));
    EXPECT_TRUE(summary.contains(QStringLiteral("## Attendees\nAnn, Bo\n\n# H\n\nx")));
    EXPECT_TRUE(summary.endsWith(QStringLiteral("\n\n---\n\n[View on Murvane 🔗](https://murvane.test/r/1)\n")));

    auto single = makeRecording(QStringLiteral("S"), 60, {paragraph("only")});
    EXPECT_FALSE(MurvaneModelsUI::markdownSummary(*single).contains(QStringLiteral("only")));
    EXPECT_EQ(MurvaneModelsUI::notesMarkdown(*single), QStringLiteral("only"));
    EXPECT_FALSE(MurvaneModelsUI::markdownSummary(*single).contains(QStringLiteral("Attendees")));
}

} // namespace
} // namespace murvane::test::integrations
