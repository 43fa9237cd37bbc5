/*
 * Decides from plain facts what the summary tab shows, without touching a widget. The placeholder,
 * the banner and the reanalysis rule are worked out by chains of checks in which the first match
 * wins, so the order of the checks is part of the rule. TopicsRailReveal is the stateful part: it
 * remembers the last width and text size and delays a reveal through the shared Scheduler.
 */
#include "Murvane/RecordingDetail/SummaryTabModel.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

namespace murvane::RecordingDetail::SummaryTabModel {

using Status = Authorized::MurvaneRecording::StageStatus;

// A transcription error goes before a summary error, and both before the guess from the length. A
// duration of 0 does not count as short: 9.5 gives recordingTooShort, while 0 and 10 give generic.
SummaryErrorKind errorKind(const Facts &facts)
{
    if (facts.isNotUploaded)
        return {SummaryErrorKind::Kind::notUploaded, {}, {}};
    const auto &transcriptError = facts.progress.transcript.error;
    const auto &summaryError = facts.progress.summary.error;
    if (transcriptError)
        return {SummaryErrorKind::Kind::serverProvided, QStringLiteral("recording.detail.summary.transcription_error"),
                transcriptError->message};
    if (summaryError)
        return {SummaryErrorKind::Kind::serverProvided, QStringLiteral("recording.detail.summary.summarization_error"),
                summaryError->message};
    if (facts.duration > 0 && facts.duration < 10)
        return {SummaryErrorKind::Kind::recordingTooShort, {}, {}};
    return {SummaryErrorKind::Kind::generic, {}, {}};
}

// Work in progress hides any older error. Errors come before the check for notes, so a failed
// recording shows its error even when notes exist; a result of nothing outside of progress
// therefore implies hasNotes.
std::optional<Placeholder> placeholder(const Facts &facts)
{
    if (facts.isInProgress)
        return std::nullopt;
    if (Recordings::isFailed(facts.progress) || facts.progress.summary.error)
        return Placeholder{Placeholder::Kind::rendered, errorKind(facts), {}};
    if (facts.progress.transcript.error)
        return Placeholder{Placeholder::Kind::transcribeError, {}, facts.progress.transcript.error->message};
    if (facts.hasNotes)
        return std::nullopt;
    return Placeholder{Placeholder::Kind::noSummary, {}, {}};
}

int contentTopInset(const Facts &facts)
{
    return facts.hasNotes && !facts.isInProgress ? 46 : 20;
}

bool isNoTranscriptError(const Facts &facts)
{
    const auto &error = facts.progress.transcript.error;
    return !facts.hasTranscriptBlocks && error && error->code == u"no_transcript";
}

// Running work blocks first. The "no_transcript" case must be let through before the test for
// transcript blocks, which it would fail by definition, as its remedy is a new transcription.
// After that a summary error that is not retryable blocks, and a transcript error decides by its
// own flag.
bool isReanalysisUnavailable(const Facts &facts)
{
    const auto &progress = facts.progress;
    if (progress.summary.reanalysis && progress.summary.reanalysis->status == Status::inFlight)
        return true;
    if (facts.beingRecordedNow)
        return true;
    if (progress.transcript.reanalysis && progress.transcript.reanalysis->status == Status::inFlight)
        return true;
    if (isNoTranscriptError(facts))
        return false;
    if (!facts.hasAnalysis || !facts.hasTranscriptBlocks)
        return true;
    if (progress.summary.error && !progress.summary.error->retryable)
        return true;
    if (progress.transcript.error)
        return !progress.transcript.error->retryable;
    return false;
}

BannerKind banner(const Progress &progress)
{
    if (progress.transcript.reanalysis && progress.transcript.reanalysis->status == Status::inFlight)
        return BannerKind::transcriptReanalysis;
    if (progress.summary.reanalysis && progress.summary.reanalysis->status == Status::inFlight)
        return BannerKind::summaryReanalysis;
    return BannerKind::none;
}

int topicsRailMinimumWidth(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return 674;
    case TextSize::medium:
        return 688;
    case TextSize::large:
        return 706;
    }
    return 688;
}

TopicsRailReveal::TopicsRailReveal(QObject *parent)
    : QObject(parent)
{
}

TopicsRailReveal::~TopicsRailReveal()
{
    cancelReveal();
}

// The flag is stored before the signal goes out, so a slot that asks showsTopicsRail() gets the
// new value. An unchanged flag emits nothing.
void TopicsRailReveal::setFlag(bool shows)
{
    if (shows == m_shows)
        return;
    m_shows = shows;
    Q_EMIT showsTopicsRailChanged(shows);
}

void TopicsRailReveal::cancelReveal()
{
    if (m_revealTask)
        Scheduler::shared().cancel(*m_revealTask);
    m_revealTask.reset();
}

void TopicsRailReveal::appeared(double width, TextSize size)
{
    m_width = width;
    m_textSize = size;
    setFlag(width >= topicsRailMinimumWidth(size));
}

// Growing wide starts one delayed reveal and further wide widths do not restart it. At medium
// size, 690 starts the delay, 700 leaves it running, and 680 cancels it and hides the column at
// once.
void TopicsRailReveal::widthChanged(double width, TextSize size)
{
    m_width = width;
    m_textSize = size;
    if (width >= topicsRailMinimumWidth(size)) {
        if (m_shows || m_revealTask)
            return;
        m_revealTask = Scheduler::shared().schedule(
                kRevealDelay,
                [this] {
                    // Reset first: a leftover id would make widthChanged() believe that a reveal
                    // is still pending and schedule no other.
                    m_revealTask.reset();
                    // Wide by the text size of now: a larger text chosen meanwhile raises the minimum.
                    if (m_width >= topicsRailMinimumWidth(m_textSize) && !m_shows)
                        setFlag(true);
                },
                this);
        return;
    }
    cancelReveal();
    setFlag(false);
}

// Acts at once in both directions. A reveal still pending needs no cancelling, because its
// callback checks the width and the flag again.
void TopicsRailReveal::textSizeChanged(TextSize size)
{
    m_textSize = size;
    setFlag(m_width >= topicsRailMinimumWidth(size));
}

} // namespace murvane::RecordingDetail::SummaryTabModel
