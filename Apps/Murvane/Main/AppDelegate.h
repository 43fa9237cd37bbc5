// The main application's delegate: the launch sequence, deep links, activation and quitting.
#pragma once

#include "Murvane/AppServices/AppDelegateInterface.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/DeepLinkRoutes.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

class QMessageBox;
class QWidget;

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

namespace analytics {
enum class MenubarItem : int;
struct DeeplinkAnalytics;
} // namespace analytics

class AppUpdater;
class MenuExchangeService;
enum class AdminMenuAction;

class AppDelegate : public QObject, public AppDelegateInterface
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    using LinkOrigin = AppDelegateInterface::LinkOrigin;

    // The updater the launch starts (the shared one unless set before the launch).
    AppUpdater *updater = nullptr;
    // The exchange whose helper requests the delegate takes (the program sets the shared one).
    MenuExchangeService *exchange = nullptr;
    // Runs an admin action the helper left in the exchange before it opened a link (the helper
    // link sets the command handler's); without one such requests stay where they are.
    std::function<void(AdminMenuAction)> adminExecutor;
    // Whether this login session is on the console with its screen unlocked (default: the login
    // manager's answer; tests answer it themselves).
    std::function<bool()> isActiveOnConsole;
    // The helper link's share of the launch, run at its places in it (the program sets them; a
    // delegate launched on its own runs without): the status item is made before the remote
    // settings are applied, the exchange, the commands and the helper start once the system's
    // events are observed and before the preference migrations.
    std::function<void()> makeStatusItem;
    std::function<void()> startHelperLink;

    // Until the launch finishes, links are parked here (the last one wins) with where they came from.
    bool didFinishLaunching() const { return m_didFinishLaunching; }
    const std::optional<QUrl> &pendingOpenURL() const { return m_pendingOpenURL; }
    void setPendingOpenURL(const std::optional<QUrl> &url, LinkOrigin origin = LinkOrigin::desktop)
    {
        m_pendingOpenURL = url;
        m_pendingOrigin = origin;
    }

    // The launch routine; returns after scheduling its later work.
    void launch();
    void drainPendingLaunchDeeplink(const QUrl &url, int attempt);

    // Links from the desktop (the scheme handler), from the helper (its verified call or the
    // exchange) and from the application's own menus.
    void openURLs(const QList<QUrl> &urls, LinkOrigin origin = LinkOrigin::desktop) override;
    // Routes that act (recording, sign-out, quit) are taken only from the helper; "auth" only while
    // nobody is signed in.
    static bool isAllowed(AppURLs::DeeplinkRoute route, LinkOrigin origin, bool signedIn);
    void handleDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop) override;
    bool handleActionDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop);
    // The calendar event a link names by its "event_reference", found among next month's events,
    // then today's, with its conference links worked out afresh.
    static std::optional<HelperCalendarEvent> calendarEvent(const AppURLs::Deeplink &link);
    // The link's "analytics_placement", "analytics_feature" and "analytics_detected_apps".
    static analytics::DeeplinkAnalytics deeplinkAnalytics(const AppURLs::Deeplink &link);
    // The menu-bar event of a link that the helper's menu opened (marked "menubar"); others record none.
    static void trackMenubarDeeplink(const QUrl &url, analytics::MenubarItem item, const char *info);
    // A start from the helper's meeting reminder ("analytics_source" "helper_reminder") is recorded
    // as the reminder's start.
    static void trackStartFromReminder(const AppURLs::Deeplink &link, const std::optional<HelperCalendarEvent> &event);
    // "Enjoying Murvane?" over the main window: the review page, or not now.
    static void askForReview();

    // The command the helper parked in the exchange before it opened the main window (it was not
    // running then), run 0.1 s later as a link from the helper.
    void openPendingHelperDeeplink();
    // The helper's requests left in the exchange, taken after every link.
    void drainPendingHelperRequests();
    void drainPendingAutostart();
    // The helper's auto-start request for a calendar event: true when it is done with (started,
    // already recorded, too late, or a recording already runs), false to keep it for a later try.
    bool startAutostartRecording(const QString &eventId);

    // The "auth" link of the web sign-in.
    void handleMagicLink(const AppURLs::Deeplink &link);
    void finishMagicLinkSignIn(const Result<UserCredentials> &result, SignInMethod method);

    // Before the process ends (a confirmed quit or the system's SIGTERM): stops a running recording,
    // then waits for each session's uploads for at most 4.5 s and reports the ones left behind.
    void applicationWillTerminate();

    // Quitting from the application's own Quit (its menu and Ctrl+Q): carries out the stored quit
    // behaviour, asking when it is "ask". A request while a choice is on screen does nothing more;
    // with "app_in_review" set it quits at once.
    void requestQuit() override;
    void offerQuitChoice();
    enum class QuitChoiceButton { keep, quit, cancel };
    struct QuitChoiceAnswer
    {
        QuitChoiceButton button = QuitChoiceButton::cancel;
        bool remember = false;
    };
    void showQuitChoiceAlert() override;
    // The quit-choice alert itself, over the given window, in the current appearance: its buttons
    // are "quitChoiceKeep", "quitChoiceQuit" and "quitChoiceCancel", its check box "quitChoiceRemember".
    static std::unique_ptr<QMessageBox> makeQuitChoiceBox(QWidget *window);
    // Answers the quit-choice alert (default: a modal message box); tests answer it themselves.
    std::function<QuitChoiceAnswer()> quitChoicePresenter;
    bool quitChoiceInProgress() const { return m_quitChoiceInProgress; }

    // Whether the application may end now (asked for every quit that reaches the application):
    // a quit the application's own Quit already confirmed, or one while "app_in_review" is set,
    // goes through; any other (the desktop session ending, say) first runs the quit confirmation,
    // which stops a running recording.
    bool applicationShouldTerminate();

    void handleDidBecomeActive();
    void handleWillResignActive();
    // Re-applies the remote error-report sampling, at most once in 600 s.
    void refreshErrorReportSamplingIfNeeded();
    // Tags the error reports with whether the main window (one at least 680 high) is on screen.
    void reportMainWindowVisibility(QWidget *window);
    // A second start without a link: bring the application forward.
    bool applicationShouldHandleReopen();

Q_SIGNALS:
    void didFinishLaunchingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_didFinishLaunching = false;
    bool m_quitChoiceInProgress = false;
    std::optional<QUrl> m_pendingOpenURL;
    LinkOrigin m_pendingOrigin = LinkOrigin::desktop;
    std::optional<QDateTime> m_lastAppOpenedTrackingEventDate;
    QList<AnyCancellable> m_cancellables;
    QList<AnyCancellable> m_subscriptions;
};

} // namespace murvane
