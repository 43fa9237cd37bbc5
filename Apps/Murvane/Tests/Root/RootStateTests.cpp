// The root state after sign-in: onboarding until the flow says it is done, then the AI consent
// sheet once while the build is in review; a token refresh keeps the graph and shows the new user.
// The consent sheet itself: its events, what closes it, its link, and its look for a person.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Main/AuthorizedViewModel.h"
#include "Murvane/Main/GlobalViewModel.h"
#include "Murvane/Main/SessionManager.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Root/AIConsentView.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAbstractButton>
#include <QJsonObject>

using namespace murvane;
using namespace murvane::test;

namespace {

class RootState : public WindowTest
{
protected:
    RootState() { ClientSettings::Testing::reset(); }
    ~RootState() override { ClientSettings::Testing::reset(); }

    void setInReview(bool inReview)
    {
        provider.setPayload(QStringLiteral("app_in_review"), QJsonObject{{QStringLiteral("any"), inReview}});
        ClientSettings::Testing::reset();
    }

    static UserCredentials credentialsFor(const QString &name)
    {
        Authorized::MurvaneUser user;
        user.name = name;
        return UserCredentials{.user = user};
    }

    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider{provider};
};

} // namespace

TEST_F(RootState, OnboardingThenTheAIConsentOnceWhileInReview)
{
    const struct
    {
        bool inReview, alreadyShown, presented;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto &c : cases) {
        setInReview(c.inReview);
        aiConsentShown().setValue(c.alreadyShown);
        GlobalViewModel::onboardingCompleted().setValue(false);
        SessionManager session;
        GlobalViewModel model(session);
        model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
        EXPECT_EQ(model.state(), GlobalViewModel::State::onboardng);
        NotificationCenter::defaultCenter().post(GlobalViewModel::onboardingDidCompleteNotification, nullptr, {});
        EXPECT_EQ(model.state(), GlobalViewModel::State::mainView);
        EXPECT_FALSE(model.router().presentingSheet()) << "presented on the next turn";
        QCoreApplication::processEvents();
        EXPECT_EQ(model.router().presentingSheet() == SheetDestination::aiConsent(), c.presented)
                << c.inReview << c.alreadyShown;
        EXPECT_EQ(aiConsentShown().value(), c.alreadyShown) << "only the sheet's close marks it shown";
    }

    // Onboarding done: a sign-in goes straight to the main window.
    GlobalViewModel::onboardingCompleted().setValue(true);
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    EXPECT_EQ(model.state(), GlobalViewModel::State::mainView);
}

TEST_F(RootState, TokenRefreshKeepsTheGraphAndShowsTheNewUser)
{
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    int changes = 0;
    QObject::connect(&model, &GlobalViewModel::authorizedViewModelChanged, [&changes] { ++changes; });
    model.sessionDidRefreshToken(credentialsFor(QStringLiteral("Samantha")), nullptr);
    EXPECT_EQ(model.authorizedViewModel(), graph);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(graph->user().name, QStringLiteral("Samantha"));

    // The session's error shows through the root state.
    int errors = 0;
    QObject::connect(&model, &GlobalViewModel::errorChanged, [&errors] { ++errors; });
    session.setError(CommonError("Session expired"));
    EXPECT_EQ(errors, 1);
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->toPlatformError().localizedDescription(),
              session.error()->toPlatformError().localizedDescription());
}

TEST_F(RootState, ConsentSheetEventsAndClosing)
{
    auto consentEvents = [this] {
        QStringList infos;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_configuration")))
            infos.append(event.value(QStringLiteral("meta.info")).toString());
        return infos;
    };
    int closed = 0;
    AIDataSharingDisclosureView view([&closed] { ++closed; });
    view.resize(480, 600);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(consentEvents(), QStringList{"Show AI Consent"});
    const QVariantMap shown = eventsNamed(QStringLiteral("app_configuration")).first();
    EXPECT_EQ(shown,
              (QVariantMap{{"meta.info", "Show AI Consent"},
                           {"meta.introduced_in", "3.1.0"},
                           {"screen", "permissions"},
                           {"placement", "permissions"},
                           {"action", "show"},
                           {"metadata", "ai_consent"}}));

    // The link opens the policy in the browser any number of times and leaves the sheet open.
    view.learnMoreButton()->click();
    view.learnMoreButton()->click();
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(workspace.opened().size(), 2);
    EXPECT_EQ(workspace.opened().first().url, AppURLs::webURL(QStringLiteral("ai-usage-policy")));
    EXPECT_TRUE(workspace.opened().first().url.path().contains(QStringLiteral("ai-usage-policy")))
            << workspace.opened().first().url.toString().toStdString();
    view.closeButton()->click();
    view.acceptButton()->click();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(consentEvents(),
              (QStringList{"Show AI Consent", "Open AI Policy Link", "Open AI Policy Link", "Dismiss AI Consent",
                           "Accept AI Consent"}));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).at(1).value(QStringLiteral("metadata")),
              QStringLiteral("ai_consent_learn_more"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).last().value(QStringLiteral("action")),
              QStringLiteral("grant"));
}

TEST_F(RootState, TheWindowShowsTheConsentAndClosingMarksItShown)
{
    aiConsentShown().setValue(false);
    GlobalViewModel::onboardingCompleted().setValue(true);
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    MurvaneApp window({.globalModel = &model});
    window.show();
    for (bool dark : {false, true}) {
        setDark(dark);
        model.router().presentSheet(SheetDestination::aiConsent());
        QCoreApplication::processEvents();
        auto *sheet = qobject_cast<AIConsentSheet *>(window.mainView()->authorizedView()->presentedSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->size(), QSize(480, 600));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = renderWidget(*sheet->view(), QStringLiteral("ai-consent-") + look);
        renderWidget(*sheet->view(), QStringLiteral("ai-consent-%1@2x").arg(look), 2);
        // The accept button: white text on the fixed blue.
        const QAbstractButton *accept = sheet->view()->acceptButton();
        const QPoint corner = accept->mapTo(sheet->view(), QPoint(6, accept->height() / 2));
        EXPECT_EQ(image.pixelColor(corner).rgb(), QColor(20, 142, 255).rgb());
        if (dark) {
            sheet->reject(); // Escape or the window's own close
        } else {
            sheet->view()->acceptButton()->click();
        }
        EXPECT_TRUE(aiConsentShown().value());
        EXPECT_FALSE(model.router().presentingSheet());
        aiConsentShown().setValue(false);
    }
}
