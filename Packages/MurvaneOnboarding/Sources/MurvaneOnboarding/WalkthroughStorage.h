// What the walkthrough keeps across restarts, in the standard preferences under "walkthrough_<key>":
// completed and skipped blocks, the dismissal count, whether tours are off and the trigger facts.
#pragma once

#include "MurvaneOnboarding/Walkthrough.h"

namespace murvane::WalkthroughStorage {

QSet<WalkthroughBlockId> completedBlocks();
void setCompletedBlocks(const QSet<WalkthroughBlockId> &blocks);
QSet<WalkthroughBlockId> skippedBlocks();
void setSkippedBlocks(const QSet<WalkthroughBlockId> &blocks);
int dismissalCount();
void setDismissalCount(int count);
std::optional<QDateTime> firstAuthDate();
void setFirstAuthDate(const std::optional<QDateTime> &date);
int completedRecordingsCount();
void setCompletedRecordingsCount(int count);
bool hasCalendarEvents();
void setHasCalendarEvents(bool value);
bool hasTeam();
void setHasTeam(bool value);
bool homeWelcomeDismissed();
void setHomeWelcomeDismissed(bool value);
bool userDismissedWalkthroughs();
void setUserDismissedWalkthroughs(bool value);

void markCompleted(WalkthroughBlockId block);
// Also raises the dismissal count.
void markSkipped(WalkthroughBlockId block);
void unmarkSkipped(WalkthroughBlockId block);
// Neither completed nor skipped any more.
void clear(WalkthroughBlockId block);
bool isCompleted(WalkthroughBlockId block);
void incrementCompletedRecordings();
void recordFirstAuthIfNeeded();
// Every "walkthrough_" key goes, newer programs' included.
void resetAll();

} // namespace murvane::WalkthroughStorage
