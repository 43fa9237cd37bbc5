// The text size preference and theme proxies.
#include "UiTestFixture.h"

#include <QLabel>

using namespace murvane;
using namespace murvane::test;

using TextSizeTest = UiTest;

// The first half checks how stored values are read, the second when values are written. The size
// is kept after the first read, so each part starts with a reset.
TEST_F(TextSizeTest, ReadsOnceAndWritesOnlyRealChanges)
{
    struct Case
    {
        // An invalid QVariant stands for no stored value.
        QVariant stored;
        TextSize expected;
    };
    // Names match by exact case, so "LARGE" falls back to medium, and so does a value that is not
    // a string.
    const Case cases[] = {
        {QVariant(), TextSize::medium},
        {QStringLiteral("LARGE"), TextSize::medium},
        {QStringLiteral("small"), TextSize::small},
        {qint64(2), TextSize::medium},
    };
    for (const Case &c : cases) {
        // Without the reset, current() would go on giving the size from the case before.
        TextSizeSetting::testing::reset();
        store.removeValue(TextSizeSetting::preferenceKey);
        if (c.stored.isValid())
            store.setValue(TextSizeSetting::preferenceKey, c.stored);
        EXPECT_EQ(TextSizeSetting::current(), c.expected);
        // Even a value that was not understood stays in the store as it was, not replaced by the
        // fallback.
        EXPECT_EQ(store.value(TextSizeSetting::preferenceKey), c.stored); // reading writes nothing
    }

    TextSizeSetting::testing::reset();
    store.removeValue(TextSizeSetting::preferenceKey);
    int writes = 0;
    QObject::connect(&store, &PreferencesStore::valueChanged, [&](const QString &key) {
        // Adds 1 for the text size key and 0 for other keys.
        writes += key == TextSizeSetting::preferenceKey;
    });
    // With nothing stored the size is medium already, so setting medium is no change and stores
    // nothing.
    TextSizeSetting::setCurrent(TextSize::medium);
    EXPECT_EQ(writes, 0);
    TextSizeSetting::setCurrent(TextSize::large);
    TextSizeSetting::setCurrent(TextSize::large);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store.value(TextSizeSetting::preferenceKey), QStringLiteral("large"));
    // Another writer changes the preference, not the size in use.
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("small"));
    // The size in use was settled earlier and is not read from the store again.
    EXPECT_EQ(TextSizeSetting::current(), TextSize::large);
}

using ThemeProxyTest = UiTest;

// A step runs once when added, then once for each change: 1 at the start, 2 after dark mode, 3
// after the text size, 4 after the contrast.
TEST_F(ThemeProxyTest, RunsStepsAtOnceAndOnEveryThemeTextSizeAndContrastChange)
{
    Theme::current();
    // Held by pointer so that the label can be destroyed halfway while the proxy is still held.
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
    // An assertion that stops the test, because last() below needs a list that is not empty.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.userInfos.last(), (QVariantMap{{"textSize", true}}));
    AccessibilityDisplay::setShouldIncreaseContrast(true);
    EXPECT_EQ(runs, 4);

    proxy->set(&QLabel::setText, QStringLiteral("Hello"));
    EXPECT_EQ(proxy->get(&QLabel::text), QStringLiteral("Hello"));
    label.reset();
    // The proxy outlives its control here: get() then gives an empty optional, and the theme
    // change below no longer runs the step.
    EXPECT_FALSE(proxy->get(&QLabel::text));
    proxy->set(&QLabel::setText, QStringLiteral("Gone")); // nothing happens
    appearance.setDark(false);
    EXPECT_EQ(runs, 4);
}

// Each block has its own counter, and each write stores a different size, so a count of 0 cannot
// come from an unchanged value.
TEST_F(ThemeProxyTest, TextSizeIsObservedOnlyWhileProxiesLive)
{
    Theme::current();
    {
        ChangeCounter unobserved;
        store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("large"));
        EXPECT_EQ(unobserved.count(), 0) << "no proxy yet: the preference is not observed";
    }
    {
        QLabel label;
        // The returned pointer is dropped at once, yet the proxy lives on with the label. Both are
        // gone at the end of this block.
        Theme::Proxy<QLabel>::proxy(&label);
        ChangeCounter observed;
        store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("medium"));
        ASSERT_EQ(observed.count(), 1) << "observed while a proxy lives";
        EXPECT_EQ(observed.userInfos.last(), (QVariantMap{{"textSize", true}}));
    }
    ChangeCounter changes;
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("small"));
    EXPECT_EQ(changes.count(), 0) << "the last proxy gone, the preference is not observed";
}

// A control has one current proxy. Asking with another control type puts a new one in its place,
// and later requests for that type get the new one.
TEST_F(ThemeProxyTest, AProxyOfAnotherControlTypeIsReplaced)
{
    QLabel label;
    auto asWidget = Theme::Proxy<QWidget>::proxy(&label);
    auto asLabel = Theme::Proxy<QLabel>::proxy(&label);
    // The two pointer types differ, so plain addresses are compared. Both proxies are still held,
    // so one cannot have reused the other's memory.
    EXPECT_NE(static_cast<void *>(asWidget.get()), static_cast<void *>(asLabel.get()));
    EXPECT_EQ(Theme::Proxy<QLabel>::proxy(&label), asLabel);
    // Watches the old proxy without keeping it alive.
    const std::weak_ptr<ThemeProxyBase> replaced = asWidget;
    asWidget.reset();
    EXPECT_TRUE(replaced.expired()) << "the replaced proxy lives only while its holder keeps it";
    EXPECT_EQ(Theme::Proxy<QLabel>::proxy(&label), asLabel);
}
