// The main window of a user signed in without a backend.
#pragma once

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MurvaneApp.h"

namespace murvane::test {

struct SamSignedIn
{
    SamSignedIn()
    {
        Authorized::MurvaneUser user;
        user.name = QStringLiteral("Sam Sample");
        model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    }
    SessionManager session;
    GlobalViewModel model{session};
    MurvaneApp window{MurvaneApp::Options{.globalModel = &model}};
};

} // namespace murvane::test
