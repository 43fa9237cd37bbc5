// What a person meets over time: chat answers streamed, a recording uploaded and processed into
// its transcript and sample notes, the list paged and settling, the audio decoded, the seed.
#include "DevBackendTestSupport.h"

#include "Seed.h"

#include "MurvaneAPI/Authorized/ChatEventStream.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QFile>
#include <QSet>
#include <QUrlQuery>

#include <cmath>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// One event named as "start", "token:<t>", "attachment", "done".
QString nameOf(const ChatSSEEvent &event)
{
    // The visitor is compiled once for each alternative of the variant, and `if constexpr` keeps
    // `value.text` out of the alternatives that have no such member. Whatever is not named here
    // falls through to "attachment", so a new kind of event needs a branch of its own or the tests
    // will count it as an attachment.
    return std::visit(
            [](const auto &value) -> QString {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, ChatSSEEvent::StreamStart>)
                    return QStringLiteral("start");
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Token>)
                    return QStringLiteral("token:") + value.text;
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Done>)
                    return QStringLiteral("done");
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Error>)
                    return QStringLiteral("error");
                else
                    return QStringLiteral("attachment");
            },
            event.value);
}

// The events of a stream, read as the program reads them, until it ended.
QCoro::Task<QStringList> namesOf(std::shared_ptr<ChatEventStream> stream)
{
    // The stream is taken by value so that the coroutine's frame owns a share of it. The coroutine
    // suspends between events, and a reference could outlive the caller's pointer.
    QStringList events;
    QCORO_FOREACH(const ChatSSEEvent &event, ChatEventStream::events(stream))
    {
        events.append(nameOf(event));
    }
    co_return events;
}

QStringList eventsOf(const std::shared_ptr<ChatEventStream> &stream)
{
    // If the stream throws or runs past 60 seconds, the assignment does not happen and the list
    // stays empty, so a caller that checks its size fails as well. The stream's own error is asked
    // for separately, since that does not depend on an exception.
    QStringList events;
    EXPECT_NO_THROW(events = runTask(namesOf(stream), std::chrono::seconds(60))) << "the stream ended with an error";
    EXPECT_FALSE(stream->error());
    return events;
}

QString joinedTokens(const QStringList &events)
{
    // The prefix "token:" is six characters long, hence mid(6). Tokens are joined without a
    // separator, so they must bring their own spaces: "token:Good" and "token: morning" give "Good
    // morning". Other events add nothing.
    QString text;
    for (const QString &event : events) {
        if (event.startsWith(u"token:"))
            text += event.mid(6);
    }
    return text;
}

} // namespace

TEST_F(DevBackendTest, chatAnswersStreamAsEventsAndStayInTheChat)
{
    ASSERT_TRUE(opened);
    // A case pairs a way to ask with the way to load the same chat afterwards, so one loop can
    // check the same rules for all three. `reload` gets the test itself because it needs both its
    // client and its value() helper.
    struct Case
    {
        const char *name;
        std::function<std::shared_ptr<ChatEventStream>(Client &)> ask;
        std::function<std::optional<ChatResponse>(DevBackendTest &)> reload;
    };
    const QList<Case> cases{
            {"a recording's chat",
             [](Client &c) { return c.streamRecordingChatMessage(QStringLiteral("rec-design"), {QStringLiteral("What was decided?"), {}, {}}); },
             [](DevBackendTest &t) { return t.value(t.client->fetchRecordingChat(QStringLiteral("rec-design")), "reload"); }},
            {"a chat of its own",
             [](Client &c) { return c.streamChatMessage({QStringLiteral("And the pilot?"), {}, {}, QStringLiteral("chat-hiring")}); },
             [](DevBackendTest &t) { return t.value(t.client->fetchChat(QStringLiteral("chat-hiring")), "reload"); }},
            {"a command",
             [](Client &c) { return c.sendChatCommand(QStringLiteral("chat-design"), {QStringLiteral("follow_up_email"), {}}); },
             [](DevBackendTest &t) { return t.value(t.client->fetchChat(QStringLiteral("chat-design")), "reload"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList events = eventsOf(c.ask(*client));
        // The shortest valid stream has four events: start, one token, attachment, done. The check
        // also keeps the index size() - 2 below in range.
        ASSERT_GE(events.size(), 4);
        EXPECT_EQ(events.first(), QStringLiteral("start"));
        EXPECT_EQ(events.at(events.size() - 2), QStringLiteral("attachment"));
        EXPECT_EQ(events.last(), QStringLiteral("done"));
        // The chat is loaded with a request of its own after the stream has been read to its end.
        // It therefore shows what the backend stored, not what the client gathered while
        // streaming.
        const std::optional<ChatResponse> chat = c.reload(*this);
        ASSERT_TRUE(chat);
        ASSERT_FALSE(chat->messages.isEmpty());
        // The words streamed are the answer the chat keeps.
        EXPECT_EQ(chat->messages.last().text, joinedTokens(events));
        EXPECT_EQ(chat->messages.last().role, Message::Role::assistant);
    }
    // "Turn this into notes" on the design chat's answer: a note of rec-design from then on.
    eventsOf(client->sendChatCommand(QStringLiteral("chat-design"), {QStringLiteral("create_note"), {}}));
    // eventsOf() has drained the command's stream before this read, so the note has had its chance
    // to be made. `auto` copies the blocks, which is needed because the recording they come from
    // is a temporary that is gone after this line.
    const auto notes = value(client->getRecording(QStringLiteral("rec-design"), GetRecordingSource::details), "notes")->notes->blocks;
    EXPECT_TRUE(std::any_of(notes.cbegin(), notes.cend(), [](const MurvaneAnalysis::Block &block) {
        return block.plainText().value_or(QString()).startsWith(QStringLiteral("Hi all, thanks for the review."));
    }));
    // A question without a chat starts one.
    const qsizetype chats = value(client->fetchChats(), "chats")->size();
    eventsOf(client->streamChatMessage({QStringLiteral("New topic"), {}, {}, {}}));
    // Exactly one more: the messages sent to existing chats in the cases above came before the
    // first count and do not affect it.
    EXPECT_EQ(value(client->fetchChats(), "chats")->size(), chats + 1);
}

TEST_F(DevBackendTest, aRecordingUploadedInChunksComesBackWithItsWordsAndSampleNotes)
{
    ASSERT_TRUE(opened);
    CreateRecordingReq create;
    auto created = value(client->createRecording(create), "create");
    ASSERT_TRUE(created && created->uploadMediaLink);
    const QUrl media(*created->uploadMediaLink);
    // `texts` and `at` run in parallel: entry i of `at` gives the start time and the channel of
    // text i, so `at` must be at least as long. A segment lasts two seconds from its start.
    auto chunk = [&](int index, bool last, const QStringList &texts, const QList<std::pair<double, AudioChannel>> &at) {
        UploadRecordingReq body;
        body.index = index;
        body.isLast = last;
        body.duration = 10.0 * (index + 1);
        body.chunkDuration = 10;
        OndeviceTranscript transcript;
        QList<OndeviceTranscript::Segment> segments;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            OndeviceTranscript::Segment segment;
            // The id comes from the chunk's index and the place in it, so the retried chunk sends
            // "s0-0" a second time, just as a real retry would repeat its ids.
            segment.id = QStringLiteral("s%1-%2").arg(index).arg(i);
            segment.text = texts.at(i);
            segment.channel = at.at(i).second;
            segment.startTime = at.at(i).first;
            segment.endTime = at.at(i).first + 2;
            segments.append(segment);
        }
        transcript.segments = segments;
        body.ondeviceTranscript = transcript;
        return value(*client->uploadRecording(body, QByteArray("mic audio"), std::nullopt, std::nullopt, media), "chunk");
    };
    ASSERT_TRUE(chunk(0, false, {QStringLiteral("first try")}, {{0.5, AudioChannel::microphone}}));
    // The same chunk again (a retry after a lost answer): it replaces the first copy.
    ASSERT_TRUE(chunk(0, false, {QStringLiteral("Good morning everyone.")}, {{0.5, AudioChannel::microphone}}));
    ASSERT_TRUE(chunk(1, true, {QStringLiteral("Morning, shall we start?")}, {{11.0, AudioChannel::system}}));
    // Three uploads were made but two chunks are stored, because the second upload with index 0
    // took the place of the first.
    EXPECT_EQ(backend.store().chunks(created->id).size(), 2);

    // The full audio, as the recording hands it over at the end.
    const QString file = dir.filePath(QStringLiteral("full.m4a"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Filler bytes, not real audio. This test checks the length that is stated with the upload and
    // never decodes the file.
    out.write(QByteArray(4096, 'a'));
    out.close();
    ASSERT_TRUE(value(*client->uploadMedia(media, file, 21, QStringLiteral("audio/m4a")), "media"));

    // The first read must still find the recording in processing, and later reads bring it to
    // completion. The loop allows four more and ends early on a failed read, so the check after it
    // covers both outcomes.
    std::optional<MurvaneRecording> read = value(client->getRecording(created->id, GetRecordingSource::sync), "processing");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->progress.isProcessing());
    for (int i = 0; i < 4 && read && !read->progress.isCompleted(); ++i)
        read = value(client->getRecording(created->id, GetRecordingSource::sync), "read");
    ASSERT_TRUE(read && read->progress.isCompleted());
    ASSERT_TRUE(read->transcript);
    QStringList words;
    for (const auto &block : read->transcript->blocks)
        words.append(*block.plainText());
    // "first try" must be gone: the retried chunk's words replace the earlier ones and are not
    // added to them.
    EXPECT_EQ(words, (QStringList{QStringLiteral("Good morning everyone."), QStringLiteral("Morning, shall we start?")}));
    ASSERT_TRUE(read->transcript->speakers);
    // No diarization was submitted here, so the two speakers come from the two channels,
    // microphone and system.
    EXPECT_EQ(read->transcript->speakers->size(), 2);
    ASSERT_TRUE(read->summary);
    QStringList notes;
    for (const auto &block : read->summary->blocks)
        notes.append(block.plainText().value_or(QString()));
    EXPECT_TRUE(notes.join(u'\n').contains(QStringLiteral("Sample notes of the development backend")));
    EXPECT_TRUE(notes.join(u'\n').contains(QStringLiteral("Good morning everyone.")));
    // This is the 21 passed to uploadMedia(), as the filler file has no length that could be read.
    EXPECT_EQ(read->audio->duration, 21);
    EXPECT_EQ(read->webLink, AppURLs::noteWebURL(created->id)) << "a recorded note has its page too";
    // The list shows it done too.
    auto listed = value(client->getRecordingPreviews(5, {}, {}, {}, {}, QStringList{created->id}), "listed");
    ASSERT_EQ(listed->size(), 1);
    EXPECT_TRUE(listed->first().progress.isCompleted());
    // Notes that hold something: the list counts their topic instead of calling them empty.
    EXPECT_EQ(listed->first().topics, std::optional(1));
    // And the list's short text is their first paragraph, as a search result's card shows it.
    EXPECT_EQ(listed->first().preview.value_or(QString()),
              QStringLiteral("Sample notes of the development backend: no summary is made here."));
}

TEST_F(DevBackendTest, anImportedTranscriptIsKeptWithItsTitleAndListed)
{
    ASSERT_TRUE(opened);
    const std::optional<QString> id
            = importedTranscript(QStringLiteral("Imported words."), QStringLiteral("Board meeting (imported)"), 1800);
    ASSERT_TRUE(id);
    // Found by its title (a seeded meeting may say both words too).
    auto listed = value(client->getRecordingPreviews(5, {}, {}, QStringLiteral("board meeting")), "listed");
    ASSERT_TRUE(listed);
    // The search may return other recordings as well, so the imported one is picked out by its id.
    // The assertion that follows keeps the end iterator from being dereferenced.
    const auto imported = std::find_if(listed->begin(), listed->end(), [&](const auto &preview) { return preview.id == *id; });
    ASSERT_NE(imported, listed->end()) << "the imported recording is not found by its title";
    EXPECT_EQ(imported->duration, 1800);
    std::optional<MurvaneRecording> read;
    // Always reads three times, even if the recording is done sooner. What counts is the state of
    // the last read.
    for (int i = 0; i < 3; ++i)
        read = value(client->getRecording(*id, GetRecordingSource::sync), "read");
    ASSERT_TRUE(read && read->progress.isCompleted());
    EXPECT_EQ(read->transcript->blocks.first().plainText(), QStringLiteral("Imported words."));
}

// The list's search finds what was said and what was noted, not only the title, preview and tags.
TEST_F(DevBackendTest, theSearchFindsWordsOfTheTranscriptAndTheNotes)
{
    ASSERT_TRUE(opened);
    const std::optional<QString> id = importedTranscript(
            QStringLiteral("Shall we order the cake from the Bakery on the corner?"), QStringLiteral("Friday planning"), 600);
    ASSERT_TRUE(id);
    std::optional<MurvaneRecording> read;
    // The import is brought to completion first, so that the searches below run against a finished
    // transcript.
    for (int i = 0; i < 3 && !(read && read->progress.isCompleted()); ++i)
        read = value(client->getRecording(*id, GetRecordingSource::sync), "read");
    ASSERT_TRUE(read && read->progress.isCompleted());

    struct Search
    {
        const char *words;
        QStringList found;
    };
    // Each row rules out a simpler search. "BAKERY corner" has other words between its two, so
    // matching the phrase as a whole would miss it. "bakery macros" would find two recordings if
    // one word were enough. "%" would find everything if it reached an SQL LIKE pattern unescaped.
    const std::vector<Search> searches = {
            {"bakery", {*id}}, // said in the imported meeting
            {"BAKERY corner", {*id}}, // every word, in any case
            {"mock-up", {QStringLiteral("rec-design")}}, // said in a seeded meeting
            {"support macros", {QStringLiteral("rec-design")}}, // a note on it
            {"bakery macros", {}}, // no recording holds both
            {"%", {}}, // a wildcard is a character like any other
    };
    for (const Search &search : searches) {
        auto listed = value(client->getRecordingPreviews(50, {}, {}, QString::fromUtf8(search.words)), "search");
        ASSERT_TRUE(listed) << search.words;
        QStringList ids;
        for (const auto &preview : *listed)
            ids.append(preview.id);
        // The lists are compared whole, so a recording found in addition fails the test just like
        // a missing one.
        EXPECT_EQ(ids, search.found) << "searching for \"" << search.words << "\" found " << ids.join(u',').toStdString();
    }
}

TEST_F(DevBackendTest, aListedRecordingOpensWithTheTopicsAndActionItemsItsRowCounts)
{
    ASSERT_TRUE(opened);
    auto previews = value(client->getRecordingPreviews(50, std::nullopt), "page");
    ASSERT_TRUE(previews);
    int checked = 0;
    for (const RecordingPreview &preview : *previews) {
        // Limited to seeded recordings whose ids start with "rec-0" and whose row gives a count of
        // topics. Without that count there is nothing to compare.
        if (!preview.id.startsWith(QStringLiteral("rec-0")) || !preview.topics)
            continue;
        auto recording = value(client->getRecording(preview.id, GetRecordingSource::details), "detail");
        ASSERT_TRUE(recording && recording->summary);
        int topics = 0;
        int tasks = 0;
        for (const auto &block : recording->summary->blocks) {
            // The comparison gives true or false, which adds 1 or 0, so both sums count the blocks
            // of their kind.
            topics += block.kind == Authorized::MurvaneAnalysis::BlockKind::topic;
            tasks += block.kind == Authorized::MurvaneAnalysis::BlockKind::task;
        }
        EXPECT_EQ(topics, preview.topics.value_or(0)) << preview.id.toStdString();
        EXPECT_EQ(tasks, preview.tasks.value_or(0)) << preview.id.toStdString();
        if (++checked == 5)
            break;
    }
    // Without this the test would pass even if no preview matched the filter above and nothing was
    // compared.
    EXPECT_EQ(checked, 5);
}

TEST_F(DevBackendTest, theListPagesThroughEveryPreviewOnceAndTheProcessingOnesSettle)
{
    ASSERT_TRUE(opened);
    QSet<QString> seen;
    // Starts a day in the future so that the first and newest preview passes the order check. From
    // then on it holds the time of the preview before. Equal times are allowed.
    QDateTime last = QDateTime::currentDateTimeUtc().addDays(1);
    std::optional<QString> before;
    // 620 previews at 50 a page need 13 pages, the last with 20, and a 14th read that comes back
    // empty and ends the loop. The limit of 20 keeps a cursor that does not move on from looping
    // forever.
    for (int page = 0; page < 20; ++page) {
        auto previews = value(client->getRecordingPreviews(50, before), "page");
        ASSERT_TRUE(previews);
        if (previews->isEmpty())
            break;
        for (const RecordingPreview &preview : *previews) {
            EXPECT_FALSE(seen.contains(preview.id)) << preview.id.toStdString();
            EXPECT_LE(preview.time, last);
            last = preview.time;
            seen.insert(preview.id);
        }
        // The next page starts after the last preview of this one. The cursor is its id and not
        // its time, so two recordings with the same time cannot confuse it.
        before = previews->last().id;
    }
    EXPECT_EQ(seen.size(), 620);
    EXPECT_LT(last, QDateTime::currentDateTimeUtc().addDays(-270));
    // The page after one recording is the one just newer than it.
    auto newer = value(client->getRecordingPreviews(2, std::nullopt, QStringLiteral("rec-standup")), "after");
    ASSERT_EQ(newer->size(), 2);
    // The list runs from newest to oldest, so the last of the two is the older one. If that one is
    // newer than the standup, both are.
    EXPECT_GT(newer->last().time, value(client->getRecording(QStringLiteral("rec-standup"), GetRecordingSource::sync), "standup")->time);
    // Each list read above counted: the two in processing are done by now, and one version up.
    auto processing = value(client->getRecordingPreviews(5, {}, {}, {}, {}, QStringList{QStringLiteral("rec-processing-1"), QStringLiteral("rec-processing-2")}), "settled");
    ASSERT_EQ(processing->size(), 2);
    for (const RecordingPreview &preview : *processing) {
        EXPECT_TRUE(preview.progress.isCompleted()) << preview.id.toStdString();
        // Settling changed the recording, and the version shows it, so a client that compares
        // versions can tell that its copy is old.
        EXPECT_EQ(preview.version, 2);
    }
    auto states = value(client->getRecordingPreviews(5, {}, {}, {}, {}, QStringList{QStringLiteral("rec-no-transcript"), QStringLiteral("rec-summary-error"), QStringLiteral("rec-too-short")}), "states");
    ASSERT_EQ(states->size(), 3);
    // Ended, with an error or as failed.
    for (const RecordingPreview &preview : *states) {
        EXPECT_FALSE(preview.progress.isProcessing()) << preview.id.toStdString();
        // A recording can end badly in three ways that are reported in different places: a general
        // error, an error of the summary alone, or a failed banner. One of them is enough for each
        // of these.
        EXPECT_TRUE(preview.progress.hasError() || preview.progress.summarizeError().has_value()
                    || preview.progress.bannerState() == MurvaneRecording::RecordingProgress::BannerState::failed)
                << preview.id.toStdString();
    }
}

TEST_F(DevBackendTest, aMeetingsAudioReadInRangesDecodesToItsLength)
{
    ASSERT_TRUE(opened);
    auto recording = value(client->getRecording(QStringLiteral("rec-interview"), GetRecordingSource::details), "recording");
    ASSERT_TRUE(recording && recording->audio && recording->audio->link);
    const QUrl link = *recording->audio->link;
    // raw() takes paths without their leading part, as in "recording/..." elsewhere, so the first
    // five characters are cut off. The query is kept fully encoded so that it goes back exactly as
    // the link had it.
    const QString path = link.path().mid(5) + u'?' + link.query(QUrl::FullyEncoded);
    // Pieces of 64 KiB, as a player asks for them.
    QByteArray whole;
    // The total is unknown until the first answer arrives, and -1 lets the loop start without it.
    qint64 total = -1;
    while (total < 0 || whole.size() < total) {
        // Both ends of a byte range are inclusive: the first request is "bytes=0-65535", the next
        // "bytes=65536-131071". The bytes gathered so far give the next offset, so a piece shorter
        // than asked for leaves no hole.
        const QByteArray range = "bytes=" + QByteArray::number(whole.size()) + '-' + QByteArray::number(whole.size() + 65535);
        const RawAnswer piece = raw("GET", path, {}, std::nullopt, {{"Range", range}});
        ASSERT_EQ(piece.status, 206);
        // Content-Range looks like "bytes 0-65535/200000", and the number after the slash is the
        // size of the whole file.
        total = piece.header("Content-Range").split('/').last().toLongLong();
        // An empty piece would leave the offset where it is, and the loop would ask for the same
        // range again without end.
        ASSERT_FALSE(piece.bytes.isEmpty());
        whole += piece.bytes;
    }
    const QString file = dir.filePath(QStringLiteral("interview.m4a"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(whole);
    out.close();
    const MonoAudio audio = readMonoAudioFile(file, 16000);
    // Samples divided by the rate give seconds: 960000 samples at 16000 a second are 60 seconds.
    // The stated duration may differ by up to one second.
    EXPECT_NEAR(double(audio.samples.size()) / audio.sampleRate, recording->audio->duration, 1.0);
    double energy = 0;
    for (float sample : audio.samples)
        energy += double(sample) * sample;
    // The root mean square of the samples. Silence of the right length would pass the check above,
    // but not this one. The max() avoids a division by zero when nothing was decoded.
    EXPECT_GT(std::sqrt(energy / double(std::max<size_t>(1, audio.samples.size()))), 0.005);
}

TEST(DevBackendSeed, relativeDatesCountFromTheSeedingDay)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30, 0), Qt::UTC);
    struct Case
    {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // A sign holds until the next one: "+1d2h" adds both parts, while "-1d+2h" goes back a day and
    // then forward two hours, from March 10 15:30 to March 9 17:30. Text without the "@", a sign
    // without an amount, an unknown unit and an unknown word give no date at all.
    const QList<Case> cases{
            {"@now", now},
            {"@now-90m", now.addSecs(-90 * 60)},
            {"@now+1d2h", now.addDays(1).addSecs(2 * 3600)},
            {"@now-1d+2h", now.addDays(-1).addSecs(2 * 3600)},
            {"@now+5h30m", now.addSecs(5 * 3600 + 30 * 60)},
            {"now", std::nullopt},
            {"@now-", std::nullopt},
            {"@now-3x", std::nullopt},
            {"@yesterday", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dev::relativeDate(QString::fromLatin1(c.text), now), c.expected);
    }
    // Kept out of the table because the result depends on the machine's time zone: it is midnight
    // of the local day. Nine hours east of UTC, 15:30 UTC on March 10 is already March 11, so both
    // sides are compared in local time.
    const QDateTime today = *dev::relativeDate(QStringLiteral("@today"), now);
    EXPECT_EQ(today.toLocalTime().time(), QTime(0, 0));
    EXPECT_EQ(today.toLocalTime().date(), now.toLocalTime().date());
}

TEST_F(DevBackendTest, theSeedIsMadeOnceAndChangesSurviveARestart)
{
    ASSERT_TRUE(opened);
    // The full meetings: each with a transcript of 40 to 120 blocks and an audio length to match.
    int full = 0;
    for (const QJsonObject &recording : backend.store().documents(QStringLiteral("recording"))) {
        // A missing key reads as an empty object or array in Qt's JSON types, so a recording
        // without a transcript counts 0 blocks and fails the lower bound.
        const qsizetype blocks = recording.value(QStringLiteral("transcript")).toObject().value(QStringLiteral("blocks")).toArray().size();
        EXPECT_GE(blocks, 40);
        EXPECT_LE(blocks, 120);
        ++full;
    }
    EXPECT_EQ(full, 8);
    // 620 of the user's own, one a team member shared.
    EXPECT_EQ(storedPreviewCount(), 621);
    ASSERT_TRUE(value(client->deleteRecording(QStringLiteral("rec-retro")), "delete"));
    const QString token = backend.accessToken();

    // A second backend opens the same database file, as a restart of the program would. The token
    // was read before this, so that it can be compared across the two.
    dev::DevBackend again;
    QString error;
    ASSERT_TRUE(again.open(dir.filePath(QStringLiteral("backend.sqlite")), &error)) << error.toStdString();
    EXPECT_EQ(again.accessToken(), token);
    // One less than the 621 above. Seeding again on open would have brought the deleted recording
    // back.
    EXPECT_EQ(storedPreviewCount(), 620);
    EXPECT_FALSE(again.recording(QStringLiteral("rec-retro")));
}

TEST_F(DevBackendTest, theSignInAndIntegrationPagesSendTheBrowserBackToTheApplication)
{
    ASSERT_TRUE(opened);
    // The provider's sign-in page: straight on to the application's link with the tokens.
    const RawAnswer signIn = raw("GET", QStringLiteral("sign-in/oauth2/google"), {}, std::nullopt);
    // The redirect itself is what is checked, so its status and Location header are read from the
    // answer.
    EXPECT_EQ(signIn.status, 302);
    const QUrl authLink(QString::fromUtf8(signIn.header("Location")));
    EXPECT_EQ(authLink.scheme(), QStringLiteral("murvane"));
    EXPECT_EQ(authLink.host(), QStringLiteral("auth"));
    EXPECT_EQ(QUrlQuery(authLink).queryItemValue(QStringLiteral("access_token")), backend.accessToken());
    EXPECT_EQ(raw("GET", QStringLiteral("sign-in/oauth2/elsewhere"), {}, std::nullopt).status, 404);

    // An integration: our address answers with the provider's page, which adds the connector and
    // sends the browser on to "integration_complete"; the page serves one visit.
    std::optional<Authorized::RedirectResult> redirect;
    // The result arrives through a callback that writes to `redirect`, so the test has to wait
    // until it is filled, for at most 60 seconds. The optional tells whether the call has
    // answered, and the result inside it whether it answered with a link. Hence the two checks and
    // the double dereference.
    client->resolveIntegrationConnectURL(IntegrationProvider::notion, QStringLiteral("sam@example.com"),
                                         [&](Authorized::RedirectResult result) { redirect = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return redirect.has_value(); }, 60000));
    ASSERT_TRUE(*redirect);
    const QUrl page = **redirect;
    const QString pagePath = page.path().mid(5) + u'?' + page.query(QUrl::FullyEncoded);
    const RawAnswer visit = raw("GET", pagePath, {}, std::nullopt);
    EXPECT_EQ(visit.status, 302);
    EXPECT_EQ(QString::fromUtf8(visit.header("Location")), QStringLiteral("murvane://integration_complete?name=notion"));
    // Fetched after the visit, because it is the visit to the page that adds the connector.
    auto connectors = value(client->fetchConnectors(), "connectors");
    ASSERT_TRUE(connectors);
    EXPECT_TRUE(std::any_of(connectors->connectors.cbegin(), connectors->connectors.cend(),
                            [](const Connector &c) { return c.provider == QStringLiteral("notion"); }));
    // The same address a second time, then a state that was never handed out. Both are refused
    // with 403, so a state works once and cannot be made up.
    EXPECT_EQ(raw("GET", pagePath, {}, std::nullopt).status, 403);
    EXPECT_EQ(raw("GET", QStringLiteral("oauth2-page?state=guess"), {}, std::nullopt).status, 403);
}

// A chunk whose hearing was cut short goes up without words, and again with them once it was
// heard: the notes are made again from every chunk's words. No time is made up for a segment:
// one without times of its own takes its words'.
TEST_F(DevBackendTest, aChunkSentAgainWithItsWordsMakesTheNotesAgainWithTheirOwnTimes)
{
    ASSERT_TRUE(opened);
    auto created = value(client->createRecording(CreateRecordingReq{}), "create");
    ASSERT_TRUE(created && created->uploadMediaLink);
    const QUrl media(*created->uploadMediaLink);
    // Without a segment the body carries no transcript at all, which is different from sending an
    // empty one. With a segment the transcript is also marked as complete.
    auto chunk = [&](int index, bool last, std::optional<OndeviceTranscript::Segment> segment) {
        UploadRecordingReq body;
        body.index = index;
        body.isLast = last;
        body.duration = 10.0 * (index + 1);
        body.chunkDuration = 10;
        if (segment) {
            OndeviceTranscript transcript;
            transcript.segments = QList<OndeviceTranscript::Segment>{*segment};
            transcript.transcriptionComplete = true;
            body.ondeviceTranscript = transcript;
        }
        return value(*client->uploadRecording(body, QByteArray("mic audio"), std::nullopt, std::nullopt, media), "chunk");
    };
    // Reads until the recording is done, at most eight times after the first, and returns its
    // blocks as "start-end text". It uses EXPECT because it returns a value. If no transcript
    // came, the loop below therefore runs over an empty list.
    const auto processed = [&] {
        std::optional<MurvaneRecording> read = value(client->getRecording(created->id, GetRecordingSource::sync), "read");
        for (int i = 0; i < 8 && read && !read->progress.isCompleted(); ++i)
            read = value(client->getRecording(created->id, GetRecordingSource::sync), "read");
        EXPECT_TRUE(read && read->progress.isCompleted() && read->transcript);
        QStringList blocks;
        for (const auto &block : read && read->transcript ? read->transcript->blocks : QList<MurvaneAnalysis::Block>()) {
            const auto &content = std::get<MurvaneAnalysis::Content::Transcript>(block.content.value).value;
            // Two fixed decimals make 11.2 read "11.20". The text is filled in last, so a "%1"
            // inside it would not be taken for a placeholder.
            blocks.append(QStringLiteral("%1-%2 %3").arg(content.startTime, 0, 'f', 2).arg(content.endTime, 0, 'f', 2).arg(content.text));
        }
        return blocks;
    };
    OndeviceTranscript::Segment later;
    later.id = QStringLiteral("s1");
    later.text = QStringLiteral("Shall we start?");
    later.channel = AudioChannel::system;
    // Its words say when it was said; the segment itself does not.
    later.words = QStringLiteral("11.20-11.50 Shall| 11.50-11.70 we| 11.70-12.10 start?");
    ASSERT_TRUE(chunk(0, false, std::nullopt));
    ASSERT_TRUE(chunk(1, true, later));
    // The start is that of the first word, 11.20, and the end that of the last, 12.10. The silent
    // first chunk adds no block.
    EXPECT_EQ(processed(), QStringList{QStringLiteral("11.20-12.10 Shall we start?")});

    // The first chunk, heard at last.
    OndeviceTranscript::Segment first;
    first.id = QStringLiteral("s0");
    first.text = QStringLiteral("Good morning everyone.");
    first.channel = AudioChannel::microphone;
    first.startTime = 0.5;
    first.endTime = 1.9;
    ASSERT_TRUE(chunk(0, false, first));
    // Chunk 0 got its words after chunk 1 and after the recording was done, yet its block comes
    // first: the order follows the recording, not the arrival. The later block keeps the times it
    // had before.
    EXPECT_EQ(processed(), (QStringList{QStringLiteral("0.50-1.90 Good morning everyone."),
                                        QStringLiteral("11.20-12.10 Shall we start?")}));
}

// A create sent again with its key (its answer was lost on the way) is answered with the
// recording the first one made; another key makes another recording.
TEST_F(DevBackendTest, aCreateSentAgainWithItsKeyMakesNoSecondRecording)
{
    ASSERT_TRUE(opened);
    const int before = storedPreviewCount();
    auto first = value(client->createRecording(CreateRecordingReq{}, QStringLiteral("session-a")), "create");
    auto again = value(client->createRecording(CreateRecordingReq{}, QStringLiteral("session-a")), "create again");
    auto other = value(client->createRecording(CreateRecordingReq{}, QStringLiteral("session-b")), "another create");
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(again->id, first->id);
    // The repeated answer must carry the upload link too. A client that lost the first answer has
    // no other copy of it and could not send its chunks.
    EXPECT_TRUE(again->uploadMediaLink.has_value());
    EXPECT_NE(other->id, first->id);
    // Three creates but two new recordings: one for "session-a", whose second create added
    // nothing, and one for "session-b".
    EXPECT_EQ(storedPreviewCount(), before + 2);
}
