// Banners: which parts each view shows for which banner, the copy confirmation's timing, links in
// descriptions, the system-audio banner's grant, and both views rendered for a person to look at.
#include "../Support/LiveChild.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/Banners.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>

using namespace murvane;
using namespace murvane::test;

namespace {

// A banner whose every answer is a plain field, so a test switches a part on by filling one in. An
// unset optional means no text and an empty std::function means no action, so a freshly made
// TestBanner offers nothing but a style.
struct TestBanner final : Banner
{
    std::optional<QString> bannerTitle, bannerDescription, bannerButton;
    SystemBannerStyle bannerStyle = SystemBannerStyle::small;
    // The accessors hand out copies of these functions. A lambda that captures a local by
    // reference, such as a press counter, therefore needs that local declared before the model and
    // the views.
    std::function<void()> onAction, onSkip, onCopy;

    std::optional<QString> title() const override { return bannerTitle; }
    std::optional<QString> description() const override { return bannerDescription; }
    std::optional<QString> buttonTitle() const override { return bannerButton; }
    SystemBannerStyle style() const override { return bannerStyle; }
    std::function<void()> action() const override { return onAction; }
    std::function<void()> skipAction() const override { return onSkip; }
    std::function<void()> copyAction() const override { return onCopy; }
};

using Banners = WindowTest;

} // namespace

// Builds both views over one model for each row and looks their parts up by object name. Neither
// view is shown and no event is processed in between, so the parts have to exist as soon as the
// constructors return.
TEST_F(Banners, EachViewShowsWhatTheBannerHas)
{
    auto noop = [] {};
    // The first six flags fill the banner and the last four are the expected parts. In "action
    // without title" the button's title is what is absent: with an action but no button title,
    // neither view may have a call to action. The next row turns that round, so the two together
    // say that a button needs both its title and its action.
    const struct
    {
        const char *name;
        bool title, description, button, action, skip, copy;
        // BannerView: title, description, copy, call to action; VerticalBannerView: skip, call to action.
        bool stripCopy, stripAction, cardSkip, cardAction;
    } cases[] = {
            {"title only", true, false, false, false, false, false, false, false, false, false},
            {"action without title", true, true, false, true, false, false, false, false, false, false},
            {"button title without action", true, true, true, false, false, false, false, false, false, false},
            {"everything", true, true, true, true, true, true, true, true, true, true},
            {"nothing", false, false, false, false, false, false, false, false, false, false},
    };
    for (const auto &c : cases) {
        auto banner = std::make_shared<TestBanner>();
        // The title carries HTML and the description Markdown on purpose. The title's label must
        // be in plain text format, so that its tags appear as typed and are not read as bold.
        if (c.title)
            banner->bannerTitle = QStringLiteral("Heads <b>up</b>");
        if (c.description)
            banner->bannerDescription = QStringLiteral("Read **this**");
        if (c.button)
            banner->bannerButton = QStringLiteral("Fix");
        if (c.action)
            banner->onAction = noop;
        if (c.skip)
            banner->onSkip = noop;
        if (c.copy)
            banner->onCopy = noop;
        // Locals are destroyed in reverse order, so both views are gone before the model they
        // point at.
        BannerViewModel model(banner);
        BannerView strip(&model, paletteColor(ColorToken::text));
        VerticalBannerView card(&model, paletteColor(ColorToken::text));
        // Presence is compared with the flag in both directions, so a part that appears without
        // being asked for fails just as an absent one does.
        EXPECT_EQ(test::liveChild<QAbstractButton>(&strip, QStringLiteral("bannerCopy")) != nullptr, c.stripCopy) << c.name;
        EXPECT_EQ(strip.actionButton() != nullptr, c.stripAction) << c.name;
        EXPECT_EQ(test::liveChild<QAbstractButton>(&card, QStringLiteral("bannerSkip")) != nullptr, c.cardSkip) << c.name;
        EXPECT_EQ(card.actionButton() != nullptr, c.cardAction) << c.name;
        EXPECT_EQ(test::liveChild<QLabel>(&strip, QStringLiteral("bannerDescription")) != nullptr, c.description)
                << c.name;
        EXPECT_EQ(test::liveChild<QLabel>(&strip, QStringLiteral("bannerTitle")) != nullptr, c.title) << c.name;
        // The "nothing" and other untitled rows have no title label, and reading the format
        // without this check would dereference null.
        if (test::liveChild<QLabel>(&strip, QStringLiteral("bannerTitle"))) {
            EXPECT_EQ(test::liveChild<QLabel>(&strip, QStringLiteral("bannerTitle"))->textFormat(), Qt::PlainText)
                    << c.name;
        }
        // The floor of 34 holds for the strip whatever it shows, also in the row where the banner
        // has no text and no button.
        strip.resize(480, strip.sizeHint().height());
        EXPECT_GE(strip.minimumHeight(), 34) << c.name;
    }
}

// The first press is at 0 s and the second at 1.0 s, and the confirmation is gone at 1.5 s. Had
// the second press started the time anew, "Copied" would have stayed until 2.5 s. Both presses
// still copy, hence the count of 2.
TEST_F(Banners, CopyConfirmationLastsFromTheFirstPress)
{
    int copies = 0;
    auto banner = std::make_shared<TestBanner>();
    banner->bannerTitle = QStringLiteral("Error 42");
    banner->onCopy = [&copies] { ++copies; };
    BannerViewModel model(banner);
    BannerView view(&model, paletteColor(ColorToken::text));
    // The button is looked up again at each use instead of being kept in a variable, so the test
    // does not depend on the view keeping the same button object after a press.
    test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->click();
    // click() runs the connected slots at once; the pass of the event loop lets whatever they
    // queued happen before the state and the title are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.showCopySuccess());
    EXPECT_EQ(test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->text(), QStringLiteral("Copied"));
    scheduler.advance(1.0);
    test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(copies, 2);
    scheduler.advance(0.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.showCopySuccess()) << "1.5 s after the first press";
    EXPECT_EQ(test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->text(), QStringLiteral("Copy"));
}

// On screen the copy button's "Copied" fades in over its "Copy" with the default 0.35 s, and back
// again 1.5 s later; under reduced motion the titles change at once.
TEST_F(Banners, CopyTitleFadesToTheConfirmationAndBack)
{
    // The provider is static and outlives the test. The guard puts it back on every way out, also
    // when a failed ASSERT returns early.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    auto banner = std::make_shared<TestBanner>();
    banner->bannerTitle = QStringLiteral("Error 42");
    banner->onCopy = [] {};
    BannerViewModel model(banner);
    // Finds the picture of the old title that is still in use, or null when no fade is under way.
    // isHidden() asks about the widget's own hidden flag, so a picture that was put away but not
    // yet deleted is passed over.
    const auto oldTitle = [](QWidget &view) -> QWidget * {
        for (QWidget *picture : view.findChildren<QWidget *>(QStringLiteral("crossfadePicture"))) {
            if (!picture->isHidden())
                return picture;
        }
        return nullptr;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        BannerView view(&model, paletteColor(ColorToken::text));
        view.resize(420, view.sizeHint().height());
        view.show();
        QCoreApplication::processEvents();
        const auto copyTitle = [&] { return test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->text(); };
        struct Step
        {
            double at; // seconds on the clock after the press when the title changes
            const char *title;
        };
        // Seconds gone since the press. The fade checks move the clock too, so the second step has
        // to count from here and not from the end of the first.
        double elapsed = 0;
        const auto advance = [&](double seconds) {
            scheduler.advance(seconds);
            elapsed += seconds;
        };
        for (const Step &step : {Step{0, "Copied"}, Step{1.5, "Copy"}}) {
            SCOPED_TRACE(step.title);
            // With the 0.35 s fade, the first step spends 0.175 + 0.175 + 0.05 = 0.4 s, so the
            // second advances 1.5 - 0.4 + 0.01 = 1.11 s. Under reduced motion nothing was spent
            // and it advances 1.51 s. The extra 0.01 s puts the clock just past the moment of the
            // change.
            if (step.at == 0)
                test::liveChild<QAbstractButton>(&view, QStringLiteral("bannerCopy"))->click();
            else
                advance(step.at - elapsed + 0.01);
            QCoreApplication::processEvents();
            EXPECT_EQ(copyTitle(), QString::fromLatin1(step.title)) << "the new title is there at once, under the fade";
            QWidget *picture = oldTitle(view);
            // Reduced motion has no fade to follow, so the step ends here and leaves the elapsed
            // time untouched.
            if (reduced) {
                EXPECT_EQ(picture, nullptr) << "no fade under reduced motion";
                continue;
            }
            // An ASSERT, because the picture is dereferenced from here on.
            ASSERT_NE(picture, nullptr) << "the old title lies over the new one as it fades";
            EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the new button takes the clicks";
            EXPECT_EQ(Motion::opacity(picture), 1.0) << "the fade starts from the old title";
            // The bounds of 0.2 and 0.8 are wide, so the check holds for an eased fade as well as
            // for a linear one.
            advance(BannerView::copyFadeSeconds / 2);
            EXPECT_GT(Motion::opacity(picture), 0.2) << "half way the old title is part-faded";
            EXPECT_LT(Motion::opacity(picture), 0.8) << "half way the old title is part-faded";
            // Drawn for the first step alone; the second step would use the same picture name.
            if (step.at == 0)
                renderWidget(view, QStringLiteral("banner-copy-title-fading"));
            // The clock goes 0.05 s past the end of the fade. Deletions posted with deleteLater()
            // are then delivered by hand, as an ordinary pass of events need not carry them out.
            advance(BannerView::copyFadeSeconds / 2 + 0.05);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(oldTitle(view), nullptr) << "the old title is gone once the 0.35 s are over";
        }
        EXPECT_FALSE(view.showCopySuccess()) << "1.5 s after the press";
    }
}

// A web link becomes an anchor, while a link to a file loses its target and keeps just its text.
// HTML in the source comes out escaped, so a tag is displayed as characters and is not interpreted
// by the label.
TEST(BannerText, MarkdownBecomesOurOwnRichText)
{
    const struct
    {
        const char *markdown, *html;
    } cases[] = {
            {"Read [the guide](https://murvane.ai/help) now",
             R"(Read <a href="https://murvane.ai/help">the guide</a> now)"},
            {"<img src=file:///etc/passwd>", "&lt;img src=file:///etc/passwd&gt;"},
            {"[run](file:///bin/sh)", "run"},
            {"**bold** and *it*", "<b>bold</b> and <i>it</i>"},
    };
    // The whole string is compared, so an added paragraph tag or style attribute would fail too.
    for (const auto &c : cases)
        EXPECT_EQ(bannerRichText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
}

// One click opens the settings at once and a second time later on the fake scheduler, without
// another click. The analytics event must be recorded once for the two openings.
TEST_F(Banners, SystemAudioGrantOpensSettingsTwiceAndRecordsOnce)
{
    int opened = 0;
    // The last argument takes the place of really opening the settings and counts the calls.
    SystemAudioPermissionView view(SystemBannerStyle::small, nullptr, [&opened] { ++opened; });
    ASSERT_TRUE(view.findChild<BannerView *>()->actionButton());
    EXPECT_FALSE(test::liveChild<QAbstractButton>(view.findChild<BannerView *>(), QStringLiteral("bannerCopy")));
    ASSERT_TRUE(test::liveChild<QLabel>(view.findChild<BannerView *>(), QStringLiteral("bannerDescription")));
    EXPECT_TRUE(test::liveChild<QLabel>(view.findChild<BannerView *>(), QStringLiteral("bannerDescription"))
                        ->text()
                        .contains(QStringLiteral("<a href=")));
    view.findChild<BannerView *>()->actionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
    // This fixes only that the second opening has come by 2.0 s, not the exact moment.
    scheduler.advance(2.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 2);
    // Read after both openings, so an event sent along with the second one would make the size 2.
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_configuration"));
    ASSERT_EQ(events.size(), 1);
    // The whole map is compared, so an additional key fails as well as a changed value.
    EXPECT_EQ(events.first(),
              (QVariantMap{{"meta.info", "Grant Audio Tap Access"},
                           {"meta.introduced_in", "3.0.0"},
                           {"permission", "audio_tap"},
                           {"action", "grant"}}));
}

// In each look the permission banner's main button is of that look: in the dark one no light pill
// on the dark card (the one light button of the settings page), and its title reads on its fill.
TEST_F(Banners, TheMainButtonIsOfItsLookAndItsTitleReads)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        SystemAudioPermissionView audio(SystemBannerStyle::small, nullptr, [] {});
        audio.resize(560, audio.sizeHint().height());
        audio.show();
        QCoreApplication::processEvents();
        // One picture serves all the measurements below, so the fill, the card and the texts are
        // judged in the same state.
        const QImage image = renderWidget(audio, QStringLiteral("banner-system-audio-button-") + look);
        // The button is found by its visible text, so a change of the wording ends the test at the
        // ASSERT and does not reach the mapTo() call with null.
        QAbstractButton *button = nullptr;
        for (QAbstractButton *candidate : audio.findChildren<QAbstractButton *>())
            if (candidate->text() == QStringLiteral("Open Settings"))
                button = candidate;
        ASSERT_TRUE(button) << "the banner shows no Open Settings button";
        // The image has the coordinates of the whole view, so the button's corner is mapped to the
        // view before its area is sampled.
        const QColor fill = test::commonestColor(image, QRect(button->mapTo(&audio, QPoint(0, 0)), button->size()));
        const QColor card = test::commonestColor(image, audio.rect());
        // Lightness runs from 0 for black to 1 for white. A white pill gives 1.0 and fails, and
        // the same limit applies in both looks.
        EXPECT_LT(fill.lightnessF(), 0.6) << "the button's fill " << fill.name().toStdString() << " is a light pill on the "
                                         << look.toStdString() << " card " << card.name().toStdString();
        const auto unreadable = test::unreadableTexts(audio, image);
        EXPECT_TRUE(unreadable.empty()) << test::describe(unreadable);
    }
}

// Mostly makes pictures, in both looks and at two pixel ratios. The one thing it checks by itself
// is that the card's description stays within three lines.
TEST_F(Banners, RenderForAPerson)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SystemAudioPermissionView audio(SystemBannerStyle::small, nullptr, [] {});
        audio.resize(560, audio.sizeHint().height());
        audio.show();
        QCoreApplication::processEvents();
        renderWidget(audio, QStringLiteral("banner-system-audio-") + look);
        renderWidget(audio, QStringLiteral("banner-system-audio-%1@2x").arg(look), 2);

        auto banner = std::make_shared<TestBanner>();
        banner->bannerTitle = QStringLiteral("Notifications are off");
        banner->bannerDescription = QStringLiteral("Turn them on to hear about meetings before they start. "
                                                   "A long text is cut after three lines so the card keeps its size "
                                                   "however much the translation says about it.");
        banner->bannerButton = QStringLiteral("Turn On");
        banner->onAction = [] {};
        banner->onSkip = [] {};
        banner->onCopy = [] {};
        // The style is changed on the shared banner and a new model and card are built afterwards,
        // so nothing here depends on a living view noticing the change.
        for (SystemBannerStyle style : {SystemBannerStyle::small, SystemBannerStyle::large}) {
            banner->bannerStyle = style;
            BannerViewModel model(banner);
            VerticalBannerView card(&model, paletteColor(ColorToken::text));
            card.resize(300, card.sizeHint().height());
            card.show();
            QCoreApplication::processEvents();
            // The text is far longer than three lines at a width of 300. With a line spacing of
            // 16, for example, the label may be at most 48 high.
            EXPECT_LE(
                    test::liveChild<QLabel>(&card, QStringLiteral("bannerDescription"))->height(),
                    3
                            * QFontMetrics(test::liveChild<QLabel>(&card, QStringLiteral("bannerDescription"))->font())
                                      .lineSpacing());
            renderWidget(card,
                         QStringLiteral("banner-vertical-%1-%2")
                                 .arg(style == SystemBannerStyle::large ? u"large" : u"small", look));
        }
        // The loop above leaves the banner in the large style, and the strip is built from it in
        // that state.
        BannerViewModel model(banner);
        BannerView strip(&model, paletteColor(ColorToken::text));
        strip.resize(640, strip.sizeHint().height());
        strip.show();
        QCoreApplication::processEvents();
        renderWidget(strip, QStringLiteral("banner-strip-") + look);
        renderWidget(strip, QStringLiteral("banner-strip-%1@2x").arg(look), 2);
    }
}
