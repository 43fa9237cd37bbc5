// A live change of appearance over the window signed in to the development backend `make run`
// starts (the sample workspace in every section): to dark and back, every section is drawn in the
// new look with its texts readable on their own background.
#include "../Support/DevBackendProcess.h"
#include "../Support/SignedInAppWindow.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/ThemeManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>

namespace liveappearancedevbackendtests {

using namespace murvane;
using namespace murvane::test;


// The colour most pixels of a part of an image have: what lies behind a text.
QColor commonColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(best, most) = std::pair{it.key(), it.value()};
    return QColor::fromRgb(best);
}

// Every text label the window shows, as drawn: its background in the look asked for and its text
// standing out from it. Returns how many labels were looked at.
int expectReadableTexts(QWidget &window, const QImage &image, bool dark, const char *section)
{
    int looked = 0;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty())
            continue;
        const QRect visible = label->visibleRegion().boundingRect();
        if (visible.height() < 8 || visible.width() < 8)
            continue;
        const QRect area = QRect(label->mapTo(&window, visible.topLeft()), visible.size()).intersected(image.rect());
        if (area.isEmpty())
            continue;
        const QColor behind = commonColour(image, area);
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrastRatio(QColor::fromRgb(image.pixel(x, y)), behind));
        ++looked;
        const std::string name = label->objectName().toStdString() + " \"" + label->text().left(30).toStdString() + "\"";
        EXPECT_EQ(behind.lightness() < 128, dark) << section << ": " << name << " on " << behind.name().toStdString();
        EXPECT_GE(best, 2.0) << section << ": " << name << " on " << behind.name().toStdString();
    }
    return looked;
}


class LiveAppearanceDevBackendTest : public SignedInDevBackendTest
{
protected:
    LiveAppearanceDevBackendTest() { resetWindowThemeWorld(); }
    ~LiveAppearanceDevBackendTest() override { resetWindowThemeWorld(); }

    void setDark(bool dark)
    {
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        settle();
    }
    // Lets the views answer what just changed (and a page's rows arrive from the backend).
    static void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    FakeAppearanceService appearance;
    ScopedAppearance scopedAppearance{appearance};
};

// The appearance changed while the window is open, to dark and back: every section the sidebar
// offers is drawn in the new look, its texts readable on its own background.
TEST_F(LiveAppearanceDevBackendTest, ALiveSwitchReachesEverySectionAndKeepsItsTextsReadable)
{
    setDark(false);
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    GlobalViewModel &model = app.model;
    MurvaneApp &window = app.window;
    // The sample workspace has arrived once the chat section lists its past chats.
    model.router().setSelectedSidebarSection(SidebarSection::chat);
    ASSERT_TRUE(waitUntil([&] {
        auto *list = window.findChild<LibraryViews::ChatListView *>();
        return list && list->isVisible() && !list->rows().isEmpty();
    }, 60000));
    const struct
    {
        SidebarSection section;
        const char *name;
    } sections[] = {{SidebarSection::home, "home"},           {SidebarSection::notes, "notes"},
                    {SidebarSection::folders, "folders"},     {SidebarSection::templates, "templates"},
                    {SidebarSection::recaps, "recaps"},       {SidebarSection::calendar, "calendar"},
                    {SidebarSection::chat, "chat"}};
    // Each section is visited before the change, so the views made in one look meet the other.
    for (const auto &visit : sections) {
        model.router().setSelectedSidebarSection(visit.section);
        settle();
    }
    for (const bool dark : {true, false}) {
        setDark(dark);
        QCoreApplication::processEvents();
        for (const auto &visit : sections) {
            SCOPED_TRACE(visit.name);
            model.router().setSelectedSidebarSection(visit.section);
            settle();
            const QImage image = renderWidget(
                    window, QStringLiteral("live-%1-%2").arg(QLatin1String((dark ? "dark" : "light")), QLatin1String(visit.name)));
            // The content's own background, beside the sidebar.
            const QColor page = image.pixelColor(image.width() - 12, image.height() - 12);
            EXPECT_EQ(page.lightness() < 128, dark) << page.name().toStdString();
            EXPECT_GT(expectReadableTexts(window, image, dark, visit.name), 3);
        }
    }
    window.hide();
}

} // namespace liveappearancedevbackendtests
