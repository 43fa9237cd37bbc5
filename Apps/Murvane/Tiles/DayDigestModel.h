// The digest of one day of recordings beside the tiles or the timeline: the day's label and meta
// line, four statistics and up to six themes computed at once from the day's previews, then - after
// a short wait that lets quick day changes cancel it - the day's action items and the people met
// (or the largest speaker count) from the recordings loaded one after another.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::Recordings {
class Model;
class Preview;
} // namespace murvane::Recordings

namespace murvane::Tiles {

class DayDigestModel : public QObject
{
    Q_OBJECT
public:
    struct Stat
    {
        QString value;
        QString label;
        friend bool operator==(const Stat &, const Stat &) = default;
    };
    struct Person
    {
        QString id;
        QString name;
        int count = 0;
        friend bool operator==(const Person &, const Person &) = default;
    };
    struct Action
    {
        QString id;
        QString recordingId;
        QString name;
        std::optional<QString> owner;
        friend bool operator==(const Action &, const Action &) = default;
    };
    // What the digest reads of one loaded recording.
    struct LoadedRecording
    {
        QString id;
        bool hasAnalysis = false;
        QList<Authorized::MurvaneAnalysis::Block> aiNotes;
        int speakerCount = 0;
        std::optional<QStringList> participants; // the event's, when the recording has one
    };
    // Loads one recording; the first call of the completion counts (nothing on failure).
    using Loader = std::function<void(const QString &id, std::function<void(std::optional<LoadedRecording>)>)>;

    static constexpr double loadDelay = 0.25;

    explicit DayDigestModel(QObject *parent = nullptr);

    // The loader over the recordings model (details from the cache or the backend, without chat).
    static Loader loaderFor(Recordings::Model *model);

    // Recomputes the digest for `day` and its previews and starts the background load. Nothing
    // happens when the day and its recordings (ids and versions) are the ones shown.
    void update(const QDateTime &day, const QList<Recordings::Preview *> &previews, Loader loader);

    const std::optional<QDateTime> &day() const { return m_day; }
    const QString &dayLabel() const { return m_dayLabel; }
    const QString &dayMeta() const { return m_dayMeta; }
    const QList<Stat> &stats() const { return m_stats; }
    const QStringList &themes() const { return m_themes; }
    const QStringList &recordingIds() const { return m_recordingIds; }
    qint64 taskCount() const { return m_taskCount; }
    const QList<Action> &actions() const { return m_actions; }
    const QList<Person> &people() const { return m_people; }
    std::optional<int> speakerCount() const { return m_speakerCount; }

    static QString durationText(double seconds);
    static QStringList themesOf(const QList<Recordings::Preview *> &sortedPreviews);
    static QString mostFrequentSource(const QList<Recordings::Preview *> &previews);

Q_SIGNALS:
    void changed();

private:
    void load(int generation, QStringList ids, int next, QList<LoadedRecording> loaded, Loader loader);
    void apply(const QDateTime &day, const QList<LoadedRecording> &loaded);

    std::optional<QDateTime> m_day;
    QList<std::pair<QString, int>> m_signature; // the ids and versions shown
    QString m_dayLabel;
    QString m_dayMeta;
    QList<Stat> m_stats;
    QStringList m_themes;
    QStringList m_recordingIds;
    qint64 m_taskCount = 0;
    QList<Action> m_actions;
    QList<Person> m_people;
    std::optional<int> m_speakerCount;
    int m_generation = 0;
    bool m_loading = false;
};

// The shared time-of-day format of the rail, the digest and the timeline rows ("9:41 AM" or
// "09:41" as the locale writes hours).
QString railTime(const QDateTime &moment);

} // namespace murvane::Tiles
