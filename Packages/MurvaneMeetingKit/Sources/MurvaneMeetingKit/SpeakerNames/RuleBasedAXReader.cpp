// The rule-driven participant reader and the choice of the meeting application to read.
#include "MurvaneMeetingKit/SpeakerNames/RuleBasedAXReader.h"

#include "MurvaneMeetingKit/SpeakerNames/ParticipantNameNormalizer.h"

#include <vector>

namespace murvane {
namespace rulereader_detail {

// Finds the participant list in a meeting application's accessibility tree and reads from it who
// takes part and who is speaking. make() checks and compiles the rules, findContainer() follows
// the chain of container matchers down from the root, and sample() reads the participants below
// the container it is given. ContainerSearch makes the same search with its own stack, so that it
// can pause between nodes and resume. MeetingAppTargetResolver works apart from the tree: it
// narrows the running applications to one process that holds the microphone.
bool isTextInput(const std::optional<QString> &role)
{
    return role && (*role == QLatin1String("AXTextArea") || *role == QLatin1String("AXTextField"));
}

// Depth-first walk below a start node: siblings last first, text inputs skipped. `visit` answers
// whether to descend into the node (subject to the depth limit); returning a node stops the walk.
template<typename Visit>
AXNodePtr walk(const AXNodePtr &start, int depthLimit, Visit visit)
{
    std::vector<std::pair<AXNodePtr, int>> stack;
    // The start node itself is never handed to `visit`; its children count as depth 1.
    for (const AXNodePtr &child : start->children())
        stack.emplace_back(child, 1);
    while (!stack.empty()) {
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        // Skipping before the children are pushed leaves out the whole subtree of a text input,
        // not just the node.
        if (isTextInput(node->role()))
            continue;
        bool descend = true;
        if (AXNodePtr found = visit(node, descend))
            return found;
        if (descend && depth < depthLimit)
            for (const AXNodePtr &child : node->children())
                stack.emplace_back(child, depth + 1);
    }
    return nullptr;
}

// `ok` is only ever set to false, so one flag can gather the outcome of several calls. An absent
// source is no error and leaves it untouched.
std::optional<QRegularExpression> compiled(const std::optional<QString> &source,
                                           QRegularExpression::PatternOptions options, bool &ok)
{
    if (!source)
        return std::nullopt;
    QRegularExpression expression(*source, options);
    if (!expression.isValid())
        ok = false;
    return expression;
}

std::optional<QString> attributeText(AXNode &node, AXReaderRules::TextAttribute attribute)
{
    switch (attribute) {
    case AXReaderRules::TextAttribute::title: return node.title();
    case AXReaderRules::TextAttribute::description: return node.description();
    case AXReaderRules::TextAttribute::value: return node.value();
    }
    return std::nullopt;
}

} // namespace rulereader_detail

using namespace rulereader_detail;

QString participantKey(const std::optional<QString> &name, const QString &label)
{
    // The prefixes keep a participant named "anna" apart from one whose label gave no name but
    // cleans to "anna". Lower-casing lets "Anna" and "anna" share one key.
    if (name)
        return QStringLiteral("name:") + name->toLower();
    return QStringLiteral("raw:") + ParticipantNameNormalizer::clean(label).toLower();
}

// Refuses rules that cannot give a reading, so a reader that exists has a container chain, at
// least one name attribute and only valid expressions.
std::optional<RuleBasedAXReader> RuleBasedAXReader::make(SpeakerNamesApp app, const AXReaderRules &rules,
                                                         const QStringList &selfMarkers, const QStringList &nameMarkers)
{
    if (rules.container.isEmpty())
        return std::nullopt;
    // A container step may match by role, subrole, class or identifiers, but one that uses a title
    // or description voids the whole rule set.
    for (const AXMatcher &matcher : rules.container)
        if (matcher.title || matcher.description)
            return std::nullopt;
    if (rules.name_attributes.isEmpty())
        return std::nullopt;
    // Without a pattern or an indicator, sample() could never mark anybody as speaking in this
    // mode.
    if (rules.signal == AXReaderRules::Signal::perParticipant && !rules.speaking_pattern && !rules.speaking_indicator)
        return std::nullopt;

    RuleBasedAXReader reader;
    reader.m_app = app;
    reader.m_rules = rules;
    reader.m_selfMarkers = selfMarkers;
    reader.m_nameMarkers = nameMarkers;
    bool ok = true;
    QList<AXMatcher> matchers{rules.participant};
    matchers += rules.container;
    if (rules.speaking_indicator)
        matchers.append(*rules.speaking_indicator);
    for (const AXMatcher &matcher : matchers)
        for (const auto &source : {matcher.identifier, matcher.dom_identifier, matcher.title, matcher.description})
            if (auto expression = compiled(source, QRegularExpression::NoPatternOption, ok))
                reader.m_matcherPatterns.insert(*source, *expression);
    reader.m_namePattern = compiled(rules.name_pattern, QRegularExpression::NoPatternOption, ok);
    // The speaking and self patterns ignore case, unlike the name pattern and the matcher
    // patterns.
    reader.m_speakingPattern = compiled(rules.speaking_pattern, QRegularExpression::CaseInsensitiveOption, ok);
    reader.m_selfPattern = compiled(rules.self_pattern, QRegularExpression::CaseInsensitiveOption, ok);
    if (!ok)
        return std::nullopt;
    reader.m_maxDepth = int(rules.maxDepth());
    return reader;
}

// The expression may match anywhere in the text unless it carries its own anchors. An absent text
// never matches, not even a pattern that accepts the empty string.
bool RuleBasedAXReader::patternMatches(const QString &source, const std::optional<QString> &text) const
{
    if (!text)
        return false;
    const auto pattern = m_matcherPatterns.constFind(source);
    return pattern != m_matcherPatterns.constEnd() && pattern->match(*text).hasMatch();
}

// All criteria that are set must hold and unset ones are ignored, so a matcher with no criteria
// accepts every node. An attribute is read from the node only when its criterion is set and the
// earlier ones have passed.
bool RuleBasedAXReader::matches(AXNode &node, const AXMatcher &matcher) const
{
    if (matcher.role && node.role() != matcher.role)
        return false;
    if (matcher.subrole && node.subrole() != matcher.subrole)
        return false;
    if (matcher.dom_class && !node.domClassList().contains(*matcher.dom_class))
        return false;
    if (matcher.identifier && !patternMatches(*matcher.identifier, node.identifier()))
        return false;
    if (matcher.dom_identifier && !patternMatches(*matcher.dom_identifier, node.domIdentifier()))
        return false;
    if (matcher.title && !patternMatches(*matcher.title, node.title()))
        return false;
    if (matcher.description && !patternMatches(*matcher.description, node.description()))
        return false;
    return true;
}

AXNodePtr RuleBasedAXReader::findContainer(const AXNodePtr &root) const
{
    return root ? findContainer(root, 0) : nullptr;
}

// `position` counts the chain steps already matched. Each step starts a new walk with its own
// depth count: with a limit of 25 and two steps, the container may lie up to 50 levels below the
// root.
AXNodePtr RuleBasedAXReader::findContainer(const AXNodePtr &start, qsizetype position) const
{
    if (position == m_rules.container.size())
        return start;
    const AXMatcher &matcher = m_rules.container[position];
    return walk(start, m_maxDepth, [&](const AXNodePtr &node, bool &) -> AXNodePtr {
        // A null result from the deeper steps lets this walk go on, so a match that leads nowhere
        // does not end the search; later nodes, including those below it, are still tried for the
        // same step.
        if (matches(*node, matcher))
            return findContainer(node, position + 1);
        return nullptr;
    });
}

QList<AXNodePtr> RuleBasedAXReader::participantNodes(const AXNodePtr &container) const
{
    QList<AXNodePtr> participants;
    walk(container, m_maxDepth, [&](const AXNodePtr &node, bool &descend) -> AXNodePtr {
        if (matches(*node, m_rules.participant)) {
            participants.append(node);
            // A match nested inside a participant is thereby not listed as a participant of its
            // own.
            descend = false;
        }
        return nullptr;
    });
    return participants;
}

// Needs `speaking_indicator` to be set, which sample() checks before the call. The participant
// node itself is not tested, only nodes up to six levels below it.
bool RuleBasedAXReader::hasSpeakingIndicator(const AXNodePtr &participant) const
{
    const AXMatcher &indicator = *m_rules.speaking_indicator;
    return walk(participant, 6,
                [&](const AXNodePtr &node, bool &) -> AXNodePtr { return matches(*node, indicator) ? node : nullptr; })
            != nullptr;
}

// Gives nothing when no participant could be read, which callers can tell from a sample in which
// nobody speaks.
std::optional<AXSample> RuleBasedAXReader::sample(const AXNodePtr &container) const
{
    if (!container)
        return std::nullopt;
    AXSample sample;
    for (const AXNodePtr &node : participantNodes(container)) {
        std::optional<QString> label;
        // The attributes are tried in the order of the rules, and the first one that yields a
        // label wins. A blank text or one the name pattern does not fit passes the turn to the
        // next attribute.
        for (AXReaderRules::TextAttribute attribute : m_rules.name_attributes) {
            const std::optional<QString> text = attributeText(*node, attribute);
            if (!text || text->trimmed().isEmpty())
                continue;
            if (m_namePattern) {
                const QRegularExpressionMatch match = m_namePattern->match(*text);
                // The name is capture group 1, so a match in which that group took no part is no
                // label either.
                if (!match.hasMatch() || match.lastCapturedIndex() < 1 || match.capturedStart(1) < 0)
                    continue;
                label = match.captured(1);
            } else {
                label = text;
            }
            break;
        }
        if (!label)
            continue;
        const ParticipantNameNormalizer::Result normalized
                = ParticipantNameNormalizer::normalize(*label, m_selfMarkers, m_nameMarkers);
        // The self and speaking patterns look at all three texts, whichever attribute supplied the
        // name.
        QStringList rawTexts;
        for (const auto &text : {node->title(), node->description(), node->value()})
            if (text)
                rawTexts.append(*text);
        bool isSelf = normalized.isSelf;
        if (!isSelf && m_selfPattern)
            isSelf = std::any_of(rawTexts.begin(), rawTexts.end(),
                                 [&](const QString &text) { return m_selfPattern->match(text).hasMatch(); });
        const QString key = participantKey(normalized.name, *label);
        // The lookup must come before operator[] below, which would insert the key and make every
        // participant look already stored.
        const auto stored = sample.participants.find(key);
        const bool already = stored != sample.participants.end();
        // A second node with the same key marks the entry as ambiguous: two people labelled "Alex"
        // end up as one ambiguous participant. The self mark is kept if either node had it.
        sample.participants[key]
                = SpeakerTimeline::Participant{normalized.name, isSelf || (already && stored->second.isSelf), already};

        // In this mode every participant read counts as speaking. SpeakerTimeline::observe() opens
        // a turn only if that leaves exactly one key.
        if (m_rules.signal == AXReaderRules::Signal::activeSpeaker) {
            sample.speaking.insert(key);
        } else if (m_speakingPattern && std::any_of(rawTexts.begin(), rawTexts.end(), [&](const QString &text) {
                       return m_speakingPattern->match(text).hasMatch();
                   })) {
            sample.speaking.insert(key);
        } else if (m_rules.speaking_indicator && hasSpeakingIndicator(node)) {
            sample.speaking.insert(key);
        }
    }
    if (sample.participants.empty())
        return std::nullopt;
    return sample;
}

// An empty chain makes the root the result at once, as in findContainer(). A null root leaves
// nothing to visit, so resume() answers notFound.
ContainerSearch::ContainerSearch(std::shared_ptr<const RuleBasedAXReader> reader, const AXNodePtr &root)
    : m_reader(std::move(reader))
{
    if (root && m_reader->containerChainLength() == 0)
        m_result = root;
    else if (root)
        m_pendingRoot = Entry{root, 0, 0};
}

// Pushes either all children or, when the list was cut short, none, so that a repeated call cannot
// push some of them twice.
bool ContainerSearch::pushChildren(const AXNodePtr &node, int depth, qsizetype position)
{
    const QList<AXNodePtr> children = node->children();
    if (!node->childrenComplete())
        return false;
    for (const AXNodePtr &child : children)
        m_stack.push_back({child, depth, position});
    return true;
}

ContainerSearch::State ContainerSearch::resume(const std::function<bool()> &shouldYield)
{
    if (m_result)
        return State::found;
    if (m_pendingRoot) {
        // The root stays pending until its children have been read in full, so the next resume()
        // starts with it again.
        if (shouldYield() || !pushChildren(m_pendingRoot->node, 1, 0))
            return State::suspended;
        m_pendingRoot.reset();
    }
    while (!m_stack.empty()) {
        if (shouldYield())
            return State::suspended;
        // A copy, because the pop and the pushes below would invalidate a reference into the
        // stack.
        const Entry entry = m_stack.back();
        if (isTextInput(entry.node->role())) {
            m_stack.pop_back();
            continue;
        }
        const bool matched = m_reader->matches(*entry.node, m_reader->containerMatcher(entry.position));
        if (matched && entry.position + 1 == m_reader->containerChainLength()) {
            m_result = entry.node;
            m_stack.clear();
            return State::found;
        }
        const bool descends = entry.depth < m_reader->maxDepth();
        if (matched || descends) {
            // Read the children before taking the node off, so a cut-short list is read again.
            entry.node->children();
            if (!entry.node->childrenComplete())
                return State::suspended;
        }
        m_stack.pop_back();
        // The walk below this node at the same position goes on after the deeper chain step.
        if (descends)
            pushChildren(entry.node, entry.depth + 1, entry.position);
        // Pushed last and therefore popped first: the next chain step is searched below the match
        // before the present step goes on, as in findContainer()'s recursion. The depth starts
        // again at 1, as it does for each of its walks.
        if (matched)
            pushChildren(entry.node, 1, entry.position + 1);
    }
    return State::notFound;
}

// Keeps the order of the running applications; two processes of one application give two
// candidates.
QList<MeetingAppTargetResolver::Candidate> MeetingAppTargetResolver::candidates(const QList<RunningApp> &runningApps,
                                                                                const QSet<SpeakerNamesApp> &enabled)
{
    QList<Candidate> result;
    for (const RunningApp &running : runningApps) {
        if (!running.bundleIdentifier)
            continue;
        const std::optional<SpeakerNamesApp> app = SpeakerNamesApps::fromBundleIdentifier(*running.bundleIdentifier);
        if (app && enabled.contains(*app))
            result.append({running.pid, *app});
    }
    return result;
}

// Answers only when the choice is unambiguous. If Zoom and Teams both hold the microphone and
// Teams is preferred, Teams is taken; if two Zoom processes hold it and Zoom is preferred, there
// is no answer.
std::optional<MeetingAppTargetResolver::Candidate>
MeetingAppTargetResolver::resolve(const QList<Candidate> &candidates,
                                  const std::function<bool(qint32)> &holdsMicrophone,
                                  std::optional<SpeakerNamesApp> preferred)
{
    QList<Candidate> holding;
    for (const Candidate &candidate : candidates)
        if (holdsMicrophone(candidate.pid))
            holding.append(candidate);
    // A sole holder wins even when another application is preferred.
    if (holding.size() == 1)
        return holding.constFirst();
    if (holding.isEmpty() || !preferred)
        return std::nullopt;
    QList<Candidate> preferredOnes;
    for (const Candidate &candidate : holding)
        if (candidate.app == *preferred)
            preferredOnes.append(candidate);
    if (preferredOnes.size() == 1)
        return preferredOnes.constFirst();
    return std::nullopt;
}

} // namespace murvane
