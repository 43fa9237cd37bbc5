// Every request the client can build, made through the client against the seeded backend and
// decoded with the client's own decoders; and every change, followed by a reload that shows it.
#include "DevBackendTestSupport.h"

#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"
#include "MurvaneAPI/Authorized/AuthorizedSlack.h"
#include "MurvaneCore/AppURLs.h"

#include <QJsonDocument>

#include <functional>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Drives the client against a seeded backend through tables of named cases, each holding a
// function that makes requests and checks the decoded answers. The read table compares answers
// with the seed's contents, so its counts and ids must change together with the seed. The change
// table alters data and then reads it again; its cases run in order on one backend and see what
// the earlier ones left behind. A last test covers signing in. In the cases, value gives the
// decoded result and failureCode the error code of a request expected to fail.
struct ReadCase
{
    const char *name;
    // std::function rather than a plain function pointer, because some cases capture the time or a
    // helper. The fixture arrives as a reference to its base class, so the members a case uses
    // must be public there.
    std::function<void(DevBackendTest &)> check;
};

// One function does both the change and the check, so a case can keep what it needs in between,
// such as the version before the change or the id the backend gave to a new item.
struct ChangeCase
{
    const char *name;
    // Makes the change and then reads again, checking that the reload shows it.
    std::function<void(DevBackendTest &)> changeAndReload;
};

// Looks at the given list only, not at blocks nested in a column or callout. An empty list gives
// false.
bool hasBlockKind(const QList<MurvaneAnalysis::Block> &blocks, MurvaneAnalysis::BlockKind kind)
{
    return std::any_of(blocks.cbegin(), blocks.cend(), [&](const MurvaneAnalysis::Block &b) { return b.kind == kind; });
}

} // namespace

TEST_F(DevBackendTest, everyReadOfTheClientIsAnsweredAndDecodes)
{
    // Without an open backend each case below would fail for the same reason, so the test stops
    // here.
    ASSERT_TRUE(opened);
    // The calendar cases copy this one moment, so both ends of their date ranges are counted from
    // the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<ReadCase> cases{
            {"account", [](DevBackendTest &t) {
                 auto user = t.value(t.client->fetchUserProfile(), "account");
                 // ASSERT before using the result: it leaves the lambda at once when the request
                 // failed, where EXPECT would go on and read an empty value.
                 ASSERT_TRUE(user);
                 EXPECT_EQ(user->name, QStringLiteral("Sam Sample"));
                 ASSERT_TRUE(user->announcement);
                 EXPECT_EQ(user->announcement->buttonUrl, QUrl(QStringLiteral("https://example.com/murvane/templates")));
             }},
            {"profile with a token", [](DevBackendTest &t) {
                 // The token is handed over as an argument here, by a client that was made without
                 // a session.
                 Anonymous::Client anonymous;
                 EXPECT_TRUE(t.value(anonymous.fetchProfileWithToken(t.backend.accessToken()), "profile"));
             }},
            {"previews, first page", [](DevBackendTest &t) {
                 auto previews = t.value(t.client->getRecordingPreviews(50), "previews");
                 ASSERT_TRUE(previews);
                 // The page is exactly as long as the limit, so the seed must hold at least 50
                 // recordings that this list shows.
                 EXPECT_EQ(previews->size(), 50);
             }},
            {"previews of a folder", [](DevBackendTest &t) {
                 // The fourth argument is the content, the fifth the folder and the sixth the ids;
                 // {} leaves a filter unset. The limit of 500 is far above a page, so that the
                 // folder's recordings are not cut short.
                 auto previews = t.value(t.client->getRecordingPreviews(500, {}, {}, {}, QStringLiteral("folder-customers")), "folder");
                 ASSERT_TRUE(previews);
                 // Checked before the loop, since a loop over an empty list would pass without
                 // testing anything.
                 ASSERT_FALSE(previews->isEmpty());
                 for (const RecordingPreview &p : *previews)
                     EXPECT_EQ(p.folderId, QStringLiteral("folder-customers"));
             }},
            {"previews by content", [](DevBackendTest &t) {
                 auto previews = t.value(t.client->getRecordingPreviews(50, {}, {}, QStringLiteral("northwind")), "content");
                 ASSERT_TRUE(previews);
                 // Exactly one match is expected, so a new seeded recording that has this word in
                 // its title, preview, tags or contents would break the case.
                 ASSERT_EQ(previews->size(), 1);
                 EXPECT_EQ(previews->first().id, QStringLiteral("rec-customer"));
             }},
            {"previews by ids", [](DevBackendTest &t) {
                 auto previews = t.value(t.client->getRecordingPreviews(50, {}, {}, {}, {}, QStringList{QStringLiteral("rec-design"), QStringLiteral("rec-retro"), QStringLiteral("nobody")}), "ids");
                 ASSERT_TRUE(previews);
                 // Three ids are asked for and two come back: an unknown id is left out and does
                 // not make the request fail.
                 EXPECT_EQ(previews->size(), 2);
             }},
            {"previews of an event series", [](DevBackendTest &t) {
                 // Only the series is named, with no single event. The limit of 10 lies above the
                 // 3 expected, so the count is that of the recordings and not of the limit.
                 auto previews = t.value(t.client->getRecordingsForEvent(std::nullopt, QStringLiteral("series-weekly"), 10), "for-event");
                 ASSERT_TRUE(previews);
                 EXPECT_EQ(previews->size(), 3);
             }},
            {"a full meeting", [](DevBackendTest &t) {
                 auto recording = t.value(t.client->getRecording(QStringLiteral("rec-design"), GetRecordingSource::details), "recording");
                 ASSERT_TRUE(recording);
                 // All four parts must be there, because the lines below read each of them without
                 // another check.
                 ASSERT_TRUE(recording->summary && recording->transcript && recording->notes && recording->audio);
                 using K = MurvaneAnalysis::BlockKind;
                 // The seeded summary has to show these ten kinds at its top level, so that each
                 // one's decoder is tried. The streamed name tells which kind was missing.
                 for (K kind : {K::header, K::rich_text, K::divider, K::list, K::column, K::topic, K::task, K::quote, K::callout, K::button})
                     EXPECT_TRUE(hasBlockKind(recording->summary->blocks, kind)) << rawValue(kind).toStdString();
                 EXPECT_EQ(recording->transcript->blocks.size(), 120);
                 ASSERT_TRUE(recording->transcript->speakers);
                 EXPECT_EQ(recording->transcript->speakers->size(), 4);
                 ASSERT_TRUE(recording->event);
                 EXPECT_TRUE(recording->event->participants.first().contains(u'@'));
                 // "View on Murvane" of the copied notes leads to the note's page, not to the meeting's call.
                 EXPECT_EQ(recording->webLink, AppURLs::noteWebURL(QStringLiteral("rec-design")));
                 EXPECT_TRUE(recording->audio->link);
                 EXPECT_FALSE(recording->notes->blocks.isEmpty());
             }},
            {"a list-only recording", [](DevBackendTest &t) {
                 auto recording = t.value(t.client->getRecording(QStringLiteral("rec-0300"), GetRecordingSource::sync), "recording");
                 ASSERT_TRUE(recording);
                 // Only a title is asked for: this recording need not have a transcript, notes or
                 // audio.
                 EXPECT_TRUE(recording->title);
             }},
            {"the expired audio link", [](DevBackendTest &t) {
                 auto recording = t.value(t.client->getRecording(QStringLiteral("rec-customer"), GetRecordingSource::details), "recording");
                 // The conditions are tried from left to right, so each part is known to be there
                 // before the next one is read through it.
                 ASSERT_TRUE(recording && recording->audio && recording->audio->expirationTime);
                 // The time must lie in the past and still decode: an expired link is an ordinary
                 // answer, not an error.
                 EXPECT_LT(*recording->audio->expirationTime, QDateTime::currentDateTimeUtc());
             }},
            {"folders", [](DevBackendTest &t) {
                 auto folders = t.value(t.client->fetchFolders(), "folders");
                 ASSERT_TRUE(folders);
                 EXPECT_EQ(folders->size(), 4);
             }},
            {"templates", [](DevBackendTest &t) {
                 auto templates = t.value(t.client->fetchTemplates(), "templates");
                 ASSERT_TRUE(templates);
                 EXPECT_EQ(templates->size(), 3);
             }},
            {"recaps", [](DevBackendTest &t) {
                 auto recaps = t.value(t.client->fetchRecaps(), "recaps");
                 ASSERT_TRUE(recaps);
                 EXPECT_EQ(recaps->size(), 3);
                 // The list is followed by one recap read by its id, where the blocks are checked
                 // as well.
                 auto one = t.value(t.client->fetchRecap(QStringLiteral("recap-monthly-1")), "recap");
                 ASSERT_TRUE(one);
                 EXPECT_EQ(one->kind, Recap::Kind::monthly);
                 EXPECT_TRUE(one->blocks && hasBlockKind(*one->blocks, MurvaneAnalysis::BlockKind::task));
             }},
            {"open action items", [](DevBackendTest &t) {
                 auto items = t.value(t.client->fetchActionItems(true), "tasks");
                 ASSERT_TRUE(items);
                 // The change test starts from the same seven open items, so both tests change
                 // when the seed gains or loses one.
                 EXPECT_EQ(items->size(), 7);
                 for (const ActionItem &item : *items)
                     EXPECT_FALSE(item.done);
             }},
            {"a recording's action items, made from its task blocks", [](DevBackendTest &t) {
                 auto items = t.value(t.client->fetchRecordingActionItems(QStringLiteral("rec-interview")), "tasks");
                 ASSERT_TRUE(items);
                 // One task block in this recording's summary gives one action item.
                 EXPECT_EQ(items->size(), 1);
             }},
            {"calendars with events", [now](DevBackendTest &t) {
                 auto calendars = t.value(t.client->fetchUserCalendars(true, now.addDays(-1), now.addDays(1)), "calendars");
                 ASSERT_TRUE(calendars);
                 ASSERT_EQ(calendars->size(), 4);
                 // The order of the calendars counts. The second one is switched off here, and the
                 // change test switches it on and looks for it at the same place.
                 EXPECT_FALSE(calendars->at(1).isEnabled);
                 const auto &events = calendars->first().events;
                 EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const CalendarRes::EventRes &e) {
                     // A running event counts from its start up to but not including its end, and
                     // must have a link to join. The seed has to place one around the present
                     // moment, whenever the test runs.
                     return e.startTime <= QDateTime::currentDateTimeUtc() && e.endTime > QDateTime::currentDateTimeUtc() && e.joinMeetingLink;
                 }));
                 EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const CalendarRes::EventRes &e) { return e.isAllDay; }));
                 EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const CalendarRes::EventRes &e) { return e.prepNote.has_value(); }));
             }},
            {"the weekly series over 90 days", [now](DevBackendTest &t) {
                 // The range runs from 92 days back to 1 day ahead, 93 days in all, or thirteen
                 // weeks and two days. Exactly 13 meetings of the series are expected in it.
                 auto calendars = t.value(t.client->fetchUserCalendars(true, now.addDays(-92), now.addDays(1)), "calendars");
                 ASSERT_TRUE(calendars);
                 const auto &events = calendars->first().events;
                 EXPECT_EQ(std::count_if(events.cbegin(), events.cend(), [](const CalendarRes::EventRes &e) {
                               return e.recurringId == QStringLiteral("series-weekly");
                           }),
                           13);
             }},
            {"chats", [](DevBackendTest &t) {
                 auto chats = t.value(t.client->fetchChats(), "chats");
                 ASSERT_TRUE(chats);
                 EXPECT_EQ(chats->size(), 3);
                 // Of the three chats, the search must leave one; the limit of 10 plays no part in
                 // that.
                 auto found = t.value(t.client->fetchChats(10, std::nullopt, QStringLiteral("interview")), "search");
                 ASSERT_TRUE(found);
                 EXPECT_EQ(found->size(), 1);
                 auto chat = t.value(t.client->fetchChat(QStringLiteral("chat-design")), "chat");
                 ASSERT_TRUE(chat);
                 EXPECT_EQ(chat->messages.size(), 2);
             }},
            {"a recording's chat", [](DevBackendTest &t) {
                 auto chat = t.value(t.client->fetchRecordingChat(QStringLiteral("rec-design")), "recording chat");
                 ASSERT_TRUE(chat);
                 // Both are needed: the mode is set before anyone has chosen one, and the commands
                 // are counted next.
                 ASSERT_TRUE(chat->selectedMode && chat->commands);
                 EXPECT_EQ(chat->commands->size(), 3);
             }},
            {"teams", [](DevBackendTest &t) {
                 auto teams = t.value(t.client->fetchTeams(), "teams");
                 ASSERT_TRUE(teams);
                 EXPECT_EQ(teams->size(), 2);
                 EXPECT_TRUE(t.value(t.client->fetchTeam(QStringLiteral("team-product")), "team"));
                 auto members = t.value(t.client->fetchTeamMembers(QStringLiteral("team-product")), "members");
                 ASSERT_TRUE(members);
                 EXPECT_EQ(members->size(), 4);
                 auto folders = t.value(t.client->fetchTeamFolders(QStringLiteral("team-product")), "team folders");
                 ASSERT_TRUE(folders);
                 EXPECT_EQ(folders->size(), 1);
                 auto templates = t.value(t.client->fetchTeamTemplates(QStringLiteral("team-product")), "team templates");
                 ASSERT_TRUE(templates);
                 EXPECT_EQ(templates->size(), 1);
                 auto shared = t.value(t.client->fetchTeamRecordingPreviews(QStringLiteral("team-product")), "team previews");
                 ASSERT_TRUE(shared);
                 // The team's list holds one recording, and its owner is another member, not the
                 // signed-in user. So the owner must come through the decoder as well.
                 ASSERT_EQ(shared->size(), 1);
                 EXPECT_EQ(shared->first().owner, QStringLiteral("user-priya"));
             }},
            {"workspaces", [](DevBackendTest &t) {
                 auto workspaces = t.value(t.client->fetchWorkspaces(), "workspaces");
                 ASSERT_TRUE(workspaces);
                 ASSERT_EQ(workspaces->size(), 1);
                 // The id comes from the list just read, which also shows that the two answers fit
                 // together.
                 auto workspace = t.value(t.client->fetchWorkspace(workspaces->first().id), "workspace");
                 ASSERT_TRUE(workspace);
                 EXPECT_EQ(workspace->seats.size(), 1);
             }},
            {"connectors", [](DevBackendTest &t) {
                 auto connectors = t.value(t.client->fetchConnectors(), "connectors");
                 ASSERT_TRUE(connectors);
                 // Slack, Google, Atlassian, Linear, OpenAI, the webhook, an Anthropic key and a
                 // Microsoft calendar account.
                 EXPECT_EQ(connectors->connectors.size(), 8);
             }},
            {"slack channels and recipients", [](DevBackendTest &t) {
                 auto channels = t.value(t.client->slackChannels(), "channels");
                 ASSERT_TRUE(channels);
                 EXPECT_EQ(channels->channels.size(), 3);
                 auto recipients = t.value(t.client->fetchSlackRecipients(QStringLiteral("rec-design")), "recipients");
                 ASSERT_TRUE(recipients);
                 EXPECT_EQ(recipients->recipients.size(), 3);
             }},
    };
    // SCOPED_TRACE adds the case's name to its failures, since the cases share one test. An ASSERT
    // inside a case ends that case only, and the loop goes on with the next.
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(*this);
    }
}

TEST_F(DevBackendTest, everyChangeIsKeptAndShownByTheNextRead)
{
    ASSERT_TRUE(opened);
    // The id serves as the label of the request too. Each call is one more read of the recording,
    // which matters below: work in progress ends after a number of reads. The result is not
    // checked here, so a caller that uses it at once relies on the recording being there.
    auto recordingOf = [](DevBackendTest &t, const char *id) {
        return t.value(t.client->getRecording(QString::fromLatin1(id), GetRecordingSource::details), id);
    };
    const QList<ChangeCase> cases{
            {"recording PUT: title, star, tag, folder, visibility", [recordingOf](DevBackendTest &t) {
                 UpdateRecordingRequest change;
                 change.id = QStringLiteral("rec-retro");
                 // The spaces around the title are deliberate: the reload expects them trimmed, as
                 // "Retro, renamed".
                 change.title = QStringLiteral("  Retro, renamed ");
                 change.starred = true;
                 change.addTag = QStringLiteral("team");
                 change.setFolderId = QStringLiteral("folder-hiring");
                 change.visibility = RecordingVisibilityReq{RecordingVisibility::team, QStringLiteral("team-product")};
                 // Read before the change. The five changes travel in one request and must raise
                 // the version by one, not by five.
                 const int before = recordingOf(t, "rec-retro")->version;
                 auto answer = t.value(t.client->updateRecording(change), "put");
                 ASSERT_TRUE(answer);
                 EXPECT_EQ(answer->version, before + 1);
                 auto reloaded = recordingOf(t, "rec-retro");
                 EXPECT_EQ(reloaded->title, QStringLiteral("Retro, renamed"));
                 EXPECT_EQ(reloaded->starred, true);
                 EXPECT_TRUE(reloaded->tags->contains(QStringLiteral("team")));
                 EXPECT_EQ(reloaded->folderId, QStringLiteral("folder-hiring"));
                 // The list has its own copy of the recording's data, so the preview is checked
                 // separately: title, version and visibility must follow there too.
                 auto preview = t.value(t.client->getRecordingPreviews(5, {}, {}, {}, {}, QStringList{QStringLiteral("rec-retro")}), "preview");
                 ASSERT_EQ(preview->size(), 1);
                 EXPECT_EQ(preview->first().title, QStringLiteral("Retro, renamed"));
                 EXPECT_EQ(preview->first().version, before + 1);
                 EXPECT_EQ(preview->first().visibility, RecordingVisibility::team);
             }},
            {"recording PUT: a speaker renamed, a block given to another, a block deleted", [recordingOf](DevBackendTest &t) {
                 UpdateRecordingRequest change;
                 change.id = QStringLiteral("rec-design");
                 change.speaker = UpdateRecordingRequest::Speaker{QStringLiteral("spk-priya"), QStringLiteral("Priya Raman")};
                 change.speakingChunk = UpdateRecordingRequest::SpeakingChunk{QStringLiteral("rec-design-t1"), QStringLiteral("spk-lee")};
                 // This block lies inside a callout, so the deletion has to reach below the
                 // summary's top level.
                 change.deleteBlockId = QStringLiteral("design-callout-list");
                 ASSERT_TRUE(t.value(t.client->updateRecording(change), "put"));
                 auto reloaded = recordingOf(t, "rec-design");
                 const auto &speakers = *reloaded->transcript->speakers;
                 EXPECT_TRUE(std::any_of(speakers.cbegin(), speakers.cend(), [](const MurvaneAnalysis::Speaker &s) { return s.name == QStringLiteral("Priya Raman"); }));
                 // std::get throws when the block is of another kind, so the first transcript
                 // block has to be a spoken one. Giving the block to another speaker changes its
                 // speaker id and leaves the speaker list alone.
                 const auto &first = std::get<MurvaneAnalysis::Content::Transcript>(reloaded->transcript->blocks.first().content.value);
                 EXPECT_EQ(first.value.speakerId, QStringLiteral("spk-lee"));
                 for (const auto &block : reloaded->summary->blocks) {
                     if (const auto *callout = std::get_if<MurvaneAnalysis::Content::Callout>(&block.content.value)) {
                         // One block stays in the callout, which shows that only the named one was
                         // taken out.
                         EXPECT_EQ(callout->value.blocks.size(), 1);
                     }
                 }
             }},
            {"recording DELETE", [](DevBackendTest &t) {
                 EXPECT_TRUE(t.value(t.client->deleteRecording(QStringLiteral("rec-0100")), "delete"));
                 // Once deleted, the recording answers 1001 both to a read and to a second delete,
                 // so deleting twice is reported and does not pass as done.
                 EXPECT_EQ(t.failureCode(t.client->getRecording(QStringLiteral("rec-0100"), GetRecordingSource::sync)), 1001);
                 EXPECT_EQ(t.failureCode(t.client->deleteRecording(QStringLiteral("rec-0100"))), 1001);
             }},
            {"merge: processing for a few reads, then done; the sources gone", [](DevBackendTest &t) {
                 auto merged = t.value(t.client->mergeRecordings({QStringLiteral("rec-0200"), QStringLiteral("rec-0201")}, true), "merge");
                 ASSERT_TRUE(merged);
                 // The merge answers at once with a recording that is still in progress; its id is
                 // what the reads below follow.
                 EXPECT_TRUE(merged->progress.isProcessing());
                 EXPECT_EQ(t.failureCode(t.client->getRecording(QStringLiteral("rec-0200"), GetRecordingSource::sync)), 1001);
                 bool done = false;
                 // Reads until the recording is completed, five times at most, so a merge that
                 // never ends fails the check instead of hanging the test.
                 for (int read = 0; read < 5 && !done; ++read)
                     done = t.value(t.client->getRecording(merged->id, GetRecordingSource::sync), "read")->progress.isCompleted();
                 EXPECT_TRUE(done);
             }},
            {"summary reanalysis, then done with a higher version", [recordingOf](DevBackendTest &t) {
                 const int before = recordingOf(t, "rec-standup")->version;
                 auto answer = t.value(t.client->reanalyseRecording(QStringLiteral("rec-standup"), ApiLang::en, QStringLiteral("short")), "patch");
                 ASSERT_TRUE(answer);
                 EXPECT_TRUE(answer->progress.isSummaryReanalysing());
                 std::optional<MurvaneRecording> read;
                 // Reads on without looking in between, as it is the reads that move the work
                 // along; the last answer is the one checked.
                 for (int i = 0; i < 5; ++i)
                     read = recordingOf(t, "rec-standup");
                 EXPECT_FALSE(read->progress.isSummaryReanalysing());
                 // More than one step above the old version: starting the reanalysis and finishing
                 // it must both raise it, so that a client holding the version from the start sees
                 // that there is something newer.
                 EXPECT_GT(read->version, before + 1);
                 EXPECT_EQ(read->summary->length, SummaryLength::short_);
             }},
            {"transcript reanalysis", [recordingOf](DevBackendTest &t) {
                 auto answer = t.value(t.client->reanalyseTranscription(QStringLiteral("rec-interview"), ApiLang::en, ReanalysisReason::speaker_errors, 2), "reanalyse");
                 ASSERT_TRUE(answer);
                 EXPECT_TRUE(answer->progress.isTranscriptReanalysing());
                 // Four reads here and a fifth in the check below, by which time the work must be
                 // over.
                 for (int i = 0; i < 4; ++i)
                     recordingOf(t, "rec-interview");
                 EXPECT_FALSE(recordingOf(t, "rec-interview")->progress.isTranscriptReanalysing());
             }},
            {"notes export and task export link to the backend's pages", [recordingOf](DevBackendTest &t) {
                 auto exported = t.value(t.client->exportMeetingSummary(QStringLiteral("rec-standup"), MeetingSummaryExportProvider::google_docs), "export");
                 ASSERT_TRUE(exported && exported->connections && exported->connections->docsLink);
                 // The export's link must lead back to this machine, so that following it does not
                 // leave the development backend.
                 EXPECT_EQ(exported->connections->docsLink->host(), QStringLiteral("127.0.0.1"));
                 // The Linear connector is still there at this point; the connectors case further
                 // down takes it away.
                 ASSERT_TRUE(t.value(t.client->exportTask(QStringLiteral("rec-standup"), ExportTaskReq(QStringLiteral("linear"), QStringLiteral("standup-task-2"))), "task export"));
                 const auto reloaded = recordingOf(t, "rec-standup");
                 for (const auto &block : reloaded->summary->blocks) {
                     if (block.id == QStringLiteral("standup-task-2")) {
                         // The link is kept on the exported task block itself, which is why the
                         // recording is read again to find it.
                         EXPECT_EQ(std::get<MurvaneAnalysis::Content::Task>(block.content.value).value.links.size(), 1);
                     }
                 }
             }},
            {"note blocks: create, update, delete", [recordingOf](DevBackendTest &t) {
                 auto note = t.value(t.client->createNote(QStringLiteral("rec-customer"), QStringLiteral("Call Alex on Monday")), "create");
                 ASSERT_TRUE(note);
                 EXPECT_EQ(note->kind, MurvaneAnalysis::BlockKind::note);
                 // The id comes from the answer to the creation, and the update and both deletions
                 // use it.
                 ASSERT_TRUE(t.value(t.client->updateNote(QStringLiteral("rec-customer"), note->id, QStringLiteral("Call Alex on Tuesday")), "update"));
                 auto reloaded = recordingOf(t, "rec-customer");
                 // One note, not two: the update replaces the text in place. The count also relies
                 // on the seed giving this recording no notes.
                 ASSERT_EQ(reloaded->notes->blocks.size(), 1);
                 EXPECT_EQ(reloaded->notes->blocks.first().plainText(), QStringLiteral("Call Alex on Tuesday"));
                 EXPECT_TRUE(t.value(t.client->deleteNote(QStringLiteral("rec-customer"), note->id), "delete"));
                 EXPECT_TRUE(recordingOf(t, "rec-customer")->notes->blocks.isEmpty());
                 // The second deletion gets the same code as a read of a deleted recording.
                 EXPECT_EQ(t.failureCode(t.client->deleteNote(QStringLiteral("rec-customer"), note->id)), 1001);
             }},
            {"action item ticked and unticked", [](DevBackendTest &t) {
                 // The patch names only the done flag, and the same object is sent twice with it
                 // turned over. The item starts open, so the open list goes from 7 to 6 and back
                 // to 7.
                 ActionItemPatch patch;
                 patch.done = true;
                 ASSERT_TRUE(t.value(t.client->patchActionItem(QStringLiteral("task-design-3"), patch), "tick"));
                 auto open = t.value(t.client->fetchActionItems(true), "open");
                 EXPECT_EQ(open->size(), 6);
                 patch.done = false;
                 ASSERT_TRUE(t.value(t.client->patchActionItem(QStringLiteral("task-design-3"), patch), "untick"));
                 EXPECT_EQ(t.value(t.client->fetchActionItems(true), "open")->size(), 7);
             }},
            {"recap renamed and deleted", [](DevBackendTest &t) {
                 ASSERT_TRUE(t.value(t.client->updateRecap(QStringLiteral("recap-weekly-2"), UpdateRecapReq{QStringLiteral("Release week")}), "put"));
                 EXPECT_EQ(t.value(t.client->fetchRecap(QStringLiteral("recap-weekly-2")), "read")->title, QStringLiteral("Release week"));
                 EXPECT_TRUE(t.value(t.client->deleteRecap(QStringLiteral("recap-weekly-2")), "delete"));
                 // The seed's three recaps become two, so the deletion shows in the list as well.
                 EXPECT_EQ(t.value(t.client->fetchRecaps(), "list")->size(), 2);
             }},
            {"folders: create, rename, delete (its recordings leave it)", [](DevBackendTest &t) {
                 CreateFolderReq create;
                 // The & and the angle brackets try a name with characters that mean something in
                 // HTML.
                 create.name = QStringLiteral("R&D <b>");
                 auto folder = t.value(t.client->createFolder(create), "create");
                 ASSERT_TRUE(folder);
                 UpdateFolderReq update;
                 update.id = folder->id;
                 update.name = QStringLiteral("Research");
                 update.description = QString();
                 ASSERT_TRUE(t.value(t.client->updateFolder(update), "update"));
                 auto folders = t.value(t.client->fetchFolders(), "list");
                 // Four seeded folders and the new one make five. It is looked for at the end,
                 // where new documents go, and renaming must not move it.
                 EXPECT_EQ(folders->size(), 5);
                 EXPECT_EQ(folders->last().name, QStringLiteral("Research"));
                 EXPECT_TRUE(t.value(t.client->deleteFolder(QStringLiteral("folder-customers")), "delete"));
                 // Deleting a folder does not delete its recordings: its list is empty, while the
                 // recording below can still be read and has no folder any more.
                 EXPECT_TRUE(t.value(t.client->getRecordingPreviews(500, {}, {}, {}, QStringLiteral("folder-customers")), "emptied")->isEmpty());
                 EXPECT_FALSE(t.value(t.client->getRecording(QStringLiteral("rec-customer"), GetRecordingSource::sync), "left")->folderId);
             }},
            {"templates: create, update, delete", [](DevBackendTest &t) {
                 CreateTemplateReq create;
                 create.name = QStringLiteral("One to one");
                 create.context = QStringLiteral("Wins, worries, next steps.");
                 auto made = t.value(t.client->createTemplate(create), "create");
                 // The id of a template is optional in the answer's type, so it is checked before
                 // the lines below take it out.
                 ASSERT_TRUE(made && made->id);
                 UpdateTemplateReq update;
                 update.id = *made->id;
                 update.name = QStringLiteral("1:1");
                 ASSERT_TRUE(t.value(t.client->updateTemplate(update), "update"));
                 auto templates = t.value(t.client->fetchTemplates(), "list");
                 // The new template comes last in the list and keeps that place when renamed.
                 // After its deletion the three seeded ones are left.
                 EXPECT_EQ(templates->last().name, QStringLiteral("1:1"));
                 EXPECT_TRUE(t.value(t.client->deleteTemplate(*made->id), "delete"));
                 EXPECT_EQ(t.value(t.client->fetchTemplates(), "list")->size(), 3);
             }},
            {"account PUT: name, banner dismissed, a calendar switched on", [](DevBackendTest &t) {
                 UpdateProfileRequest update;
                 update.name = QStringLiteral("Sam S.");
                 // Dismissing names the banner by its id. The reload must then have no
                 // announcement, though the read test finds one in the seed.
                 update.discardBanner = QStringLiteral("announcement-templates");
                 update.enableCalendarId = QStringLiteral("cal-team");
                 update.openaiToken = QStringLiteral("sk-secret-1234");
                 ASSERT_TRUE(t.value(t.client->updateUserProfile(update), "put"));
                 auto user = t.value(t.client->fetchUserProfile(), "reload");
                 EXPECT_EQ(user->name, QStringLiteral("Sam S."));
                 EXPECT_FALSE(user->announcement);
                 const QDateTime now = QDateTime::currentDateTimeUtc();
                 // The calendar in second place starts switched off, as the read test checks, so a
                 // true here comes from this change.
                 EXPECT_TRUE(t.value(t.client->fetchUserCalendars(false, now), "calendars")->at(1).isEnabled);
                 // The key is not kept, only its hint.
                 EXPECT_FALSE(t.backend.store().document(QStringLiteral("connector"), QStringLiteral("conn-openai"))->value(QStringLiteral("keyHint")).toString().contains(QStringLiteral("secret")));
             }},
            {"prep note of a seeded event, and of one we do not know", [](DevBackendTest &t) {
                 EXPECT_EQ(t.value(t.client->updateCalendarEventNote(QStringLiteral("evt-later"), QStringLiteral("Bring the scorecards")), "known"), true);
                 // An event the backend does not know gives the answer false, not a failed
                 // request, so value is used and not failureCode.
                 EXPECT_EQ(t.value(t.client->updateCalendarEventNote(QStringLiteral("evt-nobody"), QStringLiteral("x")), "unknown"), false);
                 const QDateTime now = QDateTime::currentDateTimeUtc();
                 // Copied, not held by reference: the calendars are a temporary that is gone at
                 // the end of this statement. The range is the coming day, so the event must lie
                 // within it.
                 const auto events = t.value(t.client->fetchUserCalendars(true, now, now.addDays(1)), "calendars")->first().events;
                 EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const CalendarRes::EventRes &e) {
                     return e.id == QStringLiteral("evt-later") && e.prepNote == QStringLiteral("Bring the scorecards");
                 }));
             }},
            {"calendar sync keeps the device's events in Home", [](DevBackendTest &t) {
                 SyncEventsReq::AppleEvent event;
                 event.id = QStringLiteral("apple-1");
                 event.title = QStringLiteral("Dentist");
                 event.calendarId = QStringLiteral("local");
                 event.calendarName = QStringLiteral("Home");
                 // Starts two hours (7200 s) from now and lasts half an hour (1800 s), so it lies
                 // ahead whenever the test runs.
                 event.startTime = QDateTime::currentDateTimeUtc().addSecs(7200);
                 event.endTime = event.startTime.addSecs(1800);
                 event.timezone = QStringLiteral("UTC");
                 SyncEventsReq body;
                 body.appleEvents = QList<SyncEventsReq::AppleEvent>{event};
                 auto calendars = t.value(t.client->syncLocalEvents(body), "sync");
                 ASSERT_TRUE(calendars);
                 // The answer to the sync is itself the list of calendars, so no second read is
                 // needed. Home is the third one, and only the event just sent is expected in it.
                 EXPECT_EQ(calendars->at(2).events.size(), 1);
             }},
            {"chat renamed, a message deleted, feedback given, the chat deleted", [](DevBackendTest &t) {
                 ASSERT_TRUE(t.value(t.client->updateChat(QStringLiteral("chat-week"), UpdateChatReq{QStringLiteral("The week"), std::nullopt}), "rename"));
                 // The feedback goes to the second message and the deletion to the first, so the
                 // message that was rated is the one that stays.
                 EXPECT_TRUE(t.value(t.client->sendMessageFeedback(QStringLiteral("chat-week"), QStringLiteral("msg-week-2"), MessageFeedbackReq{QStringLiteral("like")}), "feedback"));
                 EXPECT_TRUE(t.value(t.client->deleteChatMessage(QStringLiteral("chat-week"), QStringLiteral("msg-week-1")), "message"));
                 auto chat = t.value(t.client->fetchChat(QStringLiteral("chat-week")), "reload");
                 EXPECT_EQ(chat->title, QStringLiteral("The week"));
                 EXPECT_EQ(chat->messages.size(), 1);
                 EXPECT_TRUE(t.value(t.client->deleteChat(QStringLiteral("chat-week")), "delete"));
                 // The deletion leaves two of the three seeded chats, which shows that this case
                 // runs after none that adds one.
                 EXPECT_EQ(t.value(t.client->fetchChats(), "list")->size(), 2);
             }},
            {"a recording chat's mode", [](DevBackendTest &t) {
                 ASSERT_TRUE(t.value(t.client->updateRecordingChat(QStringLiteral("rec-design"), UpdateRecordingChatReq{QStringLiteral("sales")}), "mode"));
                 // The mode is read back from the recording's chat, as the answer to the change is
                 // only checked for having arrived.
                 EXPECT_EQ(t.value(t.client->fetchRecordingChat(QStringLiteral("rec-design")), "reload")->selectedMode->id, QStringLiteral("sales"));
             }},
            {"account: an address change applied by its code, not by a wrong one", [](DevBackendTest &t) {
                 UpdateProfileRequest change;
                 change.email = QStringLiteral("sam@new.example");
                 // The request succeeds but changes nothing yet: the new address waits for its
                 // code.
                 ASSERT_TRUE(t.value(t.client->updateUserProfile(change), "address"));
                 // The waiting change is kept as one setting whose two parts are split by a space,
                 // the second being the code. The test takes the code from the store, having no
                 // mailbox to read it from.
                 const QStringList pending = t.backend.store().setting(QStringLiteral("email_change")).split(u' ');
                 ASSERT_EQ(pending.size(), 2);
                 UpdateProfileRequest wrong;
                 // Picks a code that is certain to be wrong: the second one is used when the first
                 // happens to be the real code.
                 wrong.emailAuthCode = QStringLiteral("000000") == pending.at(1) ? QStringLiteral("111111") : QStringLiteral("000000");
                 EXPECT_NE(t.failureCode(t.client->updateUserProfile(wrong)), 0);
                 // A wrong code must leave the old address in place, and must not use up the
                 // waiting change either, since the right code still works below.
                 EXPECT_EQ(t.value(t.client->fetchUserProfile(), "unchanged")->email, QStringLiteral("sam@example.com"));
                 UpdateProfileRequest right;
                 right.emailAuthCode = pending.at(1);
                 EXPECT_EQ(t.value(t.client->updateUserProfile(right), "code")->email, QStringLiteral("sam@new.example"));
                 EXPECT_NE(t.failureCode(t.client->updateUserProfile(right)), 0) << "a code is good once";
             }},
            {"teams: rename, a role changed, a member removed", [](DevBackendTest &t) {
                 UpdateTeamReq rename;
                 rename.name = QStringLiteral("Product & Design");
                 ASSERT_TRUE(t.value(t.client->updateTeam(QStringLiteral("team-product"), rename), "rename"));
                 ASSERT_TRUE(t.value(t.client->updateTeamMemberRole(QStringLiteral("team-product"), QStringLiteral("user-lee"), UpdateRoleReq{QStringLiteral("admin")}), "role"));
                 EXPECT_TRUE(t.value(t.client->removeTeamMember(QStringLiteral("team-product"), QStringLiteral("user-priya")), "remove"));
                 auto members = t.value(t.client->fetchTeamMembers(QStringLiteral("team-product")), "members");
                 // Three of the four members remain. The last of them must be the one whose role
                 // was changed, so the order of the members counts here.
                 ASSERT_EQ(members->size(), 3);
                 EXPECT_EQ(members->last().role, QStringLiteral("admin"));
                 EXPECT_EQ(t.value(t.client->fetchTeam(QStringLiteral("team-product")), "team")->name, QStringLiteral("Product & Design"));
                 // A plain member changes nothing of the company team.
                 EXPECT_EQ(t.failureCode(t.client->updateTeam(QStringLiteral("team-company"), rename)), 1005);
                 auto created = t.value(t.client->createTeam(CreateTeamReq{QStringLiteral("Guild")}), "create");
                 ASSERT_TRUE(created);
                 // A new team starts without folders, so the one made here is the only one
                 // expected. Only its name is given; the other fields stay empty.
                 EXPECT_TRUE(t.value(t.client->createTeamFolder(created->id, CreateFolderReq{QStringLiteral("Shared"), {}, {}, {}, {}}), "team folder"));
                 EXPECT_EQ(t.value(t.client->fetchTeamFolders(created->id), "team folders")->size(), 1);
                 // The team still holds its folder when it is deleted, and the deletion must
                 // succeed all the same.
                 EXPECT_TRUE(t.value(t.client->deleteTeam(created->id), "delete"));
             }},
            {"workspace: rename, a seat added and removed", [](DevBackendTest &t) {
                 UpdateWorkspaceReq rename;
                 rename.name = QStringLiteral("Sam's space");
                 ASSERT_TRUE(t.value(t.client->updateWorkspace(QStringLiteral("workspace-sam"), rename), "rename"));
                 auto seat = t.value(t.client->addWorkspaceSeat(QStringLiteral("workspace-sam"), AddWorkspaceSeatReq{QStringLiteral("lee@example.com")}), "seat");
                 ASSERT_TRUE(seat);
                 // The seed has one seat, the new one makes two. The id in the seat's answer is
                 // needed to remove it again.
                 EXPECT_EQ(t.value(t.client->fetchWorkspace(QStringLiteral("workspace-sam")), "reload")->seats.size(), 2);
                 EXPECT_TRUE(t.value(t.client->removeWorkspaceSeat(QStringLiteral("workspace-sam"), seat->id), "remove"));
                 // Read after the seat has come and gone, so the new name must have outlasted both
                 // changes.
                 EXPECT_EQ(t.value(t.client->fetchWorkspace(QStringLiteral("workspace-sam")), "reload")->name, QStringLiteral("Sam's space"));
             }},
            {"connectors: auto export, a feature removed, a refresh", [](DevBackendTest &t) {
                 ASSERT_TRUE(t.value(t.client->updateConnector(QStringLiteral("conn-google"), UpdateConnectorRequest::autoExport(IntegrationProvider::google_docs, true)), "update"));
                 ASSERT_TRUE(t.value(t.client->removeConnectorFeature(QStringLiteral("conn-google"), IntegrationProvider::google_tasks), "remove"));
                 // The refresh answers with the whole list of connectors, so this one read shows
                 // both changes made above.
                 auto connectors = t.value(t.client->refreshConnector(QStringLiteral("conn-google")), "refresh");
                 ASSERT_TRUE(connectors);
                 for (const Connector &connector : connectors->connectors) {
                     if (connector.id != QStringLiteral("conn-google"))
                         continue;
                     EXPECT_EQ(connector.features.count(QStringLiteral("google_tasks")), 0u);
                     // The feature that was not removed must still be there with its new setting;
                     // at throws if it is missing.
                     EXPECT_EQ(connector.features.at(QStringLiteral("google_docs")).autoExport, true);
                 }
                 // With no feature named, the whole connector goes, so the eight seeded ones
                 // become seven.
                 ASSERT_TRUE(t.value(t.client->removeConnectorFeature(QStringLiteral("conn-linear"), std::nullopt), "disconnect"));
                 EXPECT_EQ(t.value(t.client->fetchConnectors(), "reload")->connectors.size(), 7);
                 // A key is saved under its service's name and kept as its hint only.
                 auto keyed = t.value(t.client->updateConnector(QStringLiteral("mistral"),
                                                                UpdateConnectorRequest::settingsChange([](auto &change) {
                                                                    change.key = QStringLiteral("ms-0123456789abcdefWXYZ");
                                                                })),
                                      "key");
                 ASSERT_TRUE(keyed);
                 // Without this flag the loop would pass even if the new connector were not in the
                 // list at all.
                 bool found = false;
                 for (const Connector &connector : keyed->connectors) {
                     if (connector.provider != QStringLiteral("mistral"))
                         continue;
                     found = true;
                     // The hint is an ellipsis and the last four characters of the key, enough to
                     // recognise it by.
                     EXPECT_EQ(connector.keyHint, QStringLiteral("…WXYZ"));
                     // Searches the whole encoded connector for the middle of the key, so that it
                     // cannot come back in some other field.
                     EXPECT_FALSE(QJsonDocument(connector.encode().toObject()).toJson().contains("0123456789abcdef"));
                 }
                 EXPECT_TRUE(found);
             }},
            {"slack share", [](DevBackendTest &t) {
                 // Only the answer is checked; unlike its neighbours, this case reads nothing
                 // back.
                 EXPECT_TRUE(t.value(t.client->shareToSlack(QStringLiteral("rec-design"), SlackShareTarget::channel({QStringLiteral("C-product"), QStringLiteral("product")})), "share"));
             }},
            {"diarisation keeps the speakers", [recordingOf](DevBackendTest &t) {
                 SubmitDiarizationRequest body;
                 // One speaker is sent, and the reload must show it first in the transcript. The
                 // recording's transcript reanalysis from an earlier case is over by now.
                 body.speakers = {{QStringLiteral("s1"), QStringLiteral("Jordan")}};
                 ASSERT_TRUE(t.value(t.client->submitDiarization(QStringLiteral("rec-interview"), body), "diarisation"));
                 EXPECT_EQ(recordingOf(t, "rec-interview")->transcript->speakers->first().name, QStringLiteral("Jordan"));
             }},
            {"the token refreshed: the old one is refused", [](DevBackendTest &t) {
                 // Kept as a copy before the refresh, so that the new token can be compared with
                 // it.
                 const QString old = t.backend.accessToken();
                 auto credentials = t.value(t.client->refreshToken(RefreshTokenRequest{t.backend.refreshToken()}), "refresh");
                 ASSERT_TRUE(credentials);
                 EXPECT_NE(credentials->accessToken.token, old);
                 // The client goes on using the token it has until it is handed another, so it
                 // gets the new one before the next request.
                 t.client->updateToken(credentials->accessToken);
                 EXPECT_TRUE(t.value(t.client->fetchUserProfile(), "with the new token"));
                 // A refresh token the backend did not give out is refused with 2001, a code of
                 // its own beside those for missing items and rights.
                 EXPECT_EQ(t.failureCode(t.client->refreshToken(RefreshTokenRequest{QStringLiteral("guess")})), 2001);
             }},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.changeAndReload(*this);
    }
}

TEST_F(DevBackendTest, signInAnswersTheSampleUserOnlyWithItsPassword)
{
    ASSERT_TRUE(opened);
    Anonymous::Client anonymous;
    // The password is asked of the backend, so the test holds no copy of it that could fall out of
    // step.
    auto signedIn = value(anonymous.signin({QStringLiteral("sam@example.com"), backend.password()}), "sign-in");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->user.email, QStringLiteral("sam@example.com"));
    // The same address with another password gets 1002, so it is the password that decides.
    EXPECT_EQ(failureCode(anonymous.signin({QStringLiteral("sam@example.com"), QStringLiteral("password")})), 1002);
    // Any text will do as the token here: the development backend signs in its sample user without
    // asking Google.
    EXPECT_TRUE(value(anonymous.googleSignin({std::nullopt, std::nullopt, QStringLiteral("id-token"), std::nullopt}), "google"));
    // Only the request for the link is tried; the link itself is not followed.
    EXPECT_TRUE(value(anonymous.requestEmailSignIn({QStringLiteral("sam@example.com")}), "e-mail link"));
}
