// What one recording's card in the list shows, worked out from its preview: platform and source
// labels, the tags line, the status cell and the language badge. The painter draws these.
#pragma once

#include "Murvane/Recordings/RecordingPreview.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::NotesList {

using Progress = Authorized::MurvaneRecording::RecordingProgress;

// The recording stage failed, or the transcript failed while the notes were not made.
bool progressHasFailed(const Progress &progress);
// Every stage completed, failed or skipped.
bool progressIsFinished(const Progress &progress);

// "Google Meet", "Zoom", …; nothing for an unknown or absent platform.
std::optional<QString> platformLabel(const std::optional<Authorized::MeetingPlatform> &platform);

enum class StatusKind { recording, analysing, error, empty, counts, none };

struct StatusCell
{
    StatusKind kind = StatusKind::none;
    // For counts: the topics and actions texts, each empty when its count is below one.
    QString topicsText;
    QString actionsText;
    // The text shown for recording, analysing, error and empty.
    QString text;
};

StatusCell statusCell(bool effectivelyProcessing, const Progress &progress, std::optional<int> topics,
                      std::optional<int> tasks, const std::optional<QString> &summaryPreview);
StatusCell statusCell(const Recordings::Preview &preview);

struct TagLine
{
    QStringList shown;  // at most three
    QString more;       // "+2" when five tags, else empty
};
TagLine tagLine(const std::optional<QStringList> &tags);

// The first two letters of the upper-cased language code; empty without one.
QString languageBadge(const std::optional<QString> &lang);

// The card's metadata line: "Mar 4", the duration, the platform, the source (when it fits).
struct MetaLine
{
    QString date;
    QString duration;
    std::optional<QString> platform;
    std::optional<QString> source;
    // The symbol drawn before the source's text.
    QString sourceSymbol;
};
MetaLine metaLine(const Recordings::Preview &preview);

} // namespace murvane::NotesList
