// The system-log sink and the entry points that feed it.
#include "LogSinkFixture.h"

#include <QJsonDocument>

using namespace murvane;

class SystemLogSink : public test::LogSinkFixture
{
};
using Log::Domain;
using Type = SystemLogger::Type;

namespace {

Log::Event messageEvent(Log::Message message, Log::Level level = Log::Level::info, Domain domain = Domain::app)
{
    return Log::Event(std::move(message), level, domain, false, std::nullopt, Log::SourceCodeLocation::current());
}
} // namespace

TEST_F(SystemLogSink, NothingIsWrittenBeforeSetUpOrWhenTheEventOptsOut)
{
    Log::info("before");
    setUpSystemLog();
    Log::info("after", {.configure = [](Log::Event &event) { event.submitToSystemLogs = false; }});
    Log::info("after");
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "after");
    EXPECT_EQ(entries[0].subsystem, "ai.murvane.tests");
}

namespace {
// Counts how often a message asks for its text.
struct CountedPiece
{
    int *renders;
    QList<Log::Message::Fragment> logMessageFragments(std::optional<Log::Mask> mask) const
    {
        ++*renders;
        return {{QStringLiteral("secret"), mask}};
    }
};
} // namespace

TEST_F(SystemLogSink, AMessageOfPiecesIsBuiltOnlyWhenASinkWillSeeIt)
{
    int renders = 0;
    const CountedPiece piece{&renders};
    for (const Log::Level level : {Log::Level::debug, Log::Level::info, Log::Level::warning, Log::Level::error})
        Log::log(level, Log::message("chunk ", 7, " of ", Log::redact(piece)), {.domain = Domain::recording});
    Log::debug(Log::message("chunk ", Log::redact(piece)));
    Log::error(Log::message("chunk ", Log::redact(piece)));
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(systemLog.entries().empty());

    setUpSystemLog();
    Log::warning(Log::message("chunk ", 7, " of ", Log::redact(piece)), {.domain = Domain::recording});
    EXPECT_EQ(renders, 1);
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "chunk 7 of ####");

    // A configure closure sees the event even with no sink, so the message is built for it.
    QString seen;
    Log::testing::resetSystemLog();
    Log::info(Log::message("chunk ", Log::redact(piece)),
              {.configure = [&seen](Log::Event &event) { seen = event.message.plainText(); }});
    EXPECT_EQ(seen, "chunk secret");
}

TEST_F(SystemLogSink, OneLoggerPerDomainNamedByItsCategory)
{
    setUpSystemLog();
    Log::info("a", {.domain = Domain::account});
    Log::info("b", {.domain = Domain::account});
    Log::info("c", {.domain = Domain::windowSwitcher});
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "accounts");
    EXPECT_EQ(entries[1].category, "accounts");
    EXPECT_EQ(entries[2].category, "navigation");
    EXPECT_EQ(systemLog.loggersMade(), 2);
}

TEST_F(SystemLogSink, OnlyErrorsUseTheErrorType)
{
    setUpSystemLog();
    Log::debug("d");
    Log::info("i");
    Log::warning("w");
    Log::error("e");
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, Type::standard);
    EXPECT_EQ(entries[1].type, Type::standard);
    EXPECT_EQ(entries[2].type, Type::standard);
    EXPECT_EQ(entries[3].type, Type::error);
}

TEST_F(SystemLogSink, DisabledTypeWritesNothing)
{
    setUpSystemLog();
    systemLog.standardEnabled = false;
    Log::info("quiet");
    Log::error("loud");
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "loud");
}

TEST_F(SystemLogSink, TextIsTheRedactedMessageAndTheRemainingMetadata)
{
    Log::Event event = messageEvent(Log::message("token ", Log::redact(QStringLiteral("s3cr3t"))));
    EXPECT_EQ(Log::systemLogText(event), "token ####");
    event.metadata.set("Reason", "r");
    event.metadata.set("Domain", "app");
    event.metadata.set("Time", clock.now());
    event.metadata.set("Code location", "Murvane_AI/File.f() 1:1");
    EXPECT_EQ(Log::systemLogText(event), "token ####");
    event.metadata.set("Path", Log::message("/home/", Log::redact(QStringLiteral("ana"), Log::Mask::underline())).build());
    Log::Metadata nested;
    nested.set("Reason", "inner");
    event.metadata.set("Underlying", nested);
    EXPECT_EQ(Log::systemLogText(event), "token ####\n\t\tPath: /home/____\n\t\tUnderlying: \n\t\t\tReason: inner");
}

TEST_F(SystemLogSink, TokensAreScrubbedBeforeTheJournal)
{
    setUpSystemLog();
    Log::info(Log::message(
            "GET https://api.murvane.ai/x?access_token=abc123&x=1 with eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl"));
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "GET https://api.murvane.ai/x?access_token=[Filtered]&x=1 with [Filtered]");
}

TEST_F(SystemLogSink, SetUpOnceWithANonEmptySubsystem)
{
    try {
        Log::SystemLogConfiguration configuration{QString()};
        FAIL() << "an empty subsystem was accepted";
    } catch (const Log::Error &error) {
        EXPECT_EQ(error.failureReason().plainText(), "The system logger cannot have an empty subsystem");
    }
    setUpSystemLog("first");
    try {
        setUpSystemLog("second");
        FAIL() << "a second set-up was accepted";
    } catch (const Log::Error &error) {
        EXPECT_EQ(error.failureReason().plainText(), "The system logger is already configured");
        EXPECT_EQ(error.helpAnchor()->plainText(), "The system logger can only be configured once");
    }
    Log::info("still");
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].subsystem, "first");
}

TEST_F(SystemLogSink, ConfigureRunsBeforeBothSinksAndCanRaiseTheLevel)
{
    setUpSystemLog();
    setUpReporting();
    Log::info("raised", {.submit = true, .configure = [](Log::Event &event) { event.level = Log::Level::error; }});
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].type, Type::error);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_EQ(reports()[0]["level"].toString(), "error");
}

TEST_F(SystemLogSink, ConfigureClosureResultIsTheResultOfTheCall)
{
    // Before set-up the closure still runs and its result comes back.
    EXPECT_EQ(Log::info("early", {}, [](Log::Event &) { return 7; }), 7);
    setUpSystemLog();
    const QString answer = Log::warning("raised", {.domain = Domain::account}, [](Log::Event &event) {
        event.level = Log::Level::error;
        return QStringLiteral("adjusted");
    });
    EXPECT_EQ(answer, "adjusted");
    int calls = 0;
    Log::debug(Log::message("plain ", 1), {}, [&](Log::Event &) { ++calls; });
    EXPECT_EQ(calls, 1);
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "raised");
    EXPECT_EQ(entries[0].type, Type::error);
}

TEST_F(SystemLogSink, OptingOutOfTheSystemLogStillReachesReporting)
{
    setUpSystemLog();
    setUpReporting();
    Log::warning("crumb", {.configure = [](Log::Event &event) { event.submitToSystemLogs = false; }});
    EXPECT_TRUE(systemLog.entries().empty());
    const QJsonArray crumbs = breadcrumbs();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "crumb");
}

TEST_F(SystemLogSink, DomainOfAMessageComesFromTheCallersModule)
{
    const Log::Event event("x", Log::Level::info, std::nullopt, false, std::nullopt,
                           {"/src/Packages/MurvaneAPI/Sources/MurvaneAPI/Client.cpp", "f", 1, 1});
    EXPECT_EQ(event.domain, Domain::api);
    EXPECT_EQ(event.source, Log::Event::Source::messsage);
    EXPECT_TRUE(event.submitToSystemLogs);
    EXPECT_EQ(event.timestamp, clock.now());
}

TEST_F(SystemLogSink, ErrorEventsKeepTheErrorsTimeAndLocation)
{
    CommonError error("failed", {.domain = Domain::recording});
    clock.advance(60);
    const Log::Event event(error, Log::Level::warning, Log::Submission{"upload", "", "upload", "chunk"});
    EXPECT_EQ(event.timestamp, error.timestamp());
    EXPECT_EQ(event.location, error.location());
    EXPECT_EQ(event.domain, Domain::recording);
    EXPECT_FALSE(event.type.has_value());
    EXPECT_EQ(event.fingerprint, QStringList({"upload", "chunk"}));
    EXPECT_TRUE(event.submitToServer);
    EXPECT_EQ(test::keysOf(event.metadata), QStringList({"Reason", "Domain", "Time", "Code location"}));
}

namespace {
struct Unserializable
{
    QList<Log::Message::Fragment> logMessageFragments(std::optional<Log::Mask>) const
    {
        throw std::runtime_error("no text");
    }
};
} // namespace

TEST_F(SystemLogSink, AFailingInterpolationIsLoggedAsADebugEventOfTheLogger)
{
    setUpSystemLog();
    const Log::Message message = Log::message("a", Log::redact(Unserializable{}), "b");
    EXPECT_EQ(message.plainText(), "ab");
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "logger");
    EXPECT_EQ(entries[0].type, Type::standard);
    EXPECT_TRUE(entries[0].text.startsWith("Unable to serialize type for interpolated value in log message"))
            << entries[0].text.toStdString();
}

TEST_F(SystemLogSink, ASystemErrorSeenAsAPlatformErrorKeepsItsMasks)
{
    // Code that catches any exception keeps it in its platform view; the system error inside must
    // still describe itself, masks included, wherever the chain is written out.
    setUpSystemLog();
    setUpReporting();
    const CommonError inner(Log::message("Cannot open ", Log::redact(QStringLiteral("s3cr3t-device"))),
                            {.domain = Domain::recording});
    const CommonError outer("Capture failed",
                            {.domain = Domain::recording,
                             .underlyingError = std::make_shared<PlatformError>(asPlatformError(inner))});
    Log::error(outer, true);

    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].text.contains("s3cr3t-device")) << entries[0].text.toStdString();
    EXPECT_TRUE(entries[0].text.contains("Reason: Cannot open ####")) << entries[0].text.toStdString();
    ASSERT_EQ(reports().size(), 1);
    const QByteArray sent = QJsonDocument(reports()[0]).toJson();
    EXPECT_FALSE(sent.contains("s3cr3t-device"));
    EXPECT_TRUE(sent.contains("Cannot open ####"));
}
