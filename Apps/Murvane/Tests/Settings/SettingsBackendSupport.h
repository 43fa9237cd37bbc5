// The settings window signed in against a loopback backend: the window world of the kit's tests,
// a profile model on a client of the test server, and the account updates it received.
#pragma once

#include "../Library/LibraryTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"

#include <memory>

namespace murvane::test {

// Tests call answerUpdates() for the account's replies and open() for the window, then read
// accountUpdates() and configuration() to see what was sent and logged. The user member is shared
// by the window's environment and the server's answers, so both describe the same account.
class SettingsBackendTest : public WindowTest
{
protected:
    // Sends the client's requests to the loopback server. The members are already built when a
    // constructor's body runs, so the server can give its address here, before a test makes its
    // first request.
    SettingsBackendTest() { preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString()); }

    // The window on a category for the user; the language goes through the profile model.
    void open(Settings::Category category, Authorized::MurvaneUser signedIn = Authorized::MurvaneUser::mockUser(),
              Settings::ViewModel::Environment environment = {})
    {
        // Kept as a member because the default environment below reads it through this at each
        // call: a change a test makes to user later is what the window gets on its next question.
        user = signedIn;
        profile = std::make_unique<Profile::Model>(Profile::Model::Options{.api = &client, .user = user, .toasts = toasts});
        Profile::Model *model = profile.get();
        // Only callbacks the test left empty are filled in, so a test can replace one and keep the
        // default for the other.
        if (!environment.user)
            environment.user = [this] { return std::optional(user); };
        if (!environment.sendTranslationLanguage) {
            // The request carries the language alone. The captured model pointer stays valid for
            // the window's lifetime because root is declared after profile and so destroyed before
            // it.
            environment.sendTranslationLanguage = [model](const QString &code) {
                Authorized::UpdateProfileRequest request;
                request.changeTranslationLanguage = code;
                model->updateUserReturningResult(request);
            };
        }
        root = std::make_unique<Settings::RootView>(Settings::RootView::Options{.selectedTab = category,
                                                                                 .profileModel = model,
                                                                                 .viewModelEnvironment = environment,
                                                                                 .pages = Settings::defaultPages(),
                                                                                 .buildText = QStringLiteral("test")});
        root->resize(900, 760);
        root->show();
    }
    // The account's answer to every update: the user as the test holds it.
    void answerUpdates(int status = 200)
    {
        // The user is encoded at the moment of this call. A test that changes user afterwards has
        // to call this again for the server to answer with the new values.
        if (status == 200)
            server.on("PUT", "/api/account", HttpReply::json(200, libraryOne(user.encode())));
        else
            server.on("PUT", "/api/account", HttpReply::json(status, R"({"message":"refused"})"));
        // Reading the account succeeds even when updates are refused, so a fetch after a refusal
        // brings back the user as the test holds it.
        server.on("GET", "/api/account", HttpReply::json(200, libraryOne(user.encode())));
    }
    QList<QJsonObject> accountUpdates() const
    {
        QList<QJsonObject> bodies;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == QLatin1String("/api/account"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }
    // Narrows the app_configuration events to those whose meta.info equals the text given, in the
    // order eventsNamed returns them. The list is empty if there are none, so check its size
    // before taking an element.
    QList<QVariantMap> configuration(const QString &info) const
    {
        QList<QVariantMap> found;
        for (const QVariantMap &properties : eventsNamed(QStringLiteral("app_configuration"))) {
            if (properties.value(QStringLiteral("meta.info")).toString() == info)
                found.append(properties);
        }
        return found;
    }
    template<typename T>
    T *find(const char *name) const
    {
        // Returns null if the window has no such child. Hidden widgets are found too, so a result
        // does not show that the widget is visible.
        return root->findChild<T *>(QString::fromLatin1(name));
    }

    using ViewModel = Settings::ViewModel;
    // Members are destroyed from the bottom up: the window, then the model it points to, then the
    // client that model uses, and the server last. Keep this order when adding members.
    HttpServer server;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    Authorized::MurvaneUser user;
    std::unique_ptr<Profile::Model> profile;
    std::unique_ptr<Settings::RootView> root;
};

} // namespace murvane::test
