// The cache service over a real store file: round trips of every kind, what a save leaves behind,
// writes in call order, freshness and clearing.
#include "DataStoreTestSupport.h"

#include "MurvaneDataStore/CacheTables.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <future>

namespace murvane::test {

namespace {

// Runs the cache service over a real store file: a test saves through the service, waits with
// runTask() and compares what a load returns. Where the stored form matters, a separate connection
// to the same path reads the rows or damages them, after the save has been awaited so that the
// rows exist. The service, the container, the path and a clock moved by hand come from the
// fixture, and the freshness and eviction tests depend on that clock. The builders fill only a few
// fields, so each test sets the ones it is about.
QStringList ids(const QList<Authorized::RecordingPreview> &list)
{
    QStringList result;
    for (const auto &item : list)
        result.append(item.id);
    return result;
}

// The same for any record whose id is a plain string. Templates do not qualify, as their id is
// optional, so their test compares whole records instead.
template<typename T>
QStringList idsOf(const QList<T> &list)
{
    QStringList result;
    for (const auto &item : list)
        result.append(item.id);
    return result;
}

// The event ends 1800 seconds, half an hour, after its start. Links, notes and attendees keep
// their defaults until a test sets them.
Authorized::CalendarRes::EventRes event(const QString &id, const QDateTime &start)
{
    Authorized::CalendarRes::EventRes e;
    e.id = id;
    e.title = QStringLiteral("Event ") + id;
    e.startTime = start;
    e.endTime = start.addSecs(1800);
    e.status = QStringLiteral("confirmed");
    return e;
}

// The summary stage is a parameter because it decides whether the service caches the detail: the
// tests below see completed, skipped and failed stored, and inFlight refused.
Authorized::MurvaneRecording recording(const QString &id, Authorized::MurvaneRecording::StageStatus summary)
{
    Authorized::MurvaneRecording r;
    r.id = id;
    r.version = 3;
    r.time = at(4);
    r.title = QStringLiteral("Weekly sync");
    r.progress = Authorized::MurvaneRecording::RecordingProgress::allCompleted();
    // Comes after the whole progress was assigned, which would otherwise overwrite this one stage.
    r.progress.summary.status = summary;
    r.tags = QStringList{QStringLiteral("team")};
    return r;
}

} // namespace

// Adds a field by field check of a loaded list against the rows in the file, so that a faster way
// of loading is held to the plain conversion.
class CacheServiceTest : public StoreTest
{
protected:
    // Every entry is the one the table's own ordered select and the row's conversion give.
    void expectAsTheRowsConvert(const QList<Authorized::RecordingPreview> &loaded)
    {
        QList<Authorized::RecordingPreview> expected;
        {
            // This connection is independent of the service and is closed at the end of the block,
            // before the comparison starts.
            sql::Database db(path(), sql::Database::Mode::readOnly);
            sql::Statement rows(db.handle(), cachetables::PreviewTable::selectAll());
            while (rows.step())
                expected.append(cachetables::PreviewTable::read(rows).toRecordingPreview());
        }
        // A fatal assertion leaves only this function, not the calling test; here it keeps at()
        // below from running past the shorter list.
        ASSERT_EQ(loaded.size(), expected.size());
        for (int i = 0; i < loaded.size(); ++i) {
            // Visibility, team and owner are not compared, since the cached form does not carry
            // them.
            const auto &a = loaded.at(i);
            const auto &b = expected.at(i);
            // Names the entry in a failure message, as the field comparisons alone would not say
            // which of thousands differs.
            SCOPED_TRACE(b.id.toStdString());
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.time, b.time);
            EXPECT_EQ(a.version, b.version);
            EXPECT_EQ(a.tags, b.tags);
            EXPECT_EQ(a.progress, b.progress);
            EXPECT_EQ(a.duration, b.duration);
            EXPECT_EQ(a.title, b.title);
            EXPECT_EQ(a.preview, b.preview);
            EXPECT_EQ(a.topics, b.topics);
            EXPECT_EQ(a.tasks, b.tasks);
            EXPECT_EQ(a.lang, b.lang);
            EXPECT_EQ(a.platform, b.platform);
            EXPECT_EQ(a.participants, b.participants);
            EXPECT_EQ(a.folderId, b.folderId);
            EXPECT_EQ(a.starred, b.starred);
            EXPECT_EQ(a.source, b.source);
            // Ends after the first entry that differs, so a list of 3000 does not print thousands
            // of failures. The flag covers the whole test: after an earlier failure only the first
            // entry is compared.
            if (::testing::Test::HasFailure())
                return;
        }
    }
};

TEST_F(CacheServiceTest, RecordingPreviewsRoundTripWithTheCachedForm)
{
    auto full = preview("r1", at(3), 7);
    full.preview = QStringLiteral("We agreed on the plan");
    full.topics = 3;
    full.tasks = 2;
    full.participants = 4;
    full.folderId = QStringLiteral("f9");
    full.starred = true;
    full.platform = Authorized::MeetingPlatform::zoom;
    full.lang = ApiLang::de;
    // Deliberately not in alphabetical order, so that a load which sorted the tags would be
    // noticed.
    full.tags = QStringList{QStringLiteral("b"), QStringLiteral("a")};
    full.source = AppSource::fromRaw(AppSource(AppSource::allCases().front()).rawValue());
    // This field and the next two are set only to show that they are gone after the load.
    full.visibility = Authorized::RecordingVisibility{};
    full.teamId = QStringLiteral("team");
    full.owner = QStringLiteral("owner");
    // Set to an unfinished stage on purpose: the load is expected to report the progress as fully
    // completed, whatever was saved.
    full.progress.summary.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    auto bare = preview("r2", at(5));
    // An empty list rather than none, to see which of the two the cache gives back.
    bare.tags = QStringList{};

    runTask(service->saveRecordingPreviews({full, bare}));
    const auto loaded = runTask(service->loadRecordingPreviews());
    ASSERT_EQ(ids(loaded), (QStringList{"r2", "r1"})); // newest first
    const auto &r1 = loaded[1];
    EXPECT_EQ(r1.version, 7);
    EXPECT_EQ(r1.time, full.time);
    // Not set in this test: the value is the one that preview() fills in.
    EXPECT_EQ(r1.duration, 61.5);
    EXPECT_EQ(r1.title, full.title);
    EXPECT_EQ(r1.preview, full.preview);
    EXPECT_EQ(r1.topics, 3);
    EXPECT_EQ(r1.tasks, 2);
    EXPECT_EQ(r1.participants, 4);
    EXPECT_EQ(r1.folderId, full.folderId);
    EXPECT_EQ(r1.starred, true);
    EXPECT_EQ(r1.platform, Authorized::MeetingPlatform::zoom);
    EXPECT_EQ(r1.lang, ApiLang::de);
    EXPECT_EQ(r1.tags, full.tags);
    EXPECT_EQ(r1.source, full.source);
    EXPECT_EQ(r1.progress, Authorized::MurvaneRecording::RecordingProgress::allCompleted());
    EXPECT_FALSE(r1.visibility.has_value());
    EXPECT_FALSE(r1.teamId.has_value());
    EXPECT_FALSE(r1.owner.has_value());
    const auto &r2 = loaded[0];
    EXPECT_EQ(r2.starred, false); // stored false when the record had no flag
    EXPECT_FALSE(r2.tags.has_value()); // an empty list is stored absent
    EXPECT_FALSE(r2.platform.has_value());
    EXPECT_FALSE(r2.lang.has_value());
}

// The list load reads each row straight into its entry and converts a repeated text once: every
// entry is the one the row's own conversion gives, across more distinct values than it remembers.
TEST_F(CacheServiceTest, RecordingPreviewsLoadAsTheirRowsConvert)
{
    const Authorized::MeetingPlatform platforms[] = {
            Authorized::MeetingPlatform::zoom, Authorized::MeetingPlatform::teams, Authorized::MeetingPlatform::google};
    const ApiLang languages[] = {ApiLang::de, ApiLang::en, ApiLang::fr};
    const auto &sources = AppSource::allCases();
    QList<Authorized::RecordingPreview> saved;
    for (int i = 0; i < 120; ++i) {
        // The three remainders repeat together only after 840 entries, so no two of these 120
        // share an instant. Entry 100 lands on day 17 at 04:40.
        auto p = preview(QStringLiteral("r%1").arg(i), at(1 + i % 28, i % 24, i % 60), i);
        // Entries 4, 9, 14 and so on, 24 in all, go without the optional fields and without a
        // title, so absent values are mixed in between repeated ones.
        if (i % 5 != 4) {
            // Of the 40 possible numbers the skipped entries take out 8, which leaves 32 folders,
            // each used by three entries that lie 40 apart.
            p.folderId = QStringLiteral("folder-%1").arg(i % 40); // more folders than are remembered
            p.platform = platforms[i % 3];
            // The language changes every third entry and the platform with each one, so the two do
            // not move in step and a mix-up between their columns would show.
            p.lang = languages[(i / 3) % 3];
            p.source = sources.at(size_t(i) % sources.size());
            p.tags = QStringList{QStringLiteral("t%1").arg(i % 4)};
            p.preview = QStringLiteral("Summary %1").arg(i);
            p.topics = i;
            p.starred = i % 2 == 0;
        } else {
            p.title.reset();
        }
        saved.append(p);
    }
    runTask(service->saveRecordingPreviews(saved));
    {
        sql::Database db(path(), sql::Database::Mode::readWrite);
        // Entry 7 was saved as teams and fr. It now holds a platform name in the wrong case and an
        // unknown language, so a text that cannot be converted sits among many that can.
        db.exec("UPDATE CachedRecordingPreview SET platformRaw = 'Zoom', languageMain = 'xx' WHERE id = 'r7'");
    }

    const auto loaded = runTask(service->loadRecordingPreviews());
    ASSERT_EQ(loaded.size(), 120);
    expectAsTheRowsConvert(loaded);
    const auto r7 = std::find_if(loaded.cbegin(), loaded.cend(), [](const auto &p) { return p.id == "r7"; });
    ASSERT_NE(r7, loaded.cend());
    // Raw names are matched exactly, so Zoom is not zoom and the platform is absent.
    EXPECT_FALSE(r7->platform.has_value());
    EXPECT_EQ(r7->lang, ApiLang::unknown);
    const auto r8 = std::find_if(loaded.cbegin(), loaded.cend(), [](const auto &p) { return p.id == "r8"; });
    ASSERT_NE(r8, loaded.cend());
    // The neighbour of the damaged row keeps its own values: 8 % 40 gives folder-8 and 8 % 3 picks
    // the third platform, google.
    EXPECT_EQ(r8->folderId, QStringLiteral("folder-8"));
    EXPECT_EQ(r8->platform, Authorized::MeetingPlatform::google);
}

// A list of megabytes is laid out for huge pages and its texts go to memory readied for them
// before the rows are read: the entries are still exactly what the rows convert to, texts longer
// than the first rows' (the memory was sized from those) and characters beyond U+FFFF included.
TEST_F(CacheServiceTest, AListOfMegabytesLoadsAsItsRowsConvert)
{
    // Holds an accented letter and an emoji, so the UTF-8 bytes, the UTF-16 units and the
    // characters of the text all differ in number.
    const QString paragraph = QString::fromUtf8("The team reviewed the roadmap \u00e9 \U0001F600 and split the tasks. ");
    QList<Authorized::RecordingPreview> saved;
    for (int i = 0; i < 3000; ++i) {
        // The number is padded to five digits, as in rec-00007, so ids sort like their numbers.
        // That matters here because times repeat every 840 entries: 0, 840, 1680 and 2520 share
        // one instant and are ordered by id.
        auto p = preview(QStringLiteral("rec-%1").arg(i, 5, 10, QLatin1Char('0')), at(1 + i % 28, i % 24, i % 60), i);
        // The first 256 texts repeat the paragraph 4 times and later ones up to 27 times, as at
        // entry 263, where 263 % 24 is 23. The long texts therefore appear only after the first
        // rows.
        p.preview = paragraph.repeated(i < 256 ? 4 : 4 + i % 24);
        p.tags = QStringList{QStringLiteral("t%1").arg(i % 3)};
        saved.append(p);
    }
    runTask(service->saveRecordingPreviews(saved));
    auto loaded = runTask(service->loadRecordingPreviews());
    ASSERT_EQ(loaded.size(), 3000);
    expectAsTheRowsConvert(loaded);
    // The list is an ordinary one to its holder: it grows past its room keeping its entries, and
    // a copy changes apart from it.
    const qsizetype room = loaded.capacity();
    // Counts up to and including the old capacity, which leaves one entry more than fits and
    // forces the list to grow.
    for (qsizetype i = loaded.size(); i <= room; ++i)
        loaded.append(preview(QStringLiteral("extra-%1").arg(i), at(1)));
    EXPECT_GT(loaded.capacity(), room);
    // Only the first 3000 entries have a row in the store; the appended ones exist in memory
    // alone.
    expectAsTheRowsConvert(loaded.first(3000));
    // A Qt list copy shares its data until one side is changed, so the write on the next line has
    // to detach the two.
    const auto copy = loaded;
    loaded.first().title = QStringLiteral("changed");
    EXPECT_NE(copy.first().title, loaded.first().title);
    expectAsTheRowsConvert(copy.first(3000));
}

// Previews of the same instant come newest id first in the order of the ids' UTF-8 bytes, as the
// store sorts them: a character beyond U+FFFF sorts after every other one, though its UTF-16
// units are lower than those of U+E000 to U+FFFF.
TEST_F(CacheServiceTest, PreviewsOfTheSameInstantComeInTheStoresIdOrder)
{
    // The ids mix upper and lower case, a prefix of another id, and characters of one to four
    // UTF-8 bytes, both alone and after a common first letter.
    const QStringList tiedIds = {QStringLiteral("a"),
                                 QStringLiteral("B"),
                                 QStringLiteral("ab"),
                                 QStringLiteral("b"),
                                 QString::fromUtf8("\u00e9"),
                                 QString::fromUtf8("\uff21"),
                                 QString::fromUtf8("\U0001F600"),
                                 QString::fromUtf8("a\U0001F600"),
                                 QString::fromUtf8("a\ufffd")};
    QList<Authorized::RecordingPreview> saved;
    // Entries before and after the shared instant show that time is compared first and the id only
    // within a tie.
    saved.append(preview(QStringLiteral("older"), at(2)));
    for (const QString &id : tiedIds)
        saved.append(preview(id, at(5)));
    saved.append(preview(QStringLiteral("newer"), at(9)));
    saved.append(preview(QStringLiteral("oldest"), at(1)));
    runTask(service->saveRecordingPreviews(saved));

    // The order is read from the store as well, so both it and the service's list are held to the
    // expectation written out below.
    QStringList storeOrder;
    {
        sql::Database db(path(), sql::Database::Mode::readOnly);
        sql::Statement rows(db.handle(), cachetables::PreviewTable::selectAll());
        while (rows.step())
            storeOrder.append(rows.text(0));
    }
    // Within the tie the first bytes fall from F0 for the emoji through EF and C3 to the plain
    // letters, with the capital B last. By UTF-16 units the emoji, starting with D83D, would come
    // after the character at FF21.
    const QStringList expected = {QStringLiteral("newer"),
                                  QString::fromUtf8("\U0001F600"),
                                  QString::fromUtf8("\uff21"),
                                  QString::fromUtf8("\u00e9"),
                                  QStringLiteral("b"),
                                  QString::fromUtf8("a\U0001F600"),
                                  QString::fromUtf8("a\ufffd"),
                                  QStringLiteral("ab"),
                                  QStringLiteral("a"),
                                  QStringLiteral("B"),
                                  QStringLiteral("older"),
                                  QStringLiteral("oldest")};
    EXPECT_EQ(storeOrder, expected);
    EXPECT_EQ(ids(runTask(service->loadRecordingPreviews())), expected);
}

TEST_F(CacheServiceTest, UnknownRawValuesReadBackWithTheirFallbacks)
{
    runTask(service->saveRecordingPreviews({preview("r1", at(3))}));
    {
        sql::Database db(path(), sql::Database::Mode::readWrite);
        // The store holds a single preview, so the update needs no condition.
        db.exec("UPDATE CachedRecordingPreview SET platformRaw = 'Zoom', sourceRaw = 'nowhere', languageMain = 'xx', "
                "tagsJSON = '{not json'");
    }
    const auto loaded = runTask(service->loadRecordingPreviews());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_FALSE(loaded[0].platform.has_value());
    EXPECT_FALSE(loaded[0].source.has_value());
    // A language text that is present but not known gives the unknown case, unlike a missing one,
    // which loads as no value at all.
    EXPECT_EQ(loaded[0].lang, ApiLang::unknown);
    EXPECT_FALSE(loaded[0].tags.has_value());
}

TEST_F(CacheServiceTest, FoldersTemplatesChatsAndRecapsRoundTrip)
{
    auto f1 = folder("f1", at(2));
    f1.description = QStringLiteral("Clients");
    f1.icon = QStringLiteral("📁");
    f1.color = QStringLiteral("#ff0000");
    // Zero is set explicitly here and left out for the second folder, to tell a count of none from
    // no count.
    f1.recordingCount = 0;
    f1.owner = QStringLiteral("me");
    const auto f2 = folder("f2", at(3));
    runTask(service->saveFolders({f1, f2}));
    auto folders = runTask(service->loadFolders());
    ASSERT_EQ(idsOf(folders), (QStringList{"f2", "f1"}));
    auto expected = f1;
    // The owner is the one field of this folder that the cache does not keep, so it is removed
    // before the whole records are compared.
    expected.owner.reset();
    EXPECT_EQ(folders[1], expected);
    EXPECT_FALSE(folders[0].recordingCount.has_value()); // absent is not zero
    EXPECT_FALSE(folders[0].description.has_value());

    Authorized::Template t1;
    t1.id = QStringLiteral("t1");
    t1.name = QStringLiteral("Sales call");
    t1.time = at(2);
    t1.tags = {QStringLiteral("sales")};
    t1.context = QStringLiteral("Summarise the call");
    t1.kind = Authorized::TemplateKind::default_;
    t1.eventIds = {QStringLiteral("e1"), QStringLiteral("e2")};
    t1.folderId = QStringLiteral("f1");
    t1.engine = Authorized::AIEngine::claude;
    t1.used = 12;
    t1.language = ApiLang::fr;
    auto withoutId = t1;
    // A template without an id has nothing to be stored under: two are saved, and the load gives
    // one.
    withoutId.id.reset();
    runTask(service->saveTemplates({t1, withoutId}));
    const auto templates = runTask(service->loadTemplates());
    ASSERT_EQ(templates.size(), 1);
    EXPECT_EQ(templates[0], t1);

    Authorized::ChatPreviewResponse chat;
    chat.id = QStringLiteral("c1");
    chat.scope.entities = {{Authorized::ChatScopeType::folder, QStringLiteral("f1")}};
    chat.messageCount = 5;
    chat.lastMessage = QStringLiteral("Thanks");
    // The fractions are kept in the saved value so that rounding to whole milliseconds would break
    // the comparison.
    chat.created = 1767225600123.25;
    chat.updated = 1767225700456.5;
    runTask(service->saveChatPreviews({chat}));
    const auto chats = runTask(service->loadChatPreviews());
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0], chat); // the time stamps bit for bit, the title absent

    Authorized::Recap monthly;
    monthly.id = QStringLiteral("m1");
    monthly.title = QStringLiteral("March");
    monthly.preview = QStringLiteral("Busy month");
    // Unlike a preview's tags, a recap's empty list must not turn into an absent one.
    monthly.tags = QStringList{};
    monthly.from = at(1);
    monthly.to = at(31);
    monthly.kind = Authorized::Recap::Kind::monthly;
    Authorized::Recap weekly;
    weekly.id = QStringLiteral("w1");
    weekly.title = QStringLiteral("Week 12");
    weekly.from = at(16);
    weekly.to = at(22);
    runTask(service->saveRecaps({monthly, weekly}));
    const auto recaps = runTask(service->loadRecaps());
    // The order follows the start of the period, newest first. The week starts on day 16 and the
    // month on day 1, though the month ends later.
    ASSERT_EQ(idsOf(recaps), (QStringList{"w1", "m1"}));
    EXPECT_EQ(recaps[1], monthly); // an empty tag list stays an empty list
    EXPECT_EQ(recaps[0], weekly); // no tag list stays absent
}

// Each record is saved intact first and its columns are then spoiled one by one. The row must
// still load, with only the spoiled fields replaced.
TEST_F(CacheServiceTest, DamagedColumnsReadBackWithTheirFallbacks)
{
    Authorized::Template t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("x");
    t.time = at(2);
    Authorized::ChatPreviewResponse chat;
    chat.id = QStringLiteral("c1");
    chat.scope.entities = {{Authorized::ChatScopeType::recording, QStringLiteral("r1")}};
    Authorized::Recap recap;
    recap.id = QStringLiteral("p1");
    recap.title = QStringLiteral("x");
    recap.from = at(1);
    recap.to = at(2);
    runTask(service->saveTemplates({t}));
    runTask(service->saveChatPreviews({chat}));
    runTask(service->saveRecaps({recap}));
    {
        sql::Database db(path(), sql::Database::Mode::readWrite);
        // Four kinds of damage in one row: a missing value, bytes that do not decode, a name in
        // the wrong case and a name that is not known.
        db.exec("UPDATE CachedTemplate SET tagsData = NULL, eventIdsData = x'00ff', kindRaw = 'Default', engineRaw = "
                "'gpt'");
        db.exec("UPDATE CachedChatPreview SET scopeData = x''");
        // The tag text is valid JSON, but its elements are numbers and not strings, so the list as
        // a whole is given up.
        db.exec("UPDATE CachedRecap SET kindRaw = 'Monthly', tagsData = '[1,2]'");
    }
    const auto templates = runTask(service->loadTemplates());
    ASSERT_EQ(templates.size(), 1);
    EXPECT_TRUE(templates[0].tags.isEmpty());
    EXPECT_TRUE(templates[0].eventIds.isEmpty());
    EXPECT_EQ(templates[0].kind, Authorized::TemplateKind::default_);
    // An unknown engine becomes absent because the field is optional, whereas the kind above falls
    // back to a definite case.
    EXPECT_FALSE(templates[0].engine.has_value());
    const auto chats = runTask(service->loadChatPreviews());
    ASSERT_EQ(chats.size(), 1);
    // The chat itself still loads; only its scope comes back empty.
    EXPECT_TRUE(chats[0].scope.entities.isEmpty());
    const auto recaps = runTask(service->loadRecaps());
    ASSERT_EQ(recaps.size(), 1);
    EXPECT_EQ(recaps[0].kind, Authorized::Recap::Kind::weekly);
    EXPECT_FALSE(recaps[0].tags.has_value());
}

TEST_F(CacheServiceTest, ASaveMakesTheCachedListExactlyTheSavedOneAndMergesRepeatedIds)
{
    // C is missing from the next save and must vanish, while B appears in it again and must be
    // updated.
    runTask(service->saveFolders({folder("B", at(2)), folder("C", at(3))}));
    auto newerB = folder("B", at(4));
    newerB.name = QStringLiteral("B first");
    auto laterB = folder("B", at(4));
    laterB.name = QStringLiteral("B later");
    // One save carries B twice. The two are merged into a single row and the later entry wins,
    // which the name shows.
    runTask(service->saveFolders({folder("A", at(1)), newerB, laterB}));
    const auto folders = runTask(service->loadFolders());
    ASSERT_EQ(idsOf(folders), (QStringList{"B", "A"}));
    EXPECT_EQ(folders[0].name, QStringLiteral("B later"));

    // Saving an empty list is a valid result and not a skipped save: it removes the rows, and the
    // kind still counts as fresh.
    runTask(service->saveFolders({}));
    EXPECT_TRUE(runTask(service->loadFolders()).isEmpty());
    EXPECT_TRUE(service->isFresh(CachedEntityType::folder, 60));
}

TEST_F(CacheServiceTest, TheFirstPageOfRecordingsReplacesTheListAndLaterPagesExtendIt)
{
    runTask(service->saveRecordingPreviews({preview("old", at(1))}));
    // A first page removes what was there before, so the entry saved above must not come back.
    runTask(service->saveRecordingPreviews({preview("p1a", at(20)), preview("p1b", at(19))}, PreviewPage::first));
    // Repeats an entry of the first page with a higher version: a later page updates the row it
    // finds and adds the one it does not.
    runTask(service->saveRecordingPreviews({preview("p2a", at(10)), preview("p1b", at(19), 2)}, PreviewPage::later));
    auto loaded = runTask(service->loadRecordingPreviews());
    EXPECT_EQ(ids(loaded), (QStringList{"p1a", "p1b", "p2a"}));
    EXPECT_EQ(loaded[1].version, 2);

    // A new first page starts the list over, so the entries of the earlier later page go as well.
    runTask(service->saveRecordingPreviews({preview("p1a", at(20))}, PreviewPage::first));
    EXPECT_EQ(ids(runTask(service->loadRecordingPreviews())), (QStringList{"p1a"}));
}

// Saves started together, not awaited one by one, all land, in the order they were called.
TEST_F(CacheServiceTest, InterleavedSavesAreAllKeptInCallOrder)
{
    // A QCoro task starts running when it is created, so the saves are asked for in the loop and
    // only waited for afterwards.
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 20; ++i) {
        auto f = folder(QStringLiteral("f%1").arg(i), at(2));
        tasks.push_back(service->saveFolders({f}));
        tasks.push_back(service->saveRecaps({}));
        tasks.push_back(
                service->saveRecordingPreviews({preview(QStringLiteral("r%1").arg(i), at(3))}, PreviewPage::later));
    }
    for (auto &task : tasks)
        runTask(std::move(task));
    // Each folder save replaces the whole list, so only the last one called may remain. Any other
    // id would mean that the writes changed places.
    EXPECT_EQ(idsOf(runTask(service->loadFolders())), (QStringList{"f19"}));
    // Later pages add to the list, so one entry from each of the 20 rounds is still there.
    EXPECT_EQ(runTask(service->loadRecordingPreviews()).size(), 20);
    EXPECT_TRUE(service->isFresh(CachedEntityType::recap, 1));

    // A second service over the same file (another window of the same user) writes alongside.
    DataStoreServiceImpl second(DataStoreContainer::makeContainer(userId));
    // Both saves are started before either is awaited, so the two services have writes under way
    // at the same time.
    auto one = service->saveRecordingPreviews({preview("x", at(4))}, PreviewPage::later);
    auto two = second.saveFolders({folder("g", at(4))});
    runTask(std::move(one));
    runTask(std::move(two));
    // The new preview extends the 20 from above, while the other service's folder save replaces
    // f19.
    EXPECT_EQ(runTask(service->loadRecordingPreviews()).size(), 21);
    EXPECT_EQ(idsOf(runTask(service->loadFolders())), (QStringList{"g"}));
}

TEST_F(CacheServiceTest, FreshnessFollowsTheLastSaveAndAClockThatWentBackIsNotFresh)
{
    // A kind that was never saved is not fresh, however long the allowed age.
    EXPECT_FALSE(service->isFresh(CachedEntityType::folder, 1e9));
    runTask(service->saveFolders({folder("f1", at(2))}));
    clock.advance(599);
    EXPECT_TRUE(service->isFresh(CachedEntityType::folder, 600));
    // The limit is exclusive: at an age of 599 seconds the list is fresh for 600, and at exactly
    // 600 it no longer is.
    clock.advance(1);
    EXPECT_FALSE(service->isFresh(CachedEntityType::folder, 600));
    // Saving the same content again still renews the date.
    runTask(service->saveFolders({folder("f1", at(2))}));
    EXPECT_TRUE(service->isFresh(CachedEntityType::folder, 600));
    EXPECT_FALSE(service->isFresh(CachedEntityType::recap, 600));

    clock.setNow(at(1).addSecs(-3600)); // the clock was set back an hour
    // The save now lies in the future. Its negative age is below any limit, so a plain comparison
    // would have called it fresh.
    EXPECT_FALSE(service->isFresh(CachedEntityType::folder, 600));
}

// A save is dated when it is asked for, not when the writer gets to it: the clock moving on while
// the writer is still busy with earlier work moves neither the kind's freshness nor the rows' age
// (and the writer reads no clock, which a test may have taken away by the time it runs).
TEST_F(CacheServiceTest, ASaveIsDatedWhenItWasAskedForNotWhenTheWriterRanIt)
{
    std::promise<void> release;
    // Holds the writer inside this job until the promise is fulfilled, so the two saves that
    // follow have to queue behind it.
    container->enqueueWrite([released = release.get_future().share()](sql::Database &) { released.wait(); });
    auto save = service->saveFolders({folder("f1", at(2))});
    auto detail = service->saveRecordingDetail(recording("r1", Authorized::MurvaneRecording::StageStatus::completed));
    // Moves the clock while both saves are still waiting, which makes the time of asking and the
    // time of writing differ by an hour.
    clock.advance(3600);
    // Has to come before the waits below: the saves cannot finish while the first job blocks the
    // writer.
    release.set_value();
    runTask(std::move(save));
    runTask(std::move(detail));
    // The correct age is 3600 seconds, beyond the limit of 600. A date taken at the time of
    // writing would give an age of zero and pass as fresh.
    EXPECT_FALSE(service->isFresh(CachedEntityType::folder, 600)) << "dated an hour late, when the writer ran it";
    EXPECT_TRUE(service->isFresh(CachedEntityType::folder, 3601));
    // The date of a detail is read from its column, as the freshness checks above concern only the
    // folders.
    sql::Statement cachedAt(container->mainConnection().handle(), "SELECT cachedAt FROM CachedRecordingDetail");
    ASSERT_TRUE(cachedAt.step());
    // The clock stood at this time when the save was asked for, before it was moved on.
    EXPECT_EQ(cachedAt.integer(0), cachetables::toMillis(at(1))) << "the detail is dated by the writer";
}

TEST_F(CacheServiceTest, ClearingAKindLeavesTheOthersAndClearAllEmptiesEverything)
{
    Authorized::Recap recap;
    recap.id = QStringLiteral("p1");
    recap.title = QStringLiteral("x");
    recap.from = at(1);
    recap.to = at(2);
    runTask(service->saveRecaps({recap}));
    runTask(service->saveFolders({folder("f1", at(2))}));
    runTask(service->saveRecordingDetail(recording("r1", Authorized::MurvaneRecording::StageStatus::completed)));
    runTask(service->saveCalendarEvents({event("e1", at(3))}, "cal", "Work", "google", std::nullopt));

    runTask(service->clear(CachedEntityType::recap));
    EXPECT_TRUE(runTask(service->loadRecaps()).isEmpty());
    // Clearing removes the date of the last save together with the rows, so the kind is not
    // mistaken for one that was saved empty.
    EXPECT_FALSE(service->isFresh(CachedEntityType::recap, 1e9));
    EXPECT_EQ(runTask(service->loadFolders()).size(), 1);
    EXPECT_TRUE(service->isFresh(CachedEntityType::folder, 1e9));

    runTask(service->clear(CachedEntityType::recordingDetail));
    EXPECT_FALSE(runTask(service->loadRecordingDetail("r1")).has_value());
    EXPECT_FALSE(service->isFresh(CachedEntityType::recordingDetail, 1e9));

    // The detail was cleared just above, so it is saved again to give clearAll() something to
    // remove.
    runTask(service->saveRecordingDetail(recording("r1", Authorized::MurvaneRecording::StageStatus::completed)));
    runTask(service->clearAll());
    EXPECT_TRUE(runTask(service->loadFolders()).isEmpty());
    EXPECT_TRUE(runTask(service->loadCalendarEvents()).isEmpty());
    EXPECT_FALSE(runTask(service->loadRecordingDetail("r1")).has_value());
    // Goes through every kind, including those this test did not save. The name in the message
    // tells which one failed.
    for (CachedEntityType kind : allCases<CachedEntityType>())
        EXPECT_FALSE(service->isFresh(kind, 1e9)) << rawValue(kind).toStdString();
}

TEST_F(CacheServiceTest, DeletingARecordingRemovesItsDetailAndPreviewOnly)
{
    runTask(service->saveRecordingPreviews({preview("r1", at(2)), preview("r2", at(3))}));
    runTask(service->saveRecordingDetail(recording("r1", Authorized::MurvaneRecording::StageStatus::skipped)));
    runTask(service->deleteRecording("r1"));
    // Deleting an id that is not cached must finish without an error and leave the rest alone.
    runTask(service->deleteRecording("not-cached"));
    EXPECT_EQ(ids(runTask(service->loadRecordingPreviews())), (QStringList{"r2"}));
    EXPECT_FALSE(runTask(service->loadRecordingDetail("r1")).has_value());
    // Removing one recording is not a new list, yet it does not age the one that is cached either.
    EXPECT_TRUE(service->isFresh(CachedEntityType::recordingPreview, 1e9));
}

TEST_F(CacheServiceTest, CalendarEventsAreKeptPerCalendar)
{
    auto withEverything = event("e1", at(3, 10));
    withEverything.recurringId = QStringLiteral("series");
    withEverything.joinMeetingLink = QUrl(QStringLiteral("https://meet.example.com/abc?x=1"));
    withEverything.eventLink = QUrl(QStringLiteral("https://calendar.example.com/e1"));
    withEverything.notes = QStringLiteral("Agenda");
    // This field and the next are set to show that they are lost on the way, and are reset in the
    // expected event below.
    withEverything.prepNote = QStringLiteral("not cached");
    withEverything.location = QStringLiteral("not cached");
    Authorized::CalendarRes::EventAttendee named;
    named.name = QStringLiteral("Ana");
    named.email = QStringLiteral("ana@example.com");
    named.isSelf = true;
    named.responseStatus = QStringLiteral("accepted");
    // The second attendee has no field set at all and must still come back as an entry, not be
    // skipped.
    withEverything.attendees = {named, Authorized::CalendarRes::EventAttendee{}};
    const auto shared = event("shared", at(3, 9));

    runTask(service->saveCalendarEvents({withEverything, shared}, "A", "Work", "google", QStringLiteral("#00f")));
    runTask(service->saveCalendarEvents({shared, event("b1", at(3, 8))}, "B", "Home", "microsoft", std::nullopt));
    auto loaded = runTask(service->loadCalendarEvents());
    // Two events in each of two calendars give four rows, because the shared one is stored under
    // both.
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].event.id, QStringLiteral("b1"));
    EXPECT_EQ(loaded[1].event.id, QStringLiteral("shared"));
    EXPECT_EQ(loaded[2].event.id, QStringLiteral("shared"));
    // The two share a start time, so the test requires only that their calendars differ and not
    // which one comes first.
    EXPECT_NE(loaded[1].calendarId, loaded[2].calendarId); // one event in two calendars stays in both
    const auto &e1 = loaded[3];
    EXPECT_EQ(e1.calendarId, QStringLiteral("A"));
    EXPECT_EQ(e1.calendarColor, QStringLiteral("#00f"));
    auto expected = withEverything;
    expected.prepNote.reset();
    expected.location.reset();
    // Of an attendee, the name and the email are kept; these two fields are not.
    expected.attendees[0].isSelf.reset();
    expected.attendees[0].responseStatus.reset();
    EXPECT_EQ(e1.event, expected);

    // An empty save for one calendar removes only that calendar's rows. The shared event stays
    // because its copy under B is a row of its own.
    runTask(service->saveCalendarEvents({}, "A", "Work", "google", std::nullopt));
    loaded = runTask(service->loadCalendarEvents());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].calendarId, QStringLiteral("B"));
    EXPECT_EQ(loaded[1].calendarId, QStringLiteral("B"));
}

TEST_F(CacheServiceTest, ADamagedEventLoadsWithoutWhatCannotBeRead)
{
    auto e = event("e1", at(3));
    e.notes = QStringLiteral("Agenda");
    // The fields are given by position, with the name first and the other four empty.
    e.attendees = {Authorized::CalendarRes::EventAttendee{QStringLiteral("Ana"), {}, {}, {}, {}}};
    runTask(service->saveCalendarEvents({e, event("e2", at(4))}, "A", "Work", "google", std::nullopt));
    {
        sql::Database db(path(), sql::Database::Mode::readWrite);
        db.exec("UPDATE CachedCalendarEvent SET attendeesData = x'7b' WHERE id = 'e1'");
        // The second event was saved without a link, so the broken text is the only thing that
        // could produce one.
        db.exec("UPDATE CachedCalendarEvent SET eventLink = 'http://[broken' WHERE id = 'e2'");
    }
    const auto loaded = runTask(service->loadCalendarEvents());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[0].event.attendees.isEmpty());
    // The notes show that damage in the attendee column does not spread to the rest of the event.
    EXPECT_EQ(loaded[0].event.notes, QStringLiteral("Agenda"));
    EXPECT_FALSE(loaded[1].event.eventLink.has_value());
}

TEST_F(CacheServiceTest, RecordingDetailsAreCachedOnlyOnceSettledAndWithoutDebugValues)
{
    // A summary still in flight means the recording can change, so the save is expected to store
    // nothing and to leave no freshness date.
    auto inFlight = recording("r1", Authorized::MurvaneRecording::StageStatus::inFlight);
    runTask(service->saveRecordingDetail(inFlight));
    EXPECT_FALSE(runTask(service->loadRecordingDetail("r1")).has_value());
    EXPECT_FALSE(service->isFresh(CachedEntityType::recordingDetail, 1e9));

    // A failed stage counts as settled just like a completed one: what matters is that no work is
    // still running.
    auto settled = recording("r1", Authorized::MurvaneRecording::StageStatus::failed);
    settled.debugValues = QMap<QString, QString>{{QStringLiteral("k"), QStringLiteral("v")}};
    runTask(service->saveRecordingDetail(settled));
    settled.title = QStringLiteral("Renamed");
    // Saves the same id a second time with a new title. The load has to give the new title, and
    // the count at the end has to show one row, not two.
    runTask(service->saveRecordingDetail(settled));
    const auto loaded = runTask(service->loadRecordingDetail("r1"));
    ASSERT_TRUE(loaded.has_value());
    auto expected = settled;
    expected.debugValues.reset();
    EXPECT_EQ(*loaded, expected);
    sql::Database db(path(), sql::Database::Mode::readOnly);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM CachedRecordingDetail"), 1);
}

TEST_F(CacheServiceTest, RecordingDetailsAreEvictedOldestFirstBeyondTheirBound)
{
    const int bound = DataStoreServiceImpl::maxCachedRecordingDetails;
    // The loop includes the bound itself, which makes one detail too many. With a bound of 50, for
    // example, r0 to r50 are 51 saves, and r0 has to go.
    for (int i = 0; i <= bound; ++i) {
        runTask(service->saveRecordingDetail(
                recording(QStringLiteral("r%1").arg(i), Authorized::MurvaneRecording::StageStatus::completed)));
        // Gives each detail a date of its own, so that the oldest is unambiguous.
        clock.advance(1);
    }
    EXPECT_FALSE(runTask(service->loadRecordingDetail("r0")).has_value());
    // The second oldest must survive, which shows that no more was evicted than the bound
    // requires.
    EXPECT_TRUE(runTask(service->loadRecordingDetail("r1")).has_value());
    EXPECT_TRUE(runTask(service->loadRecordingDetail(QStringLiteral("r%1").arg(bound))).has_value());
}

TEST(CachedEntityTypeTest, RawValuesAreTheCaseNamesMatchedExactly)
{
    const auto cases = allCases<CachedEntityType>();
    ASSERT_EQ(cases.size(), 7);
    EXPECT_EQ(cases.front(), CachedEntityType::recordingPreview);
    EXPECT_EQ(cases.back(), CachedEntityType::recordingDetail);
    // The enumerator carries an underscore because template is a C++ keyword; the raw value does
    // not.
    EXPECT_EQ(rawValue(CachedEntityType::template_), QStringLiteral("template"));
    EXPECT_EQ(fromRaw<CachedEntityType>("recap"), CachedEntityType::recap);
    // A different first letter or one letter more gives no value, with no attempt at a near match.
    EXPECT_FALSE(fromRaw<CachedEntityType>("Recap").has_value());
    EXPECT_FALSE(fromRaw<CachedEntityType>("recaps").has_value());
}

// A stored recording without its progress comes back fully processed, with the stage state the
// decoder reads as completed; anything else that does not decode gives no recording.
TEST_F(CacheServiceTest, ADetailWithoutProgressIsRepairedAndOtherDamageGivesNothing)
{
    // Saved with a skipped stage, so a repaired progress that reads as all completed can be told
    // from the one stored originally.
    runTask(service->saveRecordingDetail(recording("r1", Authorized::MurvaneRecording::StageStatus::skipped)));
    // One way of damaging the stored JSON: the function turns the intact object into the bytes to
    // store, and the flag says whether a recording is expected back.
    struct Case
    {
        const char *name;
        std::function<QByteArray(QJsonObject)> damage;
        bool loads;
    };
    const std::vector<Case> cases = {
            {"progress missing",
             [](QJsonObject o) {
                 o.remove("progress");
                 return QJsonDocument(o).toJson();
             },
             true},
            {"progress broken",
             [](QJsonObject o) {
                 // Progress that is present but of the wrong type is not repaired; only a missing
                 // one is.
                 o["progress"] = 5;
                 return QJsonDocument(o).toJson();
             },
             false},
            {"not JSON", [](QJsonObject) { return QByteArray("\x01garbage"); }, false},
            {"an array", [](QJsonObject) { return QByteArray("[1]"); }, false},
    };
    sql::Database db(path(), sql::Database::Mode::readWrite);
    sql::Statement read(db.handle(), "SELECT jsonData FROM CachedRecordingDetail WHERE id = 'r1'");
    ASSERT_TRUE(read.step());
    const QJsonObject stored = QJsonDocument::fromJson(read.bytes(0)).object();
    // Ends the read on this connection before the same row is updated below. The object was
    // already parsed into a value of its own.
    read.reset();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql::Statement write(db.handle(), "UPDATE CachedRecordingDetail SET jsonData = ?1 WHERE id = 'r1'");
        // Each case starts from the intact object and overwrites the whole column, so the damage
        // of one case does not carry over into the next.
        write.bind(1, c.damage(stored));
        write.run();
        const auto loaded = runTask(service->loadRecordingDetail("r1"));
        EXPECT_EQ(loaded.has_value(), c.loads);
        // The progress can be looked at only when a recording came back, which is so for just the
        // first case.
        if (loaded) {
            EXPECT_EQ(loaded->progress, Authorized::MurvaneRecording::RecordingProgress::allCompleted());
        }
    }
}

} // namespace murvane::test
