// The onboarding film's copilot capsule, its panes, the template picker, the export menu and the
// surfaces as values at the film's moments (JourneyFilmTests renders the stage at the same scenes).
#include "Murvane/Onboarding/JourneyCopilotCapsule.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmData.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"
#include "Murvane/Onboarding/JourneySurfaces.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace murvane;
namespace film = murvane::JourneyFilm;

// Later tests index into these records, so the counts act as their preconditions: rows 5 and 4 are
// the last note and the last prep item, and picker index 18 is the row chosen at 26.1.
TEST(JourneyFilmLayers, FilmDataRecords)
{
    EXPECT_EQ(film::exportIntegrationCount(), 15);
    EXPECT_EQ(film::furtherIntegrations(int(film::destinations().size())), 3);
    // The result is clamped at zero: 15 integrations against 40 destinations must not give -25.
    EXPECT_EQ(film::furtherIntegrations(40), 0) << "more destinations than integrations";
    EXPECT_EQ(film::builtinTemplateCount(), 21);
    // ASSERT rather than EXPECT, because the next line reads index 18 and would run past a shorter
    // list.
    ASSERT_EQ(film::pickerRows().size(), 19);
    EXPECT_EQ(film::pickerRows()[18].name, QStringLiteral("Troubleshooting"));
    EXPECT_EQ(film::liveNotes().size(), 6);
    EXPECT_EQ(film::prepItems().size(), 5);
    EXPECT_TRUE(film::liveNotes()[3].text.contains(QChar(0x2014)));
    // The counter doubles as the index the next connected entry must have. With entries 0, 1 and 3
    // connected, the check at i = 3 would compare 3 with 2 and fail. Together with the total of 4
    // this fixes the connected rows at 0 to 3, the ones the export menu test ticks.
    int connected = 0;
    for (int i = 0; i < film::destinations().size(); ++i) {
        if (film::destinations()[i].connected) {
            EXPECT_EQ(i, connected) << "the connected destinations lead the list";
            ++connected;
        }
    }
    EXPECT_EQ(connected, 4);
    const QList<film::CapsuleTab> &tabs = film::capsuleTabs();
    ASSERT_EQ(tabs.size(), 3);
    // The first tab has a negative count, while the other two must agree with the six notes and
    // five prep items checked above. Adding a note or a prep item means changing its tab count
    // too.
    EXPECT_LT(tabs[0].count, 0);
    EXPECT_EQ(tabs[1].count, 6);
    EXPECT_EQ(tabs[2].count, 5);
    EXPECT_EQ(film::copilotQuestion().size(), 44);
}

TEST(JourneyFilmLayers, CapsuleGeometryAlongItsTimeline)
{
    // The samples at 10.0 and 18.15 sit halfway through opening and closing, so each size is the
    // mean of its ends: width (125 + 640) / 2 = 382.5, height (48 + 460) / 2 = 254, centre y (346
    // + 280) / 2 = 313, radius (24 + 22) / 2 = 23.
    const struct
    {
        double t, opacity, width, height, x, y, radius;
    } cases[] = {
            {3.0, 0, 125, 48, 700, 346, 24},      {3.7, 0.5, 125, 48, -1, 346, 24},   {4.4, 1, 125, 48, 494, 346, 24},
            {5.45, 1, 210.5, 48, 494, 346, 24},   {10.0, 1, 382.5, 254, 494, 313, 23}, {10.4, 1, 640, 460, 494, 280, 22},
            {17.9, 1, 640, 460, 494, 280, 22},    {18.15, 0.7, 382.5, 254, 494, 313, 23},
    };
    for (const auto &c : cases) {
        const film::CapsuleState s = film::copilotCapsule(c.t);
        EXPECT_NEAR(s.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(s.width, c.width, 1e-9) << c.t;
        EXPECT_NEAR(s.height, c.height, 1e-9) << c.t;
        // A negative x in the table means the centre is still travelling at that moment and is not
        // compared.
        if (c.x >= 0) {
            EXPECT_NEAR(s.centreX, c.x, 1e-9) << c.t;
        }
        EXPECT_NEAR(s.centreY, c.y, 1e-9) << c.t;
        EXPECT_NEAR(s.cornerRadius, c.radius, 1e-9) << c.t;
    }
    // The widening seen at 5.45 has been undone before the capsule opens. At 9.7 about 0.0078 of
    // the opening is done, so width is 125 + 515 * 0.0078 = 129 and height is 48 + 412 * 0.0078 =
    // 51.2.
    const film::CapsuleState narrowing = film::copilotCapsule(9.7);
    EXPECT_NEAR(narrowing.width, 129, 0.1);
    EXPECT_NEAR(narrowing.height, 51.2, 0.05);
    EXPECT_TRUE(film::copilotCapsule(5.45).showsControls);
    EXPECT_FALSE(film::copilotCapsule(5.2).showsControls);
    EXPECT_FALSE(film::copilotCapsule(9.61).showsBody);
    EXPECT_TRUE(film::copilotCapsule(9.62).showsBody);
    // Expand is the plain fraction of the opening, before easing: 0.02 s into a 0.8 s window that
    // starts at 9.6 gives 0.025. The body appears between 0.0125 and this value.
    EXPECT_NEAR(film::copilotCapsule(9.62).expand, 0.025, 1e-9);
    // The header's icon and pin follow the expand window both ways.
    EXPECT_FALSE(film::copilotCapsule(9.92).showsPin);
    // On the way in, the pin appears just past an expand of 0.4 and the speech bubble just past
    // 0.5. Closing runs faster, and the bubble is already hidden at its halfway point, 18.15.
    EXPECT_TRUE(film::copilotCapsule(9.93).showsPin);
    EXPECT_FALSE(film::copilotCapsule(10.0).showsSpeechBubble);
    EXPECT_TRUE(film::copilotCapsule(10.01).showsSpeechBubble);
    EXPECT_FALSE(film::copilotCapsule(18.15).showsSpeechBubble);
    EXPECT_FALSE(film::copilotCapsule(18.2).showsPin);
    EXPECT_FALSE(film::copilotCapsule(18.39).showsControls);
    EXPECT_DOUBLE_EQ(film::copilotCapsule(18.6).opacity, 0);
    // Reduce motion changes nothing: the layer takes no such input.
}

TEST(JourneyFilmLayers, CapsuleTimerComposerAndTabs)
{
    // The timer shows whole seconds counted from 3.6: at 4.61, 1.01 s have passed, which reads
    // 00:01. It stops at 00:14, so at 25 it does not read 00:21.
    const struct
    {
        double t;
        const char *timer;
    } timers[] = {{3.0, "00:00"}, {3.6, "00:00"}, {4.61, "00:01"}, {17.6, "00:14"}, {18.5, "00:14"}, {25, "00:14"}};
    for (const auto &c : timers)
        EXPECT_EQ(film::copilotCapsule(c.t).timerText, QLatin1String(c.timer)) << c.t;

    const QString question = film::copilotQuestion();
    // At 11.0 half of the question is typed, 22 of its 44 characters. The field is full by 11.5,
    // holds through the press of the send button, and is empty again at 12.0.
    const struct
    {
        double t;
        QString typed;
    } typing[] = {{10.4, {}}, {11.0, QStringLiteral("What did we decide abo")}, {11.5, question}, {11.9, question}, {12.0, {}}, {13, {}}};
    for (const auto &c : typing) {
        const film::CapsuleState s = film::copilotCapsule(c.t);
        // An empty initialiser in the table makes a null QString, which Qt compares equal to any
        // empty string.
        EXPECT_EQ(s.typedQuestion, c.typed) << c.t;
        EXPECT_EQ(s.chipOpacity, c.typed.isEmpty() ? 1 : 0) << c.t;
        // The caret is compared by visibility alone, so its strength may vary while text is
        // present. It must be gone whenever the field is empty, the same moments at which the
        // chips are fully opaque.
        EXPECT_EQ(s.caretOpacity > 0, !c.typed.isEmpty()) << c.t;
    }
    EXPECT_EQ(film::copilotCapsule(12.0).hintKey, QStringLiteral("copilot.tab.ask_ai.hint"));

    // Scale and brightness share one press amount p, as 1 - 0.16p and -0.08p. Half pressed gives
    // 0.92 and -0.04, both going down at 11.66 and coming back at 11.875; the full press is held
    // from 11.72 to 11.8.
    const struct
    {
        double t, scale, brightness;
    } sends[] = {{11.66, 0.92, -0.04}, {11.72, 0.84, -0.08}, {11.8, 0.84, -0.08}, {11.875, 0.92, -0.04}, {11.95, 1, 0}};
    for (const auto &c : sends) {
        EXPECT_NEAR(film::copilotCapsule(c.t).sendScale, c.scale, 1e-9) << c.t;
        EXPECT_NEAR(film::copilotCapsule(c.t).sendBrightness, c.brightness, 1e-9) << c.t;
    }

    // Tab index, pane and hint must switch at the same instant, and the switch time itself belongs
    // to the new tab. Samples 0.01 s earlier pin the old one.
    const struct
    {
        double t;
        int tab;
        film::CapsulePane pane;
        const char *hint;
    } tabs[] = {{14.19, 0, film::CapsulePane::askAI, "copilot.tab.ask_ai.hint"},
                {14.2, 1, film::CapsulePane::notes, "copilot.tab.notes.hint"},
                {16.29, 1, film::CapsulePane::notes, "copilot.tab.notes.hint"},
                {16.3, 2, film::CapsulePane::prep, "copilot.tab.prep.hint"}};
    for (const auto &c : tabs) {
        EXPECT_EQ(film::copilotCapsule(c.t).selectedTab, c.tab) << c.t;
        EXPECT_EQ(film::capsulePane(c.t), c.pane) << c.t;
        EXPECT_EQ(film::copilotCapsule(c.t).hintKey, QLatin1String(c.hint)) << c.t;
    }
}

TEST(JourneyFilmLayers, AskPaneRowsAndThinkingDots)
{
    // The caller supplies the answer's laid-out height, and the pane scales it while opening. 48
    // makes the halfway value easy to check: 48 * 7 / 8 = 42.
    const double measured = 48;
    // Opacities run linearly, while drops and heights ease out as 1 - (1 - p)^3. At 12.0 the
    // question is at p = 0.75, leaving a drop of 14 * 0.25^3, and the thinking row is at p = 0.5,
    // giving 22 * 0.875 = 19.25. The thinking row has collapsed by 12.9, before the answer opens.
    const struct
    {
        double t, questionOpacity, questionDrop, thinkingOpacity, thinkingHeight, answerOpacity, answerHeight;
    } cases[] = {
            {11.8, 0, 14, 0, 0, 0, 0},
            {11.95, 0.5, 1.75, 0.25, 22 * (1 - 0.75 * 0.75 * 0.75), 0, 0},
            {12.0, 0.75, 14 * 0.25 * 0.25 * 0.25, 0.5, 19.25, 0, 0},
            {12.4, 1, 0, 1, 22, 0, 0},
            {12.9, 1, 0, 0, 0, 0, 0},
            {13.1, 1, 0, 0, 0, 0.5, measured * 7 / 8},
            {13.3, 1, 0, 0, 0, 1, measured},
    };
    for (const auto &c : cases) {
        const film::AskPaneState s = film::askPane(c.t, measured);
        EXPECT_NEAR(s.questionOpacity, c.questionOpacity, 1e-9) << c.t;
        EXPECT_NEAR(s.questionDrop, c.questionDrop, 1e-9) << c.t;
        EXPECT_NEAR(s.thinkingOpacity, c.thinkingOpacity, 1e-9) << c.t;
        EXPECT_NEAR(s.thinkingHeight, c.thinkingHeight, 1e-9) << c.t;
        EXPECT_NEAR(s.answerOpacity, c.answerOpacity, 1e-9) << c.t;
        EXPECT_NEAR(s.answerHeight, c.answerHeight, 1e-9) << c.t;
    }
    EXPECT_DOUBLE_EQ(film::askPane(14.0, 0).answerHeight, 0) << "an unmeasured answer stays collapsed";
    // The uneven step samples the dots at many phases, including times when the thinking row is
    // hidden. The 1e-12 allows for rounding at the two limits.
    for (double t = 0; t < 20; t += 0.013) {
        for (double dot : film::thinkingDots(t)) {
            EXPECT_GE(dot, 0.35 - 1e-12);
            EXPECT_LE(dot, 1 + 1e-12);
        }
    }
}

TEST(JourneyFilmLayers, NoteAndPrepRowsEnterInTurn)
{
    EXPECT_DOUBLE_EQ(film::noteRow(14.2, 0).opacity, 0);
    EXPECT_NEAR(film::noteRow(14.45, 0).opacity, 0.5, 1e-9);
    EXPECT_NEAR(film::noteRow(14.45, 0).offsetX, -1, 1e-9);
    // The second row has begun before the first has finished, so the delay between rows is shorter
    // than one fade.
    EXPECT_NEAR(film::noteRow(14.45, 1).opacity, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(film::noteRow(15.2, 5).opacity, 1);
    EXPECT_DOUBLE_EQ(film::noteRow(15.2, 5).offsetX, 0);
    // The prep tab opens at 16.3, and every row must still be invisible then, or it would flash
    // before its turn.
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(film::prepRow(16.3, i).opacity, 0) << i;
    EXPECT_DOUBLE_EQ(film::prepRow(16.7, 0).opacity, 1);
    EXPECT_DOUBLE_EQ(film::prepRow(16.7, 0).offsetX, 0);
    // The last prep row is still fading at 17.1 and complete at 17.18, which leaves it time to be
    // read before the capsule starts closing after 17.9.
    EXPECT_LT(film::prepRow(17.1, 4).opacity, 1);
    EXPECT_DOUBLE_EQ(film::prepRow(17.18, 4).opacity, 1);
}

TEST(JourneyFilmLayers, TemplatePicker)
{
    // The list finishes scrolling to 696 before the selection jumps from 0 to 18 at 26.1. Scroll
    // and selection keep their values while the picker slides out, so it does not snap back to the
    // top as it fades.
    const struct
    {
        double t, opacity, offsetX, scroll;
        int selected;
    } cases[] = {{23.3, 0, 22, 0, 0},     {23.8, 1, 0, 0, 0},   {24.39, 1, 0, 0, 0}, {25.8, 1, 0, 696, 0},
                 {26.09, 1, 0, 696, 0},   {26.1, 1, 0, 696, 18}, {29.5, 0, 22, 696, 18}};
    for (const auto &c : cases) {
        const film::PickerState s = film::templatePicker(c.t);
        EXPECT_NEAR(s.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(s.offsetX, c.offsetX, 1e-9) << c.t;
        EXPECT_NEAR(s.scroll, c.scroll, 1e-9) << c.t;
        EXPECT_EQ(s.selected, c.selected) << c.t;
    }
    // A shape whose name no row carries selects the first row; before every shape the first shape holds.
    QList<film::TemplateShape> shapes = film::templateShapes();
    // This edits a local copy of the list. The second shape is the one in force at 27, so renaming
    // it reaches the lookup that finds no row.
    shapes[1].name = QStringLiteral("Nowhere");
    EXPECT_EQ(film::pickerSelection(27, shapes, film::pickerRows()), 0);
    EXPECT_EQ(film::pickerSelection(0, film::templateShapes(), film::pickerRows()), 0);
    // With no shapes at all the selection still falls back to the first row instead of reading
    // from an empty list.
    EXPECT_EQ(film::pickerSelection(27, {}, film::pickerRows()), 0);
}

TEST(JourneyFilmLayers, ExportMenuTicksTheConnectedDestinations)
{
    EXPECT_DOUBLE_EQ(film::exportMenu(31.5).opacity, 0);
    EXPECT_NEAR(film::exportMenu(31.5).scale, 0.96, 1e-9);
    EXPECT_DOUBLE_EQ(film::exportMenu(32.5).opacity, 1);
    EXPECT_NEAR(film::exportMenu(32.5).scale, 1, 1e-9);

    // At 31.607 the tick has run 0.007 s of 0.4 s, a fraction of 0.0175. That is too early for the
    // check, and the tint is held at zero with it.
    const film::DestinationState early = film::destinationRow(31.607, 0, true);
    EXPECT_FALSE(early.showsCheck);
    EXPECT_DOUBLE_EQ(early.tintOpacity, 0);
    // At 31.62 the fraction is 0.02 / 0.4 = 0.05, enough to show the check. The tint is 0.06 *
    // 0.05 = 0.003, and the check's size follows the back easing instead of growing linearly.
    const film::DestinationState notion = film::destinationRow(31.62, 0, true);
    EXPECT_NEAR(notion.tick, 0.05, 1e-9);
    EXPECT_TRUE(notion.showsCheck);
    EXPECT_NEAR(notion.tintOpacity, 0.003, 1e-9);
    EXPECT_NEAR(notion.checkScale, film::back(0.05), 1e-9);
    // Each connected row starts 0.34 s after the one above and takes 0.4 s, so neighbours overlap
    // by 0.06 s: row 2 starts at 32.28, while row 1 ends at 32.34.
    const struct
    {
        int index;
        double from, to;
    } ticks[] = {{1, 31.94, 32.34}, {2, 32.28, 32.68}, {3, 32.62, 33.02}};
    for (const auto &c : ticks) {
        EXPECT_DOUBLE_EQ(film::destinationRow(c.from, c.index, true).tick, 0) << c.index;
        EXPECT_DOUBLE_EQ(film::destinationRow(c.to, c.index, true).tick, 1) << c.index;
    }
    // Unconnected rows are swept across the whole menu scene, since a check or tint at any moment
    // would show them as connected.
    for (double t = 30; t < 36; t += 0.05) {
        for (int i = 4; i < 12; ++i) {
            EXPECT_FALSE(film::destinationRow(t, i, false).showsCheck);
            EXPECT_DOUBLE_EQ(film::destinationRow(t, i, false).tintOpacity, 0);
        }
    }
}

TEST(JourneyFilmLayers, SurfacesRiseIntoPlace)
{
    EXPECT_DOUBLE_EQ(film::surfacesOpacity(35.5), 0);
    EXPECT_DOUBLE_EQ(film::surfacesOpacity(39.19), 1);
    // The surfaces leave on a cut, not a fade: full opacity at 39.19, none at 39.2.
    EXPECT_DOUBLE_EQ(film::surfacesOpacity(39.2), 0);
    const QList<film::Surface> &list = film::surfaces();
    for (const film::Surface &surface : list) {
        const film::SurfaceState before = film::surfaceState(surface, surface.appearAt - 0.1);
        EXPECT_DOUBLE_EQ(before.opacity, 0) << surface.name.toStdString();
        EXPECT_DOUBLE_EQ(before.lift, 26);
        EXPECT_NEAR(before.scale, surface.scale * (0.9 + 0.1 * film::back(0)), 1e-9);
        // The back easing does not start at zero: back(0) is about 0.11, so a surface waits at 0.9
        // + 0.011 = 0.911 of its final scale rather than 0.9.
        EXPECT_NEAR(before.scale / surface.scale, 0.911, 1e-3);
        // By 38 every surface has arrived. Its centre is then its own offset from (494, 300), and
        // those with a scale below 1 stay slightly faded at 0.92.
        const film::SurfaceState settled = film::surfaceState(surface, 38);
        EXPECT_NEAR(settled.centre.x(), 494 + surface.offsetX, 1e-9);
        EXPECT_NEAR(settled.centre.y(), 300 + surface.offsetY, 1e-9);
        EXPECT_NEAR(settled.scale, surface.scale, 1e-9);
        EXPECT_NEAR(settled.opacity, surface.scale >= 1 ? 1 : 0.92, 1e-9);
        EXPECT_EQ(settled.order, surface.name == QLatin1String("macOS") ? 1 : 0);
        EXPECT_EQ(settled.framed, surface.name == QLatin1String("iOS"));
        EXPECT_EQ(surface.badgeKey.has_value(), surface.name == QLatin1String("Chrome"));
    }
    // Only the exact name gets the phone frame.
    film::Surface phone = list[1];
    phone.name = QStringLiteral("ios");
    EXPECT_FALSE(film::surfaceState(phone, 38).framed);
}


// A wrapped text of the film keeps its lines the given spacing apart beyond their own height: the
// notes' brief 3, a detail 2.5, the answer 2, a prep detail 1; one line takes no extra room.
TEST(JourneyFilmLayers, WrappedTextsKeepTheirLineSpacing)
{
    const QString longText = film::templateShapes().first().brief;
    const struct
    {
        double size;
        double width;
        double spacing;
    } cases[] = {{14, 596, 3}, {11.5, 500, 2.5}, {12, 300, 2}, {11.5, 200, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", spacing " << c.spacing);
        const QFont font = film::filmFont(c.size);
        const double plain = film::filmTextSize(longText, font, c.width).height();
        const double spaced = film::filmTextSize(longText, font, c.width, c.spacing).height();
        const double lineHeight = QFontMetricsF(font).height();
        // The unspaced height divided by the font's line height gives the number of lines. Three
        // lines at a spacing of 3 must then measure 2 * 3 = 6 taller, as only the gaps between
        // lines count.
        const int lines = int(std::lround(plain / lineHeight));
        ASSERT_GE(lines, 2) << "the text wraps at this width";
        EXPECT_NEAR(spaced, plain + (lines - 1) * c.spacing, 0.01) << "each line after the first stands the spacing lower";
        // The two extra rows make up for cutting the height to a whole number, so the last line is
        // not clipped.
        QImage image(int(c.width), int(spaced) + 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const double drawn = film::filmText(painter, longText, font, Qt::black, 0, 0, c.width, true, false, c.spacing);
        // Painting must end before the pixels are read back from the image.
        painter.end();
        EXPECT_DOUBLE_EQ(drawn, spaced) << "drawing takes the height it measured";
        // The last line is drawn down where the spacing puts it.
        bool inkNearBottom = false;
        // The search covers the last 0.8 of a line height. The image began fully transparent, so
        // any alpha above zero there is drawn text.
        for (int y = int(spaced - lineHeight * 0.8); y < image.height() && !inkNearBottom; ++y)
            for (int x = 0; x < image.width() && !inkNearBottom; ++x)
                inkNearBottom = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(inkNearBottom) << "the last line sits at the bottom of the spaced height";
    }
    const QFont font = film::filmFont(12);
    EXPECT_DOUBLE_EQ(film::filmTextSize(QStringLiteral("Export"), font, 300, 3).height(),
                     film::filmTextSize(QStringLiteral("Export"), font, 300).height())
            << "a single line has no spacing to add";
}
