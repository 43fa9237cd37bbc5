// The messages of a conversation: buttons from attachments, loaded messages, command navigation,
// equality, and the error texts and length limit the models share.
#include "ChatTestSupport.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/Localization/Localization.h"

using namespace murvane;
using namespace murvane::Chat;
using namespace murvane::test::chat;

namespace chatmessagetests {

// Test data takes the same way through the decoder as a backend answer. An attachment whose kind
// and content disagree has to pass this step, since refusing it is the job of
// Button::fromAttachment().
Authorized::Message::Attachment decodeAttachment(const char *json)
{
    return json::Decoder::parse(QByteArray(json)).decode<Authorized::Message::Attachment>();
}

} // namespace chatmessagetests

using namespace chatmessagetests;

TEST(ChatButtons, EachAttachmentKindNeedsItsOwnContent)
{
    // Rows for attachments that give no button stop after `kind`; the members left out are
    // value-initialised and not looked at.
    struct Case
    {
        const char *name;
        const char *json;
        std::optional<Button::Kind> kind; // none: no button
        QString id;
        QString title;
        std::optional<QString> metadata;
        std::optional<QString> imageName;
    };
    // The id is what the button acts on: the command or the link. A category has neither, so its
    // name serves as id and title. A description becomes metadata for a category but is ignored
    // for a link, whose row expects none.
    const Case cases[] = {
            {"command", R"({"kind":"command_button","content":{"name":"Summary","command":"/summary","metadata":"m","custom_icon":"doc"}})",
             Button::Kind::command, QStringLiteral("/summary"), QStringLiteral("Summary"), QStringLiteral("m"), QStringLiteral("doc")},
            {"link", R"({"kind":"link_button","content":{"name":"Docs","link":"https://example.com/a?b=1","description":"unused"}})",
             Button::Kind::link, QStringLiteral("https://example.com/a?b=1"), QStringLiteral("Docs"), std::nullopt, std::nullopt},
            {"category", R"({"kind":"category_button","content":{"name":"More","description":"Other things","attachments":[]}})",
             Button::Kind::category, QStringLiteral("More"), QStringLiteral("More"), QStringLiteral("Other things"), std::nullopt},
            {"link kind with a command content", R"({"kind":"link_button","content":{"name":"X","command":"/x"}})", std::nullopt},
            {"command kind without content", R"({"kind":"command_button"})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Button> button = Button::fromAttachment(decodeAttachment(c.json));
        // Comparing presence first covers both directions: a button that should not exist and one
        // that is missing. It must be an ASSERT, because the checks below dereference both
        // optionals.
        ASSERT_EQ(button.has_value(), c.kind.has_value());
        if (!button)
            continue;
        EXPECT_EQ(button->kind, *c.kind);
        EXPECT_EQ(button->id, c.id);
        EXPECT_EQ(button->title, c.title);
        EXPECT_EQ(button->metadata, c.metadata);
        EXPECT_EQ(button->imageName, c.imageName);
    }
    // The failing attachments are skipped, the others kept in order.
    const QList<Button> buttons = Button::buttons({decodeAttachment(cases[3].json), decodeAttachment(cases[0].json)});
    // Of the two attachments given, cases[3] makes no button and cases[0] makes the command. The
    // indexes point into the table above, so a row inserted there changes what is tested here.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first().id, QStringLiteral("/summary"));
}

TEST(ChatButtons, CategoriesNestAndCompareByTheirChildren)
{
    // Three levels, Top, Inner and Go, so that a conversion which stops after the first level of
    // children is noticed.
    const auto category = decodeAttachment(
            R"({"kind":"category_button","content":{"name":"Top","attachments":[
                {"kind":"category_button","content":{"name":"Inner","attachments":[
                    {"kind":"command_button","content":{"name":"Go","command":"/go"}}]}}]}})");
    const std::optional<Button> top = Button::fromAttachment(category);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->children.size(), 1);
    EXPECT_EQ(top->children.first().kind, Button::Kind::category);
    ASSERT_EQ(top->children.first().children.size(), 1);
    EXPECT_EQ(top->children.first().children.first().id, QStringLiteral("/go"));

    // The copy is a value of its own: changing its grandchild leaves *top as it was, which the
    // comparison below depends on.
    Button other = *top;
    other.children.first().children.first().id = QStringLiteral("/stop");
    // The two differ only two levels down, so equality has to follow the children all the way. The
    // hash does not, and unequal buttons with equal hashes are allowed; equal buttons with
    // different hashes would break a QSet or QHash.
    EXPECT_NE(*top, other);
    EXPECT_EQ(qHash(*top), qHash(other)); // buttons hash by id and title only
}

TEST(ChatMessages, LoadedMessagesTakeTheirRoleDateAndButtons)
{
    const auto load = [](const char *json) {
        return chatMessage(json::Decoder::parse(QByteArray(json)).decode<Authorized::ChatMessageResponse>());
    };
    // Timestamps count milliseconds since 1970 in UTC: 1700000000000 ms is 1700000000 s, which is
    // 14 November 2023, 22:13:20.
    const ChatMessagePtr user = load(R"({"id":"u1","role":"user","text":"Hi","timestamp":1700000000000})");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->messageType(), MessageType::user);
    EXPECT_EQ(user->date(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));

    // The one attachment has a link kind with a command content and gives no button. The message
    // must then be plain text, with no current commands and an empty history, and not a message
    // with an empty button list.
    const ChatMessagePtr answer = load(R"({"id":"a1","role":"assistant","text":"Hello","timestamp":1,
        "attachments":[{"kind":"link_button","content":{"name":"X","command":"/x"}}]})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType(), MessageType::assistant);
    EXPECT_FALSE(answer->currentCommands());
    EXPECT_EQ(answer->additionalData(), MessageData::text());
    EXPECT_TRUE(static_cast<MessageWithCommands &>(*answer).previousCommands().isEmpty());

    const ChatMessagePtr system = load(R"({"id":"s1","role":"system","text":"note","timestamp":1})");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->messageType(), MessageType::system);
    // A function message has no form in the conversation, so the result is null and whoever loads
    // a list has to skip it.
    EXPECT_FALSE(load(R"({"id":"f1","role":"function","text":"{}","timestamp":1})"));
}

TEST(ChatMessages, PushAndPopWalkTheCommandHistory)
{
    const Button b{QStringLiteral("/b"), Button::Kind::command, QStringLiteral("B")};
    const Button c{QStringLiteral("/c"), Button::Kind::command, QStringLiteral("C")};
    // Buttons given at construction form the first level of the history, so one push makes two
    // levels: {b} with "T" below {c} with "U".
    AssistantMessage message(QStringLiteral("m"), QStringLiteral("T"), QDateTime(), MessageData::withButtons({b}));
    message.pushCommands(QList<Button>{c}, QStringLiteral("U"));
    EXPECT_EQ(message.text(), QStringLiteral("U"));
    EXPECT_EQ(message.currentCommands(), QList<Button>{c});
    message.popCommands();
    EXPECT_EQ(message.text(), QStringLiteral("T"));
    EXPECT_EQ(message.currentCommands(), QList<Button>{b});
    // The command history includes the level now shown, while previousText() holds just the texts
    // beneath it. After the pop there is one command level and no earlier text, so the two lists
    // differ in length.
    EXPECT_EQ(message.previousCommands(), QList<QList<Button>>{{b}});
    EXPECT_TRUE(message.previousText().isEmpty());
    // The entry made at construction is the last level: popping it leaves the placeholder text.
    message.popCommands();
    EXPECT_EQ(message.text(), QStringLiteral("ops"));
    EXPECT_TRUE(message.previousCommands().isEmpty());
    // One pop more than there are levels changes nothing.
    message.popCommands();
    EXPECT_EQ(message.text(), QStringLiteral("ops"));

    // A user message takes the call but keeps its own text; pushing commands affects answers.
    UserMessage user(QStringLiteral("u"), QStringLiteral("Q"), QDateTime());
    user.pushCommands(QList<Button>{c}, QStringLiteral("U"));
    EXPECT_EQ(user.text(), QStringLiteral("Q"));
}

TEST(ChatMessages, EqualityFollowsEachKindsOwnFields)
{
    // The dates lie five seconds apart, so each comparison below shows whether that kind of
    // message looks at its date.
    const QDateTime a = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    const QDateTime b = a.addSecs(5);
    // An answer ignores the date, whereas a user message with the same id and text but another
    // date counts as different.
    EXPECT_TRUE(AssistantMessage(QStringLiteral("1"), QStringLiteral("t"), a, MessageData::text())
                        .isEqual(AssistantMessage(QStringLiteral("1"), QStringLiteral("t"), b, MessageData::text())));
    EXPECT_FALSE(UserMessage(QStringLiteral("1"), QStringLiteral("t"), a).isEqual(UserMessage(QStringLiteral("1"), QStringLiteral("t"), b)));
    // For a streaming message neither the date nor the text received so far matters: same id,
    // equal.
    StreamingMessage s1(QStringLiteral("s"), a), s2(QStringLiteral("s"), b);
    s2.update(QStringLiteral("other"));
    EXPECT_TRUE(s1.isEqual(s2));
    // Same id, text, date and data, yet different kinds are not equal.
    EXPECT_FALSE(AssistantMessage(QStringLiteral("1"), QStringLiteral("t"), a, MessageData::text())
                         .isEqual(SystemMessage(QStringLiteral("1"), QStringLiteral("t"), a, MessageData::text())));
}

TEST(ChatErrorText, TheFirstMatchingRuleGivesTheText)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    // The error text, the code from the stream and the API code are separate inputs, and more than
    // one can be set. Each row names the text expected for one combination.
    struct Case
    {
        std::optional<QString> error;
        std::optional<QString> streamCode;
        std::optional<Code> code;
        const char *expectedKey; // null: the error text itself
        QString expectedText;
    };
    // A known stream code comes before the text: the first row says "limit reached" but gets the
    // rate limit message of its code. An unknown stream code leaves the error text, or the general
    // message if that is empty. An empty stream code, as in the "Slow down" row, lets the API code
    // decide. The words "limit reached" match in any case and also with an underscore, even beside
    // internal_server_error, which has no text of its own here.
    const Case cases[] = {
            {QStringLiteral("daily limit reached"), QStringLiteral("service_timeout"), {}, "chat.error_rate_limit"},
            {QStringLiteral("x"), QStringLiteral("message_limit_exceeded"), {}, "chat.error_limit_reached"},
            {QStringLiteral("Model overloaded"), QStringLiteral("other"), {}, nullptr, QStringLiteral("Model overloaded")},
            {QString(), QStringLiteral("other"), {}, "chat.processing_question_error"},
            {QStringLiteral("Slow down"), QString(), Code::server_throttling, "chat.error_rate_limit"},
            {QStringLiteral("gone"), {}, Code::entity_not_found, "chat.error_not_found"},
            {QStringLiteral("Usage LIMIT REACHED today"), {}, {}, "chat.error_limit_reached"},
            {QStringLiteral("quota_limit_reached"), {}, Code::internal_server_error, "chat.error_limit_reached"},
            {QStringLiteral("Boom"), {}, {}, nullptr, QStringLiteral("Boom")},
            {QString(), {}, {}, "chat.processing_question_error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.value_or(QStringLiteral("<none>")).toStdString());
        // Keys are looked up at run time, so the test holds in whatever language the strings are
        // loaded.
        const QString expected = c.expectedKey ? localized(QString::fromLatin1(c.expectedKey)) : c.expectedText;
        EXPECT_EQ(ViewModel::errorText(c.error, c.streamCode, c.code), expected);
    }
}

TEST(ChatLimit, TwoThousandCharactersAsAPersonCountsThem)
{
    // Three emoji of two UTF-16 units each and two joiners make a QString of size 8, the accented
    // letter one of size 2. Each counts as one character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString accented = QStringLiteral("e\u0301"); // one character
    EXPECT_EQ(Graphemes::count(family), 1);
    EXPECT_EQ(Graphemes::count(accented), 1);

    Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos"), {}));
    // 1999 + 1 = 2000 is exactly the limit and still allowed, though the QString has a size of
    // 2007. The next line has 2000 + 1 = 2001 characters and is too long.
    EXPECT_FALSE(ViewModel::isTooLong(QString(1999, QLatin1Char('a')) + family));
    EXPECT_TRUE(ViewModel::isTooLong(QString(2000, QLatin1Char('a')) + accented));
    // The internal build's identifier lifts the limit: 2001 characters pass.
    Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos.internal"), {}));
    EXPECT_FALSE(ViewModel::isTooLong(QString(2001, QLatin1Char('a'))));
    // The bundle is global to the process and this test has no fixture to reset it, so it must be
    // put back here or later tests would run as the internal build.
    Bundle::setMainForTesting(std::nullopt);
}
