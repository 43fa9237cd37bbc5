// Slack sharing records and endpoints, and the speaker names proposed from a meeting's invitees.
#include "LibraryTestSupport.h"

#include <QSet>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// The smallest answer these tests use for a successful share: an id, a version, a time and all
// three progress stages. The id alone is not accepted as a recording, as the end of SlackEndpoints
// shows.
const QByteArray kRecording = R"({"id":"r1","version":2,"time":"2025-03-05T14:00:00Z","progress":{
    "recording":{"status":"completed","pct":100},"transcript":{"status":"completed","pct":100},
    "summary":{"status":"completed","pct":100}}})";

using Channel = MurvaneUser::Settings::SlackChannel;

QStringList describe(const QList<InviteeNames::Candidate> &candidates)
{
    QStringList out;
    for (const auto &candidate : candidates)
        out.append(candidate.label + u'|' + candidate.name + (candidate.needsConfirmation ? u"|?" : u""));
    return out;
}

} // namespace

TEST(SlackRecords, RecipientsAnswer)
{
    // The extra "avatar" and "cursor" keys must not stop decoding, and they are gone when the
    // answer is encoded again below.
    const auto answer = json::decode<SlackRecipientsResponse>(
            R"({"recipients":[{"id":"U1","name":"Ana","avatar":"x"},{"id":"U2","name":"Bo"}],"cursor":null})");
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(answer.recipients, (QList<SlackRecipient>{{"U1", "Ana"}, {"U2", "Bo"}}));
    EXPECT_EQ(json::toBytes(answer.encode()),
              QByteArray(R"({"recipients":[{"id":"U1","name":"Ana"},{"id":"U2","name":"Bo"}]})"));
    EXPECT_TRUE(json::decode<SlackRecipientsResponse>(R"({"recipients":[]})").recipients.isEmpty());
    // The list is required and may not be null, though it may be empty. One entry without a usable
    // name fails the whole answer, even after a good one, rather than being skipped.
    for (const char *bad : {R"({})", R"({"recipients":null})", R"({"recipients":[{"id":"U1"}]})",
                            R"({"recipients":[{"id":"U1","name":"Ana"},{"id":"U2","name":null}]})"})
        EXPECT_THROW(json::decode<SlackRecipientsResponse>(bad), json::DecodingError) << bad;
}

TEST(SlackRecords, TargetsAndTheirBodies)
{
    // Both targets are built from the same id and name, so whatever tells them apart below must
    // come from the kind of target.
    const auto channel = SlackShareTarget::channel({"C1", "general"});
    const auto person = SlackShareTarget::person({"C1", "general"});
    EXPECT_NE(channel, person);
    EXPECT_NE(qHash(channel), qHash(person));
    EXPECT_EQ(channel, SlackShareTarget::channel(Channel{"C1", "general"}));
    // The name counts in equality although the request body leaves it out, so the same channel
    // under a new name is a different target.
    EXPECT_NE(channel, SlackShareTarget::channel(Channel{"C1", "random"}));
    EXPECT_EQ((QSet<SlackShareTarget>{channel, person, channel}).size(), 2);
    EXPECT_EQ(person.name(), QStringLiteral("general"));

    // The kind picks the key and the id is the value: C1 goes out as channel_id for a channel and
    // as user_id for a person.
    EXPECT_EQ(json::toBytes(ShareSlackRequest(channel).encode()), QByteArray(R"({"channel_id":"C1"})"));
    EXPECT_EQ(json::toBytes(ShareSlackRequest(person).encode()), QByteArray(R"({"user_id":"C1"})"));
    // The constructor with two ids takes the channel first and the user second; the absent one is
    // left out of the body.
    EXPECT_EQ(ShareSlackRequest(person), ShareSlackRequest(std::nullopt, QStringLiteral("C1")));
    EXPECT_EQ(qHash(SlackRecipient{"U1", "Ana"}), qHash(SlackRecipient{"U1", "Ana"}));
}

TEST_F(LibraryEndpointTest, SlackEndpoints)
{
    // Each row gives a label, the call, then the expected method, path, query and body, and last
    // the answer served. The recording id "r 1" is expected in the path with its space.
    expectEndpoints({
            {"recipients", [](auto &t) { return t.received(t.client.fetchSlackRecipients(QStringLiteral("r 1"))); },
             "GET", "/api/account/connectors/slack/recordings/r 1/recipients", "", std::nullopt,
             R"({"recipients":[{"id":"U1","name":"Ana"}]})"},
            {"share to channel",
             [](auto &t) {
                 return t.received(
                         t.client.shareToSlack(QStringLiteral("r1"), SlackShareTarget::channel({"C1", "general"})));
             },
             "POST", "/api/account/connectors/slack/recordings/r1/share", "", QByteArray(R"({"channel_id":"C1"})"),
             kRecording},
            {"share to person",
             [](auto &t) {
                 return t.received(
                         t.client.shareToSlack(QStringLiteral("r1"), SlackShareTarget::person({"U7", "Ana"})));
             },
             "POST", "/api/account/connectors/slack/recordings/r1/share", "", QByteArray(R"({"user_id":"U7"})"),
             kRecording},
    });
    expectDefaultRetry(client.shareToSlack(QStringLiteral("r1"), SlackShareTarget::person({"U7", "Ana"})));

    // A failed share is never posted twice; the recipients list is asked again.
    QString reason;
    // A share whose answer was lost may still have reached Slack, so a repeat could post the
    // message again.
    EXPECT_EQ(sendsOfAFailingRequest(client.shareToSlack(QStringLiteral("r1"), SlackShareTarget::person({"U7", "A"})),
                                     &reason),
              1);
    EXPECT_FALSE(reason.isEmpty());
    // Four sends are the first one and three repeats, after delays that double: 1, 2, 4.
    EXPECT_EQ(sendsOfAFailingRequest(client.fetchSlackRecipients(QStringLiteral("r1"))), 4);
    EXPECT_EQ(scheduler.delays, (QList<double>{1, 2, 4}));

    // An answer that is not the recording fails; so does a bad recording id, without a request.
    server.setFallback([](const HttpRequest &) { return HttpReply::json(200, dataEnvelope(R"({"id":"r1"})")); });
    // The reply has status 200 and a valid envelope, so the failure comes from decoding the
    // incomplete recording.
    EXPECT_FALSE(run(client.shareToSlack(QStringLiteral("r1"), SlackShareTarget::channel({"C1", "g"}))));
    // Forgets the requests made so far, so the zero below speaks for the two calls with bad ids
    // alone.
    server.clearRequests();
    EXPECT_FALSE(run(client.fetchSlackRecipients(QString())));
    EXPECT_FALSE(run(client.shareToSlack(QStringLiteral(".."), SlackShareTarget::channel({"C1", "g"}))));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(InviteeNames, NamesFromEmailAddresses)
{
    // The part before the first @ is split at dots, hyphens and underscores, empty pieces are
    // dropped, and each piece gets a capital first letter with the rest untouched:
    // "mcDonald.o@x@y" becomes "McDonald O". Text without an @ is used whole, and an address with
    // nothing left gives an empty name.
    const std::pair<const char *, const char *> cases[] = {
            {"jane.doe@example.com", "Jane Doe"},
            {"jane-doe_smith@example.com", "Jane Doe Smith"},
            {"j@example.com", "J"},
            {"@example.com", ""},
            {"._-@example.com", ""},
            {"..ana..@x", "Ana"},
            {"mcDonald.o@x@y", "McDonald O"},
            {"élodie.d@x", "Élodie D"},
            {"no-at-sign", "No At Sign"},
    };
    for (const auto &[email, name] : cases)
        EXPECT_EQ(InviteeNames::nameFromEmail(QString::fromUtf8(email)), QString::fromUtf8(name)) << email;
}

TEST(InviteeNames, CandidatesLeaveOutTheUserTakenNamesAndRepeats)
{
    struct Case
    {
        const char *name;
        QStringList participants;
        std::optional<QString> email;
        std::optional<QString> userName;
        QStringList speakers;
        QStringList expected;
    };
    const Case cases[] = {
            {"empty", {}, {}, {}, {}, {}},
            {"case and spaces repeat", {"Ana Lima", "  ana lima\n", "ANA LIMA"}, {}, {}, {}, {"Ana Lima|Ana Lima"}},
            {"e-mail after plain names",
             {"zoe.park@x.com", "Bob", "Al"},
             {},
             {},
             {},
             {"Al|Al", "Bob|Bob", "zoe.park@x.com|Zoe Park|?"}},
            {"the user by e-mail or name, any case",
             {" ME@x.com ", "Pat Doe", "pat.doe@x.com", "Kim"},
             QStringLiteral("me@X.com"),
             QStringLiteral("pat doe"),
             {},
             {"Kim|Kim"}},
            {"names already given", {"Kim", "Lee"}, {}, {}, {" kim"}, {"Lee|Lee"}},
            {"made name equals a plain name", {"ana.lima@x", "Ana Lima"}, {}, {}, {}, {"Ana Lima|Ana Lima"}},
            {"address without name", {"@x.com", "", "   "}, {}, {}, {}, {}},
            {"numbers by value",
             {"Room 10", "Room 2", "room 1"},
             {},
             {},
             {},
             {"room 1|room 1", "Room 2|Room 2", "Room 10|Room 10"}},
            {"empty user values are no keys", {"Kim"}, QString(), QStringLiteral("  "), {}, {"Kim|Kim"}},
            // Composed and decomposed accents are the same name.
            {"accents repeat however written", {"Jos\u00e9", "jose\u0301"}, {}, {}, {}, {"Jos\u00e9|Jos\u00e9"}},
            {"an accented name already given", {"Jos\u00e9", "Ren\u00e9e"}, {}, {}, {"Jose\u0301"}, {"Ren\u00e9e|Ren\u00e9e"}},
            {"the user with a decomposed accent",
             {"Ren\u00e9e Roy", "Kim"},
             {},
             QStringLiteral("rene\u0301e roy"),
             {},
             {"Kim|Kim"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(InviteeNames::candidates(c.participants, c.email, c.userName, c.speakers)), c.expected)
                << c.name;
    }
}

TEST(InviteeNames, SoleMatchNeedsOneOfEach)
{
    const InviteeNames::Candidate ana{"Ana", "Ana", false};
    const InviteeNames::Candidate bo{"bo@x", "Bo", true};
    // A match pairs the speaker id with the candidate, and exists when there is exactly one of
    // each; with two on either side the choice would be a guess.
    const auto match = InviteeNames::soleMatch({ana}, {"spk_0"});
    // Must stop the test on failure, since the next lines dereference the optional.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->first, QStringLiteral("spk_0"));
    EXPECT_EQ(match->second, ana);
    EXPECT_FALSE(InviteeNames::soleMatch({}, {"spk_0"}));
    EXPECT_FALSE(InviteeNames::soleMatch({ana, bo}, {"spk_0"}));
    EXPECT_FALSE(InviteeNames::soleMatch({ana}, {"spk_0", "spk_1"}));
    EXPECT_FALSE(InviteeNames::soleMatch({}, {}));
    EXPECT_NE(qHash(ana), qHash(bo));
}
