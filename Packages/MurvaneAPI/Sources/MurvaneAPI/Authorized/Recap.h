// Recaps: the backend's summaries over a week or a month of recordings, and the update body.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Coding.h"

#include <QDateTime>

namespace murvane::Authorized {

struct Recap
{
    enum class Kind { weekly, monthly };

    // One recording covered by a recap.
    struct Recording
    {
        QString rid;
        QDateTime time;
        double duration = 0; // seconds
        QString title;

        static Recording decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Recording &, const Recording &) = default;
    };

    QString id;
    QString title;
    std::optional<QString> preview;
    std::optional<QStringList> tags;
    QDateTime from;
    QDateTime to;
    Kind kind = Kind::weekly;
    std::optional<QList<Recording>> recordings;
    std::optional<QList<MurvaneAnalysis::Block>> blocks;

    // Malformed "preview", "tags", "recordings" or "blocks" never fail a recap: they read as none
    // or as the empty list; the lists are read whole, so one bad element empties its list.
    static Recap decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Recap &, const Recap &) = default;
};

struct UpdateRecapReq
{
    std::optional<QString> title;
    QJsonValue encode() const;
};

} // namespace murvane::Authorized

namespace murvane {
MURVANE_ENUM_TABLE(Authorized::Recap::Kind, {Authorized::Recap::Kind::weekly, "weekly"},
                   {Authorized::Recap::Kind::monthly, "monthly"})
} // namespace murvane
