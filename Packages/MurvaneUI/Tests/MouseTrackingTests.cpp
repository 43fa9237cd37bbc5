// Mouse-tracking loops of buttons with pressed states, driven by real presses on an offscreen
// window, and moving a view's anchor point.
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Extensions/ViewAdditions.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace murvane;
using namespace murvane::test;

namespace {

using TrackingPressHandler = std::function<void(QWidget *, QMouseEvent &)>;

// A view that starts a tracking loop from its press. The handler belongs to the test, so the view
// may be destroyed while the handler runs.
class TrackingProbeView final : public QWidget
{
public:
    TrackingProbeView(QWidget *parent, TrackingPressHandler *handler)
        : QWidget(parent)
        , m_handler(handler)
    {
    }

    int movesSeen = 0;
    int releasesSeen = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { (*m_handler)(this, *event); }
    void mouseMoveEvent(QMouseEvent *) override { ++movesSeen; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releasesSeen; }

private:
    TrackingPressHandler *m_handler;
};

// Records every write of a dynamic property of the view as "name=0" or "name=1".
class PressedStateTrace final : public QObject
{
public:
    explicit PressedStateTrace(QWidget *view) { view->installEventFilter(this); }
    QStringList writes;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange) {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
            writes.append(QString::fromLatin1(name) + (object->property(name).toBool() ? u"=1" : u"=0"));
        }
        return false;
    }
};

QPainterPath rectShape(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

class MouseTrackingTest : public ViewsTest
{
protected:
    MouseTrackingTest()
    {
        window.resize(300, 120);
        view = new TrackingProbeView(&window, &onPress);
        view->setGeometry(20, 20, 100, 40);
        sibling = new QLineEdit(&window);
        sibling->setGeometry(150, 20, 100, 30);
        window.show();
        sibling->setFocus();
        trace = std::make_unique<PressedStateTrace>(view);
        ViewAdditions::setTrackingBeep([this] { ++beeps; });
        // A loop that never ends would hang the suite: hiding the window ends it.
        QTimer::singleShot(5000, &window, [this] { window.hide(); });
    }
    ~MouseTrackingTest() override { ViewAdditions::setTrackingBeep({}); }

    QWindow *handle() const { return window.windowHandle(); }
    QPoint inWindow(QPoint inView) const { return QPoint(20, 20) + inView; }

    // Presses at a point of the view; the script runs inside the tracking loop.
    void pressAt(QPoint inView, std::function<void()> script)
    {
        QTimer::singleShot(0, &window, std::move(script));
        QTest::mousePress(handle(), Qt::LeftButton, {}, inWindow(inView));
    }
    void moveTo(QPoint inView) { QTest::mouseMove(handle(), inWindow(inView)); }
    void releaseAt(QPoint inView) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, inWindow(inView)); }

    // The clear area (right 20 points) and the whole body of the view, in this order.
    const QPainterPath clearShape = rectShape(QRectF(80, 0, 20, 40));
    const QPainterPath bodyShape = rectShape(QRectF(0, 0, 100, 40));
    const QList<ViewAdditions::TrackedShape> pairs{{"clearPressed", clearShape}, {"bodyPressed", bodyShape}};

    QWidget window;
    TrackingPressHandler onPress;
    TrackingProbeView *view = nullptr;
    QLineEdit *sibling = nullptr;
    std::unique_ptr<PressedStateTrace> trace;
    int beeps = 0;
};

TEST_F(MouseTrackingTest, ReleasedOutsideYieldsNothingAndBackInsideYieldsTheKey)
{
    struct Case
    {
        const char *name;
        QList<QPoint> drags;
        std::optional<QByteArray> expected;
        QStringList writes;
    };
    const Case cases[] = {
            {"out, released outside", {{50, 20}, {200, 20}}, std::nullopt, {"bodyPressed=1", "bodyPressed=0"}},
            {"out and back in",
             {{200, 20}, {200, 80}, {30, 30}},
             "bodyPressed",
             {"bodyPressed=1", "bodyPressed=0", "bodyPressed=1", "bodyPressed=0"}},
            {"never moved", {}, "bodyPressed", {"bodyPressed=1", "bodyPressed=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trace->writes.clear();
        std::optional<std::optional<QByteArray>> result;
        onPress = [&](QWidget *widget, QMouseEvent &press) {
            result = ViewAdditions::trackMouse(widget, press, pairs);
        };
        pressAt({10, 10}, [&] {
            for (QPoint drag : c.drags)
                moveTo(drag);
            releaseAt(c.drags.isEmpty() ? QPoint(10, 10) : c.drags.last());
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(trace->writes, c.writes);
        EXPECT_FALSE(view->property("bodyPressed").toBool());
    }
    // The drags and releases were the loop's alone.
    EXPECT_EQ(view->movesSeen, 0);
    EXPECT_EQ(view->releasesSeen, 0);

    // Afterwards the pointer is nobody's: plain moves reach the widget under it, not the view.
    TrackingProbeView other(&window, &onPress);
    other.setGeometry(150, 70, 100, 40);
    other.setMouseTracking(true);
    other.show();
    QTest::mouseMove(handle(), QPoint(200, 90));
    QTest::mouseMove(handle(), QPoint(210, 90));
    EXPECT_GT(other.movesSeen, 0);
    EXPECT_EQ(view->movesSeen, 0);
}

TEST_F(MouseTrackingTest, TheFirstPairHoldingThePressIsTracked)
{
    struct Case
    {
        const char *name;
        QPoint press;
        std::optional<QByteArray> expected;
        QStringList writes;
    };
    const Case cases[] = {
            {"in the clear area (both shapes hold it)", {90, 10}, "clearPressed", {"clearPressed=1", "clearPressed=0"}},
            {"in the body only", {10, 10}, "bodyPressed", {"bodyPressed=1", "bodyPressed=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trace->writes.clear();
        std::optional<QByteArray> result;
        onPress = [&](QWidget *widget, QMouseEvent &press) {
            result = ViewAdditions::trackMouse(widget, press, pairs);
        };
        pressAt(c.press, [&] { releaseAt(c.press); });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(trace->writes, c.writes);
    }

    // A press that no shape holds ends at once and marks nothing.
    trace->writes.clear();
    bool returned = false;
    onPress = [&](QWidget *widget, QMouseEvent &press) {
        EXPECT_EQ(ViewAdditions::trackMouse(widget, press, {{"clearPressed", clearShape}}), std::nullopt);
        returned = true;
    };
    QTest::mousePress(handle(), Qt::LeftButton, {}, inWindow({10, 10}));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, inWindow({10, 10}));
    EXPECT_TRUE(returned);
    EXPECT_TRUE(trace->writes.isEmpty());
}

TEST_F(MouseTrackingTest, AKeyPressBeepsAndTrackingGoesOn)
{
    int shortcuts = 0;
    auto *action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    action->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, &window, [&] { ++shortcuts; });

    std::optional<QByteArray> result;
    onPress = [&](QWidget *widget, QMouseEvent &press) { result = ViewAdditions::trackMouse(widget, press, pairs); };
    pressAt({10, 10}, [&] {
        QTest::keyClick(sibling, Qt::Key_A);
        QTest::keyClick(sibling, Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(beeps, 2);
        moveTo({200, 20}); // still tracking: the drag out is seen
        moveTo({40, 20});
        releaseAt({40, 20});
    });
    EXPECT_EQ(result, QByteArray("bodyPressed"));
    EXPECT_EQ(trace->writes, (QStringList{"bodyPressed=1", "bodyPressed=0", "bodyPressed=1", "bodyPressed=0"}));
    EXPECT_EQ(sibling->text(), QString()); // the keys did not reach the focused field
    EXPECT_EQ(shortcuts, 0);
    // Once tracking is over they do again.
    QTest::keyClick(sibling, Qt::Key_A);
    QTest::keyClick(sibling, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(sibling->text(), QStringLiteral("a"));
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(beeps, 2);
}

TEST_F(MouseTrackingTest, KeysOfAnyTypeAndTheSingleShapeForm)
{
    enum class Part { clear, body };
    QList<std::pair<Part, bool>> highlights;
    std::optional<Part> keyed;
    onPress = [&](QWidget *widget, QMouseEvent &press) {
        keyed = ViewAdditions::trackMouse<Part>(widget, press, {{Part::clear, clearShape}, {Part::body, bodyShape}},
                                                [&](const Part &part, bool pressed) {
                                                    highlights.append({part, pressed});
                                                });
    };
    pressAt({90, 30}, [&] { releaseAt({90, 30}); });
    EXPECT_EQ(keyed, Part::clear);
    EXPECT_EQ(highlights, (QList<std::pair<Part, bool>>{{Part::clear, true}, {Part::clear, false}}));

    for (const bool releasedInside : {true, false}) {
        SCOPED_TRACE(releasedInside);
        trace->writes.clear();
        std::optional<bool> single;
        onPress = [&](QWidget *widget, QMouseEvent &press) {
            single = ViewAdditions::trackMouse(widget, press, bodyShape, "isPressed");
        };
        pressAt({10, 10}, [&] {
            moveTo(releasedInside ? QPoint(20, 10) : QPoint(20, 90));
            releaseAt(releasedInside ? QPoint(20, 10) : QPoint(20, 90));
        });
        EXPECT_EQ(single, releasedInside);
        EXPECT_FALSE(view->property("isPressed").toBool());
        EXPECT_EQ(trace->writes.last(), QStringLiteral("isPressed=0"));
    }
}

TEST_F(MouseTrackingTest, TheLoopEndsWhenTheViewGoesAwayOrItsWindowHides)
{
    // Destroyed during tracking: the loop ends and nothing of the view is touched again.
    std::optional<std::optional<QByteArray>> result;
    onPress = [&](QWidget *widget, QMouseEvent &press) { result = ViewAdditions::trackMouse(widget, press, pairs); };
    pressAt({10, 10}, [&] {
        moveTo({30, 10});
        trace.reset();
        delete view;
        view = nullptr;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, inWindow({30, 10}));

    // Hidden during tracking: no key, and the pressed state is cleared.
    view = new TrackingProbeView(&window, &onPress);
    view->setGeometry(20, 20, 100, 40);
    view->show();
    trace = std::make_unique<PressedStateTrace>(view);
    result.reset();
    pressAt({10, 10}, [&] { window.hide(); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(trace->writes, (QStringList{"bodyPressed=1", "bodyPressed=0"}));

    // Not shown in a window: nothing at once.
    trace->writes.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(30, 30), Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_EQ(ViewAdditions::trackMouse(view, press, pairs), std::nullopt);
    EXPECT_FALSE(ViewAdditions::trackMouse(view, press, bodyShape, "isPressed"));
    EXPECT_TRUE(trace->writes.isEmpty());

    // Shown, but pressed with another button: nothing either.
    window.show();
    QMouseEvent rightPress(QEvent::MouseButtonPress, QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)),
                           Qt::RightButton, Qt::RightButton, {});
    EXPECT_EQ(ViewAdditions::trackMouse(view, rightPress, pairs), std::nullopt);
    EXPECT_TRUE(trace->writes.isEmpty());
}

TEST_F(MouseTrackingTest, TheAnchorPointMovesOnlyOnViewsThatTurnAboutIt)
{
    MurvaneView layered(&window);
    layered.setGeometry(10, 10, 100, 40);
    layered.setAnchorPoint(QPointF(0, 0));
    ViewAdditions::adjustLayerAnchorPoint(&layered, QPointF(0.5, 0.5));
    EXPECT_EQ(layered.anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(layered.geometry(), QRect(10, 10, 100, 40));
    ViewAdditions::adjustLayerAnchorPoint(&layered, QPointF(0.5, 0.5));
    EXPECT_EQ(layered.anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(logged(QStringLiteral("Trying to set anchorPoint on view without explicit layer")), 0);

    QWidget plain;
    ViewAdditions::adjustLayerAnchorPoint(&plain, QPointF(0.5, 0.5));
    EXPECT_EQ(logged(QStringLiteral("Trying to set anchorPoint on view without explicit layer")), 1);
    EXPECT_FALSE(plain.property("anchorPoint").isValid());
}

// The same loop with real pointer and key events of an X server (run by the MurvaneUI.X11 entry).
class X11MouseTracking : public MouseTrackingTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
    }

    static void xdotool(const QPoint &global, const QStringList &then)
    {
        QProcess::startDetached(
                QStringLiteral("xdotool"),
                QStringList{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}
                        + then);
    }
};

TEST_F(X11MouseTracking, DraggingOutAndBackWithAKeyPressOnTheWay)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.windowHandle(), kHangGuardMs));
    const QPoint inside = view->mapToGlobal(QPoint(10, 10));
    const QPoint outside = view->mapToGlobal(QPoint(10, 90));
    const QPoint backIn = view->mapToGlobal(QPoint(40, 20));

    std::optional<std::optional<QByteArray>> result;
    onPress = [&](QWidget *widget, QMouseEvent &press) {
        const QString pause = QStringLiteral("0.15");
        xdotool(outside,
                {"sleep", pause, "key", "a", "sleep", pause, "mousemove", QString::number(backIn.x()),
                 QString::number(backIn.y()), "sleep", pause, "mouseup", "1"});
        result = ViewAdditions::trackMouse(widget, press, pairs);
    };
    xdotool(inside, {"mousedown", "1"});
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QByteArray("bodyPressed"));
    EXPECT_EQ(trace->writes, (QStringList{"bodyPressed=1", "bodyPressed=0", "bodyPressed=1", "bodyPressed=0"}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(sibling->text(), QString());
    EXPECT_EQ(view->releasesSeen, 0);
}
