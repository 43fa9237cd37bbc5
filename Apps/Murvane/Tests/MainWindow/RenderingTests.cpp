// The kit's pieces and the main window's screens rendered offscreen with a fixed test font, in light
// and dark; the images are kept under the build folder ("rendered/") for a person to look at, and
// geometry, pixels and contrast are checked on them.
#include "../Support/LiveChild.h"
#include "../Support/PermissionRowTexts.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/ImportDropOverlay.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/MainWindow/PanelDivider.h"
#include "Murvane/MainWindow/ProfileMenuOverlay.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/MainWindow/UpdateRequiredView.h"
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/Root/NavigationSidebarView.h"
#include "Murvane/Settings/SettingsVoiceEncoderRow.h"
#include "Murvane/SignIn/SignInView.h"
#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/BadgeView.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/CrtShutdownEffect.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/SidebarListItem.h"
#include "Murvane/UIKit/Symbols.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QDialog>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

using namespace murvane;
using namespace murvane::test;

namespace {

const char *lookName(bool dark)
{
    return dark ? "dark" : "light";
}

class Rendering : public WindowTest
{
protected:
    Rendering() { AuthorizedViewState::setCurrentVersionStringForTesting(QStringLiteral("3.6.0")); }
    ~Rendering() override { AuthorizedViewState::setCurrentVersionStringForTesting(std::nullopt); }

    void signIn(GlobalViewModel &model)
    {
        Authorized::MurvaneUser user;
        user.name = QStringLiteral("Kira <b>Holm</b> & Co");
        // A client as the program's: the window asks it again whenever the application becomes active.
        const UserCredentials credentials{.user = user};
        model.sessionDidAuthorize(credentials, std::make_shared<Authorized::Client>(credentials, nullptr));
    }
    // The window shown and activated while signed out (the signed-in graph of these tests has no
    // client to refresh with when the application becomes active), then signed in.
    void showAndSignIn(MurvaneApp &window, GlobalViewModel &model)
    {
        window.show();
        QCoreApplication::processEvents();
        signIn(model);
    }
};

} // namespace

TEST_F(Rendering, KitPiecesInTheirStates)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        QWidget sheet;
        sheet.resize(760, 300);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken::text));
        sheet.setPalette(palette);
        sheet.setAutoFillBackground(true);

        bool disabled = false;
        auto *primary = new PrimaryButton({.title = QStringLiteral("Start 1234"), .disabled = [&] { return disabled; },
                                           .backgroundColor = paletteColor(ColorToken::accent),
                                           .textColor = paletteColor(ColorToken::bg), .monospaced = true},
                                          &sheet);
        primary->setGeometry(QRect(QPoint(20, 20), primary->sizeHint()));
        auto *hovered = new PrimaryButton({.title = QStringLiteral("Hovered"), .image = QStringLiteral("sparkles"),
                                           .gradientBorderColours = {Qt::red, Qt::yellow},
                                           .backgroundColor = paletteColor(ColorToken::accent),
                                           .textColor = paletteColor(ColorToken::bg)},
                                          &sheet);
        hovered->setHovering(true);
        hovered->setGeometry(QRect(QPoint(200, 20), hovered->sizeHint()));
        bool alwaysDisabled = true;
        auto *off = new PrimaryButton({.title = QStringLiteral("Disabled"), .disabled = [&] { return alwaysDisabled; },
                                       .backgroundColor = paletteColor(ColorToken::accent), .textColor = paletteColor(ColorToken::bg)},
                                      &sheet);
        off->setGeometry(QRect(QPoint(400, 20), off->sizeHint()));
        auto *secondary = new SecondaryButton({.title = QStringLiteral("Later"), .onAction = [] {}, .dimOnHover = true,
                                               .backgroundColor = paletteColor(ColorToken::surfaceSecondary)},
                                              &sheet);
        secondary->setGeometry(QRect(QPoint(560, 20), secondary->sizeHint()));
        auto *hover = new HoverButton({.color = paletteColor(ColorToken::text), .symbol = QStringLiteral("gearshape"),
                                       .text = QStringLiteral("Settings")},
                                      &sheet);
        hover->setGeometry(QRect(QPoint(20, 90), hover->sizeHint()));
        auto *badge = new Kit::BadgeView(QStringLiteral("12"), false, paletteColor(ColorToken::text), &sheet);
        QPalette badgeColours = badge->palette();
        badgeColours.setColor(QPalette::Window, paletteColor(ColorToken::surfaceSecondary));
        badge->setPalette(badgeColours);
        badge->setGeometry(QRect(QPoint(140, 92), badge->sizeHint()));
        int x = 200;
        for (const char *tag : {"#Design", "backend", "roadmap", "Abc"}) {
            auto *chip = new TagChip(QString::fromLatin1(tag), &sheet);
            chip->setGeometry(QRect(QPoint(x, 92), chip->sizeHint()));
            x += chip->sizeHint().width() + 6;
        }
        auto *avatar = new DefaultAvatarView(QStringLiteral("Kira Holm"), &sheet);
        avatar->setGeometry(500, 80, 60, 40);
        auto *selected = new SidebarList::Item({.title = QStringLiteral("Notes"), .icon = QStringLiteral("doc.text"),
                                                .badge = SidebarList::BadgeData{QStringLiteral("!"), {Qt::red}},
                                                .isSelected = true},
                                               &sheet);
        selected->setGeometry(20, 140, 180, 24);
        auto *dimmed = new SidebarList::Item({.title = QStringLiteral("Folders"), .icon = QStringLiteral("folder"),
                                              .badge = SidebarList::BadgeData{QStringLiteral("3"), {Qt::blue, Qt::magenta, Qt::cyan}}},
                                             &sheet);
        dimmed->setGeometry(20, 170, 180, 24);
        auto *collapsed = new SidebarList::Item({.title = QStringLiteral("Home"), .icon = QStringLiteral("house"),
                                                 .badge = SidebarList::BadgeData{QStringLiteral("!"), {Qt::red}},
                                                 .isCollapsed = true},
                                                &sheet);
        collapsed->setGeometry(20, 200, 36, 24);
        auto *loading = new LoadingView({}, std::nullopt, paletteColor(ColorToken::text), &sheet);
        loading->setGeometry(240, 140, 50, 50);
        auto *card = new QWidget(&sheet);
        card->setGeometry(340, 150, 120, 50);
        auto *border = new AnalysingBorder({}, card);
        border->setProcessing(true);
        auto *glow = new AccentGlowBorder(8, &sheet);
        glow->setGeometry(497, 147, 126, 56);
        auto *box = new BorderedBox({.lineWidth = 3}, &sheet);
        box->setGeometry(640, 140, 100, 60);
        sheet.show();

        const QImage image = renderWidget(sheet, QStringLiteral("kit-%1").arg(QLatin1String(lookName(dark))));
        // Geometry: paddings of the regular button, the small badge's padding.
        EXPECT_EQ(primary->height(), QFontMetrics(appFont(15, QFont::Medium)).height() + 24);
        EXPECT_EQ(badge->width(), QFontMetrics(appFont(10, QFont::Medium)).horizontalAdvance(QStringLiteral("12")) + 12);
        // Pixels: the primary fill at full strength at the top; the disabled one faint.
        const QColor accent = paletteColor(ColorToken::accent);
        const QColor fill = image.pixelColor(primary->geometry().left() + primary->height() / 2, primary->geometry().top() + 3);
        EXPECT_NEAR(fill.red(), accent.red(), 12);
        EXPECT_NEAR(fill.green(), accent.green(), 12);
        const QColor faint = image.pixelColor(off->geometry().left() + off->height() / 2, off->geometry().top() + 3);
        EXPECT_GT(std::abs(faint.red() - accent.red()) + std::abs(faint.green() - accent.green()) + std::abs(faint.blue() - accent.blue()), 30)
            << "the disabled fill is faint";
        // The alert badge is a red circle at the selected row's trailing end.
        // (its own capsule, in the background style, sits inside the circle).
        const QColor ring = image.pixelColor(selected->geometry().topLeft() + selected->badgeRect().center().toPoint() + QPoint(-8, 0));
        EXPECT_GT(ring.red(), 200);
        EXPECT_LT(ring.green(), 80);
        // The avatar's disc in its colour, centred in the wider frame.
        EXPECT_EQ(image.pixelColor(avatar->geometry().center() + QPoint(0, 14)), DefaultAvatar::backgroundColor(QStringLiteral("Kira Holm")));
        // The bordered box: a 1-point border whatever line width was asked for.
        EXPECT_NE(image.pixelColor(box->geometry().left() + 50, box->geometry().top()), image.pixelColor(box->geometry().left() + 50, box->geometry().top() + 2));
        EXPECT_EQ(image.pixelColor(box->geometry().left() + 50, box->geometry().top() + 2), image.pixelColor(box->geometry().left() + 50, box->geometry().top() + 4));
    }
}

// The picture tube switching off: the picture squashed about its middle under a yellow wash that
// covers its whole frame, a yellow glow around them that grows to the line and fades as it shrinks.
TEST_F(Rendering, CrtShutdownAtItsLandmarks)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(lookName(dark));
        setDark(dark);
        const QColor accent = paletteColor(ColorToken::accent);
        const QColor bg = paletteColor(ColorToken::bg);
        QImage content(120, 80, QImage::Format_ARGB32_Premultiplied);
        content.fill(accent);
        const double progress[] = {0.0, 0.5, 0.7, 0.85, 1.0};
        QImage strip(int(std::size(progress)) * 160, 120, QImage::Format_ARGB32_Premultiplied);
        strip.fill(bg);
        QPainter painter(&strip);
        for (int index = 0; index < int(std::size(progress)); ++index)
            CrtShutdownEffect::draw(painter, content, QRectF(20 + 160 * index, 20, 120, 80), progress[index]);
        painter.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        strip.save(folder + QStringLiteral("/crt-%1.png").arg(QLatin1String(lookName(dark))));
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // A colour under the wash: the wash's yellow over it, with at most the glow beneath the wash
        // (it shows through) making it yellower still.
        const auto washed = [&](const QColor &seen, const QColor &under, double opacity) {
            const QColor wash = Motion::mixed(under, CrtShutdownEffect::yellow(), opacity);
            const QColor full = Motion::mixed(under, CrtShutdownEffect::yellow(), 1 - (1 - opacity) * (1 - 0.8));
            return distance(seen, under) + 3 >= distance(wash, under)
                    && distance(seen, under) <= distance(full, under) + 3 && seen.blue() <= under.blue() + 2;
        };
        // progress, the wash's opacity, whether the picture still fills the middle row whole
        const struct
        {
            double progress;
            double wash;
            bool pictureInTheMiddle;
        } cases[] = {{0.0, 0.0, true},
                     {0.5, 0.6 * 0.5 / 0.7, true},
                     {0.7, 0.6, false},
                     {0.85, 0.6, false},
                     {1.0, 0.0, false}};
        int glow[std::size(cases)] = {};
        for (int index = 0; index < int(std::size(cases)); ++index) {
            const auto &c = cases[index];
            SCOPED_TRACE(c.progress);
            const int middle = 80 + 160 * index;
            const QColor top = strip.pixelColor(middle, 22);
            const QColor centre = strip.pixelColor(middle, 60);
            glow[index] = distance(strip.pixelColor(middle, 15), bg);
            if (c.progress == 0) {
                EXPECT_EQ(top, accent) << "untouched at 0";
                EXPECT_EQ(glow[index], 0) << "no glow at 0";
            } else if (c.progress < 1) {
                // Above the squashed picture the wash lies over what is beneath, over the whole frame.
                EXPECT_TRUE(washed(top, bg, c.wash)) << qPrintable(top.name()) << " on " << qPrintable(bg.name());
                const QColor aboveTheLine = strip.pixelColor(middle, 45);
                if (c.pictureInTheMiddle) {
                    EXPECT_TRUE(washed(centre, accent, c.wash)) << qPrintable(centre.name());
                } else {
                    EXPECT_TRUE(washed(aboveTheLine, bg, c.wash)) << qPrintable(aboveTheLine.name());
                }
            } else {
                EXPECT_EQ(top.rgb(), bg.rgb()) << "nothing drawn at 1";
                EXPECT_EQ(centre.rgb(), bg.rgb()) << "nothing drawn at 1";
                EXPECT_EQ(glow[index], 0) << "no glow at 1";
            }
        }
        EXPECT_GT(glow[1], 0) << "the glow around the frame grows as it squashes";
        EXPECT_GT(glow[2], glow[1]) << "the glow is brightest at the line";
        EXPECT_LT(glow[3], glow[2]) << "the glow fades as the line shrinks";
        EXPECT_GT(glow[3], 0);
    }
}

// The detail column's banners where the window gives them little room, as at a scale factor of
// 1.5 (the column about 360 points wide): the title and the description are shown whole, wrapped,
// never cut off nor drawn over each other. Rendered at 1.5 as rendered/banner-narrow-x1.5.png.
TEST_F(Rendering, ANarrowBannerShowsItsTitleAndDescriptionWhole)
{
    Detail::DetailBannerStrip banner(
            {.title = QStringLiteral("Scheduled maintenance on Sunday"),
             .description = QStringLiteral("Uploads pause for about ten minutes from 06:00 UTC; "
                                           "recordings wait and go up afterwards."),
             .buttonTitle = QStringLiteral("Status page"),
             .accentColor = QColor(59, 130, 245),
             .onAction = [] {},
             .onDismiss = [] {}});
    const int width = 360;
    banner.resize(width, banner.hasHeightForWidth() ? banner.heightForWidth(width) : banner.sizeHint().height());
    banner.show();
    banner.layout()->activate();
    QCoreApplication::processEvents();
    QImage image(banner.size() * 1.5, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.5);
    image.fill(Qt::magenta);
    banner.render(&image);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/banner-narrow-x1.5.png"));
    // A label holds its text whole: wrapped, its height is what the text needs at its width.
    const auto holdsItsText = [](const QLabel *label) {
        if (!label->wordWrap())
            return label->sizeHint().width() <= label->width();
        return label->heightForWidth(label->width()) <= label->height();
    };
    EXPECT_TRUE(holdsItsText(test::liveChild<QLabel>(&banner, QStringLiteral("bannerTitle"))))
            << test::liveChild<QLabel>(&banner, QStringLiteral("bannerTitle"))->width() << " wide";
    EXPECT_TRUE(holdsItsText(test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))))
            << test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))->height() << " high of "
            << test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))
                       ->heightForWidth(test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))->width());
    EXPECT_LE(test::liveChild<QLabel>(&banner, QStringLiteral("bannerTitle"))->geometry().bottom(),
              test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))->geometry().top())
            << "no overlap";
    EXPECT_LE(test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))->geometry().bottom(),
              banner.height());
}

// A banner's close button is a control a person must find: its cross reads at 3:1 at least over
// the strip, at rest, in both looks and at scales 1 and 2 (a tertiary cross at half opacity read
// at about 1.5:1). Rendered as rendered/banner-close-<look>-x<scale>.png.
TEST_F(Rendering, ABannersCloseButtonReadsOverTheStrip)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        for (int scale : {1, 2}) {
            SCOPED_TRACE(std::string(lookName(dark)) + " at " + std::to_string(scale));
            QWidget host;
            fillWithBackground(host, QSize(600, 80));
            auto *banner = new Detail::DetailBannerStrip({.title = QStringLiteral("Scheduled maintenance"),
                                                          .description = QStringLiteral("Uploads pause for ten minutes."),
                                                          .buttonTitle = QStringLiteral("Status page"),
                                                          .accentColor = QColor(59, 130, 245),
                                                          .onAction = [] {},
                                                          .onDismiss = [] {}},
                                                         &host);
            banner->setGeometry(0, 10, 600, 60);
            host.show();
            QCoreApplication::processEvents();
            const QImage image = renderWidget(
                    host, QStringLiteral("banner-close-%1-x%2").arg(QLatin1String(lookName(dark))).arg(scale), scale);
            QToolButton *close = banner->dismissButton();
            ASSERT_NE(close, nullptr);
            const QRect area(close->mapTo(&host, QPoint(0, 0)) * scale, close->size() * scale);
            const QColor behind = commonestColor(image, area);
            double strongest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(QColor::fromRgb(image.pixel(x, y) | 0xff000000u), behind));
            EXPECT_GE(strongest, 3.0) << "the cross over " << behind.name().toStdString();
        }
    }
}

// The voice encoder's buttons in the dark look at 2 are the program's small buttons, as on the other
// Settings pages: each fill is the fill of a small button made alone on the same page colour (they
// were the system's push buttons). The page is rendered as rendered/voice-encoder-buttons-dark-x2.png.
TEST_F(Rendering, TheVoiceEncodersButtonsAreTheSettingsOwn)
{
    setDark(true);
    QWidget host;
    fillWithBackground(host, QSize(720, 140));
    auto *row = new Settings::VoiceEncoderRow({}, &host);
    row->setGeometry(0, 0, 720, 140);
    host.show();
    QWidget reference;
    auto *alone = new SecondaryButton(
            {.title = QStringLiteral("Clear"), .onAction = [] {}, .style = SecondaryButton::Style::small}, &reference);
    fillWithBackground(reference, alone->sizeHint());
    alone->resize(alone->sizeHint());
    reference.show();
    QCoreApplication::processEvents();
    const QImage image = renderWidget(host, QStringLiteral("voice-encoder-buttons-dark-x2"), 2);
    const QColor wanted = commonestColor(renderedImage(reference, 2), QRect(QPoint(0, 0), alone->size() * 2));
    const auto fillOf = [&](const QWidget *button) {
        return commonestColor(image, QRect(button->mapTo(&host, QPoint(0, 0)) * 2, button->size() * 2));
    };
    for (const char *name : {"settingsVoiceEncoderFile", "settingsVoiceEncoderFolder"}) {
        auto *button = row->findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(fillOf(button).name().toStdString(), wanted.name().toStdString()) << name;
    }
}

// The voice encoder's buttons read in either look: a small button whose caller gives no fill is
// filled with the look's surface (it was filled black, and the light look's textMuted title read
// dark on black). Rendered as rendered/voice-encoder-buttons-{light,dark}-x1.png and -x2.png.
TEST_F(Rendering, TheVoiceEncodersButtonsReadInEitherLook)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QWidget host;
        fillWithBackground(host, QSize(720, 140));
        auto *row = new Settings::VoiceEncoderRow({}, &host);
        row->setGeometry(0, 0, 720, 140);
        host.show();
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("voice-encoder-buttons-%1").arg(QLatin1String(lookName(dark)));
        renderWidget(host, name + QStringLiteral("-x2"), 2);
        const QImage image = renderWidget(host, name + QStringLiteral("-x1"));
        EXPECT_TRUE(unreadableTexts(host, image).empty()) << describe(unreadableTexts(host, image));
        for (const char *button : {"settingsVoiceEncoderFile", "settingsVoiceEncoderFolder", "settingsVoiceEncoderClear"}) {
            auto *made = row->findChild<QAbstractButton *>(QLatin1String(button));
            ASSERT_NE(made, nullptr) << button;
            const QColor fill = commonestColor(image, QRect(made->mapTo(&host, QPoint(0, 0)), made->size()));
            EXPECT_EQ(fill.name().toStdString(), paletteColor(ColorToken::surface).name().toStdString()) << button;
        }
    }
}

TEST_F(Rendering, ALiveSwitchToDarkReachesTheBannerAndTheQuitQuestion)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    signIn(model);
    window.resize(1200, 760);
    window.show();
    Detail::DetailBannerStrip banner({.title = QStringLiteral("Murvane 9.9 is available"),
                                      .description = QStringLiteral("Restart to update."),
                                      .buttonTitle = QStringLiteral("Update"),
                                      .accentColor = QColor(59, 130, 245),
                                      .onAction = [] {}});
    banner.resize(700, 56);
    banner.show();
    QCoreApplication::processEvents();
    setDark(true);
    const QImage image = renderWidget(banner, QStringLiteral("banner-live-dark"));
    EXPECT_TRUE(test::liveChild<QLabel>(&banner, QStringLiteral("bannerTitle"))
                        ->styleSheet()
                        .contains(paletteColor(ColorToken::text).name(QColor::HexArgb)))
            << test::liveChild<QLabel>(&banner, QStringLiteral("bannerTitle"))->styleSheet().toStdString();
    EXPECT_TRUE(test::liveChild<QLabel>(&banner, QStringLiteral("bannerDescription"))
                        ->styleSheet()
                        .contains(paletteColor(ColorToken::textMuted).name(QColor::HexArgb)));

    // The quit question is asked over the main window, in the window's appearance.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Murvane"), QStringLiteral("Quit?"), QMessageBox::Ok, &window);
    box.show();
    QCoreApplication::processEvents();
    const QImage question = renderWidget(box, QStringLiteral("quit-question-live-dark"));
    EXPECT_LT(question.pixelColor(3, question.height() / 2).lightness(), 80);
    EXPECT_GE(contrastRatio(box.palette().color(QPalette::WindowText), box.palette().color(QPalette::Window)), 4.5);
}

// The desktop's look switched while the log-out question shows: its title and Cancel button take
// the new look (they kept the old one's: a title near-white on the light panel).
TEST_F(Rendering, TheLogOutQuestionTakesALookChangedWhileItShows)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(!dark);
        QWidget host;
        fillWithBackground(host, QSize(480, 320));
        auto *confirm = new SignOutConfirmView([] {}, [] {}, &host);
        confirm->resize(host.size());
        host.show();
        QCoreApplication::processEvents();
        const int before = paletteColor(ColorToken::text).lightness();
        setDark(dark);
        fillWithBackground(host, QSize(480, 320));
        const QImage image = renderWidget(host, dark ? QStringLiteral("logout-question-switched-dark")
                                                     : QStringLiteral("logout-question-switched-light"));
        auto *title = confirm->findChild<QLabel *>(QStringLiteral("signOutTitle"));
        ASSERT_NE(title, nullptr);
        expectTextInTheNewLook(image, QRect(title->mapTo(&host, QPoint(0, 0)), title->size()), before, "the question");
    }
}

// A screen smaller than the signed-in window's minimum (the test's screen is 800 by 600 points, a
// 1440 by 900 one at a scale of 1.5 holds 960 by 600): the window still fits on it.
TEST_F(Rendering, TheSignedInWindowIsNeverLargerThanItsScreen)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
    QCoreApplication::processEvents();
    const QSize room = window.screen()->availableGeometry().size();
    ASSERT_TRUE(room.width() < MurvaneApp::signedInMinimumSize.width()
                || room.height() < MurvaneApp::signedInMinimumSize.height())
            << "the screen is smaller than the window's usual minimum";
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
    EXPECT_LE(window.minimumWidth(), room.width());
    EXPECT_LE(window.minimumHeight(), room.height());
}

// The fixed sign-in size is larger than the test's screen (and than a 1280 by 800 one at a scale of
// 1.5): the window kept it, started above and left of the screen, and at 1.5 the onboarding's Allow
// buttons at its right edge were cut off. It is as large as the screen's free area holds, on it
// whole, and stays on it once signed in.
TEST_F(Rendering, TheWindowStaysOnItsScreen)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    window.show();
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signIn);
    const QRect room = window.screen()->availableGeometry();
    ASSERT_GT(MurvaneApp::fixedScreenSize.width(), room.width()) << "the screen holds less than the sign-in size";
    const auto place = [&] {
        const QRect frame = window.frameGeometry();
        const QRect inner = window.geometry();
        return QStringLiteral("frame %1,%2 %3x%4, window %5,%6 %7x%8, room %9x%10")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(inner.x()).arg(inner.y()).arg(inner.width()).arg(inner.height())
                .arg(room.width()).arg(room.height()).toStdString();
    };
    EXPECT_TRUE(room.contains(window.frameGeometry())) << place();
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the sign-in size stays fixed";
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    EXPECT_EQ(window.size(), (MurvaneApp::fixedScreenSize + QSize(0, window.menuBar()->sizeHint().height()))
                                     .boundedTo(room.size().shrunkBy(frame)))
            << "as large as the screen holds with the window's frame";

    QCoreApplication::processEvents(); // activated while signed out, as showAndSignIn has it
    signIn(model);
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(window.frameGeometry())) << place();
}

// Signed out while in full screen, the window leaves full screen at once and takes the fixed
// sign-in size, centred, 0.7 s later; signed in again before then, it keeps the signed-in limits.
TEST_F(Rendering, LeavingFullScreenForSignInTakesTheFixedSizeLater)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
    const auto isFixed = [&] { return window.minimumSize() == window.maximumSize(); };
    for (const bool signInAgain : {false, true}) {
        SCOPED_TRACE(signInAgain ? "signed in again within 0.7 s" : "stays signed out");
        window.showFullScreen();
        ASSERT_TRUE(window.windowState() & Qt::WindowFullScreen);
        ASSERT_FALSE(isFixed());
        model.sessionDidLogout();
        ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signIn);
        EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen) << "full screen is left at once";
        // No turn of the event loop: the signed-out home page's queued rebuild would read the
        // templates of the signed-in graph already gone.
        scheduler.advance(0.65);
        EXPECT_FALSE(isFixed()) << "the fixed size came before the window left full screen";
        if (signInAgain) {
            signIn(model);
            scheduler.advance(0.1);
            EXPECT_FALSE(isFixed()) << "the signed-in window was given the sign-in size";
            EXPECT_EQ(window.minimumSize(), MurvaneApp::signedInMinimumSize.boundedTo(window.minimumSize()));
            continue;
        }
        scheduler.advance(0.1);
        EXPECT_TRUE(isFixed()) << "no fixed size 0.7 s after leaving full screen";
        const QRect room = window.screen()->availableGeometry();
        EXPECT_LE(std::abs(window.frameGeometry().center().x() - room.center().x()), 1) << "not centred";
        signIn(model);
        ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
    }
}

// The signed-in window fills the screen: the meeting reminder's corner (16 inside the screen's top
// right) is where the toolbar's record button is. The window keeps its button free of the reminder.
TEST_F(Rendering, TheMeetingReminderLeavesTheRecordButtonFree)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    ASSERT_TRUE(window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar")));
    const QRect room = window.screen()->availableGeometry();
    window.setGeometry(room);
    QCoreApplication::processEvents();
    ToolbarRecordButton *record = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"))->recordButton();
    ASSERT_TRUE(record->isVisible());
    const QRect button(record->mapToGlobal(QPoint(0, 0)), record->size());

    auto *card = new QWidget;
    card->setMinimumSize(345, 83);
    Copilot::ReminderPanel panel(card, true, {});
    ASSERT_TRUE(Copilot::ReminderPanel::restingFrame(room, panel.size()).intersects(button))
            << "the screen's corner holds the record button";
    EXPECT_FALSE(panel.geometry().intersects(button));
    EXPECT_EQ(panel.geometry().right(), room.right() - 16) << "still at the screen's right edge";
}

// The record button: the accent pill with a white dot and white text to start; a red-tinted pill
// with a red rim and red text while recording; its text never truncates.
TEST_F(Rendering, TheRecordButtonInItsTwoLooks)
{
    const QColor red = ToolbarRecordButton::recordingRed;
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
                && std::abs(a.blue() - b.blue()) < 24;
    };
    for (bool dark : {false, true}) {
        setDark(dark);
        for (bool recording : {false, true}) {
            QWidget host;
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
            host.setPalette(palette);
            auto *button = new ToolbarRecordButton(&host);
            button->setRecording(recording);
            button->resize(button->sizeHint());
            host.resize(button->size() + QSize(8, 8));
            button->move(4, 4);
            host.show();
            QCoreApplication::processEvents();
            const QImage image
                    = renderWidget(host,
                                   QStringLiteral("record-button-%1-%2")
                                           .arg(recording ? u"recording" : u"idle", QLatin1String(lookName(dark))));
            const QRect pill(button->pos(), button->size());
            const QColor fill = image.pixelColor(pill.right() - 4, pill.top() + 4);
            const QColor bg = paletteColor(ColorToken::bg);
            const QColor tint
                    = QColor::fromRgbF(bg.redF() * 0.88 + red.redF() * 0.12, bg.greenF() * 0.88 + red.greenF() * 0.12,
                                       bg.blueF() * 0.88 + red.blueF() * 0.12);
            const QColor expectedFill = recording ? tint : paletteColor(ColorToken::accent);
            EXPECT_TRUE(near(fill, expectedFill))
                    << "pill " << fill.name().toStdString() << ", expected " << expectedFill.name().toStdString()
                    << (recording ? " (recording)" : "");
            // The text's own colour: pixels of the label area that are the text colour.
            int textPixels = 0;
            for (int x = pill.left() + 26; x < pill.right() - 12; ++x)
                for (int y = pill.top() + 8; y < pill.bottom() - 8; ++y)
                    textPixels += near(image.pixelColor(x, y), recording ? red : QColor(Qt::white));
            EXPECT_GT(textPixels, 20) << (recording ? "red" : "white") << " text expected";
            const QString title
                    = WindowTexts::text(recording ? "menubar.recording.stop" : "app.action.start_recording");
            EXPECT_GE(button->width(), 26 + QFontMetrics(button->font()).horizontalAdvance(title) + 12) << "text whole";
            EXPECT_EQ(button->font().weight(), QFont::DemiBold);
        }
    }
}

// In the window's toolbar the button takes the width of the text it shows, back and forth: the
// start text, wider than the stop text, is whole again once a recording ended.
TEST_F(Rendering, TheToolbarsRecordButtonGrowsBackWithItsText)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    auto *toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
    ASSERT_TRUE(toolbar);
    ToolbarRecordButton *record = toolbar->recordButton();
    QCoreApplication::processEvents();
    const int atRest = record->width();
    EXPECT_GE(atRest, record->sizeHint().width()) << "at rest";
    for (bool recording : {true, false, true, false}) {
        record->setRecording(recording);
        ASSERT_TRUE(test::waitUntil([&] { return record->width() == record->sizeHint().width(); }, test::kHangGuardMs))
                << (recording ? "recording" : "at rest") << ": " << record->width() << " wide, its text needs "
                << record->sizeHint().width();
    }
    EXPECT_EQ(record->width(), atRest);
    const QImage image = renderWidget(*toolbar, QStringLiteral("toolbar-record-button-after-a-recording"));
    EXPECT_FALSE(image.isNull());
}

// The secondary button's shadow is the look's background: a switch of look while it shows takes
// the new one, as a button built in that look has it.
TEST_F(Rendering, TheSecondaryButtonsShadowFollowsALiveSwitchOfLook)
{
    setDark(false);
    SecondaryButton button({.title = QStringLiteral("Later"), .backgroundColor = Qt::white});
    button.show();
    setDark(true);
    QCoreApplication::processEvents();
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button.graphicsEffect());
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->color(), paletteColor(ColorToken::bg, 0.25))
            << "shadow " << shadow->color().name(QColor::HexArgb).toStdString();
    setDark(false);
}

TEST_F(Rendering, MainWindowScreensInLightAndDark)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString look = QLatin1String(lookName(dark));
        SessionManager session;
        GlobalViewModel model(session);
        MurvaneApp window({.globalModel = &model});
        window.show();
        EXPECT_EQ(window.mainView()->screen(), MainView::Screen::signIn);
        EXPECT_EQ(window.maximumSize(), window.minimumSize()) << "sign-in has a fixed size";
        EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()))
                << "the sign-in window is never larger than its screen";
        EXPECT_FALSE(window.isFullScreenAllowed());
        QPointer<SignInView> signInView = window.mainView()->signInView();
        ASSERT_TRUE(signInView);
        EXPECT_TRUE(signInView->isVisible());
        EXPECT_EQ(signInView->geometry(), window.mainView()->rect());
        renderWidget(window, QStringLiteral("window-signin-") + look);

        signIn(model);
        ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
        EXPECT_FALSE(window.mainView()->signInView());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(signInView.isNull()) << "the screen goes with its fields";
        window.resize(1200, 760);
        QCoreApplication::processEvents();
        const QRect inner = window.geometry(), outer = window.frameGeometry();
        EXPECT_EQ(window.minimumSize(),
                  MurvaneApp::signedInMinimumSize.boundedTo(window.screen()->availableGeometry().size().shrunkBy(
                          {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom()})))
                << "at most the screen with the window's frame";
        ASSERT_TRUE(window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar")));
        AuthorizedView *view = window.mainView()->authorizedView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->sidebar()->width(), 200);
        auto *name = view->sidebar()->findChild<QWidget *>(QStringLiteral("userCard"))->findChild<QLabel *>(QStringLiteral("userName"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(name->text(), QStringLiteral("Kira <b>Holm</b> & Co"));
        model.router().setSelectedSidebarSection(SidebarSection::notes);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("listColumn"))->width(), 275);
        EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("listDivider"))->isVisible());
        const QImage signedIn = renderWidget(window, QStringLiteral("window-signed-in-") + look);
        // The content area's border sits in the palette's border colour.
        const QPoint areaTopLeft = view->findChild<QWidget *>(QStringLiteral("contentArea"))->mapTo(&window, QPoint(0, 0));
        EXPECT_EQ(signedIn.pixelColor(areaTopLeft + QPoint(view->findChild<QWidget *>(QStringLiteral("contentArea"))->width() / 2, 0)).rgb(),
                  paletteColor(ColorToken::border).rgb());
        // The toolbar shows the palette background lifted by 5 %, whatever the style would draw;
        // the window runs from the same colour at its top to the one lowered by 5 % at its bottom.
        auto *toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
        const QWidget *search = toolbar->findChild<QWidget *>(QStringLiteral("toolbarSearch"));
        const QPoint besideSearch = search->mapTo(&window, QPoint(-4, search->height() / 2));
        EXPECT_EQ(signedIn.pixelColor(besideSearch).rgb(), PaletteResolver::backgroundMix(0.05, dark).rgb())
                << "the toolbar beside its search field";
        EXPECT_EQ(signedIn.pixelColor(view->mapTo(&window, QPoint(view->width() - 2, 0))).rgb(),
                  PaletteResolver::backgroundMix(0.05, dark).rgb())
                << "the window's top, right of the content area";
        EXPECT_EQ(signedIn.pixelColor(view->mapTo(&window, QPoint(view->width() - 2, view->height() - 1))).rgb(),
                  PaletteResolver::backgroundMix(-0.05, dark).rgb())
                << "the window's bottom";

        view->state()->setShowProfileMenu(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->findChild<ProfileMenuOverlay *>(QStringLiteral("profileMenuOverlay"))->isVisible());
        scheduler.advance(0.3); // the icons have faded in
        QCoreApplication::processEvents();
        const QImage menu = renderWidget(window, QStringLiteral("window-profile-menu-") + look);
        const QRect card(view->findChild<ProfileMenuOverlay *>(QStringLiteral("profileMenuOverlay"))->findChild<QWidget *>(QStringLiteral("profileMenuCard"))->mapTo(&window, QPoint(0, 0)),
                         view->findChild<ProfileMenuOverlay *>(QStringLiteral("profileMenuOverlay"))->findChild<QWidget *>(QStringLiteral("profileMenuCard"))->size());
        // Just above the sidebar's footer, whose height the sidebar measured.
        EXPECT_EQ(view->state()->sidebarUserCardHeight(),
                  view->sidebar()->findChild<QWidget *>(QStringLiteral("sidebarFooter"))->height());
        EXPECT_EQ(card.bottom() + 1,
                  view->mapTo(&window, QPoint(0, view->height())).y()
                          - view->sidebar()->findChild<QWidget *>(QStringLiteral("sidebarFooter"))->height());
        EXPECT_EQ(card.left(), view->mapTo(&window, QPoint(8, 0)).x());
        view->state()->setShowProfileMenu(false);

        model.setShowSignOutConfirm(true);
        QCoreApplication::processEvents();
        SignOutConfirmView *confirm = window.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView"));
        ASSERT_TRUE(confirm);
        const QImage signOut = renderWidget(window, QStringLiteral("window-signout-") + look);
        EXPECT_EQ(confirm->findChild<QWidget *>(QStringLiteral("signOutPanel"))->width(), 320);
        auto *title = confirm->findChild<QLabel *>(QStringLiteral("signOutTitle"));
        ASSERT_TRUE(title);
        EXPECT_GE(contrastRatio(paletteColor(ColorToken::text), paletteColor(ColorToken::bg)), 4.5);
        // The backdrop dims the window: a corner is darker than the window's own background.
        EXPECT_LT(signOut.pixelColor(3, signOut.height() - 3).lightness(), signedIn.pixelColor(3, signedIn.height() - 3).lightness());
        confirm->findChild<QPushButton *>(QStringLiteral("signOutCancel"))->click();
        EXPECT_FALSE(model.showSignOutConfirm());

        model.router().presentSheet(SheetDestination::settings(QStringLiteral("summary")));
        QCoreApplication::processEvents();
        auto *settings = test::liveChild<SettingsSheetWrapper>(view->window(), QString());
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->selectedTab(), QStringLiteral("recording"));
        EXPECT_EQ(settings->windowModality(), Qt::WindowModal);
        // Never larger than the screen (the offscreen one is smaller than the sheet's usual least size).
        const QSize screenSize = QGuiApplication::primaryScreen()->availableGeometry().size();
        EXPECT_LE(settings->minimumWidth(), screenSize.width());
        EXPECT_LE(settings->minimumHeight(), screenSize.height());
        EXPECT_LE(settings->maximumHeight(), screenSize.height());
        // (as wide as the screen lets it: the offscreen one is narrower than 900 with the frame)
        settings->resize(900, 600);
        QCoreApplication::processEvents();
        renderWidget(*settings, QStringLiteral("settings-sheet-") + look);
        EXPECT_EQ(settings->closeButton()->geometry().topRight(), QPoint(settings->width() - 20 - 1, 20));
        static_cast<QAbstractButton *>(settings->closeButton())->click();
        EXPECT_FALSE(model.router().presentingSheet().has_value());

        view->state()->setImportDropTargeted(true);
        scheduler.advance(AuthorizedView::dropOverlayFadeDuration); // the highlight has faded in
        renderWidget(window, QStringLiteral("window-drop-") + look);
        view->state()->setImportDropTargeted(false);
        scheduler.advance(AuthorizedView::dropOverlayFadeDuration);

        UpdateRequiredView update(Version::parse(QStringLiteral("4.2.0-beta.1")).value(),
                                  QUrl(QStringLiteral("file:///usr/bin/xterm")));
        update.resize(1100, 720);
        update.show();
        QCoreApplication::processEvents();
        renderWidget(update, QStringLiteral("update-required-") + look);
        EXPECT_EQ(update.versionLine(), QStringLiteral("Latest version: 4.2.0-beta.1"));
        EXPECT_LE(update.updateButton()->width(), 250);
        static_cast<QAbstractButton *>(update.updateButton())->click();
        ASSERT_FALSE(workspace.opened().isEmpty());
        EXPECT_EQ(workspace.opened().last().url.scheme(), QStringLiteral("https")) << "never a file the remote names";
        window.hide();
    }
}

// A note opened from the tiles fills the content area under a bar with the back button (the
// window showed it bare, with no way back but Escape); beside the list it has no bar. Ctrl+[ goes
// back to the tiles.
// The window's sheets with their content: the permissions sheet holds the permissions checklist,
// and the support form of the profile menu opens the support page in the desktop's browser, as
// the settings' contact choice does, with no sheet left behind.
TEST_F(Rendering, ThePermissionsSheetAndTheSupportFormShowTheirContent)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(view);
    model.router().presentSheet(SheetDestination::permissions());
    QCoreApplication::processEvents();
    auto *sheet = window.findChild<QDialog *>(QStringLiteral("permissionsSheet"));
    ASSERT_TRUE(sheet) << "no permissions sheet";
    EXPECT_TRUE(sheet->isVisible());
    // 520 x 580, or taller where the checklist needs more at the font in use.
    EXPECT_EQ(sheet->width(), 520);
    EXPECT_GE(sheet->height(), 580);
    EXPECT_GE(sheet->height(), sheet->minimumSizeHint().height());
    ASSERT_TRUE(sheet->findChild<PermissionCenterView *>()) << "the permissions sheet shows no checklist";
    renderWidget(*sheet, QStringLiteral("window-permissions-sheet"));
    model.router().dismissSheet();
    QCoreApplication::processEvents();

    const qsizetype opened = workspace.opened().size();
    view->state()->setShowSupportWebForm(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(workspace.opened().size(), opened + 1) << "the support page was not opened";
    EXPECT_EQ(workspace.opened().last().url, AppURLs::supportURL());
    EXPECT_FALSE(view->state()->showSupportWebForm()) << "the form's state stays on";
    for (const QDialog *dialog : window.findChildren<QDialog *>())
        EXPECT_FALSE(dialog->isVisible()) << "a sheet is left on screen: " << qPrintable(dialog->windowTitle());
}

// Every text of the permissions sheet shown whole: each row's title and subtitle (the
// notifications' subtitle takes two lines) inside its row and apart, each label as high as its
// wrapped text, the header's texts too, in both looks; what does not fit scrolls. Rendered at
// scales 1, 1.5 and 2 as rendered/permissions-sheet-<look>-x<scale>.png.
TEST_F(Rendering, ThePermissionsSheetShowsEveryRowsTextsWhole)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(lookName(dark));
        setDark(dark);
        model.router().presentSheet(SheetDestination::permissions());
        QCoreApplication::processEvents();
        auto *sheet = window.findChild<QDialog *>(QStringLiteral("permissionsSheet"));
        ASSERT_TRUE(sheet && sheet->isVisible()) << "no permissions sheet";
        EXPECT_EQ(sheet->size(), QSize(520, 580));
        auto *rows = sheet->findChild<QWidget *>(QStringLiteral("permissionsView"));
        ASSERT_TRUE(rows);
        expectPermissionRowsWhole(*rows);
        const int listWidth = rows->width();
        for (const char *name : {"permissionCenterTitle", "permissionCenterSubtitle"}) {
            const auto *label = sheet->findChild<QLabel *>(QLatin1String(name));
            ASSERT_TRUE(label) << name;
            EXPECT_TRUE(holdsItsText(label)) << name << ": " << label->height() << " high";
        }
        auto *title = sheet->findChild<QLabel *>(QStringLiteral("permissionCenterTitle"));
        auto *subtitle = sheet->findChild<QLabel *>(QStringLiteral("permissionCenterSubtitle"));
        auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        ASSERT_TRUE(confirm);
        const auto top = [sheet](const QWidget *widget) { return widget->mapTo(sheet, QPoint(0, 0)).y(); };
        EXPECT_LE(top(title) + title->height(), top(subtitle)) << "the title runs into the subtitle";
        EXPECT_LE(top(subtitle) + subtitle->height(), top(rows)) << "the subtitle runs into the rows";
        EXPECT_LE(top(rows) + rows->height(), top(confirm)) << "the rows run into the confirm button";
        EXPECT_GE(confirm->height(), 48);
        // The sheet as it opens, and the whole of what scrolls in it.
        auto *content = sheet->findChild<QWidget *>(QStringLiteral("permissionCenterContent"));
        for (qreal scale : {1.0, 1.5, 2.0}) {
            const QString suffix = QStringLiteral("%1-x%2").arg(QLatin1String(lookName(dark))).arg(scale);
            renderWidget(*sheet, QStringLiteral("permissions-sheet-") + suffix, scale);
            if (content)
                renderWidget(*content, QStringLiteral("permissions-sheet-content-") + suffix, scale);
        }
        // With the speaker-names row too, as wide as the sheet gives its list.
        {
            SCOPED_TRACE("with speaker names");
            PermissionsView withSpeakerNames(analytics::Placement::main, PermissionsView::Style::settings, true);
            withSpeakerNames.setAttribute(Qt::WA_DontShowOnScreen);
            withSpeakerNames.resize(listWidth, withSpeakerNames.heightForWidth(listWidth));
            withSpeakerNames.show();
            ASSERT_TRUE(waitUntil([&] { return !withSpeakerNames.model().isRefreshing(); }))
                    << "the rows' states never came in";
            ASSERT_TRUE(withSpeakerNames.findChild<QWidget *>(QStringLiteral("permissionRow_speaker_names")));
            expectPermissionRowsWhole(withSpeakerNames);
            renderWidget(withSpeakerNames,
                         QStringLiteral("permission-rows-speaker-names-") + QLatin1String(lookName(dark)));
        }

        model.router().dismissSheet();
        QCoreApplication::processEvents();
        // The closed sheet goes before the next look's opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The same rows on the settings' general page.
        model.router().presentSheet(SheetDestination::settings(QStringLiteral("general")));
        QCoreApplication::processEvents();
        auto *settings = test::liveChild<SettingsSheetWrapper>(&window, QString());
        ASSERT_TRUE(settings);
        settings->resize(900, 600);
        QCoreApplication::processEvents();
        auto *settingsRows = settings->findChild<QWidget *>(QStringLiteral("permissionsView"));
        ASSERT_TRUE(settingsRows) << "the general page shows no permission rows";
        {
            SCOPED_TRACE("settings");
            expectPermissionRowsWhole(*settingsRows);
        }
        renderWidget(*settingsRows, QStringLiteral("settings-permission-rows-") + QLatin1String(lookName(dark)));
        model.router().dismissSheet();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Rendering, ADetailShownFullScreenHasTheBackButtonsBar)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    showAndSignIn(window, model);
    window.resize(1200, 760);
    QCoreApplication::processEvents();
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(view);
    Router &router = model.router();
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.setViewMode(NotesViewMode::list);
    router.selectRecording(QStringLiteral("r1"));
    QCoreApplication::processEvents();
    auto *chrome = view->findChild<FullScreenDetailChrome *>(QStringLiteral("fullScreenDetailChrome"));
    ASSERT_TRUE(chrome) << "the detail's frame";
    EXPECT_TRUE(chrome->isVisible());
    EXPECT_FALSE(chrome->backButton()->isVisible()) << "beside the list the detail has no back bar";

    router.setViewMode(NotesViewMode::tiles);
    router.openFullScreen();
    QCoreApplication::processEvents();
    ASSERT_EQ(router.presentation(), NotesPresentation::detail);
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("listColumn"))->isVisible());
    ASSERT_TRUE(chrome->isVisible());
    ASSERT_TRUE(chrome->backButton()->isVisible()) << "the full-screen detail shows the back button";
    EXPECT_EQ(chrome->backButton()->title(), QStringLiteral("Tiles"));
    EXPECT_EQ(chrome->backButton()->mapTo(chrome, QPoint(0, 0)), QPoint(16, 12));
    renderWidget(window, QStringLiteral("window-full-screen-detail"));

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(router.presentation(), NotesPresentation::browse) << "Ctrl+[ goes back to the tiles";
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("listColumn"))->isVisible());
}

TEST_F(Rendering, SidebarItemWithColoursShowsTheGradientThroughItsContent)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        QWidget sheet;
        fillWithBackground(sheet, QSize(240, 40));
        auto *item = new SidebarList::Item({.title = QStringLiteral("Recordings and more"), .icon = QStringLiteral("house"),
                                            .isSelected = true, .colours = QList<QColor>{QColor(255, 0, 0), QColor(0, 0, 255)}},
                                           &sheet);
        item->setGeometry(10, 8, 220, 24);
        sheet.show();
        const QImage image = renderWidget(sheet, QStringLiteral("kit-sidebar-gradient-%1").arg(QLatin1String(lookName(dark))));
        const QColor background = paletteColor(ColorToken::bg);
        // The most strongly drawn pixel of a stretch of the row: a pixel of the icon or of a glyph.
        const auto strongest = [&](int fromX, int toX) {
            QColor best = background;
            int bestDistance = -1;
            for (int x = fromX; x < toX; ++x) {
                for (int y = item->y(); y < item->y() + item->height(); ++y) {
                    const QColor pixel = image.pixelColor(x, y);
                    const int distance = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                                         + std::abs(pixel.blue() - background.blue());
                    if (distance > bestDistance) {
                        bestDistance = distance;
                        best = pixel;
                    }
                }
            }
            return best;
        };
        // The leading icon carries the first colour, the end of the title the last one.
        const QColor icon = strongest(item->x(), item->x() + 18);
        EXPECT_GT(icon.red(), icon.blue() + 80) << qPrintable(icon.name());
        const int titleEnd = item->x() + 30 + QFontMetrics(item->font()).horizontalAdvance(QStringLiteral("Recordings and more"));
        const QColor tail = strongest(titleEnd - 24, titleEnd);
        EXPECT_GT(tail.blue(), tail.red() + 30) << qPrintable(tail.name());
        EXPECT_LT(tail.green(), 60) << "no trace of the plain text colour";
    }
}
