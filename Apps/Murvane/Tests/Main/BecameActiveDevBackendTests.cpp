// The signed-in graph when the application becomes active again, against the development backend:
// the folders are fetched anew every time, a cached list younger than its limit is left as it is,
// and one older is fetched again (what another device made meanwhile shows).
#include "../Support/DevBackendProcess.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QUuid>

#include <optional>

namespace becameactivedevbackendtests {

using namespace murvane;
using namespace murvane::test;

class BecameActiveDevBackendTest : public SignedInDevBackendTest
{
protected:
    // The backend's user signed in on a global model of the test's own; its signed-in graph.
    AuthorizedViewModel *signIn()
    {
        session.emplace();
        model.emplace(*session);
        model->sessionDidAuthorize(dev.credentials(), client);
        return model->authorizedViewModel();
    }

    void TearDown() override
    {
        model.reset();
        session.reset();
    }

    std::optional<SessionManager> session;
    std::optional<GlobalViewModel> model;
};

template<typename List>
bool holdsNamed(const List &items, const QString &name)
{
    return std::any_of(items.begin(), items.end(), [&](const auto &item) { return item.name == name; });
}

TEST_F(BecameActiveDevBackendTest, ActivationReloadsWhatWentStaleAndTheFoldersAlways)
{
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ScopedClock scopedClock(clock);
    AuthorizedViewModel *graph = signIn();
    ASSERT_NE(graph, nullptr);
    FoldersViewModelImpl *folders = graph->foldersViewModel();
    TemplatesViewModel *templates = graph->templatesViewModel();

    // The first loads: the folders at sign-in, the templates when their list asks; both cached.
    ASSERT_TRUE(waitUntil([&] { return !folders->folders().isEmpty(); }, 60000));
    templates->fetchTemplates();
    ASSERT_TRUE(waitUntil(
            [&] {
                return !templates->isLoading() && !templates->templates().isEmpty()
                        && graph->dataStore().isFresh(CachedEntityType::template_, 600);
            },
            60000));

    // Another device adds a folder and a template meanwhile.
    const QString elsewhere = QStringLiteral("Made on another device ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Authorized::CreateFolderReq folder;
    folder.name = elsewhere;
    ASSERT_TRUE(runTask(execute(client->createFolder(folder)), std::chrono::seconds(30)));
    Authorized::CreateTemplateReq made;
    made.name = elsewhere;
    made.context = QStringLiteral("Agenda, decisions, owners.");
    ASSERT_TRUE(runTask(execute(client->createTemplate(made)), std::chrono::seconds(30)));

    // Back a minute later: the folders come anew; the templates, cached a minute ago, do not.
    clock.advance(60);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return holdsNamed(folders->folders(), elsewhere); }, 60000))
            << "becoming active fetched no folders";
    ASSERT_TRUE(waitUntil([&] { return !templates->isLoading(); }, 60000));
    EXPECT_FALSE(holdsNamed(templates->templates(), elsewhere)) << "fresh templates were fetched again";

    // Leaving the application fetches nothing.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(templates->isLoading());

    // Back eleven minutes after the templates came: their cache is stale and they come again.
    clock.advance(600);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(waitUntil([&] { return holdsNamed(templates->templates(), elsewhere); }, 60000))
            << "stale templates were not fetched again";
}

// The start's activation comes before its first frame: its reload of what went stale waits for
// that frame.
TEST_F(BecameActiveDevBackendTest, TheStartsActivationReloadsOnceItsFirstFrameIsShown)
{
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ScopedClock scopedClock(clock);
    LaunchHold::hold();
    const auto release = qScopeGuard([] { LaunchHold::release(); });
    AuthorizedViewModel *graph = signIn();
    ASSERT_NE(graph, nullptr);
    TemplatesViewModel *templates = graph->templatesViewModel();
    // The sign-in's own load of the templates, cached; then the cache goes stale.
    ASSERT_TRUE(waitUntil(
            [&] { return !templates->isLoading() && graph->dataStore().isFresh(CachedEntityType::template_, 600); },
            60000));
    clock.advance(700);

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(templates->isLoading()) << "the stale lists were asked for before the first frame";

    LaunchHold::release();
    EXPECT_TRUE(templates->isLoading()) << "the first frame did not release the activation's reload";
    EXPECT_TRUE(waitUntil(
            [&] { return !templates->isLoading() && graph->dataStore().isFresh(CachedEntityType::template_, 600); },
            60000));
}

} // namespace becameactivedevbackendtests
