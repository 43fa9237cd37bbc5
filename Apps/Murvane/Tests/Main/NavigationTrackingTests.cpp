// Navigation tracking: the current screen, the log entries and the "Screen Navigated" events.
#include "Murvane/Main/NavigationTrackingService.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace murvane;

namespace {

class CapturingTool final : public AnalyticsTool
{
public:
    void trackLogin(const QString &) override {}
    void identify(const QString &, const QMap<QString, QString> &) override {}
    void reset() override {}
    void track(const QString &event, const QVariantMap &properties) override
    {
        std::lock_guard lock(mutex);
        events.append({event, properties});
    }
    QList<QPair<QString, QVariantMap>> snapshot()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    QList<QPair<QString, QVariantMap>> events;
};

} // namespace

TEST(NavigationTracking, StepsScreensAndEvents)
{
    test::LogCapture log;
    auto tool = std::make_shared<CapturingTool>();
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    NavigationTrackingService service;

    service.didSelectTab(TabDestination::notes);
    EXPECT_EQ(service.currentScreen(), u"notes");
    service.didPresentSheet(SheetDestination::settings());
    EXPECT_EQ(service.currentScreen(), u".settings(nil)");
    service.didPopToRoot();
    EXPECT_EQ(service.currentScreen(), u".settings(nil)");
    service.didDismissSheet(std::nullopt);
    service.didDeepLink(Destination::push(PushDestination::recapDetail("7")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return tool->snapshot().size() >= 3; }, 60000));
    QTest::qWait(20);
    const auto events = tool->snapshot();
    ASSERT_EQ(events.size(), 3);
    const struct
    {
        const char *placement;
        const char *tab;
        const char *action;
    } expected[] = {{"main", "recordings", "select"}, {"settings", "settings", "open"}, {"main", nullptr, "close"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].first, u"app_navigation");
        EXPECT_EQ(events[i].second.value("placement").toString(), QString::fromLatin1(expected[i].placement));
        EXPECT_EQ(events[i].second.value("screen").toString(), QString::fromLatin1(expected[i].placement));
        EXPECT_EQ(events[i].second.value("tab").toString(), QString::fromLatin1(expected[i].tab));
        EXPECT_EQ(events[i].second.value("action").toString(), QString::fromLatin1(expected[i].action));
        EXPECT_EQ(events[i].second.value("meta.info").toString(), u"Screen Navigated");
    }
    const QStringList texts = log.texts();
    EXPECT_TRUE(texts.contains("Navigation: select notes"));
    EXPECT_TRUE(texts.contains("Navigation: close sheet"));
    EXPECT_EQ(texts.filter("Deep link: .push(.recapDetail(7))").size(), 1);
    AnalyticsTracker::setShared(nullptr);
}
