// Ready images, providers and light/dark pairs on views.
#include "MurvaneTestSupport/HangGuard.h"
#include "ImageTestSupport.h"
#include "UiTestFixture.h"

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageDisplay.h"

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks how an image resource reaches a label or button when the image is ready, comes from a
// provider, or is a light/dark pair. The provider defined here either answers at once or blocks on
// a semaphore, so a test decides when a load may finish. The tests pass resources to
// ImageDisplay::setImageResource and read back the view's pixmap or the arguments given to the
// completion. A resource set later has to win over an earlier one, whichever load ends first.
class SlowProvider final : public ImageProvider
{
public:
    SlowProvider(QColor color, QSemaphore *gate) : m_color(color), m_gate(gate) {}
    QString className() const override { return QStringLiteral("MurvaneUI.TestProvider"); }
    QByteArray encodedData() const override { return {}; }
    // A gated load must run in the background: the test thread releases the gate, so blocking that
    // thread in loadImage() would never end.
    bool shouldLoadAsynchronously() const override { return m_gate != nullptr; }
    QImage loadImage() const override
    {
        // Each load takes one permit, so one release() lets exactly one load through.
        if (m_gate)
            m_gate->acquire();
        return solidImage(QSize(4, 4), m_color);
    }

private:
    QColor m_color;
    // Not owned; the semaphore has to outlive any load still waiting on it.
    QSemaphore *m_gate;
};

MurvaneImageResource provided(QColor color, QSemaphore *gate)
{
    return MurvaneImageResource(MurvaneImageResource::Provider{std::make_shared<SlowProvider>(color, gate), std::nullopt});
}

class ImageDisplayTest : public UiTest
{
protected:
    ScopedPipeline pipeline;
    QLabel label;
};

TEST_F(ImageDisplayTest, ReadyImagesAreShownWithTheirTransforms)
{
    label.resize(30, 30);
    ImageDisplay::setImageResource(&label, MurvaneImageResource::image(solidImage(QSize(30, 30), Qt::red),
                                                                       {ImageTransform{ImageTransform::Circle{}}}));
    const QImage shown = label.pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::red));
    // The circle has a radius of 15 around the centre of the 30 × 30 image, so the corner pixel
    // lies outside it and is transparent.
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
}

TEST_F(ImageDisplayTest, ASynchronousProviderIsShownAtOnce)
{
    ImageDisplay::setImageResource(&label, provided(Qt::green, nullptr));
    // Read straight after the call, without running the event loop, so the image must have been
    // set inside it.
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::green));
}

TEST_F(ImageDisplayTest, ALaterProviderWinsOverAnEarlierSlowerOne)
{
    QSemaphore first;
    QSemaphore second;
    ImageDisplay::setImageResource(&label, provided(Qt::red, &first));
    ImageDisplay::setImageResource(&label, provided(Qt::blue, &second));
    // Blue is let through while the red load is still blocked, which makes the earlier request
    // finish last.
    second.release();
    ASSERT_TRUE(waitUntil([&] { return !label.pixmap().isNull(); }, 5000));
    first.release();
    // Gives the late red image time to be delivered; without the wait the check could pass before
    // it had a chance to do harm.
    QTest::qWait(200);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue));
}

// While a provided image loads, a button keeps its image's room with an empty image: the toolkit
// button's image size when it has one, else 16 x 16 (whatever size the button draws icons at).
TEST_F(ImageDisplayTest, AButtonWaitsWithAnEmptyImageOfItsImageSize)
{
    Button sized;
    sized.setImageSize(QSizeF(24, 24));
    Button unsized;
    QPushButton plain;
    // Set apart from 16 × 16 on purpose, to show that the icon size does not decide the empty
    // image.
    plain.setIconSize(QSize(32, 32));
    struct Case
    {
        const char *name;
        QAbstractButton *button;
        QSize expected;
    };
    const Case cases[] = {{"toolkit button with an image size", &sized, QSize(24, 24)},
                          {"toolkit button without one", &unsized, QSize(16, 16)},
                          {"plain push button", &plain, QSize(16, 16)}};
    QSemaphore gate; // outlives the loads it holds back
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QImage> first;
        bool firstIsPlaceholder = false;
        ImageDisplay::setImageResource(c.button, provided(Qt::red, &gate), std::nullopt,
                                       [&](const std::optional<QImage> &image, bool isPlaceholder) {
                                           // Keeps the first report only, so a later call cannot
                                           // replace the placeholder being checked.
                                           if (first)
                                               return;
                                           first = image.value_or(QImage());
                                           firstIsPlaceholder = isPlaceholder;
                                       });
        ASSERT_TRUE(first.has_value()) << "nothing was shown while the image loads";
        EXPECT_TRUE(firstIsPlaceholder);
        EXPECT_EQ(first->size(), c.expected);
        // The completion refers to locals of this iteration, so the resource is withdrawn before
        // the gate opens and those locals go away.
        ImageDisplay::setImageResource(c.button, std::nullopt);
        gate.release();
    }
    // A load may still be inside acquire(); returning now would destroy the gate under it.
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(ImageDisplayTest, ALightDarkPairFollowsTheThemeUntilAnotherResourceIsShown)
{
    const auto pair = MurvaneImageResource::themed(MurvaneImageResource::image(solidImage(QSize(4, 4), Qt::white)),
                                                   MurvaneImageResource::image(solidImage(QSize(4, 4), Qt::black)));
    appearance.setDark(false);
    ASSERT_EQ(Theme::current().appearance, Theme::Appearance::light);
    ImageDisplay::setImageResource(&label, pair);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::white));
    appearance.setDark(true);
    // The resource is not set again, so the change from white to black comes from the theme alone.
    ASSERT_TRUE(waitUntil([&] { return Theme::current().appearance == Theme::Appearance::dark; }, 2000));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::black));

    // An explicit appearance decides the first time only.
    ImageDisplay::setImageResource(&label, pair, Theme::Appearance::light);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::white));

    ImageDisplay::setImageResource(&label, MurvaneImageResource::image(solidImage(QSize(4, 4), Qt::red)));
    // Going back to light would turn the label white if the pair were still followed; red shows
    // that the new resource ended that.
    appearance.setDark(false);
    ASSERT_TRUE(waitUntil([&] { return Theme::current().appearance == Theme::Appearance::light; }, 2000));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
}

} // namespace
