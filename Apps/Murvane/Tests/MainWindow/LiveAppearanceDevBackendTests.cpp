// A live change of appearance over the window signed in to the development backend `make run`
// starts (the sample workspace in every section): to dark and back, every section is drawn in the
// new look with its texts readable on their own background.
#include "../Support/DevBackendProcess.h"
#include "../Support/ListedRows.h"
#include "../Support/SignedInAppWindow.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/UIKit/LoadingView.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Views/Motion.h"

#include <QHash>
#include <QAbstractButton>
#include <QLabel>
#include <QSet>

#include <functional>

namespace liveappearancedevbackendtests {

using namespace murvane;
using namespace murvane::test;


// What lies behind a text in a part of an image: the colour most pixels of its outline have (a
// label's glyphs keep off its edges), near colours counted together (a banner's gradient gives
// every column its own shade, and its text's one colour outnumbered each of them).
QColor commonColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    QHash<QRgb, QRgb> first;
    const auto count = [&](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        const QRgb near = pixel & 0xF0F0F0u;
        ++counts[near];
        first.insert(near, pixel);
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        count(x, area.top());
        count(x, area.bottom());
    }
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        count(area.left(), y);
        count(area.right(), y);
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(best, most) = std::pair{it.key(), it.value()};
    return QColor::fromRgb(first.value(best));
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


// The loading rings the window shows, each named by its widget and its parent: a page still
// waiting for an answer of the backend. The audio player's ring is not one: the notes section opens
// a recording still processing, whose audio one window was seen to wait for the whole run.
QStringList ringsShown(QWidget &window)
{
    QStringList rings;
    for (LoadingView *ring : window.findChildren<LoadingView *>())
        if (ring->isVisible() && ring->parentWidget()->objectName() != QLatin1String("audioBar"))
            rings.append(QStringLiteral("%1 < %2").arg(QLatin1String(ring->parentWidget()->metaObject()->className()),
                                                       ring->parentWidget()->objectName()));
    return rings;
}

// The parts of the detail column still fading in (another selection fades the detail's content in):
// a page is drawn once it stands whole.
QStringList fadingIn(QWidget &window)
{
    QStringList parts;
    for (const Detail::DetailPanelView *detail : window.findChildren<Detail::DetailPanelView *>())
        for (const QWidget *part : detail->findChildren<QWidget *>())
            if (part->isVisible() && Motion::opacity(part) < 1)
                parts.append(QLatin1String(part->metaObject()->className()));
    return parts;
}

// The window's page once the backend answered what it asked: no loading ring shows. Whatever the
// answers' handlers posted (a change of look answered later, a row laid out again) is done before
// the page is drawn, as the event loop does it before the next frame.
::testing::AssertionResult waitForLoadedPage(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    if (!waitUntil([&] { return ringsShown(window).isEmpty(); }))
        return ::testing::AssertionFailure() << "still loading: " << ringsShown(window).join(QStringLiteral(", ")).toStdString();
    if (!waitUntil([&] { return fadingIn(window).isEmpty(); }))
        return ::testing::AssertionFailure() << "still fading in: " << fadingIn(window).join(QStringLiteral(", ")).toStdString();
    QCoreApplication::sendPostedEvents();
    return ::testing::AssertionSuccess();
}

class LiveAppearanceDevBackendTest : public SignedInDevBackendTest
{
protected:
    LiveAppearanceDevBackendTest() { resetWindowThemeWorld(); }
    ~LiveAppearanceDevBackendTest() override { resetWindowThemeWorld(); }

    // The look is applied at once; what the views do about it later is waited for with the page.
    void setDark(bool dark)
    {
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        QCoreApplication::sendPostedEvents();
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
        return list && list->isVisible() && !listedRows(list).isEmpty();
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
        ASSERT_TRUE(waitForLoadedPage(window)) << visit.name;
    }
    for (const bool dark : {true, false}) {
        setDark(dark);
        QCoreApplication::processEvents();
        for (const auto &visit : sections) {
            SCOPED_TRACE(visit.name);
            model.router().setSelectedSidebarSection(visit.section);
            ASSERT_TRUE(waitForLoadedPage(window));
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

// A colour as the comparison below counts it: 32 levels a channel, so that text smoothed over the
// same background counts as one colour.
QRgb coarse(QRgb pixel)
{
    return qRgb(qRed(pixel) & 0xf8, qGreen(pixel) & 0xf8, qBlue(pixel) & 0xf8);
}

QHash<QRgb, int> colourCounts(const QImage &image)
{
    QHash<QRgb, int> counts;
    const QImage plain = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < plain.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x)
            ++counts[coarse(line[x])];
    }
    return counts;
}

// What of the page drawn after a live change of appearance kept the look it had before: the
// greys it shows that it showed before the change and that the same page built afresh in the new
// look never shows (a page can differ from a fresh one in what is selected or loaded, never in its
// palette). The widgets under those pixels, by how many, are returned; a picture of them (red)
// is kept beside the renders.
QStringList partsInTheOldLook(QWidget &window, const QImage &before, const QImage &switched, const QImage &fresh,
                              const QString &name)
{
    const QHash<QRgb, int> old = colourCounts(before);
    const QHash<QRgb, int> now = colourCounts(fresh);
    const QHash<QRgb, int> shown = colourCounts(switched);
    QSet<QRgb> stale;
    // Only the greys a look is made of (grounds, surfaces, texts, lines): a coloured mark can differ
    // by what it marks (a recording still analysing in one window, done in the other).
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (it.value() >= 24 && old.value(it.key()) >= 24 && !now.contains(it.key()) && QColor(it.key()).hsvSaturation() < 48)
            stale.insert(it.key());
    QImage marks = switched.convertToFormat(QImage::Format_RGB32);
    QHash<QString, int> counts;
    for (int y = 0; y < marks.height(); ++y)
        for (int x = 0; x < marks.width(); ++x) {
            if (!stale.contains(coarse(marks.pixel(x, y))))
                continue;
            marks.setPixel(x, y, qRgb(255, 0, 0));
            QWidget *under = window.childAt(x, y);
            QString path;
            for (QWidget *w = under; w && w != &window && path.count(u'<') < 3; w = w->parentWidget())
                path += (path.isEmpty() ? QString() : QStringLiteral(" < "))
                        + QStringLiteral("%1#%2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
            ++counts[path.isEmpty() ? QStringLiteral("window") : path];
        }
    marks.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/") + name + QStringLiteral("-old-look.png"));
    QStringList parts;
    // A part counts from a few text lines' worth of pixels: single smoothed pixels of a text the
    // two windows show over other rows can match a grey of the old look by chance.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= 150)
            parts.append(QStringLiteral("%1 (%2 px)").arg(it.key()).arg(it.value()));
    return parts;
}

// A text or button as it shows: its text, its name and its size.
QString textKey(QWidget *widget)
{
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    // A banner's action button glows with a moving light: never drawn twice alike.
    if (text.trimmed().isEmpty() || !widget->isVisible() || widget->width() < 8 || widget->height() < 8
        || widget->objectName() == QLatin1String("bannerAction"))
        return {};
    return QStringLiteral("%1#%2 \"%3\" %4x%5")
            .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text.left(40))
            .arg(widget->width())
            .arg(widget->height());
}

// The Home row's setup pill as it shows: its text, or nothing while the setup's count is not known.
QString setupPillShown(QWidget &window)
{
    auto *pill = window.findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"));
    return pill && pill->isVisible() ? pill->text() : QString();
}

// Both windows on one page, each done loading: neither shows a loading ring, and the setup's count
// (which comes with the connectors and the recordings, and shows no ring) has arrived in the fresh
// window as it has in the other. Only then can what one draws be held against the other: the fresh
// window's answers (the count, a list, the open recap) arrive while the other has long had them.
::testing::AssertionResult waitForTheSamePage(QWidget &window, QWidget &fresh)
{
    QCoreApplication::sendPostedEvents();
    const bool same = waitUntil([&] {
        return ringsShown(window).isEmpty() && ringsShown(fresh).isEmpty()
               && setupPillShown(window) == setupPillShown(fresh) && fadingIn(window).isEmpty()
               && fadingIn(fresh).isEmpty();
    });
    if (!same)
        return ::testing::AssertionFailure()
               << "the two windows never finished the same page: "
               << (ringsShown(window) + ringsShown(fresh)).join(QStringLiteral(", ")).toStdString() << "; setup pill \""
               << setupPillShown(window).toStdString() << "\" against \"" << setupPillShown(fresh).toStdString() << "\"; fading in "
               << (fadingIn(window) + fadingIn(fresh)).join(QStringLiteral(", ")).toStdString();
    QCoreApplication::sendPostedEvents();
    return ::testing::AssertionSuccess();
}

// Each text and button of the page drawn after the change that the fresh page shows too (the same
// text, name and size, once): drawn the same in both, background and all. The ones drawn
// otherwise are returned.
QStringList textsDrawnOtherwise(QWidget &window, const QImage &switched, QWidget &freshWindow, const QImage &fresh)
{
    QHash<QString, QList<QWidget *>> freshByKey;
    for (QWidget *widget : freshWindow.findChildren<QWidget *>())
        if (const QString key = textKey(widget); !key.isEmpty())
            freshByKey[key].append(widget);
    QHash<QString, int> seen;
    for (QWidget *widget : window.findChildren<QWidget *>())
        if (const QString key = textKey(widget); !key.isEmpty())
            ++seen[key];
    QStringList otherwise;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const QString key = textKey(widget);
        if (key.isEmpty() || seen.value(key) != 1 || freshByKey.value(key).size() != 1)
            continue;
        QWidget *twin = freshByKey.value(key).first();
        const QRect mine = QRect(widget->mapTo(&window, QPoint()), widget->size()).intersected(switched.rect());
        const QRect theirs = QRect(twin->mapTo(&freshWindow, QPoint()), twin->size()).intersected(fresh.rect());
        if (mine.size() != widget->size() || theirs.size() != twin->size())
            continue;
        int differing = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) {
                const QRgb a = switched.pixel(mine.x() + x, mine.y() + y);
                const QRgb b = fresh.pixel(theirs.x() + x, theirs.y() + y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90)
                    ++differing;
            }
        if (differing > mine.width() * mine.height() / 20)
            otherwise.append(QStringLiteral("%1 (%2 px)").arg(key).arg(differing));
    }
    return otherwise;
}

// The appearance changed while a section is open, on every section in turn and on a note, a folder
// and a chat opened in theirs (light to dark on one, dark to light on the next): the open page
// shows no text drawn otherwise and no grey of the old look that the same page built afresh in the
// new look lacks.
TEST_F(LiveAppearanceDevBackendTest, ASwitchOnAnOpenPageLeavesNothingInTheOldLook)
{
    setDark(false);
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    // The sample workspace has arrived once the chat section lists its past chats.
    app.model.router().setSelectedSidebarSection(SidebarSection::chat);
    ASSERT_TRUE(waitUntil([&] {
        auto *list = app.window.findChild<LibraryViews::ChatListView *>();
        return list && list->isVisible() && !listedRows(list).isEmpty();
    }, 60000));
    // Each section, and a note, a folder and a chat opened in theirs.
    const struct
    {
        SidebarSection section;
        const char *name;
        std::function<void(Router &)> open;
    } pages[] = {{SidebarSection::home, "home", {}},
                 {SidebarSection::notes, "notes", {}},
                 {SidebarSection::notes, "note", [](Router &router) { router.selectRecording(QStringLiteral("rec-design")); }},
                 {SidebarSection::folders, "folders", {}},
                 {SidebarSection::folders, "folder",
                  [](Router &router) {
                      router.openFolder(QStringLiteral("folder-product"), SidebarSection::folders, SidebarSection::folders);
                  }},
                 {SidebarSection::templates, "templates", {}},
                 {SidebarSection::recaps, "recaps", {}},
                 {SidebarSection::chat, "chat", {}},
                 {SidebarSection::chat, "a-chat", [](Router &router) { router.selectChat(QStringLiteral("chat-design")); }},
                 {SidebarSection::calendar, "calendar", {}}};
    const auto open = [](SignedInAppWindow &window, const auto &page) {
        window.model.router().setSelectedSidebarSection(page.section);
        // As a person opens a note, a folder or a chat: from its section's list once it shows (a
        // chat asked for before the chat list arrived is not opened when it does).
        if (page.open) {
            EXPECT_TRUE(waitForLoadedPage(window.window)) << page.name;
            page.open(window.model.router());
        }
    };
    // Light to dark on one page, dark to light on the next.
    bool dark = false;
    for (const auto &page : pages) {
        open(app, page);
        ASSERT_TRUE(waitForLoadedPage(app.window)) << page.name;
        const QString look = QLatin1String(dark ? "dark" : "light");
        const QImage before = renderWidget(app.window, QStringLiteral("switched-%1-%2-before").arg(QLatin1String(page.name), look));
        dark = !dark;
        setDark(dark);
        const QString name = QStringLiteral("switched-%1-to-%2").arg(QLatin1String(page.name), QLatin1String(dark ? "dark" : "light"));
        SCOPED_TRACE(qPrintable(name));
        SignedInAppWindow fresh(dev, client);
        ASSERT_TRUE(fresh.isSignedIn());
        open(fresh, page);
        ASSERT_TRUE(waitForTheSamePage(app.window, fresh.window));
        // Both drawn now: what either loaded meanwhile is in its picture and in its widgets alike.
        const QImage switched = renderWidget(app.window, name);
        const QImage built = renderWidget(fresh.window, name + QStringLiteral("-fresh"));
        const QStringList stale = partsInTheOldLook(app.window, before, switched, built, name);
        EXPECT_TRUE(stale.isEmpty()) << qPrintable(stale.join(QStringLiteral("\n")));
        const QStringList texts = textsDrawnOtherwise(app.window, switched, fresh.window, built);
        EXPECT_TRUE(texts.isEmpty()) << qPrintable(texts.join(QStringLiteral("\n")));
        fresh.window.hide();
    }
    app.window.hide();
}

} // namespace liveappearancedevbackendtests
