// The Slack post picker: its choices (channels, people, the default channel), the post of the
// chosen target through the loopback backend, the failures, and renders of its card.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Integrations/SlackPostPicker.h"
#include "Murvane/Localization/Localization.h"
#include "IntegrationsTestSupport.h"

#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/ThemeManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

using Channel = Recordings::SlackChannel;
using Authorized::SlackRecipient;

// Tests the picker that chooses where a recording is posted in Slack, first built directly from
// lists and then through the whole flow against the loopback server. The item ids carry the kind
// of target, c: for a channel and u: for a person, and the picker's targets map leads from such an
// id to what is posted. This helper flattens the menu's sections into id=title strings, so one
// comparison covers order, ids and labels. The flow tests collect alerts instead of showing them,
// then press the primary action by calling its handler.
QStringList itemIds(const std::shared_ptr<DropdownModel> &dropdown)
{
    QStringList ids;
    for (const MenuSection &section : dropdown->menuModel()->sections()) {
        for (const auto &item : section.items)
            ids << item->id() + u'=' + item->title();
    }
    return ids;
}

TEST(SlackPicker, AMissingDefaultChannelComesFirstAndIsChosen)
{
    // The default channel C9 is not among the loaded channels, as when the list does not include
    // it, so the picker has to add it itself.
    const Recordings::SlackPicker picker = Recordings::buildSlackPicker(
            QList<Channel>{{QStringLiteral("C1"), QStringLiteral("product")}},
            {{QStringLiteral("C1"), QStringLiteral("Priya")}}, Channel{QStringLiteral("C9"), QStringLiteral("general")}, {}, {});
    ASSERT_TRUE(picker.dropdown);
    // A channel and a person with the same id stay apart.
    EXPECT_EQ(itemIds(picker.dropdown), (QStringList{"c:C9=#general", "c:C1=#product", "u:C1=Priya"}));
    EXPECT_EQ(picker.dropdown->selectedItemId(), QStringLiteral("c:C9"));
    EXPECT_FALSE(picker.dropdown->hasNoneItem());
    EXPECT_EQ(picker.alert->message, localized(QStringLiteral("recording.slack.help")));
    // The prefixed id must lead to the person, held as the variant's second alternative, although
    // a channel has the same bare id C1.
    EXPECT_TRUE(picker.targets.value(QStringLiteral("u:C1")).value.index() == 1);
}

TEST(SlackPicker, WithoutDefaultThePlaceholderRefusesThePost)
{
    // Both callbacks count, so the test can tell a refusal from a handler that simply did nothing.
    int posts = 0;
    int refusals = 0;
    const Recordings::SlackPicker picker = Recordings::buildSlackPicker(
            QList<Channel>{{QStringLiteral("C1"), QStringLiteral("product")}}, {}, std::nullopt,
            [&](const Authorized::SlackShareTarget &) { ++posts; }, [&] { ++refusals; });
    EXPECT_TRUE(picker.dropdown->hasNoneItem());
    // Nothing has been picked yet, so the placeholder is still the selection when the action runs.
    picker.alert->primaryAction->handler();
    // The refusal may come through the event loop after the handler returns, hence the wait; posts
    // is read only afterwards.
    ASSERT_TRUE(waitUntil([&] { return refusals == 1; }));
    EXPECT_EQ(posts, 0);
}

TEST(SlackPicker, FailedChannelsKeepTheDefaultAndSaySo)
{
    // A missing list means that loading the channels failed, which differs from an empty list. The
    // default channel is known from the settings and can still be offered, with the failure as the
    // alert's message.
    const Recordings::SlackPicker withDefault = Recordings::buildSlackPicker(
            std::nullopt, {}, Channel{QStringLiteral("C9"), QStringLiteral("general")}, {}, {});
    EXPECT_EQ(itemIds(withDefault.dropdown), QStringList{"c:C9=#general"});
    EXPECT_EQ(withDefault.alert->message, localized(QStringLiteral("settings.integrations.slack.channels_failed")));
    // With neither channels, people nor a default there is nothing to choose, so both the dropdown
    // and the posting action are left out.
    const Recordings::SlackPicker nothing = Recordings::buildSlackPicker(std::nullopt, {}, std::nullopt, {}, {});
    EXPECT_FALSE(nothing.dropdown);
    EXPECT_FALSE(nothing.alert->primaryAction) << "only Cancel";
    EXPECT_FALSE(nothing.alert->dropdowns.has_value());
}

// Adds a connected Slack account to the backend fixture. The provider is entered as connected and
// its connector is listed too, since the default channel comes from the connector's settings.
class SlackPostTest : public RecordingsBackendTest
{
public:
    SlackPostTest()
    {
        connections.connectorList = {slackConnector()};
        connections.connected.insert(Authorized::IntegrationProvider::slack);
    }

    static Authorized::Connector slackConnector()
    {
        Authorized::Connector connector;
        connector.id = QStringLiteral("slack-1");
        connector.provider = QStringLiteral("slack");
        connector.status = Authorized::ConnectorStatus::active;
        connector.features[QStringLiteral("slack")] = {true, Authorized::ConnectorFeatureStatus::ok, std::nullopt, std::nullopt};
        // C1 is also the first channel the server lists in the posting test, and the one choice
        // left when that list is empty.
        connector.settings.defaultChannel = Channel{QStringLiteral("C1"), QStringLiteral("general")};
        return connector;
    }

    integrations::FakeConnections connections;
    QList<std::shared_ptr<Alert>> alerts;
    int settingsOpened = 0;
};

TEST_F(SlackPostTest, ChannelsAndPeopleLoadTogetherThenTheChoiceIsPosted)
{
    server.on("GET", "/api/account/connectors/slack/channels",
              HttpReply::json(200, R"({"data":{"channels":[{"id":"C1","name":"general"},{"id":"C2","name":"design"}]}})"));
    server.on("GET", "/api/account/connectors/slack/recordings/rec-1/recipients",
              HttpReply::json(200, R"({"data":{"recipients":[{"id":"U1","name":"Lee & Co"}]}})"));
    // The share route answers with a whole encoded recording in the usual envelope, not with a
    // bare confirmation.
    server.on("POST", "/api/account/connectors/slack/recordings/rec-1/share",
              HttpReply::json(200, recordingsEnvelope(recordingWithNoteBlock(QStringLiteral("rec-1"),
                                                                             QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC))
                                                              .encode())));
    auto model = makeModel();
    Recordings::postToSlack(QStringLiteral("rec-1"), *model, connections,
                            {.presentAlert = [this](std::shared_ptr<Alert> alert) { alerts << alert; }});
    // Checked before any waiting: the progress toast has to be there as soon as postToSlack
    // returns, while the two lists are still loading.
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::animate);
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    const std::shared_ptr<Alert> alert = alerts.first();
    const auto dropdown = alert->dropdowns->first().dropdownModel;
    // The default C1 is already in the loaded list, so it is selected where it stands and not
    // added a second time. The ampersand in the name must come through unchanged.
    EXPECT_EQ(itemIds(dropdown), (QStringList{"c:C1=#general", "c:C2=#design", "u:U1=Lee & Co"}));
    EXPECT_EQ(dropdown->selectedItemId(), QStringLiteral("c:C1"));
    // Moves the selection from the default channel to the person, so the request below shows that
    // the current choice is posted and not the initial one.
    dropdown->setSelectedItem(dropdown->menuModel()->itemWithId(QStringLiteral("u:U1")));
    alert->primaryAction->handler();
    // The recordings model posts and reports: its toast turns into the sent-to-the-person one.
    const QString sent = localized(QStringLiteral("recording.slack.sent")).arg(QStringLiteral("Lee & Co"));
    // The text may be in the toast's title or its message, so either one ends the wait.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &toast : toasts->toasts)
            if (toast.title == sent || toast.message == sent)
                return true;
        return false;
    }));
    // The two list requests are GETs and are passed over; the posted body must name the chosen
    // person's id.
    for (const HttpRequest &request : server.requests()) {
        if (request.method == "POST") {
            EXPECT_TRUE(request.body.contains("U1")) << request.body.constData();
        }
    }
}

TEST_F(SlackPostTest, NotConnectedOpensTheSettingsAndAFailedPeopleListLeavesThemOut)
{
    // A fresh fake has no connected provider, unlike the fixture's own.
    integrations::FakeConnections none;
    auto model = makeModel();
    Recordings::postToSlack(QStringLiteral("rec-1"), *model, none,
                            {.openConnectionsSettings = [this] { ++settingsOpened; },
                             .presentAlert = [this](std::shared_ptr<Alert> alert) { alerts << alert; }});
    EXPECT_EQ(settingsOpened, 1);
    // Lets queued work run first, so a request sent late would show up in the check that follows.
    recordingsDrainEvents();
    EXPECT_TRUE(server.requests().isEmpty());

    // The channel list loads but is empty, and the people list fails. The picker still opens, with
    // only the default channel from the settings.
    server.on("GET", "/api/account/connectors/slack/channels", HttpReply::json(200, R"({"data":{"channels":[]}})"));
    server.on("GET", "/api/account/connectors/slack/recordings/rec-1/recipients", HttpReply::json(404, R"({"error":"no"})"));
    Recordings::postToSlack(QStringLiteral("rec-1"), *model, connections,
                            {.presentAlert = [this](std::shared_ptr<Alert> alert) { alerts << alert; }});
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(itemIds(alerts.first()->dropdowns->first().dropdownModel), QStringList{"c:C1=#general"});
}

TEST(SlackPickerRender, CardInLightAndDark)
{
    for (const bool dark : {false, true}) {
        // The theme is set before the card is built, so the card is made and rendered under the
        // same colours.
        ThemeManager::apply(dark ? ThemeManager::AppearanceMode::dark : ThemeManager::AppearanceMode::light);
        const Recordings::SlackPicker picker = Recordings::buildSlackPicker(
                QList<Channel>{{QStringLiteral("C1"), QStringLiteral("general")}, {QStringLiteral("C2"), QStringLiteral("design")}},
                {{QStringLiteral("U1"), QStringLiteral("Priya Raman")}}, Channel{QStringLiteral("C1"), QStringLiteral("general")}, {},
                {});
        AlertViewController card(picker.alert);
        card.adjustSize();
        card.show();
        ASSERT_EQ(card.dropdowns().size(), 1);
        renderWidget(card, QStringLiteral("slack-post-picker-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // The theme is application-wide and outlives this test, so light is put back for the tests
    // that run after it.
    ThemeManager::apply(ThemeManager::AppearanceMode::light);
}

} // namespace
