// The application's window as it stands once the sample user signed in to the development
// backend: the session, the global model and the main window, 1200 × 760 and shown.
#pragma once

#include "DevBackendProcess.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/MurvaneApp.h"

#include <memory>

namespace murvane::test {

class SignedInAppWindow
{
public:
    SignedInAppWindow(const DevBackendProcess &dev, const std::shared_ptr<Authorized::Client> &client)
    {
        window.resize(1200, 760);
        window.show();
        model.sessionDidAuthorize(dev.credentials(), client);
    }

    bool isSignedIn() const { return window.mainView()->screen() == MainView::Screen::signedIn; }

    SessionManager session;
    GlobalViewModel model{session};
    MurvaneApp window{MurvaneApp::Options{.globalModel = &model}};
};

} // namespace murvane::test
