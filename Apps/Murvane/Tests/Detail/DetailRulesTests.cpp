// The detail column's rules in tables: which selection wins, when the update banner shows and with
// which version, the announcement's key, where a server link may go, the recap's text, mail link
// and durations, the light sweep's timing, and the chat selection kept in step with the router.
#include "../Support/PaintCounter.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Detail/ChatDetailPanelView.h"
#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/Detail/DetailLinks.h"
#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/Detail/RecapText.h"

#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

namespace murvane::test::detail_rules_tests {

using namespace murvane::Detail;
using Block = Authorized::MurvaneAnalysis::Block;
using BlockKind = Authorized::MurvaneAnalysis::BlockKind;

TEST(DetailRoutingRules, TheFirstPresentSelectionWins)
{
    const QString id = QStringLiteral("x");
    struct Case
    {
        DetailSelection selection;
        DetailRoute route;
    };
    const Case cases[] = {
            {{id, id, id, id, id}, DetailRoute::recording},
            {{std::nullopt, id, id, id, id}, DetailRoute::recap},
            {{std::nullopt, std::nullopt, id, id, id}, DetailRoute::chat},
            {{std::nullopt, std::nullopt, std::nullopt, id, id}, DetailRoute::calendarEvent},
            {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, id}, DetailRoute::template_},
            {{}, DetailRoute::placeholder},
    };
    for (const Case &c : cases)
        EXPECT_EQ(routeOf(c.selection), c.route) << int(c.route);
}

TEST(DetailBannerRules, UpdateVersionAndAnnouncementKey)
{
    const Version current(3, 2, 0);
    const ClientSettings::UpdateInfo newer{Version(3, 3, 0), QUrl(QStringLiteral("https://murvane.example/update")), false};
    const ClientSettings::UpdateInfo same{Version(3, 2, 0), {}, false};
    EXPECT_EQ(updateBannerVersion(QStringLiteral("3.9.0"), newer, current), QStringLiteral("3.9.0"))
            << "the updater's pending version first";
    EXPECT_EQ(updateBannerVersion(std::nullopt, newer, current), QStringLiteral("3.3.0"));
    EXPECT_EQ(updateBannerVersion(std::nullopt, same, current), std::nullopt);
    EXPECT_EQ(updateBannerVersion(std::nullopt, std::nullopt, current), std::nullopt);
    EXPECT_EQ(announcementKey({QStringLiteral("Maintenance"), QStringLiteral("Tonight"), {}, {}}),
              QStringLiteral("Maintenance|Tonight"));
}

TEST(DetailLinkRules, ServerLinksGoOnlyWhereTheyMay)
{
    const QString ours = Bundle::urlScheme();
    const std::pair<QString, LinkDisposition> cases[] = {
            {QStringLiteral("https://murvane.example/pricing"), LinkDisposition::browser},
            {QStringLiteral("http://murvane.example/"), LinkDisposition::browser},
            {ours + QStringLiteral("://settings"), LinkDisposition::application},
            {QStringLiteral("file:///etc/passwd"), LinkDisposition::refused},
            {QStringLiteral("smb://host/share"), LinkDisposition::refused},
            {QStringLiteral("vscode://open?x"), LinkDisposition::refused},
            {QStringLiteral("https:///nohost"), LinkDisposition::refused},
            {QString(), LinkDisposition::refused},
    };
    for (const auto &[text, disposition] : cases)
        EXPECT_EQ(dispositionOf(QUrl(text)), disposition) << text.toStdString();

    QList<QUrl> browser;
    QList<QUrl> application;
    const LinkOpener opener{.openInBrowser = [&browser](const QUrl &u) { browser.append(u); return true; },
                            .openInApplication = [&application](const QUrl &u) { application.append(u); }};
    EXPECT_FALSE(openServerLink(QUrl(QStringLiteral("file:///tmp/x")), opener));
    EXPECT_TRUE(openServerLink(QUrl(QStringLiteral("https://murvane.example/")), opener));
    EXPECT_TRUE(openServerLink(withAppScheme(QUrl(QStringLiteral("murvane://settings"))), opener));
    EXPECT_EQ(browser.size(), 1);
    ASSERT_EQ(application.size(), 1);
    EXPECT_EQ(application.first().scheme(), ours);
    EXPECT_EQ(withAppScheme(QUrl(QStringLiteral("https://a.example"))), QUrl(QStringLiteral("https://a.example")));
}

Block header(const QString &id, const QString &text)
{
    Block block;
    block.id = id;
    block.kind = BlockKind::header;
    Authorized::MurvaneAnalysis::HeaderContent content;
    content.segments = {Authorized::MurvaneAnalysis::RichTextSegment{text, std::nullopt}};
    block.content.value = Authorized::MurvaneAnalysis::Content::Header{content};
    return block;
}

Block divider()
{
    Block block;
    block.id = QStringLiteral("d");
    block.kind = BlockKind::divider;
    return block;
}

Authorized::Recap recap(Authorized::Recap::Kind kind = Authorized::Recap::Kind::weekly)
{
    Authorized::Recap r;
    r.id = QStringLiteral("rc1");
    r.title = QStringLiteral("Q&A = done #3 café");
    r.kind = kind;
    r.from = QDateTime(QDate(2026, 3, 16), QTime(0, 0));
    r.to = QDateTime(QDate(2026, 3, 23), QTime(0, 0));
    return r;
}

TEST(RecapTextRules, TextPeriodAndHeaders)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Authorized::Recap r = recap(Authorized::Recap::Kind::monthly);
    r.preview = QString();
    r.blocks = QList<Block>{header(QStringLiteral("h"), QStringLiteral("Decisions")), divider()};
    EXPECT_EQ(recapPeriodText(r), QStringLiteral("Mar 16 \u2013 Mar 22, 2026"));
    EXPECT_EQ(recapText(r), QStringLiteral("Monthly Recap: Q&A = done #3 café\nMar 16 \u2013 Mar 22, 2026\n\n## Decisions\n\n"));
    EXPECT_EQ(headerTopics(r), QStringList{QStringLiteral("Decisions")});
    EXPECT_EQ(previewText(r), QString()) << "a present empty preview does not fall back";
    r.to = QDateTime(QDate(2027, 1, 2), QTime(0, 0));
    r.from = QDateTime(QDate(2026, 12, 28), QTime(0, 0));
    EXPECT_EQ(recapPeriodText(r), QStringLiteral("Dec 28, 2026 \u2013 Jan 1, 2027"));
    r.to = r.from;
    EXPECT_EQ(recapPeriodText(r), QStringLiteral("Dec 28 \u2013 Dec 28, 2026")) << "never before the start";
}

TEST(RecapTextRules, MailValuesArriveWhole)
{
    const Authorized::Recap r = recap();
    const QString body = QStringLiteral("a & b = c #4 ?x /y +z é\n");
    const QUrl url = mailURL(mailSubject(r), body);
    ASSERT_TRUE(url.isValid());
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:?subject="));
    EXPECT_FALSE(encoded.mid(16).contains('#'));
    // Read back as a mail program does: split at "&", then percent-decode.
    const QList<QByteArray> fields = encoded.mid(8).split('&');
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(0).mid(8))),
              QStringLiteral("Weekly Recap \u2014 Q&A = done #3 café"));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(1).mid(5))), body);
}

TEST(RecapTextRules, DurationsAndActionItems)
{
    const std::pair<double, const char *> cases[] = {{0, "0m"},     {59, "0m"},      {59.9, "0m"},   {3599, "59m"},
                                                     {3600, "1h 0m"}, {3725, "1h 2m"}, {-5, "0m"}, {std::nan(""), "0m"},
                                                     {1e30, "0m"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(formattedDuration(seconds), QString::fromLatin1(text)) << seconds;
    Authorized::Recap r = recap();
    EXPECT_EQ(totalDuration(r), 0);
    r.recordings = QList<Authorized::Recap::Recording>{{QStringLiteral("a"), {}, 3599, {}}, {QStringLiteral("b"), {}, 1, {}}};
    EXPECT_EQ(formattedDuration(totalDuration(r)), QStringLiteral("1h 0m"));
    Block task;
    task.id = QStringLiteral("t");
    task.kind = BlockKind::task;
    task.content.value = Authorized::MurvaneAnalysis::Content::Task{{QStringLiteral("Ship"), {}, {}, {}}};
    r.blocks = QList<Block>{header(QStringLiteral("h"), QStringLiteral("H")), task, divider()};
    EXPECT_EQ(actionItemBlocks(r).size(), 1);
}

TEST(BannerShimmerRules, SweepAndRest)
{
    EXPECT_EQ(BannerShimmerEffect::progress(0), 0.0);
    EXPECT_EQ(BannerShimmerEffect::progress(0.75), 0.5);
    EXPECT_EQ(BannerShimmerEffect::progress(1.6), std::nullopt);
    EXPECT_EQ(BannerShimmerEffect::progress(3.75), 0.5);
    EXPECT_DOUBLE_EQ(BannerShimmerEffect::bandCentre(0, 100), -60);
    EXPECT_DOUBLE_EQ(BannerShimmerEffect::bandCentre(0.5, 100), 50);
    EXPECT_DOUBLE_EQ(BannerShimmerEffect::bandCentre(1, 100), 160);
}

// A banner with an action button of the effect, shown in its window once that is the active one
// (null when it never becomes active).
// Whether the glow's comets move: the angle it is drawn at now and a millisecond later differ.
bool glowMoves(const AccentGlowBorder &glow, ManualScheduler &scheduler)
{
    const double before = glow.currentAngle();
    scheduler.advance(0.001);
    return glow.currentAngle() != before;
}

DetailBannerStrip *showInActiveWindow(QWidget &window, DetailBannerStrip::ButtonEffect effect)
{
    auto *strip = new DetailBannerStrip({.title = QStringLiteral("Update"),
                                         .buttonTitle = QStringLiteral("Update"),
                                         .accentColor = QColor(59, 130, 245),
                                         .buttonEffect = effect,
                                         .onAction = [] {}},
                                        &window);
    window.resize(600, 60);
    window.show();
    window.activateWindow();
    return test::waitUntil([&] { return window.isActiveWindow(); }, 5000) ? strip : nullptr;
}

// A banner with the turning glow on its button, in its active window, on a clock the test moves.
struct GlowBanner
{
    FakeClock clock;
    ScopedClock scopedClock{clock};
    ManualScheduler scheduler{&clock};
    ScopedScheduler scopedScheduler{scheduler};
    QWidget window;
    DetailBannerStrip *strip = showInActiveWindow(window, DetailBannerStrip::ButtonEffect::glow);
    AccentGlowBorder *glow = strip
            ? qobject_cast<AccentGlowBorder *>(strip->findChild<QWidget *>(QStringLiteral("bannerEffect")))
            : nullptr;
};

TEST(BannerShimmerRules, AFewSweepsOnShowingThenRestUntilThePointerComes)
{
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    BannerShimmerEffect::resetSharedReference();
    QWidget window;
    DetailBannerStrip *strip = showInActiveWindow(window, DetailBannerStrip::ButtonEffect::shimmer);
    ASSERT_TRUE(strip);
    auto *shimmer = qobject_cast<BannerShimmerEffect *>(strip->findChild<QWidget *>(QStringLiteral("bannerEffect")));
    ASSERT_TRUE(shimmer);
    const DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::buttonBorder);
    // Sampled in the middle of each half period: sweeping, resting, ... and then nothing at all.
    const struct
    {
        double at;
        bool sweeping;
    } samples[] = {{0.75, true}, {2.25, false}, {3.75, true}, {5.25, false}, {6.75, false}, {8.25, false},
                   {9.75, false}, {12.75, false}, {60.75, false}};
    double now = 0;
    for (const auto &sample : samples) {
        scheduler.advance(sample.at - now);
        now = sample.at;
        EXPECT_EQ(ticker.isRunning(), sample.sweeping) << sample.at;
    }
    // The pointer over the banner brings the sweeps back, in step with the others: the one under
    // way at once, then the next after the rest.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(ticker.isRunning());
    scheduler.advance(1.5);
    EXPECT_FALSE(ticker.isRunning());
    scheduler.advance(1.5);
    EXPECT_TRUE(ticker.isRunning());
    // A banner hidden mid-sweep stops at once; shown again, it sweeps in step with the shared
    // timeline (the sweep under way, mid-way through).
    strip->hide();
    EXPECT_FALSE(ticker.isRunning());
    scheduler.advance(0.5);
    EXPECT_FALSE(ticker.isRunning());
    strip->show();
    EXPECT_TRUE(ticker.isRunning());
    scheduler.advance(1.01);
    EXPECT_FALSE(ticker.isRunning());
}

// The announcement's glow turns once when it shows and then stands still, drawing nothing more
// until its window comes back to the front or the pointer enters the banner.
TEST(BannerGlowRules, TurnsOnceOnShowingThenStandsStill)
{
    GlowBanner shown;
    ASSERT_TRUE(shown.glow) << "the banner's window never became active, or its effect is no glow";
    const DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::accentGlow);
    // Activation may have armed it again a moment after showing: the turn ends 4 s after the last.
    shown.glow->arm();
    const double before = shown.glow->currentAngle();
    EXPECT_TRUE(glowMoves(*shown.glow, shown.scheduler));
    EXPECT_TRUE(ticker.isRunning());
    shown.scheduler.advance(2);
    EXPECT_TRUE(glowMoves(*shown.glow, shown.scheduler));
    shown.scheduler.advance(2.01);
    EXPECT_FALSE(glowMoves(*shown.glow, shown.scheduler));
    EXPECT_FALSE(ticker.isRunning());
    // At rest the comets stand where the turn ended (where it began), whatever the time.
    const double rest = shown.glow->currentAngle();
    EXPECT_NEAR(std::fmod(rest - before + 360, 360), 0, 1e-6);
    shown.scheduler.advance(61.3);
    EXPECT_DOUBLE_EQ(shown.glow->currentAngle(), rest);
    EXPECT_FALSE(ticker.isRunning());
    // The pointer over the banner turns it again, from where it stood in the shared phase.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(shown.strip, &enter);
    EXPECT_TRUE(glowMoves(*shown.glow, shown.scheduler));
    EXPECT_TRUE(ticker.isRunning());
    // Another window in front: the glow stops at once and stays still when armed; back in front
    // it turns again.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow() && !shown.window.isActiveWindow(); }, 5000));
    EXPECT_FALSE(glowMoves(*shown.glow, shown.scheduler));
    shown.glow->arm();
    EXPECT_FALSE(glowMoves(*shown.glow, shown.scheduler));
    EXPECT_FALSE(ticker.isRunning());
    shown.window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return shown.window.isActiveWindow(); }, 5000));
    EXPECT_TRUE(glowMoves(*shown.glow, shown.scheduler));
    shown.scheduler.advance(4.01);
    EXPECT_FALSE(glowMoves(*shown.glow, shown.scheduler));
}

// The turning glow goes round the button: its crisp ring lies outside the button's edge, reaching
// `AccentGlowBorder::outset` beyond it, and its soft glow, the ring blurred, spreads beyond that,
// fainter the farther from the ring.
TEST(BannerGlowRules, TheGlowGoesRoundTheButtonAndSpreadsSoftlyBeyondIt)
{
    GlowBanner shown;
    ASSERT_TRUE(shown.glow) << "the banner's window never became active, or its effect is no glow";
    // What the banner shows where the glow lies, without it.
    shown.glow->hide();
    const QImage without = test::renderWidget(*shown.strip, QStringLiteral("banner-glow-none"));
    shown.glow->show();
    shown.glow->arm();
    QCoreApplication::processEvents();
    ASSERT_TRUE(DecorationTicker::shared(DecorationTicker::Kind::accentGlow).isRunning()) << "the glow turns";
    QWidget *button = shown.strip->actionButton();
    constexpr int outset = AccentGlowBorder::outset;
    // Where the rings go: the button's frame, `outset` larger on every side.
    const QRect around = button->geometry().adjusted(-outset, -outset, outset, outset);
    constexpr int room = AccentGlowBorder::glowRoom;
    EXPECT_EQ(shown.glow->geometry(), around.adjusted(-room, -room, room, room));
    const auto difference = [&](const QImage &image, const QPoint &point) {
        const QColor a = image.pixelColor(point);
        const QColor b = without.pixelColor(point);
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Through a whole turn, the comets passing each side in turn.
    int litOutsideTheButton = 0;
    // distance beyond the rings' frame above and below it: the strongest glow seen there
    const int distances[] = {1, 4, 8};
    int glow[std::size(distances)] = {};
    for (int step = 0; step < 8; ++step) {
        shown.scheduler.advance(AccentGlowBorder::turn / 8);
        QCoreApplication::processEvents();
        const QImage image = test::renderWidget(*shown.strip, QStringLiteral("banner-glow-%1").arg(step));
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (!button->geometry().contains(x, y) && difference(image, QPoint(x, y)) > 9)
                    ++litOutsideTheButton;
        for (int index = 0; index < int(std::size(distances)); ++index)
            for (int x = around.left() + 8; x <= around.right() - 8; ++x)
                for (int y : {around.top() - distances[index], around.bottom() + distances[index]})
                    if (y >= 0 && y < image.height())
                        glow[index] = std::max(glow[index], difference(image, QPoint(x, y)));
    }
    EXPECT_GT(litOutsideTheButton, 8 * 20) << "the glow's ring does not go round the button outside its edge";
    EXPECT_GT(glow[0], 9) << "no soft glow just beyond the ring";
    EXPECT_GT(glow[0], glow[1]) << "the soft glow does not fade away from the ring";
    EXPECT_GT(glow[1], glow[2]) << "the soft glow does not fade away from the ring";
}

// The window's pixels where the widget lies, as its backing store holds them.
QImage shownPixels(QWidget &window, QWidget *widget)
{
    QPaintDevice *device = window.backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    const qreal ratio = window.devicePixelRatioF();
    const QRect area(widget->mapTo(&window, QPoint()), widget->size());
    return static_cast<QImage *>(device)->copy(
            QRect((QPointF(area.topLeft()) * ratio).toPoint(), (QSizeF(area.size()) * ratio).toSize()));
}

// While a banner's effect moves, a frame repaints the effect alone, over a copy of what lies
// beneath it; the window shows the same pixels as when the widgets beneath paint themselves. A
// change of the button's state shows through at once, and the next frame takes a new copy.
TEST(BannerGlowRules, AFrameRepaintsTheEffectAloneWithTheSamePixels)
{
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    BannerShimmerEffect::resetSharedReference();
    for (const auto effect : {DetailBannerStrip::ButtonEffect::glow, DetailBannerStrip::ButtonEffect::shimmer}) {
        const int kind = int(effect);
        QWidget window;
        DetailBannerStrip *strip = showInActiveWindow(window, effect);
        ASSERT_TRUE(strip);
        auto *decoration
                = qobject_cast<RestingDecoration *>(strip->findChild<QWidget *>(QStringLiteral("bannerEffect")));
        ASSERT_TRUE(decoration);
        decoration->arm();
        // A sweep is under way a quarter of its way across.
        scheduler.advance(BannerShimmerEffect::period
                          - std::fmod(BannerShimmerEffect::elapsed(), BannerShimmerEffect::period)
                          + BannerShimmerEffect::sweep / 4);
        QCoreApplication::processEvents();
        // The button says its focus changed (its look stays): the next frame takes a new copy.
        const auto tellFocus = [&] {
            QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(strip->actionButton(), &focus);
        };
        tellFocus();
        scheduler.advance(DecorationTicker::interval);
        QCoreApplication::processEvents();
        // A copy is taken: the decoration paints it whole, as an opaque widget.
        EXPECT_TRUE(decoration->testAttribute(Qt::WA_OpaquePaintEvent)) << kind;
        PaintCounter beneath;
        PaintCounter drawn;
        strip->installEventFilter(&beneath);
        strip->actionButton()->installEventFilter(&beneath);
        decoration->installEventFilter(&drawn);
        for (int frame = 0; frame < 10; ++frame) {
            scheduler.advance(DecorationTicker::interval);
            QCoreApplication::processEvents();
        }
        // No copy was taken again: that would have painted the strip and its button into it.
        EXPECT_TRUE(decoration->testAttribute(Qt::WA_OpaquePaintEvent)) << kind;
        EXPECT_GE(drawn.paints, 10) << kind;
        EXPECT_EQ(beneath.paints, 0) << kind;
        const QImage fromCopy = shownPixels(window, decoration);
        ASSERT_FALSE(fromCopy.isNull());
        // Told again: the same frame is painted through the widgets beneath.
        tellFocus();
        decoration->update();
        QCoreApplication::processEvents();
        EXPECT_GT(beneath.paints, 0) << kind;
        EXPECT_FALSE(decoration->testAttribute(Qt::WA_OpaquePaintEvent)) << kind;
        EXPECT_EQ(shownPixels(window, decoration), fromCopy) << kind;
        scheduler.advance(DecorationTicker::interval);
        QCoreApplication::processEvents();
        EXPECT_TRUE(decoration->testAttribute(Qt::WA_OpaquePaintEvent)) << kind << ": the next frame takes a new copy";
    }
}

// On a real screen at the suite's scale factors (1.5 and 2): while the glow turns, the button
// beneath shows as it paints itself. At 1.5 a copy taken apart from the window's paint lost the
// button's fill and left its white title on the banner's grey.
TEST(X11ScaledBannerGlow, TheButtonBeneathTheTurningGlowShowsAsItPaintsItself)
{
    GlowBanner shown;
    ASSERT_TRUE(shown.glow) << "the banner's window never became active, or its effect is no glow";
    shown.glow->arm();
    for (int frame = 0; frame < 10; ++frame) {
        shown.scheduler.advance(DecorationTicker::interval);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(DecorationTicker::shared(DecorationTicker::Kind::accentGlow).isRunning()) << "the glow turns";
    const QImage turning = shownPixels(shown.window, shown.glow);
    ASSERT_FALSE(turning.isNull()) << "the window's backing store is no image";
    // The same frame painted through the widgets beneath.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(shown.strip->actionButton(), &focus);
    shown.glow->update();
    QCoreApplication::processEvents();
    const QImage painted = shownPixels(shown.window, shown.glow);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    turning.save(folder + QStringLiteral("/banner-glow-turning-x%1.png").arg(shown.window.devicePixelRatioF()));
    EXPECT_EQ(turning, painted) << "at scale " << shown.window.devicePixelRatioF()
                                << ": the turning glow's frames show something else beneath than the button itself paints";
}

class FakeChatSelection final : public ChatSelection
{
public:
    std::optional<QString> selectedChatId() const override { return selected; }
    void startNewChat() override
    {
        ++newChats;
        select(std::nullopt);
    }
    bool openChat(const QString &id) override
    {
        ++opens;
        if (!loaded.contains(id))
            return false;
        select(id);
        return true;
    }
    void select(std::optional<QString> id)
    {
        selected = std::move(id);
        Q_EMIT selectedChatIdChanged();
    }
    std::optional<QString> selected;
    QStringList loaded{QStringLiteral("c1"), QStringLiteral("c2")};
    int newChats = 0;
    int opens = 0;
};

TEST(ChatDetailRules, TheChatSelectionFollowsTheRouterAndBack)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    Router router;
    FakeChatSelection model;
    auto make = [&](const QString &id) {
        return std::make_unique<ChatDetailPanelView>(ChatDetailPanelView::Options{
                .chatId = id, .router = &router, .selection = &model, .makeChatView = [](const QString &, QWidget *parent) {
                    return new QWidget(parent);
                }});
    };
    auto panel = make(QStringLiteral("new"));
    EXPECT_EQ(model.newChats, 1);
    panel = make(QStringLiteral("c1"));
    EXPECT_EQ(model.selected, QStringLiteral("c1"));
    EXPECT_EQ(model.opens, 1);
    panel = make(QStringLiteral("c1"));
    EXPECT_EQ(model.opens, 1) << "the chat already shown is not opened again";
    panel = make(QStringLiteral("unknown"));
    EXPECT_EQ(model.selected, QStringLiteral("c1")) << "a chat not loaded leaves the model";
    // The user picks another chat inside the chat view: the router follows; a cleared one does not.
    model.select(QStringLiteral("c2"));
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("c2"));
    model.select(std::nullopt);
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("c2"));
    // Without a chat view the panel shows its placeholder.
    ChatDetailPanelView bare({.chatId = QStringLiteral("c1"), .router = &router});
    EXPECT_NE(bare.placeholder(), nullptr);
}

// Another selection fades the detail's content in, ease-in-out over 0.15 s (also where the content
// stays and shows another template); the sidebar section alone swaps the placeholder at once, and
// so does every swap with reduced motion.
TEST(DetailSwapRules, AnotherSelectionFadesTheContentIn)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    Router router;
    DetailPanelView panel({.router = &router,
                           .makeChatView = [](const QString &, QWidget *parent) { return new QWidget(parent); },
                           .makeTemplateDetail = [](const QString &, QWidget *parent) { return new QWidget(parent); }});
    ASSERT_EQ(panel.route(), DetailRoute::placeholder);
    EXPECT_EQ(Motion::opacity(panel.content()), 1.0) << "the first content shows at once";

    struct Case
    {
        const char *what;
        bool reduced;
        std::function<void()> change;
        bool fades;
    };
    const Case cases[] = {
            {"a template selected", false, [&] { router.setSelectedTemplateId(QStringLiteral("t1")); }, true},
            {"another template", false, [&] { router.setSelectedTemplateId(QStringLiteral("t2")); }, true},
            {"a chat over the template", false, [&] { router.setSelectedChatId(QStringLiteral("c1")); }, true},
            {"the chat cleared: the template again", false, [&] { router.setSelectedChatId(std::nullopt); }, true},
            {"the template cleared", false, [&] { router.setSelectedTemplateId(std::nullopt); }, true},
            {"the sidebar section alone", false, [&] { router.setSelectedSidebarSection(SidebarSection::folders); },
             false},
            {"a chat with reduced motion", true, [&] { router.setSelectedChatId(QStringLiteral("c2")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowAdditions::setReducedMotionProvider([reduced = c.reduced] { return reduced; });
        c.change();
        if (c.fades) {
            EXPECT_EQ(Motion::opacity(panel.content()), 0.0) << "it starts transparent";
            scheduler.advance(DetailPanelView::swapDuration / 4);
            const double quarter = Motion::opacity(panel.content());
            EXPECT_GT(quarter, 0.0);
            EXPECT_LT(quarter, 0.25) << "eased in: behind a steady pace a quarter of the way";
            scheduler.advance(DetailPanelView::swapDuration);
        }
        EXPECT_EQ(Motion::opacity(panel.content()), 1.0) << "opaque once the swap is over";
    }
}

} // namespace murvane::test::detail_rules_tests
