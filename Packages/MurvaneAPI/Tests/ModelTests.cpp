// Decoding and encoding rules of the backend's models: the user and its settings, integrations,
// languages, recordings with their progress and list entries, and the request bodies.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Builds a user's JSON from raw pieces. `extra` is placed straight after the settings value, so it
// has to bring its own leading comma, as in ,"imageURL":42; the empty default adds nothing. The
// pieces are not checked, which lets a case pass a settings value of the wrong type.
QByteArray userWith(const QByteArray &profile, const QByteArray &settings, const QByteArray &extra = {})
{
    return R"({"id":"u","name":"N","email":"e@x","joined":"2024-01-01T00:00:00Z","profile":)" + profile
            + R"(,"settings":)" + settings + extra + "}";
}

// Settings decode even when members are missing, null, of the wrong type or of an unknown value:
// each such member takes its default or stays empty, and the rest is still read.
TEST(UserModelTest, settingsFallBackInsteadOfFailing)
{
    const MurvaneUser::Settings empty = json::decode<MurvaneUser::Settings>("{}");
    EXPECT_EQ(empty.audioRecordingRetention, AudioRetention::sevenDays);
    EXPECT_FALSE(empty.summaryLength);
    EXPECT_EQ(empty.transcriptionEngine, ServerTranscriptionEngine::local);
    EXPECT_FALSE(empty.summaryEmail);
    EXPECT_EQ(empty.participantsEmail, ParticipantsEmail::off);
    EXPECT_TRUE(empty.recapsEnabled);
    EXPECT_FALSE(empty.connectors);

    // The current key "participantsEmail" wins over the retired pair: the first row gives internal
    // although "participantsSummaryEmail" is false. Without it, a true "participantsSummaryEmail"
    // gives internal for the exact scope "internal" and everyone for another or missing scope, so
    // "Internal" widens to everyone. A null current key together with the text "yes" instead of a
    // boolean ends at off.
    const struct
    {
        const char *json;
        ParticipantsEmail expected;
    } participants[] = {
            {R"({"participantsEmail":"internal","participantsSummaryEmail":false})", ParticipantsEmail::internal},
            {R"({"participantsSummaryEmail":true,"autoShareScope":"internal"})", ParticipantsEmail::internal},
            {R"({"participantsSummaryEmail":true,"autoShareScope":"Internal"})", ParticipantsEmail::everyone},
            {R"({"participantsSummaryEmail":true})", ParticipantsEmail::everyone},
            {R"({"participantsEmail":"off"})", ParticipantsEmail::off},
            {R"({"participantsEmail":null,"participantsSummaryEmail":"yes"})", ParticipantsEmail::off},
            {R"({"participantsEmail":"everyone"})", ParticipantsEmail::everyone},
    };
    for (const auto &c : participants)
        EXPECT_EQ(json::decode<MurvaneUser::Settings>(c.json).participantsEmail, c.expected) << c.json;

    // Each member here is slightly wrong. "3_days" is not the raw value "3_day", so retention
    // falls back to seven days, and a null "recapsEnabled" keeps the default true. Lists are taken
    // whole or not at all: the 1 among the disabled calendars and the connector without a provider
    // each empty their complete list.
    const auto odd = json::decode<MurvaneUser::Settings>(
            R"({"audioRecordingRetention":"3_days","recapsEnabled":null,"disabledCalendars":["a",1],
            "connectors":[{"id":"c","provider":"google"},{"id":"d"}],"summaryLength":"LONG","transcriptionEngine":5})");
    EXPECT_EQ(odd.audioRecordingRetention, AudioRetention::sevenDays);
    EXPECT_TRUE(odd.recapsEnabled);
    EXPECT_FALSE(odd.disabledCalendars);
    EXPECT_FALSE(odd.connectors);
    EXPECT_FALSE(odd.summaryLength);
    // The counterpart of the "3_days" case: with the exact raw value the same member is read, so
    // the seven days above came from the fallback.
    EXPECT_EQ(json::decode<MurvaneUser::Settings>(R"({"audioRecordingRetention":"3_day","recapsEnabled":false})")
                      .audioRecordingRetention,
              AudioRetention::threeDays);

    // A value derived from the retired keys is written under the current key only.
    const QJsonObject written
            = json::decode<MurvaneUser::Settings>(R"({"participantsSummaryEmail":true})").encode().toObject();
    // The input had no scope, so the derived value is everyone. Decoding the written form again
    // takes the current key and no longer depends on the retired ones.
    EXPECT_EQ(written.value("participantsEmail").toString(), QStringLiteral("everyone"));
    EXPECT_FALSE(written.contains("participantsSummaryEmail"));
    EXPECT_FALSE(written.contains("autoShareScope"));
}

// Separates the members that reject a whole user from those that are dropped quietly. Changing a
// member from one group to the other decides whether a stored or received user can be read at all.
TEST(UserModelTest, whatMakesAUserUnreadable)
{
    // The role key must be there: null is accepted, a missing key or the unknown "owner" is not.
    // An unknown occupation, a numeric image URL and a numeric button URL are tolerated. Settings
    // may be empty but must be an object, and "joined" must be present and without fractional
    // seconds, so "00:00:00.5Z" fails.
    const struct
    {
        QByteArray json;
        bool decodes;
    } cases[] = {
            {userWith(R"({"role":"user"})", "{}"), true},
            {userWith(R"({"role":null,"occupation":"astronaut"})", "{}"), true},
            {userWith(R"({"occupation":"sales"})", "{}"), false},
            {userWith(R"({"role":"owner"})", "{}"), false},
            {userWith(R"({"role":"user"})", "[]"), false},
            {userWith(R"({"role":"user"})", "{}", R"(,"imageURL":42,"announcement":{"buttonUrl":5})"), true},
            {R"({"id":"u","name":"N","email":"e@x","joined":"2024-01-01T00:00:00.5Z","profile":{"role":"user"},"settings":{}})",
             false},
            {R"({"id":"u","name":"N","email":"e@x","profile":{"role":"user"},"settings":{}})", false},
    };
    // The failing rows must throw json::DecodingError; another exception type fails the test as
    // well.
    for (const auto &c : cases) {
        if (c.decodes)
            EXPECT_NO_THROW(json::decode<MurvaneUser>(c.json)) << c.json.toStdString();
        else
            EXPECT_THROW(json::decode<MurvaneUser>(c.json), json::DecodingError) << c.json.toStdString();
    }
    // Shows what the tolerated members turn into: the unknown occupation becomes other, the
    // numeric image URL becomes empty, and an empty announcement object still counts as an
    // announcement, just one without an id.
    const MurvaneUser lenient = json::decode<MurvaneUser>(
            userWith(R"({"role":null,"occupation":"astronaut"})", "{}", R"(,"imageURL":42,"announcement":{})"));
    EXPECT_FALSE(lenient.profile.role);
    EXPECT_EQ(lenient.profile.occupation, Occupation::other);
    EXPECT_FALSE(lenient.imageURL);
    // The announcement is dereferenced on the next line, so the test has to stop here if it is
    // missing.
    ASSERT_TRUE(lenient.announcement);
    EXPECT_FALSE(lenient.announcement->id);
}

// A profile without the role key does not decode, so the encoder has to write the empty role as
// null. If it left the key out as an absent member, the second decode would throw and the saved
// user would be lost.
TEST(UserModelTest, userWithoutRoleSurvivesTheCredentialStore)
{
    const MurvaneUser user = json::decode<MurvaneUser>(userWith(R"({"role":null})", "{}"));
    const MurvaneUser again = json::decode<MurvaneUser>(json::toBytes(user.encode()));
    EXPECT_EQ(again, user);
    const MurvaneUser mock = MurvaneUser::mockUser();
    EXPECT_EQ(json::decode<MurvaneUser>(json::toBytes(mock.encode())), mock);
}

// fromRaw() takes the exact raw value, without folding case or swapping separators: "Google_drive"
// and "google-drive" both give nothing. The fallbacks seen in the settings are added by the
// decoders that call it.
TEST(UserModelTest, enumerationsAreStrictOnTheirOwn)
{
    EXPECT_EQ(fromRaw<AudioRetention>("14_day"), AudioRetention::forteenDays);
    EXPECT_FALSE(fromRaw<IntegrationProvider>("Google_drive"));
    EXPECT_FALSE(fromRaw<IntegrationProvider>("google-drive"));
    // The raw value of an enumerator can differ from its name: off is written as "none".
    EXPECT_EQ(rawValue(ParticipantsEmail::off), QStringLiteral("none"));
    // The two counts are a tripwire for a changed provider list: a new provider alters the 24, and
    // the 15 too if it is also an export destination.
    EXPECT_EQ(allCases<IntegrationProvider>().size(), 24);
    EXPECT_EQ(exportDestinations().size(), 15);
    EXPECT_EQ(connectorProvider(IntegrationProvider::claude), QStringLiteral("anthropic"));
    // A provider without a connector name gives an empty optional, so callers have to check the
    // result before using it.
    EXPECT_FALSE(connectorProvider(IntegrationProvider::obsidian));
    // One visible symbol made of four code points, the third being a zero-width joiner. Dropping
    // the joiner would draw separate pictures, hence the comparison of the full string.
    EXPECT_EQ(emoji(Occupation::design), QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F3A4"));
    // Local retention keeps the audio from being uploaded.
    EXPECT_FALSE(shouldUploadAudio(AudioRetention::local));
}

// The request is a partial update: a field that was not assigned is missing from the body instead
// of being sent as null.
TEST(UserModelTest, updateProfileRequestNamesSetFieldsOnly)
{
    UpdateProfileRequest none;
    EXPECT_EQ(json::toBytes(none.encode()), QByteArray("{}"));
    EXPECT_EQ(none.listUpdatedFields(), QStringLiteral("UpdateProfileRequest - Updated fields: []"));
    UpdateProfileRequest secret;
    // A field counts as set because it was assigned, not because of its value. The null string
    // here and the false below are both listed as updated fields.
    secret.webhookSecret = QString();
    secret.summaryEmail = false;
    secret.openaiToken = QStringLiteral("sk-very-secret");
    const QString description = secret.listUpdatedFields();
    EXPECT_TRUE(description.contains("webhookSecret") && description.contains("summaryEmail")
                && description.contains("openaiToken"));
    // The description is built from field names, so the token's value must not show up in it.
    // Adding values to listUpdatedFields() would break this.
    EXPECT_FALSE(description.contains("sk-very-secret"));
    UpdateProfileRequest device;
    device.deviceToken = QStringLiteral("d");
    EXPECT_EQ(json::toBytes(device.encode()), QByteArray(R"({"deviceToken":"d"})"));
    // The same type also decodes, turning the raw texts back into their enumerators.
    const UpdateProfileRequest decoded = UpdateProfileRequest::decode(
            json::Decoder(QJsonObject{{"webhookFormat", "json"}, {"occupation", "sales"}}));
    EXPECT_EQ(decoded.webhookFormat, WebhookFormat::json);
    EXPECT_EQ(decoded.occupation, Occupation::sales);
}

// The container has to be an object, but a broken entry inside it does not fail the others.
// Depending on the member, the damage empties the entry, empties its content or falls back to a
// default.
TEST(IntegrationsTest, entriesAreLenientContentsStrict)
{
    using S = MurvaneUser::Settings;
    EXPECT_EQ(json::toBytes(json::decode<S::Integrations>("{}").encode()), QByteArray("{}"));
    EXPECT_THROW(json::decode<S::Integrations>("[]"), json::DecodingError);
    // One document holds a different defect per entry, so the checks below also show that the
    // defects do not affect each other.
    const auto in = json::decode<S::Integrations>(R"({
        "slack":"nope",
        "notion":{"active":"true","content":{"autoExport":true}},
        "openai":{"active":true,"content":{}},
        "google":{"active":true,"content":7},
        "webhook":{"url":"https://hook.test","sendAudio":true,"sendTranscript":false,"sendSummary":true,"format":null},
        "atlassianJira":{"active":true,"content":{"projects":[{"id":"P"}]}},
        "linear":{"active":true,"content":{"teams":{"t":1}}}
    })");
    // An entry that is not an object is dropped as a whole.
    EXPECT_FALSE(in.slack);
    ASSERT_TRUE(in.notion);
    // The text "true" is not a boolean, so "active" becomes false, while the valid content beside
    // it is kept.
    EXPECT_FALSE(in.notion->active);
    EXPECT_EQ(in.notion->content->autoExport, true);
    EXPECT_TRUE(in.openai->active);
    // An empty content object is treated as no content here, yet the entry stays active. The
    // google entry next to it behaves differently: its content is present although the JSON holds
    // a 7.
    EXPECT_FALSE(in.openai->content);
    EXPECT_TRUE(in.google->content);
    ASSERT_TRUE(in.webhook);
    // A null format leaves the webhook in place without a format. An unknown format is handled
    // differently, see the "xml" case below.
    EXPECT_FALSE(in.webhook->format);
    ASSERT_TRUE(in.atlassianJira->content);
    // The project has just an id, so its name is filled with a placeholder text and its issue
    // types are an empty list.
    EXPECT_EQ(in.atlassianJira->content->projects->first().name, QStringLiteral("default_name"));
    EXPECT_TRUE(in.atlassianJira->content->projects->first().issueTypes.isEmpty());
    // "teams" is an object where another shape is expected, so the content is dropped and the
    // entry itself survives.
    EXPECT_TRUE(in.linear && !in.linear->content);
    // The unknown format "xml" discards the complete webhook, including its valid URL and flags.
    EXPECT_FALSE(
            json::decode<S::Integrations>(
                    R"({"webhook":{"url":"https://h","sendAudio":true,"sendTranscript":true,"sendSummary":true,"format":"xml"}})")
                    .webhook);
    EXPECT_EQ(json::toBytes(S::OAuth2Integration<S::EmptyContent>{}.encode()), QByteArray(R"({"active":false})"));
    // Missing members of an issue get placeholder texts on decoding, and encoding writes them out
    // like real values. QJsonObject keeps its keys sorted, which is why "description" comes before
    // "id" in the expected bytes.
    const JiraIssue issue = json::decode<JiraIssue>("{}");
    EXPECT_EQ(json::toBytes(issue.encode()),
              QByteArray(R"({"description":"default_description","id":"default_id","name":"default_name"})"));
}

// The options are the listed channels plus the selected one if the list lacks it, so a selection
// made earlier can still be shown.
TEST(IntegrationsTest, slackChannelOptions)
{
    using Channel = MurvaneUser::Settings::SlackChannel;
    const QList<Channel> listed{{"a", "A"}, {"b", "B"}};
    EXPECT_EQ(Channel::options(listed, std::nullopt), listed);
    // The match is by id and the listed entry wins: the selection "b" named "renamed" neither adds
    // a row nor changes the name "B".
    EXPECT_EQ(Channel::options(listed, Channel{"b", "renamed"}), listed);
    // A selected channel that is not listed goes to the front. The extra parentheses are needed
    // because the preprocessor would otherwise split the macro's arguments at the commas inside
    // the braces.
    EXPECT_EQ(Channel::options(listed, Channel{"c", "C"}), (QList<Channel>{{"c", "C"}, {"a", "A"}, {"b", "B"}}));
    EXPECT_EQ(Channel::options({}, Channel{"c", "C"}), (QList<Channel>{{"c", "C"}}));
}

// Covers the strict lookup by raw value, the lenient lookup of language tags and the lists built
// from codes.
TEST(ApiLangTest, lookupAndLists)
{
    EXPECT_EQ(allCases<ApiLang>().size(), 46);
    EXPECT_EQ(allCases<ApiLang>().last(), ApiLang::sw);
    // One less than the full list of 46, since the unknown language is not offered for picking.
    EXPECT_EQ(pickerOptionsExcludingUnknown().size(), 45);
    EXPECT_FALSE(fromRaw<ApiLang>("EN"));
    // The lenient lookup ignores case and keeps the part before the first hyphen or underscore:
    // "zh-Hans-CN" gives zh and "pt_BR" gives pt. In "-en" that part is empty, so the result is
    // unknown, as it is for an empty text or an unlisted code.
    const struct
    {
        const char *text;
        ApiLang lang;
    } lenient[] = {{"EN", ApiLang::en},         {"pt_BR", ApiLang::pt},        {"pt-BR", ApiLang::pt},
                   {"zh-Hans-CN", ApiLang::zh}, {"unknown", ApiLang::unknown}, {"", ApiLang::unknown},
                   {"xyz", ApiLang::unknown},   {"-en", ApiLang::unknown}};
    for (const auto &c : lenient)
        EXPECT_EQ(apiLangFromRawString(c.text), c.lang) << c.text;
    // A null string means no language was given and yields an empty optional. A text that names no
    // listed language yields unknown instead, so callers can tell the two apart.
    EXPECT_FALSE(asApiLang(QString()));
    EXPECT_EQ(asApiLang(QStringLiteral("xx")), ApiLang::unknown);
    EXPECT_EQ(decodeEnum<ApiLang>(json::Decoder(QJsonValue("DE"))), ApiLang::de);
    // Decoding is lenient about the text but not about the type: "DE" is read as de, a number
    // throws.
    EXPECT_THROW(decodeEnum<ApiLang>(json::Decoder(QJsonValue(5))), json::DecodingError);
    // The result follows the order of the enumeration, not of the argument: fr was passed first
    // and comes out second. The code "xx" has no language and is left out instead of becoming
    // another unknown.
    EXPECT_EQ(supportedByCodes({"fr", "unknown", "xx"}), (QList<ApiLang>{ApiLang::unknown, ApiLang::fr}));
    EXPECT_EQ(supportedByAppleEngine({"de", "en"}), (QList<ApiLang>{ApiLang::en, ApiLang::de}));
    // Unlike the list above, this one does not pass unknown on.
    EXPECT_TRUE(supportedByAppleEngine({"unknown"}).isEmpty());
    EXPECT_EQ(emoji(ApiLang::cy), QStringLiteral("\U0001F3F4"));
    EXPECT_EQ(title(ApiLang::eu), QStringLiteral("Basque"));
}

// A recording whose three stages are all completed. As in userWith(), `extra` must start with a
// comma, because it follows the progress object directly.
QByteArray recordingWith(const QByteArray &extra)
{
    return R"({"id":"r","version":1,"time":"2025-03-05T14:00:00Z","progress":{"recording":{"status":"completed","pct":100},
        "transcript":{"status":"completed","pct":100},"summary":{"status":"completed","pct":100}})"
            + extra + "}";
}

// The recording is forgiving inside its notes, transcript, summary and calendar, but a part of the
// wrong shape still fails the whole recording.
TEST(RecordingModelTest, leniencyLivesInsideTheDocuments)
{
    const auto recording = json::decode<MurvaneRecording>(recordingWith(R"(,
        "notes":{"blocks":[{"id":"1","kind":"note","content":{"text":"a"}},{"kind":"broken"},{"id":"3","kind":"note","content":{"text":"c"}}]},
        "transcript":{"blocks":[],"engine":"cloud","language":5,"resolvedEngine":"whisper_huge"},
        "summary":{"blocks":null,"kind":"nope","engine":"claude"},
        "calendar":{"platform":"Zoom!"},
        "source":"toaster")"));
    ASSERT_TRUE(recording.notes);
    // The middle block lacks an id and content and is skipped, while the others keep their order:
    // ids 1 and 3 remain, at positions 0 and 1.
    ASSERT_EQ(recording.notes->blocks.size(), 2);
    EXPECT_EQ(recording.notes->blocks.at(1).id, QStringLiteral("3"));
    // An unreadable engine or language leaves the member empty, whereas the resolved engine has an
    // unknown value to fall back on. The numeric language does not throw here, although
    // decodeEnum<ApiLang>() on its own does.
    EXPECT_FALSE(recording.transcript->engine);
    EXPECT_FALSE(recording.transcript->language);
    EXPECT_EQ(recording.transcript->resolvedEngine, ClientTranscriptionEngine::unknown);
    // Null blocks are read as an empty list, and an unknown kind does not keep the engine beside
    // it from being read.
    EXPECT_TRUE(recording.summary->blocks.isEmpty());
    EXPECT_FALSE(recording.summary->kind);
    EXPECT_EQ(recording.summary->engine, AIEngine::claude);
    // A calendar without a title gets an empty one. Qt compares null and empty strings as equal,
    // so this does not tell the two apart.
    EXPECT_EQ(recording.calendar->title, QString());
    EXPECT_EQ(recording.calendar->platform, MeetingPlatform::other);
    EXPECT_EQ(recording.source, AppSource::unknown);

    // Each of these pieces fails the recording by itself: blocks that are an object instead of a
    // list, a calendar or tags given as text, an audio object with just a link, and an empty
    // Notion link. The piece is streamed into the message because the loop has no trace.
    for (const QByteArray &bad :
         {QByteArray(R"(,"notes":{"blocks":{}})"), QByteArray(R"(,"calendar":"x")"),
          QByteArray(R"(,"event":{"id":"e","title":"t","vc":"Zoom","participants":[]})"), QByteArray(R"(,"tags":"a")"),
          QByteArray(R"(,"audio":{"link":"x"})"), QByteArray(R"(,"connections":{"notionLink":""})")})
        EXPECT_THROW(json::decode<MurvaneRecording>(recordingWith(bad)), json::DecodingError) << bad.toStdString();
}

// Absent members are left out of the JSON, and what is written has to decode to an equal
// recording.
TEST(RecordingModelTest, encodingLeavesOutAbsentMembers)
{
    const auto recording = json::decode<MurvaneRecording>(recordingWith(R"(,"transcript":{},"debugValues":{"k":"v"})"));
    const QJsonObject object = recording.encode().toObject();
    EXPECT_FALSE(object.contains("title"));
    EXPECT_FALSE(object.contains("tags"));
    EXPECT_EQ(object.value("transcript").toObject().value("blocks").toArray().size(), 0);
    // The round trip also covers the transcript that was an empty object, which must not come back
    // as a missing one, and the debug values.
    EXPECT_EQ(json::decode<MurvaneRecording>(json::toBytes(object)), recording);
    // Debug values take part in the comparison: changing one entry makes two recordings unequal.
    MurvaneRecording other = recording;
    other.debugValues->insert("k", "w");
    EXPECT_NE(other, recording);
    EXPECT_EQ(meetingPlatform(QStringLiteral("ZOOM")), MeetingPlatform::zoom);
    // The platform lookup ignores case but does not trim, so the trailing space leads to other.
    EXPECT_EQ(meetingPlatform(QStringLiteral("zoom ")), MeetingPlatform::other);
    EXPECT_EQ(meetingPlatform(std::nullopt), MeetingPlatform::other);
    // An unknown recording type decodes as unknown instead of throwing, so one new type does not
    // make a recording unreadable.
    EXPECT_EQ(decodeEnum<RecordingType>(json::Decoder(QJsonValue("meeting"))), RecordingType::unknown);
}

// Sets the status and percentage and leaves the error, re-analysis and other members of the stage
// at their defaults, so the cases below differ in these two values alone.
MurvaneRecording::StageState stage(MurvaneRecording::StageStatus status, qint64 pct)
{
    MurvaneRecording::StageState state;
    state.status = status;
    state.pct = pct;
    return state;
}

// Checks the two values derived from the three stages: one overall percentage and the banner to
// show.
TEST(RecordingProgressTest, overallPercentageAndBanner)
{
    using St = MurvaneRecording::StageStatus;
    using Banner = MurvaneRecording::RecordingProgress::BannerState;
    // The expected values match weights of 10, 40 and 50 for recording, transcript and summary,
    // each share rounded down by itself: 99, 99 and 99 give 9 + 39 + 49 = 97, and 100, 50 and 0
    // give 10 + 20 + 0 = 30. Full percentages stop at 99 while a stage is in flight or unknown.
    // The last row needs the stage values limited before they are weighted, as multiplying the
    // largest qint64 would overflow.
    const struct
    {
        MurvaneRecording::StageState r, t, s;
        qint64 pct;
        Banner banner;
    } cases[] = {
            {stage(St::completed, 100), stage(St::completed, 100), stage(St::completed, 100), 100, Banner::done},
            {stage(St::completed, 100), stage(St::completed, 100), stage(St::inFlight, 100), 99, Banner::analysing},
            {stage(St::completed, 100), stage(St::inFlight, 50), stage(St::notStarted, 0), 30, Banner::transcribing},
            {stage(St::inFlight, 99), stage(St::inFlight, 99), stage(St::inFlight, 99), 97, Banner::uploading},
            {stage(St::completed, 100), stage(St::skipped, 0), stage(St::completed, 100), 60, Banner::done},
            {stage(St::completed, 100), stage(St::unknown, 100), stage(St::completed, 100), 99, Banner::done},
            {stage(St::completed, 100), stage(St::failed, 0), stage(St::notStarted, 0), 10, Banner::failed},
            {stage(St::failed, 0), stage(St::notStarted, 0), stage(St::notStarted, 0), 0, Banner::uploadFailed},
            {stage(St::completed, std::numeric_limits<qint64>::max()),
             stage(St::completed, std::numeric_limits<qint64>::max()),
             stage(St::completed, std::numeric_limits<qint64>::max()), 100, Banner::done},
    };
    for (const auto &c : cases) {
        const MurvaneRecording::RecordingProgress progress{c.r, c.t, c.s};
        EXPECT_EQ(progress.pct(), c.pct);
        // The banner is not derived from the percentage: a skipped transcript with a completed
        // summary shows done at 60. An unfinished recording stage takes precedence, so three
        // stages in flight show uploading, and its failure has a banner of its own.
        EXPECT_EQ(progress.bannerState(), c.banner);
    }
    // A failed transcript does not count as an error once the summary has completed. In the table
    // above, the same failure with a summary that has not started shows the failed banner.
    MurvaneRecording::RecordingProgress transcriptFailed{stage(St::completed, 100), stage(St::failed, 0),
                                                         stage(St::completed, 100)};
    EXPECT_FALSE(transcriptFailed.hasError());
    const MurvaneRecording::RecordingProgress stopped{stage(St::completed, 100), stage(St::skipped, 0),
                                                      stage(St::completed, 100)};
    // A skipped transcript marks the pipeline as stopped early even though the summary is
    // completed and the banner says done.
    EXPECT_TRUE(stopped.pipelineStoppedEarly());
}

// Marking a re-analysis records it beside the stage's own result, so the finished summary remains
// available while the new one is made.
TEST(RecordingProgressTest, reanalysisMarking)
{
    // The submission time is taken from the clock; with a fake one in place it can be compared
    // exactly below.
    FakeClock clock;
    ScopedClock scopedClock(clock);
    using St = MurvaneRecording::StageStatus;
    MurvaneRecording::RecordingProgress progress = MurvaneRecording::RecordingProgress::allCompleted();
    // The progress starts with an earlier re-analysis that failed at 40 percent, so the checks
    // show that marking replaces its status, percentage and error instead of keeping leftovers.
    progress.summary.reanalysis
            = MurvaneRecording::ReanalysisState{St::failed, 40, MurvaneRecording::StageError{"c", "m", true}};
    const auto marked = progress.markingSummaryReanalysing();
    ASSERT_TRUE(marked.summary.reanalysis);
    EXPECT_EQ(marked.summary.reanalysis->status, St::inFlight);
    EXPECT_EQ(marked.summary.reanalysis->pct, 0);
    // The error of the earlier attempt has to go, or the new attempt would look failed from the
    // start.
    EXPECT_FALSE(marked.summary.reanalysis->error);
    EXPECT_EQ(marked.summary.reanalysis->submittedAt, clock.now());
    // The stage itself stays completed at 100. The progress counts as processing, and its banner
    // says analysing, because of the re-analysis alone.
    EXPECT_EQ(marked.summary.status, St::completed);
    EXPECT_EQ(marked.summary.pct, 100);
    EXPECT_TRUE(marked.isProcessing());
    EXPECT_EQ(marked.bannerState(), MurvaneRecording::RecordingProgress::BannerState::analysing);
    EXPECT_TRUE(progress.markingTranscriptReanalysing().isTranscriptReanalysing());
}

// Errors and re-analyses are optional parts of a stage, and a re-analysis can hold an error of its
// own. They have to survive encoding and be owned by one stage state, not shared between copies.
TEST(RecordingProgressTest, errorsAndReanalysesRoundTripAndCopyApart)
{
    using St = MurvaneRecording::StageStatus;
    // A stage with every part filled in. The stage's error and the error inside its re-analysis
    // differ in each member, so mixing them up would be noticed.
    const QByteArray full = R"({"status":"failed","pct":40,"error":{"code":"asr","message":"no speech","retryable":true},)"
                            R"("updatedAt":"2025-03-05T14:00:00Z","reanalysis":{"status":"in_flight","pct":5,)"
                            R"("error":{"code":"llm","message":"busy","retryable":false},"attemptId":"a1"}})";
    // A null member reads the same as a missing one, and neither is written back, so the "null
    // members" row encodes without those keys.
    const struct
    {
        const char *name;
        QByteArray json;
        bool hasError, hasReanalysis;
    } cases[] = {
            {"bare", R"({"status":"completed","pct":100})", false, false},
            {"null members", R"({"status":"completed","pct":100,"error":null,"reanalysis":null})", false, false},
            {"error and reanalysis", full, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = json::decode<MurvaneRecording::StageState>(c.json);
        EXPECT_EQ(bool(state.error), c.hasError);
        EXPECT_EQ(bool(state.reanalysis), c.hasReanalysis);
        const QJsonObject encoded = state.encode().toObject();
        EXPECT_EQ(encoded.contains("error"), c.hasError);
        EXPECT_EQ(encoded.contains("reanalysis"), c.hasReanalysis);
        EXPECT_EQ(json::decode<MurvaneRecording::StageState>(json::toBytes(encoded)), state);
    }
    const auto original = json::decode<MurvaneRecording::StageState>(full);
    // Compares parsed objects, so the order of the keys does not matter. Nothing may be lost or
    // added, and the update time has to be written in the same form it was read in.
    EXPECT_EQ(QJsonDocument::fromJson(full).object(), original.encode().toObject());
    EXPECT_EQ(original.error->message, QStringLiteral("no speech"));
    EXPECT_EQ(original.reanalysis->error->code, QStringLiteral("llm"));
    // The three stages carry the same error, so this checks which error is reported and not which
    // stage is preferred.
    EXPECT_EQ(MurvaneRecording::RecordingProgress({original, original, original}).primaryError(), *original.error);

    // A copy holds its own error and re-analysis: changing one leaves the other as it was.
    MurvaneRecording::StageState copy = original;
    EXPECT_EQ(copy, original);
    (*copy.reanalysis).status = St::completed;
    (*copy.error).retryable = false;
    // Both changes above went through the copy. If the copy shared its storage with the original,
    // the original would now be completed and no longer retryable.
    EXPECT_EQ(original.reanalysis->status, St::inFlight);
    EXPECT_TRUE(original.error->retryable);
    EXPECT_NE(copy, original);
    // Clearing the copy's error must not clear the original's either, and the cleared state has to
    // survive the move below.
    copy.error = std::nullopt;
    EXPECT_FALSE(copy.error);
    EXPECT_TRUE(original.error);
    MurvaneRecording::StageState moved = std::move(copy);
    EXPECT_FALSE(moved.error);
    // The moved-to state carries the changes made to the copy. `copy` is not read again after the
    // move.
    EXPECT_EQ(moved.reanalysis->status, St::completed);
}

// The percentage must be a whole number: 1.5 and the text "1" both throw. A status the code does
// not know is mapped to unknown, so a new status does not fail the stage.
TEST(RecordingProgressTest, strictDecoding)
{
    EXPECT_THROW(json::decode<MurvaneRecording::StageState>(R"({"status":"completed","pct":1.5})"),
                 json::DecodingError);
    EXPECT_THROW(json::decode<MurvaneRecording::StageState>(R"({"status":"completed","pct":"1"})"),
                 json::DecodingError);
    EXPECT_EQ(json::decode<MurvaneRecording::StageState>(R"({"status":"paused","pct":1})").status,
              MurvaneRecording::StageStatus::unknown);
}

// A list entry is stricter than a full recording: an unknown platform throws here, while a
// recording's calendar turns "Zoom!" into other.
TEST(RecordingPreviewTest, entriesAreStrict)
{
    // The text is left without its closing brace, so each case can append members and has to close
    // the object itself.
    const QByteArray base
            = R"({"id":"r","time":"2025-03-05T14:00:00Z","version":1,"duration":12.5,"progress":{"recording":{"status":"completed","pct":100},"transcript":{"status":"completed","pct":100},"summary":{"status":"completed","pct":100}})";
    const auto minimal = json::decode<RecordingPreview>(base + "}");
    EXPECT_FALSE(minimal.title);
    EXPECT_EQ(minimal.id, QStringLiteral("r"));
    EXPECT_EQ(minimal.time, QDateTime(QDate(2025, 3, 5), QTime(14, 0), Qt::UTC));
    EXPECT_EQ(minimal.version, 1);
    // A null platform is accepted as absent, although an unknown platform text is not.
    EXPECT_EQ(json::decode<RecordingPreview>(base + R"(,"visibility":"summary_only","platform":null})").visibility,
              RecordingVisibility::summaryOnly);
    for (const QByteArray &bad : {QByteArray(R"(,"platform":"Zoom"})"), QByteArray(R"(,"visibility":"public"})"),
                                  QByteArray(R"(,"topics":3.5})")})
        EXPECT_THROW(json::decode<RecordingPreview>(base + bad), json::DecodingError) << bad.toStdString();
    // An empty progress object and a missing duration are not filled with defaults.
    EXPECT_THROW(
            json::decode<RecordingPreview>(R"({"id":"r","time":"2025-03-05T14:00:00Z","version":1,"progress":{}})"),
            json::DecodingError);
}

// One entry text with the route it has to take. A false flag does not mean that the text is
// invalid: a title with an escaped quote is correct JSON, just not handled by the direct reader.
struct PreviewTextCase
{
    const char *name;
    QByteArray text;
    bool readFromText; // false: left to the parser and the decoder
};

// A list entry read straight from its text is the entry decode() reads from the parsed text;
// anything the text reader does not read exactly as the parser would is left to the decoder.
TEST(RecordingPreviewTest, plainEntriesReadFromTheirTextAsDecoded)
{
    const QByteArray stage = R"({"status":"completed","pct":100})";
    const QByteArray progress
            = R"("progress":{"recording":)" + stage + R"(,"transcript":)" + stage + R"(,"summary":)" + stage + "}";
    // Left open like the base above, so that a case can add members, close the object, or leave it
    // unclosed on purpose.
    const QByteArray base = R"({"id":"rec-1","time":"2025-03-05T14:00:00Z","version":3,"duration":1800.5,)" + progress;
    // Adds members after the required ones and closes the object. The stated return type yields a
    // real QByteArray, on which some cases call replace() to change a required value inside the
    // base.
    const auto with = [&base](const QByteArray &members) -> QByteArray { return base + "," + members + "}"; };
    // Varies the recording stage alone; the transcript and summary stages stay plain and
    // completed.
    const auto withProgress = [&](const QByteArray &recording) -> QByteArray {
        return R"({"id":"r","time":"2025-03-05T14:00:00Z","version":1,"duration":1,"progress":{"recording":)"
                + recording + R"(,"transcript":)" + stage + R"(,"summary":)" + stage + "}}";
    };
    // Rows 1 and 9 are used again by index after the loop, so insert new rows after them or adjust
    // the indexes. 12345678901234567 lies above 2^53, so both routes must round it to the same
    // double, and 2147483648 is one above the largest 32-bit int. The malformed texts cover a
    // missing continuation byte, an overlong slash, the surrogate U+D800 and the noncharacter
    // U+FFFE. Members the entry does not use are checked too: 1e400 in "x" is enough to refuse the
    // text.
    const PreviewTextCase cases[] = {
            {"required members only", base + "}", true},
            {"every member",
             with(R"("tags":["customer","q1"],"title":"Weekly sync","preview":"Notes","topics":4,"tasks":0,)"
                  R"("lang":"en","platform":"zoom","participants":7,"folderId":"f-1","starred":true,)"
                  R"("visibility":"team","teamId":"t-1","owner":"u-1","source":"macos")"),
             true},
            {"every optional member null",
             with(R"("tags":null,"title":null,"preview":null,"topics":null,"tasks":null,"lang":null,)"
                  R"("platform":null,"participants":null,"folderId":null,"starred":null,"visibility":null,)"
                  R"("teamId":null,"owner":null,"source":null)"),
             true},
            {"an empty tag list and starred false", with(R"("tags":[],"starred":false)"), true},
            {"members of other entries, nested and with simple escapes",
             with(R"("meta":{"a":[1,-2.5e3,{"b":"]\",[\\\n"}],"c":null,"d":true},"x":[],"y":{})"), true},
            {"white space everywhere",
             " {\n \"id\" : \"r\" ,\t\"time\":\"2025-03-05T16:00:00+02:00\",\r\n\"version\" : 1 , \"duration\" : 2 , "
                     + progress + " , \"tags\" : [ \"a\" , \"b\" ] } \n",
             true},
            {"texts beyond ASCII",
             with("\"title\":\"R\xc3\xa9union \xe2\x82\xac \xf0\x9f\x98\x80\",\"preview\":\"\xe4\xb8\xad\""), true},
            {"numbers in other forms",
             R"({"id":"r","time":"2025-03-05T14:00:00Z","version":3.0,"duration":-2.5E-1,)" + progress
                     + R"(,"topics":1e1,"tasks":-0,"participants":12})",
             true},
            {"a whole number of 17 digits as a duration",
             with(R"("duration2":1,"title":"t")").replace("\"duration\":1800.5", "\"duration\":12345678901234567"),
             true},
            {"unknown stage status and source", withProgress(R"({"status":"paused","pct":5,"updatedAt":null})"), true},
            {"a stage's update time",
             withProgress(R"({"status":"in_flight","pct":5,"updatedAt":"2025-03-05T14:01:00Z"})"), true},
            {"source unknown to this version", with(R"("source":"tv")"), true},
            {"an escape in a text", with(R"("title":"a \"quoted\" title")"), false},
            {"a \\u escape in another member", with(R"("x":"\u00e9")"), false},
            {"a member given twice", with(R"("title":"a","title":"b")"), false},
            {"a stage error", withProgress(R"({"status":"failed","pct":0,"error":{"code":"x","message":"m"}})"), false},
            {"a stage re-analysis",
             withProgress(R"({"status":"completed","pct":100,"reanalysis":{"status":"in_flight"}})"), false},
            {"a stage without its percentage", withProgress(R"({"status":"completed"})"), false},
            {"a missing duration", R"({"id":"r","time":"2025-03-05T14:00:00Z","version":1,)" + progress + "}", false},
            {"a fraction where a count belongs", with(R"("topics":3.5)"), false},
            {"a version beyond Int", with(R"("version2":0)").replace("\"version\":3", "\"version\":2147483648"), false},
            {"a platform unknown to the table", with(R"("platform":"Zoom")"), false},
            {"a date with fractional seconds", with(R"("x":0)").replace("14:00:00Z", "14:00:00.5Z"), false},
            {"a text where a count belongs", with(R"("tasks":"3")"), false},
            {"a number where a tag belongs", with(R"("tags":["a",1])"), false},
            {"malformed UTF-8", with("\"title\":\"\xc3\x28\""), false},
            {"overlong UTF-8", with("\"title\":\"\xc0\xaf\""), false},
            {"an encoded surrogate", with("\"title\":\"\xed\xa0\x80\""), false},
            {"a noncharacter", with("\"title\":\"\xef\xbf\xbe\""), false},
            {"a raw tab in a text", with("\"title\":\"a\tb\""), false},
            {"a leading zero", with(R"("topics":01)"), false},
            {"a point without digits", with(R"("topics":1.)"), false},
            {"a number out of range", with(R"("x":1e400)"), false},
            {"a fraction that is zero", with(R"("x":0.0)"), false},
            {"text after the entry", base + "}x", false},
            {"a comma before the end", base + ",}", false},
            {"an unclosed entry", base, false},
            {"no object", R"(["rec-1"])", false},
    };
    for (const PreviewTextCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RecordingPreview> read = RecordingPreview::decodeText(c.text);
        // Stops at the first row that takes the wrong route, which also keeps the dereferences
        // after the loop from touching an empty optional.
        ASSERT_EQ(read.has_value(), c.readFromText) << c.text.toStdString();
        // A refused text has no entry to compare. It is not passed to the decoder either, because
        // some of these texts are valid there and others throw.
        if (!read)
            continue;
        const RecordingPreview decoded = json::decode<RecordingPreview>(c.text);
        // The full decoder is the reference: whatever the direct reader accepts has to give an
        // equal entry.
        EXPECT_EQ(*read, decoded) << c.text.toStdString();
    }
    // Equality of the two routes would also hold if both missed a member, so a few values are
    // checked against the text itself. The duration 1800.5 comes from the base.
    const RecordingPreview every = *RecordingPreview::decodeText(cases[1].text);
    EXPECT_EQ(every.tags, (QStringList{QStringLiteral("customer"), QStringLiteral("q1")}));
    EXPECT_EQ(every.platform, MeetingPlatform::zoom);
    EXPECT_EQ(every.source, AppSource::macos);
    EXPECT_EQ(every.duration, 1800.5);
    // Row 9 is the stage with the status "paused", which reads as unknown on this route too.
    EXPECT_EQ(RecordingPreview::decodeText(cases[9].text)->progress.recording.status,
              MurvaneRecording::StageStatus::unknown);
}

// Pins the exact bytes of the request bodies. The keys appear in sorted order because QJsonObject
// sorts them, not because of the order of the members.
TEST(RequestBodiesTest, exactKeys)
{
    // The recording's id is not part of the body, so an update without changes is an empty object.
    EXPECT_EQ(json::toBytes(UpdateRecordingRequest{QStringLiteral("id")}.encode()), QByteArray("{}"));
    UploadRecordingReq chunk;
    // The id is set to show that it stays out of the body. The other members are written even when
    // they are zero or false.
    chunk.rid = "r";
    EXPECT_EQ(json::toBytes(chunk.encode()),
              QByteArray(R"({"chunkDuration":0,"duration":0,"index":0,"isLast":false,"timestamp":0})"));
    // The list is written even when it is empty, in contrast to the optional members elsewhere.
    EXPECT_EQ(json::toBytes(DeviceSpecs{}.encode()), QByteArray(R"({"resident_models":[]})"));
    // Key styles are mixed within this one body: "audioMime" stands beside "template_id" and
    // "transcription_engine". The type was not set and is sent as general.
    CreateRecordingReq create;
    create.transcriptionEngine = ClientTranscriptionEngine::whisperBase;
    create.templateId = "t";
    create.audioMime = "audio/m4a";
    EXPECT_EQ(
            json::toBytes(create.encode()),
            QByteArray(
                    R"({"audioMime":"audio/m4a","template_id":"t","transcription_engine":"whisper_base","type":"general"})"));
    // Without Jira details or a connector, both keys are missing instead of null.
    EXPECT_EQ(json::toBytes(ExportTaskReq("asana", "t").encode()),
              QByteArray(R"({"integration":"asana","task_id":"t"})"));
    EXPECT_EQ(
            json::toBytes(
                    ExportTaskReq("jira", "t", std::make_shared<ExportTaskReq::Jira>("p", "i"), QString("c")).encode()),
            QByteArray(
                    R"({"connector":"c","integration":"jira","jira":{"issue_type_id":"i","project_id":"p"},"task_id":"t"})"));
    EXPECT_EQ(json::toBytes(Anonymous::AppleSignInRequest{"code", "uid"}.encode()),
              QByteArray(R"({"appleUserId":"uid","authCode":"code"})"));
    // The first two members are empty and leave no key behind, so the body holds the id token
    // alone.
    EXPECT_EQ(json::toBytes(Anonymous::GoogleSignInRequest{{}, {}, "id"}.encode()), QByteArray(R"({"idToken":"id"})"));
    // The quote and the backslash in the password are escaped, while the umlaut is sent as its two
    // raw UTF-8 bytes.
    EXPECT_EQ(json::toBytes(Anonymous::BasicAuthRequest{"e", "p\"\\ä"}.encode()),
              QByteArray("{\"email\":\"e\",\"password\":\"p\\\"\\\\\xc3\xa4\"}"));
}

// relabeled() takes new names by speaker id, then merges that map one speaker id to the id that
// replaces it. Empty maps leave the request equal to what it was.
TEST(RequestBodiesTest, diarizationRelabeling)
{
    SubmitDiarizationRequest request;
    request.speakers = {{"A", "a"}, {"B", "b"}};
    request.segments = {{"A", 0, 1}, {"B", 1, 2}};
    request.qualityScore = 0.5;
    EXPECT_EQ(request.relabeled({}, {}), request);
    // B is merged into A, so B's speaker entry disappears together with its new name "Bee", and A
    // is renamed to "Ay". The second segment now points to A but stays a segment of its own.
    const auto merged = request.relabeled({{"B", "Bee"}, {"A", "Ay"}}, {{"B", "A"}});
    EXPECT_EQ(merged.speakers, (QList<SubmitDiarizationRequest::Speaker>{{"A", "Ay"}}));
    EXPECT_EQ(merged.segments.at(1).speakerId, QStringLiteral("A"));
    // Values that have nothing to do with speakers are carried over to the result.
    EXPECT_EQ(merged.qualityScore, 0.5);
}

TEST(CalendarModelTest, eventDecodingRules)
{
    // Left without a closing brace, so each case can append its own members.
    const QByteArray event
            = R"({"id":"e","title":"T","attendees":[{}],"startTime":"2025-03-05T14:00:00Z","endTime":"2025-03-05T15:00:00Z","isAllDay":false,"status":"confirmed")";
    // A recurring id of the wrong type and an empty link are both read as absent. The link is less
    // forgiving about its type: the number 5 in the next case throws.
    const auto decoded = json::decode<CalendarRes::EventRes>(event + R"(,"recurringId":42,"eventLink":""})");
    EXPECT_FALSE(decoded.recurringId);
    EXPECT_FALSE(decoded.eventLink);
    EXPECT_THROW(json::decode<CalendarRes::EventRes>(event + R"(,"eventLink":5})"), json::DecodingError);
    EXPECT_THROW(
            json::decode<CalendarRes::EventRes>(
                    R"({"id":"e","title":"T","startTime":"2025-03-05T14:00:00Z","endTime":"2025-03-05T15:00:00Z","isAllDay":false,"status":"x"})"),
            json::DecodingError);
    // An id, name, platform and enabled flag alone do not make a readable calendar.
    EXPECT_THROW(json::decode<CalendarRes>(R"({"id":"c","name":"n","platform":"google","isEnabled":true})"),
                 json::DecodingError);
    SyncEventsReq::AppleEvent local;
    // The status is written with a single l, "canceled".
    local.status = SyncEventsReq::AppleEvent::Status::canceled;
    const QJsonObject written = local.encode().toObject();
    EXPECT_EQ(written.value("attendees").toArray().size(), 0);
    EXPECT_EQ(written.value("status").toString(), QStringLiteral("canceled"));
    // Optional members that were not set have no key at all in the written event.
    for (const char *key : {"recurringId", "calendarColor", "eventLink", "notes", "isDismissed"})
        EXPECT_FALSE(written.contains(key)) << key;
    // False and an empty list are values that were set, so both are sent. Leaving the members
    // unset would drop the keys instead.
    SyncEventsReq forced;
    forced.forceRefresh = false;
    forced.appleEvents = QList<SyncEventsReq::AppleEvent>{};
    EXPECT_EQ(json::toBytes(forced.encode()), QByteArray(R"({"appleEvents":[],"forceRefresh":false})"));
}

// An event's attendees: members of their types (or null, or missing) are read, any other member
// fails the event with the decoder's error and its path, and the attendees' order is kept.
TEST(CalendarModelTest, eventAttendeesKeepTheirOrderAndFailOnAMemberOfAnotherType)
{
    // Ends right after the attendees key, so a case supplies the attendees value and the closing
    // brace.
    const QByteArray head = R"({"id":"e","title":"T","startTime":"2025-03-05T14:00:00Z","endTime":"2025-03-05T15:00:00Z","isAllDay":false,"status":"confirmed","attendees":)";
    const auto event = json::decode<CalendarRes::EventRes>(
            head + R"([{"name":"Ann","email":"a@x.org","isSelf":true,"responseStatus":"accepted","isOrganizer":false},)"
                   R"({"email":null,"isSelf":null},{"name":"Bo","extra":[1]}]})");
    ASSERT_EQ(event.attendees.size(), 3);
    EXPECT_EQ(event.attendees.at(0), (CalendarRes::EventAttendee{QStringLiteral("Ann"), QStringLiteral("a@x.org"), true,
                                                                  QStringLiteral("accepted"), false}));
    // The second attendee has two null members and lacks the rest, which makes it equal to a
    // default one. It keeps its place in the list instead of being skipped.
    EXPECT_EQ(event.attendees.at(1), CalendarRes::EventAttendee{});
    EXPECT_EQ(event.attendees.at(2).name, QStringLiteral("Bo"));
    // The path names the list, the position counted from 0 and then the member: the bad email of
    // the second attendee is at "attendees.Index 1.email". If the attendee itself has the wrong
    // type, the path ends at its position. Null is accepted for a member but not for an attendee
    // or for the list.
    const struct
    {
        const char *attendees;
        const char *path;
    } failures[] = {
            {R"([{"name":"Ann"},{"email":5}])", "attendees.Index 1.email"},
            {R"([{"isSelf":"yes"}])", "attendees.Index 0.isSelf"},
            {R"([{"name":"Ann"},null])", "attendees.Index 1"},
            {R"([7])", "attendees.Index 0"},
            {R"({"name":"Ann"})", "attendees"},
            {R"(null)", "attendees"},
    };
    for (const auto &failure : failures) {
        // The error's text has to be inspected, which EXPECT_THROW does not allow, so the
        // exception is caught by hand.
        try {
            json::decode<CalendarRes::EventRes>(head + failure.attendees + "}");
            // Reached when decoding did not throw; without it, such a case would pass unnoticed.
            ADD_FAILURE() << failure.attendees;
        } catch (const json::DecodingError &error) {
            EXPECT_TRUE(error.description().contains(QString::fromLatin1(failure.path))) << error.description().toStdString();
        }
    }
}

// The readers take values from a loosely typed payload and give nothing when a value has the wrong
// type or, for the event type, the wrong case.
TEST(PushEventTest, payloadReaders)
{
    EXPECT_EQ(pushEventType({{"type", "recap_ready"}}), PushEventType::recapReady);
    EXPECT_FALSE(pushEventType({{"type", "Recap_Ready"}}));
    EXPECT_FALSE(pushEventType({{"type", 3}}));
    EXPECT_EQ(pushRecordingId({{"rid", "r1"}}), QStringLiteral("r1"));
    EXPECT_FALSE(pushRecordingId({{"rid", 5}}));
    // Two candidates that differ in the last flag alone are not equal.
    EXPECT_NE((InviteeNames::Candidate{"l", "n", false}), (InviteeNames::Candidate{"l", "n", true}));
}

// Credentials need both tokens and the user; an unknown member such as "x" is ignored. The same
// token text serves for both tokens, since just their presence matters here.
TEST(CredentialsTest, requiredMembers)
{
    const QByteArray token = R"({"token":"t","expiration":"2030-01-01T00:00:00Z"})";
    const QByteArray user = userWith(R"({"role":"user"})", "{}");
    EXPECT_NO_THROW(json::decode<UserCredentials>("{\"accessToken\":" + token + ",\"refreshToken\":" + token
                                                  + ",\"user\":" + user + ",\"x\":1}"));
    EXPECT_THROW(json::decode<UserCredentials>("{\"accessToken\":" + token + ",\"refreshToken\":" + token + "}"),
                 json::DecodingError);
    // The sign-in method is matched exactly, so the capitalised "Apple" gives nothing.
    EXPECT_FALSE(fromRaw<SignInMethod>("Apple"));
    EXPECT_FALSE(fromRaw<SignInMethod>("oauth2"));
}

} // namespace

// The user record names the assistant modes of the client settings.
static_assert(std::is_same_v<murvane::Authorized::MurvaneUser::CopilotMode, murvane::Authorized::CopilotMode>);
