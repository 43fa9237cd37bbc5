// The factory's small views and containers (icon boxes, dots, circles, the spinner, the action-panel
// background, the scroll view, the token field, the scrollable text view, link styles) drawn
// offscreen in light and dark at scale 1 and 2 ("rendered/factory-views-*.png"), following theme and
// text-size changes without being rebuilt; and the button's fixed platform properties.
#include "ViewsTestFixture.h"
#include "TestPeers.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Controls/TokenField.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace murvane;
using namespace murvane::test;

namespace {

// Posts the theme change a text-size change announces (what the preference observer does).
void announceTextSize(TextSize size)
{
    TextSizeSetting::setCurrent(size);
    NotificationCenter::defaultCenter().post(Theme::didChangeNotification, nullptr,
                                             QVariantMap{{TextSizeSetting::userInfoKey, true}});
}

QFont factoryFont()
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    return font;
}

QImage solidImage(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class FactoryViewsTest : public ViewsTest
{
protected:
    FactoryViewsTest()
    {
        QApplication::setFont(testFont(13));
        appearance.setDark(false);
        Theme::current();
    }
    ~FactoryViewsTest() override { TextSizeSetting::setCurrent(TextSize::medium); }
};

// One of each view, placed by hand on a plain window.
struct FactoryGallery
{
    FactoryGallery()
    {
        root.setAutoFillBackground(true);
        root.resize(460, 200);
        const auto place = [this](QWidget *view, int x, int y, std::optional<QSize> size = std::nullopt) {
            view->setParent(&root);
            view->move(x, y);
            if (size)
                view->resize(*size);
            return view;
        };
        place(circle = UIFactory::circle(ThemeColorName::switchOnStateBackground, ThemeColorName::fieldBorderFocus, 24.0, 12, 2), 10, 10);
        place(roundedSquare = UIFactory::circle(ThemeColorName::controlBackgroundDestructive, ThemeColorName::fieldBorderFocus, 40.0, 8, 0),
              50, 10);
        place(dot = UIFactory::dot(ThemeColorName::errorForeground, TextSized<double>(6.0, 8.0, 10.0)), 110, 10);
        place(icon = UIFactory::iconView(TextSized<double>(20.0, 24.0, 28.0)), 130, 10);
        icon->setPixmap(QPixmap::fromImage(solidImage(QSize(10, 20), QColor(0x20, 0x90, 0x40))));
        place(spinner = UIFactory::spinner(), 170, 10);
        spinner->startAnimation();
        place(stoppedSpinner = UIFactory::spinner(), 200, 10);
        place(panel = UIFactory::actionPanelBackground(true, false), 230, 10, QSize(200, 60));
        place(tokens = UIFactory::tokenField(factoryFont(), QColor(0x30, 0x30, 0x30)), 10, 80, QSize(260, 24));
        tokens->setText(QStringLiteral("Ann, Bob Lee"));
        place(text = UIFactory::scrollableTextView(true), 10, 110, QSize(260, 80));
        text->setPlainText(QStringLiteral("Agenda: the launch date, the budget and who writes the follow-up notes."));
        place(separator = UIFactory::separator(ThemeColorName::separator, 1), 290, 100, QSize(150, 1));
        root.setFocusPolicy(Qt::StrongFocus);
        root.show();
        root.setFocus(); // the token field shows its tokens while not edited
    }

    QWidget root;
    ImageView *circle = nullptr;
    ImageView *roundedSquare = nullptr;
    ImageView *dot = nullptr;
    ImageView *icon = nullptr;
    SpinningIndicator *spinner = nullptr;
    SpinningIndicator *stoppedSpinner = nullptr;
    BlurView *panel = nullptr;
    TokenField *tokens = nullptr;
    QTextEdit *text = nullptr;
    MurvaneView *separator = nullptr;
};

} // namespace

TEST_F(FactoryViewsTest, SmallViewsDrawInLightAndDarkAtScaleOneAndTwo)
{
    FactoryGallery gallery;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery.root, kHangGuardMs));
    scheduler.advance(0.4);
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("factory-views-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = ViewsTest::render(gallery.root, name, scale);
            const auto at = [&](QWidget *view, QPoint point) { return pixelAt(image, view->mapTo(&gallery.root, point)); };
            const QColor ground = at(&gallery.root, QPoint(2, 2));

            // The circle: its fill inside, 2 points of border inside the edge, the ground outside.
            EXPECT_EQ(gallery.circle->size(), QSize(24, 24));
            expectColour(at(gallery.circle, QPoint(12, 12)), over(themed(ThemeColorName::switchOnStateBackground), ground), 6);
            const QColor circleFill = over(themed(ThemeColorName::switchOnStateBackground), ground);
            expectColour(at(gallery.circle, QPoint(12, 1)), over(themed(ThemeColorName::fieldBorderFocus), circleFill), 24);
            expectColour(at(gallery.circle, QPoint(12, 4)), over(themed(ThemeColorName::switchOnStateBackground), ground), 6);
            expectColour(at(gallery.circle, QPoint(1, 1)), ground, 6);
            // Larger than twice the radius: a rounded square, no border at width 0.
            EXPECT_EQ(gallery.roundedSquare->size(), QSize(40, 40));
            const QColor squareFill = over(themed(ThemeColorName::controlBackgroundDestructive), ground);
            expectColour(at(gallery.roundedSquare, QPoint(20, 1)), squareFill, 6);
            expectColour(at(gallery.roundedSquare, QPoint(1, 20)), squareFill, 6);
            expectColour(at(gallery.roundedSquare, QPoint(5, 5)), squareFill, 6);
            expectColour(at(gallery.roundedSquare, QPoint(0, 0)), ground, 6);
            // The dot in its tint, round.
            EXPECT_EQ(gallery.dot->size(), QSize(8, 8));
            expectColour(at(gallery.dot, QPoint(4, 4)), over(themed(ThemeColorName::errorForeground), ground), 6);
            expectColour(at(gallery.dot, QPoint(0, 0)), ground, 40);
            // The icon fitted keeping its aspect: a 10 × 20 image fills the middle 12 × 24.
            EXPECT_EQ(gallery.icon->size(), QSize(24, 24));
            expectColour(at(gallery.icon, QPoint(12, 12)), QColor(0x20, 0x90, 0x40), 6);
            expectColour(at(gallery.icon, QPoint(3, 12)), ground, 6);
            // A running spinner draws its spokes; a stopped one nothing.
            EXPECT_EQ(gallery.spinner->size(), QSize(16, 16));
            int spokePixels = 0, stoppedPixels = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    spokePixels += at(gallery.spinner, QPoint(x, y)) != ground;
                    stoppedPixels += at(gallery.stoppedSpinner, QPoint(x, y)) != ground;
                }
            }
            EXPECT_GT(spokePixels, 20);
            EXPECT_EQ(stoppedPixels, 0);
            // The panel: round corners of 16 cut the ground out of its corner.
            expectColour(at(gallery.panel, QPoint(1, 1)), ground, 6);
            EXPECT_NE(at(gallery.panel, QPoint(100, 30)), ground);
            // Tokens in the token colour while the field is not edited, their text on top.
            const QList<QRectF> chips = gallery.tokens->tokenRects();
            ASSERT_EQ(chips.size(), 2);
            EXPECT_LT(chips[0].right(), chips[1].left());
            expectColour(at(gallery.tokens, (chips[1].topLeft() + QPointF(2.5, chips[1].height() / 2)).toPoint()),
                         over(themed(ThemeColorName::tokenBackground), ground), 12);
            // The separator follows the theme without being rebuilt.
            expectColour(at(gallery.separator, QPoint(70, 0)), over(themed(ThemeColorName::separator), ground), 6);
        }
    }
}

TEST_F(FactoryViewsTest, CircleBordersNeedBothAColourAndAWidth)
{
    const struct
    {
        std::optional<ThemeColorName> borderName;
        double width;
        bool bordered;
    } cases[] = {
        {ThemeColorName::fieldBorderFocus, 3, true},
        {ThemeColorName::fieldBorderFocus, 0, false},
        {std::nullopt, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        std::unique_ptr<ImageView> view(UIFactory::circle(ThemeColorName::switchOnStateBackground, c.borderName, 32.0, 16, c.width));
        const QImage image = view->pixmap().toImage();
        ASSERT_EQ(image.size(), QSize(32, 32) * view->devicePixelRatioF());
        const qreal ratio = image.devicePixelRatio();
        const QColor edge = image.pixelColor(int(16 * ratio), int(1.5 * ratio));
        const QColor inside = image.pixelColor(int(16 * ratio), int(4.5 * ratio));
        const QColor fill = themed(ThemeColorName::switchOnStateBackground);
        expectColour(edge, c.bordered ? over(themed(ThemeColorName::fieldBorderFocus), fill) : fill, 24);
        expectColour(inside, themed(ThemeColorName::switchOnStateBackground), 6);
        // Stretched, the circle keeps its round ends and runs straight between them (an ellipse
        // would leave the top edge near the ends empty).
        view->setFixedSize(100, 32);
        const QImage pill = render(*view, QStringLiteral("factory-circle-stretched-%1").arg(c.width));
        EXPECT_NE(pixelAt(pill, QPoint(20, 2)), QColor(Qt::magenta));
        EXPECT_NE(pixelAt(pill, QPoint(80, 2)), QColor(Qt::magenta));
        EXPECT_EQ(pixelAt(pill, QPoint(1, 1)), QColor(Qt::magenta));
        expectColour(pixelAt(pill, QPoint(50, 16)), fill, 6);
    }
}

TEST_F(FactoryViewsTest, TextSizedViewsTakeTheirSizesOnTheNextThemeNotification)
{
    std::unique_ptr<ImageView> icon(UIFactory::iconView(TextSized<double>(16.0, 20.0, 24.0)));
    std::unique_ptr<ImageView> dot(UIFactory::dot(ThemeColorName::text, TextSized<double>(6.0, 8.0, 12.0)));
    std::unique_ptr<ImageView> circle(UIFactory::circle(ThemeColorName::text, std::nullopt, TextSized<double>(10.0, 14.0, 18.0), 7, 0));
    const struct
    {
        TextSize size;
        int icon, dot, circle;
    } cases[] = {{TextSize::large, 24, 12, 18}, {TextSize::small, 16, 6, 10}, {TextSize::medium, 20, 8, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.size).toStdString());
        announceTextSize(c.size);
        EXPECT_EQ(icon->size(), QSize(c.icon, c.icon));
        EXPECT_EQ(icon->minimumSize(), icon->maximumSize());
        EXPECT_EQ(dot->size(), QSize(c.dot, c.dot));
        // The dot is drawn at twice its side.
        EXPECT_EQ(dot->pixmap().deviceIndependentSize(), QSizeF(2 * c.dot, 2 * c.dot));
        EXPECT_EQ(circle->size(), QSize(c.circle, c.circle));
    }
    // A theme switch redraws the images in the new colours.
    const QColor lightText = themed(ThemeColorName::text);
    expectColour(dot->pixmap().toImage().pixelColor(8, 8), lightText, 6);
    appearance.setDark(true);
    ASSERT_NE(themed(ThemeColorName::text), lightText);
    expectColour(dot->pixmap().toImage().pixelColor(8, 8), themed(ThemeColorName::text), 6);
    expectColour(circle->pixmap().toImage().pixelColor(7, 7), themed(ThemeColorName::text), 6);
}

TEST_F(FactoryViewsTest, TheSpinnerTurnsOnTheSchedulerUntilItGoes)
{
    std::unique_ptr<SpinningIndicator> spinner(UIFactory::spinner());
    EXPECT_EQ(spinner->size(), QSize(16, 16));
    EXPECT_FALSE(spinner->isAnimating());
    // Not yet started, it draws nothing.
    const QImage idle = render(*spinner, QStringLiteral("factory-spinner-idle"));
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x)
            ASSERT_EQ(idle.pixelColor(x, y), QColor(Qt::magenta)) << x << "," << y;
    spinner->startAnimation();
    EXPECT_EQ(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 0);
    // A quarter of a second is a quarter of a turn (give or take the tick that starts it).
    scheduler.advance(0.25);
    EXPECT_GE(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 2);
    EXPECT_LE(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 3);
    scheduler.advance(0.5);
    EXPECT_GE(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 8);
    EXPECT_LE(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 9);
    scheduler.advance(0.5); // past the end of a turn it goes on from the top
    EXPECT_LE(SpinningIndicatorTestPeer::leadingSpoke(*spinner), 3);
    EXPECT_TRUE(spinner->isAnimating());
    // Destroyed mid-turn (its view went away): nothing of it runs on.
    spinner.reset();
    scheduler.advance(1.0);
}

TEST_F(FactoryViewsTest, ActionPanelBackgroundBordersAndResizesOnlyWhenAsked)
{
    std::unique_ptr<BlurView> plain(UIFactory::actionPanelBackground(false, false));
    const BlurView fresh;
    EXPECT_EQ(plain->cornerRadius(), 16);
    EXPECT_EQ(plain->borderColorName(), std::nullopt);
    EXPECT_EQ(plain->borderWidth(), fresh.borderWidth());
    EXPECT_EQ(plain->tintColorName(), ThemeColorName::actionPanelBackgroundRedesign);
    const Theme::BlurMaterialStyle material = plain->blurMaterialStyle();
    EXPECT_EQ(material.material(false, false), 6);
    EXPECT_EQ(material.material(true, false), 6);
    EXPECT_EQ(material.material(false, true), 6);
    EXPECT_EQ(material.material(true, true), 7);

    std::unique_ptr<BlurView> bordered(UIFactory::actionPanelBackground(true, true));
    EXPECT_EQ(bordered->borderWidth(), 1);
    EXPECT_EQ(bordered->borderColorName(), ThemeColorName::actionPanelBorderRedesign);

    // Added to a parent later, the autoresizing one keeps its distance to the parent's edges.
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kHangGuardMs));
    plain->setParent(&parent);
    plain->setGeometry(10, 10, 280, 180);
    bordered->setParent(&parent);
    bordered->setGeometry(10, 10, 280, 180);
    parent.resize(400, 240);
    EXPECT_EQ(bordered->geometry(), QRect(10, 10, 380, 220));
    EXPECT_EQ(plain->geometry(), QRect(10, 10, 280, 180));
    parent.resize(100, 100);
    EXPECT_EQ(bordered->geometry(), QRect(10, 10, 80, 80));
    plain.release();
    bordered.release(); // owned by the parent now
}

TEST_F(FactoryViewsTest, TheStandardScrollViewOverlaysItsBarAndHandsInsetPressesToTheContent)
{
    QWidget window;
    window.resize(200, 100);
    ScrollView *scroll = UIFactory::scrollView();
    scroll->setParent(&window);
    EXPECT_EQ(scroll->scrollerStyle(), ScrollView::ScrollerStyle::overlay);
    EXPECT_TRUE(scroll->ignoresAlwaysShowScrollBarPreference());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
    auto *content = new QWidget;
    content->setMinimumHeight(60);
    content->resize(200, 60);
    scroll->setDocumentView(content);
    scroll->setGeometry(0, 0, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kHangGuardMs));
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()); // everything fits: no bar
    // Content scrolled under a top band: a press in the band reaches it.
    content->setMinimumHeight(400);
    content->resize(200, 400);
    scroll->setContentInsets(EdgeInsets{20, 0, 0, 0});
    scroll->scrollTo(QPointF(0, 100), false, false);
    EXPECT_EQ(scroll->hitTest(QPointF(50, 5)), content);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0); // overlay bar: shown while scrolling only
}

TEST_F(FactoryViewsTest, TokenFieldSplitsItsEntriesAndEditsThemAsText)
{
    std::unique_ptr<TokenField> field(UIFactory::tokenField(testFont(13), QColor(0x11, 0x22, 0x33)));
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
    const struct
    {
        QString text;
        QStringList tokens;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("ann@example.com"), {QStringLiteral("ann@example.com")}},
        {QStringLiteral(" Ann , ,Bob Lee,"), {QStringLiteral("Ann"), QStringLiteral("Bob Lee")}},
    };
    for (const auto &c : cases) {
        field->setText(c.text);
        EXPECT_EQ(field->tokens(), c.tokens) << c.text.toStdString();
    }
    // Typed with real keys: a comma ends a token.
    field->clear();
    field->show();
    field->setFocus();
    QTest::keyClicks(field.get(), QStringLiteral("Ann,Bob"));
    EXPECT_EQ(field->tokens(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    // A theme change leaves the fixed colour alone.
    appearance.setDark(true);
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
}

TEST_F(FactoryViewsTest, TheScrollableTextViewInsetsItsTextWrapsWhenAskedAndUndoes)
{
    for (bool wraps : {true, false}) {
        SCOPED_TRACE(wraps);
        std::unique_ptr<QTextEdit> view(UIFactory::scrollableTextView(wraps));
        EXPECT_EQ(view->size(), QSize(100, 100));
        EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
        view->setPlainText(QStringLiteral("A long line of meeting notes that cannot fit in one hundred points."));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kHangGuardMs));
        // The text starts 10 in from the side and 8 down, also after the text was replaced.
        const QRectF first = view->document()->documentLayout()->blockBoundingRect(view->document()->begin());
        EXPECT_EQ(first.left(), 10);
        EXPECT_EQ(first.top(), 8);
        EXPECT_EQ(view->document()->begin().layout()->lineCount() > 1, wraps);
        EXPECT_EQ(view->lineWrapMode() != QTextEdit::NoWrap, wraps);
    }
    // Typing is undoable with the keyboard.
    std::unique_ptr<QTextEdit> view(UIFactory::scrollableTextView(true));
    view->show();
    view->setFocus();
    QTest::keyClicks(view.get(), QStringLiteral("Notes"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Notes"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), QString());
}

TEST_F(FactoryViewsTest, LinkStylesAreMadeOnceAndKeepTheirFirstTheme)
{
    // Whichever theme made them first, later switches leave them as they are.
    const QColor first = UIFactory::linkTextAttributes().foreground().color();
    EXPECT_EQ(UIFactory::linkTextAttributes().underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(UIFactory::linkTextAttributes().property(UIFactory::cursorProperty).toInt(), int(Qt::PointingHandCursor));
    for (bool dark : {true, false}) {
        appearance.setDark(dark);
        EXPECT_EQ(UIFactory::linkTextAttributes().foreground().color(), first);
    }

    // A text view shows its links in them.
    std::unique_ptr<QTextEdit> view(UIFactory::textView(factoryFont(), ThemeColorName::text, UIFactory::linkTextAttributes(), false, true));
    view->setHtml(QStringLiteral("See <a href=\"https://murvane.example/notes\">the notes</a>."));
    QTextCursor link(view->document());
    link.setPosition(6);
    EXPECT_TRUE(link.charFormat().isAnchor());
    EXPECT_EQ(link.charFormat().foreground().color(), first);
    EXPECT_TRUE(link.charFormat().fontUnderline());

    // The form description style keeps names, so its colour is the theme's of the moment.
    const MurvaneStringStyle &style = UIFactory::formDescriptionLinkStyle();
    EXPECT_EQ(style.foregroundColorName, ThemeColorName::link);
    EXPECT_EQ(style.fontStyleName(), ThemeFontStyleName::formDescriptionLink);
    const MurvaneStringStyle::Attributes attributes = style.attributes();
    EXPECT_EQ(attributes.character.foreground().color(), themed(ThemeColorName::link));
    EXPECT_EQ(attributes.character.property(UIFactory::cursorProperty).toInt(), int(Qt::PointingHandCursor));
}

TEST_F(FactoryViewsTest, FixedButtonPropertiesIgnoreWritesAndLogEachAttempt)
{
    Button button;
    const struct
    {
        std::function<void()> write;
        std::function<bool()> unchanged;
        QString name;
    } cases[] = {
        {[&] { button.setBordered(true); }, [&] { return !button.isBordered(); }, QStringLiteral("isBordered")},
        {[&] { button.setFocusRingType(Button::FocusRingType::exterior); },
         [&] { return button.focusRingType() == Button::FocusRingType::none; }, QStringLiteral("focusRingType")},
        {[&] { button.setImageScaling(ImageView::ImageScaling::proportionallyUpOrDown); },
         [&] { return button.imageScaling() == ImageView::ImageScaling::none; }, QStringLiteral("imageScaling")},
        {[&] { button.setImagePosition(Button::ImagePosition::above); },
         [&] { return button.imagePosition() == Button::ImagePosition::leading; }, QStringLiteral("imagePosition")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const qsizetype before = log.texts().size();
        c.write();
        EXPECT_TRUE(c.unchanged());
        const QStringList written = log.texts().mid(before);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written[0].contains(QStringLiteral("Cannot assign value"))) << written[0].toStdString();
        EXPECT_TRUE(written[0].contains(c.name)) << written[0].toStdString();
    }
}
