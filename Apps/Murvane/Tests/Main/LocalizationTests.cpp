// Texts by key: the active language, then English, then the key; the stored language choice.
#include "Murvane/Localization/Localization.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;

// Each part stores or clears a language choice in an in-memory preferences store, resets the
// Localize cache and reads the language back, so no real preferences are involved.
TEST(Localization, LookupAndLanguageChoice)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    Localize::resetCache();
    EXPECT_EQ(localized("toast.action.details"), u"Details");
    EXPECT_EQ(localized("no.such.key"), u"no.such.key");

    // A stored language without a table still reads English texts.
    Localize::resetCache();
    preferences.setValue("LCLCurrentLanguageKey", QStringLiteral("xx"));
    EXPECT_EQ(Localize::activeLanguage(), u"xx");
    EXPECT_EQ(localized("app.action.retry"), u"Retry");
    // The stored value is now a number instead of text. After the reset the active language is the
    // preferred one, so 3 is not taken as a language.
    preferences.setValue("LCLCurrentLanguageKey", 3);
    Localize::resetCache();
    EXPECT_EQ(Localize::activeLanguage(), Localize::preferredLanguage());

    int announced = 0;
    auto observation = Notifications::observe(QStringLiteral("LCLLanguageChangeNotification"), nullptr,
                                              [&](const NotificationData &) { ++announced; });
    Localize::switchLanguage(QStringLiteral("en"));
    Localize::switchLanguage(QStringLiteral("en"));
    // The count depends on the starting language: 0 if English was already active, 1 if not. The
    // second identical switch must add nothing.
    EXPECT_LE(announced, 1);
    EXPECT_EQ(Localize::activeLanguage(), u"en");
    EXPECT_FALSE(Localize::languageDisplayName("de").isEmpty());
    Localize::resetCache();
}
