// Reading a meeting application's participant list by the rules of the remote configuration, and
// choosing which running meeting application to read.
#pragma once

#include "MurvaneCore/SpeakerNamesConfigModel.h"
#include "MurvaneMeetingKit/SpeakerNames/AXNode.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimeline.h"

#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <vector>

namespace murvane {

// One reading of the participant list.
struct AXSample
{
    SpeakerTimeline::Participants participants;
    QSet<QString> speaking;
    friend bool operator==(const AXSample &, const AXSample &) = default;
};

class MeetingAXReader
{
public:
    virtual ~MeetingAXReader() = default;
    virtual SpeakerNamesApp app() const = 0;
    virtual AXReaderRules::Signal signal() const = 0;
    virtual AXNodePtr findContainer(const AXNodePtr &root) const = 0;
    virtual std::optional<AXSample> sample(const AXNodePtr &container) const = 0;
};

class RuleBasedAXReader final : public MeetingAXReader
{
public:
    // Nothing when the rules cannot be used (see the construction rules in the .cpp).
    static std::optional<RuleBasedAXReader> make(SpeakerNamesApp app, const AXReaderRules &rules,
                                                 const QStringList &selfMarkers, const QStringList &nameMarkers);

    SpeakerNamesApp app() const override { return m_app; }
    AXReaderRules::Signal signal() const override { return m_rules.signal; }
    AXNodePtr findContainer(const AXNodePtr &root) const override;
    std::optional<AXSample> sample(const AXNodePtr &container) const override;

    int maxDepth() const { return m_maxDepth; }
    bool matches(AXNode &node, const AXMatcher &matcher) const;
    qsizetype containerChainLength() const { return m_rules.container.size(); }
    const AXMatcher &containerMatcher(qsizetype position) const { return m_rules.container[position]; }

private:
    RuleBasedAXReader() = default;
    AXNodePtr findContainer(const AXNodePtr &start, qsizetype position) const;
    QList<AXNodePtr> participantNodes(const AXNodePtr &container) const;
    bool hasSpeakingIndicator(const AXNodePtr &participant) const;
    bool patternMatches(const QString &source, const std::optional<QString> &text) const;

    SpeakerNamesApp m_app = SpeakerNamesApp::zoom;
    AXReaderRules m_rules;
    QStringList m_selfMarkers;
    QStringList m_nameMarkers;
    std::optional<QRegularExpression> m_namePattern;
    std::optional<QRegularExpression> m_speakingPattern;
    std::optional<QRegularExpression> m_selfPattern;
    QHash<QString, QRegularExpression> m_matcherPatterns;
    int m_maxDepth = 25;
};

// The container search of a reader that can stop between two nodes and go on later, so a large
// tree is searched over several polls. It visits the nodes in the order of findContainer() and
// finds the same container.
class ContainerSearch
{
public:
    enum class State { found, notFound, suspended };

    ContainerSearch(std::shared_ptr<const RuleBasedAXReader> reader, const AXNodePtr &root);
    // Goes on until the container is found, the tree is exhausted, or `shouldYield` asks to stop
    // (checked before each node, and when a node's children could not all be read).
    State resume(const std::function<bool()> &shouldYield);
    const AXNodePtr &result() const { return m_result; }

private:
    struct Entry
    {
        AXNodePtr node;
        int depth = 0;
        qsizetype position = 0;
    };
    bool pushChildren(const AXNodePtr &node, int depth, qsizetype position);

    std::shared_ptr<const RuleBasedAXReader> m_reader;
    std::vector<Entry> m_stack;
    std::optional<Entry> m_pendingRoot; // the start node whose children are still to be read
    AXNodePtr m_result;
};

namespace MeetingAppTargetResolver {

struct Candidate
{
    qint32 pid = 0;
    SpeakerNamesApp app = SpeakerNamesApp::zoom;
    friend bool operator==(const Candidate &, const Candidate &) = default;
};

struct RunningApp
{
    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
};

[[nodiscard]] QList<Candidate> candidates(const QList<RunningApp> &runningApps, const QSet<SpeakerNamesApp> &enabled);
[[nodiscard]] std::optional<Candidate> resolve(const QList<Candidate> &candidates,
                                               const std::function<bool(qint32)> &holdsMicrophone,
                                               std::optional<SpeakerNamesApp> preferred);

} // namespace MeetingAppTargetResolver

// The participant key of a label: "name:" and the lower-cased name, else "raw:" and the lower-cased
// cleaned label.
QString participantKey(const std::optional<QString> &name, const QString &label);

} // namespace murvane

inline size_t qHash(murvane::SpeakerNamesApp app, size_t seed = 0)
{
    return ::qHash(int(app), seed);
}
