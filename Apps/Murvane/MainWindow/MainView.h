// The root of the main window: the sign-in screen, the onboarding flow or the signed-in window,
// chosen by the root state; over it the sign-out confirmation and the forced-update screen. It keeps
// the palettes current, forces the dark look during onboarding without storing it, and recomputes
// the update requirement when shown and when the application becomes active.
#pragma once

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/MainWindow/MainWindowWalkthrough.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/OnboardingWindowChrome.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/MainWindow/TeamConfigWalkthroughContent.h"
#include "Murvane/MainWindow/UpdateRequiredView.h"
#include "Murvane/SignIn/SignInView.h"

#include "MurvaneCore/Version.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

class MainView : public QWidget
{
    Q_OBJECT

public:
    // `launching`: the start's first frame while the stored session is still being read: the
    // window's background alone, neither sign-in nor the signed-in window built yet.
    enum class Screen { signIn, onboarding, signedIn, launching };

    struct ForcedUpdate
    {
        Version latest;
        QUrl url;
    };

    struct Options
    {
        GlobalViewModel *globalModel = nullptr;
        // Whether the onboarding flow's model exists (the onboarding subsystem provides it).
        std::function<bool()> hasOnboardingModel;
        // Logs out after the confirmation (the window first loses its toolbar and full screen).
        std::function<void()> logout;
    };

    explicit MainView(Options options, QWidget *parent = nullptr);
    ~MainView() override;

    // The first matching row: onboarding when the state says so and both models exist; the signed-in
    // window while a signed-in model exists; the launch while the stored session is being read;
    // else sign-in.
    static Screen screenFor(GlobalViewModel::State state, bool hasAuthorizedModel, bool hasOnboardingModel,
                            bool waitingForStoredSession = false);

    Screen screen() const { return m_screen; }
    // Present only while the sign-in screen is shown: each visit starts from a fresh screen, and a
    // screen that is gone holds no keyboard focus and no field's text.
    SignInView *signInView() const { return m_signIn; }
    // The signed-in screen's view while that screen is shown (the launch screen may hold it
    // hidden, made ahead).
    AuthorizedView *authorizedView() const { return m_screen == Screen::signedIn ? m_authorized.data() : nullptr; }
    // The signed-in screen's walkthrough hooks; null on the other screens.
    const std::optional<ForcedUpdate> &forcedUpdate() const { return m_forcedUpdate; }
    // Reads the update requirement from the remote settings.
    void refreshForcedUpdate();
    // Re-evaluates the screen from the root state.
    void refresh();

    // Room left free at the top for a card that lies over the window (another program's reminder
    // card, `HelperCardRoom`): every screen, and the team panel, start that far down (the signed-in
    // screen's columns beside its sidebar); 0 for none.
    // `sidebarRoom`: what the signed-in screen's sidebar needs (a card that reaches over it).
    void setTopRoom(int room, int sidebarRoom = 0);

Q_SIGNALS:
    void screenChanged(MainView::Screen screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showScreen(Screen screen);
    void makeSignedInView();
    // During the launch hold: the signed-in view made ahead, hidden.
    void prepareSignedInView();
    void syncOverlays();
    void syncTeamPanel();
    void placeChildren();
    void applicationBecameActive();

    Options m_options;
    Screen m_screen = Screen::signIn;
    bool m_hasScreen = false;
    QPointer<SignInView> m_signIn;
    QWidget *m_onboarding;
    QPointer<QWidget> m_onboardingFlow;
    QPointer<AuthorizedView> m_authorized;
    // Whether the signed-in view has been shown (one made ahead waits hidden).
    bool m_authorizedShown = false;
    QPointer<SignOutConfirmView> m_signOut;
    QPointer<MainWindowWalkthrough> m_walkthrough;
    QPointer<TeamConfigWalkthroughContent> m_teamPanel;
    QPointer<UpdateRequiredView> m_update;
    std::optional<ForcedUpdate> m_forcedUpdate;
    // A restored session keeps the launch screen until Home's setup count is known (or for at
    // most a moment): the first Home painted is the settled one, never a placeholder of it.
    bool m_launchHoldOver = false;
    int m_topRoom = 0;
    int m_sidebarRoom = 0;
    QMetaObject::Connection m_launchHoldWatch;
    QMetaObject::Connection m_launchRecordingsWatch;
    OnboardingWindowChrome m_chrome;
    NotificationCenter::Observation m_paletteObservation;
};

} // namespace murvane
