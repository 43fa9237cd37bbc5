// The walkthrough manager.
#include "MurvaneOnboarding/WalkthroughManager.h"

#include "MurvaneOnboarding/WalkthroughStorage.h"

#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"


namespace murvane {

namespace {
// Runs one walkthrough block at a time, from trigger to completion, and chains to the next. A
// block gets in through start, which refuses completed ones, or through show, which does not ask;
// advance, skip and dismissAll lead to completeActiveBlock, which stores the result and may call
// startNextEligibleBlock. Setters store first and signal afterwards, so slots read the new state.
// Slots and callbacks run in the middle of these methods and may replace the block list, which is
// why blocks are copied before anything is signalled.
QPointer<WalkthroughManager> g_currentWalkthroughManager;
// Passed to the scheduler between onNavigateToBlock and the block's first step, both when chaining
// and in replay.
constexpr double nextBlockDelay = 0.35;

// Blocks are the same sequence when their identifiers are.
bool sameBlockIds(const QList<WalkthroughBlock> &a, const QList<WalkthroughBlock> &b)
{
    // Order counts: the same blocks in another order are a change.
    return a == b;
}
} // namespace

WalkthroughManager::WalkthroughManager(QObject *parent)
    : QObject(parent),
      m_logger(SystemLog::shared().makeLogger(Bundle::main().identifier().value_or(QStringLiteral("MurvaneOnboarding")),
                                              QStringLiteral("Walkthrough")))
{
}

WalkthroughManager *WalkthroughManager::current()
{
    return g_currentWalkthroughManager.data();
}

void WalkthroughManager::setCurrent(WalkthroughManager *manager)
{
    // Takes no ownership; the QPointer turns null by itself when the manager is destroyed.
    g_currentWalkthroughManager = manager;
}

void WalkthroughManager::log(const QString &text) const
{
    m_logger->write(SystemLogger::Type::standard, text);
}

std::optional<WalkthroughStep> WalkthroughManager::currentStep() const
{
    // A block without steps has no current step, since index 0 already equals its size.
    if (!m_activeBlock || m_currentStepIndex >= m_activeBlock->steps.size())
        return std::nullopt;
    return m_activeBlock->steps.at(m_currentStepIndex);
}

void WalkthroughManager::setActiveBlock(const std::optional<WalkthroughBlock> &block)
{
    // Only a different identifier, or going to or from no block, is signalled. Replays set nullopt
    // first, so that restarting the running block is still announced.
    const bool changed = m_activeBlock.has_value() != block.has_value() || (block && m_activeBlock->id != block->id);
    m_activeBlock = block;
    if (changed)
        Q_EMIT activeBlockChanged();
}

void WalkthroughManager::setCurrentStepIndex(int index)
{
    if (m_currentStepIndex == index)
        return;
    m_currentStepIndex = index;
    Q_EMIT currentStepIndexChanged();
}

void WalkthroughManager::setScrollToAnchorId(std::optional<WalkthroughAnchorId> anchor)
{
    if (m_scrollToAnchorId == anchor)
        return;
    m_scrollToAnchorId = anchor;
    Q_EMIT scrollToAnchorIdChanged();
}

void WalkthroughManager::setPendingForceReplayBlockId(std::optional<WalkthroughBlockId> id)
{
    if (m_pendingForceReplayBlockId == id)
        return;
    m_pendingForceReplayBlockId = id;
    Q_EMIT pendingForceReplayBlockIdChanged();
}

void WalkthroughManager::setIsForceReplayingAll(bool replaying)
{
    if (m_isForceReplayingAll == replaying)
        return;
    m_isForceReplayingAll = replaying;
    Q_EMIT isForceReplayingAllChanged();
}

void WalkthroughManager::setBlocks(const QList<WalkthroughBlock> &blocks)
{
    const bool changed = !sameBlockIds(m_blocks, blocks);
    m_blocks = blocks;
    if (changed)
        Q_EMIT blocksChanged();
}

// The pointer leads into m_blocks and dies with the next setBlocks; copy the block before
// signalling or calling back.
const WalkthroughBlock *WalkthroughManager::findBlock(WalkthroughBlockId id) const
{
    for (const WalkthroughBlock &block : m_blocks) {
        if (block.id == id)
            return &block;
    }
    return nullptr;
}

// Leaves homeWelcomeDismissed unread: callers must fill it in before they ask a trigger.
WalkthroughFacts WalkthroughManager::readFacts() const
{
    WalkthroughFacts facts;
    facts.completedRecordings = WalkthroughStorage::completedRecordingsCount();
    facts.firstAuthDate = WalkthroughStorage::firstAuthDate();
    facts.completedBlocks = WalkthroughStorage::completedBlocks();
    facts.hasCalendarEvents = WalkthroughStorage::hasCalendarEvents();
    facts.hasTeam = WalkthroughStorage::hasTeam();
    facts.now = Clock::shared().now();
    return facts;
}

void WalkthroughManager::configure(const QList<WalkthroughBlock> &blocks)
{
    setBlocks(blocks);
    log(QStringLiteral("Configured %1 walkthrough blocks").arg(blocks.size()));
}

void WalkthroughManager::evaluateTriggers()
{
    if (WalkthroughStorage::userDismissedWalkthroughs())
        return;
    // An unset canInterrupt counts as permission.
    if (canInterrupt && !canInterrupt())
        return;
    WalkthroughFacts facts = readFacts();
    for (const WalkthroughBlock &block : m_blocks) {
        // Blocks that require navigation are left to startBlockIfEligible, called with their
        // identifier.
        if (facts.completedBlocks.contains(block.id) || (m_activeBlock && m_activeBlock->id == block.id)
            || block.requiresNavigation)
            continue;
        facts.homeWelcomeDismissed = WalkthroughStorage::homeWelcomeDismissed();
        if (block.trigger.isSatisfied(facts)) {
            // start emits signals, and a slot that calls configure would leave a reference into
            // m_blocks dangling.
            const WalkthroughBlock chosen = block;
            start(chosen);
            return;
        }
    }
}

void WalkthroughManager::start(const WalkthroughBlock &block)
{
    // Tested again here because a scheduled start may come after the block was completed in some
    // other way.
    if (WalkthroughStorage::isCompleted(block.id)) {
        log(QStringLiteral("Block %1 already completed, skipping").arg(rawValue(block.id)));
        return;
    }
    log(QStringLiteral("Starting block: %1").arg(rawValue(block.id)));
    show(block);
}

// Shows a block's first step without the completed test.
void WalkthroughManager::show(const WalkthroughBlock &block)
{
    setActiveBlock(block);
    setCurrentStepIndex(0);
    // Comes last because report reads the block and index set above.
    report(WalkthroughAction::show);
}

void WalkthroughManager::startBlockIfEligible(WalkthroughBlockId id)
{
    if (m_activeBlock || WalkthroughStorage::isCompleted(id))
        return;
    const WalkthroughBlock *found = findBlock(id);
    if (!found)
        return;
    const WalkthroughBlock block = *found;
    // A forced block passes over canInterrupt, the user's opt-out and its trigger. start still
    // tests completion, which is why replay and replayAll clear the stored completions first.
    const bool forced = m_pendingForceReplayBlockId == id || m_isForceReplayingAll;
    if (!forced && canInterrupt && !canInterrupt())
        return;
    // Used up by this one start; a request for another block stays pending.
    if (m_pendingForceReplayBlockId == id)
        setPendingForceReplayBlockId(std::nullopt);
    if (forced) {
        start(block);
        return;
    }
    if (WalkthroughStorage::userDismissedWalkthroughs())
        return;
    WalkthroughFacts facts = readFacts();
    facts.homeWelcomeDismissed = WalkthroughStorage::homeWelcomeDismissed();
    if (block.trigger.isSatisfied(facts))
        start(block);
}

void WalkthroughManager::report(WalkthroughAction action)
{
    const auto step = currentStep();
    // The delegate is held weakly, so it may be gone; then nothing is reported.
    auto delegate = analyticsDelegate.lock();
    if (m_activeBlock && step && delegate)
        delegate->trackStep(m_activeBlock->id, m_currentStepIndex, step->anchorId, action);
}

void WalkthroughManager::advance(const std::optional<QSet<QString>> &visibleAnchors)
{
    if (!m_activeBlock)
        return;
    // Reported before the index moves, so it names the step being left.
    report(WalkthroughAction::next);
    int candidate = m_currentStepIndex + 1;
    const QList<WalkthroughStep> &steps = m_activeBlock->steps;
    // Passes over steps whose control is not in sight. From step 0, if step 1 has a hidden anchor
    // and step 2 has none, candidate goes from 1 to 2 and step 2 is shown. Without a set of
    // visible anchors no step is passed over.
    if (visibleAnchors) {
        while (candidate < steps.size() && steps.at(candidate).anchorId
               && !visibleAnchors->contains(rawValue(*steps.at(candidate).anchorId)))
            ++candidate;
    }
    if (candidate < steps.size()) {
        setCurrentStepIndex(candidate);
        report(WalkthroughAction::show);
        return;
    }
    // Also reached when the remaining steps were all passed over, and this counts as a normal
    // completion.
    completeActiveBlock(false);
}

void WalkthroughManager::completeActiveBlock(bool skipped)
{
    if (!m_activeBlock)
        return;
    // Copied because setActiveBlock(nullopt) below destroys the block it comes from.
    const WalkthroughBlockId id = m_activeBlock->id;
    // Must run while the block is still active, or report finds no step.
    if (!skipped)
        report(WalkthroughAction::complete);
    // Skipped blocks are stored as completed too, so they are not offered again. It must precede
    // startNextEligibleBlock, which could otherwise choose this same block.
    WalkthroughStorage::markCompleted(id);
    log(QStringLiteral("Completed block: %1").arg(rawValue(id)));
    setActiveBlock(std::nullopt);
    setCurrentStepIndex(0);
    if (onBlockCompleted)
        onBlockCompleted(id, skipped);
    // A skip ends the chain, except in a full replay, which goes on to the next block.
    if (!skipped || m_isForceReplayingAll)
        startNextEligibleBlock();
}

void WalkthroughManager::skip()
{
    if (!m_activeBlock)
        return;
    report(WalkthroughAction::skip);
    WalkthroughStorage::markSkipped(m_activeBlock->id);
    // markSkipped has just raised the stored count: the first skip gives 1 and changes nothing
    // more, the second gives 2 and sets the flag. The count outlives restarts.
    if (WalkthroughStorage::dismissalCount() >= 2) {
        WalkthroughStorage::setUserDismissedWalkthroughs(true);
        log(QStringLiteral("Two blocks dismissed — proactive walkthroughs off"));
    }
    completeActiveBlock(true);
    if (onBlockSkipped)
        onBlockSkipped();
}

// Leaves the dismissal count and skipped set alone. With no active block it still sets the opt-out
// and calls onBlockSkipped.
void WalkthroughManager::dismissAll()
{
    report(WalkthroughAction::skip);
    WalkthroughStorage::setUserDismissedWalkthroughs(true);
    completeActiveBlock(true);
    if (onBlockSkipped)
        onBlockSkipped();
}

void WalkthroughManager::startNextEligibleBlock()
{
    std::optional<WalkthroughBlock> candidate;
    // A full replay takes the first block not yet completed, whatever its trigger or the opt-out
    // says.
    if (m_isForceReplayingAll) {
        const auto completed = WalkthroughStorage::completedBlocks();
        for (const WalkthroughBlock &block : m_blocks) {
            if (!completed.contains(block.id)) {
                candidate = block;
                break;
            }
        }
    } else if (!WalkthroughStorage::userDismissedWalkthroughs()) {
        WalkthroughFacts facts = readFacts();
        for (const WalkthroughBlock &block : m_blocks) {
            if (facts.completedBlocks.contains(block.id))
                continue;
            facts.homeWelcomeDismissed = WalkthroughStorage::homeWelcomeDismissed();
            if (block.trigger.isSatisfied(facts)) {
                candidate = block;
                break;
            }
        }
    }
    if (!candidate) {
        // The end of the list ends a full replay; outside one the setter does nothing.
        setIsForceReplayingAll(false);
        return;
    }
    if (onNavigateToBlock)
        onNavigateToBlock(candidate->id);
    // Such a block waits for a call to startBlockIfEligible with its identifier.
    if (candidate->requiresNavigation)
        return;
    // The manager may be destroyed during the delay, so the task checks before using it.
    QPointer<WalkthroughManager> self(this);
    const WalkthroughBlock block = *candidate;
    Scheduler::shared().schedule(nextBlockDelay, [self, block] {
        if (self)
            self->start(block);
    }, this);
}

void WalkthroughManager::resetWithTriggers()
{
    log(QStringLiteral("Resetting walkthrough (with triggers)"));
    setActiveBlock(std::nullopt);
    setCurrentStepIndex(0);
    WalkthroughStorage::resetAll();
    // resetAll removed the date, so it is set to now before the triggers are evaluated.
    WalkthroughStorage::recordFirstAuthIfNeeded();
    evaluateTriggers();
}

void WalkthroughManager::replayAll()
{
    log(QStringLiteral("Force-replaying all walkthrough blocks"));
    if (onWalkthroughWillStart)
        onWalkthroughWillStart();
    setActiveBlock(std::nullopt);
    setCurrentStepIndex(0);
    setIsForceReplayingAll(true);
    // resetAll removes these two facts with the rest, so they are read before it and put back
    // before onReconfigureBlocks runs.
    const bool team = WalkthroughStorage::hasTeam();
    const bool calendar = WalkthroughStorage::hasCalendarEvents();
    WalkthroughStorage::resetAll();
    WalkthroughStorage::setHasTeam(team);
    WalkthroughStorage::setHasCalendarEvents(calendar);
    if (onReconfigureBlocks) {
        setBlocks(onReconfigureBlocks());
        log(QStringLiteral("Reconfigured %1 blocks for replay").arg(m_blocks.size()));
    }
    // The first block is shown at once, without onNavigateToBlock or the delay; later ones come
    // through startNextEligibleBlock.
    if (!m_blocks.isEmpty())
        show(m_blocks.first());
}

void WalkthroughManager::replay(WalkthroughBlockId id)
{
    const WalkthroughBlock *found = findBlock(id);
    if (!found) {
        log(QStringLiteral("Block %1 not found").arg(rawValue(id)));
        return;
    }
    const WalkthroughBlock block = *found;
    log(QStringLiteral("Force-replaying block: %1").arg(rawValue(id)));
    if (onWalkthroughWillStart)
        onWalkthroughWillStart();
    // startBlockIfEligible refuses while a block is active, so the running one has to go first.
    setActiveBlock(std::nullopt);
    setCurrentStepIndex(0);
    WalkthroughStorage::clear(id);
    if (block.requiresNavigation) {
        // Set before navigating, because the callback may itself lead to startBlockIfEligible,
        // which looks for this request.
        setPendingForceReplayBlockId(id);
        if (onNavigateToBlock)
            onNavigateToBlock(id);
        return;
    }
    if (onNavigateToBlock)
        onNavigateToBlock(id);
    QPointer<WalkthroughManager> self(this);
    Scheduler::shared().schedule(nextBlockDelay, [self, block] {
        if (self)
            self->show(block);
    }, this);
}

} // namespace murvane
