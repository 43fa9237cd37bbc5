// The program's run.
#include "Murvane/Main/Application.h"
#include "Murvane/Main/HelperLink.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"

#include "Murvane/Main/FirstFrameMark.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/Main/AppDelegate.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Main/EnvironmentSetUp.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Main/SingleInstance.h"
#include "Murvane/Main/ProfileLock.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/SignIn/KeychainCredentialStore.h"
#include "Murvane/SignIn/SignInView.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/ProgramVersion.h"
#include "MurvaneDiarization/SpeechStretches.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLibraries/Libraries.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvanePlatform/Preferences/FileLock.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QEvent>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <functional>
#include <optional>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unistd.h>

namespace murvane {

namespace {

// How long the window's launch screen waits for the stored session before the sign-in screen
// shows without it.
constexpr int kStoredSessionWaitMilliseconds = 1500;

// SIGTERM is the system's quit: the handler only wakes the event loop through a pipe.
int g_terminatePipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    (void)!::write(g_terminatePipe[1], &byte, 1);
}

// The man page (murvane(1)) lists the same options and the links in full.
constexpr const char *kUsage =
        "Usage: murvane [LINK]\n"
        "       murvane --help | --version\n"
        "\n"
        "Records a meeting from the microphone and the computer's own audio, transcribes it on this\n"
        "computer and shows the AI notes that come back. One instance runs per session: a later start\n"
        "hands LINK to the running one and ends.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Print this help and exit.\n"
        "  --version      Print the version and the helper program found beside this one, and exit.\n"
        "  Qt's own options are taken too (for example -platform wayland or -platform xcb).\n"
        "\n"
        "LINK is a murvane: or murvane.ai: link, as a web page or the desktop opens it, for example\n"
        "  murvane://main_window                   the main window\n"
        "  murvane://recording?recording_id=ID     a recording's notes\n"
        "  murvane://settings?settings_tab=TAB     the settings\n"
        "Links that record, stop, sign out or quit are taken from the menu-bar helper only.\n";

// The first link among the arguments. Every link is then blanked in the process's own arguments:
// a sign-in link carries its tokens, and the command line is readable by every process of the user
// while this copy starts and hands the link over the session bus. Read before the application
// object, which keeps `argv` and reads it again.
std::optional<QUrl> takeLinkArgument(int argc, char **argv)
{
    std::optional<QUrl> link;
    for (int i = 1; i < argc; ++i) {
        const QUrl url(QString::fromLocal8Bit(argv[i]), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        if (!link)
            link = url;
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }
    return link;
}

// The preferences: "murvane.json" in our configuration folder (the flavour's name in other builds).
// Earlier versions named the file after the bundle identifier; it moves once, before it is read.
std::unique_ptr<FilePreferencesStore> openStandardPreferences()
{
    const QString suite = AppURLs::configDirectoryName();
    const std::optional<QString> path = FilePreferencesStore::pathForSuite(suite);
    const std::optional<QString> earlier =
            FilePreferencesStore::pathForSuite(Bundle::main().identifier().value_or(QStringLiteral("murvane")));
    if (path && earlier && *path != *earlier && !QFileInfo::exists(*path) && QFileInfo::exists(*earlier)
        && QFile::rename(*earlier, *path))
        QFile::remove(*earlier + QStringLiteral(".lock"));
    return FilePreferencesStore::forSuite(suite);
}

// `make run` signs in the way a person does: a click on the provider's pill, as the variable names
// it. The browser of the development profile answers, and its link passes the same gate as any.
void startDevelopmentWebSignIn(MurvaneApp &window)
{
    const QString provider = QString::fromLatin1(qgetenv("MURVANE_DEV_WEB_SIGN_IN"));
    const std::optional<SignInMethod> method = fromRaw<SignInMethod>(provider);
    if (!method || *method == SignInMethod::email)
        return;
    DispatchQueue::runOnMain(0, [view = QPointer<SignInView>(window.mainView()->signInView()), method] {
        if (view)
            view->startWebSignIn(*method);
    });
}

// Runs `then` once after the window's first frame of a screen that `ready` accepts (the launch's
// own frame, before the stored session is known, does not count): on the first such paint of any
// of its widgets a low-priority event is posted, which the event loop takes once the frame is on the
// screen and after whatever else waits on that paint (the start-up benchmark's mark). A window that
// is never exposed (started on another desktop, minimised) gets it after 3 s all the same. It is
// made after everything `then` uses, so it goes first; a program that quits before the frame never
// runs it.
class AfterFirstFrame final : public QObject
{
public:
    AfterFirstFrame(QWidget *window, std::function<bool()> ready, std::function<void()> then)
        : m_window(window)
        , m_ready(std::move(ready))
        , m_then(std::move(then))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { post(); });
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_then = {}; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window && m_ready())
            post();
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != kRun)
            return QObject::event(event);
        if (std::function<void()> then = std::exchange(m_then, {}))
            then();
        return true;
    }

private:
    static constexpr QEvent::Type kRun = QEvent::Type(QEvent::User + 961);

    void post()
    {
        if (m_posted)
            return;
        m_posted = true;
        qApp->removeEventFilter(this);
        QCoreApplication::postEvent(this, new QEvent(kRun), Qt::LowEventPriority);
    }

    QWidget *m_window;
    std::function<bool()> m_ready;
    std::function<void()> m_then;
    bool m_posted = false;
};

} // namespace

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("murvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Murvane"));
    QApplication::setDesktopFileName(QStringLiteral("murvane"));
}

int runApplication(int argc, char **argv)
{
    // Before any thread starts: the arenas are chosen as threads first allocate. One arena: with
    // four, a speech decoder freed on one worker's arena kept its pages there while the next decoder
    // took new ones on another (bench_outage_memory, docs/measurements/outage-memory.md).
    FreedMemory::limitArenas();
    FirstFrameMark::step("main");
    // Answered without a display, a bus or a profile: packagers and scripts ask it anywhere, and a
    // running copy is never handed a request for help.
    if (ProgramVersion::isHelpRequested(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (ProgramVersion::isRequested(argc, argv)) {
        QCoreApplication versionOnly(argc, argv);
        std::fputs(qPrintable(ProgramVersion::text(QStringLiteral("murvane"), QStringLiteral("murvane-menu"),
                                                   MenuHelperManager::helperProgramPath())),
                   stdout);
        return 0;
    }
    const std::optional<QUrl> link = takeLinkArgument(argc, argv);
    // Whisper hears only where there is speech: silence and steady noise are never decoded.
    diarization::hearWhisperOnlyWhereSpeechIs();
    // Under Wayland with XWayland beside it: on XWayland, where the floating windows can be placed.
    X11Desktop::choosePlatformBeforeStart(argc, argv);
    if (X11Desktop::refuseWithoutDisplay("murvane", argc, argv))
        return 1;
    QApplication app(argc, argv);
    FirstFrameMark::step("application");
    // The font database is filled from fontconfig (its configuration parsed, its caches read) on a
    // worker while this thread claims the instance, reads the preferences and makes the models: the
    // stored appearance's fonts, looked up next, find it filled. The database locks itself; the
    // pool, ended before the application, waits for it on every way out.
    QThreadPool fontDatabaseFill;
    fontDatabaseFill.start([] { (void)QFontDatabase::families(); });
    nameApplication();
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim()) {
        // Without a session bus no other copy can be asked, and none holds the name: the person is
        // told why in a window (and on standard error), as for the profile's lock.
        const std::optional<QString> unreachable = SingleInstance::unreachableBus();
        // Another instance runs: it takes the link (or a reopen) and this start ends.
        if (!unreachable && SingleInstance::handOver(link))
            return 0;
        const QString title = localized(unreachable ? "single_instance.no_bus.title" : "single_instance.no_answer.title");
        const QString text = (unreachable ? localized("single_instance.no_bus.message").arg(*unreachable)
                                          : localized("single_instance.no_answer.message"))
                + ProfileLock::linkNotOpened(link);
        std::fprintf(stderr, "murvane: %s\n", qPrintable(text));
        ProfileLock::startRefusalAlert(title, text)->exec();
        return 1;
    }

    const QString suite = AppURLs::configDirectoryName();
    // The bus name is one per login session; the profile is the user's in every session. A second
    // login of the same user has a bus of its own, and a copy started there would take this copy's
    // live recording for an interrupted one. A copy that is ending (a restart) lets go in a moment.
    // Nothing runs without the lock: the person is told why in a window (and on standard error).
    std::optional<FileLock> profileLock;
    if (const std::optional<QString> lockPath = ProfileLock::lockPath(suite)) {
        tl::expected<FileLock, FileLock::Refusal> claimed = ProfileLock::claim(*lockPath, 10000);
        if (!claimed) {
            std::fprintf(stderr, "murvane: %s\n",
                         qPrintable(ProfileLock::refusalText(claimed.error(), *lockPath, link)));
            ProfileLock::refusalAlert(claimed.error(), *lockPath, link)->exec();
            return 1;
        }
        profileLock = std::move(*claimed);
    }

    std::unique_ptr<FilePreferencesStore> preferences = openStandardPreferences();
    if (preferences)
        PreferencesStore::setStandard(preferences.get());
    FirstFrameMark::step("instance-lock-preferences");

    // The launch begins: its date is taken first. The environment comes next: the session restore
    // reads the keyring, and what it meets there must reach the log.
    (void)ApplicationManager::launchDate();
    setUpSystemLogger();
    setUpErrorReporting();

    // What the first frame does not show waits for it: the network information plugin (and the
    // system bus it asks), the sound server's list of microphones and the record chime's sound.
    NetworkMonitor::holdNetworkInformation();
    PermissionState::holdMicrophoneCheck();
    LaunchHold::hold();

    // The stored session is read on the keyring's thread while the window is made: the keyring
    // answers in a few tens of milliseconds, or, with a daemon that hangs, after the bus's time-out.
    KeychainCredentialStore credentialStore;
    SessionManager session({.credentialStore = &credentialStore});
    SessionManager::setShared(&session);
    session.beginReadingStoredCredentials();
    // Most starts restore a stored session, whose signed-in screen opens the cache store: SQLite
    // is opened on a worker meanwhile (loading and relocating it took the store's open a few
    // milliseconds), so that the store finds it open. A start that stays signed out only has it
    // loaded early for its sign-in.
    QThreadPool::globalInstance()->start([] { (void)libraries::sqlite().open(); });

    startHangDetection();
    setUpAnalytics();
    setUpImageProxy();

    AppDelegate delegate;
    ApplicationManager manager;
    ApplicationManager::setShared(&manager);
    GlobalViewModel model(session, OnboardingFlowModel::factory());
    GlobalViewModel::setShared(&model);
    FirstFrameMark::step("models");

    delegate.exchange = &MenuExchangeService::shared();
    instance.onOpenURL = [&delegate](const QUrl &url, bool fromHelper) {
        delegate.openURLs({url}, fromHelper ? AppDelegate::LinkOrigin::helper : AppDelegate::LinkOrigin::desktop);
    };
    instance.onReopen = [&delegate] { delegate.applicationShouldHandleReopen(); };
    manager.restartHook = [&instance] { instance.release(); };
    if (link)
        delegate.openURLs({*link});

    if (::pipe(g_terminatePipe) == 0) {
        std::signal(SIGTERM, onTerminateSignal);
        auto *notifier = new QSocketNotifier(g_terminatePipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&manager] {
            char byte;
            (void)!::read(g_terminatePipe[0], &byte, 1);
            manager.setIsQuitFromMenu(true);
            QApplication::quit();
        });
    }

    // The window is made and shown while the keyring reads: its first frame is the launch screen
    // (the window's background) until the answer, and the restore then builds the screen the
    // stored session calls for. A keyring that does not answer in a moment leaves the sign-in
    // screen shown, and the restore follows its answer (or its failure, which the user is told of).
    QTimer::singleShot(kStoredSessionWaitMilliseconds, &model, [&model] { model.stopWaitingForStoredSession(); });
    // The signed-in view leaves what Home's first frame does not show for after that frame.
    AuthorizedView::setBuildsHiddenPartsAfterFirstPaint(true);
    MurvaneApp window(
            {.globalModel = &model, .hasOnboardingModel = [&model] { return model.onboardingModel() != nullptr; }});
    manager.setMainWindow(&window);
    FirstFrameMark::step("window-made");
    FirstFrameMark::installIfAsked(&window);
    // The reminders stay quiet while the helper detects meetings itself.
    Notifications::Service::shared().setHelperOwnsDetection(
            [] { return MenuExchangeService::shared().cachedHelperOwnsDetection(); });
    std::optional<MeetingDetector::Service> meetingDetection;
    HelperLink helperLink;
    // The status item, the exchange, the commands and the helper (started once) are the launch's
    // own steps.
    delegate.makeStatusItem = [&helperLink] { helperLink.makeStatusItem(); };
    delegate.startHelperLink = [&helperLink] { helperLink.start(); };
    // The rest of the launch follows the first frame of the restored screen, which needs none of
    // it (a link at the start meets the session that was stored).
    // A restore keeps the launch screen until Home is known, which waits for the backend's first
    // list of recordings. The rest, the network information among it, follows the first frame of
    // the screen shown after the launch screen (started before it, the sound server, the helper
    // and the exchange held that frame up by some 100 ms; the network information's plugins were
    // loaded on the main thread during the hold). While it is held, a request that waits for
    // connectivity goes out at once.
    const AfterFirstFrame launchAfterFirstFrame(&window, [&model, &window] {
        return !model.isWaitingForStoredSession() && window.mainView()->screen() != MainView::Screen::launching;
    }, [&] {
        PermissionState::releaseMicrophoneCheck();
        NetworkMonitor::releaseNetworkInformation();
        LaunchHold::release();
        // The application's own meeting detection, in place before the exchange starts: the helper
        // link starts or stops it as the helper takes or gives up detection.
        meetingDetection.emplace(MeetingDetector::Service::Options{
                .helperOwnsDetection = [] { return MenuExchangeService::shared().cachedHelperOwnsDetection(); }});
        // The application's reminders count against the same daily cap as the helper's.
        Notifications::Service::shared().setDailyReminderCap(
                [&meetingDetection] {
                    return meetingDetection && meetingDetection->service().isDailyReminderCapReached();
                },
                [&meetingDetection] {
                    if (meetingDetection)
                        meetingDetection->service().recordReminderShown();
                });
        MenuExchangeService::shared().setOwnMonitoringHook([&meetingDetection](bool on) {
            if (!meetingDetection)
                return;
            if (on)
                meetingDetection->service().startMonitoring();
            else
                meetingDetection->service().stopMonitoring();
        });
        delegate.launch();
        startDevelopmentWebSignIn(window);
    });
    window.show();
    FirstFrameMark::step("window-shown");

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &helperLink, &HelperLink::stop);
    const int status = app.exec();
    instance.release();
    GlobalViewModel::setShared(nullptr);
    PreferencesStore::setStandard(nullptr);
    return status;
}

} // namespace murvane
