// The server banner built from the backend's announcement.
#include "Murvane/Library/ProfileBanner.h"

#include <gtest/gtest.h>

using namespace murvane;
using Announcement = Authorized::MurvaneUser::Announcement;

namespace {

// Checks how `Profile::bannerColor` reads a colour text and how `Profile::serverBanner` turns an
// announcement into a banner. The tests start from one complete announcement and change a few
// fields, so a differing result comes from those fields. The second argument of `serverBanner` is
// the banner already shown, which is handed back when the announcement still matches it.
Announcement announcement()
{
    Announcement a;
    a.id = QStringLiteral("a1");
    a.title = QStringLiteral("New");
    a.description = QStringLiteral("Try it");
    a.buttonTitle = QStringLiteral("Open");
    a.buttonUrl = QUrl(QStringLiteral("https://example.com/x"));
    return a;
}

TEST(ProfileBanner, Colours)
{
    // Three or six hex digits are read, with or without the `#`; three digits are doubled, so
    // "0f0" becomes 0x00FF00. Other lengths, a foreign letter or a leading space give no colour.
    const QList<std::pair<QString, std::optional<QRgb>>> cases{
            {"#f00", 0xFF0000}, {"0f0", 0x00FF00}, {"#FF0000", 0xFF0000}, {"00ff00", 0x00FF00},
            {"", std::nullopt}, {"#", std::nullopt}, {"#ggg", std::nullopt}, {"#12345", std::nullopt},
            {"#1234567", std::nullopt}, {"F", std::nullopt}, {"#ff000080", std::nullopt}, {" #fff", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const auto color = Profile::bannerColor(text);
        ASSERT_EQ(color.has_value(), expected.has_value()) << text.toStdString();
        if (color) {
            // `rgb()` carries the alpha in its top byte, so 0xFFFF0000 has to be masked to
            // 0xFF0000 before it is compared.
            EXPECT_EQ(color->rgb() & 0xFFFFFF, *expected) << text.toStdString();
            EXPECT_EQ(color->alpha(), 255);
        }
    }
}

TEST(ProfileBanner, ButtonAddressAndImages)
{
    struct Case
    {
        QString url;
        bool button;
    };
    // An address outside http and https costs the banner its button, while the banner itself is
    // still built.
    for (const Case &c : QList<Case>{{"https://example.com", true},
                                     {"http://example.com", true},
                                     {"file:///etc/passwd", false},
                                     {"murvane://logout", false},
                                     {"javascript:alert(1)", false}}) {
        Announcement a = announcement();
        a.buttonUrl = QUrl(c.url);
        const auto banner = Profile::serverBanner(a, std::nullopt, Qt::white);
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->button.has_value(), c.button) << c.url.toStdString();
    }
    Announcement a = announcement();
    // A plain icon name passes through, whereas image names holding a path are dropped and the
    // button stays without its image.
    a.customIcon = QStringLiteral("star.fill");
    a.customImage = QStringLiteral("../../etc/passwd");
    a.buttonImage = QStringLiteral("/tmp/x.png");
    const auto banner = Profile::serverBanner(a, std::nullopt, Qt::white);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->iconName, QStringLiteral("star.fill"));
    EXPECT_FALSE(banner->imageName);
    ASSERT_TRUE(banner->button);
    EXPECT_FALSE(banner->button->imageName);
}

TEST(ProfileBanner, ShownBannerStaysAndColourStops)
{
    Announcement a = announcement();
    // The unreadable middle entry does not prevent the banner, and three entries still give seven
    // primary colours. No secondary colours are set, yet one is expected.
    a.primaryColors = QStringList{"#FF0000", "#zzzzzz", "00FF00"};
    const auto first = Profile::serverBanner(a, std::nullopt, Qt::white);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->primaryColors.size(), 7);
    EXPECT_EQ(first->primaryColors.at(3).alphaF(), 0.8f);
    EXPECT_EQ(first->primaryColors.at(5).rgb() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(first->secondaryColors.size(), 1);

    // The shown banner wins over a changed description or a missing title. No announcement removes
    // it, and a new button address builds a new one.
    Announcement changed = a;
    changed.description = QStringLiteral("Other text");
    EXPECT_EQ(Profile::serverBanner(changed, first, Qt::white), first) << "same title and address";
    Announcement untitled = a;
    untitled.title.reset();
    EXPECT_EQ(Profile::serverBanner(untitled, first, Qt::white), first);
    EXPECT_FALSE(Profile::serverBanner(std::nullopt, first, Qt::white));
    Announcement moved = a;
    moved.buttonUrl = QUrl(QStringLiteral("https://example.com/y"));
    EXPECT_EQ(Profile::serverBanner(moved, first, Qt::white)->button->url, *moved.buttonUrl);
}

} // namespace
