// What the summary tab shows, apart from its widgets: the placeholder that stands in for the notes
// (error card of a kind, transcription error, no notes), the reanalysis rules of its action bar, and
// the topics column's width rule with its delayed reveal.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneUI/TextSize.h"

#include <QObject>
#include <QString>

#include <optional>

namespace murvane::RecordingDetail::SummaryTabModel {

using Progress = Authorized::MurvaneRecording::RecordingProgress;

struct SummaryErrorKind
{
    enum class Kind { serverProvided, recordingTooShort, notUploaded, generic };
    Kind kind = Kind::generic;
    // Server-provided only: the card title's key and the message.
    QString titleKey;
    QString message;
    friend bool operator==(const SummaryErrorKind &, const SummaryErrorKind &) = default;
};

struct Placeholder
{
    enum class Kind { rendered, transcribeError, noSummary };
    Kind kind = Kind::noSummary;
    SummaryErrorKind errorKind;   // rendered
    QString message;              // transcribeError
    friend bool operator==(const Placeholder &, const Placeholder &) = default;
};

// The facts of a recording the summary tab decides on.
struct Facts
{
    bool isInProgress = false;
    Progress progress;
    double duration = 0;
    bool hasAnalysis = false;
    bool hasNotes = false;
    bool hasTranscriptBlocks = false;
    bool beingRecordedNow = false;
    // Kept on this computer: the backend has not created the recording yet.
    bool isNotUploaded = false;
};

// Nothing means the notes area (or the processing row) is shown.
std::optional<Placeholder> placeholder(const Facts &facts);
SummaryErrorKind errorKind(const Facts &facts);
// Space above the notes: the action bar sits there when notes are shown.
int contentTopInset(const Facts &facts);

// The transcription produced nothing: no transcript blocks and a "no_transcript" error.
bool isNoTranscriptError(const Facts &facts);
bool isReanalysisUnavailable(const Facts &facts);

enum class BannerKind { none, transcriptReanalysis, summaryReanalysis };
BannerKind banner(const Progress &progress);

// The window width from which the topics column shows, by text size.
int topicsRailMinimumWidth(TextSize size);

// The topics column's flag: shown at once when the tab opens wide, 0.3 s after the tab grew wide
// (only if it still is), hidden at once when it narrows or the text grows past the width.
class TopicsRailReveal : public QObject
{
    Q_OBJECT
public:
    static constexpr double kRevealDelay = 0.3;

    explicit TopicsRailReveal(QObject *parent = nullptr);
    ~TopicsRailReveal() override;

    bool showsTopicsRail() const { return m_shows; }
    double lastMeasuredWidth() const { return m_width; }

    // The first measurement (on appearance) and every later one.
    void appeared(double width, TextSize size);
    void widthChanged(double width, TextSize size);
    void textSizeChanged(TextSize size);

Q_SIGNALS:
    // `animated` is true for a reveal, false for a hide.
    void showsTopicsRailChanged(bool animated);

private:
    void setFlag(bool shows);
    void cancelReveal();

    bool m_shows = false;
    double m_width = 0;
    TextSize m_textSize = TextSize::medium;
    std::optional<quint64> m_revealTask;
};

} // namespace murvane::RecordingDetail::SummaryTabModel
