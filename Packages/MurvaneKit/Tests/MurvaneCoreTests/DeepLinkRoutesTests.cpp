// Building deep links, reading them back, and refusing hostile ones.
#include "MurvaneCore/Bundle.h"
#include "ScopedMainBundle.h"
#include "MurvaneCore/DeepLinkRoutes.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::AppURLs;

namespace {

// Checks that deep links can be built, read back unchanged and refused when malformed. Links are
// made from a route plus parameters; reading goes either through a single-value lookup or through
// the full parser, which accepts or refuses a link as a whole. The main bundle decides the scheme,
// so the fixture installs the release bundle for each test, and some tests put an internal one
// over it. Unknown parameter names are tolerated, while a bad value under a known name is not.
class DeepLinkTest : public ::testing::Test
{
protected:
    ScopedMainBundle bundle{Bundle(QStringLiteral("murvane.ai.macos"), {})};
};

TEST_F(DeepLinkTest, RoutesAndParamsRoundTripTheirRawValues)
{
    // Walks the enumerators by number, which relies on their being consecutive from 0 with
    // snoozeAutorecording as the last. A route added after that one is not covered until this
    // bound moves.
    for (int i = 0; i <= int(DeeplinkRoute::snoozeAutorecording); ++i)
        EXPECT_EQ(deeplinkRouteFromRaw(rawValue(DeeplinkRoute(i))), DeeplinkRoute(i));
    // The same holds for parameters, with snoozeKind as the last.
    for (int i = 0; i <= int(DeeplinkParam::snoozeKind); ++i)
        EXPECT_EQ(deeplinkParamFromRaw(rawValue(DeeplinkParam(i))), DeeplinkParam(i));
    // Raw values are what links contain and may differ from the enumerator name, as here and for
    // the provider parameter below, so they are pinned as text.
    EXPECT_EQ(rawValue(DeeplinkRoute::stopRecordingMenu), QStringLiteral("stop_recording"));
    EXPECT_EQ(rawValue(DeeplinkParam::integrationProvider), QStringLiteral("name"));
    EXPECT_FALSE(deeplinkRouteFromRaw(QStringLiteral("open_everything")));
    // A capital letter is enough to miss: raw values match exactly.
    EXPECT_FALSE(deeplinkRouteFromRaw(QStringLiteral("Settings")));
}

TEST_F(DeepLinkTest, RouteUrlsUseTheSchemeOfTheFlavour)
{
    EXPECT_EQ(url(DeeplinkRoute::showReminder).toString(), QStringLiteral("murvane://show_reminder"));
    // From here on the internal bundle is the main one, and the same call must answer with the
    // other scheme.
    ScopedMainBundle internal(Bundle(QStringLiteral("murvane.ai.macos.internal"), {}));
    EXPECT_EQ(url(DeeplinkRoute::showReminder).toString(), QStringLiteral("murvaneinternal://show_reminder"));
}

TEST_F(DeepLinkTest, ReadyMadeRouteUrlsFollowTheFlavour)
{
    // The table stores functions rather than URLs, so each link is built when the loop calls it,
    // under the bundle in force then.
    const std::pair<QUrl (*)(), DeeplinkRoute> readyMade[] = {
        {toggleRecordingURL, DeeplinkRoute::toggleRecording}, {showReminderURL, DeeplinkRoute::showReminder},
        {closeMainURL, DeeplinkRoute::closeMain}, {mainWindowURL, DeeplinkRoute::mainWindow},
        {grantCalendarURL, DeeplinkRoute::grantCalendar}, {settingsURL, DeeplinkRoute::settings},
        {permissionsURL, DeeplinkRoute::permissions}, {permissionReminderURL, DeeplinkRoute::permissionReminder},
        {recordingURL, DeeplinkRoute::recording}, {templatesURL, DeeplinkRoute::templates},
        {createTemplateURL, DeeplinkRoute::createTemplate}, {eventDetailURL, DeeplinkRoute::eventDetail},
    };
    for (const auto &[make, route] : readyMade)
        EXPECT_EQ(make(), url(route));
    // The loop only compares two ways of building a link; this literal pins the actual text.
    EXPECT_EQ(permissionReminderURL().toString(), QStringLiteral("murvane://permission_reminder"));
    ScopedMainBundle internal(Bundle(QStringLiteral("murvane.ai.macos.internal"), {}));
    EXPECT_EQ(eventDetailURL().toString(), QStringLiteral("murvaneinternal://event_detail"));
}

TEST_F(DeepLinkTest, ValuesReadBackExactlyAsWritten)
{
    // Each value holds something that careless encoding would change: query separators, a percent
    // sign, non-Latin text, or a leading byte-order mark, which UTF-8 decoding can swallow. The
    // text "%2F already encoded" must come back with its %2F and not with a slash, so it may be
    // decoded only once.
    const QStringList values{QStringLiteral("calendar"),
                             QStringLiteral("a b&c=d"),
                             QStringLiteral("100% + more#frag"),
                             QStringLiteral("%2F already encoded"),
                             QStringLiteral("Zürich 会議 🎉"),
                             QString(),
                             QStringLiteral("\uFEFFafter a byte-order mark")};
    for (const QString &value : values) {
        // The second parameter is there to show damage: an & left bare in the first value would
        // split it and disturb what follows.
        const QUrl link = appendingDeeplinkParams(url(DeeplinkRoute::toggleRecording),
                                                  {{DeeplinkParam::recordingType, value}, {DeeplinkParam::eventReference, QStringLiteral("abc")}});
        EXPECT_EQ(deeplinkValue(link, DeeplinkParam::recordingType), value) << value.toStdString();
        EXPECT_EQ(deeplinkValue(link, DeeplinkParam::eventReference), QStringLiteral("abc"));
        const auto parsed = parseDeeplink(link);
        // An assertion rather than an expectation, because the next line reads the parsed result.
        ASSERT_TRUE(parsed) << value.toStdString();
        EXPECT_EQ(parsed->value(DeeplinkParam::recordingType), value);
        // Through text, as another process hands it over.
        const auto fromText = parseDeeplink(link.toString(QUrl::FullyEncoded));
        ASSERT_TRUE(fromText);
        EXPECT_EQ(fromText->value(DeeplinkParam::recordingType), value);
    }
}

TEST_F(DeepLinkTest, AddingKeepsExistingItemsInFront)
{
    // The item already in the link is kept and stays first, even though x is no known parameter.
    const QUrl link = appendingDeeplinkParams(QUrl(QStringLiteral("murvane://settings?x=1")), {{DeeplinkParam::settingsTab, QStringLiteral("general")}});
    EXPECT_EQ(link.query(), QStringLiteral("x=1&settings_tab=general"));
    // The single-value lookup takes the first of two equal names, whereas the parser refuses such
    // a link.
    const QUrl twice(QStringLiteral("murvane://event_detail?event_reference=first&event_reference=second"));
    EXPECT_EQ(deeplinkValue(twice, DeeplinkParam::eventReference), QStringLiteral("first"));
    // Lookup goes by raw value, so integration_provider finds nothing and name finds the provider.
    EXPECT_FALSE(deeplinkValue(QUrl(QStringLiteral("murvane://x?integration_provider=Slack")), DeeplinkParam::integrationProvider));
    EXPECT_EQ(deeplinkValue(QUrl(QStringLiteral("murvane://x?name=Slack")), DeeplinkParam::integrationProvider), QStringLiteral("Slack"));
}

TEST_F(DeepLinkTest, WellFormedLinksFromOutsideAreAccepted)
{
    // These mark what the parser has to tolerate: an encoded @ in a reference, a lone trailing
    // slash, a scheme in capitals, a second scheme used for signing in, and dots in tokens and
    // numbers.
    const QStringList links{
        QStringLiteral("murvane://toggle_recording?recording_type=calendar&event_reference=abc%40cal&analytics_placement=menubar"),
        QStringLiteral("murvane://recording?recording_id=7f3e-91_ab"),
        QStringLiteral("murvane://settings/"),
        QStringLiteral("MURVANE://logout?analytics_placement=menubar"),
        QStringLiteral("murvane.ai://auth?access_token=eyJ.abc.def&refresh_token=r1&auth_method=GOOGLE"),
        QStringLiteral("murvane://show_reminder?reminder_title=Standup&reminder_auto_dismiss=15.0"),
    };
    for (const QString &text : links)
        EXPECT_TRUE(parseDeeplink(text)) << text.toStdString();
    EXPECT_EQ(parseDeeplink(links[1])->value(DeeplinkParam::recordingId), QStringLiteral("7f3e-91_ab"));
}

TEST_F(DeepLinkTest, QueryNamesOutsideTheParameterTableAreIgnored)
{
    // The count shows that ignored names are not handed on: the second link has four items, but
    // state is not in the table, so 3 remain. Unknown names may also repeat, lack a value or hold
    // bytes that are not valid UTF-8, all of which would get a known parameter refused.
    const struct
    {
        const char *link;
        DeeplinkParam param;
        const char *value;
        size_t known; // parameters the link hands on
    } cases[] = {
        {"murvane://settings?settings_tab=general&utm_source=mail", DeeplinkParam::settingsTab, "general", 1},
        {"murvane://auth?access_token=eyJ.a.b&refresh_token=r1&state=xyz&auth_method=email", DeeplinkParam::refreshToken, "r1", 3},
        {"murvane://recording?utm_source=a&utm_source=b&recording_id=r7", DeeplinkParam::recordingId, "r7", 1},
        {"murvane://recording?recording_id=r7&&redirect=https://evil.example&x", DeeplinkParam::recordingId, "r7", 1},
        {"murvane://recording?recording_id=r7&n%FF=%00", DeeplinkParam::recordingId, "r7", 1},
    };
    for (const auto &c : cases) {
        const auto parsed = parseDeeplink(QString::fromLatin1(c.link));
        // The error is read only if the assertion fails, since gtest evaluates the streamed
        // message just in that case.
        ASSERT_TRUE(parsed) << c.link << ": " << parsed.error().failureReason().plainText().toStdString();
        EXPECT_EQ(parsed->value(c.param), QString::fromLatin1(c.value)) << c.link;
        EXPECT_EQ(parsed->params.size(), c.known) << c.link;
    }
}

TEST_F(DeepLinkTest, HostileLinksAreRefusedWhole)
{
    // These lengths, with the 20000 characters further down, lie beyond what the parser accepts
    // for an identifier, a token and a whole link.
    const QString longId = QString(200, QLatin1Char('a'));
    const QString hugeToken = QString(9000, QLatin1Char('t'));
    // One bad part refuses the whole link instead of being dropped from it. Names are compared
    // after decoding, so recording%5Fid counts as a second recording_id. A value is decoded once:
    // %252e becomes %2e, not a dot, and is refused all the same. A known parameter is also refused
    // on a route it does not belong to, such as access_token on logout.
    const QStringList links{
        QStringLiteral("https://toggle_recording?recording_type=calendar"),               // wrong scheme
        QStringLiteral("murvanedebug://logout"),                                         // scheme of another flavour
        QStringLiteral("murvane://open_everything"),                                     // unknown route
        QStringLiteral("murvane://Logout"),                                              // routes are case-sensitive
        QStringLiteral("murvane://attacker@logout"),                                     // user info
        QStringLiteral("murvane://logout:8080"),                                         // port
        QStringLiteral("murvane://recording/../../etc?recording_id=1"),                  // path
        QStringLiteral("murvane://recording?recording_id=../../etc/passwd"),             // traversal in an id
        QStringLiteral("murvane://recording?recording_id=..%2F..%2Fetc"),                // encoded traversal
        QStringLiteral("murvane://recording?recording_id=%252e%252e%252f"),              // double encoding
        QStringLiteral("murvane://recap?recap_id=ok%00evil"),                            // NUL byte
        QStringLiteral("murvane://recap?recap_id=%FF%FE"),                               // not UTF-8
        QStringLiteral("murvane://recap?recap_id=") + longId,                            // huge id
        QStringLiteral("murvane://auth?access_token=") + hugeToken,                      // huge token
        QStringLiteral("murvane://recording?recording_id=1&recording_id=2"),             // duplicated
        QStringLiteral("murvane://recording?recording_id=1&recording%5Fid=2"),           // duplicated, encoded name
        QStringLiteral("murvane://logout?access_token=abc"),                             // parameter of another route
        QStringLiteral("murvane://recording?recording_id"),                              // no value
        QStringLiteral("murvane://recording?recording_id=1#fragment"),                   // fragment
        QStringLiteral("murvane://show_reminder?reminder_title=a%0Ab"),                  // line feed
        QStringLiteral("murvane://settings?settings_tab=general%3Bdrop"),                // malformed tab
        QStringLiteral("murvane://logout?") + QString(20000, QLatin1Char('x')),          // huge link
        QStringLiteral("murvane:logout"),                                                // no authority
    };
    for (const QString &text : links) {
        const auto parsed = parseDeeplink(text);
        // Cutting the text to 120 characters keeps a failure on the very long links readable.
        EXPECT_FALSE(parsed) << text.left(120).toStdString();
        // The expectation above does not stop the test, and an error exists only when parsing
        // failed, so this check has to come before error().
        if (!parsed) {
            // The redacted form of the reason is the one checked, as it must make sense without
            // the link's contents.
            const QString reason = parsed.error().failureReason().redactedText();
            EXPECT_TRUE(reason.startsWith(QStringLiteral("Refused deep link"))) << reason.toStdString();
            // The word comes from the link with the NUL byte, so a reason that quoted that value
            // would fail here.
            EXPECT_FALSE(reason.contains(QStringLiteral("evil"))) << "values are never repeated";
        }
    }
}

} // namespace
