// Speaker turns read from a meeting application: the supported applications, one timeline per
// application built from samples, the recorder's poll statistics and the combined result.
#pragma once

#include "MurvaneCore/SpeakerNamesConfigModel.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace murvane {

enum class SpeakerNamesApp { zoom, teams, slack };
MURVANE_ENUM_TABLE(SpeakerNamesApp, {SpeakerNamesApp::zoom, "zoom"}, {SpeakerNamesApp::teams, "teams"},
                   {SpeakerNamesApp::slack, "slack"})

namespace SpeakerNamesApps {
QString displayName(SpeakerNamesApp app);
// The application identifiers of each application: the macOS bundle identifiers, then the Linux
// identities (Flatpak id, desktop file id) under which the running-application list names it.
QStringList bundleIdentifiers(SpeakerNamesApp app);
// Exact, case-sensitive match against bundleIdentifiers(); nothing for any other text.
std::optional<SpeakerNamesApp> fromBundleIdentifier(const QString &bundleIdentifier);
} // namespace SpeakerNamesApps

struct SpeakerTurn
{
    QString key;
    double start = 0;
    double end = 0;

    friend bool operator==(const SpeakerTurn &, const SpeakerTurn &) = default;
    static SpeakerTurn decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct SpeakerTimelineStats
{
    qint64 polls = 0;
    qint64 attachedPolls = 0;
    qint64 noTargetPolls = 0;
    qint64 recipeMisses = 0;
    qint64 versionBlocked = 0;
    qint64 timeouts = 0;
    qint64 budgetExceeded = 0;
    qint64 hiddenPolls = 0;
    bool backedOff = false;
    std::optional<double> p50Milliseconds;
    std::optional<double> p95Milliseconds;
    std::optional<QString> detachReason;
    std::optional<SpeakerNamesApp> app;
    std::optional<QString> appVersion;

    double attachRate() const { return polls > 0 ? double(attachedPolls) / double(polls) : 0.0; }
    friend bool operator==(const SpeakerTimelineStats &, const SpeakerTimelineStats &) = default;
};

class SpeakerTimeline
{
public:
    struct Participant
    {
        std::optional<QString> name;
        bool isSelf = false;
        bool isAmbiguous = false;
        friend bool operator==(const Participant &, const Participant &) = default;
    };
    using Participants = std::map<QString, Participant>;

    SpeakerTimeline(AXReaderRules::Signal mode, double hangover, double minTurn, qint64 maxTurns);

    void merge(const Participants &participants);
    void observe(const QSet<QString> &speaking, double t);
    void close(const SpeakerTurn &turn);
    void closeOpenTurns();
    void finish(double t);
    // Closed and open turns, sorted and with overlapping turns of one key joined.
    QList<SpeakerTurn> turns() const;
    qint64 distinctNamedSpeakers() const;

    AXReaderRules::Signal mode;
    double hangover;
    double minTurn;
    qint64 maxTurns;
    Participants participants;
    QSet<QString> selfKeys;
    qint64 droppedTurns = 0;
    QList<SpeakerTurn> closed;
    std::map<QString, SpeakerTurn> openTurns;

private:
    bool keeps(const SpeakerTurn &turn) const;
};

struct SpeakerTimelineResult
{
    QList<SpeakerTurn> turns;
    SpeakerTimeline::Participants participants;
    QSet<QString> selfKeys;
    QList<QSet<QString>> floors;
    qint64 droppedTurns = 0;
    SpeakerTimelineStats stats;

    // Built from finished timelines: keys prefixed with the application's raw value and "|".
    static SpeakerTimelineResult build(const std::map<SpeakerNamesApp, SpeakerTimeline> &timelines,
                                       const SpeakerTimelineStats &stats);
    qint64 distinctNamedSpeakers() const;
    // Turns moved to start at `origin`, cut at `limit` seconds when given; empty turns dropped.
    QList<SpeakerTurn> rebasedTurns(double origin, std::optional<double> limit) const;
};

} // namespace murvane
