// The Ctrl+Q alert as drawn: it follows the appearance like the window it is asked over.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Main/AppDelegate.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace murvane;
using namespace murvane::test;

namespace {

class QuitChoiceAlertTest : public WindowTest
{
};

// The lightness of the alert's own background, away from its icon, texts and buttons.
int backgroundLightness(const QImage &image)
{
    return image.pixelColor(image.width() - 4, 4 * image.devicePixelRatio()).lightness();
}

} // namespace

TEST_F(QuitChoiceAlertTest, FollowsTheAppearance)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        QWidget host;
        host.resize(600, 400);
        host.show();
        const std::unique_ptr<QMessageBox> box = AppDelegate::makeQuitChoiceBox(&host);
        box->show();
        QCoreApplication::processEvents();
        ASSERT_NE(box->findChild<QPushButton *>("quitChoiceKeep"), nullptr);
        ASSERT_NE(box->findChild<QCheckBox *>("quitChoiceRemember"), nullptr);
        const QImage image = renderWidget(*box, QStringLiteral("quit-choice-") + (dark ? "dark" : "light"));
        const int lightness = backgroundLightness(image);
        if (dark)
            EXPECT_LT(lightness, 80) << "a dark window asks in a dark alert";
        else
            EXPECT_GT(lightness, 180);
        // Its texts read on that background.
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            const int text = label->palette().color(label->foregroundRole()).lightness();
            EXPECT_GT(std::abs(text - lightness), 100) << label->text().toStdString() << (dark ? " dark" : " light");
        }
        box->hide();
    }
}
