// The participant-name rules over a meeting application's accessibility tree: a document with the
// rules ("rules") and the tree ("tree"), or a tree alone read by fixed rules. Any input gives a
// reading or none, never a failure; the container found is a node of the tree, the search that
// yields between nodes finds the same one, and every speaking participant is one of those listed.
#include "FuzzSupport.h"

#include "MurvaneMeetingKit/SpeakerNames/RuleBasedAXReader.h"

using namespace murvane;

namespace {

// A tree alone is read as a per-participant list of rows.
const char *const participantNamesFixedRules
        = R"J({"signal": "per_participant", "container": [{"role": "AXList"}], "participant": {"role": "AXRow"},
               "name_attributes": ["title", "description"], "speaking_pattern": "speaking",
               "speaking_indicator": {"description": "talking"}, "self_pattern": "\\(me\\)"})J";

bool participantNamesContains(const AXNodePtr &root, const AXNodePtr &wanted, int depth = 0)
{
    if (!root || depth > 64)
        return false;
    if (root == wanted)
        return true;
    for (const AXNodePtr &child : root->children()) {
        if (participantNamesContains(child, wanted, depth + 1))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray input = fuzz::bytes(data, size);
    const QJsonObject document = QJsonDocument::fromJson(input).object();
    std::optional<AXReaderRules> rules;
    std::shared_ptr<FixtureAXNode> tree;
    try {
        if (document.contains(QStringLiteral("rules")) && document.contains(QStringLiteral("tree"))) {
            rules = AXReaderRules::decode(json::Decoder::parse(
                    QJsonDocument(document.value(QStringLiteral("rules")).toObject()).toJson()));
            tree = FixtureAXNode::fromJson(QJsonDocument(document.value(QStringLiteral("tree")).toObject()).toJson());
        } else {
            rules = AXReaderRules::decode(json::Decoder::parse(participantNamesFixedRules));
            tree = FixtureAXNode::fromJson(input);
        }
    } catch (const json::DecodingError &) {
        return 0;
    }
    if (!rules || !tree)
        return 0;
    for (SpeakerNamesApp app : {SpeakerNamesApp::zoom, SpeakerNamesApp::teams}) {
        std::optional<RuleBasedAXReader> made = RuleBasedAXReader::make(app, *rules, {QStringLiteral("(me)")}, {});
        if (!made)
            continue;
        auto reader = std::make_shared<const RuleBasedAXReader>(*made);
        const AXNodePtr container = reader->findContainer(tree);
        ContainerSearch search(reader, tree);
        int yields = 0;
        ContainerSearch::State state = ContainerSearch::State::suspended;
        while (state == ContainerSearch::State::suspended && yields < 100000)
            state = search.resume([&yields] { return ++yields % 3 == 0; });
        fuzz::check(state != ContainerSearch::State::suspended, "the yielding search ends");
        fuzz::check(search.result() == container, "the yielding search finds the same container");
        if (!container)
            continue;
        fuzz::check(participantNamesContains(tree, container), "the container is a node of the tree");
        const std::optional<AXSample> sample = reader->sample(container);
        if (!sample)
            continue;
        for (const QString &key : sample->speaking)
            fuzz::check(sample->participants.contains(key), "a speaking participant is listed", key);
        for (const auto &[key, participant] : sample->participants)
            fuzz::check(key.startsWith(QLatin1String("name:")) || key.startsWith(QLatin1String("raw:")),
                        "a participant key names its kind", key);
    }
    return 0;
}
