// The window's chat section against the development backend `make run` starts, as its own
// process: the past chats are listed in the list column beside the chat detail.
#include "../Support/DevBackendProcess.h"
#include "../Support/ListedRows.h"
#include "../Support/SignedInAppWindow.h"

#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"

namespace chatsectiondevbackendtests {

using namespace murvane;
using namespace murvane::test;

using ChatSectionDevBackendTest = SignedInDevBackendTest;

TEST_F(ChatSectionDevBackendTest, TheWindowListsThePastChats)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    GlobalViewModel &model = app.model;
    MurvaneApp &window = app.window;
    model.router().setSelectedSidebarSection(SidebarSection::chat);
    LibraryViews::ChatListView *list = nullptr;
    // The sample workspace holds three chats; the section lists them beside the chat detail.
    ASSERT_TRUE(waitUntil(
            [&] {
                list = window.findChild<LibraryViews::ChatListView *>();
                return list && list->isVisible() && listedRows(list).size() == 3;
            },
            60000))
            << (list ? listedRows(list).size() : -1);
    EXPECT_TRUE(window.mainView()->authorizedView()->findChild<QWidget *>(QStringLiteral("detailPanel"))->isVisible());
    EXPECT_EQ(list->shownChats().first().id, QStringLiteral("chat-week"));
}

} // namespace chatsectiondevbackendtests
