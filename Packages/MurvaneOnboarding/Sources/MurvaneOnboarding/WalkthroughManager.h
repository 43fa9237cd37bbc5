// The guided walkthrough's state machine: the block catalogue, when a block is due, its steps one
// after another, completions, skips, the user's wish to stop, and replays. Main thread only.
#pragma once

#include "MurvaneOnboarding/Walkthrough.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// Declares the manager's interface to the rest of the program: state to read, signals to follow
// and callbacks for the host to fill in. Unset callbacks are passed over. The host hands over
// blocks with configure and then calls evaluateTriggers, or startBlockIfEligible for a block that
// needs its screen first. The setters for the active block and step are private, so progress is
// made through advance, skip, dismissAll and the reset and replay methods.
class SystemLogger;

class WalkthroughAnalyticsDelegate
{
public:
    virtual ~WalkthroughAnalyticsDelegate() = default;
    // Called only for an existing step of the active block. stepIndex counts from 0, and anchorId
    // is empty for a step without a control.
    virtual void trackStep(WalkthroughBlockId blockId, int stepIndex, std::optional<WalkthroughAnchorId> anchorId,
                           WalkthroughAction action) = 0;
};

class WalkthroughManager : public QObject
{
    Q_OBJECT
public:
    explicit WalkthroughManager(QObject *parent = nullptr);

    // The main window's manager, for models outside the view tree; null when there is none.
    static WalkthroughManager *current();
    static void setCurrent(WalkthroughManager *manager);

    // The reference follows the manager's state, so copy the block to keep it past a change.
    const std::optional<WalkthroughBlock> &activeBlock() const { return m_activeBlock; }
    int currentStepIndex() const { return m_currentStepIndex; }
    std::optional<WalkthroughStep> currentStep() const;
    bool isActive() const { return m_activeBlock.has_value(); }
    std::optional<WalkthroughAnchorId> scrollToAnchorId() const { return m_scrollToAnchorId; }
    void setScrollToAnchorId(std::optional<WalkthroughAnchorId> anchor);
    const QList<WalkthroughBlock> &blocks() const { return m_blocks; }
    std::optional<WalkthroughBlockId> pendingForceReplayBlockId() const { return m_pendingForceReplayBlockId; }
    bool isForceReplayingAll() const { return m_isForceReplayingAll; }

    // Held weakly.
    std::weak_ptr<WalkthroughAnalyticsDelegate> analyticsDelegate;
    // Runs after onBlockCompleted, for skip and dismissAll alike.
    std::function<void()> onBlockSkipped;
    // Runs for skipped blocks too, once activeBlock is already empty.
    std::function<void(WalkthroughBlockId, bool skipped)> onBlockCompleted;
    std::function<void(WalkthroughBlockId)> onNavigateToBlock;
    // Runs before replay and replayAll, not before ordinary starts.
    std::function<void()> onWalkthroughWillStart;
    std::function<QList<WalkthroughBlock>()> onReconfigureBlocks;
    // Asked before a proactive or eligible start; forced replays do not ask.
    std::function<bool()> canInterrupt;

    void configure(const QList<WalkthroughBlock> &blocks);
    void evaluateTriggers();
    void startBlockIfEligible(WalkthroughBlockId id);
    void advance(const std::optional<QSet<QString>> &visibleAnchors = std::nullopt);
    void skip();
    void dismissAll();
    void resetWithTriggers();
    void replayAll();
    void replay(WalkthroughBlockId id);

Q_SIGNALS:
    void activeBlockChanged();
    void currentStepIndexChanged();
    void scrollToAnchorIdChanged();
    void blocksChanged();
    void pendingForceReplayBlockIdChanged();
    void isForceReplayingAllChanged();

private:
    void start(const WalkthroughBlock &block);
    void show(const WalkthroughBlock &block);
    void report(WalkthroughAction action);
    void completeActiveBlock(bool skipped);
    void startNextEligibleBlock();
    WalkthroughFacts readFacts() const;
    void setActiveBlock(const std::optional<WalkthroughBlock> &block);
    void setCurrentStepIndex(int index);
    void setPendingForceReplayBlockId(std::optional<WalkthroughBlockId> id);
    void setIsForceReplayingAll(bool replaying);
    void setBlocks(const QList<WalkthroughBlock> &blocks);
    const WalkthroughBlock *findBlock(WalkthroughBlockId id) const;
    void log(const QString &text) const;

    // A copy, so replacing the block list leaves the running block as it is.
    std::optional<WalkthroughBlock> m_activeBlock;
    int m_currentStepIndex = 0;
    std::optional<WalkthroughAnchorId> m_scrollToAnchorId;
    QList<WalkthroughBlock> m_blocks;
    std::shared_ptr<SystemLogger> m_logger;
    // Set by replay for a block that requires navigation, until startBlockIfEligible takes it up.
    std::optional<WalkthroughBlockId> m_pendingForceReplayBlockId;
    bool m_isForceReplayingAll = false;
};

} // namespace murvane
