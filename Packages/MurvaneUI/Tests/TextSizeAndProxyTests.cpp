// The text size preference and theme proxies.
#include "UiTestFixture.h"

#include <QLabel>

using namespace murvane;
using namespace murvane::test;

using TextSizeTest = UiTest;

TEST_F(TextSizeTest, ReadsOnceAndWritesOnlyRealChanges)
{
    struct Case
    {
        QVariant stored;
        TextSize expected;
    };
    const Case cases[] = {
        {QVariant(), TextSize::medium},
        {QStringLiteral("LARGE"), TextSize::medium},
        {QStringLiteral("small"), TextSize::small},
        {qint64(2), TextSize::medium},
    };
    for (const Case &c : cases) {
        TextSizeSetting::testing::reset();
        store.removeValue(TextSizeSetting::preferenceKey);
        if (c.stored.isValid())
            store.setValue(TextSizeSetting::preferenceKey, c.stored);
        EXPECT_EQ(TextSizeSetting::current(), c.expected);
        EXPECT_EQ(store.value(TextSizeSetting::preferenceKey), c.stored); // reading writes nothing
    }

    TextSizeSetting::testing::reset();
    store.removeValue(TextSizeSetting::preferenceKey);
    int writes = 0;
    QObject::connect(&store, &PreferencesStore::valueChanged, [&](const QString &key) {
        writes += key == TextSizeSetting::preferenceKey;
    });
    TextSizeSetting::setCurrent(TextSize::medium);
    EXPECT_EQ(writes, 0);
    TextSizeSetting::setCurrent(TextSize::large);
    TextSizeSetting::setCurrent(TextSize::large);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store.value(TextSizeSetting::preferenceKey), QStringLiteral("large"));
    // Another writer changes the preference, not the size in use.
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("small"));
    EXPECT_EQ(TextSizeSetting::current(), TextSize::large);
}

using ThemeProxyTest = UiTest;

TEST_F(ThemeProxyTest, RunsStepsAtOnceAndOnEveryThemeTextSizeAndContrastChange)
{
    Theme::current();
    auto label = std::make_unique<QLabel>();
    auto proxy = Theme::Proxy<QLabel>::proxy(label.get());
    EXPECT_EQ(Theme::Proxy<QLabel>::proxy(label.get()), proxy);

    int runs = 0;
    proxy->onThemeChange([&](QLabel &) { ++runs; });
    EXPECT_EQ(runs, 1);

    ChangeCounter changes;
    appearance.setDark(true);
    EXPECT_EQ(runs, 2);
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("large"));
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.userInfos.last(), (QVariantMap{{"textSize", true}}));
    AccessibilityDisplay::setShouldIncreaseContrast(true);
    EXPECT_EQ(runs, 4);

    proxy->set(&QLabel::setText, QStringLiteral("Hello"));
    EXPECT_EQ(proxy->get(&QLabel::text), QStringLiteral("Hello"));
    label.reset();
    EXPECT_FALSE(proxy->get(&QLabel::text));
    proxy->set(&QLabel::setText, QStringLiteral("Gone")); // nothing happens
    appearance.setDark(false);
    EXPECT_EQ(runs, 4);
}

TEST_F(ThemeProxyTest, TextSizeIsObservedOnlyWhileProxiesLive)
{
    Theme::current();
    EXPECT_FALSE(TextSizeSetting::isObservingPreference());
    {
        QLabel label;
        Theme::Proxy<QLabel>::proxy(&label);
        EXPECT_EQ(ThemeProxyBase::liveCount(), 1);
        EXPECT_TRUE(TextSizeSetting::isObservingPreference());
    }
    EXPECT_EQ(ThemeProxyBase::liveCount(), 0);
    EXPECT_FALSE(TextSizeSetting::isObservingPreference());
    ChangeCounter changes;
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("small"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ThemeProxyTest, AProxyOfAnotherControlTypeIsReplaced)
{
    QLabel label;
    auto asWidget = Theme::Proxy<QWidget>::proxy(&label);
    auto asLabel = Theme::Proxy<QLabel>::proxy(&label);
    EXPECT_NE(static_cast<void *>(asWidget.get()), static_cast<void *>(asLabel.get()));
    EXPECT_EQ(Theme::Proxy<QLabel>::proxy(&label), asLabel);
    EXPECT_EQ(ThemeProxyBase::liveCount(), 2); // the replaced one lives while its holder keeps it
    asWidget.reset();
    EXPECT_EQ(ThemeProxyBase::liveCount(), 1);
}
