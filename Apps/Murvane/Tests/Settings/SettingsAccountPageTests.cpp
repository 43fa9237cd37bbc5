// The Account page against the loopback backend: occupation updates one at a time, the e-mail
// check, the token copy, and the name rule.
#include "../Library/LibraryTestSupport.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"

#include "MurvaneExtensions/Pasteboard.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::test {
namespace {

using namespace Settings;

TEST(SettingsAccountName, TrimmedNamesOfOneToNinetyCharactersPass)
{
    // Ninety letters are the longest plain name that passes; the next case adds one more letter
    // and makes it fail, so the pair pins the limit from both sides.
    const QString ninety(90, u'a');
    // One flag is two regional indicators of two UTF-16 units each, four units in all. A limit
    // checked with QString::size() would refuse this name although it is as long, to a reader, as
    // the ninety letters.
    const QString flags = QString(QStringLiteral("🇩🇪")).repeated(90);
    const struct
    {
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("  Sam Sample \n"), QStringLiteral("Sam Sample")},
        {ninety, ninety},
        {ninety + u'a', std::nullopt},
        // 90 flags are 360 UTF-16 units but 90 characters.
        {flags, flags},
        {QStringLiteral(" \n\t "), std::nullopt},
    };
    // The failure text takes only the first 20 UTF-16 units of the input, which for the flags is
    // five whole ones, so a failing long name does not flood the log.
    for (const auto &c : cases)
        EXPECT_EQ(validatedName(c.typed), c.expected) << c.typed.left(20).toStdString();
}

class SettingsAccountPageTest : public LibraryBackendTest
{
public:
    // The window gets a raw pointer to this model. Members are destroyed in reverse order, so root
    // has to stay declared after profile for the window to go first.
    std::unique_ptr<Profile::Model> profile;
    std::unique_ptr<RootView> root;

    // Role and occupation are set before the user is copied into the model and the window. The
    // role decides whether the token button exists, and the fixed occupation gives the tests a
    // known starting title, "Designer", that their picks differ from.
    void open(Authorized::MurvaneProfile::Role role)
    {
        Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        user.profile.role = role;
        user.profile.occupation = Authorized::Occupation::design;
        profile = std::make_unique<Profile::Model>(Profile::Model::Options{.api = &client, .user = user, .toasts = toasts});
        // The environment's user function captures a copy, so it keeps reporting the design
        // occupation whatever updates the test sends afterwards.
        root = std::make_unique<RootView>(RootView::Options{
            .selectedTab = Category::account,
            .profileModel = profile.get(),
            .viewModelEnvironment = {.user = [user] { return std::optional(user); }},
            .pages = defaultPages(),
            .buildText = QStringLiteral("test")});
        root->resize(900, 700);
        root->show();
    }
    // Picks the account PUTs out of everything the server received, keeping the log's order, so
    // at(0) is the earliest update. A body that is not JSON still counts, as an empty object.
    QList<QJsonObject> accountUpdates() const
    {
        QList<QJsonObject> bodies;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == QLatin1String("/api/account"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }
    // The unmodified mock user, whatever the test has just sent. Tests that use this answer
    // therefore check the request bodies and not the occupation shown after a success.
    QByteArray accountAnswer() const
    {
        return libraryOne(Authorized::MurvaneUser::mockUser().encode());
    }
    // Looked up anew on each call, so no pointer is kept across changes of the page. It needs
    // open() to have run, as the picker found is used without a null check.
    SettingDropdown *occupation() const
    {
        return root->findChild<SettingPicker *>(QStringLiteral("settingsOccupation"))->dropdown();
    }
};

TEST_F(SettingsAccountPageTest, OccupationUpdatesGoOneAtATimeTheNewestLast)
{
    server.on("PUT", "/api/account", HttpReply::json(200, accountAnswer()));
    open(Authorized::MurvaneProfile::Role::user);
    EXPECT_EQ(occupation()->selectionTitle(), QStringLiteral("Designer"));
    EXPECT_EQ(root->findChild<SettingButton *>(QStringLiteral("settingsCopyAccessToken")), nullptr) << "staff only";
    occupation()->choose(1); // Engineer
    occupation()->choose(0); // Product Manager, while the first is on its way
    occupation()->choose(4); // Marketer replaces the waiting one
    // Of three picks only two may be sent: Engineer goes out, Product Manager waits, and Marketer
    // takes its place. If the waiting pick had been sent, the second body would not be
    // "marketing".
    ASSERT_TRUE(waitUntil([&] { return accountUpdates().size() == 2; }));
    EXPECT_EQ(accountUpdates().at(0).value(QStringLiteral("occupation")), QStringLiteral("engineering"));
    EXPECT_EQ(accountUpdates().at(1).value(QStringLiteral("occupation")), QStringLiteral("marketing"));
}

TEST_F(SettingsAccountPageTest, AFailedOccupationUpdateShowsTheAccountsValueAgain)
{
    server.on("PUT", "/api/account", HttpReply::json(400, R"({"message":"no"})"));
    open(Authorized::MurvaneProfile::Role::user);
    occupation()->choose(5); // Sales
    ASSERT_TRUE(waitUntil([&] { return occupation()->selectionTitle() == QLatin1String("Designer"); }));
    // The title is only what the dropdown displays; the window's own value has to be back at
    // design as well, or the two would disagree.
    EXPECT_EQ(root->viewModel().occupation, Authorized::Occupation::design);
}

TEST_F(SettingsAccountPageTest, TheEmailIsSentAsCheckedAndTheTokenOnlyToTheClipboard)
{
    server.on("PUT", "/api/account", HttpReply::json(200, accountAnswer()));
    open(Authorized::MurvaneProfile::Role::admin);
    requestEmailChangeCode(profile.get(), QStringLiteral("not an address"));
    requestEmailChangeCode(profile.get(), QStringLiteral("  sam@new.example \n"));
    // Both requests were made, but the single update carries the second address. The malformed one
    // therefore never reached the server, and the spaces and line break around the good one were
    // trimmed before sending.
    ASSERT_TRUE(waitUntil([&] { return accountUpdates().size() == 1; }));
    EXPECT_EQ(accountUpdates().first().value(QStringLiteral("email")), QStringLiteral("sam@new.example"));

    auto *token = root->findChild<SettingButton *>(QStringLiteral("settingsCopyAccessToken"));
    ASSERT_NE(token, nullptr);
    token->click();
    EXPECT_EQ(Pasteboard::general().string(PasteboardType::string()), client.token().token);
    EXPECT_TRUE(root->state().tokenShowCopySuccess);
    // The confirmation is still there at 1.9 s and gone at 2.1 s on the test clock. Checking on
    // both sides of two seconds avoids depending on what happens exactly at the boundary.
    scheduler.advance(1.9);
    EXPECT_TRUE(root->state().tokenShowCopySuccess);
    scheduler.advance(0.2);
    EXPECT_FALSE(root->state().tokenShowCopySuccess);
}

} // namespace
} // namespace murvane::test
