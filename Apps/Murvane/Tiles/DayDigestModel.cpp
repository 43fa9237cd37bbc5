/*
 * Builds the digest of a day in two passes. The first sorts the previews, fills in all that they
 * can answer by themselves and signals the change. The second starts after a delay, fetches the
 * recordings one at a time in date order and, once the last has answered, turns the gathered
 * details into action items and people with a second signal. A generation number, raised by each
 * update that goes through, ties every delayed step to the update that began it, so late answers
 * for a replaced day are dropped.
 */
#include "Murvane/Tiles/DayDigestModel.h"

#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Tiles/TilesTexts.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneExtensions/Formatters.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace murvane::Tiles {

QString railTime(const QDateTime &moment)
{
    // The locale's short time without seconds: 12- or 24-hour as the user's locale writes it.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm:ss AP" becomes "h:mm AP"; one without seconds stays as it is.
    format.remove(QStringLiteral(":ss"));
    return QLocale().toString(moment.toLocalTime().time(), format);
}

DayDigestModel::DayDigestModel(QObject *parent)
    : QObject(parent)
{
}

// The returned function holds the model only weakly and may outlive it: once the model is gone,
// each request is answered at once with nothing, so a running chain of fetches still reaches its
// end.
DayDigestModel::Loader DayDigestModel::loaderFor(Recordings::Model *model)
{
    QPointer<Recordings::Model> guard(model);
    return [guard](const QString &id, std::function<void(std::optional<LoadedRecording>)> done) {
        if (!guard) {
            done(std::nullopt);
            return;
        }
        // Shared by all copies of the callback, so only the first answer is passed on. A second
        // one would make load() start a second chain of fetches within the same generation.
        auto answered = std::make_shared<bool>(false);
        guard->getRecording(id, Authorized::GetRecordingSource::sync, false,
                            [answered, done](Result<MurvaneModelsUI::Recording *> result) {
                                if (*answered)
                                    return;
                                *answered = true;
                                if (!result || !*result) {
                                    done(std::nullopt);
                                    return;
                                }
                                const MurvaneModelsUI::Recording *recording = *result;
                                LoadedRecording loaded;
                                loaded.id = recording->id();
                                // A recording without an analysis keeps hasAnalysis false, which
                                // apply() tells apart from an analysis that found no speakers.
                                if (const MurvaneModelsUI::Analysis *analysis = recording->analysis()) {
                                    loaded.hasAnalysis = true;
                                    loaded.aiNotes = analysis->aiNotes();
                                    loaded.speakerCount = int(analysis->speakers().size());
                                }
                                if (recording->event())
                                    loaded.participants = recording->event()->participants;
                                done(std::move(loaded));
                            });
    };
}

// Counts whole minutes and drops the remaining seconds: 3599 gives 59 minutes, 3600 gives 1 hour 0
// minutes and 5400 (90 minutes) gives 1 hour 30 minutes.
QString DayDigestModel::durationText(double seconds)
{
    // Converting a double that qint64 can't hold is undefined, so NaN, infinities, negative and
    // huge values count as zero before the cast.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15)
        seconds = 0;
    const qint64 s = qint64(seconds);
    const qint64 m = s / 60;
    if (s < 3600)
        return text(QStringLiteral("notes.digest.duration.minutes"), {QString::number(m)});
    return text(QStringLiteral("notes.digest.duration.hours"), {QString::number(m / 60), QString::number(m % 60)});
}

// Keeps the first six distinct tags in the order they are met, so the earliest recordings of the
// sorted list decide which themes show.
QStringList DayDigestModel::themesOf(const QList<Recordings::Preview *> &sorted)
{
    QStringList themes;
    for (const Recordings::Preview *preview : sorted) {
        for (const QString &tag : preview->tags().value_or(QStringList())) {
            if (!themes.contains(tag))
                themes.append(tag);
        }
    }
    return themes.mid(0, 6);
}

QString DayDigestModel::mostFrequentSource(const QList<Recordings::Preview *> &previews)
{
    std::map<QString, int> counts;
    for (const Recordings::Preview *preview : previews) {
        if (const auto label = preview->sourceLabel())
            ++counts[*label];
    }
    if (counts.empty())
        return text(QStringLiteral("notes.digest.platform.local"));
    // Highest count; among equals the first in plain string order (the map is sorted so).
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // Strictly greater, so a later label with an equal count doesn't displace the earlier one:
        // counts of 2, 3 and 3 pick the second.
        if (it->second > best->second)
            best = it;
    }
    return best->first;
}

// The first call always goes through, as m_day is still empty. Null previews are dropped, and a
// null loader or an empty day ends the work after the first signal.
void DayDigestModel::update(const QDateTime &day, const QList<Recordings::Preview *> &previews, Loader loader)
{
    QList<Recordings::Preview *> sorted;
    for (Recordings::Preview *preview : previews) {
        if (preview)
            sorted.append(preview);
    }
    // A stable sort keeps previews of equal date in the order given; the signature, the ids and
    // the themes all follow this order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Recordings::Preview *a, const Recordings::Preview *b) { return a->date() < b->date(); });
    QList<std::pair<QString, int>> signature;
    // Built after the sort, so the same previews handed over in another order (with distinct
    // dates) still compare equal. Returning here leaves the generation alone, and a load under way
    // for this day goes on.
    for (const Recordings::Preview *preview : sorted)
        signature.append({preview->id(), preview->version()});
    // The same day with other recordings (one finished, one deleted) is shown afresh.
    if (m_day == day && signature == m_signature)
        return;
    m_day = day;
    m_signature = signature;
    // Month abbreviation, day and full weekday, ordered and punctuated as the user's locale writes them.
    m_dayLabel = DateFormatter::cached(QStringLiteral("df.dayDigestLabel"), QStringLiteral("MMM d, EEEE")).string(day);
    m_recordingIds.clear();
    double total = 0;
    m_taskCount = 0;
    for (const Recordings::Preview *preview : sorted) {
        m_recordingIds.append(preview->id());
        total += preview->duration();
        m_taskCount += preview->tasks().value_or(0);
    }
    m_dayMeta = sorted.isEmpty() ? QString()
                                 : text(QStringLiteral("notes.digest.meta"),
                                        {QString::number(sorted.size()), railTime(sorted.last()->date())});
    m_stats = {{QString::number(sorted.size()), text(QStringLiteral("notes.digest.stat.recordings"))},
               {durationText(total), text(QStringLiteral("notes.digest.stat.total"))},
               {mostFrequentSource(sorted), text(QStringLiteral("notes.digest.stat.platform"))},
               {QString::number(m_taskCount), text(QStringLiteral("notes.digest.stat.actions"))}};
    m_themes = themesOf(sorted);
    // What the previous day's load found is cleared before the signal, so listeners don't see its
    // actions or people under the new day's label.
    m_actions.clear();
    m_people.clear();
    m_speakerCount.reset();
    const int generation = ++m_generation; // cancels a running load
    m_loading = !m_recordingIds.isEmpty() && loader;
    Q_EMIT changed();
    if (!m_loading)
        return;
    QPointer<DayDigestModel> self(this);
    const QStringList ids = m_recordingIds;
    Scheduler::shared().schedule(loadDelay, [self, generation, ids, loader] {
        if (self && self->m_generation == generation)
            self->load(generation, ids, 0, {}, loader);
    }, this);
}

// One step of the chain: it fetches ids[next] and queues itself for next + 1. With three ids it
// runs for 0, 1 and 2, and the call with 3 applies the result. A recording that fails to load is
// skipped, so `loaded` can be shorter than `ids`.
void DayDigestModel::load(int generation, QStringList ids, int next, QList<LoadedRecording> loaded, Loader loader)
{
    if (m_generation != generation)
        return;
    if (next >= ids.size()) {
        m_loading = false;
        apply(*m_day, loaded);
        return;
    }
    QPointer<DayDigestModel> self(this);
    const QString id = ids.at(next);
    loader(id, [self, generation, ids, next, loaded, loader](std::optional<LoadedRecording> recording) mutable {
        if (!self || self->m_generation != generation)
            return;
        if (recording)
            loaded.append(std::move(*recording));
        // The next fetch on a later turn, so a loader that answers at once never nests deeply.
        QMetaObject::invokeMethod(
                self, [self, generation, ids, next, loaded, loader] {
                    if (self)
                        self->load(generation, ids, next + 1, loaded, loader);
                },
                Qt::QueuedConnection);
    });
}

void DayDigestModel::apply(const QDateTime &day, const QList<LoadedRecording> &loaded)
{
    if (m_day != day)
        return;
    m_actions.clear();
    std::map<QString, int> names;
    // Stays empty unless some recording has an analysis. The largest count is kept, not the sum:
    // 2, 5 and 3 speakers give 5.
    std::optional<int> speakers;
    for (const LoadedRecording &recording : loaded) {
        for (const Authorized::MurvaneAnalysis::Block &block : recording.aiNotes) {
            if (block.kind != Authorized::MurvaneAnalysis::BlockKind::task)
                continue;
            if (const auto *task = std::get_if<Authorized::MurvaneAnalysis::Content::Task>(&block.content.value))
                m_actions.append({block.id, recording.id, task->value.name, task->value.owner});
        }
        if (recording.participants) {
            for (const QString &name : *recording.participants)
                ++names[name];
        }
        if (recording.hasAnalysis)
            speakers = std::max(speakers.value_or(0), recording.speakerCount);
    }
    m_people.clear();
    // Named participants win over the speaker count; the count is used only when no recording
    // lists a name.
    if (!names.empty()) {
        m_speakerCount.reset();
        QList<std::pair<QString, int>> pairs(names.begin(), names.end());
        // The pairs come from the map in name order and the sort is stable, so equal counts stay
        // in that order: A 1, B 3, C 1 becomes B, A, C. The first eight are kept.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        for (const auto &[name, count] : pairs.mid(0, 8))
            m_people.append({name, name, count});
    } else {
        m_speakerCount = speakers;
    }
    Q_EMIT changed();
}

} // namespace murvane::Tiles
