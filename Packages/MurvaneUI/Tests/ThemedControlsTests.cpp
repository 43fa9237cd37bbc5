// Theme names on Qt controls: applied when set and again when the control's proxy reports a change.
#include "UiTestFixture.h"

#include "MurvaneUI/ThemedControls.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using namespace murvane;
using namespace murvane::test;
namespace TC = murvane::ThemedControls;

namespace {
// The colour is resolved at the time of the call, so calls before and after a theme change give
// the old and the new expectation.
QColor themeColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}
} // namespace

using ThemedControlsTest = UiTest;

TEST_F(ThemedControlsTest, ButtonTintNameClearsAtOnceButAdoptionWithoutANameKeepsOtherTints)
{
    QPushButton button;
    // Read before any tint is set, this is the colour that clearing the name has to bring back.
    const QColor standard = button.palette().color(QPalette::ButtonText);
    TC::setContentTintColorName(&button, ThemeColorName::brand);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), themeColor(ThemeColorName::brand));
    EXPECT_EQ(TC::contentTintColor(&button), themeColor(ThemeColorName::brand));
    TC::setContentTintColorName(&button, std::nullopt);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), standard);

    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, Qt::red); // set by other code
    button.setPalette(palette);
    // No name is set at this point, so adopting the theme must not touch the text colour, even
    // though a name was set and cleared on this button earlier.
    TC::adoptCurrentTheme(&button);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));

    // An image view has a tint that can be absent, so clearing the name must leave none, and
    // adopting the theme must not bring the old one back.
    ImageView image;
    TC::setContentTintColorName(&image, ThemeColorName::brand);
    TC::setContentTintColorName(&image, std::nullopt);
    TC::adoptCurrentTheme(&image);
    EXPECT_FALSE(TC::contentTintColor(&image));
}

TEST_F(ThemedControlsTest, NamesFollowTheThemeThroughAnyProxyOfTheControl)
{
    appearance.setDark(true);
    Theme::current();
    QLabel label;
    // No proxy exists yet, so the colour checked below must have been applied by the setter
    // itself.
    TC::setTextColorName(&label, ThemeColorName::secondaryText);
    const QColor dark = themeColor(ThemeColorName::secondaryText);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), dark);
    // The proxy is typed for QWidget although the control is a QLabel. It is kept in a variable so
    // that it is alive when the appearance changes.
    auto proxy = Theme::Proxy<QWidget>::proxy(&label); // a proxy of any type
    appearance.setDark(false);
    const QColor light = themeColor(ThemeColorName::secondaryText);
    // If both themes had the same colour, the next check would pass without any update.
    ASSERT_NE(dark, light);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), light);

    // A colour set without a name is left alone.
    QLineEdit field;
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, Qt::green);
    field.setPalette(palette);
    // The field has a proxy as well, so the change to dark reaches it, and its green survives
    // because no colour name is set.
    auto fieldProxy = Theme::Proxy<QLineEdit>::proxy(&field);
    appearance.setDark(true);
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor(Qt::green));
}

TEST_F(ThemedControlsTest, FontsFollowTheTextSizeUnlessTheFieldIsNotTextSizeAware)
{
    Theme::current();
    QLabel aware, fixed;
    QTextEdit view;
    TC::setTextSizeAware(&fixed, false);
    EXPECT_TRUE(TC::isTextSizeAware(&aware));
    // The casts give the three pointers one common type, which the braced list needs.
    for (QWidget *control : {static_cast<QWidget *>(&aware), static_cast<QWidget *>(&fixed), static_cast<QWidget *>(&view)})
        TC::setFontStyleName(control, ThemeFontStyleName::regularText);
    const QFont medium = Theme::currentFont(ThemeFontStyleName::regularText, TextSize::medium);
    EXPECT_EQ(aware.font(), medium);
    auto p1 = Theme::Proxy<QLabel>::proxy(&aware);
    auto p2 = Theme::Proxy<QLabel>::proxy(&fixed);
    auto p3 = Theme::Proxy<QTextEdit>::proxy(&view);
    TextSizeSetting::setCurrent(TextSize::large);
    // These two ASSERTs make sure that the size really changed; otherwise the comparisons with the
    // large font would prove nothing.
    ASSERT_EQ(TextSizeSetting::current(), TextSize::large);
    const QFont large = Theme::currentFont(ThemeFontStyleName::regularText, TextSize::large);
    // A QFont gives -1 for the unit its size wasn't set in, so the sum differs with the size
    // whichever unit is used: 15 - 1 against 13 - 1 for pixel sizes.
    ASSERT_NE(large.pixelSize() + large.pointSizeF(), medium.pixelSize() + medium.pointSizeF());
    EXPECT_EQ(aware.font(), large);
    EXPECT_EQ(view.font(), large);
    // This label has a proxy too, so it hears of the change and keeps the medium font just because
    // it was marked as not text-size aware.
    EXPECT_EQ(fixed.font(), medium);

    // No names: adoption does nothing.
    QLineEdit plain;
    const QFont before = plain.font();
    TC::adoptCurrentTheme(&plain);
    EXPECT_EQ(plain.font(), before);
}
