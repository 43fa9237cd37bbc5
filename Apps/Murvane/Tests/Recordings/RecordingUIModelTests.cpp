// The recording UI model's merge rules and the id-indexed, date-ordered lists.
#include "RecordingsTestSupport.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvanePlatform/Fakes/FakeClock.h"

#include <QSignalSpy>
#include <QTimer>

using namespace murvane;
using namespace murvane::test;
using MurvaneModelsUI::Recording;
using S = Authorized::MurvaneRecording::StageStatus;

namespace {

// The fixed UTC time from which the dates in this file are counted, so the order of the rows does
// not change with the machine's clock or zone.
const QDateTime uiBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

// Sets only the id and the name and leaves the two remaining optional fields empty, so speakers
// built here differ in nothing else.
Authorized::MurvaneAnalysis::Speaker recordingsUiSpeaker(const QString &id, const QString &name)
{
    return {id, name, std::nullopt, std::nullopt};
}

} // namespace

TEST(RecordingUIModel, TitleFallbackAndLaterTitles)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    // The helper supplies a title, so it is cleared to make the model fall back on a title built
    // from the date.
    server.title.reset();
    Recording model(server);
    EXPECT_TRUE(model.title().startsWith(QStringLiteral("Recording from ")));
    // A newer version that still has no title must keep the fallback rather than replace it with
    // an empty text.
    server.version = 2;
    model.update(server);
    EXPECT_TRUE(model.title().startsWith(QStringLiteral("Recording from ")));
    // The title arrives while the version stays at 2, so update() has to take it although the
    // version did not rise.
    server.title = QStringLiteral("Weekly");
    model.update(server);
    EXPECT_EQ(model.title(), QStringLiteral("Weekly"));
}

TEST(RecordingUIModel, ProgressNeverMovesBackUnlessEnded)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    // The arguments are the stages of recording, transcript and summary, followed by the progress
    // number. The model starts with the summary in flight and 80.
    server.progress = recordingsProgress(S::completed, S::inFlight, S::inFlight, 80);
    Recording model(server);
    Authorized::MurvaneRecording stale = server;
    // Behind on two counts: the summary is back to not started and the number falls from 80 to 10.
    // The update has to leave the progress exactly as it was.
    stale.progress = recordingsProgress(S::completed, S::inFlight, S::notStarted, 10);
    model.update(stale);
    EXPECT_EQ(model.progress(), server.progress);
    // A failed transcript ends the run, so now the whole progress is taken over, including the 10
    // that was refused a moment ago.
    stale.progress.transcript.status = S::failed;
    model.update(stale);
    EXPECT_EQ(model.progress(), stale.progress);
}

TEST(RecordingUIModel, AbsentServerValuesKeepOrClearAsTheirRuleSays)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    server.audio = Authorized::MurvaneRecording::AudioInfo{QUrl(QStringLiteral("https://cdn.example/a.m4a")), 90};
    server.folderId = QStringLiteral("f1");
    server.starred = true;
    Recording model(server);
    // 90 s reads as the list reads it, to the nearest minute.
    EXPECT_EQ(model.durationRepresentable(), QStringLiteral("2 min"));
    Authorized::MurvaneRecording later = server;
    // The newer version leaves out all three values, and each is treated by its own rule. An
    // absent folder means the recording is in no folder, so it is cleared; absent audio and an
    // absent star mean only that nothing was said, so the known values stay.
    later.version = 2;
    later.audio.reset();
    later.folderId.reset();
    later.starred.reset();
    model.update(later);
    EXPECT_TRUE(model.audioInfo().has_value());
    EXPECT_EQ(model.duration(), 90);
    EXPECT_FALSE(model.folderId().has_value());
    EXPECT_TRUE(model.starred());
}

TEST(RecordingUIModel, SpeakersAreReplacedOnlyWhenTheyChange)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    Authorized::MurvaneRecording::Transcript transcript;
    transcript.speakers = QList{recordingsUiSpeaker(QStringLiteral("s1"), QStringLiteral("Ann")),
                                recordingsUiSpeaker(QStringLiteral("s2"), QStringLiteral("Bob"))};
    server.transcript = transcript;
    Recording model(server);
    ASSERT_NE(model.analysis(), nullptr);
    // Kept so that the speaker can be compared after an update with the same data: the entry
    // itself must stay, not be swapped for an equal one.
    const auto first = model.analysis()->speakers().value(QStringLiteral("s1"));
    // Attached after construction, so the speakers set up by the constructor are not counted.
    QSignalSpy speakers(model.analysis(), &MurvaneModelsUI::Analysis::speakersChanged);
    model.update(server);
    EXPECT_EQ(speakers.count(), 0);
    EXPECT_EQ(model.analysis()->speakers().value(QStringLiteral("s1")), first);
    // One of the two speakers is renamed. A single signal is expected for the whole update, not
    // one for each speaker.
    server.transcript->speakers->first().name = QStringLiteral("Anna");
    model.update(server);
    EXPECT_EQ(speakers.count(), 1);
    EXPECT_EQ(model.analysis()->speakers().value(QStringLiteral("s1"))->name, QStringLiteral("Anna"));
}

TEST(RecordingUIModel, RebuildKeepsLocalNotesOnce)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    Authorized::MurvaneAnalysis::Block shared;
    shared.id = QStringLiteral("n1");
    Authorized::MurvaneAnalysis::Block local;
    local.id = QStringLiteral("local");
    server.notes = Authorized::MurvaneRecording::Notes{{shared}};
    Recording model(server);
    // The model now holds a block the server knows (n1) and one that exists only here (local), as
    // after an edit that was not sent yet.
    model.analysis()->setNotes({shared, local});
    server.version = 2;
    // The higher version rebuilds the notes: first the server's, then those local ones whose id
    // the server did not send. n1 is on both sides and must appear once; dropping "local" here
    // would lose the user's text.
    model.update(server);
    QStringList ids;
    for (const auto &note : model.analysis()->notes())
        ids.append(note.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("n1"), QStringLiteral("local")}));
}

TEST(RecordingUIModel, UpToDateIgnoresTitleAtTheSameVersion)
{
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    Recording model(server);
    Authorized::MurvaneRecording renamed = server;
    renamed.title = QStringLiteral("Other");
    // At an equal version a different title alone does not call for an update. Once the version is
    // 2, the same value counts as newer.
    EXPECT_TRUE(model.isUpToDate(renamed));
    renamed.version = 2;
    EXPECT_FALSE(model.isUpToDate(renamed));
    Authorized::MurvaneRecording withAudio = server;
    withAudio.audio = Authorized::MurvaneRecording::AudioInfo{QUrl(QStringLiteral("https://cdn.example/a")), 1};
    // Audio that appears at an unchanged version does count, because the model has none yet and
    // would otherwise never pick it up.
    EXPECT_FALSE(model.isUpToDate(withAudio));
}

TEST(RecordingUIModel, AudioAvailability)
{
    FakeClock clock;
    // Installs the fake clock for the length of the test, so the expiry check below compares with
    // uiBase and not with the real time.
    ScopedClock scoped(clock);
    clock.setNow(uiBase);
    Authorized::MurvaneRecording server = makeServerRecording(QStringLiteral("r1"), uiBase);
    server.audio = Authorized::MurvaneRecording::AudioInfo{QUrl(QStringLiteral("https://none.example/a")), 1};
    Recording none(server);
    // A link is present, yet the audio counts as unavailable, and the message is the one for empty
    // audio rather than the one for expired audio.
    EXPECT_FALSE(none.isServerAudioAvailable());
    EXPECT_EQ(none.audioUnavailableMessageKey(), QStringLiteral("recording.detail.audio.empty.subtitle"));
    server.audio->link = QUrl(QStringLiteral("https://cdn.example/a"));
    // One second before the fake clock's now, so the link has just run out.
    server.audio->expirationTime = uiBase.addSecs(-1);
    // A second model is built instead of updating the first, so nothing that one remembered can
    // affect the result.
    Recording expired(server);
    EXPECT_FALSE(expired.isServerAudioAvailable());
    EXPECT_EQ(expired.audioUnavailableMessageKey(), QStringLiteral("recording.detail.audio.expired"));
}

TEST(RecordingList, UpsertKeepsNewestFirstAndUsesRowInserts)
{
    Recordings::List<Recording> list;
    // Both spies watch from the empty list on, so every insert below is counted.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    list.upsert(makeServerRecording(QStringLiteral("a"), uiBase));
    list.upsert(makeServerRecording(QStringLiteral("c"), uiBase.addDays(2)));
    list.upsert(makeServerRecording(QStringLiteral("b"), uiBase.addDays(1)));
    list.upsert(makeServerRecording(QStringLiteral("b2"), uiBase.addDays(1))); // same date: after b
    QStringList order;
    for (const Recording *r : list.recordings())
        order.append(r->id());
    // The rows grow like this: a; then c above it; then b between them at row 1; then b2, with the
    // date of b, at row 2. Equal dates keep the order of arrival.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("b2"), QStringLiteral("a")}));
    // Four upserts give four row inserts and no reset. A reset would make an attached view drop
    // its selection and rebuild its rows.
    EXPECT_EQ(inserted.count(), 4);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list.count(), 4);
    // Here each upsert counts as one change, in contrast to a merged page, which counts once
    // however many rows it touches.
    EXPECT_EQ(list.version(), 4);
}

TEST(RecordingList, AnOlderVersionNeverReplacesANewerOne)
{
    Recordings::List<Recording> list;
    Authorized::MurvaneRecording newer = makeServerRecording(QStringLiteral("a"), uiBase, 5);
    newer.title = QStringLiteral("New");
    list.upsert(newer);
    Authorized::MurvaneRecording older = makeServerRecording(QStringLiteral("a"), uiBase, 3);
    older.title = QStringLiteral("Old");
    // Version 3 arrives after version 5, as a late answer would. Neither the title nor the version
    // may go back.
    list.upsert(older);
    EXPECT_EQ(list.item(QStringLiteral("a"))->title(), QStringLiteral("New"));
    EXPECT_EQ(list.item(QStringLiteral("a"))->version(), 5);
}

TEST(RecordingList, AFirstPageChangesRowsInPlace)
{
    Recordings::List<Recordings::Preview> list;
    QList<Authorized::RecordingPreview> first;
    for (int i = 0; i < 100; ++i) {
        // A minute lies between neighbours and p0 is the newest, so before the second page row i
        // holds p followed by i.
        const QJsonObject json = previewJson(QStringLiteral("p%1").arg(i), uiBase.addSecs(-60 * i));
        first.append(json::decode<Authorized::RecordingPreview>(QJsonDocument(json).toJson()));
    }
    list.replaceWithFirstPage(first);
    ASSERT_EQ(list.count(), 100);

    // One changed, one new in the middle, one gone.
    QList<Authorized::RecordingPreview> second = first;
    second[10].version = 2;
    second[10].title = QStringLiteral("Changed");
    second.removeAt(50);
    // The new entry is appended last although its date belongs further up: 1230 seconds before the
    // base lies between p20 (1200) and p21 (1260). The list has to place it by date and not by its
    // position in the answer.
    second.append(json::decode<Authorized::RecordingPreview>(
            QJsonDocument(previewJson(QStringLiteral("new"), uiBase.addSecs(-60 * 20 - 30))).toJson()));

    // The spies are attached after the first page, so they see only what the second one changes.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    list.replaceWithFirstPage(second);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first inserted row. p0 to p20 fill rows 0 to 20, so the
    // new entry lands at row 21.
    EXPECT_EQ(inserted.first().at(1).toInt(), 21);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_GE(changed.count(), 1);
    // The changed entry is reported through dataChanged and must not show up as a removal and an
    // insert, which the two counts of one above rule out.
    EXPECT_EQ(list.item(QStringLiteral("p10"))->title(), QStringLiteral("Changed"));
    EXPECT_FALSE(list.contains(QStringLiteral("p50")));
    // Asks only that no row is newer than the one above it, so equal dates would pass.
    for (int row = 1; row < list.recordings().size(); ++row)
        EXPECT_FALSE(list.recordings().at(row)->date() > list.recordings().at(row - 1)->date());
}

// The cache gives back every entry with its star (false when it had none); the backend's list may
// leave the star and the summary text out, which an update keeps. Merging such a list over the
// restored one changes only the entries that changed, and the list counts the merge, not each row.
TEST(RecordingList, AMergeThatLeavesOutTheStarChangesOnlyTheChangedRows)
{
    QList<Authorized::RecordingPreview> restored;
    QList<Authorized::RecordingPreview> fetched;
    for (int i = 0; i < 200; ++i) {
        QJsonObject json = previewJson(QStringLiteral("c%1").arg(i), uiBase.addSecs(-60 * i));
        json.insert(QStringLiteral("preview"), QStringLiteral("Summary %1").arg(i));
        Authorized::RecordingPreview value = json::decode<Authorized::RecordingPreview>(QJsonDocument(json).toJson());
        // Only c7 has a star; every other entry states false explicitly.
        value.starred = i == 7;
        restored.append(value);
        // The fetched copy says nothing about the star in any entry. Were absence read as a
        // change, all 200 rows would be reported as changed.
        value.starred.reset();
        // Only entries 0, 50, 100 and 150 really change, with a higher version and a new title.
        if (i % 50 == 0) {
            value.version = 2;
            value.title = QStringLiteral("Renamed %1").arg(i);
        }
        // Every third entry also lacks its summary text. This covers c0 and c150, which change,
        // and c3, which does not.
        if (i % 3 == 0)
            value.preview.reset();
        fetched.append(value);
    }
    // Both ways of merging have to report the same changed rows, so each runs the same checks on a
    // list of its own.
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "in slices" : "at once");
        Recordings::List<Recordings::Preview> list;
        list.replaceWithFirstPage(restored);
        ASSERT_EQ(list.count(), 200);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        const int versionBefore = list.version();
        if (sliced) {
            bool finished = false;
            // With 1000 as the last argument the 200 entries are expected to fit into one slice,
            // which is what makes the count of changes below exact. Other tests pass 0 to force
            // many slices.
            list.replaceAllInSlices(fetched, {}, {}, [&] { finished = true; }, 1000);
            ASSERT_TRUE(recordingsWaitUntil([&] { return finished; }));
        } else {
            list.replaceWithFirstPage(fetched);
        }
        QStringList changedIds;
        // Argument 0 of dataChanged is the top left index. Its row can still be looked up after
        // the merge because no entry was inserted, removed or given another date, so no row moved.
        for (const QList<QVariant> &arguments : std::as_const(changed))
            changedIds.append(list.recordings().at(arguments.at(0).toModelIndex().row())->id());
        EXPECT_EQ(changedIds, (QStringList{QStringLiteral("c0"), QStringLiteral("c50"), QStringLiteral("c100"),
                                           QStringLiteral("c150")}));
        // The merge counts as one change (in slices: the removal of the absent ones, then the slice).
        EXPECT_EQ(list.version(), versionBefore + (sliced ? 2 : 1)) << "not one change per row updated";
        EXPECT_EQ(list.item(QStringLiteral("c50"))->title(), QStringLiteral("Renamed 50"));
        EXPECT_TRUE(list.item(QStringLiteral("c7"))->starred()) << "the star the list left out is kept";
        // The fetched c3 came without a summary text, so this one can only be the restored value.
        EXPECT_EQ(list.item(QStringLiteral("c3"))->summary(), QStringLiteral("Summary 3"));
    }
}

// A merge applied in slices ends with the same rows as one applied at once, row by row, with the
// event loop turning between slices; a later merge drops the rest of an unfinished one, and an id
// refused when its slice runs stays out.
TEST(RecordingList, SlicedMergeMatchesTheWholeMerge)
{
    QList<Authorized::RecordingPreview> first;
    for (int i = 0; i < 600; ++i) {
        const QJsonObject json = previewJson(QStringLiteral("s%1").arg(i), uiBase.addSecs(-60 * i));
        first.append(json::decode<Authorized::RecordingPreview>(QJsonDocument(json).toJson()));
    }
    QList<Authorized::RecordingPreview> second;
    for (int i = 0; i < first.size(); ++i) {
        // Drops 60 of the 600 entries, s3, s13, s23 and so on, so removals are spread over all the
        // slices.
        if (i % 10 == 3)
            continue; // gone
        Authorized::RecordingPreview value = first.at(i);
        // The 60 entries whose number ends in 0 get a new version and title, so each stretch of
        // the list mixes changed, missing and untouched rows.
        if (i % 10 == 0) {
            value.version = 2;
            value.title = QStringLiteral("Changed %1").arg(i);
        }
        second.append(value);
    }
    // n0 to n59 go in at half minutes: n1 is 630 seconds before the base, between s10 (600) and
    // s11 (660). They are appended at the end, so the merge has to sort them into place.
    for (int i = 0; i < 60; ++i) // new, between the known ones
        second.append(json::decode<Authorized::RecordingPreview>(
                QJsonDocument(previewJson(QStringLiteral("n%1").arg(i), uiBase.addSecs(-60 * 10 * i - 30))).toJson()));

    // The reference result, merged at once. It ends with 600 - 60 + 60 = 600 rows.
    Recordings::List<Recordings::Preview> whole;
    whole.replaceWithFirstPage(first);
    whole.replaceWithFirstPage(second);

    Recordings::List<Recordings::Preview> sliced;
    QSignalSpy reset(&sliced, &QAbstractItemModel::modelReset);
    int finished = 0;
    // An unfinished merge of the first list is dropped by the next one.
    sliced.replaceAllInSlices(
            first, {}, {}, [&] { ++finished; }, 0);
    // Checked before the event loop turns: the call itself has applied a first slice and left the
    // rest for later.
    EXPECT_LT(sliced.count(), first.size()) << "the first slice only";
    // The same list is merged again while the first merge is still pending. Only this second one
    // may call back, so finished reaches 1 and not 2.
    sliced.replaceAllInSlices(
            first, {}, {}, [&] { ++finished; }, 0);
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished == 1; }));
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // A timer of 0 ms fires whenever the event loop gets to run. Ticks counted during the merge
    // therefore show that it gives control back between its slices.
    ticker.start(0);
    QSignalSpy inserted(&sliced, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&sliced, &QAbstractItemModel::rowsRemoved);
    // The check on the id is asked when the slice is applied, not when the merge is started, so an
    // id refused in between, such as n7 here, is left out.
    sliced.replaceAllInSlices(
            second, {}, [](const QString &id) { return id != QStringLiteral("n7"); }, [&] { ++finished; }, 0);
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished == 2; }));
    // Gives the dropped merge time to call back by mistake before the count is checked.
    spinFor(50);
    EXPECT_EQ(finished, 2) << "the dropped merge never finishes";
    EXPECT_GT(turns, 0) << "the event loop turned between slices";
    // This spy was attached before the very first merge, so it covers all three.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_GT(inserted.count(), 0);
    EXPECT_GT(removed.count(), 0);

    // The sliced list is short of exactly one row, the refused n7: 599 against 600.
    ASSERT_EQ(sliced.count(), whole.count() - 1);
    EXPECT_FALSE(sliced.contains(QStringLiteral("n7")));
    // Advances only for rows that are compared. Skipping n7 on the expected side alone keeps both
    // lists in step.
    int row = 0;
    for (const Recordings::Preview *expected : whole.recordings()) {
        if (expected->id() == QStringLiteral("n7"))
            continue;
        const Recordings::Preview *actual = sliced.recordings().at(row++);
        EXPECT_EQ(actual->id(), expected->id());
        EXPECT_EQ(actual->title(), expected->title());
        EXPECT_EQ(actual->version(), expected->version());
    }
}

// A list handed over whole gives its values up to the new items; a list the caller still holds is
// copied and left as it was. Both end with the same rows, an untitled entry named by its date.
TEST(RecordingList, SlicedMergeTakesOverOnlyAListNobodyElseHolds)
{
    // Each call builds the list anew, so two results are equal but share no data. Versions run
    // through 1, 2, 3. Every seventh entry has no title and no summary text: m7 is untitled with
    // version 2, m8 has both with version 3.
    const auto makeValues = [] {
        QList<Authorized::RecordingPreview> values;
        for (int i = 0; i < 300; ++i) {
            QJsonObject json = previewJson(QStringLiteral("m%1").arg(i), uiBase.addSecs(-60 * i), 1 + i % 3);
            if (i % 7 == 0)
                json.remove(QStringLiteral("title"));
            else
                json.insert(QStringLiteral("preview"), QStringLiteral("Summary %1").arg(i));
            values.append(json::decode<Authorized::RecordingPreview>(QJsonDocument(json).toJson()));
        }
        return values;
    };
    // Counted by both merges together, so 2 means that each has ended.
    int finished = 0;
    // QList shares its data between copies. As long as held exists, the merge is not the only
    // owner of the values and has to copy them.
    const QList<Authorized::RecordingPreview> held = makeValues();
    Recordings::List<Recordings::Preview> copied;
    copied.replaceAllInSlices(
            held, {}, {}, [&] { ++finished; }, 0);
    Recordings::List<Recordings::Preview> moved;
    // The temporary is given away whole and nobody else refers to its data, so its values may be
    // moved into the new items.
    moved.replaceAllInSlices(
            makeValues(), {}, {}, [&] { ++finished; }, 0);
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished == 2; }));

    // A third independent build serves as the yardstick, since held itself is under test and the
    // moved list is gone.
    const QList<Authorized::RecordingPreview> fresh = makeValues();
    ASSERT_EQ(held.size(), fresh.size());
    for (int i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held.at(i).id, fresh.at(i).id) << "the caller's list is left as it was";
        EXPECT_EQ(held.at(i).title, fresh.at(i).title);
        // Strings moved out of a list the caller still holds would show up here as empty.
        EXPECT_EQ(held.at(i).preview, fresh.at(i).preview);
    }
    ASSERT_EQ(moved.count(), 300);
    ASSERT_EQ(copied.count(), 300);
    // The dates fall by a minute with each entry, so row i of both lists holds entry i and can be
    // compared with fresh.at(i).
    for (int row = 0; row < 300; ++row) {
        const Recordings::Preview *a = copied.recordings().at(row);
        const Recordings::Preview *b = moved.recordings().at(row);
        EXPECT_EQ(a->id(), b->id());
        EXPECT_EQ(a->title(), b->title());
        EXPECT_EQ(a->version(), b->version());
        EXPECT_EQ(a->date(), b->date());
        EXPECT_EQ(a->summary(), b->summary());
        EXPECT_EQ(a->progress(), b->progress());
        // An entry without a title always counts as changed.
        EXPECT_EQ(b->isUpToDate(fresh.at(row)), fresh.at(row).title.has_value());
    }
    // 7 is a multiple of 7, so m7 was sent without a title and gets one built from its date; m8
    // keeps the title it was sent with.
    EXPECT_TRUE(moved.item(QStringLiteral("m7"))->title().startsWith(QStringLiteral("Recording from ")));
    EXPECT_EQ(moved.item(QStringLiteral("m8"))->title(), QStringLiteral("Meeting m8"));
}
