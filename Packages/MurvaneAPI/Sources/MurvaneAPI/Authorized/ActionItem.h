// Action items: the tasks the backend extracts from a recording's notes, and the patch that
// changes one.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Coding.h"

#include <QDateTime>

namespace murvane::Authorized {

struct ActionItem
{
    QString id;
    QString recordingId;
    QString blockId;
    std::optional<QString> recordingTitle;
    QDateTime recordingTime;
    QString name;
    QString context; // empty when missing or null
    std::optional<QString> owner;
    std::optional<QDateTime> dueDate;
    std::optional<QString> priority;
    std::optional<QString> status;
    QList<MurvaneAnalysis::TaskLink> links; // empty when missing or malformed
    std::optional<QDateTime> done;
    std::optional<QString> source;

    bool isDone() const { return done.has_value(); }
    [[nodiscard]] ActionItem withDone(const std::optional<QDateTime> &date) const
    {
        ActionItem copy = *this;
        copy.done = date;
        return copy;
    }

    static ActionItem decode(const json::Decoder &decoder);
    friend bool operator==(const ActionItem &, const ActionItem &) = default;
};

// Only the fields that are set are sent; a patch can set a field but never clear one.
struct ActionItemPatch
{
    std::optional<bool> done;
    std::optional<QDateTime> dueDate;
    std::optional<QString> priority;
    std::optional<QString> owner;
    std::optional<QString> name;
    std::optional<QString> context;

    QJsonValue encode() const;
};

} // namespace murvane::Authorized
