// A sealed theme world for each test: real preference file, fake desktop appearance, fresh
// registry, text size, palettes and font caches, and a log capture.
#pragma once

#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeManager.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test {

// Clears the theme state shared by the whole process, and builds a fixture that does so on both
// sides of a test body. The fixture puts a file store in a temporary folder and a fake appearance
// service behind scoped objects.
inline void resetThemeWorld()
{
    Theme::resetForTesting();
    TextSizeSetting::testing::reset();
    PaletteStore::resetForTesting();
    PaletteResolver::resetForTesting();
    FontStore::resetForTesting();
    ThemeAppearanceStore::resetForTesting();
    ThemeManager::setEventTracker({});
    AccessibilityDisplay::setShouldIncreaseContrast(false);
}

inline std::string hexOf(const QColor &color)
{
    // HexArgb puts alpha first, so opaque red gives "#FFFF0000".
    return color.name(QColor::HexArgb).toUpper().toStdString();
}

class UiTest : public testing::Test
{
protected:
    UiTest()
        : store(dir.filePath(QStringLiteral("standard.json"))), scopedPreferences(store), scopedAppearance(appearance)
    {
        // Members are built before this body runs, so the reset already meets the temporary store
        // and the fake appearance.
        resetThemeWorld();
    }
    ~UiTest() override { resetThemeWorld(); }

    // Counts posts of the theme-change notification (and keeps their user info).
    struct ChangeCounter
    {
        ChangeCounter()
            : observation(NotificationCenter::defaultCenter().addObserver(
                      Theme::didChangeNotification, nullptr, nullptr,
                      [this](const Notification &notification) { userInfos.append(notification.userInfo); }))
        {
        }
        int count() const { return int(userInfos.size()); }
        // Declared before the observation, so the list exists when the callback that appends to it
        // is registered.
        QList<QVariantMap> userInfos;
        NotificationCenter::Observation observation;
    };

    int logged(const QString &text) const { return int(log.texts().filter(text).size()); }

    // Declaration order matters: the store takes its path from this folder, and the scoped objects
    // refer to members declared above them.
    QTemporaryDir dir;
    FilePreferencesStore store;
    ScopedPreferences scopedPreferences;
    FakeAppearanceService appearance;
    ScopedAppearance scopedAppearance;
    LogCapture log;
};

} // namespace murvane::test
