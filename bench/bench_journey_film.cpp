// The onboarding film's frame cost at 988 × 720, every 1/60 s (1/10 s in the short form) from 0 to 39.2 s, painted into an
// image, against the same frames built as a QGraphicsScene (what a Qt program would otherwise
// use): the background, eighteen ellipse items with a QGraphicsBlurEffect each, the calendar rows,
// the copilot capsule, the template picker with its rows, the export menu with its destinations,
// the device pictures (cards with a QGraphicsDropShadowEffect) and the caption as items moved,
// sized and faded per frame (the meeting card is not built there, so the reference draws less). 5 runs of each side alternated in this
// process; prints the medians of their median and p95 frame times and the resident memory sampled
// after every frame. Last, the film controller's clock: no scheduler work is left while paused or
// after the end.
#include "BenchFixtures.h"
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/Onboarding/JourneyCopilotCapsule.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmData.h"
#include "Murvane/Onboarding/JourneySurfaces.h"
#include "Murvane/Onboarding/JourneyFilmController.h"
#include "Murvane/Onboarding/JourneyOnboardingView.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;
namespace film = murvane::JourneyFilm;

namespace {

// Times one film drawn two ways, and both sides step through the same film times and take their
// positions and opacities from the same JourneyFilm functions of t. ours() hands each time to
// JourneyFilmView::paintFrame, while graphicsScene() builds its items once and then only updates
// and renders them. Each returns a FilmFrames for one pass, and main() alternates the passes and
// reduces them to medians and a highest memory figure. The controller check at the end shares
// nothing with the timings and runs on a fake scheduler stepped by hand.
const int runs = bench::shortOr(5, 3);
// Every frame of 60 a second; the short form takes every sixth one (392 a run), still over the whole film.
const double frameStep = bench::shortOr(1.0 / 60.0, 1.0 / 10.0);

// Picks the nearest rank and does not interpolate: for 5 values and p = 0.5 the index is int(0.5 *
// 4 + 0.5) = 2, the middle one, and for 392 values and p = 0.95 it is int(371.95) = 371. The
// vector is taken by value, so sorting leaves the caller's order alone. It must hold at least one
// value, because size() - 1 wraps round on an empty one.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The result of one pass over the film, with times in milliseconds. The peak is that of the whole
// process, so each side's figure includes whatever the other side still holds.
struct FilmFrames
{
    double medianFrame = 0;
    double p95Frame = 0;
    long peakKiB = 0;
};

// Paints straight through the static paintFrame, with no widget or controller involved, so neither
// window handling nor the film's clock enters the figure.
FilmFrames ours()
{
    QImage image(988, 720, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    FilmFrames result;
    for (double t = 0; t < film::kLength; t += frameStep) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        JourneyFilmView::paintFrame(painter, QRectF(0, 0, 988, 720), t, false);
        // The painter is ended before the clock is read, so its setup and its completion both
        // count as frame time. The memory sample comes after the reading and stays out of it.
        painter.end();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        result.peakKiB = std::max(result.peakKiB, bench::residentKiB());
    }
    result.medianFrame = percentile(frames, 0.5);
    result.p95Frame = percentile(frames, 0.95);
    return result;
}

// Building the items is not timed; a frame here is the update of every item plus one render. The
// scene owns the items, and the raw pointers kept in the vectors are only handles for moving them.
FilmFrames graphicsScene()
{
    QGraphicsScene scene(0, 0, 988, 720);
    QLinearGradient gradient(0, 0, 988, 720);
    gradient.setColorAt(0, QColor(36, 49, 79));
    gradient.setColorAt(0.5, QColor(22, 26, 38));
    gradient.setColorAt(1, QColor(15, 18, 25));
    scene.addRect(0, 0, 988, 720, Qt::NoPen, gradient);
    std::vector<QGraphicsEllipseItem *> flies;
    for (int i = 0; i < film::kFireflyCount; ++i) {
        const film::Firefly fly = film::firefly(i, 0, QSizeF(988, 720), false);
        // The ellipse is laid out around the item's own origin, so that setPos(fly.centre) in the
        // loop puts its middle there without subtracting the radius. Radius and colour are taken
        // once, at time 0; only position and opacity follow the film.
        auto *item = scene.addEllipse(-fly.radius, -fly.radius, 2 * fly.radius, 2 * fly.radius, Qt::NoPen, fly.colour);
        auto *blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(0.85 * fly.radius);
        item->setGraphicsEffect(blur);
        flies.push_back(item);
    }
    std::vector<QGraphicsRectItem *> rows;
    std::vector<QGraphicsSimpleTextItem *> titles;
    for (const film::CalendarRow &row : film::calendarRows()) {
        auto *box = scene.addRect(0, 0, 300, 50, QPen(QColor(255, 255, 255, 20)), QColor(255, 255, 255, 10));
        auto *title = scene.addSimpleText(row.title);
        // As a child of the box the title moves, fades and hides with it, so the loop has to touch
        // the box alone.
        title->setParentItem(box);
        title->setPos(24, 9);
        title->setBrush(Qt::white);
        rows.push_back(box);
        titles.push_back(title);
    }
    // The later layers: white cards with a drop shadow, their texts as child items.
    const auto card = [&scene](QSizeF size) {
        // Starts hidden until the loop finds an opacity above 0. The size given here is final for
        // the picker, the menu and the devices, but the capsule's is replaced in each frame.
        auto *item = scene.addRect(0, 0, size.width(), size.height(), QPen(QColor(228, 232, 239)), QColor(252, 252, 254));
        auto *shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(23);
        shadow->setOffset(0, 20);
        shadow->setColor(QColor(8, 10, 16, 87));
        item->setGraphicsEffect(shadow);
        item->setVisible(false);
        return item;
    };
    auto *capsule = card({640, 460});
    auto *question = scene.addSimpleText(film::copilotQuestion());
    question->setParentItem(capsule);
    auto *picker = card({232, 300});
    // Rows scrolled past the card's edges would otherwise be painted outside it, since child items
    // are not clipped by default.
    picker->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    std::vector<QGraphicsSimpleTextItem *> pickerRows;
    for (const film::PickerRow &row : film::pickerRows()) {
        auto *text = scene.addSimpleText(row.name + QLatin1Char('\n') + row.shape);
        text->setParentItem(picker);
        pickerRows.push_back(text);
    }
    auto *menu = card({216, 400});
    for (int i = 0; i < film::destinations().size(); ++i) {
        auto *text = scene.addSimpleText(film::destinations()[i].name);
        text->setParentItem(menu);
        text->setPos(36, 30 + 28 * i);
    }
    std::vector<QGraphicsRectItem *> devices;
    for (const film::Surface &surface : film::surfaces())
        devices.push_back(card(surface.frameSize));
    auto *caption = scene.addSimpleText(QString());
    caption->setBrush(Qt::white);
    QImage image(988, 720, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    FilmFrames result;
    for (double t = 0; t < film::kLength; t += frameStep) {
        QElapsedTimer timer;
        // The clock starts before the items are updated, because working out and applying the new
        // state is part of what a frame costs on this side, as it is inside paintFrame on the
        // other.
        timer.start();
        for (int i = 0; i < film::kFireflyCount; ++i) {
            const film::Firefly fly = film::firefly(i, t, QSizeF(988, 720), false);
            flies[size_t(i)]->setPos(fly.centre);
            flies[size_t(i)]->setOpacity(fly.opacity);
        }
        const film::ColumnState column = film::calendarColumn(t);
        for (int i = 0; i < int(rows.size()); ++i) {
            const film::RowState state = film::calendarRow(film::calendarRows()[i], t);
            rows[size_t(i)]->setVisible(t < 5.0);
            // Rows sit 58 apart: row 0 at y = 185, row 1 at 243, row 2 at 301. Only x follows the
            // film, from the row's own offset plus that of the whole column.
            rows[size_t(i)]->setPos(96 + state.offsetX + column.offsetX, 185 + 58 * i);
            rows[size_t(i)]->setOpacity(state.opacity * column.opacity);
        }
        const film::CapsuleState pill = film::copilotCapsule(t);
        capsule->setVisible(pill.opacity > 0);
        capsule->setRect(0, 0, pill.width, pill.height);
        // The state gives a centre while the item is placed by its top left corner: a centre of
        // 494 with a width of 640 puts x at 174.
        capsule->setPos(pill.centreX - pill.width / 2, pill.centreY - pill.height / 2);
        capsule->setOpacity(pill.opacity);
        const film::PickerState list = film::templatePicker(t);
        picker->setVisible(list.opacity > 0);
        picker->setPos(692 + list.offsetX, 142);
        picker->setOpacity(list.opacity);
        // Scrolling moves the texts and leaves the card in place: at a scroll of 46, row 1 stands
        // at 50, where row 0 began.
        for (int i = 0; i < int(pickerRows.size()); ++i)
            pickerRows[size_t(i)]->setPos(14, 50 + 46 * i - list.scroll);
        const film::ExportMenuState exportState = film::exportMenu(t);
        menu->setVisible(exportState.opacity > 0);
        // setScale works about the item's top left corner, so the position is multiplied as well
        // to make the menu scale about the scene's origin. At 0.9 the corner moves from (704, 152)
        // to (633.6, 136.8).
        menu->setPos(704 * exportState.scale, 152 * exportState.scale);
        menu->setScale(exportState.scale);
        menu->setOpacity(exportState.opacity);
        for (int i = 0; i < int(devices.size()); ++i) {
            const film::SurfaceState device = film::surfaceState(film::surfaces()[i], t);
            const QSizeF size = film::surfaces()[i].frameSize;
            devices[size_t(i)]->setVisible(device.opacity > 0 && film::surfacesOpacity(t) > 0);
            devices[size_t(i)]->setPos(device.centre - QPointF(size.width() / 2, size.height() / 2));
            devices[size_t(i)]->setScale(device.scale);
            devices[size_t(i)]->setOpacity(device.opacity * film::surfacesOpacity(t));
            devices[size_t(i)]->setZValue(device.order);
        }
        const film::CaptionState state = film::caption(t);
        caption->setText(film::scenes()[film::sceneAt(t)].titleKey);
        caption->setPos(300, 580 + state.titleOffset);
        caption->setOpacity(state.titleOpacity);
        QPainter painter(&image);
        // The scene rectangle was fixed in the constructor, so items that slide outside it do not
        // enlarge the area rendered, and the scene maps onto the image one to one.
        scene.render(&painter);
        painter.end();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        result.peakKiB = std::max(result.peakKiB, bench::residentKiB());
    }
    result.medianFrame = percentile(frames, 0.5);
    result.p95Frame = percentile(frames, 0.95);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A fixed font for the whole application keeps the text work independent of the desktop's
    // settings.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    std::vector<double> ourMedian, ourP95, refMedian, refP95;
    long ourPeak = 0, refPeak = 0;
    for (int run = 0; run < runs; ++run) {
        // Taking the sides in turn within each run spreads a slow change in the machine's speed
        // over both.
        const FilmFrames a = ours();
        const FilmFrames b = graphicsScene();
        ourMedian.push_back(a.medianFrame);
        ourP95.push_back(a.p95Frame);
        refMedian.push_back(b.medianFrame);
        refP95.push_back(b.p95Frame);
        ourPeak = std::max(ourPeak, a.peakKiB);
        refPeak = std::max(refPeak, b.peakKiB);
    }
    // The p95 printed is the median of the runs' p95 values, not a percentile over all frames: 8,
    // 9, 10, 11 and 30 give 10, so one disturbed run does not decide it. The memory figure is the
    // highest of any run.
    std::printf("film frame (ms)      median %.2f  p95 %.2f  resident peak %ld KiB\n", percentile(ourMedian, 0.5),
                percentile(ourP95, 0.5), ourPeak);
    std::printf("QGraphicsScene (ms)  median %.2f  p95 %.2f  resident peak %ld KiB\n", percentile(refMedian, 0.5),
                percentile(refP95, 0.5), refPeak);

    // The clock: paused and finished films leave no scheduler work behind.
    bench::FakeEnvironment fake;
    JourneyFilmController controller(nullptr, false);
    controller.start();
    // Moves the fake time on before the pause, so that the count below is taken from a film that
    // has been started and stepped.
    fake.scheduler.advance(1);
    controller.setApplicationActive(false);
    const std::size_t paused = fake.scheduler.pendingCount();
    // The film is made active again before it is skipped, so that the second count describes the
    // end of a running film and not the earlier pause.
    controller.setApplicationActive(true);
    controller.skipFilm();
    const std::size_t finished = fake.scheduler.pendingCount();
    std::printf("scheduler work left: paused %zu, finished %zu\n", paused, finished);
    return 0;
}
