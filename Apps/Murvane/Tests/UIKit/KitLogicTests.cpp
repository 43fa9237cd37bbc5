// The kit's rules as tables: checkbox identity, provider types, duplicate links, snooze operations
// on the fake clock, initials and colours, badges and the fitting stack, the clock-driven
// decorations and the buttons' states.
#include "../Support/PaintCounter.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Integrations/IntegrationRows.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/UIKit/BadgeView.h"
#include "Murvane/UIKit/BlinkModifier.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/CheckboxList.h"
#include "Murvane/UIKit/ConferenceLinks.h"
#include "Murvane/UIKit/CrtShutdownEffect.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/GlowMask.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/SidebarList.h"
#include "Murvane/UIKit/SidebarListItem.h"
#include "MurvaneUI/Components/Toast/ToastView.h"
#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Notch/NotchControls.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QSet>

using namespace murvane;
using namespace murvane::test;

using KitLogic = WindowTest;

// Fixes what counts as the same entry: raw values are matched by exact letter case, sections by
// identifier, and items by identifier and title. The colour and the checked state take no part.
TEST_F(KitLogic, CheckboxStateAndListIdentity)
{
    EXPECT_EQ(fromRaw<CheckboxState>(QStringLiteral("on")), CheckboxState::on);
    EXPECT_EQ(fromRaw<CheckboxState>(QStringLiteral("off")), CheckboxState::off);
    EXPECT_FALSE(fromRaw<CheckboxState>(QStringLiteral("On")).has_value());

    // The two sections share nothing but the identifier "s": title and items differ, yet they are
    // equal. Equal values must also hash alike, or a hashed container would hold both.
    const CheckboxListSection a{QStringLiteral("s"), QStringLiteral("Work"), {}};
    const CheckboxListSection b{QStringLiteral("s"), QStringLiteral("Home"), {{QStringLiteral("x"), {}, Qt::red, CheckboxState::on}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // The first two items differ in colour and state and are equal; the third differs from the
    // first in its title and is not.
    const CheckboxListItem on{QStringLiteral("cal"), QStringLiteral("Team"), Qt::red, CheckboxState::on};
    const CheckboxListItem off{QStringLiteral("cal"), QStringLiteral("Team"), Qt::blue, CheckboxState::off};
    const CheckboxListItem renamed{QStringLiteral("cal"), QStringLiteral("Team 2"), Qt::red, CheckboxState::on};
    EXPECT_EQ(on, off);
    EXPECT_NE(on, renamed);
    // The set folds the two into one only because equality and hash ignore the same fields. Taking
    // the state into the hash alone could leave both in the set.
    EXPECT_EQ(QSet<CheckboxListItem>({on, off}).size(), 1);
}

// Walks all the kinds and checks that looking one up gives the provider of that kind.
TEST_F(KitLogic, EveryProviderKindHasItsOwnType)
{
    QSet<QString> names;
    for (ConferenceDataType type : ConferenceDataTypes::allCases()) {
        const ConferenceDataProvider &provider = dataType(type);
        EXPECT_EQ(provider.type, type);
        names.insert(QString::fromLatin1(provider.typeName));
        EXPECT_EQ(provider.displayName(), ConferenceDataTypes::typeName(type));
    }
    // A set drops repeats, so 10 means ten different names. A new kind has to raise this number,
    // and a type name copied from another kind lowers the count.
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(QString::fromLatin1(dataType(ConferenceDataType::bluejeans).typeName), QStringLiteral("ConferenceDataBlueJeans"));
    // The type's recogniser is the provider's own.
    EXPECT_TRUE(dataType(ConferenceDataType::zoom).make(QUrl(QStringLiteral("https://zoom.us/j/123")), {}, {}).has_value());
    // A link of another service gives an empty optional, so one provider does not claim the links
    // of the next.
    EXPECT_FALSE(dataType(ConferenceDataType::zoom).make(QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")), {}, {}).has_value());
}

// Of the links of one provider a single one is kept. The links are made by the real recogniser
// first, so the cases work on the data that the filter gets from recognised addresses.
TEST_F(KitLogic, DuplicateLinksKeepOnePerProvider)
{
    auto link = [](const char *url) {
        const QUrl parsed(QString::fromLatin1(url));
        auto made = ConferenceDataTypes::conferences({parsed}, {}, {});
        EXPECT_EQ(made.size(), 1) << url;
        // value() with a default keeps a link that was not recognised from reading past the end of
        // an empty list; the EXPECT above has already reported it.
        return made.value(0, *ConferenceData::make(ConferenceDataType::zoom, QUrl(QStringLiteral("https://zoom.us/j/1")), {}, {}));
    };
    // Comparing addresses as text checks the order too and gives readable failures.
    auto urls = [](const QList<ConferenceData> &list) {
        QStringList out;
        for (const auto &item : list)
            out.append(item.joinURL().toString());
        return out;
    };
    const auto zoom = link("https://zoom.us/j/123");
    const auto zoomPwd = link("https://zoom.us/j/123?pwd=abc");
    const auto zoomOther = link("https://zoom.us/j/999");
    const auto meet = link("https://meet.google.com/abc-defg-hij");
    struct Case
    {
        const char *name;
        QList<ConferenceData> input;
        QStringList expected;
    };
    // With the same provider, "j/123?pwd=abc" takes the place of "j/123" in whichever order they
    // come, while "j/999", a different meeting of the same length, is dropped in favour of the
    // first. In the last row the short link is removed and the longer one appended, so the result
    // is meet, zoom and not zoom, meet.
    const Case cases[] = {
        {"empty", {}, {}},
        {"different types kept in order", {meet, zoom}, {meet.joinURL().toString(), zoom.joinURL().toString()}},
        {"identical second dropped", {zoom, zoom}, {zoom.joinURL().toString()}},
        {"longer later replaces", {zoom, zoomPwd}, {zoomPwd.joinURL().toString()}},
        {"longer first stays", {zoomPwd, zoom}, {zoomPwd.joinURL().toString()}},
        {"unrelated second dropped", {zoom, zoomOther}, {zoom.joinURL().toString()}},
        {"replacement moves to the end", {zoom, meet, zoomPwd}, {meet.joinURL().toString(), zoomPwd.joinURL().toString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urls(removingDuplicateLinks(c.input)), c.expected) << c.name;
}

// The calls build on one another: each starts from the snooze date that the previous one stored,
// so their order matters.
TEST_F(KitLogic, SnoozeOperationsNeverShortenAndAlwaysAnnounce)
{
    // The shared cache can outlive a single test, so its entry is emptied before anything is read
    // through it.
    CodableUserDefaultsCache::shared().setValue(Notifications::Defaults::Autorecording::key, std::any());
    int posts = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(
        Notifications::autoRecordingPreferencesChanged, nullptr, nullptr, [&posts](const Notification &) { ++posts; });
    // The snooze ends with the local day, so now and the end of the day are both made in local
    // time and then converted. The expectations thereby hold in whatever time zone the test runs.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(14, 0), Qt::LocalTime).toUTC());
    const QDateTime endOfDay = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59), Qt::LocalTime).toUTC();

    using namespace Notifications::Defaults;
    // Starting from false makes a snooze that switched the setting on visible in the check below.
    Autorecording::store({.enabled = false, .snoozeDate = std::nullopt});
    snoozeAutoRecordingUntilTomorrow();
    EXPECT_EQ(Autorecording::stored().snoozeDate, endOfDay);
    EXPECT_FALSE(Autorecording::stored().enabled) << "enabled is never touched";

    snoozeAutoRecording(3600); // 15:00 is earlier than 23:59:59: kept
    EXPECT_EQ(Autorecording::stored().snoozeDate, endOfDay);

    snoozeAutoRecording(12 * 3600.0); // 02:00 tomorrow is later
    // 14:00 plus twelve hours is 02:00 on the 11th, past 23:59:59 on the 10th, so the longer
    // snooze replaces the stored one.
    const QDateTime later = clock.now().addSecs(12 * 3600);
    EXPECT_EQ(Autorecording::stored().snoozeDate, later);
    snoozeAutoRecordingUntilTomorrow(); // never shortens the later snooze
    EXPECT_EQ(Autorecording::stored().snoozeDate, later);

    clearAutoRecordingSnooze();
    EXPECT_FALSE(Autorecording::stored().snoozeDate.has_value());
    // After the clearing there is no stored date to compare with, so even a moment in the past,
    // 13:59, is stored as it is.
    snoozeAutoRecording(-60); // without a snooze: now minus a minute
    EXPECT_EQ(Autorecording::stored().snoozeDate, clock.now().addSecs(-60));

    // Six calls in one pass of the loop reach observers as one notification.
    EXPECT_EQ(posts, 0);
    // The count was still 0 after the calls, so the notification is not sent from inside them.
    // Once the first has arrived, another pass of events gives a second one the chance to show
    // itself before the count is compared with 1.
    ASSERT_TRUE(waitFor([&] { return posts > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    clearAutoRecordingSnooze();
    ASSERT_TRUE(waitFor([&] { return posts > 1; }));
    EXPECT_EQ(posts, 2) << "clearing without a snooze still announces";

    // Stored as JSON data with the snooze as seconds since 2001.
    const QByteArray stored = preferences.value(Autorecording::key).toByteArray();
    // Looks at the stored bytes themselves, not at a value read back through Autorecording, so the
    // written form is what is checked.
    EXPECT_TRUE(stored.contains("\"enabled\":false")) << stored.toStdString();
}

TEST_F(KitLogic, InitialsAndColoursOfTheAvatarAndTags)
{
    // The initials are the first characters of the first two words, in the case they were typed.
    // Repeated, leading and trailing spaces make no empty words, but a tab does not separate:
    // "Kira\tHolm" is one word and gives "K". A name without words gives "?". The emoji made of
    // several code points counts as one character and is not cut apart.
    const std::pair<const char *, const char *> initials[] = {
        {"Kira Holm", "KH"}, {"kira holm", "kh"}, {"Kira", "K"}, {"Kira  Holm  Berg", "KH"},
        {" Kira Holm ", "KH"}, {"", "?"}, {"   ", "?"}, {"Kira\tHolm", "K"},
        {"Émile Zola", "ÉZ"}, {"👩‍💻 Dev", "👩‍💻D"},
    };
    for (const auto &[name, expected] : initials)
        EXPECT_EQ(DefaultAvatar::initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
    // One colour per name, the same every time, from the hash's low three bytes.
    const std::uint64_t h = DefaultAvatar::stringHash(QStringLiteral("Kira Holm"));
    // Red comes from bits 16 to 23, green from 8 to 15 and blue from the lowest eight. A hash
    // ending in 0x123456 would give the colour (18, 52, 86).
    EXPECT_EQ(DefaultAvatar::backgroundColor(QStringLiteral("Kira Holm")),
              QColor(int((h >> 16) & 0xFF), int((h >> 8) & 0xFF), int(h & 0xFF)));
    EXPECT_EQ(DefaultAvatar::stringHash(QStringLiteral("Kira Holm")), h);
    // A change in the last letter alone must reach the hash.
    EXPECT_NE(DefaultAvatar::stringHash(QStringLiteral("Kira Holm")), DefaultAvatar::stringHash(QStringLiteral("Kira Holn")));
    EXPECT_NE(DefaultAvatar::stringHash(QString(200, QLatin1Char('a'))), 0u) << "long names hash their three windows";

    struct TagCase
    {
        const char *tag;
        const char *shown;
        QColor colour;
    };
    // One leading "#" is taken off for display, so "##x" keeps one. "#Design" and "DESIGN" share a
    // colour in spite of their case, whereas "abc" and "Abc", or "roadmap" and "Roadmap", do not.
    // An empty tag still gets a colour.
    const TagCase tags[] = {
        {"#Design", "Design", QColor(52, 211, 153)}, {"DESIGN", "DESIGN", QColor(52, 211, 153)},
        {"##x", "#x", QColor(251, 191, 36)},        {"abc", "abc", QColor(192, 132, 252)},
        {"Abc", "Abc", QColor(74, 222, 128)},       {"roadmap", "roadmap", QColor(34, 211, 238)},
        {"Roadmap", "Roadmap", QColor(129, 140, 248)}, {"é", "é", QColor(129, 140, 248)},
        {"", "", QColor(129, 140, 248)},
    };
    for (const TagCase &t : tags) {
        EXPECT_EQ(TagView::displayText(QString::fromUtf8(t.tag)), QString::fromUtf8(t.shown)) << t.tag;
        EXPECT_EQ(TagView::color(QString::fromUtf8(t.tag)), t.colour) << t.tag;
    }
    // The hash multiplies by 31 and adds the next character: (97 * 31 + 98) * 31 + 99 = 96354 for
    // "abc". A capital A is 65 instead of 97, which takes off 32 * 961 and leaves 65602.
    EXPECT_EQ(TagView::hash(QStringLiteral("abc")), 96354);
    EXPECT_EQ(TagView::hash(QStringLiteral("Abc")), 65602);
    // Thirteen letters and more wrap; the magnitude of a negative hash picks the colour.
    const std::int64_t wrapped = TagView::hash(QStringLiteral("engineeringteamroadmap"));
    // Subtracting in unsigned arithmetic gives the magnitude even for the smallest 64-bit value,
    // where negating the signed number would overflow.
    const std::uint64_t magnitude = wrapped < 0 ? 0 - std::uint64_t(wrapped) : std::uint64_t(wrapped);
    // The remainder lies between 0 and 11. For "abc", 96354 % 12 is 6.
    EXPECT_EQ(TagView::fallbackIndex(QStringLiteral("engineeringteamroadmap")), int(magnitude % 12));
}

// With a spacing of 8 the children end at 50, 118 and 196, and these sums decide the results
// below.
TEST_F(KitLogic, FittingStackShowsWhatFitsAndHidesTheRest)
{
    const QList<QSizeF> children = {QSizeF(50, 10), QSizeF(60, 20), QSizeF(70, 15)};
    // In 130 two children fit. The stack reports the offered width of 130, not the 118 it fills,
    // and the height of the tallest child that fits, 20. In 55 only the first fits, so the height
    // falls to 10.
    EXPECT_EQ(FittingHStack::sizeThatFits(children, 8, 130.0), QSizeF(130, 20));
    EXPECT_EQ(FittingHStack::sizeThatFits(children, 8, std::nullopt), QSizeF(196, 20)); // 50 + 8 + 60 + 8 + 70
    EXPECT_EQ(FittingHStack::sizeThatFits(children, 8, 55.0), QSizeF(55, 10));

    struct Case
    {
        qreal width;
        QList<bool> shown;
    };
    // 196 is an exact fit and counts as fitting, while 195 hides the third child. At 100 the
    // second would end at 118, so the first stands alone. A width of 0 hides nothing.
    const Case cases[] = {{130, {true, true, false}}, {200, {true, true, true}}, {196, {true, true, true}}, {195, {true, true, false}},
                          {0, {true, true, true}},     {100, {true, false, false}}};
    for (const Case &c : cases) {
        // A hidden child still has an entry, moved out to 10000 or beyond, so the frames keep the
        // children's indexes and the left edge tells whether a child is shown.
        const QList<QRectF> frames = FittingHStack::place(children, 8, QRectF(0, 0, c.width, 30));
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(frames.at(index).left() < 10000, c.shown.at(index)) << c.width << " child " << index;
    }
    // A narrower third child does not take the place of a hidden second.
    const QList<QRectF> frames = FittingHStack::place({QSizeF(50, 10), QSizeF(100, 10), QSizeF(10, 10)}, 8, QRectF(0, 0, 80, 10));
    // The second child would end at 50 + 8 + 100 = 158, beyond 80. The third alone would end at 68
    // and have room, but after the first child that does not fit the rest are hidden too.
    EXPECT_GE(frames.at(1).left(), 10000);
    EXPECT_GE(frames.at(2).left(), 10000);
    // A hidden child gets no size either, besides being moved away.
    EXPECT_EQ(frames.at(2).size(), QSizeF(0, 0));
    // Fitting children are centred vertically, spaced by 8.
    const QList<QRectF> placed = FittingHStack::place(children, 8, QRectF(0, 0, 200, 30));
    // The second child starts at 50 + 8 = 58, and being 20 high in a space of 30 it starts at (30
    // - 20) / 2 = 5.
    EXPECT_EQ(placed.at(1), QRectF(58, 5, 60, 20));
}

// These decorations are functions of a moment passed in, so any frame can be computed directly,
// without a running ticker or any waiting.
TEST_F(KitLogic, DecorationsFollowTheSharedClock)
{
    // Loading indicator: floors and radius.
    const LoadingView::Geometry zero = LoadingView::geometry(QSizeF(0, 0), std::nullopt, 0);
    // Without any room the dots keep a smallest size of 4 and the circle shrinks to a point.
    EXPECT_EQ(zero.dotSize, 4);
    EXPECT_EQ(zero.radius, 0);
    for (const auto &dot : zero.dots)
        EXPECT_NEAR(QLineF(QPointF(), dot.centre).length(), 0, 0.61) << "dots sit on the centre";
    const LoadingView::Geometry given = LoadingView::geometry(QSizeF(10, 10), 20.0, 0);
    // A given dot size is taken as it is, even when it is larger than the space; the radius then
    // stops at 0 and does not go negative.
    EXPECT_EQ(given.dotSize, 20);
    EXPECT_EQ(given.radius, 0);
    const LoadingView::Geometry wide = LoadingView::geometry(QSizeF(100, 40), std::nullopt, 1.25);
    EXPECT_EQ(wide.m, 40);
    // 1.25 s after the start the ring has made half a turn.
    EXPECT_NEAR(wide.rotation, 180, 1e-9);
    // Dot 0 at twelve o'clock at t = 0, the peak of dot i 0.2 s before dot i - 1.
    const LoadingView::Geometry start = LoadingView::geometry(QSizeF(50, 50), std::nullopt, 0);
    EXPECT_NEAR(start.dots.at(0).centre.x(), 0, 1e-9);
    // In Qt y grows downwards, so a negative y is above the centre.
    EXPECT_LT(start.dots.at(0).centre.y(), 0);
    EXPECT_NEAR(LoadingView::geometry(QSizeF(50, 50), std::nullopt, 0.5).dots.at(1).opacity,
                LoadingView::geometry(QSizeF(50, 50), std::nullopt, 0.7).dots.at(0).opacity, 1e-9);

    // CRT shutdown at its landmarks.
    const auto f0 = CrtShutdownEffect::frame(0);
    EXPECT_EQ(f0.scaleX, 1);
    EXPECT_EQ(f0.scaleY, 1);
    EXPECT_EQ(f0.washOpacity, 0);
    EXPECT_EQ(f0.glowOpacity, 0);
    // Up to 0.7 the picture is squeezed from above and below to a thin line, while its width is
    // still whole.
    const auto f07 = CrtShutdownEffect::frame(0.7);
    EXPECT_NEAR(f07.scaleY, 0.005, 1e-12);
    EXPECT_NEAR(f07.scaleX, 1, 1e-12);
    EXPECT_NEAR(f07.washOpacity, 0.6, 1e-12);
    EXPECT_NEAR(f07.glowOpacity, 0.8, 1e-12);
    // From 0.7 to 1 the line shortens. 0.85 is half-way between them, so the width is down to 0.5
    // and the glow has gone from 0.8 to 0.4, while the wash still has its 0.6.
    const auto f085 = CrtShutdownEffect::frame(0.85);
    EXPECT_NEAR(f085.washOpacity, 0.6, 1e-12);
    EXPECT_NEAR(f085.glowOpacity, 0.4, 1e-9);
    EXPECT_NEAR(f085.scaleX, 0.5, 1e-9);
    EXPECT_EQ(CrtShutdownEffect::frame(1).opacity, 0);

    // Analysing border stops.
    EXPECT_EQ(AnalysingBorder::stops(Qt::yellow, 0.009).size(), 2);
    // 0.01 itself belongs to the full set of nine stops; just below it the gradient has two.
    EXPECT_EQ(AnalysingBorder::stops(Qt::yellow, 0.01).size(), 9);
    EXPECT_NEAR(AnalysingBorder::stops(Qt::yellow, 1).at(1).first, 0.05, 1e-12);
    // 4.5 over 3 is one and a half turns, 540 degrees, which is brought back into one turn as 180.
    EXPECT_NEAR(AnalysingBorder::angle(4.5, 3), 180, 1e-9);
    EXPECT_EQ(AccentGlowBorder::accentStops(Qt::red).size(), 11);
    EXPECT_NEAR(AccentGlowBorder::accentStops(Qt::red).at(2).first, 0.18, 1e-12);

    // Blink: 1.0 still, down to 0.3 after 0.6 s, back at 1.2 s; off brings it back at once.
    BlinkModifier blink;
    // Before it is switched on, the opacity is whole whatever the moment asked for.
    EXPECT_EQ(blink.opacity(10), 1.0);
    // The swing counts from the moment given here. With the start at 10, the faintest point falls
    // at 10.6 and the return at 11.2.
    blink.setActive(true, 10);
    EXPECT_NEAR(blink.opacity(10), 1.0, 1e-9);
    EXPECT_NEAR(blink.opacity(10.6), 0.3, 1e-9);
    EXPECT_NEAR(blink.opacity(11.2), 1.0, 1e-9);
    // At 10.9 the swing would be half-way back, so a whole opacity at that very moment shows that
    // switching off does not wait for the swing to end.
    blink.setActive(false, 10.9);
    EXPECT_EQ(blink.opacity(10.9), 1.0);
}

// Follows idle, processing, merging, glowing and done. Completion plays only when processing goes
// from true to false, so being told false in idle or in done changes nothing. Counted from the end
// of processing, the checks look at 0.2, 0.4, 0.6, 1.6 and 1.91 s.
TEST_F(KitLogic, AnalysingBorderCompletesThroughMergingAndGlowing)
{
    QWidget parent;
    auto *content = new QWidget(&parent);
    content->setGeometry(20, 20, 100, 40);
    // Declared after the parent, so it is destroyed first. A QWidget deletes the children it still
    // has, and a local must not be among them.
    AnalysingBorder border({}, content);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::idle);
    border.setProcessing(false); // appears not processing: stays idle
    border.setProcessing(false);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::idle);
    border.setProcessing(true);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::processing);
    // 1.0 is the full gap between the arcs and 0 a closed ring.
    EXPECT_EQ(border.gapFraction(), 1.0);
    border.setProcessing(false);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::merging);
    scheduler.advance(0.2);
    EXPECT_GT(border.gapFraction(), 0.0);
    EXPECT_LT(border.gapFraction(), 1.0);
    // At 0.4 s the merging is over and the glow has begun.
    scheduler.advance(0.2);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::glowing);
    // At 0.6 s the glow has fully risen; by 1.6 s it is on its way down again.
    scheduler.advance(0.2);
    EXPECT_NEAR(border.glowOpacity(), 1.0, 1e-9);
    scheduler.advance(1.0);
    EXPECT_LT(border.glowOpacity(), 1.0);
    // 1.91 s after the end of processing, just past the moment when the glow's way down is over.
    scheduler.advance(0.31);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::done);
    border.setProcessing(false); // nothing in done
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::done);
    // A finished border can start again directly, without going through idle first.
    border.setProcessing(true);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::processing);
}

// A card in processing in a window in the background: its arcs stand still and nothing repaints
// them until the window comes to the front again.
TEST_F(KitLogic, AnalysingBorderStandsStillInAWindowInTheBackground)
{
    // The ticker is shared by all borders of this kind, and whether it runs stands here for
    // whether they are being repainted. A border left processing in another active window would
    // keep it running too.
    const DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::analysingBorder);
    QWidget window;
    window.resize(300, 200);
    auto *content = new QWidget(&window);
    content->setGeometry(20, 20, 100, 40);
    auto *border = new AnalysingBorder({}, content);
    window.show();
    window.activateWindow();
    // The window system activates windows in its own time. Without this wait the check after
    // setProcessing() could run while the window is still in the background.
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    border->setProcessing(true);
    EXPECT_TRUE(ticker.isRunning());
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    // Both halves are needed: the other window must have become active and the first must have
    // lost its place.
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow() && !window.isActiveWindow(); }));
    EXPECT_FALSE(ticker.isRunning());
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    // The border was not told about processing again, so it picks up its motion from the
    // activation alone.
    EXPECT_TRUE(ticker.isRunning());
}

namespace {

// A behaviour animated, then under reduced motion.
struct MotionCase
{
    const char *name;
    // What the test asks reducedMotionAs() for before it runs the case.
    bool reduced;
};
constexpr MotionCase motionCases[] = {{"animated", false}, {"reduced", true}};

// Reduced motion as asked until the returned guard goes.
auto reducedMotionAs(bool reduced)
{
    // The flag is captured by value, because the provider is called after this function has
    // returned.
    WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
    // The caller has to keep the guard in a named variable. A discarded guard would run at once
    // and the test would go on without the provider.
    return qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
}

} // namespace

// Under reduced motion the completion keeps its steps and their times, but the ring closes and
// the glow comes and goes at once.
TEST_F(KitLogic, AnalysingBorderCompletesAtOnceUnderReducedMotion)
{
    // Declared first and so released last, after the border that runs under it.
    const auto restore = reducedMotionAs(true);
    QWidget parent;
    auto *content = new QWidget(&parent);
    content->setGeometry(20, 20, 100, 40);
    AnalysingBorder border({}, content);
    border.setProcessing(true);
    border.setProcessing(false);
    ASSERT_EQ(border.phase(), AnalysingBorder::CompletionPhase::merging);
    // No time has passed since processing ended, so the gap closes in the call itself, while the
    // phase is still merging.
    EXPECT_EQ(border.gapFraction(), 0.0) << "the arcs merge into the ring at once";
    scheduler.advance(0.4);
    ASSERT_EQ(border.phase(), AnalysingBorder::CompletionPhase::glowing) << "the steps keep their times";
    EXPECT_EQ(border.glowOpacity(), 1.0) << "the glow is there at once";
    // The glow starts at 0.4 s and stands for one second. At 0.4 + 0.99 = 1.39 s it is still
    // whole, and 0.02 s later, at 1.41 s, it is gone.
    scheduler.advance(0.99);
    EXPECT_EQ(border.glowOpacity(), 1.0);
    scheduler.advance(0.02);
    EXPECT_EQ(border.glowOpacity(), 0.0) << "and gone at once after its second";
    // The phase ends only at about 1.9 s, as in the animated case, although the glow has already
    // been invisible for half a second.
    scheduler.advance(0.5);
    EXPECT_EQ(border.phase(), AnalysingBorder::CompletionPhase::done);
}

// The accent glow border fades out over 0.4 s when it becomes invisible and back in when it
// becomes visible again; at once under reduced motion.
TEST_F(KitLogic, AccentGlowBorderFadesInAndOut)
{
    constexpr double frame = 1.0 / 60; // fades step at sixty frames a second
    QWidget window;
    window.resize(160, 80);
    // An opaque white ground makes a darkness of 0 mean that nothing is drawn at a point. Black
    // would be 3 * 255 = 765.
    window.setAutoFillBackground(true);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    auto *glow = new AccentGlowBorder(8, &window);
    glow->setGeometry(20, 20, 120, 40);
    window.show();
    // How far from the white beneath a point is: the white shows through where the border fades.
    const auto darkness = [](const QColor &seen) { return (255 - seen.red()) + (255 - seen.green()) + (255 - seen.blue()); };
    // The point of the crisp ring along the inner side of the top and bottom edges where a comet
    // stands brightest.
    const QImage first = renderWidget(window, QStringLiteral("kit-accent-glow-shown"));
    QPoint onRing;
    int shown = 0;
    // The border covers y 20 to 59, so rows 21 and 58 lie one pixel inside its top and bottom
    // edges. The columns from 30 to 129 stay clear of the rounded corners, which reach 8 in from
    // 20 and from 140.
    for (int y : {21, 58}) {
        for (int x = 30; x < 130; ++x) {
            if (darkness(first.pixelColor(x, y)) > shown) {
                shown = darkness(first.pixelColor(x, y));
                onRing = QPoint(x, y);
            }
        }
    }
    // The later limits are fractions of this value, so it has to be clearly above 0 for them to
    // mean anything.
    ASSERT_GT(shown, 60) << "no comet of the border is drawn along its long edges";
    // Draws the window afresh and measures the same point. Comparing with the first picture works
    // as long as the comets stand where they stood in it.
    const auto strength = [&](const QString &name) { return darkness(renderWidget(window, name).pixelColor(onRing)); };

    for (const MotionCase &c : motionCases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the provider is back in its default state before the
        // next case sets its own.
        const auto restore = reducedMotionAs(c.reduced);
        const QString prefix = QStringLiteral("kit-accent-glow-%1-").arg(QLatin1String(c.name));
        glow->setBorderVisible(false);
        if (c.reduced) {
            EXPECT_EQ(strength(prefix + QStringLiteral("hidden")), 0) << "under reduced motion it goes at once";
            glow->setBorderVisible(true);
            EXPECT_EQ(strength(prefix + QStringLiteral("back")), shown) << "and comes back at once";
            continue;
        }
        // The clock has not moved since the call, so a fade that began with a jump would show
        // here.
        EXPECT_EQ(strength(prefix + QStringLiteral("start")), shown) << "the fade starts from the border as it was";
        scheduler.advance(AccentGlowBorder::fadeDuration / 2);
        const int half = strength(prefix + QStringLiteral("half-way"));
        // For a darkness of 100 at full strength, the half-way value must lie above 20 and below
        // 80, which leaves room for an eased curve.
        EXPECT_GT(half, shown / 5) << "half-way through the fade the border is still there";
        EXPECT_LT(half, shown * 4 / 5) << "half-way through the fade the border is faded";
        // Half and half make 0.4 s, and one more frame lets the last step of the fade take place.
        scheduler.advance(AccentGlowBorder::fadeDuration / 2 + frame);
        EXPECT_EQ(strength(prefix + QStringLiteral("hidden")), 0) << "after 0.4 s nothing of the border is left";
        glow->setBorderVisible(true);
        scheduler.advance(AccentGlowBorder::fadeDuration / 2);
        const int coming = strength(prefix + QStringLiteral("coming-back"));
        EXPECT_GT(coming, shown / 5) << "it fades back in";
        EXPECT_LT(coming, shown * 4 / 5) << "it fades back in, not at once";
        scheduler.advance(AccentGlowBorder::fadeDuration / 2 + frame);
        // An exact match with the first picture: the fade ends at full strength and not just near
        // it.
        EXPECT_EQ(strength(prefix + QStringLiteral("back")), shown) << "and is whole again after 0.4 s";
    }
}

// When the recording ends the dot comes back from where its swing was to full opacity on the
// default spring, not at once; under reduced motion at once.
TEST_F(KitLogic, BlinkingDotEasesBackWhenItStops)
{
    const Motion::Spring spring;
    QWidget window;
    window.resize(40, 40);
    auto *dot = new BlinkingDot(Qt::red, &window);
    dot->move(16, 16);
    window.show();
    for (const MotionCase &c : motionCases) {
        SCOPED_TRACE(c.name);
        const auto restore = reducedMotionAs(c.reduced);
        dot->setActive(true);
        // Half a period after the start the swing is at its lowest, 0.3, which makes the way back
        // as long as it can be.
        scheduler.advance(BlinkModifier::halfPeriod);
        if (c.reduced) {
            // The dot is active here and the clock has moved, yet it does not swing.
            EXPECT_EQ(dot->currentOpacity(), 1.0) << "under reduced motion the blink stands whole";
            dot->setActive(false);
            EXPECT_EQ(dot->currentOpacity(), 1.0) << "under reduced motion the dot is whole at once";
            continue;
        }
        ASSERT_NEAR(dot->currentOpacity(), 0.3, 0.01) << "the swing is at its faintest";
        dot->setActive(false);
        // Stopping must not jump: right after the call the opacity is still the one the swing had
        // reached.
        EXPECT_NEAR(dot->currentOpacity(), 0.3, 0.01) << "the way back starts where the swing was";
        // A quarter of the spring's response is early enough to catch the dot between 0.3 and 1.0.
        scheduler.advance(spring.response / 4);
        EXPECT_GT(dot->currentOpacity(), 0.35) << "part-way back";
        EXPECT_LT(dot->currentOpacity(), 0.95) << "part-way back, not at once";
        scheduler.advance(spring.settlingTime() + 0.1);
        // Compared exactly, so the dot must end on 1.0 itself and not on the spring's last
        // approach to it.
        EXPECT_EQ(dot->currentOpacity(), 1.0) << "whole once the spring rests";
        renderWidget(window, QStringLiteral("kit-blinking-dot-rested"));
    }
}

// The views attach to their shared ticker when they come on screen and leave it when they are
// hidden. The count of 2 assumes that no other loading view is on screen during the test.
TEST_F(KitLogic, OneTickPerKindWhileSomethingIsShown)
{
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::loading);
    QWidget host;
    host.resize(200, 100);
    auto *first = new LoadingView({}, std::nullopt, Qt::black, &host);
    auto *second = new LoadingView({}, std::nullopt, Qt::black, &host);
    host.show();
    // Both views were made before the host was shown. Showing the host is what puts them on screen
    // and attaches them.
    EXPECT_EQ(ticker.attachedCount(), 2);
    EXPECT_TRUE(ticker.isRunning());
    int ticks = 0;
    // The slot counts into a local while the ticker lives on after the test, so the connection has
    // to be cut before the end.
    auto connection = QObject::connect(&ticker, &DecorationTicker::tick, [&ticks] { ++ticks; });
    scheduler.advance(1.0);
    // Two views are attached and the ticker still sends 30 ticks in a second, not 60: they share
    // one beat.
    EXPECT_EQ(ticks, 30);
    host.hide();
    EXPECT_EQ(ticker.attachedCount(), 0);
    EXPECT_FALSE(ticker.isRunning());
    QObject::disconnect(connection);
    Q_UNUSED(first);
    Q_UNUSED(second);
}

// Decorations of different kinds that start at different moments still repaint on the same beat:
// a window showing a sweep beside a glow draws one frame for both, not one for each.
TEST_F(KitLogic, DecorationsOfEveryKindTickTogether)
{
    QWidget host;
    host.resize(200, 100);
    auto *first = new QWidget(&host);
    auto *second = new QWidget(&host);
    host.show();
    auto &glow = DecorationTicker::shared(DecorationTicker::Kind::accentGlow);
    auto &sweep = DecorationTicker::shared(DecorationTicker::Kind::buttonBorder);
    QList<double> glowTicks;
    QList<double> sweepTicks;
    auto glowConnection = QObject::connect(&glow, &DecorationTicker::tick, [&] { glowTicks.append(scheduler.now()); });
    auto sweepConnection
            = QObject::connect(&sweep, &DecorationTicker::tick, [&] { sweepTicks.append(scheduler.now()); });
    glow.attach(first);
    // The second kind starts 0.012 s after the first, part-way between two beats. With a beat of
    // its own it would stay 0.012 s behind the glow, and no moment would match.
    scheduler.advance(0.012);
    sweep.attach(second);
    // A hundred steps of 0.003 s make 0.3 s, enough for several ticks.
    for (int step = 0; step < 100; ++step)
        scheduler.advance(0.003);
    // Without any sweep tick the loop below would have nothing to compare and would pass.
    ASSERT_FALSE(sweepTicks.isEmpty());
    // The moments are compared as exact doubles, which works because both lists record the same
    // clock. The check goes one way: the glow started earlier and may have ticks of its own.
    for (double at : sweepTicks)
        EXPECT_TRUE(glowTicks.contains(at)) << at;
    // Sharing a beat does not tie the tickers together: detaching the last widget of one kind
    // stops that kind and leaves the other running.
    sweep.detach(second);
    EXPECT_FALSE(sweep.isRunning());
    EXPECT_TRUE(glow.isRunning());
    glow.detach(first);
    EXPECT_FALSE(glow.isRunning());
    // The lists are locals and the tickers are not, so both connections have to go before the test
    // returns.
    QObject::disconnect(glowConnection);
    QObject::disconnect(sweepConnection);
}

// A tick with nothing it draws on screen is no tick at all: hidden with their window, the
// attached widgets stay attached and the beat stops; shown again, it starts.
TEST_F(KitLogic, ATickerStopsWhileNothingItDrawsIsShown)
{
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::blink);
    QWidget host;
    host.resize(200, 100);
    auto *first = new QWidget(&host);
    auto *second = new QWidget(&host);
    host.show();
    ticker.attach(first);
    ticker.attach(second);
    int ticks = 0;
    auto connection = QObject::connect(&ticker, &DecorationTicker::tick, [&ticks] { ++ticks; });
    scheduler.advance(0.1);
    EXPECT_GT(ticks, 0);
    // One of them still shown: still ticking.
    first->hide();
    // The first widget is hidden and the second still shown, and one shown widget is enough to
    // keep the beat.
    scheduler.advance(0.1);
    EXPECT_TRUE(ticker.isRunning());
    host.hide();
    // One and a half intervals let a tick that was already due come and go, so the stop need not
    // happen in the call to hide() itself.
    scheduler.advance(DecorationTicker::interval * 1.5);
    EXPECT_FALSE(ticker.isRunning());
    // These widgets were attached by hand and remain attached while hidden, unlike the loading
    // views, which leave their ticker by themselves.
    EXPECT_EQ(ticker.attachedCount(), 2);
    const int stopped = ticks;
    // A ticker still running would have sent dozens of ticks in two seconds.
    scheduler.advance(2.0);
    EXPECT_EQ(ticks, stopped);
    host.show();
    // Showing the window is enough to start the beat; nothing is attached again.
    EXPECT_TRUE(ticker.isRunning());
    scheduler.advance(0.1);
    EXPECT_GT(ticks, stopped);
    // The ticker is shared and the widgets are about to be destroyed, so they are taken off by
    // hand, which also shows that detaching the last one stops the beat.
    ticker.detach(first);
    ticker.detach(second);
    EXPECT_FALSE(ticker.isRunning());
    QObject::disconnect(connection);
}

// The glows' frames from the mask's table of angles have the pixels the painter gives a conic
// gradient through the mask, at every angle (at a pixel ratio of 2 within one level).
TEST_F(KitLogic, AGlowsConicFrameHasThePaintersPixels)
{
    // The mask both ways of drawing start from: the whole shape at 0.3, then the band between the
    // outlines at full strength. The inner outline is inset by 3 and its radius is 8 - 3 = 5, so
    // the band is equally wide all round. Having half-transparent pixels as well as solid ones
    // tests the strength of the mask, not just its shape.
    const auto ring = [](QPainter &mask) {
        QPainterPath outer;
        outer.addRoundedRect(QRectF(0, 0, 80, 28), 8, 8);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(3, 3, 74, 22), 5, 5);
        mask.setOpacity(0.3);
        mask.fillPath(outer, Qt::white);
        mask.setOpacity(1.0);
        mask.fillPath(outer.subtracted(inner), Qt::white);
    };
    // What the painter gives: the gradient over the whole image, kept where the ring's mask is.
    const auto painted = [&](const QSize &pixels, qreal ratio, const QConicalGradient &gradient) {
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, so it is cleared before anything is blended onto
        // it.
        mask.fill(Qt::transparent);
        {
            // The block ends this painter before the finished mask is read further down.
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            ring(painter);
        }
        QImage frame(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter goes on using the 80 by 28 coordinates while filling,
        // for a ratio of 2, an image of 160 by 56 pixels.
        frame.setDevicePixelRatio(ratio);
        QPainter painter(&frame);
        // The frame was not cleared, so the gradient has to replace its contents; the default mode
        // would blend with undefined pixels where a colour is transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, 80, 28), gradient);
        // Keeps the gradient already in the frame and scales it by the mask's alpha: gone outside
        // the shape, weakened inside it and whole on the band.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
        return frame;
    };
    for (const qreal ratio : {1.0, 2.0}) {
        GlowMask viaTable;
        const QSize pixels = (QSizeF(80, 28) * ratio).toSize();
        // Prepared once for each ratio and then used for all the angles, which shows that a frame
        // does not spoil the table for the next.
        viaTable.prepare(pixels, ratio, false, ring);
        // 0 and 359.9 lie on either side of the point where the turn closes; the others include
        // fractions of a degree.
        for (const double angle : {0.0, 37.5, 123.25, 270.0, 359.9}) {
            QConicalGradient gradient(QPointF(40, 14), angle);
            gradient.setStops(AccentGlowBorder::accentStops(QColor(59, 130, 245)));
            const QImage expected = painted(pixels, ratio, gradient);
            // copy() gives the picture pixels of its own, whatever the mask does with its buffer
            // afterwards.
            const QImage actual = viaTable.conicFrame(gradient).copy();
            // The loops take their limits from the expected image, so a smaller actual one would
            // be read outside its bounds.
            ASSERT_EQ(actual.size(), expected.size());
            int differing = 0;
            int largest = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = expected.pixel(x, y);
                    const QRgb b = actual.pixel(x, y);
                    // A pixel's difference is that of its worst channel: (10, 20, 30, 255) against
                    // (10, 22, 29, 255) counts as 2, and as one differing pixel.
                    const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    differing += difference > 0 ? 1 : 0;
                    largest = std::max(largest, difference);
                }
            }
            // Scaled, the painter works each pixel's place out its own way, and a pixel at the edge
            // of a colour entry may take its neighbour's: one level at most.
            if (ratio == 1.0) {
                EXPECT_EQ(differing, 0) << "angle " << angle << ", largest " << largest;
            }
            EXPECT_LE(largest, 1) << "ratio " << ratio << ", angle " << angle << ", " << differing << " differ";
        }
    }
}

// The table holds all eight combinations. Being collapsed matters only to a row that is neither
// hovered nor selected, 0.55 instead of 0.65. Hovering brightens an unselected row to 0.8 but dims
// a selected one from 1.0 to 0.85.
TEST_F(KitLogic, SidebarRowsDimUnlessSelectedOrHovered)
{
    struct Case
    {
        bool hovered, selected, collapsed;
        double opacity;
    };
    const Case cases[] = {{false, false, false, 0.65}, {false, false, true, 0.55}, {false, true, false, 1.0},
                          {false, true, true, 1.0},    {true, false, false, 0.8},  {true, false, true, 0.8},
                          {true, true, false, 0.85},   {true, true, true, 0.85}};
    for (const Case &c : cases)
        EXPECT_EQ(SidebarList::dimmingOpacity(c.hovered, c.selected, c.collapsed), c.opacity)
            << c.hovered << c.selected << c.collapsed;
}

// A click on a sidebar row bounces its symbol: drawn larger half-way through the effect, at its
// own size again once it has played; never under reduced motion.
TEST_F(KitLogic, ASidebarRowsClickBouncesItsSymbol)
{
    SidebarList::SelectableItem row(
            {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape")});
    row.resize(220, 32);
    row.show();
    auto *item = row.findChild<SidebarList::Item *>();
    ASSERT_TRUE(item);
    // Counts the pixels in and around the symbol that no longer have the magenta ground of the
    // rendered picture. The area is 4 pixels larger on each side, so a symbol drawn larger than
    // its own rectangle gives a higher count.
    const auto iconPixels = [&] {
        const QImage image = renderedImage(*item);
        const QRect icon = item->iconRect().toAlignedRect().adjusted(-4, -4, 4, 4);
        int inked = 0;
        for (int y = std::max(0, icon.top()); y <= std::min(image.height() - 1, icon.bottom()); ++y)
            for (int x = std::max(0, icon.left()); x <= icon.right(); ++x)
                inked += image.pixelColor(x, y) != QColor(Qt::magenta) ? 1 : 0;
        return inked;
    };
    const int atRest = iconPixels();
    // With an empty area, the equalities further down would hold without any symbol being there.
    ASSERT_GT(atRest, 0) << "no symbol drawn";
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        SymbolTapEffect::setReduceMotion(reduced);
        // The flag is static, so it is put back after each round and does not reach other tests.
        const auto restore = qScopeGuard([] { SymbolTapEffect::setReduceMotion(false); });
        row.click();
        // Half-way through is where the symbol is expected to be larger than at rest.
        scheduler.advance(SymbolTapEffect::duration / 2);
        const int midway = iconPixels();
        renderWidget(*item,
                     reduced ? QStringLiteral("sidebar-row-bounce-reduced") : QStringLiteral("sidebar-row-bounce"));
        if (reduced)
            EXPECT_EQ(midway, atRest) << "the symbol bounced under reduced motion";
        else
            EXPECT_GT(midway, atRest) << "half-way through the bounce the symbol is no larger";
        // Brings the time since the click to one and a half durations, well past the end of the
        // bounce.
        scheduler.advance(SymbolTapEffect::duration);
        EXPECT_EQ(iconPixels(), atRest) << "the symbol did not come back to its size";
    }
}

// One counter of actions and one of shakes run through the whole test, so each expected number
// includes the clicks before it. The final 4 is one click on the primary button and three on the
// hover button.
TEST_F(KitLogic, ButtonsClickByTheirDisabledBindingReadAtClickTime)
{
    int actions = 0;
    int shakes = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(shakeWindowNotification, nullptr, nullptr,
                                                                        [&shakes](const Notification &) { ++shakes; });
    bool disabled = false;
    // The condition is a function that reads the local when it is called. Changing the variable is
    // therefore enough, and the button need not be told.
    PrimaryButton primary({.title = QStringLiteral("Go"), .disabled = [&] { return disabled; },
                           .onAction = [&] { ++actions; }, .backgroundColor = Qt::blue});
    primary.click();
    EXPECT_EQ(actions, 1);
    disabled = true; // the owner flips it: the next click follows
    primary.click();
    EXPECT_EQ(actions, 1);
    // Without shakeWhenDisabled a click on a disabled button does nothing at all.
    EXPECT_EQ(shakes, 0);
    PrimaryButton shaking({.disabled = [&] { return disabled; }, .onAction = [&] { ++actions; }, .shakeWhenDisabled = true});
    shaking.click();
    // The disabled click shakes the window in place of running the action. The count is read
    // straight after click(), so the notification is delivered within it.
    EXPECT_EQ(shakes, 1);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(primary.isEnabled()) << "never the platform's disabled state";
    // Fill by state; disabled wins over hovered.
    const auto [top, bottom] = PrimaryButton::fillColors(Qt::blue, true, true);
    EXPECT_NEAR(top.alphaF(), 0.3, 0.01);
    EXPECT_NEAR(bottom.alphaF(), 0.2, 0.01);
    EXPECT_EQ(PrimaryButton::titleOpacity(true, true), 0.5);
    EXPECT_EQ(PrimaryButton::shadowOpacity(true), 0.5);
    EXPECT_EQ(PrimaryButton::borderGradientEnds(0), std::make_pair(-0.5, 0.5));
    // The two ends stay 1.0 apart. From 0 to 3 they move by 2.0, which takes the gradient from
    // half before the button's start to beyond its end, and at 6 they are back where they began.
    EXPECT_EQ(PrimaryButton::borderGradientEnds(3), std::make_pair(1.5, 2.5));
    EXPECT_EQ(PrimaryButton::borderGradientEnds(6), std::make_pair(-0.5, 0.5));
    // Empty button: as wide as twice the padding, as high as twice the vertical padding.
    PrimaryButton empty({.style = PrimaryButton::Style::small});
    // 20 by 16 is twice a padding of 10 and twice a vertical padding of 8.
    EXPECT_EQ(empty.sizeHint(), QSize(20, 16));

    int beeps = 0;
    // The handler is static and refers to a local counter, so it has to be taken away again before
    // the test ends.
    SecondaryButton::setBeepHandler([&beeps] { ++beeps; });
    bool loading = true;
    SecondaryButton secondary({.title = QStringLiteral("Later"), .showLoader = [&] { return loading; },
                               .disabled = [] { return true; }, .onAction = [&] { ++actions; }, .dimOnHover = true});
    // The button is both loading and disabled here. Loading comes first: the click is swallowed,
    // without the beep that a disabled button gives.
    secondary.click();
    EXPECT_EQ(beeps, 0);
    loading = false;
    // Now only the disabled state is left, and the click beeps and shakes the window, taking the
    // count of shakes from 1 to 2, without running the action.
    secondary.click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shakes, 2);
    EXPECT_EQ(actions, 1);
    SecondaryButton noAction({.title = QStringLiteral("x"), .dimOnHover = true});
    noAction.setHovering(true);
    EXPECT_FALSE(noAction.isHovering()) << "no hover look without an action";
    EXPECT_EQ(SecondaryButton::minimumLabelWidth({}, SecondaryButton::Style::regular), 20);
    EXPECT_EQ(SecondaryButton::minimumLabelWidth(QStringLiteral("a"), SecondaryButton::Style::small), 68);
    SecondaryButton::setBeepHandler({});

    // Hover tint: 0.8 hovered (inverted: at rest), a quarter while disabled.
    EXPECT_EQ(HoverButton::tintOpacity(false, false, false), 1.0);
    EXPECT_EQ(HoverButton::tintOpacity(true, false, false), 0.8);
    EXPECT_EQ(HoverButton::tintOpacity(false, true, false), 0.8);
    // 0.8 for hovering times a quarter for being disabled makes 0.2.
    EXPECT_EQ(HoverButton::tintOpacity(true, false, true), 0.8 * 0.25);
    HoverButton hover({.color = Qt::black, .tapEffect = SymbolTapEffect::TapEffect::bounce, .action = [&] { ++actions; },
                       .symbol = QStringLiteral("xmark")});
    hover.click();
    hover.click();
    // Both clicks are counted, although the second comes while the first bounce is still playing.
    EXPECT_EQ(hover.tapTick(), 2);
    EXPECT_TRUE(hover.effect()->isPlaying());
    // The effect is timed by the clock, so one second later it is over without any event being
    // processed.
    clock.advance(1);
    EXPECT_FALSE(hover.effect()->isPlaying());
    SymbolTapEffect::setReduceMotion(true);
    // Reduced motion takes away the animation alone: the click is still counted and its action
    // still runs.
    hover.click();
    EXPECT_EQ(hover.tapTick(), 3);
    EXPECT_FALSE(hover.effect()->isPlaying()) << "no animation with reduced motion";
    // Static like the beep handler, so it is switched back for the tests that follow.
    SymbolTapEffect::setReduceMotion(false);
    hover.setDisabled(true);
    // A disabled button ignores the click altogether: neither the tap count nor the number of
    // actions grows.
    hover.click();
    EXPECT_EQ(hover.tapTick(), 3);
    EXPECT_EQ(actions, 4);
}

namespace {

// An endless decoration on screen, set going, and the widget whose drawing shows it.
struct EndlessLoop
{
    const char *name;
    // Makes the decoration as a child of the host, which then owns it, and returns the widget
    // whose pictures and paint events are to be watched.
    std::function<QWidget *(QWidget &host)> make;
    // Whether it moves only in an active window (it rests in the background).
    bool needsActiveWindow = false;
};

} // namespace

// Under reduced motion every endless loop stands still: one steady frame, and no repaints asked for
// while it stands; with motion back it moves again.
TEST_F(KitLogic, EndlessLoopsStandStillUnderReducedMotion)
{
    // Each entry also sets its decoration going where it does not start by itself, since one at
    // rest would fail the first check, that the picture changes.
    const QList<EndlessLoop> loops{
            {"loading dots", [](QWidget &host) { return new LoadingView({}, std::nullopt, Qt::black, &host); }},
            {"analysing border arcs",
             [](QWidget &host) {
                 auto *content = new QWidget(&host);
                 content->setGeometry(20, 20, 120, 60);
                 auto *border = new AnalysingBorder({}, content);
                 // An idle border has no moving arcs, so it has to be told that processing is
                 // under way.
                 border->setProcessing(true);
                 return static_cast<QWidget *>(border);
             }},
            {"blinking dot",
             [](QWidget &host) {
                 auto *dot = new BlinkingDot(Qt::red, &host);
                 dot->setActive(true);
                 return static_cast<QWidget *>(dot);
             }},
            {"primary button border sweep",
             [](QWidget &host) {
                 PrimaryButton::Options options;
                 options.title = QStringLiteral("Continue");
                 options.backgroundColor = Qt::darkBlue;
                 options.gradientBorderColours = {Qt::red, Qt::yellow, Qt::green};
                 auto *button = new PrimaryButton(options, &host);
                 // Rendered without its shadow, whose cached picture of the button would hide the sweep.
                 if (button->graphicsEffect())
                     button->graphicsEffect()->setEnabled(false);
                 return static_cast<QWidget *>(button);
             }},
            {"accent glow border",
             [](QWidget &host) {
                 auto *glow = new AccentGlowBorder(8, &host);
                 glow->setBorderVisible(true);
                 return static_cast<QWidget *>(glow);
             },
             true},
            {"spinner",
             [](QWidget &host) {
                 auto *spinner = new SpinningIndicator(&host);
                 spinner->startAnimation();
                 return static_cast<QWidget *>(spinner);
             }},
            {"detail busy indicator",
             [](QWidget &host) { return static_cast<QWidget *>(new RecordingDetail::BusyIndicator(16, &host)); }},
            {"busy chip",
             [](QWidget &host) {
                 auto *chip = new RecordingDetail::ChipButton({}, QStringLiteral("Reanalysing"),
                                                              RecordingDetail::ChipButton::Style{}, &host);
                 chip->setContent({}, QStringLiteral("Reanalysing"), true);
                 return static_cast<QWidget *>(chip);
             }},
            {"island thinking dots",
             [](QWidget &host) { return static_cast<QWidget *>(new NotchThinkingDots(&host)); }},
            {"toast turning icon",
             [](QWidget &host) {
                 auto *icon = new ui::ToastIcon(&host);
                 icon->setStyle(ui::Toast::Style::animate);
                 return static_cast<QWidget *>(icon);
             }},
            {"integration row spinner",
             [](QWidget &host) { return static_cast<QWidget *>(new Integrations::SmallSpinner(&host)); }},
            {"loading line sweep",
             [](QWidget &host) {
                 auto *line = new LineLoadingIndicator(&host);
                 line->startAnimating();
                 return static_cast<QWidget *>(line);
             }},
    };
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    bool reduced = false;
    // The provider reads the local by reference, so changing the variable is all it takes to
    // switch reduced motion while a loop is running.
    WindowAdditions::setReducedMotionProvider([&reduced] { return reduced; });
    for (const EndlessLoop &loop : loops) {
        SCOPED_TRACE(loop.name);
        reduced = false;
        // A new host for each loop: it is destroyed with its decoration at the end of the round,
        // so the loops do not disturb one another.
        QWidget host;
        host.resize(160, 100);
        QWidget *widget = loop.make(host);
        // Those that do not place themselves fill the host (a dot keeps its fixed size).
        if (!qobject_cast<AnalysingBorder *>(widget))
            widget->setGeometry(QRect(QPoint(), widget->minimumSize() == widget->maximumSize() ? widget->minimumSize() : QSize(160, 100)));
        host.show();
        if (loop.needsActiveWindow) {
            host.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }, 5000)) << "the window becomes active";
            if (auto *resting = qobject_cast<RestingDecoration *>(widget))
                resting->arm();
        }
        // Declared after the host and so destroyed before it; Qt takes a destroyed object off the
        // widgets it was filtering.
        PaintCounter counter;
        widget->installEventFilter(&counter);
        // Moving the clock makes a loop ask for a repaint, but update() only queues the paint
        // event. Without the pass of events the counter would stay at 0 and a moving loop would
        // look as if it stood still.
        const auto settle = [&](double seconds) {
            scheduler.advance(seconds);
            QCoreApplication::processEvents();
        };
        settle(0.3);
        const QImage moving = renderedImage(*widget);
        // The time between the two pictures must not be a whole number of a loop's periods, or a
        // moving loop would look the same in both.
        settle(0.37);
        EXPECT_NE(renderedImage(*widget), moving) << "without reduced motion the loop moves";

        reduced = true;
        settle(0.1); // into its steady frame
        const QImage still = renderWidget(*widget, QStringLiteral("kit-still-%1").arg(QString::fromLatin1(loop.name).replace(u' ', u'-')));
        // Cleared after the steady picture is taken, as drawing a widget into an image sends it
        // paint events too.
        counter.paints = 0;
        // Half a second: short enough for the button's sweep to come back on the button.
        for (int step = 0; step < 10; ++step)
            settle(0.05);
        EXPECT_EQ(counter.paints, 0) << "a loop standing still asks for no frames";
        // Half a second on, the picture must equal the steady one pixel for pixel, so a change
        // that came without a paint event is found as well.
        EXPECT_EQ(renderedImage(*widget), still) << "a loop standing still draws the same frame";

        reduced = false;
        settle(0.2);
        const QImage again = renderedImage(*widget);
        EXPECT_GT(counter.paints, 0) << "with motion back the loop repaints";
        // The same gap as at the start, now to show that the loop really moves on and did not just
        // repaint its steady frame.
        settle(0.37);
        EXPECT_NE(renderedImage(*widget), again) << "with motion back the loop moves again";
    }
}
