// Toasts: the model's forwarding and turns, the presentation's timer, fade, pointer pause,
// shortcuts and coalesced updates, the in-window stack and the floating toast in real offscreen
// windows, the placement rules, and the rendered pill and card.
#include "ViewsTestFixture.h"
#include "TestPeers.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Components/Toast/Toast.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/Components/Toast/ToastView.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace murvane::ui {
namespace {

using Style = Toast::Style;

// Shared ground for the toast tests: one real window that toasts are shown in, simulated time that
// moves when the scheduler is advanced, and access to the controller and view behind a toast.
class ToastTest : public test::ViewsTest
{
protected:
    // The font and the window's size are fixed because toast sizes and places are compared in
    // exact points below.
    ToastTest()
    {
        QApplication::setFont(testFont(13));
        window.setGeometry(100, 100, 800, 600);
    }
    ~ToastTest() override
    {
        // The toasts are hidden and pending events handled in the destructor's body, while the
        // window member still exists. It is destroyed after the body has run.
        InWindowToastPresentationController::hideAll(&window);
        QCoreApplication::processEvents();
    }
    void showWindow()
    {
        // The pointer rests away from where toasts appear (a toast under it would never hide).
        QCursor::setPos(QPoint(5, 5));
        window.show();
        window.activateWindow();
        // A failed ASSERT returns from this helper and not from the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    }
    // Lets queued attaches run and the animations end.
    void settle(double seconds = 0.4)
    {
        // Events come first because showing a toast queues its attach. The scheduler then runs
        // what is due now, and a second round of events handles what that queued in turn.
        QCoreApplication::processEvents();
        scheduler.advance(0);
        QCoreApplication::processEvents();
        // Time moves in frames of 1/60 s, so animations pass through their middle states as on a
        // screen; 0.4 s is about 24 frames. With 0 seconds no frame runs and just the queued work
        // is done.
        for (double t = 0; t < seconds; t += 1.0 / 60)
            scheduler.advance(1.0 / 60);
        QCoreApplication::processEvents();
    }
    static std::shared_ptr<InWindowToastPresentationController> controllerOf(const std::shared_ptr<Toast> &toast)
    {
        // The result is null when the toast isn't presented or is presented by another kind of
        // controller, such as the floating one.
        return std::dynamic_pointer_cast<InWindowToastPresentationController>(toast->presentationController());
    }
    // The count a repeated toast shows in its badge.
    static QLabel *badgeLabel(ToastViewController &view)
    {
        // Null means that the view has no badge, so callers must have a repeated toast before they
        // use the result.
        auto *badge = view.view()->findChild<QWidget *>(QStringLiteral("toastBadge"));
        return badge ? badge->findChild<QLabel *>() : nullptr;
    }
    static ToastViewController &viewOf(const std::shared_ptr<Toast> &toast)
    {
        // The toast must be presented. Its controller is null before it is shown and after it is
        // hidden, and this dereferences it unchecked.
        return static_cast<ToastPresentationControllerBase &>(*toast->presentationController()).toastViewController();
    }
    // The window's picture at `scale` with each toast panel drawn over it where it stands, at its
    // opacity, as a compositing window system would show them.
    QImage composite(const QList<std::pair<ToastPanel *, qreal>> &panels, qreal scale)
    {
        // The image has size times scale pixels and a matching pixel ratio, so the painting below
        // can use the window's own coordinates at either scale.
        QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        window.render(&image);
        QPainter painter(&image);
        for (const auto &[panel, opacity] : panels) {
            QImage shot(panel->size() * scale, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(scale);
            shot.fill(Qt::transparent);
            // With DrawChildren alone the panel's own background isn't painted, so the room around
            // the card stays transparent and the window shows through it.
            panel->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            // A window's opacity is applied by the window system and not by render(), so it has to
            // be put in by hand here.
            painter.setOpacity(opacity);
            // The panel is a window of its own with a position on the screen, which has to be
            // turned into the main window's coordinates.
            painter.drawImage(window.mapFromGlobal(panel->pos()), shot);
        }
        painter.end();
        return image;
    }
    static QString renderedFolder()
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        return folder;
    }

    QWidget window;
};

TEST_F(ToastTest, DuplicatesAreSuccessesOrFailuresWithEqualTextsAndNoActionsOrProgress)
{
    struct Case
    {
        const char *name;
        std::function<void(Toast &)> change;
        bool duplicate;
    };
    // One of two equal toasts is changed in each row. The last row matters for counting: a toast
    // that has already counted repeats, or hides at another time, must still match the next
    // identical one.
    const Case cases[] = {
        {"same", [](Toast &) {}, true},
        {"other title", [](Toast &t) { t.setTitle(QStringLiteral("Other")); }, false},
        {"no message", [](Toast &t) { t.setMessage(std::nullopt); }, false},
        {"primary action", [](Toast &t) { t.setPrimaryAction(Toast::Action{QStringLiteral("Open")}); }, false},
        {"secondary action", [](Toast &t) { t.setSecondaryAction(Toast::Action{QStringLiteral("Open")}); }, false},
        {"progress", [](Toast &t) { t.setProgress(0.5); }, false},
        {"info", [](Toast &t) { t.setStyle(Style::info); }, false},
        {"count and autohide differ", [](Toast &t) { t.setRepeatCount(4); t.setAutohide(Toast::Autohide::never()); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Toast::create(Style::success, QStringLiteral("Saved"), QStringLiteral("Notes"));
        auto b = Toast::create(Style::success, QStringLiteral("Saved"), QStringLiteral("Notes"));
        c.change(*b);
        EXPECT_EQ(a->isDuplicate(*b), c.duplicate);
    }
    // Failures match as successes do, while two pending toasts with the same title stay apart,
    // since each may stand for work of its own.
    auto failureA = Toast::create(Style::failure, QStringLiteral("x"));
    auto failureB = Toast::create(Style::failure, QStringLiteral("x"));
    EXPECT_TRUE(failureA->isDuplicate(*failureB));
    auto pending = Toast::create(Style::pending, QStringLiteral("x"));
    EXPECT_FALSE(pending->isDuplicate(*Toast::create(Style::pending, QStringLiteral("x"))));
}

TEST_F(ToastTest, FailureAndSuccessTurnsKeepOrReplaceTheActions)
{
    auto toast = Toast::create(Style::animate, QStringLiteral("Uploading"));
    toast->setPrimaryAction(Toast::Action{QStringLiteral("Retry")});
    // Without an error object the existing Retry action is kept, so the user can still try again.
    toast->updateToFailure(QStringLiteral("Upload failed"), std::nullopt);
    EXPECT_EQ(toast->style(), Style::failure);
    EXPECT_EQ(toast->primaryAction()->title, QStringLiteral("Retry"));
    const CommonError error("Server returned HTTP 503");
    // With an error object the primary action is replaced by one that copies the log.
    toast->updateToFailure(QStringLiteral("Upload failed"), QStringLiteral("Try again"), &error);
    EXPECT_EQ(toast->primaryAction()->title, QStringLiteral("Copy Error Log"));
    // The copy action must not close the toast, because the same toast then turns into the success
    // message.
    EXPECT_FALSE(toast->primaryAction()->closesToastAutomatically);
    toast->setSecondaryAction(Toast::Action{QStringLiteral("Dismiss")});
    // Success drops both actions, the primary one set by the failure and the secondary one set by
    // the caller.
    toast->updateToSuccess(QStringLiteral("Done"), std::nullopt);
    EXPECT_FALSE(toast->primaryAction());
    EXPECT_FALSE(toast->secondaryAction());

    // Hiding a toast that was never shown does nothing.
    int hides = 0;
    toast->onHide = [&] { ++hides; };
    toast->hide();
    EXPECT_EQ(hides, 0);
}

TEST_F(ToastTest, CopyErrorLogPutsTheLogOnTheClipboardAndTurnsIntoASuccess)
{
    showWindow();
    auto toast = Toast::create(Style::animate, QStringLiteral("Exporting"), QStringLiteral("Meeting notes"));
    toast->show(&window);
    settle();
    const CommonError error("Disk is full");
    toast->updateToFailure(QStringLiteral("Export failed"), QStringLiteral("Meeting notes"), &error);
    settle();
    // The copy action is the sole button, so first() below is certain to be it.
    ASSERT_EQ(viewOf(toast).actionButtons().size(), 1);
    QTest::mouseClick(viewOf(toast).actionButtons().first(), Qt::LeftButton);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Disk is full")));
    // The click changes the toast, and its update is queued. Handling events and advancing by zero
    // runs that update without using up any of the hide delay.
    QCoreApplication::processEvents();
    scheduler.advance(0);
    EXPECT_EQ(toast->style(), Style::success);
    EXPECT_EQ(toast->title(), QStringLiteral("Copied error log to clipboard"));
    EXPECT_FALSE(toast->message());
    settle();
    EXPECT_TRUE(viewOf(toast).actionButtons().isEmpty());
    // The delay was fixed when the style changed, with the failure's message: 7 s.
    scheduler.advance(6.5);
    // The settle after the click used about 0.4 s, so with 6.5 s more some 6.9 s have passed, just
    // short of the 7 s delay.
    EXPECT_TRUE(toast->presentationController());
    // Another 1.4 s goes past the end of the delay and of the 0.75 s fade, which is reached at
    // 7.75 s.
    settle(1.4);
    EXPECT_FALSE(toast->presentationController());
}

TEST_F(ToastTest, AutohideFadesAfterItsDelayAndPausesUnderThePointer)
{
    showWindow();
    int hides = 0;
    auto toast = Toast::create(Style::success, QStringLiteral("Saved"));
    toast->onHide = [&] { ++hides; };
    toast->show(&window);
    settle();
    ToastViewController &view = viewOf(toast);
    EXPECT_EQ(view.timerBar()->mode(), ToastTimerBar::Mode::countdown);
    // The pointer enters the toast: no countdown, no hiding however long it stays.
    QWidget *panel = view.view()->window();
    QTest::mouseMove(panel, QPoint(20, 10));
    QCoreApplication::processEvents();
    if (!view.isMouseInside()) {
        // Some platforms deliver the entering only with a real pointer: tell the view as it would.
        view.setMouseInside(true);
    }
    EXPECT_EQ(view.timerBar()->mode(), ToastTimerBar::Mode::idle);
    // Ten seconds is well over the 4 s delay and the fade together, so the toast would be gone if
    // the pointer didn't hold it.
    settle(10);
    EXPECT_EQ(hides, 0);
    // Leaving starts the full delay again: 4 s, then a 0.75 s fade.
    view.setMouseInside(false);
    // At 3.9 s the delay hasn't run out. That the toast is still fully opaque also shows that the
    // time before the pointer entered wasn't counted.
    settle(3.9);
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(view.windowOpacity(), 1.0);
    // Now 4.4 s have passed, which is 0.4 s into the fade of 0.75 s: partly transparent, but not
    // hidden yet.
    settle(0.5);
    EXPECT_LT(view.windowOpacity(), 1.0);
    EXPECT_EQ(hides, 0);
    // Entering during the fade brings it back to full opacity and it stays.
    view.setMouseInside(true);
    EXPECT_EQ(view.windowOpacity(), 1.0);
    settle(5);
    EXPECT_EQ(hides, 0);
    view.setMouseInside(false);
    // The full delay runs once more after the pointer leaves. 4.8 s is just past 4 + 0.75, and the
    // toast must hide exactly once in spite of the broken-off fade.
    settle(4.8);
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(toast->presentationController());
    EXPECT_TRUE(InWindowToastPresentationController::controllers(&window).isEmpty());
}

TEST_F(ToastTest, AToastThatComesInUnderARestingPointerStaysUntilThePointerLeaves)
{
    showWindow();
    // The probe is there to find out where a toast with this title ends up. It never hides by
    // itself, so its place can be read at rest.
    auto probe = Toast::create(Style::success, QStringLiteral("Saved"));
    probe->setAutohide(Toast::Autohide::never());
    probe->show(&window);
    settle();
    const QRect place = controllerOf(probe)->panel()->cardFrame();
    InWindowToastPresentationController::hideAll(&window);
    settle();
    // The pointer rests where the next toast ends up (it slides in from below, so it is not under
    // the pointer when it first shows).
    QCursor::setPos(place.center() - QPoint(0, 8));
    // The pointer is put in place before the toast exists, so the toast can't rely on a mouse
    // movement to learn that the pointer is over it.
    settle();
    int hides = 0;
    auto toast = Toast::create(Style::success, QStringLiteral("Saved"));
    toast->onHide = [&] { ++hides; };
    toast->show(&window);
    settle();
    ToastViewController &view = viewOf(toast);
    // The test sends no enter event and doesn't call setMouseInside(true): the view must have
    // found the resting pointer by itself.
    EXPECT_TRUE(view.isMouseInside());
    EXPECT_EQ(view.timerBar()->mode(), ToastTimerBar::Mode::idle);
    settle(10);
    EXPECT_EQ(hides, 0);
    view.setMouseInside(false);
    // Leaving starts the usual 4 s delay and 0.75 s fade, which end just before 4.8 s.
    settle(4.8);
    EXPECT_EQ(hides, 1);
}

TEST_F(ToastTest, ButtonsShowTheirShortcutsAsKeyCapTooltips)
{
    showWindow();
    const KeyCombination retry(ModifierKeys::command, KeyEquivalent(QStringLiteral("r")));
    const KeyCombination escape(ModifierKeys(), KeyEquivalent(QStringLiteral("\x1b")));
    auto toast = Toast::create(Style::failure, QStringLiteral("Upload failed"), QStringLiteral("The server answered 403."));
    toast->setAutohide(Toast::Autohide::never());
    // The fields are the title, whether running the action closes the toast, the shortcut and the
    // handler, which is left empty here.
    toast->setPrimaryAction(Toast::Action{QStringLiteral("Retry"), true, retry, {}});
    toast->setSecondaryAction(Toast::Action{QStringLiteral("Details")});
    toast->setCloseAction(Toast::Action{std::nullopt, true, escape, {}});
    toast->show(&window);
    settle();
    ToastViewController &view = viewOf(toast);
    ASSERT_EQ(view.actionButtons().size(), 2);
    struct Case
    {
        const char *name;
        QWidget *button;
        std::optional<QString> tooltip;
    };
    // The lower-case r is shown as a capital key cap, and the command modifier as Ctrl. The
    // expected cap for Escape is built from the shortcut's own display text.
    const Case cases[] = {
        {"primary with a shortcut", view.actionButtons()[0], QStringLiteral("[Ctrl] [R]")},
        {"secondary without one", view.actionButtons()[1], std::nullopt},
        {"close with its action's shortcut", view.closeButton(), QStringLiteral("[%1]").arg(escape.displayComponents().last())},
    };
    for (const Case &c : cases) {
        const std::optional<Tooltip> tooltip = Tooltip::tooltip(c.button);
        EXPECT_EQ(tooltip ? std::optional(tooltip->plainText()) : std::nullopt, c.tooltip) << c.name;
        // Qt's own tooltip must stay empty, or a plain one could come up beside the key caps.
        EXPECT_TRUE(c.button->toolTip().isEmpty()) << c.name;
    }
    // The key caps come up on the card when the pointer moves over the button. The offscreen
    // platform gives the pointer to the first window under it (the main window), so the moves
    // go to the button itself.
    QWidget *retryButton = view.actionButtons()[0];
    for (const QPoint point : {QPoint(3, 3), QPoint(5, 4)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(retryButton->mapToGlobal(point)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(retryButton, &move);
    }
    // The tooltip comes up in real time and not by the scheduler, so the test waits for it, for up
    // to a minute, and stops as soon as it shows. On failure the log is printed.
    EXPECT_TRUE(test::waitUntil([&] { return tooltip_detail::shownPanel(retryButton) != nullptr; }, 60000))
            << log.texts().join(QStringLiteral("\n")).toStdString();
    // A close action without a shortcut leaves the cross without a tooltip on the next layout.
    toast->setCloseAction(Toast::Action::close);
    // The new close action reaches the button with the next update, so that update must run before
    // the tooltip is looked up.
    settle();
    EXPECT_FALSE(Tooltip::tooltip(view.closeButton()));
}

TEST_F(ToastTest, PaletteColoursComeFromTheStoredPaletteOrTheWindowBackground)
{
    struct Case
    {
        const char *name;
        bool dark;
        std::optional<QString> stored;
        std::optional<QString> paletteId; // nothing: the window background
    };
    // A stored id that names no palette doesn't fall back to graphite or paper. It gives the
    // window background for the four tokens checked.
    const Case cases[] = {
        {"dark, nothing stored", true, std::nullopt, QStringLiteral("graphite")},
        {"light, nothing stored", false, std::nullopt, QStringLiteral("paper")},
        {"dark, a stored palette", true, QStringLiteral("basalt"), QStringLiteral("basalt")},
        {"light, a stored palette", false, QStringLiteral("limestone"), QStringLiteral("limestone")},
        {"dark, an id of no palette", true, QStringLiteral("deep-ocean"), std::nullopt},
        {"light, an id of no palette", false, QStringLiteral("no-such-palette"), std::nullopt},
    };
    for (const Case &c : cases) {
        const QString key = c.dark ? PaletteStore::darkPaletteKey : PaletteStore::lightPaletteKey;
        // Both keys are cleared for each row, so that a palette stored by an earlier row can't
        // leak into this one.
        store.removeValue(PaletteStore::darkPaletteKey);
        store.removeValue(PaletteStore::lightPaletteKey);
        if (c.stored)
            store.setValue(key, *c.stored);
        // The theme world is reset after the store has been filled, so the first read of the theme
        // already meets this row's settings.
        test::resetThemeWorld();
        appearance.setDark(c.dark);
        (void)Theme::current();
        ASSERT_EQ(Theme::effectiveAppearanceIsDark(), c.dark) << c.name;
        for (ColorToken token : {ColorToken::surface, ColorToken::border, ColorToken::borderSubtle, ColorToken::accent}) {
            // The window background is the expectation unless the row names a palette, in which
            // case the token's own value replaces it.
            QColor expected = Theme::current().palette().color(QPalette::Window);
            if (c.paletteId) {
                const std::optional<ColorPalette> palette = PaletteRegistry::palette(*c.paletteId);
                ASSERT_TRUE(palette) << c.name;
                expected = PaletteResolver::toColor(palette->tokenValue(token));
            }
            EXPECT_EQ(toastPaletteColor(token), expected) << c.name << " token " << int(token);
        }
    }
    // A failure border is the failure colour at 35 %, any other the palette's border.
    ToastBackgroundView background;
    background.setFailure(true);
    QColor failure = test::themed(ThemeColorName::toastFailureIndicator);
    EXPECT_NEAR(background.borderColor().alphaF(), failure.alphaF() * 0.35, 0.01);
    background.setFailure(false);
    EXPECT_EQ(background.borderColor(), toastPaletteColor(ColorToken::border));
}

TEST_F(ToastTest, TheStateMarkAndTheCloseCrossAreDrawnInTheirTints)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        struct Case
        {
            const char *name;
            std::optional<Style> style; // nothing: a new icon
            std::optional<ThemeColorName> tint; // nothing: the theme's text colour, untinted
        };
        const Case cases[] = {
            {"new", std::nullopt, std::nullopt},
            {"success", Style::success, ThemeColorName::toastSuccessIndicator},
            {"failure", Style::failure, ThemeColorName::toastFailureIndicator},
            {"info", Style::info, ThemeColorName::text},
        };
        for (const Case &c : cases) {
            ToastIcon icon;
            if (c.style) {
                // The icon goes through the animated style first, so that the wanted style arrives
                // as a change, as it does when work ends. That change starts the pop, which has to
                // end before the picture is taken.
                icon.setStyle(Style::animate);
                icon.setStyle(*c.style);
                settle(0.5); // the pop ends
            }
            // Twice the icon's size at a pixel ratio of 2 draws it at its normal size with four
            // pixels to the point. The transparent ground lets the alpha checks tell drawn from
            // empty places.
            QImage shot(icon.size() * 2, QImage::Format_ARGB32);
            shot.setDevicePixelRatio(2);
            shot.fill(Qt::transparent);
            icon.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            EXPECT_GT(centre.alpha(), 0) << c.name;
            // A tolerance of 12 is allowed for the drawing, and an icon without a tint is compared
            // with the theme's text colour.
            test::expectColour(centre, test::themed(c.tint.value_or(ThemeColorName::text)), 12);
            // The mark is a dot inside the ring's room: the corners stay clear.
            EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0) << c.name;
        }
        ToastButton close(nullptr, true);
        QImage shot(QSize(12, 12) * 2, QImage::Format_ARGB32);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        close.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor pixel = shot.pixelColor(x, y); pixel.alpha() > 200) {
                    // Just pixels with an alpha above 200 get here, which leaves out the soft
                    // edges of the cross, where the colour is hard to compare.
                    ++inked;
                    test::expectColour(pixel, test::themed(ThemeColorName::tertiaryText), 12);
                }
        // Without a minimum of inked pixels, an empty picture would pass because no colour was
        // ever compared.
        EXPECT_GT(inked, 8);
    }
}

TEST_F(ToastTest, TextsAndButtonsOfAShownToastFollowTheTheme)
{
    appearance.setDark(false);
    (void)Theme::current();
    auto toast = Toast::create(Style::info, QStringLiteral("Notes ready"), QStringLiteral("Weekly sync"));
    // A count of 2 is needed for the badge to exist, since the colours below are read from its
    // label without a null check.
    toast->setRepeatCount(2);
    toast->setPrimaryAction(Toast::Action{QStringLiteral("Open")});
    toast->setSecondaryAction(Toast::Action{QStringLiteral("Later")});
    ToastViewController view;
    view.render(toast);
    // The labels and buttons are fetched again on each call, so the comparison still holds if a
    // theme change replaces them.
    auto colours = [&] {
        return QList<QColor>{view.titleLabel()->palette().color(QPalette::WindowText),
                             view.messageLabel()->palette().color(QPalette::WindowText),
                             badgeLabel(view)->palette().color(QPalette::WindowText),
                             view.actionButtons()[0]->titleColor(), view.actionButtons()[1]->titleColor(),
                             view.actionButtons()[1]->pressedColor()};
    };
    // The order must match the list above: title, message, badge, primary button, then the
    // secondary button at rest and pressed.
    auto expected = [] {
        return QList<QColor>{test::themed(ThemeColorName::text), test::themed(ThemeColorName::secondaryText),
                             test::themed(ThemeColorName::secondaryText), toastPaletteColor(ColorToken::accent),
                             test::themed(ThemeColorName::secondaryText), test::themed(ThemeColorName::text)};
    };
    EXPECT_EQ(colours(), expected());
    const QList<QColor> light = colours();
    appearance.setDark(true);
    EXPECT_TRUE(test::waitUntil([&] { return Theme::effectiveAppearanceIsDark() && colours() == expected(); }, 60000));
    // The light and dark colours have to differ, or following the theme would be indistinguishable
    // from ignoring it.
    EXPECT_NE(colours(), light);
}

TEST_F(ToastTest, DelaysFollowStyleMessageAndAutohide)
{
    showWindow();
    struct Case
    {
        const char *name;
        Style style;
        std::optional<QString> message;
        Toast::Autohide autohide;
        std::optional<double> hidesAfter;
    };
    // Successes and infos hide by themselves, after 4 s without a message and, for the info here,
    // 7 s with one. Failures and pending toasts stay, and an explicit autohide overrides what the
    // style would do in both directions.
    const Case cases[] = {
        {"success", Style::success, std::nullopt, Toast::Autohide::automatic(), 4},
        {"info with message", Style::info, QStringLiteral("More"), Toast::Autohide::automatic(), 7},
        {"failure", Style::failure, std::nullopt, Toast::Autohide::automatic(), std::nullopt},
        {"pending", Style::pending, std::nullopt, Toast::Autohide::automatic(), std::nullopt},
        {"after 2.5", Style::failure, std::nullopt, Toast::Autohide::after(2.5), 2.5},
        {"never", Style::success, std::nullopt, Toast::Autohide::never(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto toast = Toast::create(c.style, QString::fromLatin1(c.name), c.message);
        toast->setAutohide(c.autohide);
        toast->show(&window);
        // The queued attach runs without using any time, so the delay is measured from a toast
        // that is in its window.
        settle(0);
        // For toasts that must stay, 20 s stands in for the delay, far longer than the longest one
        // in the table.
        const double delay = c.hidesAfter.value_or(20);
        settle(delay - 0.1);
        EXPECT_TRUE(toast->presentationController());
        // Together with the wait before it this makes the delay plus 0.8 s, just past the 0.75 s
        // fade. For a success that is 3.9 s still shown and 4.8 s gone.
        settle(0.9);
        EXPECT_EQ(!toast->presentationController(), c.hidesAfter.has_value());
        // Toasts that stay are taken away here, so they don't fill the stack for the next row.
        toast->hide();
        settle(0);
    }
}

TEST_F(ToastTest, ChangesInOneTurnRenderOnceAndProgressUpdatesInPlace)
{
    showWindow();
    auto toast = Toast::create(Style::animate, QStringLiteral("Uploading"));
    toast->setProgress(0.1);
    toast->show(&window);
    settle();
    ToastViewController &view = viewOf(toast);
    // The toast has settled, so renders caused by showing it are already in this count.
    const int before = ToastViewControllerTestPeer::renderCount(view);
    toast->setTitle(QStringLiteral("Uploading 2 files"));
    toast->setRepeatCount(1);
    toast->setSecondaryAction(Toast::Action{QStringLiteral("Cancel")});
    // Three changes were made without a turn of the event loop between them, so they must be
    // gathered into one render.
    settle(0);
    EXPECT_EQ(ToastViewControllerTestPeer::renderCount(view), before + 1);
    // A pill takes progress without a layout.
    struct Case
    {
        double progress;
        const char *text;
        qreal fill;
    };
    // Values outside 0 to 1 are clamped: 1.37 becomes 100% and a full bar, -0.2 becomes 0% and an
    // empty one. The text is rounded down, so 0.999 reads 99% and 100% isn't shown too early,
    // while the bar still gets 0.999.
    for (const Case &c : {Case{1.37, "100%", 1.0}, Case{-0.2, "0%", 0.0}, Case{0.999, "99%", 0.999}, Case{0.25, "25%", 0.25}}) {
        const int renders = ToastViewControllerTestPeer::renderCount(view);
        toast->setProgress(c.progress);
        settle(0);
        // The render count must not move: the text and the bar are changed in the existing view.
        EXPECT_EQ(ToastViewControllerTestPeer::renderCount(view), renders);
        EXPECT_EQ(view.percentLabel()->text(), QString::fromLatin1(c.text));
        EXPECT_NEAR(view.timerBar()->fillFraction(), c.fill, 1e-9);
        EXPECT_EQ(view.timerBar()->mode(), ToastTimerBar::Mode::progress); // its track shows
    }
}

TEST_F(ToastTest, ARepeatedToastCountsUpTheNewestIdenticalOne)
{
    showWindow();
    auto first = Toast::create(Style::success, QStringLiteral("Copied link"));
    auto other = Toast::create(Style::success, QStringLiteral("Copied link"));
    other->setAutohide(Toast::Autohide::never());
    first->setAutohide(Toast::Autohide::never());
    first->show(&window);
    // A second identical one with an action is a toast of its own.
    auto withAction = Toast::create(Style::success, QStringLiteral("Copied link"));
    // The action makes this toast differ from the first, so it gets a place of its own in the
    // stack although the texts are equal.
    withAction->setPrimaryAction(Toast::Action{QStringLiteral("Open")});
    withAction->show(&window);
    EXPECT_EQ(InWindowToastPresentationController::controllers(&window).size(), 2);
    // The newest toast in the stack is the one with the action, which doesn't match, so the search
    // has to go on to the first. show() returns the toast that stands for the repeat, and callers
    // must use that one, since the toast they passed in is never presented.
    auto shown = other->show(&window);
    EXPECT_EQ(shown, first);
    EXPECT_FALSE(other->presentationController());
    // The first showing counts as one and the repeat makes it two.
    EXPECT_EQ(first->repeatCount(), 2);
    settle();
    ASSERT_TRUE(badgeLabel(viewOf(first)));
    // The badge has the multiplication sign U+00D7 before the number and not the letter x.
    EXPECT_EQ(badgeLabel(viewOf(first))->text(), QString::fromUtf8("\u00D72"));
}

TEST_F(ToastTest, AFourthToastPushesOutTheOldestAndTheStackFades)
{
    showWindow();
    QList<std::shared_ptr<Toast>> toasts;
    for (int i = 0; i < 4; ++i) {
        auto toast = Toast::create(Style::info, QStringLiteral("Toast %1").arg(i));
        toast->setAutohide(Toast::Autohide::never());
        toast->show(&window);
        // Each toast is fully in place before the next one is shown, so the fourth meets a settled
        // stack of three.
        settle();
        toasts.append(toast);
    }
    EXPECT_FALSE(toasts[0]->presentationController());
    // The controllers are listed from the oldest to the newest, so index 2 is the toast in the
    // corner. This local list also keeps its three entries when a toast is hidden further down.
    const auto controllers = InWindowToastPresentationController::controllers(&window);
    ASSERT_EQ(controllers.size(), 3);
    ASSERT_TRUE(controllers[2]->panel()->isVisible()) << int(QGuiApplication::applicationState());
    settle();
    const qreal expected[] = {0.55, 0.8, 1.0};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(controllers[i]->toastViewController().windowOpacity(), expected[i], 1e-6) << i;
    // The newest sits 16 points inside the content's bottom-right corner; older ones above it.
    const QRect content(window.mapToGlobal(QPoint()), window.size());
    const QRect newest = controllers[2]->panel()->cardFrame();
    // QRect::right() is one less than left plus width, hence the + 1 on both sides to compare true
    // edges.
    EXPECT_EQ(newest.right() + 1, content.right() + 1 - 16);
    EXPECT_EQ(newest.bottom() + 1, content.bottom() + 1 - 16);
    const QRect middle = controllers[1]->panel()->cardFrame();
    // The older card ends 8 points above the top of the newer one.
    EXPECT_EQ(middle.bottom() + 1, newest.top() - 8);
    // Hiding the middle one moves the oldest into its place, at 0.8.
    toasts[2]->hide();
    settle();
    EXPECT_EQ(controllers[0]->panel()->cardFrame().bottom() + 1, newest.top() - 8);
    EXPECT_NEAR(controllers[0]->toastViewController().windowOpacity(), 0.8, 1e-6);
}

// A new toast slides up from 20 points below its place over 0.3 s while the one already there moves
// up out of its way at the same time (0.25 s), not once the new one has arrived over it; under
// reduced motion both are in their places at once.
TEST_F(ToastTest, AToastSlidingInPushesTheOneAlreadyThereUpAsItComes)
{
    showWindow();
    auto first = Toast::create(Style::info, QStringLiteral("Saved"));
    first->setAutohide(Toast::Autohide::never());
    first->show(&window);
    settle();
    // The first toast's resting place is the corner that the second one must end up in, so later
    // places are worked out from it.
    const QRect corner = controllerOf(first)->panel()->cardFrame();
    auto second = Toast::create(Style::info, QStringLiteral("Exported"));
    second->setAutohide(Toast::Autohide::never());
    second->show(&window);
    QCoreApplication::processEvents(); // the queued attach starts the slide
    ASSERT_TRUE(controllerOf(second)->panel()->isVisible());
    const auto cardOf = [&](const std::shared_ptr<Toast> &toast) { return controllerOf(toast)->panel()->cardFrame(); };
    // This takes the cards to be of equal height, which fits two infos with a short title and no
    // message.
    const int raised = corner.top() - 8 - corner.height(); // where the first one ends up: above the newest
    EXPECT_EQ(cardOf(second).top(), corner.top() + 20) << "the new toast starts 20 points below its place";
    EXPECT_NEAR(viewOf(second).windowOpacity(), 0, 1e-6) << "the new toast starts transparent";
    // Six frames are 0.1 s, inside both the 0.3 s slide and the 0.25 s move, so each card must be
    // strictly between its start and its end.
    for (int frames = 0; frames < 6; ++frames)
        scheduler.advance(1.0 / 60);
    EXPECT_LT(cardOf(second).top(), corner.top() + 20) << "part-way, the new toast is on its way up";
    EXPECT_GT(cardOf(second).top(), corner.top()) << "part-way, the new toast is not in place yet";
    EXPECT_LT(cardOf(first).top(), corner.top()) << "part-way, the first toast is moving up out of the way";
    EXPECT_GT(cardOf(first).top(), raised) << "part-way, the first toast is not in its new place yet";
    const QImage during = composite({{controllerOf(first)->panel(), viewOf(first).windowOpacity()},
                                     {controllerOf(second)->panel(), viewOf(second).windowOpacity()}}, 1);
    // The picture is for looking at; whether it could be saved isn't checked.
    during.save(renderedFolder() + QStringLiteral("/toast-sliding-in-over-another.png"));
    settle();
    EXPECT_EQ(cardOf(second).bottomRight(), corner.bottomRight()) << "the new toast ends in the corner";
    EXPECT_EQ(cardOf(first).bottom() + 1, corner.top() - 8) << "the first toast ends above it, a gap apart";
    EXPECT_NEAR(viewOf(first).windowOpacity(), 0.8, 1e-6);
    EXPECT_NEAR(viewOf(second).windowOpacity(), 1.0, 1e-6);

    appearance.setReducedMotion(true);
    auto third = Toast::create(Style::info, QStringLiteral("Shared"));
    third->setAutohide(Toast::Autohide::never());
    third->show(&window);
    // Just the queued attach runs here and no time passes, so the places and the opacity below
    // can't be the result of an animation.
    QCoreApplication::processEvents();
    EXPECT_EQ(cardOf(third).bottomRight(), corner.bottomRight()) << "reduced motion: the new toast is in place at once";
    EXPECT_EQ(cardOf(second).bottom() + 1, corner.top() - 8) << "reduced motion: the one before is above it at once";
    EXPECT_NEAR(viewOf(third).windowOpacity(), 1.0, 1e-6) << "reduced motion: fully opaque at once";
    appearance.setReducedMotion(false);
}

// A part of the window kept clear (the Ask AI pill in the corner) lifts the corner's toasts above it,
// a gap apart, for as long as it shows; a part elsewhere, or gone, does not.
TEST_F(ToastTest, TheCornersToastsStandAboveAPartKeptClearThere)
{
    showWindow();
    auto *pill = new QWidget(&window);
    // The pill takes up the toasts' own corner, 16 points in from the right and the bottom. In the
    // 800 by 600 window it starts at (644, 550).
    pill->setGeometry(window.width() - 16 - 140, window.height() - 16 - 34, 140, 34);
    pill->show();
    InWindowToastPresentationController::keepClearOf(pill);
    const auto shownToast = [&](const QString &title) {
        auto toast = Toast::create(Style::success, title);
        toast->setAutohide(Toast::Autohide::never());
        toast->show(&window);
        settle();
        return toast;
    };
    auto updated = shownToast(QStringLiteral("Updated"));
    // The card's frame is in screen coordinates, so the pill's has to be as well before the two
    // are compared.
    const QRect pillFrame(pill->mapToGlobal(QPoint()), pill->size());
    ASSERT_TRUE(controllerOf(updated) && controllerOf(updated)->panel());
    const QRect card = controllerOf(updated)->panel()->cardFrame();
    EXPECT_FALSE(card.intersects(pillFrame)) << "the toast lies over the pill";
    // With the window at (100, 100) the pill's top is at 650, so the card ends at 642.
    EXPECT_EQ(card.bottom() + 1, pillFrame.top() - 8) << "the toast stands a gap above the pill";
    updated->hide();
    settle();

    // Hidden, the pill leaves the corner to the toasts.
    pill->hide();
    // The pill is still registered as a part to keep clear of and is merely hidden, so it is the
    // visibility that must count.
    auto again = shownToast(QStringLiteral("Updated again"));
    const QRect content(window.mapToGlobal(QPoint()), window.size());
    EXPECT_EQ(controllerOf(again)->panel()->cardFrame().bottom() + 1, content.bottom() + 1 - 16);
    again->hide();
    settle();
    delete pill;
}

TEST_F(ToastTest, ShortcutsRunTheFirstMatchingActionOnly)
{
    showWindow();
    QStringList ran;
    const KeyCombination shortcut(ModifierKeys::command, KeyEquivalent(QStringLiteral("u")));
    // Both actions of this toast have the same shortcut, so one key press could run either. The
    // primary action comes first and must be the one to run.
    auto toast = Toast::create(Style::failure, QStringLiteral("Upload failed"));
    toast->setPrimaryAction(Toast::Action{QStringLiteral("Retry"), true, shortcut,
                                          [&](Toast &, const Toast::Action &) { ran.append(QStringLiteral("primary")); }});
    toast->setCloseAction(Toast::Action{std::nullopt, true, shortcut,
                                        [&](Toast &, const Toast::Action &) { ran.append(QStringLiteral("close")); }});
    auto noHandler = Toast::create(Style::failure, QStringLiteral("Other"));
    noHandler->setPrimaryAction(Toast::Action{QStringLiteral("Open"), true,
                                              KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("o"))), {}});
    // This toast's shortcut belongs to an action without a handler. Pressing it must leave the
    // toast up, although the action is marked to close it.
    noHandler->show(&window);
    toast->show(&window);
    settle();
    // The keys go to the main window and not to a toast panel, so the shortcuts have to work while
    // the window has the focus. The command modifier is pressed as Control here.
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(noHandler->presentationController());
    QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier);
    // One entry shows that the close action with the same shortcut didn't run as well.
    EXPECT_EQ(ran, QStringList{QStringLiteral("primary")});
    EXPECT_FALSE(toast->presentationController());
}

TEST_F(ToastTest, AToastRaisedWhileTheApplicationIsInactiveComesInWhenItIsActiveAgain)
{
    showWindow();
    // Focus is moved to a second window, which is then hidden. That leaves the application without
    // an active window while the first one stays visible.
    QWidget other;
    other.setGeometry(950, 100, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, test::kHangGuardMs));
    other.hide();
    QCoreApplication::processEvents();
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        GTEST_SKIP() << "this platform keeps the application active without a focused window";
    auto toast = Toast::create(Style::failure, QStringLiteral("Recording failed"));
    toast->show(&window);
    settle();
    // The panel exists already while the application is inactive, and just its showing is put off.
    // The same panel is checked again after the activation.
    ToastPanel *panel = controllerOf(toast)->panel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    // Once the application is active, the put-off attach and the slide still need a turn of events
    // and some time to run.
    settle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NEAR(viewOf(toast).windowOpacity(), 1.0, 1e-6);
}

TEST_F(ToastTest, FloatingToastsGoUnderTheirParentAndReplaceEachOther)
{
    showWindow();
    auto first = Toast::create(Style::info, QStringLiteral("First"));
    auto second = Toast::create(Style::info, QStringLiteral("Second"));
    FloatingToastPresentationController::present(first, &window);
    settle();
    auto current = FloatingToastPresentationController::current(&window);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->panel()->cardFrame().width(), 265);
    FloatingToastPresentationController::present(second, &window);
    // No time passes between the second present() and this check, so the first toast must be
    // released at once and not after a fade.
    EXPECT_FALSE(first->presentationController());
    EXPECT_EQ(FloatingToastPresentationController::current(&window)->toast(), second);
    // A hidden parent shows nothing and closes the current one.
    window.hide();
    // The parent is hidden before the third toast comes. Presenting it must close the second one
    // and must not present the third, and the log says why once.
    auto third = Toast::create(Style::info, QStringLiteral("Third"));
    FloatingToastPresentationController::present(third, &window);
    EXPECT_FALSE(third->presentationController());
    EXPECT_FALSE(second->presentationController());
    EXPECT_EQ(logged(QStringLiteral("because parent window is hidden")), 1);
}

// These rules are plain arithmetic on rectangles, so the test needs no fixture, window or
// simulated time.
TEST(ToastPlacementTest, RulesInScreenCoordinates)
{
    const QSizeF size(300, 40);
    // Ordinary window: 16 inside the content's bottom-right corner, stacked upwards by the offset.
    EXPECT_EQ(ToastPlacement::windowCorner(QRectF(100, 100, 800, 600), QRectF(90, 70, 820, 640), size, 0),
              QPointF(900 - 300 - 16, 700 - 16 - 40));
    // An offset of 48 is one toast of 40 points and the gap of 8, which lifts the next one to 596
    // from 644.
    EXPECT_EQ(ToastPlacement::windowCorner(QRectF(100, 100, 800, 600), QRectF(90, 70, 820, 640), size, 48),
              QPointF(584, 700 - 16 - 48 - 40));
    // Without a content rectangle the window's frame is used, with other distances: 12 from the
    // right edge at 910 and 48 from the bottom edge at 710, which gives (598, 622).
    EXPECT_EQ(ToastPlacement::windowCorner(std::nullopt, QRectF(90, 70, 820, 640), size, 0),
              QPointF(910 - 300 - 12, 710 - 48 - 40));
    // The toast is aligned with the panel's left edge and stands 8 below its bottom: 20 + 100 + 8
    // = 128.
    EXPECT_EQ(ToastPlacement::underPanel(QRectF(10, 20, 400, 100), size), QPointF(10, 128));
    // The toast is centred on the anchor, 500 - 150 = 350, and stands 8 below it. The offset in
    // the next line pushes it further down, from 48 to 96.
    EXPECT_EQ(ToastPlacement::underAnchor(QPointF(500, 40), size, 0), QPointF(350, 48));
    EXPECT_EQ(ToastPlacement::underAnchor(QPointF(500, 40), size, 48), QPointF(350, 96));
    const QRectF screen(0, 0, 1920, 1080);
    struct Case
    {
        const char *name;
        QRectF parent;
        QPointF expected;
    };
    // Below the parent comes first: 100 + 300 + 12 = 412. In the second row that would be 1072,
    // and 40 more passes the screen's 1080, so the toast goes above. For a parent that fills the
    // screen neither side has room, and the origin is held at the screen's top.
    const Case cases[] = {
        {"below", QRectF(100, 100, 400, 300), QPointF(100, 412)},
        {"above at the bottom", QRectF(100, 700, 400, 360), QPointF(100, 700 - 12 - 40)},
        {"pinned when filling the screen", QRectF(0, 0, 1920, 1080), QPointF(0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToastPlacement::floatingOrigin(c.parent, screen, 40), c.expected) << c.name;
    EXPECT_EQ(ToastPlacement::opacityForRank(0), 1.0);
    EXPECT_EQ(ToastPlacement::opacityForRank(1), 0.8);
    // From the third toast on, the opacity stays at 0.55 and doesn't fall any further.
    EXPECT_EQ(ToastPlacement::opacityForRank(5), 0.55);
}

TEST_F(ToastTest, RendersPillsAndCardsInEveryStyle)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        QList<std::shared_ptr<ToastViewController>> views;
        QList<std::shared_ptr<Toast>> toasts;
        const Style styles[] = {Style::pending, Style::animate, Style::success, Style::failure, Style::info};
        // Each style adds a pill and then a card, so style number n has its pill at 2n and its
        // card at 2n + 1. That is how views[1] is the pending card and views[6] the failure pill.
        for (Style style : styles) {
            for (const bool card : {false, true}) {
                auto toast = Toast::create(style, QStringLiteral("%1 <b>export</b> & upload").arg(styleName(style)),
                                           card ? std::optional(QStringLiteral("Weekly sync.m4a could not be read: 403 <Forbidden>")) : std::nullopt);
                if (style == Style::success)
                    toast->setRepeatCount(3);
                if (style == Style::animate)
                    toast->setProgress(0.42);
                if (style == Style::failure)
                    toast->setPrimaryAction(Toast::Action{QStringLiteral("Retry")});
                if (card && style == Style::info)
                    toast->setSecondaryAction(Toast::Action{QStringLiteral("Open folder")});
                auto view = std::make_shared<ToastViewController>();
                view->render(toast);
                // The success views aren't presented by a controller, so their countdown of 4 s is
                // started by hand. The one second that passes below leaves three quarters of it.
                if (style == Style::success)
                    view->updateCountdown(4);
                column->addWidget(view->view());
                views.append(view);
                toasts.append(toast);
            }
        }
        // Titles are shown as written, never as markup.
        EXPECT_EQ(views[0]->titleLabel()->text(), QStringLiteral("pending <b>export</b> & upload"));
        EXPECT_EQ(views[0]->titleLabel()->textFormat(), Qt::PlainText);
        ASSERT_TRUE(views[1]->messageLabel()); // with its message it is a card
        EXPECT_EQ(views[1]->view()->width() > 0, true);
        sheet.adjustSize();
        scheduler.advance(1.0); // the success countdowns at three quarters
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("toasts-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            render(sheet, name, scale);
        }
        // The card is 360 wide, a failure pill 320, a plain pill no wider than 320.
        EXPECT_EQ(views[1]->view()->width(), 360);
        EXPECT_EQ(views[6]->view()->width(), 320);
        EXPECT_LE(views[0]->view()->width(), 320);
        // Adding a view to the column made it a child of the sheet, and the sheet deletes its
        // children when it goes. Taking the views out first leaves them to their controllers.
        for (auto &view : views)
            view->view()->setParent(nullptr);
    }
}

TEST_F(ToastTest, RendersThreeStackedToasts)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        // A palette, not a style sheet: the toast panels would inherit the sheet.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x3a, 0x3d, 0x44) : QColor(0x8a, 0x94, 0xa6));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        showWindow();
        for (int i = 0; i < 3; ++i) {
            auto toast = Toast::create(i == 1 ? Style::failure : Style::success, QStringLiteral("Toast number %1").arg(i + 1));
            toast->setAutohide(Toast::Autohide::never());
            toast->show(&window);
            // Each toast settles before the next is shown, so each one has been attached and moved
            // into its place in turn.
            settle();
        }
        settle(1.0);
        const auto controllers = InWindowToastPresentationController::controllers(&window);
        ASSERT_EQ(controllers.size(), 3);
        QList<std::pair<ToastPanel *, qreal>> panels;
        // The opacity is taken from each view, so the picture shows the fading of the older
        // toasts, which render() alone would leave out.
        for (const auto &controller : controllers)
            panels.append({controller->panel(), controller->toastViewController().windowOpacity()});
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("/toasts-stacked-%1@%2x.png").arg(dark ? "dark" : "light").arg(int(scale));
            EXPECT_TRUE(composite(panels, scale).save(renderedFolder() + name));
        }
        // The stack is emptied before the other appearance is tried, or its three toasts would
        // meet the old ones and push them out.
        InWindowToastPresentationController::hideAll(&window);
        settle();
        window.hide();
    }
}

TEST_F(ToastTest, AToastCastsAShadowAroundItsCardWhichIsWhatIsPlaced)
{
    const QString folder = renderedFolder();
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        const QColor ground = dark ? QColor(0x3a, 0x3d, 0x44) : QColor(0xe8, 0xea, 0xee);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        showWindow();
        // The long message makes this toast a card, and as a failure it also has the tinted
        // border. The samples below are therefore taken away from the edge.
        auto toast = Toast::create(Style::failure, QStringLiteral("Upload failed"),
                                   QStringLiteral("Weekly sync.m4a could not be sent: the connection dropped"));
        toast->setAutohide(Toast::Autohide::never());
        toast->show(&window);
        settle(1.0);
        ToastPanel *panel = controllerOf(toast)->panel();
        ASSERT_TRUE(panel && panel->isVisible());
        // The window is larger than the toast by the shadow's room; the toast itself keeps its place
        // 16 points inside the content's bottom-right corner.
        const QMargins margins = panel->layout()->contentsMargins();
        ASSERT_FALSE(margins.isNull());
        const QRect card = panel->cardFrame();
        EXPECT_EQ(card, QRect(panel->mapToGlobal(viewOf(toast).view()->pos()), viewOf(toast).view()->size()));
        // The panel is the card plus the layout's margins, which are the room for the shadow.
        // Placing by the panel's own edges would push the card in from the corner by that room.
        EXPECT_EQ(panel->geometry(), card.marginsAdded(margins));
        const QRect content(window.mapToGlobal(QPoint()), window.size());
        EXPECT_EQ(card.bottomRight(), content.bottomRight() - QPoint(16, 16));

        // At scale 1 one pixel is one point, so the sample places below can be worked out directly
        // in window coordinates.
        const QImage image = composite({{panel, 1.0}}, 1.0);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/toast-shadow-%1@1x.png").arg(dark ? "dark" : "light")));
        EXPECT_TRUE(composite({{panel, 1.0}}, 2.0).save(folder + QStringLiteral("/toast-shadow-%1@2x.png").arg(dark ? "dark" : "light")));

        // Below the card the shadow darkens the window; the card's own colour is not darkened; past
        // the shadow's room the window shows as it is.
        const QPoint cardInWindow = window.mapFromGlobal(card.topLeft());
        const QRect local(cardInWindow, card.size());
        // Three pixels below the card lies inside the shadow's room, and the card's horizontal
        // centre is far from its rounded corners.
        const QColor belowCard = image.pixelColor(local.center().x(), local.bottom() + 3);
        // A difference of more than 8 steps out of 255 is asked for, so that a shadow too faint to
        // see doesn't pass.
        EXPECT_LT(belowCard.lightness(), ground.lightness() - 8) << "shadow below " << belowCard.name().toStdString();
        // Two pixels beyond the left margin is outside the panel, so the ground must be exactly
        // its own colour there.
        const QColor beside = image.pixelColor(local.left() - margins.left() - 2, local.center().y());
        EXPECT_EQ(beside.rgb(), ground.rgb());
        // Three pixels in from the left at half height is past the border and short of the text,
        // so the plain surface colour must show.
        const QColor inside = image.pixelColor(local.left() + 3, local.center().y());
        EXPECT_EQ(inside.rgb(), toastPaletteColor(ColorToken::surface).rgb());
        toast->hide();
        settle();
        // The toast and the window are both put away, so the next appearance starts with the
        // window shown anew and an empty corner.
        window.hide();
    }
}

} // namespace
} // namespace murvane::ui
