// The tracker, its static entries, failures from errors and the repeat gate.
#include "AnalyticsTestSupport.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneAnalytics/AnalyticsTools.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Its user_id collides with a property the event sets itself, while its user_name does not, so one
// event shows both outcomes of the merge.
class FixedUser final : public TrackableUser
{
public:
    QMap<QString, QString> userProperties() const override
    {
        return {{QStringLiteral("user_id"), QStringLiteral("from-user")},
                {QStringLiteral("user_name"), QStringLiteral("Ada")}};
    }
};

} // namespace

TEST(AnalyticsTracker, WithoutASharedTrackerEachEntryLogsAndDeliversNothingLater)
{
    LogCapture log;
    // Clears the shared tracker explicitly, so the result does not depend on what was installed
    // before this test.
    AnalyticsTracker::setShared(nullptr);
    AnalyticsEvent(QStringLiteral("app_recording"), {}).track();
    AnalyticsTracker::identifyForAnalytics(QStringLiteral("u"), {});
    EXPECT_EQ(log.texts().filter(QStringLiteral("No tracker specified")).size(), 2);

    // A tracker installed afterwards would receive anything that had been held back, so its empty
    // call list shows that the two calls above were dropped for good.
    ScopedRecordingTracker scoped;
    EXPECT_TRUE(scoped.tool->calls().empty()) << "nothing is queued for later";
}

TEST(AnalyticsTracker, ADisabledTrackerPassesOnlyReset)
{
    // The argument makes the tracker disabled. Of the four calls below only the reset may arrive,
    // so an identity can still be cleared while tracking is off.
    ScopedRecordingTracker scoped(false);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_chat"), {}));
    AnalyticsTracker::trackLoginEvent(QStringLiteral("u"));
    AnalyticsTracker::identifyForAnalytics(QStringLiteral("u"), {});
    AnalyticsTracker::resetTracker();
    const auto calls = scoped.tool->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, QStringLiteral("reset"));
}

TEST(AnalyticsTracker, UserPropertiesNeverReplaceTheEventsOwn)
{
    FixedUser user;
    const AnalyticsEvent event(QStringLiteral("app_account"),
                               {{QStringLiteral("user_id"), QStringLiteral("from-event")}}, &user);
    EXPECT_EQ(event.propertyMap().value(QStringLiteral("user_id")).toString(), QStringLiteral("from-event"));
    EXPECT_EQ(event.propertyMap().value(QStringLiteral("user_name")).toString(), QStringLiteral("Ada"));
}

TEST(AnalyticsRepeatThrottle, LetsAKeyThroughOncePerInterval)
{
    // The interval is in seconds and the steps are in milliseconds. The caller passes the time in,
    // so no clock has to be replaced.
    AnalyticsRepeatThrottle throttle(600);
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    struct Step
    {
        const char *key;
        qint64 ms;
        bool expected;
    };
    // A refused call does not restart the interval: "a" is refused at 599.9 s and passes at 600 s,
    // exactly one interval after its last pass. Keys are timed separately, so "b" passes at 1000
    // s. At 1100 s only 500 s have gone by since "a" last passed, and at 1200 s the full 600 s
    // have.
    const Step steps[] = {{"a", 0, true},         {"a", 599'900, false},   {"a", 600'000, true},
                          {"b", 1'000'000, true}, {"a", 1'100'000, false}, {"a", 1'200'000, true}};
    for (const Step &step : steps)
        EXPECT_EQ(throttle.shouldReport(QString::fromLatin1(step.key), t0.addMSecs(step.ms)), step.expected)
                << step.key << " at " << step.ms;
}

TEST(AnalyticsFailure, TakesCodeAndNameFromTheUrlLoadingErrorBelowAndTheMessageFromTheTop)
{
    // The cause lies one level below the error that is reported. Its code and domain identify the
    // failure, whereas its own text, "timed out", must not replace the message of the outer error.
    auto urlError = std::make_shared<PlatformError>(
            PlatformError::urlErrorDomain, -1001,
            QVariantMap{{QStringLiteral("NSLocalizedDescription"), QStringLiteral("timed out")}});
    const CommonError outer(QStringLiteral("Upload failed"), {.underlyingError = urlError});
    const AnalyticsFailure failure(outer);
    EXPECT_EQ(failure.code, -1001);
    EXPECT_EQ(failure.name, PlatformError::urlErrorDomain);
    EXPECT_EQ(failure.message, asPlatformError(outer).localizedDescription());
}

TEST(AnalyticsFailure, TheBackendsErrorBodyNamesItself)
{
    // For a backend error the name is the message of the body, not a domain, and the code is the
    // number that belongs to entity_not_found.
    auto body = std::make_shared<ServerError::ErrorObject>(ServerError::ErrorObject::ApiErrorCode::entity_not_found,
                                                           QStringLiteral("Recording not found"));
    const CommonError outer(QStringLiteral("Request failed"), {.underlyingError = body});
    const AnalyticsFailure failure(outer);
    EXPECT_EQ(failure.code, 1001);
    EXPECT_EQ(failure.name, QStringLiteral("Recording not found"));
}

TEST(AnalyticsFailure, StopsAfterEightSteps)
{
    // Ten links; the identifying error at the bottom is past the eighth step.
    ErrorPtr chain = std::make_shared<ServerError::ErrorObject>(ServerError::ErrorObject::ApiErrorCode::blocked_user,
                                                                QStringLiteral("blocked"));
    // Each error takes its cause when it is built, so the chain grows from the bottom up and
    // level1 ends up on top. Eight steps down from level1 lead to level9; the blocked-user error
    // would need a ninth. The result is therefore the name and code of level9.
    for (int i = 9; i >= 1; --i)
        chain = std::make_shared<PlatformError>(QStringLiteral("level%1").arg(i), i, QVariantMap{},
                                                QList<ErrorPtr>{chain});
    const AnalyticsFailure failure(*chain);
    EXPECT_EQ(failure.name, QStringLiteral("level9"));
    EXPECT_EQ(failure.code, 9);
}

TEST(AnalyticsFailure, LiteralsCompareByAllThreeFields)
{
    EXPECT_EQ(AnalyticsFailure("Quit"), AnalyticsFailure("Quit"));
    EXPECT_NE(AnalyticsFailure("Quit"), AnalyticsFailure(QStringLiteral("Quit"), 1));
}

TEST(DebugAnalyticsTool, LogsTheEventWithMaskedValuesAndSkipsEmptyNames)
{
    LogCapture log;
    DebugAnalyticsTool tool;
    // The empty name must log nothing, so the single text expected below belongs to the second
    // call.
    tool.track(QString(), {{QStringLiteral("a"), 1}});
    tool.track(QStringLiteral("app_chat"),
               {{QStringLiteral("screen"), QStringLiteral("chat")},
                {QStringLiteral("list"), QStringList{QStringLiteral("x")}}});
    const QStringList texts = log.texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("app_chat")));
    // The key screen appears in the log with a capital letter.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Screen"))) << texts[0].toStdString();
    // The closing quote is part of the search because the event name app_chat itself contains the
    // word chat.
    EXPECT_FALSE(texts[0].contains(QStringLiteral("chat\""))) << "values are masked";
    // A list value is left out together with its key, not shown in masked form.
    EXPECT_FALSE(texts[0].contains(QStringLiteral("List")));
}
