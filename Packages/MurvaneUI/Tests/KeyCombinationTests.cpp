// Named shortcuts, matching key events and the key-token rendering.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Controls/KeyCombinationCell.h"
#include "MurvaneUI/Controls/KeyCombinationCellSmall.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

using KeyCombinationTest = ViewsTest;

// Checks the shortcut presets, how they match Qt key events, and how their key caps are measured
// and drawn. The drawing tests paint into an image and sample single pixels, so their coordinates
// depend on the margins, sizes and scale set just before. Expected sizes are worked out from the
// current theme font and text size, not written as fixed numbers. The images saved along the way
// are for looking at only; no check reads them back.
TEST_F(KeyCombinationTest, PresetsAreNamedAfterTheirCombinationAndAlternatesAreEqual)
{
    // A new preset changes this count, and one equal to an existing preset also changes the number
    // of equal pairs below.
    EXPECT_EQ(everyKeyCombinationPreset().size(), 87);
    EXPECT_EQ(KeyCombination::commandO(), KeyCombination::commandOAlternate());
    EXPECT_EQ(KeyCombination::commandL(), KeyCombination::commandLAlternate());
    EXPECT_EQ(KeyCombination::commandT(), KeyCombination::commandTAlternate());
    EXPECT_EQ(&KeyCombination::escape(), &KeyCombination::escape()); // made once
    // The table keeps references to the presets, which works because each accessor returns a
    // lasting object.
    const struct { const KeyCombination &preset; ModifierKeys modifiers; QString key; } cases[] = {
        {KeyCombination::escape(), {}, QStringLiteral("\u238B")},
        {KeyCombination::returnKey(), {}, QStringLiteral("\r")},
        {KeyCombination::controlOptionShiftCommandI(),
         ModifierKeys{ModifierKeys::control, ModifierKeys::option, ModifierKeys::shift, ModifierKeys::command},
         QStringLiteral("i")},
        {KeyCombination::optionCommandMinus(), ModifierKeys{ModifierKeys::option, ModifierKeys::command}, QStringLiteral("-")},
        {KeyCombination::pageDown(), {}, QStringLiteral("\u21DF")},
        {KeyCombination::section(), {}, QStringLiteral("\u00A7")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.preset.modifierKeys, c.modifiers) << c.key.toStdString();
        EXPECT_EQ(c.preset.keyEquivalent.rawValue, c.key);
    }
    // Equal values appear only for the three alternates.
    int equalPairs = 0;
    const auto &all = everyKeyCombinationPreset();
    // Starting j after i counts each pair once and never compares a preset with itself; 87 presets
    // make 3741 pairs.
    for (qsizetype i = 0; i < all.size(); ++i)
        for (qsizetype j = i + 1; j < all.size(); ++j)
            equalPairs += all[i] == all[j];
    EXPECT_EQ(equalPairs, 3);

    EXPECT_EQ(KeyCombination::commandYOrCommandLShortcuts(), (QList{KeyCombination::commandY(), KeyCombination::commandL()}));
    EXPECT_EQ(KeyCombination::commandCShortcuts().first(), KeyCombination(ModifierKeys::command, KeyEquivalent::c));
    KeyCombination::returnShortcuts() = {KeyCombination::controlReturn()}; // the application may replace it
    EXPECT_EQ(KeyCombination::returnShortcuts().first(), KeyCombination::controlReturn());
    // The list is shared and outlives this test, so the default is put back for whatever runs
    // next.
    KeyCombination::returnShortcuts() = {KeyCombination::returnKey()};
}

TEST_F(KeyCombinationTest, KeyEventsMatchOnlyWithTheirExactModifiers)
{
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    const QKeyEvent shiftEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(KeyCombination::escape().matches(escape));
    // An extra modifier is enough to prevent a match, even though the key is the same.
    EXPECT_FALSE(KeyCombination::escape().matches(shiftEscape));
    // The command modifier of a preset corresponds to Qt's control modifier, so Ctrl+O triggers
    // commandO.
    const QKeyEvent commandO(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, QStringLiteral("o"));
    EXPECT_TRUE(KeyCombination::commandO().matches(commandO));
    EXPECT_TRUE(KeyCombination::commandOAlternate().matches(commandO));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier, QStringLiteral("o"));
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, and the shiftTab preset has to
    // recognise it.
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(KeyCombination::shiftTab().matches(backtab));
    // Reading a combination does not require a key press; a release gives one too.
    EXPECT_TRUE(KeyCombination::fromEvent(release).has_value());
}

TEST_F(KeyCombinationTest, TokensFollowTheModifierOrderAndAreDrawnOnTheirPlates)
{
    const auto document = KeyCombination::shiftCommandReturn().attributedTokens();
    const QString text = document->toPlainText();
    // Each cap is an inline object, which plain text shows as U+FFFC, so three keys give three of
    // them with a space between.
    EXPECT_EQ(text, QStringLiteral("\uFFFC \uFFFC \uFFFC"));
    QStringList tokens;
    for (QTextBlock::iterator it = document->begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        // Passes over the fragments that hold the spaces; a cap's label is stored in its format,
        // not in the text.
        if (format.objectType() == KeyCombinationCell::objectType)
            tokens.append(format.stringProperty(KeyCombinationCell::textProperty));
    }
    // Linux names, not the glyphs of keyboards with a command key.
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Enter")}));

    // Removes the document's default margin, so that the first plate begins at x = 0 and the
    // sample at x = 2 falls on it.
    document->setDocumentMargin(0);
    QFont font = testFont(13);
    document->setDefaultFont(font);
    const QSizeF size = document->documentLayout()->documentSize();
    QImage image(size.toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    const QColor ground = Theme::current().color(ThemeColorName::windowBackground).wrappedColor();
    image.fill(ground);
    {
        // The painter has a block of its own, so that painting has ended before the image is saved
        // and sampled.
        QPainter painter(&image);
        document->drawContents(&painter);
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/key-tokens.png"));
    const QColor token = Theme::current().color(ThemeColorName::tokenBackground).wrappedColor();
    const qreal a = token.alphaF();
    // The plate colour may be translucent, so the expected pixel is the token blended over the
    // ground: token × a + ground × (1 − a). Black at alpha 0.1 over white would give about 230 in
    // each channel.
    const QColor plate = QColor::fromRgbF(token.redF() * a + ground.redF() * (1 - a), token.greenF() * a + ground.greenF() * (1 - a),
                                          token.blueF() * a + ground.blueF() * (1 - a));
    // The first token's plate sits at the left, a little in from its rounded corner.
    const QColor sampled = image.pixelColor(2, int(size.height() / 2));
    // The tolerance leaves room for rounding when translucent colours are blended in 8-bit
    // channels.
    EXPECT_NEAR(sampled.red(), plate.red(), 6);
    EXPECT_NEAR(sampled.green(), plate.green(), 6);
    EXPECT_NEAR(sampled.blue(), plate.blue(), 6);
    // A rough lower bound of 0.8 of the height for each cap: at a height of 20 the row must be
    // wider than 48.
    EXPECT_GT(size.width(), 3 * size.height() * 0.8); // three tokens in a row
}

// A key cap is the text rounded up to the pixel grid plus 12 points, at least 24 wide, and the
// font's line height plus 10 high; its plate leaves 2 points above and below.
TEST_F(KeyCombinationTest, CapsAreTheTextPlusTwelvePointsAtLeastTwentyFourWide)
{
    const ThemeFontStyleName font = ThemeFontStyleName::title2Regular;
    const QFontMetricsF metrics(Theme::currentFont(font, TextSizeSetting::current()));
    for (const QString &text : {QStringLiteral("K"), QStringLiteral("Shift"), QStringLiteral("Enter")}) {
        const QSizeF size = KeyCombinationCell::capSize(text, font);
        // Doubling, rounding up and halving takes the width to the next half point, which is one
        // pixel at double density. A text 30.2 wide becomes 30.5 and its cap 42.5, while any text
        // up to 12 wide gets the minimum of 24.
        const qreal width = std::max<qreal>(std::ceil(metrics.horizontalAdvance(text) * 2) / 2 + 12, 24);
        EXPECT_EQ(size.width(), width) << text.toStdString();
        EXPECT_EQ(size.height(), metrics.height() + 10) << text.toStdString();
    }
    EXPECT_EQ(KeyCombinationCell::capSize(QStringLiteral("K"), font).width(), 24) << "a narrow key is 24 wide";

    const QSizeF size = KeyCombinationCell::capSize(QStringLiteral("Shift"), font);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The text and the ground are both white and the plate black, so a black pixel can come
        // only from the plate.
        KeyCombinationCell::paintCap(painter, QRectF(QPointF(), size), QStringLiteral("Shift"), Qt::white, Qt::black,
                                     font);
    }
    const int middle = image.width() / 2;
    // Down the cap's left edge region (past the corner), the plate starts 2 points in and ends 2 before the bottom.
    EXPECT_EQ(image.pixelColor(6, 0), QColor(Qt::white)) << "no plate in the top 2 points";
    EXPECT_EQ(image.pixelColor(6, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(6, image.height() - 1), QColor(Qt::white)) << "no plate in the bottom 2 points";
    // Row 3 lies just inside the plate, which starts at row 2; height − 4 is its counterpart at
    // the bottom.
    EXPECT_EQ(image.pixelColor(6, 3), QColor(Qt::black)) << "the plate below its top margin";
    EXPECT_EQ(image.pixelColor(6, image.height() - 4), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(middle, 3), QColor(Qt::black)) << "the text stays 3 points inside the plate";
}

TEST_F(KeyCombinationTest, SmallCapsAreTheTextPlusFourteenPointsWithAnOptionalBorderAndNoFill)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral(" "));
    // The last argument switches the border on. Each insert adds one object character, so with the
    // spaces the caps stand at positions 1 and 3, which the cursor lookups below rely on.
    KeyCombinationCellSmall::insert(cursor, QStringLiteral("Ctrl"), true);
    cursor.insertText(QStringLiteral(" "));
    KeyCombinationCellSmall::insert(cursor, QStringLiteral("K"), false);

    const QFontMetricsF metrics(Theme::currentFont(ThemeFontStyleName::hotkeyText, TextSizeSetting::current()));
    const QSizeF ctrl = KeyCombinationCellSmall::capSize(QStringLiteral("Ctrl"));
    // The text is rounded up to half points as for the large caps, but with 14 points added.
    EXPECT_EQ(ctrl.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("Ctrl")) * 2) / 2 + 14);
    EXPECT_EQ(ctrl.height(), metrics.height() + 6);
    const QSizeF k = KeyCombinationCellSmall::capSize(QStringLiteral("K"));
    EXPECT_LT(k.width(), 24); // no minimum width

    for (const qreal scale : {1.0, 2.0}) {
        const QSizeF size = document.documentLayout()->documentSize();
        // The image gets scale times as many pixels, and the device pixel ratio set next lets the
        // painter keep working in points. The same point coordinates therefore serve both
        // densities.
        QImage image((size * scale).toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        const QColor ground(Qt::white);
        image.fill(ground);
        {
            QPainter painter(&image);
            document.drawContents(&painter);
        }
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/key-caps-small@%1x.png").arg(int(scale)));

        // The caps' places in the line: each object character's left edge.
        qreal ctrlLeft = 0, kLeft = 0;
        // The line exists because asking for the document size has already laid the text out. No
        // text width is set, so everything stays on this one line.
        const QTextLine line = document.begin().layout()->lineAt(0);
        ctrlLeft = line.cursorToX(1);
        kLeft = line.cursorToX(3);
        const qreal middle = line.y() + line.height() / 2;
        const QColor border = Theme::current().color(ThemeColorName::tertiaryText).wrappedColor();
        // Turns points into pixels: with a cap's left edge at 10, the sample at 10.5 reads column
        // 10 at scale 1 and column 21 at scale 2. The border therefore has to cover its whole
        // first point.
        const auto pixel = [&](qreal x, qreal y) { return image.pixelColor(int(x * scale), int(y * scale)); };
        // The bordered cap's left edge takes the border colour; its inside stays the ground.
        EXPECT_EQ(pixel(ctrlLeft + 0.5, middle).rgb(), border.rgb()) << scale;
        // Three points in is past the border but still before the text, so only a fill could
        // change the ground here.
        EXPECT_EQ(pixel(ctrlLeft + 3, middle).rgb(), ground.rgb()) << scale;
        // The borderless cap has neither a border nor a fill.
        EXPECT_EQ(pixel(kLeft + 0.5, middle).rgb(), ground.rgb()) << scale;
        // A second sample near the top left corner, away from the text, where a fill would show as
        // well.
        EXPECT_EQ(pixel(kLeft + 2, line.y() + 2).rgb(), ground.rgb()) << scale;
    }
}
