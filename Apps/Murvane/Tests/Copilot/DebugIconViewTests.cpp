// The ladybug's popup: its text, the copy action and its toast, and the popup as drawn.
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Copilot/DebugIconView.h"
#include "Murvane/UIKit/Buttons.h"

#include <QAbstractButton>
#include <QLabel>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks the popup through a real host window: the fixture shares an application manager whose
// main window is the host, and the tests click the icon and read the labels that appear. Toasts
// are looked up under that host, so it has to be registered before a copy is made. Each view is a
// local of its test, so it is gone before the host it is parented to.
class DebugIconViewTest : public WindowTest
{
protected:
    DebugIconViewTest()
    {
        ApplicationManager::setShared(&manager);
        host.resize(400, 300);
        manager.setMainWindow(&host);
        host.show();
    }
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while the manager is still alive.
    ~DebugIconViewTest() override { ApplicationManager::setShared(nullptr); }

    QStringList toastTitles() const
    {
        QStringList titles;
        for (QLabel *label : host.findChildren<QLabel *>(QStringLiteral("toastTitle")))
            titles << label->text();
        return titles;
    }

    ApplicationManager manager;
    QWidget host;
};

} // namespace

TEST_F(DebugIconViewTest, DebugText)
{
    const struct
    {
        const char *name;
        // No value and an empty map are different cases: the first gives the placeholder text, the
        // second an empty string.
        DebugIconView::Values values;
        const char *text;
    } cases[] = {
            {"nothing", std::nullopt, "No Debug Values"},
            {"empty", QMap<QString, QString>{}, ""},
            {"sorted", QMap<QString, QString>{{"zeta", "1"}, {"alpha", "2"}}, "alpha: 2\nzeta: 1"},
            {"lines not keys", QMap<QString, QString>{{"a", "z"}, {"a ", "b"}}, "a : b\na: z"},
    };
    // The last case tells sorting by line from sorting by key: as keys "a" comes before "a ", but
    // as lines "a : b" comes before "a: z", since a space sorts before a colon.
    for (const auto &c : cases)
        EXPECT_EQ(DebugIconView::debugText(c.values), QString::fromLatin1(c.text)) << c.name;
}

TEST_F(DebugIconViewTest, CopyRunsTheHostFirstAndTellsOnTheNextTurn)
{
    QStringList steps;
    DebugIconView view(16, [&] { steps << "copied"; }, &host);
    view.setDebugValues(QMap<QString, QString>{{"recordingId", "r-1"}});
    view.icon()->click();
    ASSERT_TRUE(view.isPopoverShown());
    EXPECT_GE(view.popover()->width(), 200) << "short lines keep the popup 200 wide";
    EXPECT_EQ(view.popover()->findChild<QLabel *>("debugText")->text(), u"recordingId: r-1");

    // Values that change while it is open show at once.
    view.setDebugValues(std::nullopt);
    EXPECT_EQ(view.popover()->findChild<QLabel *>("debugText")->text(), u"No Debug Values");

    view.popover()->findChild<QAbstractButton *>(QStringLiteral("debugCopyRecording"))->click();
    EXPECT_EQ(steps, QStringList{"copied"});
    // This has to be read before waitFor lets events run, or the toast could already be there.
    EXPECT_TRUE(toastTitles().isEmpty()) << "the toast follows on the next turn";
    ASSERT_TRUE(waitFor([&] { return !toastTitles().isEmpty(); }));
    EXPECT_EQ(toastTitles(), QStringList{"Recording ID Copied"});

    view.icon()->click();
    EXPECT_FALSE(view.isPopoverShown()) << "a second click closes it";
}

TEST_F(DebugIconViewTest, PopupRenderedLightAndDark)
{
    for (const bool dark : {false, true}) {
        // Set before the view is built, so each pass creates its popup under the appearance it
        // renders.
        setDark(dark);
        DebugIconView view(16, [] {}, &host);
        view.setDebugValues(QMap<QString, QString>{{"recordingId", "rec-42"}, {"sessionId", "8c1f"}, {"engine", "whisper & co"}});
        view.icon()->click();
        ASSERT_TRUE(view.isPopoverShown());
        QCoreApplication::processEvents();
        const QImage image = renderWidget(*view.popover(), QStringLiteral("debug-popover-") + (dark ? "dark" : "light"), 2);
        EXPECT_FALSE(image.isNull());
        // Outside text stays plain: the "&" shows as it is.
        EXPECT_TRUE(view.popover()->findChild<QLabel *>("debugText")->text().contains("whisper & co"));
        view.popover()->hide();
    }
}
