// The value types of the controls: corner outlines, insets and metrics, key combinations in their
// display, hot-key and stored forms, and validation.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/Geometry.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Controls/ShapeCache.h"
#include "MurvaneUI/Controls/Validatable.h"
#include "MurvaneUI/TextSize.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>

using namespace murvane;
using namespace murvane::test;

namespace {

using ControlValuesTest = ViewsTest;

// roundedRectPath() has two kinds of result. With the full corner set the path stays where the
// rectangle is; with any other set it is rebuilt from (0, 0) and keeps just the size. The points
// probed below are therefore local ones in a 100 by 40 area, and a caller drawing a partly rounded
// shape has to move the painter itself.
TEST_F(ControlValuesTest, CornerPathRoundsOnlyTheChosenCornersOverTwiceTheRadius)
{
    const QRectF rect(10, 20, 100, 40);
    // All four: the standard rounded rectangle over the full rectangle, origin included.
    EXPECT_EQ(roundedRectPath(rect, 5, Corners::all).boundingRect(), rect);
    // Otherwise built at the origin: corner (0, 0) is bottom-left in unflipped coordinates.
    const QPainterPath none = roundedRectPath(rect, 5, Corners());
    // The offset (10, 20) is gone and the size is kept. An empty corner set counts as "not all
    // four", so it takes the local path as well.
    EXPECT_EQ(none.boundingRect(), QRectF(0, 0, 100, 40));
    EXPECT_TRUE(none.contains(QPointF(0.5, 0.5)));
    const QPainterPath bottomLeft = roundedRectPath(rect, 5, Corners::bottomLeft);
    // The point (1, 1) lies inside the rectangle but in the part the curve cuts off. The next two
    // points sit just as near the neighbouring corners, which must stay square, so a set applied
    // to the wrong corner fails here.
    EXPECT_FALSE(bottomLeft.contains(QPointF(1, 1)));
    EXPECT_TRUE(bottomLeft.contains(QPointF(1, 39)));
    EXPECT_TRUE(bottomLeft.contains(QPointF(99, 1)));
    // A rounded corner spans 2r = 10 along each edge: the bottom edge ends 10 before the corner.
    const QPainterPath bottomRight = roundedRectPath(rect, 5, Corners::bottomRight);
    // These checks read the path's elements by index, so they hold the order of construction as
    // well as the outline. QPainterPath stores a cubic curve as three elements: 2 and 3 are its
    // control points and 4 is its end. Starting the path at another corner would break them
    // although the shape looked the same.
    EXPECT_EQ(QPointF(bottomRight.elementAt(0)), QPointF(100, 0));
    EXPECT_EQ(QPointF(bottomRight.elementAt(1)), QPointF(90, 0));
    EXPECT_EQ(QPointF(bottomRight.elementAt(4)), QPointF(100, 10)); // the curve's end
    EXPECT_FALSE(bottomRight.contains(QPointF(99, 0.5)));
    // 14 (all but top-left) goes corner by corner: at the origin although three corners round.
    EXPECT_EQ(roundedRectPath(rect, 5, Corners(14)).boundingRect().topLeft(), QPointF(0, 0));
}

// The band is a hollow shape, so three points are needed per case: one in the strip along the
// edge, one in the empty middle and one beyond the outline. A path that filled the whole rectangle
// would pass the first check and fail the second.
TEST_F(ControlValuesTest, TheInsideBandCoversOnlyTheWidthInsideTheEdge)
{
    const QRectF rect(0, 0, 60, 30);
    const struct
    {
        // No value and an empty list mean different things. Without a value the corners are
        // rounded, so (0.5, 0.5) is outside; with an empty list none is, so the same point belongs
        // to the band and the outside point has to lie beyond the rectangle, at (-1, 0).
        std::optional<QList<RectCorner>> corners;
        QPointF inBand, inside, outside;
    } cases[] = {
        {std::nullopt, QPointF(30, 1), QPointF(30, 15), QPointF(0.5, 0.5)},
        {QList<RectCorner>{}, QPointF(0.5, 0.5), QPointF(30, 15), QPointF(-1, 0)},
        {QList<RectCorner>{RectCorner::topLeading}, QPointF(59.5, 0.5), QPointF(5, 5), QPointF(0.5, 0.5)},
    };
    for (const auto &c : cases) {
        const QPainterPath band = PathAdditions::insideBand(rect, 10, 2, c.corners);
        EXPECT_TRUE(band.contains(c.inBand));
        EXPECT_FALSE(band.contains(c.inside));
        EXPECT_FALSE(band.contains(c.outside));
    }
}

// A shape drawn from the cache covers the same pixels as one drawn directly: at scale 1 and 2, at
// an offset, and again from a cache that already holds it.
TEST_F(ControlValuesTest, CachedShapesMatchShapesDrawnDirectly)
{
    // The border colour is partly transparent (alpha 0xCC), so the result depends on the fill
    // being painted first and the border blended over it. A cache that painted them in the other
    // order would show different edge pixels.
    const ShapeCache::Shape shape{.rect = QRectF(0, 0, 70, 28), .radius = 12, .fill = QColor(0xEE, 0xEB, 0xE8),
                                  .border = QColor(0, 0, 0, 0xCC), .borderWidth = 1};
    for (qreal scale : {1.0, 2.0}) {
        // The picture has room for the shape after the shift by (7, 5): 7 + 70 = 77 of 90 across
        // and 5 + 28 = 33 of 40 down. At scale 2 it has 180 by 80 pixels, while the drawing code
        // goes on using points because of the pixel ratio set next.
        QImage direct(QSize(90, 40) * scale, QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(scale);
        direct.fill(Qt::white);
        {
            QPainter painter(&direct);
            // The direct drawing asks for smooth edges on its painter. The painter handed to the
            // cache below gets no such hint, so smooth edges there have to come from
            // ShapeCache::draw() itself.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(7, 5);
            painter.fillPath(PathAdditions::roundedPath(shape.rect, shape.radius), *shape.fill);
            painter.fillPath(PathAdditions::insideBand(shape.rect, shape.radius, shape.borderWidth), *shape.border);
        }
        // The pixmap cache is shared by the whole application. Emptying it for each scale makes
        // pass 0 start without a stored picture, while pass 1 draws the same shape again after
        // pass 0 has had the chance to store one.
        QPixmapCache::clear();
        for (int pass = 0; pass < 2; ++pass) {
            QImage cached(direct.size(), QImage::Format_ARGB32_Premultiplied);
            cached.setDevicePixelRatio(scale);
            cached.fill(Qt::white);
            QPainter painter(&cached);
            painter.translate(7, 5);
            ShapeCache::draw(painter, shape);
            // The painter has to finish before the pixels are read. The painter of the direct
            // picture ends with its own block above for the same reason.
            painter.end();
            int differing = 0;
            for (int y = 0; y < direct.height(); ++y) {
                for (int x = 0; x < direct.width(); ++x) {
                    const QColor a = direct.pixelColor(x, y), b = cached.pixelColor(x, y);
                    // A pixel counts as different when red or alpha is more than 2 of 255 levels
                    // apart. That leaves room for rounding when a finished picture is blended
                    // instead of the two paths one after the other.
                    differing += std::abs(a.red() - b.red()) > 2 || std::abs(a.alpha() - b.alpha()) > 2;
                }
            }
            EXPECT_EQ(differing, 0) << "scale " << scale << ", pass " << pass;
        }
    }
}

TEST_F(ControlValuesTest, CornersMirrorAndInsetsAndMetricsFollowTheirTables)
{
    // The set is a bit mask: 5 is binary 0101 and its mirror 10 is 1010, so the two masks share no
    // corner and together hold all four.
    EXPECT_EQ(Corners(5).verticallyMirrored(), Corners(10));
    EXPECT_EQ(Corners::all.verticallyMirrored(), Corners::all);
    // Going through the 16 masks of four bits shows that mirroring twice gives the starting set
    // back, so no corner is lost or merged on the way.
    for (int raw = 0; raw < 16; ++raw)
        EXPECT_EQ(Corners(raw).verticallyMirrored().verticallyMirrored(), Corners(raw));
    EXPECT_EQ(DirectionalEdgeInsets::all12, (DirectionalEdgeInsets{12, 12, 12, 12}));
    // Read from right to left, the left side is the trailing one, so left() returns the fourth
    // value, 4.
    EXPECT_EQ((DirectionalEdgeInsets{1, 2, 3, 4}).left(Qt::RightToLeft), 4);

    // The text size is global state that the metrics read again at each call. The same metric
    // gives 31 at large and then 22 at small, which a value kept from the first call could not do;
    // size40() is 40 at the small size too.
    TextSizeSetting::setCurrent(TextSize::large);
    EXPECT_EQ(LayoutMetrics::size22_26_31(), 31);
    TextSizeSetting::setCurrent(TextSize::small);
    EXPECT_EQ(LayoutMetrics::size22_26_31(), 22); // not cached
    EXPECT_EQ(LayoutMetrics::alias32_36_40(), 32);
    EXPECT_EQ(LayoutMetrics::size40(), 40);
}

// In the displayed form command becomes Ctrl, option becomes Alt and control becomes Super. The
// names come out as Ctrl, Alt, Shift, Super whatever the key is, and the key called delete is
// shown as Backspace.
TEST_F(ControlValuesTest, CombinationsShowLinuxKeyNames)
{
    const struct
    {
        KeyCombination combination;
        QString shown;
    } cases[] = {
            {KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::shift}, KeyEquivalent::k), QStringLiteral("Ctrl+Shift+K")},
            {KeyCombination::commandK(), QStringLiteral("Ctrl+K")},
            {KeyCombination::controlOptionShiftCommandI(), QStringLiteral("Ctrl+Alt+Shift+Super+I")},
            {KeyCombination::commandReturn(), QStringLiteral("Ctrl+Enter")},
            {KeyCombination::escape(), QStringLiteral("Esc")},
            {KeyCombination::commandDelete(), QStringLiteral("Ctrl+Backspace")},
            {KeyCombination(ModifierKeys::option, KeyEquivalent::space), QStringLiteral("Alt+Space")},
            {KeyCombination({}, KeyEquivalent::f5), QStringLiteral("F5")},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(entry.combination.displayString(), entry.shown);
    EXPECT_EQ(KeyCombination::commandK().displayComponents(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("K")}));
}

// The stored form is a list of modifier names and a decimal key code joined by hyphens, so
// "Shift-Command-49" is Shift, Command and the space bar. Reading it back gives either the whole
// combination or nothing.
TEST_F(ControlValuesTest, StoredFormsRoundTripAndDamagedOnesNeverLoseTheirModifiers)
{
    const KeyCombination shiftCommandSpace(ModifierKeys{ModifierKeys::shift, ModifierKeys::command}, KeyEquivalent::space);
    ASSERT_EQ(shiftCommandSpace.storageString(), QStringLiteral("Shift-Command-49"));
    EXPECT_EQ(KeyCombination::fromStorageString(QStringLiteral("Shift-Command-49")), shiftCommandSpace);
    // A plus sign before the number is accepted and read as the same code, 49.
    EXPECT_EQ(KeyCombination::fromStorageString(QStringLiteral("Command-+49")), KeyCombination(ModifierKeys::command, KeyEquivalent::space));
    // A function key may stand without a modifier, whereas the bare space bar in the list below is
    // refused.
    EXPECT_EQ(KeyCombination::fromStorageString(QStringLiteral("122")), KeyCombination({}, KeyEquivalent::f1));
    // Each text here has to give no combination at all, not one with fewer modifiers. Dropping the
    // unknown name from "Ctrl-49" would leave 49, the plain space bar, as a hot key. Cutting 70000
    // down to 16 bits would give 4464, another code than the one written.
    const QString refused[] = {
            QStringLiteral("49"),                  // a bare space bar
            QStringLiteral("Ctrl-49"),             // an unknown name must not leave a bare key
            QStringLiteral("Shift-Command-"),      // no code
            QStringLiteral("Shift-Command-70000"), // over 16 bits
            QStringLiteral("Shift-Command-4x"),
            QStringLiteral("Command-200"), // no key has it
            QString(),
    };
    for (const QString &text : refused)
        EXPECT_EQ(KeyCombination::fromStorageString(text), std::nullopt) << text.toStdString();

    const KeyCombination unknown(ModifierKeys::command, KeyEquivalent(QStringLiteral("\u4E2D")));
    EXPECT_FALSE(unknown.isStorable());
    // A plain try block is used because the texts of the error are examined too. If nothing is
    // thrown, the line after the call records the failure.
    try {
        (void)unknown.carbonKeys();
        ADD_FAILURE() << "no key code, no hot key";
    } catch (const CommonError &error) {
        EXPECT_TRUE(error.failureReason().plainText().startsWith(QStringLiteral("Virtual Key Code not found for ")));
        // The help text is optional, so the test stops here when it is absent; the next line reads
        // through it.
        ASSERT_TRUE(error.helpAnchor());
        EXPECT_TRUE(error.helpAnchor()->plainText().startsWith(QStringLiteral("Current input source is ")));
    }
    // The hot-key form keeps the key and the modifiers apart: code 18 for the digit 1, and one bit
    // per modifier joined with "or".
    const CarbonKeys keys = KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::option}, KeyEquivalent::digit1).carbonKeys();
    EXPECT_EQ(keys.virtualKeyCode, 18u);
    EXPECT_EQ(keys.modifierKeys, CarbonModifier::cmdKey | CarbonModifier::optionKey);
}

TEST_F(ControlValuesTest, CapsLockDoesNotChangeTheCombinationOfAKeyEvent)
{
    // Qt carries no caps lock modifier: the same press gives the same combination either way.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    EXPECT_EQ(KeyCombination::fromEvent(press), KeyCombination::commandK());
    // Only the event's text differs from the first press: "K" instead of "k". The combination must
    // follow the key and the modifiers, because taking it from the text could add a Shift that
    // nobody pressed.
    QKeyEvent upper(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("K"));
    EXPECT_EQ(KeyCombination::fromEvent(upper), KeyCombination::commandK());
}

// A text-field item: a validator and the text it checks.
struct TextItem : Validatable<QString>
{
    // An error set from outside, independent of the validator. validate() without an argument
    // reports it; isValid() does not look at it.
    std::optional<AnyError> error;
    // Empty until a test sets it, which is the state of an item that has no validator.
    Validator check;
    QString value;
    std::optional<AnyError> validationError() const override { return error; }
    Validator validator() const override { return check; }
    void setValidator(Validator validator) override { check = std::move(validator); }
    QString validatableValue() const override { return value; }
};

TEST_F(ControlValuesTest, NonEmptyValidatorAndValidatableRules)
{
    const auto validator = nonEmptyValidator([] { return QStringLiteral("Name is required"); });
    // Blanks around a real character are accepted, and so are line breaks. A text is refused when
    // nothing but white space is in it, an empty one included.
    for (const QString &accepted : {QStringLiteral("a"), QStringLiteral(" a\t"), QStringLiteral("\na\n")})
        EXPECT_TRUE(validator(accepted).has_value());
    for (const QString &refused : {QString(), QStringLiteral("   "), QStringLiteral("\t\n ")}) {
        const auto outcome = validator(refused);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().failureReason().plainText(), QStringLiteral("Name is required"));
    }
    // An empty message cannot be shown, so the error falls back to "Unknown error".
    // nonEmptyMessage() gives no value for the same input.
    EXPECT_EQ(nonEmptyValidator([] { return QString(); })(QString()).error().failureReason().plainText(), QStringLiteral("Unknown error"));
    EXPECT_EQ(nonEmptyMessage(QString()), std::nullopt);

    TextItem item;
    // Without a validator the two questions get different answers: isValid() says no, yet
    // validate() has nothing to report and does not throw. Code that relies on one of them cannot
    // be moved to the other unchanged.
    EXPECT_FALSE(item.isValid()); // no validator
    EXPECT_NO_THROW(item.validate());
    item.check = validator;
    item.value = QStringLiteral("x");
    EXPECT_TRUE(item.isValid());
    // The text passed in is judged, not the stored one: the item still holds "x", which is valid.
    EXPECT_THROW(item.validate(QStringLiteral(" ")), AnyError);
    // From here the value is valid but an outside error is present. validate() throws because of
    // the error, isValid() stays true, and validate() with a text of its own ignores the error.
    item.error = AnyError(CommonError("Offline"));
    EXPECT_THROW(item.validate(), AnyError);
    EXPECT_TRUE(item.isValid()); // the validator's verdict alone
    EXPECT_NO_THROW(item.validate(QStringLiteral("y")));
}

} // namespace
