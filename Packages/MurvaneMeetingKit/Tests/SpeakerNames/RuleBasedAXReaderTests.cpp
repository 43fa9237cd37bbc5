// The rule-based participant reader over recorded trees, and the choice of the application to read.
#include "MurvaneMeetingKit/SpeakerNames/RuleBasedAXReader.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Only parses and decodes. Checks such as whether a pattern compiles are left to
// RuleBasedAXReader::make, so a test can pass in rules that make has to refuse.
AXReaderRules readerRules(const char *json)
{
    return AXReaderRules::decode(json::Decoder::parse(json));
}

// Used by SamplesParticipants and ContainerSearchReadsNoText, so a change here affects both. The
// container is a chain: a window, then a list inside it whose whole identifier is "participants".
// The doubled backslashes are for JSON, so the self pattern arrives as \(me\) and matches literal
// brackets.
const char *const perParticipantRules = R"J({
    "signal": "per_participant",
    "container": [{"role": "AXWindow"}, {"role": "AXList", "identifier": "^participants$"}],
    "participant": {"role": "AXRow"},
    "name_attributes": ["title", "description"],
    "speaking_pattern": "unmuted, speaking",
    "speaking_indicator": {"role": "AXImage", "description": "talking"},
    "self_pattern": "\\(me\\)"
})J";

// Each row is a case of its own: two spellings of one name, a blank title that sends the reader on
// to the description, a talking image two levels below its row, a row inside a text field, and a
// row with no usable name. The chat list and the text field each match only half of the last
// container step, one by role and the other by identifier.
std::shared_ptr<FixtureAXNode> participantTree()
{
    return FixtureAXNode::fromJson(R"J({"role":"AXApplication","children":[
        {"role":"AXWindow","children":[
            {"role":"AXList","identifier":"chat"},
            {"role":"AXList","identifier":"participants","children":[
                {"role":"AXRow","title":"Ann Lee (Host)","description":"Unmuted, speaking"},
                {"role":"AXRow","title":"ann lee","description":"muted"},
                {"role":"AXRow","title":"  ","description":"Bob Stone (me)"},
                {"role":"AXRow","title":"Speaker 3","children":[{"role":"AXGroup","children":[
                    {"role":"AXImage","description":"is talking"}]}]},
                {"role":"AXTextField","identifier":"participants","children":[{"role":"AXRow","title":"Typed Name"}]},
                {"role":"AXRow","description":""}
            ]}
        ]}
    ]})J");
}

} // namespace

TEST(RuleBasedAXReader, ConstructionRules)
{
    // The flag tells whether make gives a reader. Refused in turn are an empty container chain, a
    // container step with nothing but a title, no name attributes, a per-participant signal
    // without a pattern or indicator for speaking, and two patterns that do not compile. The
    // accepted last case differs from the third only in having a name attribute, and it shows that
    // an empty participant matcher is allowed.
    const std::vector<std::pair<const char *, bool>> cases{
            {R"J({"signal":"active_speaker","container":[],"participant":{},"name_attributes":["title"]})J", false},
            {R"J({"signal":"active_speaker","container":[{"title":"x"}],"participant":{},"name_attributes":["title"]})J",
             false},
            {R"J({"signal":"active_speaker","container":[{"role":"AXList"}],"participant":{},"name_attributes":[]})J",
             false},
            {R"J({"signal":"per_participant","container":[{"role":"AXList"}],"participant":{},"name_attributes":["title"]})J",
             false},
            {R"J({"signal":"per_participant","container":[{"role":"AXList"}],"participant":{},"name_attributes":["title"],
             "speaking_pattern":"("})J",
             false},
            {R"J({"signal":"active_speaker","container":[{"role":"AXList","identifier":"["}],"participant":{},
             "name_attributes":["title"]})J",
             false},
            {R"J({"signal":"active_speaker","container":[{"role":"AXList"}],"participant":{},"name_attributes":["title"]})J",
             true},
    };
    for (const auto &[json, built] : cases)
        EXPECT_EQ(RuleBasedAXReader::make(SpeakerNamesApp::zoom, readerRules(json), {}, {}).has_value(), built) << json;

    // The JSON prefix has no closing brace, so the argument can add one more key, with its leading
    // comma, before the brace is appended. An empty argument leaves max_depth out. The other rules
    // are those of the accepted case above, so make has a reader to give.
    const auto depth = [](const char *maxDepth) {
        const QByteArray json
                = QByteArray(
                          R"J({"signal":"active_speaker","container":[{"role":"AXList"}],"participant":{},"name_attributes":["title"])J")
                + maxDepth + "}";
        return RuleBasedAXReader::make(SpeakerNamesApp::zoom, readerRules(json.constData()), {}, {})->maxDepth();
    };
    // Without a max_depth the limit is 25. Given values are clamped to the range 1 to 40 and not
    // refused: 0 and -3 both become 1, and 100 becomes 40.
    EXPECT_EQ(depth(""), 25);
    EXPECT_EQ(depth(R"J(,"max_depth":0)J"), 1);
    EXPECT_EQ(depth(R"J(,"max_depth":-3)J"), 1);
    EXPECT_EQ(depth(R"J(,"max_depth":100)J"), 40);
}

TEST(RuleBasedAXReader, SamplesParticipants)
{
    const auto reader = RuleBasedAXReader::make(SpeakerNamesApp::zoom, readerRules(perParticipantRules), {}, {});
    ASSERT_TRUE(reader);
    const auto tree = participantTree();
    // The search passes over the chat list, whose role fits but whose identifier does not, and
    // ends at the second list of the window.
    const AXNodePtr container = reader->findContainer(tree);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->identifier(), QStringLiteral("participants"));
    const std::optional<AXSample> sample = reader->sample(container);
    ASSERT_TRUE(sample);
    // Ann's two rows fall under one key because case and the "(Host)" suffix do not count. Bob's
    // blank title is skipped, and the "(me)" in his description sets the self flag and is cut from
    // the name. "Speaker 3" is no real name, so it gets a raw key and no name. The row inside the
    // text field and the row without text give no entry.
    const SpeakerTimeline::Participants expected{
            {"name:ann lee", {QStringLiteral("Ann Lee"), false, true}},
            {"name:bob stone", {QStringLiteral("Bob Stone"), true, false}},
            {"raw:speaker 3", {std::nullopt, false, false}},
    };
    EXPECT_EQ(sample->participants, expected);
    // One speaking row is enough for a key, so Ann stays in the set although her second row says
    // muted. Her text matches in spite of its capital letter, and Speaker 3 gets in through the
    // image below its row.
    EXPECT_EQ(sample->speaking, (QSet<QString>{"name:ann lee", "raw:speaker 3"}));
}

TEST(RuleBasedAXReader, ActiveSpeakerNamePatternAndDepthLimits)
{
    // The attributes are tried in order, and one whose text does not match name_pattern is passed
    // over. The captured group, not the whole text, becomes the name. No speaking pattern or
    // indicator is needed with this signal.
    const auto reader = RuleBasedAXReader::make(SpeakerNamesApp::teams, readerRules(R"J({
        "signal": "active_speaker",
        "container": [{"dom_class": "stage"}],
        "participant": {"role": "AXGroup", "dom_identifier": "^tile-"},
        "name_attributes": ["value", "title"],
        "name_pattern": "^Video of (.+)$",
        "max_depth": 2
    })J"),
                                                {}, {});
    ASSERT_TRUE(reader);
    // Tile 1 gives Cara from its value. The value of tile 2 is "Screen", which does not match, so
    // its title gives Dan. Tile 3 lies three levels below the stage and max_depth is 2, so it is
    // not reached.
    const auto tree = FixtureAXNode::fromJson(R"J({"children":[{"dom_class_list":["stage","x"],"children":[
        {"role":"AXGroup","dom_identifier":"tile-1","value":"Video of Cara (Guest)"},
        {"role":"AXGroup","dom_identifier":"tile-2","value":"Screen","title":"Video of Dan"},
        {"role":"AXGroup","children":[{"role":"AXGroup","children":[{"role":"AXGroup","dom_identifier":"tile-3","value":"Video of Too Deep"}]}]}
    ]}]})J");
    const auto sample = reader->sample(reader->findContainer(tree));
    ASSERT_TRUE(sample);
    // With the active speaker signal, being found under the container is what makes a participant
    // a speaker, so both tiles count at once.
    EXPECT_EQ(sample->speaking, (QSet<QString>{"name:cara", "name:dan"}));
    EXPECT_EQ(sample->participants.size(), 2u);

    // A container that is not there, and a container without participants, give nothing.
    EXPECT_FALSE(reader->findContainer(FixtureAXNode::fromJson(R"J({"children":[{"role":"AXGroup"}]})J")));
    // The result is an empty optional and not a sample with empty sets, so a caller can tell
    // "nobody recognised" from "nobody speaking".
    EXPECT_FALSE(reader->sample(FixtureAXNode::fromJson(R"J({"children":[{"role":"AXButton"}]})J")));
}

TEST(RuleBasedAXReader, IndicatorSevenLevelsDownIsNotFound)
{
    const auto reader = RuleBasedAXReader::make(SpeakerNamesApp::slack, readerRules(R"J({
        "signal": "per_participant",
        "container": [{"role": "AXList"}],
        "participant": {"role": "AXRow"},
        "name_attributes": ["title"],
        "speaking_indicator": {"role": "AXImage"}
    })J"),
                                                {}, {});
    ASSERT_TRUE(reader);
    // The image is wrapped levels - 1 times: nested(1) is the bare image, and nested(6) puts it
    // six levels below the row that holds it.
    const auto nested = [](int levels) {
        QByteArray inner = R"J({"role":"AXImage"})J";
        for (int i = 1; i < levels; ++i)
            inner = R"J({"role":"AXGroup","children":[)J" + inner + "]}";
        return inner;
    };
    // Both rows sit directly in the list and differ only in how deep the image lies, so the
    // speaking set shows just the depth limit of the indicator search. No max_depth is given, and
    // its default of 25 would not stop at seven levels.
    const auto tree = FixtureAXNode::fromJson(
            R"J({"children":[{"role":"AXList","children":[{"role":"AXRow","title":"Six","children":[)J" + nested(6)
            + R"J(]},{"role":"AXRow","title":"Seven","children":[)J" + nested(7) + "]}]}]}");
    const auto sample = reader->sample(reader->findContainer(tree));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->speaking, QSet<QString>{"name:six"});
}

// Rows hold names and other text, so locating the list must work on matters such as role and
// identifier alone. The counters are read right after findContainer, because sampling the
// container would read titles and descriptions.
TEST(RuleBasedAXReader, ContainerSearchReadsNoText)
{
    const auto reader = RuleBasedAXReader::make(SpeakerNamesApp::zoom, readerRules(perParticipantRules), {}, {});
    const auto tree = participantTree();
    ASSERT_TRUE(reader->findContainer(tree));
    // A std::function is needed because the lambda calls itself through the captured reference. It
    // adds up the counters of the whole tree, so a read on a node the search only passed by would
    // show as well.
    std::function<qint64(const std::shared_ptr<FixtureAXNode> &)> reads
            = [&](const std::shared_ptr<FixtureAXNode> &node) {
                  qint64 total = node->totalReads();
                  for (const auto &child : node->storedChildren())
                      total += reads(child);
                  return total;
              };
    EXPECT_EQ(reads(tree), 0);
}

TEST(MeetingAppTargetResolver, CandidatesAndTarget)
{
    using namespace MeetingAppTargetResolver;
    const QList<RunningApp> running{{10, QStringLiteral("us.zoom.xos")},
                                    {11, QStringLiteral("com.microsoft.teams")},
                                    {12, QStringLiteral("com.tinyspeck.slackmacgap")},
                                    {13, std::nullopt},
                                    {14, QStringLiteral("us.zoom.Zoom")},
                                    {15, QStringLiteral("com.microsoft.teams2")}};
    // Both zoom identifiers map to the same app. The process without an identifier is dropped, and
    // so are the two teams processes, because teams is not among the wanted apps. The order of the
    // running list is kept.
    const QList<Candidate> all = candidates(running, {SpeakerNamesApp::zoom, SpeakerNamesApp::slack});
    EXPECT_EQ(
            all,
            (QList<Candidate>{{10, SpeakerNamesApp::zoom}, {12, SpeakerNamesApp::slack}, {14, SpeakerNamesApp::zoom}}));

    // The set is captured by value, so the returned predicate stays valid after the temporary set
    // is gone.
    const auto holds = [](QSet<qint32> pids) { return [pids](qint32 pid) { return pids.contains(pid); }; };
    // A target is chosen only when one candidate is left after the microphone check and the hint.
    // With 10 and 12 holding the microphone, the zoom hint leaves 10. With 10 and 14 the same hint
    // still leaves two, so there is no target. A hint for teams leaves none, and the resolver does
    // not fall back to another app.
    EXPECT_EQ(resolve(all, holds({12}), std::nullopt), (Candidate{12, SpeakerNamesApp::slack}));
    EXPECT_FALSE(resolve(all, holds({}), SpeakerNamesApp::zoom));
    EXPECT_FALSE(resolve(all, holds({10, 14}), std::nullopt));
    EXPECT_FALSE(resolve(all, holds({10, 14}), SpeakerNamesApp::zoom));
    EXPECT_EQ(resolve(all, holds({10, 12}), SpeakerNamesApp::zoom), (Candidate{10, SpeakerNamesApp::zoom}));
    EXPECT_FALSE(resolve(all, holds({10, 12}), SpeakerNamesApp::teams));
}

TEST(ContainerSearch, StopsAndGoesOnToTheSameContainer)
{
    const auto rules = readerRules(R"J({
        "signal": "active_speaker",
        "container": [{"role": "AXGroup"}, {"role": "AXList", "identifier": "^people$"}],
        "participant": {"role": "AXRow"}, "name_attributes": ["title"]})J");
    // The reader is moved out of the optional into shared ownership, because ContainerSearch takes
    // a shared reader that it goes on using between calls of resume.
    const auto reader
            = std::make_shared<RuleBasedAXReader>(*RuleBasedAXReader::make(SpeakerNamesApp::zoom, rules, {}, {}));
    // The first group holds no list of people, so the chain step backtracks to the second group.
    const auto tree = FixtureAXNode::fromJson(R"J({"children":[
        {"role":"AXGroup","identifier":"second","children":[{"role":"AXGroup","children":[
            {"role":"AXList","identifier":"people"}]}]},
        {"role":"AXGroup","identifier":"first","children":[{"role":"AXList","identifier":"chat"}]}
    ]})J");
    // The uninterrupted search sets the standard. The suspended searches run over the same tree,
    // so the results can be compared as node pointers.
    const AXNodePtr expected = reader->findContainer(tree);
    ASSERT_TRUE(expected);
    // The callback asks for a stop at every second to every fifth call, which cuts the search at
    // different places, among them around the backtracking step. The call counter runs on over the
    // suspensions.
    for (int every = 2; every <= 5; ++every) {
        ContainerSearch search(reader, tree);
        int calls = 0;
        int suspensions = 0;
        ContainerSearch::State state;
        while ((state = search.resume([&] { return ++calls % every == 0; })) == ContainerSearch::State::suspended)
            ++suspensions;
        EXPECT_EQ(state, ContainerSearch::State::found);
        EXPECT_EQ(search.result(), expected) << every;
        // Without a suspension the comparison above would say nothing about resuming.
        EXPECT_GT(suspensions, 0);
    }
    // The callback does not ask for a stop, so a single resume runs to the end. The group
    // satisfies the first step of the chain, but there is no list for the second.
    ContainerSearch none(reader, FixtureAXNode::fromJson(R"J({"children":[{"role":"AXGroup"}]})J"));
    EXPECT_EQ(none.resume([] { return false; }), ContainerSearch::State::notFound);
}
