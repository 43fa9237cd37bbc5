// Ready images, providers and light/dark pairs on views.
#include "MurvaneTestSupport/HangGuard.h"
#include "ImageTestSupport.h"
#include "UiTestFixture.h"

#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageDisplay.h"

#include <QLabel>
#include <QSemaphore>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

class SlowProvider final : public ImageProvider
{
public:
    SlowProvider(QColor color, QSemaphore *gate) : m_color(color), m_gate(gate) {}
    QString className() const override { return QStringLiteral("MurvaneUI.TestProvider"); }
    QByteArray encodedData() const override { return {}; }
    bool shouldLoadAsynchronously() const override { return m_gate != nullptr; }
    QImage loadImage() const override
    {
        if (m_gate)
            m_gate->acquire();
        return solidImage(QSize(4, 4), m_color);
    }

private:
    QColor m_color;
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
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
}

TEST_F(ImageDisplayTest, ASynchronousProviderIsShownAtOnce)
{
    ImageDisplay::setImageResource(&label, provided(Qt::green, nullptr));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::green));
}

TEST_F(ImageDisplayTest, ALaterProviderWinsOverAnEarlierSlowerOne)
{
    QSemaphore first;
    QSemaphore second;
    ImageDisplay::setImageResource(&label, provided(Qt::red, &first));
    ImageDisplay::setImageResource(&label, provided(Qt::blue, &second));
    second.release();
    ASSERT_TRUE(waitUntil([&] { return !label.pixmap().isNull(); }, 5000));
    first.release();
    QTest::qWait(200);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue));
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
    ASSERT_TRUE(waitUntil([&] { return Theme::current().appearance == Theme::Appearance::dark; }, 2000));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::black));

    // An explicit appearance decides the first time only.
    ImageDisplay::setImageResource(&label, pair, Theme::Appearance::light);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::white));

    ImageDisplay::setImageResource(&label, MurvaneImageResource::image(solidImage(QSize(4, 4), Qt::red)));
    appearance.setDark(false);
    ASSERT_TRUE(waitUntil([&] { return Theme::current().appearance == Theme::Appearance::light; }, 2000));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
}

} // namespace
