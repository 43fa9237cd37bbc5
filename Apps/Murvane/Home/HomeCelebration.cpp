/*
 * Computes the look of the setup celebration as a pure function of elapsed time and paints it. The
 * first show stores a start time, attaches the widget to the shared ticker and schedules the swap
 * and done calls. Painting then asks for the frame of the current moment, so no animation state is
 * kept between ticks and a late tick skips ahead instead of slowing down. The scheduled times and
 * the frame's fade are separate constants that have to stay in step.
 */
#include "Murvane/Home/HomeCelebration.h"

#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace murvane::Home {

namespace HomeCelebrationFile {

// The progress of an animation of `duration` begun at `begin`, 0 before and 1 after.
double phase(double elapsed, double begin, double duration)
{
    // A zero duration becomes a step at `begin`, which also keeps the division below from dividing
    // by zero.
    if (duration <= 0)
        return elapsed >= begin ? 1 : 0;
    return std::clamp((elapsed - begin) / duration, 0.0, 1.0);
}

double easeOut(double x)
{
    return 1 - std::pow(1 - x, 3);
}

double easeInOut(double x)
{
    // Both halves meet at 0.5 for x = 0.5, so there is no jump where the formula changes.
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

// A spring of the given response and damping fraction, settled at 1.
double spring(double t, double response, double damping)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    const double decay = std::exp(-damping * omega * t);
    // The floor keeps the root real for a damping of 1 or more; the cosine then barely turns and
    // the curve is close to a plain exponential approach.
    const double damped = omega * std::sqrt(std::max(1e-6, 1 - damping * damping));
    return 1 - decay * std::cos(damped * t);
}

// Progress is not clamped, so a spring value above 1 carries the result slightly past `to`.
double mix(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

} // namespace HomeCelebrationFile

using namespace HomeCelebrationFile;

CelebrationTimes celebrationTimes(bool reduceMotion)
{
    return reduceMotion ? CelebrationTimes{1.1, 1.55} : CelebrationTimes{2.0, 2.6};
}

CelebrationFrame celebrationFrame(double elapsed, bool reduceMotion)
{
    CelebrationFrame frame;
    if (reduceMotion) {
        // Ring and check are complete from the first frame, and the halo keeps its default opacity
        // of 0, so it is not drawn.
        frame.ringProgress = frame.checkProgress = frame.markScale = 1;
        const double title = easeInOut(phase(elapsed, 0, 0.2));
        frame.titleOpacity = title;
        frame.titleOffset = mix(6, 0, title);
        frame.overlayOpacity = 1 - easeInOut(phase(elapsed, 1.2, 0.3));
        return frame;
    }
    frame.ringProgress = easeOut(phase(elapsed, 0, 0.5));
    frame.checkProgress = easeOut(phase(elapsed, 0.4, 0.4));
    frame.markScale = mix(0.92, 1, spring(elapsed - 0.4, 0.4, 0.65));
    // Without this condition the halo would show at 0.35 opacity from the start, since a phase of
    // 0 yields the starting value.
    if (elapsed >= 0.7) {
        const double halo = easeOut(phase(elapsed, 0.7, 0.6));
        frame.haloScale = mix(1, 1.6, halo);
        frame.haloOpacity = mix(0.35, 0, halo);
    }
    const double title = easeOut(phase(elapsed, 0.7, 0.3));
    frame.titleOpacity = title;
    frame.titleOffset = mix(6, 0, title);
    frame.overlayOpacity = 1 - easeInOut(phase(elapsed, 2.1, 0.45));
    return frame;
}

QList<QPointF> checkmarkPoints(const QRectF &frame)
{
    const auto at = [&frame](double x, double y) {
        return QPointF(frame.x() + frame.width() * x, frame.y() + frame.height() * y);
    };
    return {at(0.04, 0.55), at(0.37, 0.90), at(0.96, 0.12)};
}

HomeSetupCelebration::HomeSetupCelebration(std::function<void()> onSwap, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_onSwap(std::move(onSwap))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("homeSetupCelebration"));
    // The title is painted, not held by a child label, so its text is given to assistive tools
    // here.
    setAccessibleName(homeText(QStringLiteral("home.setup.complete.title")));
}

HomeSetupCelebration::~HomeSetupCelebration()
{
    // The widget may be destroyed before the done call detaches it.
    DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).detach(this);
}

void HomeSetupCelebration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void HomeSetupCelebration::start()
{
    // Being shown again neither restarts the timeline nor schedules the calls a second time.
    if (m_start)
        return;
    m_start = decorationTime();
    m_reduceMotion = SymbolTapEffect::reduceMotion();
    trackHomeNavigation({"Home Setup Celebration", analytics::AppFeature::home_setup, analytics::UserAction::open});
    DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).attach(this);
    const CelebrationTimes times = celebrationTimes(m_reduceMotion);
    // The two calls come even when the overlay is gone by then: the handlers are safe to call late.
    Scheduler::shared().schedule(times.swap, [swap = m_onSwap] {
        if (swap)
            swap();
    });
    // The pointer turns null if the widget is destroyed first; the detach is then skipped, but
    // done still runs.
    QPointer<HomeSetupCelebration> self(this);
    Scheduler::shared().schedule(times.done, [self, done = m_onDone] {
        if (self)
            DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).detach(self);
        if (done)
            done();
    });
}

CelebrationFrame HomeSetupCelebration::frame() const
{
    if (!m_start)
        return {};
    return celebrationFrame(decorationTime() - *m_start, m_reduceMotion);
}

void HomeSetupCelebration::paintEvent(QPaintEvent *)
{
    const CelebrationFrame look = frame();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.overlayOpacity);
    painter.fillRect(rect(), paletteColor(ColorToken::bg, 0.97));
    const QColor success = paletteColor(ColorToken::success);
    const QFont titleFont = appFont(17, QFont::DemiBold);
    const QFontMetrics metrics(titleFont);
    // Ring, gap and title are centred as one block. With a height of 600 and a 20-pixel title the
    // block is 126, its top 237 and the ring's centre 281.
    const double blockHeight = 88 + 18 + metrics.height();
    const QPointF centre(width() / 2.0, (height() - blockHeight) / 2.0 + 44);

    painter.save();
    painter.translate(centre);
    painter.scale(look.markScale, look.markScale);
    if (look.haloOpacity > 0) {
        painter.save();
        painter.scale(look.haloScale, look.haloScale);
        painter.setPen(QPen(withOpacity(success, look.haloOpacity), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-44, -44, 88, 88));
        painter.restore();
    }
    // The arc below counts sixteenths of a degree, counter-clockwise from three o'clock: 90 * 16
    // is the top and a negative span runs clockwise, -2880 at half progress.
    painter.setPen(QPen(success, 6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // From the top, clockwise.
    // On the halo's circle, the stroke centred on it.
    painter.drawArc(QRectF(-44, -44, 88, 88), 90 * 16, -int(std::lround(look.ringProgress * 360 * 16)));
    if (look.checkProgress > 0) {
        const QList<QPointF> points = checkmarkPoints(QRectF(-20.24, -17.6, 40.48, 35.2));
        QPainterPath path(points[0]);
        path.lineTo(points[1]);
        path.lineTo(points[2]);
        QPainterPath drawn;
        // Progress is spent along the whole length, about 18.2 for the short stroke and 36.4 for
        // the long one. At 0.25 three quarters of the short stroke are drawn; at 0.5 all of it and
        // a quarter of the long one.
        const double length = path.length() * look.checkProgress;
        drawn.moveTo(points[0]);
        const double first = QLineF(points[0], points[1]).length();
        if (length <= first) {
            drawn.lineTo(QLineF(points[0], points[1]).pointAt(length / first));
        } else {
            drawn.lineTo(points[1]);
            const double second = QLineF(points[1], points[2]).length();
            drawn.lineTo(QLineF(points[1], points[2]).pointAt(std::min(1.0, (length - first) / second)));
        }
        painter.setPen(QPen(success, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(drawn);
    }
    // Drops the translation and scale, so the title is laid out in widget coordinates and does not
    // spring with the mark.
    painter.restore();

    painter.setOpacity(look.overlayOpacity * look.titleOpacity);
    painter.setFont(titleFont);
    painter.setPen(paletteColor(ColorToken::text));
    const QRectF titleRect(0, centre.y() + 44 + 18 + look.titleOffset, width(), metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, homeText(QStringLiteral("home.setup.complete.title")));
}

} // namespace murvane::Home
