// The view-side speaker: placeholder labels by the remote setting, whether the speaker still lacks a
// name, and the palette colour by position.
#include "Murvane/Recordings/SpeakerUIModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneKit/DynamicColor.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace murvane;
using NameSource = Authorized::MurvaneAnalysis::Speaker::NameSource;

// Checks what a speaker shows in the views: its label, whether it still needs a name, and its
// colour. Speakers are built in two ways, from a backend value plus a position or from an id, a
// name and a position, and the colour tests run both. Labels depend on a remote setting served by
// the fake provider, so the setting is put in place before a speaker is asked for its label.
// Colours are looked up when asked for and follow the current appearance. The settings are reset
// before and after each test, and the last test also restores the default locale it changes.
class SpeakerUIModelTest : public ::testing::Test
{
public:
    SpeakerUIModelTest() { ClientSettings::Testing::reset(); }
    ~SpeakerUIModelTest() override { ClientSettings::Testing::reset(); }

    // No value leaves the key out of the payload, which is a different input from an explicit
    // false, although the table expects the same label for both. The reset keeps the previous
    // row's setting from carrying over.
    void setPlaceholderLabels(std::optional<bool> on)
    {
        ClientSettings::Testing::reset();
        QJsonObject any;
        if (on)
            any.insert(QStringLiteral("placeholder_label"), *on);
        provider.setPayload(rawValue(ClientSettings::Setting::app_speakers), QJsonObject{{QStringLiteral("any"), any}});
    }

    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider{provider};
};

TEST_F(SpeakerUIModelTest, BackendSpeakersByPlaceholderSettingAndSource)
{
    struct Case
    {
        const char *name;
        std::optional<bool> setting;
        std::optional<NameSource> source;
        std::optional<qint64> placeholderIndex;
        QString displayName;
        bool unnamed;
    };
    // A placeholder index or a placeholder source makes a speaker unnamed, while a name from the
    // model or the user, or no source at all, counts as named. The setting touches the label
    // alone: with it off, index 2 still means unnamed, but the speaker shows "Speaker B". The
    // numbered label also needs the index, so the placeholder source without one keeps the
    // backend's name.
    const QList<Case> cases{
            {"placeholder shown", true, std::nullopt, 2, QStringLiteral("Participant 2"), true},
            {"setting off", false, std::nullopt, 2, QStringLiteral("Speaker B"), true},
            {"setting absent", std::nullopt, std::nullopt, 2, QStringLiteral("Speaker B"), true},
            {"placeholder source", true, NameSource::placeholder, std::nullopt, QStringLiteral("Speaker B"), true},
            {"named by the model", true, NameSource::llm, std::nullopt, QStringLiteral("Speaker B"), false},
            {"named by the user", true, NameSource::user, std::nullopt, QStringLiteral("Speaker B"), false},
            {"no source", true, std::nullopt, std::nullopt, QStringLiteral("Speaker B"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setPlaceholderLabels(c.setting);
        // The position is 1 and the placeholder index is 2, so a label that took its number from
        // the position would read "Participant 1" and fail.
        const MurvaneModelsUI::Speaker speaker(
                {QStringLiteral("s2"), QStringLiteral("Speaker B"), c.source, c.placeholderIndex}, 1);
        EXPECT_EQ(speaker.id, QStringLiteral("s2"));
        EXPECT_EQ(speaker.displayName(), c.displayName);
        EXPECT_EQ(speaker.isUnnamed(), c.unnamed);
    }
}

// The palette repeats after ten entries: position 10 gives 10 % 10 = 0 and position 13 gives 13 %
// 10 = 3, so they share the colours of 0 and 3. Both constructors must agree.
TEST_F(SpeakerUIModelTest, ColoursFollowThePositionModuloTen)
{
    const QList<std::pair<int, QColor>> cases{{0, QColor(0xD7, 0x2A, 0x2A)},
                                              {3, QColor(0x13, 0x8A, 0xF2)},
                                              {10, QColor(0xD7, 0x2A, 0x2A)},
                                              {13, QColor(0x13, 0x8A, 0xF2)}};
    for (const auto &[index, colour] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(
                MurvaneModelsUI::Speaker({QStringLiteral("s"), QStringLiteral("S"), std::nullopt, std::nullopt}, index)
                        .color(),
                colour);
        EXPECT_EQ(MurvaneModelsUI::Speaker(QStringLiteral("u"), QStringLiteral("U"), index).color(), colour);
    }
}

// A palette colour too faint on the dark background (under 3:1 on #141416: the brown and the dark
// grey) is drawn as the nearest dark accent; on the light background the palette is the light
// accents themselves. The same speaker follows a change of look.
TEST_F(SpeakerUIModelTest, ColoursAdaptToTheAppearance)
{
    FakeAppearanceService appearance;
    ScopedAppearance scoped{appearance};
    // Entries 7 and 9 have a separate dark value, while 0 and 5 keep theirs. Entry 19 wraps to 9,
    // which shows that the wrapping happens before the dark replacement is chosen.
    const struct
    {
        int index;
        quint32 light, dark;
    } cases[] = {
            {0, 0xD72A2A, 0xD72A2A}, {5, 0xF8A300, 0xF8A300},  {7, 0x90420F, 0x884112},
            {9, 0x404549, 0x4E575F}, {19, 0x404549, 0x4E575F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.index);
        // Both speakers are built once, ahead of the appearance changes, so a colour fixed at
        // construction would fail as soon as the look switches.
        const MurvaneModelsUI::Speaker speaker(QStringLiteral("u"), QStringLiteral("U"), c.index);
        const MurvaneModelsUI::Speaker fromServer(
                {QStringLiteral("s"), QStringLiteral("S"), std::nullopt, std::nullopt}, c.index);
        // Going back to light at the end shows that the dark colour is not kept after its first
        // use.
        for (bool dark : {false, true, false}) {
            appearance.setDark(dark);
            const QColor expected = QColor::fromRgb(dark ? c.dark : c.light);
            EXPECT_EQ(speaker.color(), expected)
                    << (dark ? "dark: " : "light: ") << speaker.color().name().toStdString();
            EXPECT_EQ(fromServer.color(), expected) << (dark ? "dark" : "light");
        }
    }
}

TEST_F(SpeakerUIModelTest, UserCreatedSpeakersAreNamedAndShowTheirOwnName)
{
    // Labels are switched on so that a speaker wrongly taken for a placeholder would show a
    // "Participant" label in place of its own name.
    setPlaceholderLabels(true);
    MurvaneModelsUI::Speaker speaker(QStringLiteral("new"), QStringLiteral("Dana"), 4);
    EXPECT_FALSE(speaker.isUnnamed());
    EXPECT_FALSE(speaker.placeholderIndex.has_value());
    EXPECT_EQ(speaker.displayName(), QStringLiteral("Dana"));

    MurvaneModelsUI::Speaker placeholder({QStringLiteral("s1"), QStringLiteral("Speaker A"), std::nullopt, 1}, 0);
    ASSERT_TRUE(placeholder.isUnnamed());
    // The name and the unnamed state are separate. The new text is written first, then markNamed
    // ends the placeholder state, after which "Eve" is shown even though the setting is on and the
    // speaker began with index 1.
    placeholder.name = QStringLiteral("Eve");
    placeholder.markNamed();
    EXPECT_FALSE(placeholder.isUnnamed());
    EXPECT_EQ(placeholder.displayName(), QStringLiteral("Eve"));
}

TEST_F(SpeakerUIModelTest, PlaceholderLabelsFillTheNumberAsTheLocaleWritesIt)
{
    struct Case
    {
        const char *name;
        QString format;
        qint64 index;
        QLocale locale;
        QString label;
    };
    // Index 0 stays 0 and is not shifted to start at one. 12345 must not turn into "12,345", and
    // Egyptian Arabic writes 3 with its own digit.
    const QList<Case> cases{
            {"index shown unchanged", QStringLiteral("Participant %1"), 0, QLocale::c(),
             QStringLiteral("Participant 0")},
            {"no group separator", QStringLiteral("Participant %1"), 12345,
             QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Participant 12345")},
            {"the locale's digits", QStringLiteral("%1 مشارك"), 3, QLocale(QLocale::Arabic, QLocale::Egypt),
             QString::fromUtf8("٣ مشارك")},
            // No table holds the text: the lookup gives the key, which is shown without the number.
            {"missing text", QStringLiteral("recording.detail.transcript.unknown_participant"), 2, QLocale::c(),
             QStringLiteral("recording.detail.transcript.unknown_participant")},
    };
    // Holds the default locale as it was, because the loop replaces it for the whole process. The
    // loop uses a check that does not end the test, so the restoring line is reached even after a
    // mismatch.
    const QLocale saved;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // placeholderLabel takes no locale argument, so the default is the way to choose the
        // digits.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(MurvaneModelsUI::Speaker::placeholderLabel(c.format, c.index), c.label);
    }
    QLocale::setDefault(saved);
}
