// The island's content records, texts, prep-note mapping and the logo of the toolkit's bundle.
#include "MurvaneUI/Notch/NotchContent.h"
#include "MurvaneUI/Notch/NotchPrepMapping.h"
#include "MurvaneUI/Notch/NotchStrings.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/ResourceBundle.h"
#include "MurvaneCore/AppFlavor.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace murvane {
namespace {

// The match is by exact spelling: a capital letter, an empty string and an unknown name each give
// nullopt. The array comparison also fixes the order of the tabs.
TEST(NotchContent, TabsFromRawValuesAreExact)
{
    EXPECT_EQ(NotchTabs::fromRaw(QStringLiteral("notes")), NotchTab::notes);
    for (const char *raw : {"Notes", "", "ask_ai"})
        EXPECT_EQ(NotchTabs::fromRaw(QString::fromLatin1(raw)), std::nullopt) << raw;
    EXPECT_EQ(NotchTabs::allCases(), (std::array{NotchTab::ask, NotchTab::notes, NotchTab::prep}));
}

TEST(NotchContent, IconNamesAcceptExactlyTheirCodePoints)
{
    EXPECT_EQ(NotchIconNames::fromRaw(0xE417), NotchIconName::sparkles);
    EXPECT_EQ(NotchIconNames::fromRaw(0xE000), std::nullopt);
    EXPECT_EQ(NotchIconNames::allCases().front(), NotchIconName::sparkles);
    EXPECT_EQ(NotchIconNames::allCases().back(), NotchIconName::eyeOff);
    // Takes each name to its code point and back. Two names sharing one code point would fail,
    // because the way back can return only one of them.
    for (NotchIconName name : NotchIconNames::allCases()) {
        EXPECT_EQ(NotchIconNames::fromRaw(NotchIconNames::rawValue(name)), name);
        EXPECT_TRUE(NotchIcon::isAvailable(name)) << NotchIcon::sourceName(name).toStdString();
    }
}

// Both lines carry the id "7"; the prefix keeps a text and an item from being taken for the same
// row.
TEST(NotchContent, PrepLineIdentityKeepsTextsAndItemsApart)
{
    const auto text = NotchPrepLine::text(QStringLiteral("7"), AttributedString(QStringLiteral("a")));
    const auto item = NotchPrepLine::item(NotchPrepItem{QStringLiteral("7"), AttributedString(QStringLiteral("a")), false});
    EXPECT_EQ(text.identity(), QStringLiteral("text-7"));
    EXPECT_EQ(item.identity(), QStringLiteral("item-7"));
    EXPECT_NE(text, item);
    AttributedString bold(QStringLiteral("a"));
    // The range covers the line's single character, so id and text equal those of the first line
    // and only the formatting differs.
    bold.addAttribute(AttributedString::Key::inlinePresentationIntent, int(AttributedString::stronglyEmphasized), TextRange{0, 1});
    EXPECT_NE(text, NotchPrepLine::text(QStringLiteral("7"), bold)) << "formatting alone makes lines differ";
}

TEST(NotchContent, RecordEqualityTellsAbsentFromEmpty)
{
    NotchChoice a{QStringLiteral("m"), QStringLiteral("OpenAI"), {}, {}, {}};
    NotchChoice b = a;
    // Zero is a colour value in its own right and must not compare equal to having no colour.
    b.dotColorHex = 0;
    EXPECT_NE(a, b);
    // The bytes are read as red, green, blue: 0x4A is 74, 0x9C is 156, 0x74 is 116.
    const QColor dot = NotchTheme::Palette::fromHex(0x4A9C74);
    EXPECT_EQ(dot, QColor(74, 156, 116));
    EXPECT_EQ(NotchTheme::Palette::fromHex(0xFF4A9C74), dot) << "the top byte is ignored";
    NotchReminder r1{QStringLiteral("t"), {}, {}, NotchReminder::Action::record, {}, 60};
    NotchReminder r2 = r1;
    // Sets a title that is present but empty. Qt treats null and empty strings as equal, so the
    // difference has to come from the title being there at all.
    r2.secondaryTitle = QString();
    EXPECT_NE(r1, r2);
}

TEST(NotchStrings, LookupIsAskedOncePerFieldInOrder)
{
    QStringList keys;
    // Records each key and returns the default text unchanged, so the result must equal strings
    // built without a lookup.
    const NotchStrings defaults([&](const QString &key, const QString &text) {
        keys << key;
        return text;
    });
    // Adding or removing a looked-up field changes this count. Only the first and last keys are
    // checked for order.
    EXPECT_EQ(keys.size(), 53);
    EXPECT_EQ(keys.first(), QStringLiteral("copilot.notch.open"));
    EXPECT_EQ(keys.last(), QStringLiteral("copilot.notch.note_not_saved"));
    EXPECT_EQ(defaults, NotchStrings());
    EXPECT_EQ(defaults.hintAsk, QStringLiteral("Answers come from what’s been said so far"));
    EXPECT_EQ(defaults.offline, QStringLiteral("You're offline — notes and questions will sync when you reconnect."));

    // Returning the key as the text reveals which key a field asks for. Two fields share
    // "copilot.tab.prep", so that key is asked for once for each of them.
    const NotchStrings byKey([](const QString &key, const QString &) { return key; });
    EXPECT_EQ(byKey.tabPrep, QStringLiteral("copilot.tab.prep"));
    EXPECT_EQ(byKey.emptyPrepTitle, QStringLiteral("copilot.tab.prep"));
    NotchStrings changed;
    changed.confirmText = QStringLiteral("Discard?");
    EXPECT_NE(changed, NotchStrings());
}

// The number is put in by plain replacement, not by printf rules: "%d… %d" takes the same 3 twice,
// and a format with only "%s" comes back untouched.
TEST(NotchStrings, CountdownLineReplacesEveryPlaceholder)
{
    NotchStrings strings;
    EXPECT_EQ(strings.stoppingIn(7), QStringLiteral("Stopping recording in 7s"));
    strings.stoppingInFormat = QStringLiteral("%d… %d");
    EXPECT_EQ(strings.stoppingIn(3), QStringLiteral("3… 3"));
    strings.stoppingInFormat = QStringLiteral("Stopping soon (%s)");
    EXPECT_EQ(strings.stoppingIn(3), QStringLiteral("Stopping soon (%s)"));
}

// Flattens a line to "identity:text" and adds " [done]" for a ticked item, as in "item-1:Send
// notes [done]". Text lines are not items, so the get_if yields null and they get no mark.
QStringList prepSummary(const QList<NotchPrepLine> &lines)
{
    QStringList out;
    for (const auto &line : lines) {
        QString entry = line.identity() + QLatin1Char(':') + line.attributedText().string();
        if (const auto *item = std::get_if<NotchPrepItem>(&line.value); item && item->done)
            entry += QStringLiteral(" [done]");
        out << entry;
    }
    return out;
}

TEST(NotchPrepMapping, LinesHeadingsAndItems)
{
    struct Case
    {
        QString note;
        QStringList expected;
    };
    // Texts and items are numbered differently. A text takes its line's index, blank lines
    // included, so "Goals" on the second line is text-1. An item takes its place among the
    // checkboxes: b stands on the fourth line but is item-1. An empty checkbox is dropped yet
    // still uses up a number. A heading needs a space after its marks, and only a small x ticks an
    // item.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("## Agenda"), {QStringLiteral("text-0:Agenda")}},
        {QStringLiteral("##Agenda"), {QStringLiteral("text-0:##Agenda")}},
        {QStringLiteral("- [ ] \n- [x] Send notes"), {QStringLiteral("item-1:Send notes [done]")}},
        {QStringLiteral("   \nGoals"), {QStringLiteral("text-1:Goals")}},
        {QStringLiteral("- [X] capital"), {QStringLiteral("text-0:- [X] capital")}},
        {QStringLiteral("Intro\n- [ ] a\nMiddle\n- [ ] b"),
         {QStringLiteral("text-0:Intro"), QStringLiteral("item-0:a"), QStringLiteral("text-2:Middle"), QStringLiteral("item-1:b")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prepSummary(NotchPrepMapping::lines(c.note)), c.expected) << c.note.toStdString();
}

TEST(NotchPrepMapping, StylesCoverExactlyTheirSpans)
{
    const auto lines = NotchPrepMapping::lines(QStringLiteral("plain **~~both~~** tail"));
    ASSERT_EQ(lines.size(), 1);
    const AttributedString &text = lines.first().attributedText();
    // The position is searched for in the parsed text, where the markers no longer count. The
    // assertion after it keeps a failed search, -1, from being used as an index.
    const qsizetype at = text.string().indexOf(QStringLiteral("both"));
    ASSERT_GE(at, 0);
    const int intent = text.attributes(at).value(AttributedString::Key::inlinePresentationIntent).toInt();
    // Compares the whole bit mask, so both nested styles must be present and no other.
    EXPECT_EQ(intent, AttributedString::stronglyEmphasized | AttributedString::strikethrough);
    EXPECT_FALSE(text.attributes(0).contains(AttributedString::Key::inlinePresentationIntent));
    EXPECT_FALSE(text.attributes(text.length() - 1).contains(AttributedString::Key::inlinePresentationIntent));
}

TEST(NotchContent, TheLogoIsThePictureOfTheToolkitsBundle)
{
    // The bundle is compiled into the toolkit: every program that links it finds it first.
    const QDir &bundle = ResourceBundle::module();
    EXPECT_EQ(bundle.path(), QStringLiteral(":/") + QLatin1String(ResourceBundle::bundleName));
    // Compares addresses, not contents: both calls have to return the same object.
    EXPECT_EQ(&ResourceBundle::module(), &bundle) << "found once";
    const QImage picture(bundle.filePath(QStringLiteral("Notch/notch-logo.png")));
    ASSERT_FALSE(picture.isNull());

    // 18 is the logical size and 2 the pixel ratio, which makes 36 x 36 real pixels.
    const QPixmap logo = NotchIcon::logoImage(18, 2);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(36, 36));
    EXPECT_EQ(logo.devicePixelRatio(), 2);
    const QImage shown = logo.toImage().convertToFormat(QImage::Format_ARGB32);
    // The expected shape is scaled here from the bundled picture itself, so only its alpha is of
    // use; the colour comes from the tint.
    const QImage expected = picture.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    const QColor ink = NotchTheme::Palette::flavorTint(AppFlavor::current()).value_or(QColor(Qt::white));
    int opaque = 0;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 36; ++x) {
            // The picture's own shape, in white or in the flavour's tint.
            EXPECT_NEAR(qAlpha(shown.pixel(x, y)), qAlpha(expected.pixel(x, y)), 2) << x << "," << y;
            // Colour is compared only where a pixel is fully opaque, since converting translucent
            // pixels between formats can round their colours.
            if (qAlpha(shown.pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_EQ(QColor(shown.pixel(x, y)).rgb(), ink.rgb()) << x << "," << y;
            }
        }
    }
    // Guards against a nearly transparent logo, for which the colour check above would hardly ever
    // run. The image has 1296 pixels.
    EXPECT_GT(opaque, 100);
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered"));
    logo.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/notch-logo.png"));
}

} // namespace
} // namespace murvane
