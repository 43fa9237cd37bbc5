// The topics of a recording's AI notes (for the topic rail) and its action items (for the summary's
// action list), derived from the top-level blocks and kept in one slot per list kind. A slot is keyed
// by the recording and the blocks themselves, so an edited topic title or task name is derived again
// and two recordings never share an entry.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QList>
#include <QString>

#include <optional>

namespace murvane::RecordingDetail {

using Block = Authorized::MurvaneAnalysis::Block;

struct SummaryTopic
{
    QString id;
    QString title;
    int itemCount = 0;
    friend bool operator==(const SummaryTopic &, const SummaryTopic &) = default;
};

struct SummaryActionRow
{
    QString id;
    QString name;
    std::optional<QString> topic;
    friend bool operator==(const SummaryActionRow &, const SummaryActionRow &) = default;
};

// Each topic block with a title, and the number of non-divider blocks up to the next such topic.
QList<SummaryTopic> deriveTopics(const QList<Block> &blocks);
// Each task with a name, with the title (uncoloured segments only) of the topic it hangs under.
QList<SummaryActionRow> deriveActionRows(const QList<Block> &blocks);

// The cached forms: the same input again is answered with the list derived before.
QList<SummaryTopic> summaryTopics(const QString &recordingId, const QList<Block> &blocks);
QList<SummaryActionRow> summaryActionRows(const QString &recordingId, const QList<Block> &blocks);

} // namespace murvane::RecordingDetail
