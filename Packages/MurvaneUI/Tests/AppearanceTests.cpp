// Palettes, the token resolver, the interface font and the appearance choice.
#include "UiTestFixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

using PaletteStoreTest = UiTest;

// Each case runs against a fresh store object, so the ids under test are read from the settings
// and not carried over from the case before.
TEST_F(PaletteStoreTest, StartsFromStoredIdsAndRepairsUnknownOnesOnce)
{
    // An invalid QVariant stands for an absent key, both in what is stored beforehand and in what
    // is expected afterwards. The plain strings are the ids the store must report.
    struct Case
    {
        QVariant storedDark;
        QVariant storedLight;
        QString dark;
        QString light;
        QVariant darkAfter;
        QVariant lightAfter;
    };
    // With nothing stored, the defaults apply and nothing is written back. An unknown id is
    // replaced in the settings too. A missing light match can depend on the dark one: beside a
    // valid "basalt", the unknown "sky-blue" becomes "limestone", not the default "paper". The
    // last row shows that a value of the wrong type, a bool, is repaired like an unknown id while
    // the valid "vellum" beside it stays.
    const Case cases[] = {
        {{}, {}, "graphite", "paper", {}, {}},
        {QStringLiteral("royal-purple"), QStringLiteral("basalt-typo"), "graphite", "paper", QStringLiteral("graphite"),
         QStringLiteral("paper")},
        {QStringLiteral("basalt"), QStringLiteral("sky-blue"), "basalt", "limestone", QStringLiteral("basalt"),
         QStringLiteral("limestone")},
        {true, QStringLiteral("vellum"), "graphite", "vellum", QStringLiteral("graphite"), QStringLiteral("vellum")},
    };
    for (const Case &c : cases) {
        // The reset has to come before shared() is called again below, and the settings have to be
        // written in between, because this test looks at what the store takes up when it starts.
        PaletteStore::resetForTesting();
        for (auto [key, value] : {std::pair{PaletteStore::darkPaletteKey, c.storedDark},
                                  std::pair{PaletteStore::lightPaletteKey, c.storedLight}}) {
            // A key left by an earlier case is removed here, otherwise the rows with an empty
            // variant would read the previous row's ids.
            if (value.isValid())
                store.setValue(key, value);
            else
                store.removeValue(key);
        }
        PaletteStore &palettes = PaletteStore::shared();
        EXPECT_EQ(palettes.selectedDarkPaletteId(), c.dark);
        EXPECT_EQ(palettes.selectedLightPaletteId(), c.light);
        EXPECT_EQ(store.value(PaletteStore::darkPaletteKey), c.darkAfter);
        EXPECT_EQ(store.value(PaletteStore::lightPaletteKey), c.lightAfter);
    }
}

TEST_F(PaletteStoreTest, SelectingStoresReloadsCountsAndAnnouncesEveryTime)
{
    PaletteStore &palettes = PaletteStore::shared();
    int posts = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(PaletteStore::paletteDidChange, nullptr, nullptr,
                                                                      [&](const Notification &) { ++posts; });
    const ColorPalette onyx = *PaletteRegistry::palette("onyx");
    // Asking twice for the same token gives an equal handle while the selection is unchanged. The
    // handle is kept to compare with one taken after the selection.
    const PaletteResolver::Color before = PaletteResolver::color(ColorToken::text);
    EXPECT_EQ(PaletteResolver::color(ColorToken::text), before);

    // Selecting a dark palette touches the dark slot only, so the light id stays "paper".
    palettes.select(onyx);
    EXPECT_EQ(palettes.selectedDarkPaletteId(), "onyx");
    EXPECT_EQ(palettes.selectedLightPaletteId(), "paper");
    EXPECT_EQ(store.value(PaletteStore::darkPaletteKey), QStringLiteral("onyx"));
    EXPECT_EQ(palettes.version(), 1);
    EXPECT_EQ(posts, 1);
    // The palette is already selected, yet the version goes from 1 to 2 and a second notification
    // is posted. Listeners may rely on one post for each select call, not one for each change.
    palettes.select(onyx);
    EXPECT_EQ(palettes.version(), 2);
    EXPECT_EQ(posts, 2);

    // A new handle is given out after a selection, so code that compares handles sees that
    // something changed.
    const PaletteResolver::Color after = PaletteResolver::color(ColorToken::text);
    EXPECT_NE(after, before);
    // An old colour draws the new palette.
    appearance.setDark(true);
    Theme::current();
    const QColor onyxText = Color::fromHex(onyx.tokenValue(ColorToken::text).hex, onyx.tokenValue(ColorToken::text).alpha);
    EXPECT_EQ(hexOf(before->wrappedColor()), hexOf(onyxText));
}

using PaletteResolverTest = UiTest;

TEST_F(PaletteResolverTest, DrawsTheSelectedPaletteOfTheAppearanceInEffect)
{
    // The unknown id makes the resolver fall back to the default dark palette, which is why the
    // expected colours below come from defaultDark().
    store.setValue(PaletteStore::darkPaletteKey, QStringLiteral("no-such-palette"));
    const ColorPalette graphite = PaletteRegistry::defaultDark();
    const ColorPalette paper = PaletteRegistry::defaultLight();
    // Builds the expected value straight from the palette's hex and alpha, bypassing the resolver,
    // so the two ways of reaching a colour are compared.
    auto expected = [](const ColorPalette &palette, ColorToken token) {
        return hexOf(Color::fromHex(palette.tokenValue(token).hex, palette.tokenValue(token).alpha));
    };
    const PaletteResolver::Color bg = PaletteResolver::color(ColorToken::bg);
    appearance.setDark(true);
    Theme::current();
    EXPECT_EQ(hexOf(bg->wrappedColor()), expected(graphite, ColorToken::bg));
    // The handle taken before both appearance switches is used again: it looks up its colour when
    // asked, so it need not be fetched anew after a switch.
    appearance.setDark(false);
    EXPECT_EQ(hexOf(bg->wrappedColor()), expected(paper, ColorToken::bg));

    // The derived backgrounds move towards white in dark and towards black in light.
    const QColor base = PaletteResolver::nsColor(ColorToken::bg, true);
    const QColor lifted = PaletteResolver::backgroundMix(0.10, true);
    // Each step covers a share of the remaining distance to white: a red of 0.2 mixed by 0.10
    // becomes 0.2 + 0.1 * 0.8 = 0.28. The tolerance is narrower than one step of an 8-bit channel,
    // about 0.004.
    EXPECT_NEAR(lifted.redF(), base.redF() + 0.1 * (1 - base.redF()), 1e-3);
    const QColor lowered = PaletteResolver::backgroundMix(0.10, false);
    EXPECT_LT(lowered.redF(), PaletteResolver::nsColor(ColorToken::bg, false).redF());
    EXPECT_EQ(PaletteResolver::elevatedBackground(), PaletteResolver::elevatedBackground());
}

using FontStoreTest = UiTest;

// The steps build on each other: the small text size set first still applies when the family is
// changed later, until the large size is stored at the end.
TEST_F(FontStoreTest, ScalesByTextSizeAndUsesTheChosenFamilyWhereInstalled)
{
    QFont font = appFont(13, QFont::DemiBold);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::DemiBold);

    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("small"));
    store.setValue(FontStore::familyKey, QStringLiteral("inter"));
    // The two values above were written straight to the settings, not through the font store, so
    // the cached family and scale have to be dropped before appFont can see them.
    FontStore::resetCaches();
    font = appFont(12, QFont::Black);
    // The small size scales by 0.85, so 12 gives 10.2, which rounds to 10.
    EXPECT_EQ(font.pixelSize(), 10);
    // Whether Inter is present depends on the machine and on tests run earlier, so the family is
    // checked only when it is there. Black is asked for and Bold comes back: with this family the
    // weight stops at Bold.
    if (QFontDatabase::families().contains("Inter")) {
        EXPECT_EQ(QFontInfo(font).family(), "Inter");
        EXPECT_EQ(font.weight(), QFont::Bold);
    }
    EXPECT_EQ(appFont(10, QFont::Normal).pixelSize(), 9); // 8.5 rounds away from zero

    // A family that is not installed gives the system font at the scaled size and asked weight
    // (another test of this program may have loaded our own font files).
    FontStore::shared().setFamily(FontFamily::plusJakartaSans);
    EXPECT_EQ(store.value(FontStore::familyKey), QStringLiteral("plusJakartaSans"));
    // No cache reset stands between setFamily and this call, so the setter itself must make the
    // new family take effect. The size is 20 * 0.85 = 17.
    font = appFont(20, QFont::Medium);
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::Medium);
    if (!FontStore::isAvailable(FontFamily::plusJakartaSans)) {
        EXPECT_NE(QFontInfo(font).family(), "Plus Jakarta Sans");
    }

    // A damaged stored family counts as the system font; a theme change empties the caches.
    store.setValue(FontStore::familyKey, QStringLiteral("comic"));
    store.setValue(TextSizeSetting::preferenceKey, QStringLiteral("large"));
    // Setting the current theme again, without changing it, is enough to empty the caches. Without
    // this line the checks below could still be answered with the family and the 0.85 scale from
    // before.
    Theme::setCurrent(Theme::current());
    EXPECT_EQ(FontStore::currentFamily(), FontFamily::system);
    EXPECT_DOUBLE_EQ(FontStore::textScale(), 1.15);
}

// The program's own font files: every family the settings offer loads from them and draws in its
// own face for each weight class (the files the installed form and the build tree carry).
TEST_F(FontStoreTest, EveryOfferedFamilyLoadsFromTheProgramsFontFiles)
{
    // The returned list names the refused files, so an empty list means none was refused. Fonts
    // registered with the application stay in the database for tests that run later in the same
    // process.
    EXPECT_EQ(FontStore::registerFontFiles(QStringLiteral(MURVANE_UI_FONT_DIR)), QStringList())
            << "font files of " << MURVANE_UI_FONT_DIR << " that the font database refused";
    const struct
    {
        // The raw name is what the settings hold, the family is the name the font database
        // reports. The raw name is turned into a family and dereferenced below, so it must be one
        // that fontFamilyFromRaw knows.
        const char *raw, *family;
    } offered[] = {{"dmSans", "DM Sans"}, {"inter", "Inter"}, {"geist", "Geist"}, {"plusJakartaSans", "Plus Jakarta Sans"}};
    for (const auto &entry : offered) {
        store.setValue(FontStore::familyKey, QString::fromLatin1(entry.raw));
        FontStore::resetCaches();
        // A missing family ends the whole test here, since the checks after it would measure a
        // substitute font.
        ASSERT_TRUE(FontStore::isAvailable(*fontFamilyFromRaw(QString::fromLatin1(entry.raw)))) << entry.family;
        for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
            // QFontInfo tells which font was actually matched, whereas QFont would only repeat the
            // family that was asked for.
            const QFontInfo shown(appFont(13, weight));
            EXPECT_EQ(shown.family(), QString::fromLatin1(entry.family)) << entry.raw << " at weight " << weight;
        }
        // The bold class is drawn heavier than the regular one: the file's own faces, not one face.
        QFontMetricsF regular(appFont(30, QFont::Normal)), bold(appFont(30, QFont::Bold));
        // Both fonts have the same size and draw the same words, so a difference in advance comes
        // from the faces.
        EXPECT_GT(bold.horizontalAdvance(QStringLiteral("Meeting notes")),
                  regular.horizontalAdvance(QStringLiteral("Meeting notes")))
                << entry.family << ": the bold face is no wider than the regular one";
    }
}

// A damaged font file is refused by name and logged, never taken for a font.
TEST_F(FontStoreTest, AFontFileThatCannotBeLoadedIsNamed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile junk(folder.filePath(QStringLiteral("Broken-Regular.ttf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a font at all");
    // Closing flushes the buffered bytes, so the file is complete on disk when registerFontFiles
    // reads it.
    junk.close();
    // The refused file is reported by its bare name, without the folder.
    EXPECT_EQ(FontStore::registerFontFiles(folder.path()), QStringList{QStringLiteral("Broken-Regular.ttf")});
}

TEST_F(FontStoreTest, ChoosingTheChosenFamilyAgainIsAnnounced)
{
    FontStore &fonts = FontStore::shared();
    int announcements = 0;
    // The receiver is the context of the connection: when it is destroyed, the lambda is
    // disconnected. It is declared after the counter, so it goes first, and the shared font store
    // cannot call into a counter that no longer exists.
    QObject receiver;
    QObject::connect(&fonts, &FontStore::familyChanged, &receiver, [&] {
        ++announcements;
        EXPECT_EQ(FontStore::currentFamily(), FontFamily::geist); // a rebuild gets the new family
    });
    EXPECT_EQ(FontStore::currentFamily(), FontFamily::system);
    fonts.setFamily(FontFamily::geist);
    fonts.setFamily(FontFamily::geist);
    // The second call changes nothing and still announces, so a listener must cope with a signal
    // that brings the same family.
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(fonts.family(), FontFamily::geist);
    EXPECT_EQ(store.value(FontStore::familyKey), QStringLiteral("geist"));
}

using ThemeManagerTest = UiTest;

TEST_F(ThemeManagerTest, ApplyingTheCurrentModeAgainPublishesOnceEachTime)
{
    int events = 0;
    ThemeManager::setEventTracker([&](const QString &, const QVariantMap &) { ++events; });
    ThemeAppearanceStore &appearanceStore = ThemeAppearanceStore::shared();
    int published = 0;
    QObject receiver;
    QObject::connect(&appearanceStore, &ThemeAppearanceStore::modeChanged, &receiver, [&] { ++published; });
    // Each mode comes twice in a row, so one pass changes the choice and the next repeats it.
    for (const auto mode : {ThemeManager::AppearanceMode::dark, ThemeManager::AppearanceMode::dark,
                            ThemeManager::AppearanceMode::system, ThemeManager::AppearanceMode::system}) {
        const int before = published;
        ThemeManager::apply(mode);
        // Exactly one more is expected: apply writes the setting, which the appearance store also
        // watches, and the two routes must not add up to two signals. A repeated mode must not
        // drop to none either.
        EXPECT_EQ(published, before + 1) << ThemeManager::rawValue(mode).toStdString();
        EXPECT_EQ(appearanceStore.mode(), mode);
    }
    EXPECT_EQ(events, 4);
    // A write by someone else publishes only a change.
    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-light"));
    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-light"));
    // After four applies the count is 4. The first direct write turns system into light and makes
    // it 5, the second stores the same value and adds nothing.
    EXPECT_EQ(published, 5);
}

TEST_F(ThemeManagerTest, ApplyingStoresAppliesRecordsAndPublishes)
{
    QList<QVariantMap> events;
    ThemeManager::setEventTracker([&](const QString &name, const QVariantMap &properties) {
        EXPECT_EQ(name, "Theme Changed");
        events.append(properties);
    });
    EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::system);
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::system);

    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    EXPECT_EQ(store.value(Theme::preferredThemeKey), QStringLiteral("murvane-dark"));
    EXPECT_TRUE(Theme::isDark());
    // The desktop turns light while dark is chosen, so the next check can tell the chosen look
    // from the followed one.
    appearance.setDark(false);
    EXPECT_TRUE(Theme::isDark()) << "a chosen look holds against the desktop's";
    EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::dark);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("metadata"), "dark");
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::dark);

    ThemeManager::apply(ThemeManager::AppearanceMode::light);
    ThemeManager::apply(ThemeManager::AppearanceMode::system);
    // The system mode is stored as the absence of the key, which is also the state a new user
    // starts from.
    EXPECT_FALSE(store.value(Theme::preferredThemeKey).isValid());
    // The system choice follows the desktop again.
    appearance.setDark(true);
    EXPECT_TRUE(Theme::isDark());
    appearance.setDark(false);
    EXPECT_FALSE(Theme::isDark());
    // One event for each of the three applies. The desktop switches in between recorded none.
    EXPECT_EQ(events.size(), 3);

    // Another component's write reaches the store by itself.
    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-light"));
    // The mode is right directly after the write, with no event loop run in between, so the
    // store's notification is delivered synchronously.
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::light);
    store.removeValue(Theme::preferredThemeKey);
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::system);
}

TEST_F(ThemeManagerTest, AForcedLookIsNeitherStoredNorRecorded)
{
    int events = 0;
    ThemeManager::setEventTracker([&](const QString &, const QVariantMap &) { ++events; });
    ThemeManager::apply(ThemeManager::AppearanceMode::light);
    // Applying light recorded an event of its own. Counting restarts so that the later zero speaks
    // for the temporary look alone.
    events = 0;
    // Called before the counter below exists, so a theme change caused here is not counted as one
    // from the forced look.
    ThemeManager::syncPaletteColors();

    ChangeCounter changes;
    ThemeManager::applyTemporarily(ThemeManager::AppearanceMode::dark);
    EXPECT_TRUE(Theme::isDark());
    EXPECT_EQ(changes.count(), 1); // views still re-style
    EXPECT_EQ(store.value(Theme::preferredThemeKey), QStringLiteral("murvane-light"));
    EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::light);
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::light);
    EXPECT_EQ(events, 0);
    // The desktop and the stored choice do not end it.
    appearance.setDark(false);
    EXPECT_TRUE(Theme::isDark());

    // Passing system ends the forced look and brings back the stored choice, light, rather than
    // storing system.
    ThemeManager::applyTemporarily(ThemeManager::AppearanceMode::system);
    EXPECT_FALSE(Theme::isDark());
    const ColorPalette paper = PaletteRegistry::defaultLight();
    // The palette's own colours have to return together with the light look, not just the dark
    // flag.
    EXPECT_EQ(hexOf(Theme::current().color(Theme::ColorName::text)),
              hexOf(Color::fromHex(paper.tokenValue(ColorToken::text).hex, paper.tokenValue(ColorToken::text).alpha)));
    EXPECT_EQ(events, 0);
}

TEST_F(ThemeManagerTest, PaletteColoursTakeTheirTokensAndAlphas)
{
    const ColorPalette graphite = PaletteRegistry::defaultDark();
    const ThemeColorTable dark = ThemeManager::paletteColors(graphite, true);
    // The same dark palette with the light flag: the flag is independent of the palette and
    // decides the window's alpha, 0.85 for dark and 0.9 for light.
    const ThemeColorTable light = ThemeManager::paletteColors(graphite, false);
    EXPECT_EQ(dark.size(), 12);
    const QColor bg = Color::fromHex(graphite.tokenValue(ColorToken::bg).hex);
    // rgb() leaves out the alpha, so the colour and the translucency are checked separately.
    EXPECT_EQ(dark.value(Theme::ColorName::windowBackground).rgb(), bg.rgb());
    EXPECT_NEAR(dark.value(Theme::ColorName::windowBackground).alphaF(), 0.85, 1e-3);
    EXPECT_NEAR(light.value(Theme::ColorName::windowBackground).alphaF(), 0.9, 1e-3);
    // Tertiary text takes the accent token with that token's alpha, not the token named
    // textTertiary, which serves disabled text below.
    EXPECT_EQ(dark.value(Theme::ColorName::tertiaryText),
              Color::fromHex(graphite.tokenValue(ColorToken::accent).hex, graphite.tokenValue(ColorToken::accent).alpha));
    // Placeholders and disabled text stay muted greys, never the accent.
    EXPECT_EQ(dark.value(Theme::ColorName::placeholderText), Color::fromHex(graphite.tokenValue(ColorToken::textMuted).hex));
    EXPECT_EQ(dark.value(Theme::ColorName::disabledText), Color::fromHex(graphite.tokenValue(ColorToken::textTertiary).hex));
}
