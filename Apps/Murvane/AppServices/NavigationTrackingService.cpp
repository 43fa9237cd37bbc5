// Navigation tracking.
#include "Murvane/AppServices/NavigationTrackingService.h"

#include "Murvane/AppServices/ErrorReportContextService.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"

namespace murvane {

// Turns navigation callbacks into one current screen name, a log entry, an error-report update
// and, where a placement is known, an analytics event. Most callbacks only choose the names and
// hand them to track(), which does the work. The current screen is changed before anything is
// queued for ErrorReportContextService, because that service reads it back from here when it
// rebuilds its context.
const std::shared_ptr<NavigationTrackingService> &NavigationTrackingService::shared()
{
    static const auto instance = std::make_shared<NavigationTrackingService>();
    return instance;
}

void NavigationTrackingService::track(const QString &screen, const std::optional<QString> &placement,
                                      const std::optional<QString> &tab, const QString &action)
{
    // Copied before the member changes, so that the log can show both ends of the move.
    const QString previous = m_currentScreen;
    const bool closing = action == u"close";
    // Closing does not say which screen is now visible, so the current one stays. Closing a sheet
    // while "home" is current logs a move from "home" to "home", and the error reports are not
    // touched.
    if (!closing)
        m_currentScreen = screen;
    QString text = QStringLiteral("Navigation: ") + action;
    if (!screen.isEmpty())
        text += u' ' + screen;
    Log::Event::Kind kind{Log::Event::Kind::Navigation{previous, m_currentScreen}};
    Log::debug(Log::Message(text), {.domain = Log::Domain::ui, .type = kind});
    if (!closing)
        DispatchQueue::runOnMain(0, [screen] { ErrorReportContextService::shared().setCurrentScreen(screen); });
    // The placement decides only whether an event is sent; the screen and the log are already up
    // to date at this point.
    if (!placement)
        return;
    QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Screen Navigated")},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                           {QStringLiteral("screen"), *placement},
                           {QStringLiteral("placement"), *placement},
                           {QStringLiteral("action"), action}};
    if (tab)
        properties.insert(QStringLiteral("tab"), *tab);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), properties));
}

void NavigationTrackingService::screenDidDisappear(const QString &screen)
{
    // A new screen may appear before the old one reports that it is gone. If B has already
    // replaced A, the late call for A must not wipe B, so only the name that is still current is
    // cleared.
    if (m_currentScreen != screen)
        return;
    m_currentScreen = QStringLiteral("none");
    // The member is already "none" here, so the refresh puts the same value into the context as
    // the tag has. The lambda captures nothing and reaches the service through shared().
    DispatchQueue::runOnMain(0, [] {
        ErrorReportContextService &context = ErrorReportContextService::shared();
        context.setTag(QStringLiteral("none"), QStringLiteral("current_screen"));
        context.refreshContext();
    });
}

void NavigationTrackingService::didSelectTab(TabDestination tab)
{
    // Two tabs share the name "recordings" in the events, while the screen name keeps the tab's
    // own raw value. The notes tab is thus sent with placement "main" and tab "recordings". A tab
    // without an entry makes at() throw.
    static const std::map<TabDestination, const char *> tabs{{TabDestination::home, "home"},
                                                             {TabDestination::folders, "recordings"},
                                                             {TabDestination::templates, "templates"},
                                                             {TabDestination::notes, "recordings"},
                                                             {TabDestination::profile, "profile"}};
    track(rawValue(tab), QString::fromLatin1(tab == TabDestination::home ? "home" : "main"),
          QString::fromLatin1(tabs.at(tab)), QStringLiteral("select"));
}

void NavigationTrackingService::didPush(const PushDestination &destination)
{
    // A grid is reported as "recordings", every other destination as "recording"; the same word
    // serves as placement and tab.
    const bool grid = std::holds_alternative<PushDestination::GridView>(destination.value);
    const QString placement = grid ? QStringLiteral("recordings") : QStringLiteral("recording");
    track(destination.description(), placement, placement, QStringLiteral("open"));
}

// Passes no placement, so a pop is logged but sends no event.
void NavigationTrackingService::didPop(const std::optional<PushDestination> &destination)
{
    track(destination ? destination->description() : QStringLiteral("unknown"), std::nullopt, std::nullopt,
          QStringLiteral("close"));
}

void NavigationTrackingService::didPopToRoot()
{
    // Unlike a single pop, this sends an event, since it has a placement. As a "close" it still
    // leaves the current screen as it was.
    track(QStringLiteral("root"), QStringLiteral("main"), std::nullopt, QStringLiteral("close"));
}

void NavigationTrackingService::didPresentSheet(const SheetDestination &sheet)
{
    std::optional<QString> placement;
    std::optional<QString> tab;
    switch (sheet.kind) {
    case SheetDestination::Kind::settings: {
        placement = QStringLiteral("settings");
        static const QStringList named{"account", "recording", "calendar", "notifications", "integrations", "appearance"};
        // Only the listed categories are passed on by name. An absent or unlisted one is reported
        // as "settings", which keeps the event's tab values to a fixed set.
        tab = sheet.category && named.contains(*sheet.category) ? *sheet.category : QStringLiteral("settings");
        break;
    }
    case SheetDestination::Kind::aiConsent:
        // Counted under settings but without a tab, so the event has no "tab" property.
        placement = QStringLiteral("settings");
        break;
    case SheetDestination::Kind::globalChat:
        placement = QStringLiteral("chat");
        break;
    case SheetDestination::Kind::permissions:
        placement = QStringLiteral("permissions");
        break;
    }
    track(sheet.description(), placement, tab, QStringLiteral("open"));
}

void NavigationTrackingService::didDismissSheet(const std::optional<SheetDestination> &sheet)
{
    track(sheet ? sheet->description() : QStringLiteral("sheet"), std::nullopt, std::nullopt, QStringLiteral("close"));
}

void NavigationTrackingService::didPresentFullScreen(const FullScreenDestination &cover)
{
    // The cover becomes the current screen, but without a placement no event is sent.
    track(cover.description(), std::nullopt, std::nullopt, QStringLiteral("open"));
}

void NavigationTrackingService::didDismissFullScreen(const std::optional<FullScreenDestination> &cover)
{
    track(cover ? cover->description() : QStringLiteral("fullScreen"), std::nullopt, std::nullopt,
          QStringLiteral("close"));
}

// Only logs the link; the current screen, the error reports and the analytics stay unchanged.
void NavigationTrackingService::didDeepLink(const Destination &destination)
{
    Log::Event::Kind kind{Log::Event::Kind::Navigation{nullptr, destination.description()}};
    Log::debug(Log::Message(QStringLiteral("Deep link: ") + destination.description()),
               {.domain = Log::Domain::ui, .type = kind});
}

} // namespace murvane
