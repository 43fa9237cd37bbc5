// The thinking dots and the composer's chevron buttons.
#include "MurvaneUI/Notch/NotchControls.h"

#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/Notch/NotchTween.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace murvane {

// MARK: line height

double NotchLineHeight::naturalLineHeight(double fontSize)
{
    // Measured once per font size and kept for the life of the process, so a typeface change at
    // run time would not be picked up.
    static QHash<double, double> measured;
    if (const auto found = measured.constFind(fontSize); found != measured.cend())
        return *found;
    // The text layout stacks lines by the font's ascent, descent and leading, taken up to whole
    // points: that is the height a line has before any spacing is added.
    const QFontMetricsF metrics(NotchTheme::Typeface::ui(fontSize));
    // A negative leading counts as zero: ascent 11.6, descent 3.2 and leading -0.5 give 14.8,
    // taken up to 15.
    const double natural = std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading()));
    measured.insert(fontSize, natural);
    return natural;
}

double NotchLineHeight::extra(double fontSize, double multiple)
{
    // Size 13 at a multiple of 1.5 wants 19.5; with a natural height of 16 that leaves 3.5 to add.
    // A multiple that asks for less than the natural height gives 0, so lines aren't squeezed.
    return std::max(0.0, fontSize * multiple - naturalLineHeight(fontSize));
}

// MARK: thinking dots

NotchThinkingDots::NotchThinkingDots(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void NotchThinkingDots::frame()
{
    // Under reduced motion the dots stand at a steady opacity: one repaint into it, then none until
    // motion comes back.
    const bool still = Motion::isReduced();
    if (still && m_still)
        return;
    m_still = still;
    update();
}

double NotchThinkingDots::opacity(int index, double t)
{
    const double cycle = 1.2;
    // The inner fmod can be negative early on, since later dots lag by 0.15 s each; adding a cycle
    // and wrapping again brings it into range. Dot 1 at t = 0 goes from -0.15 to 1.05, so q is
    // 0.875 and the dot rests at 0.25.
    const double q = std::fmod(std::fmod(t - 0.15 * index, cycle) + cycle, cycle) / cycle;
    // Over a 1.2 s cycle the opacity climbs from 0.25 to 1 in 0.48 s, falls back in the next 0.48
    // s and rests for 0.24 s. The pieces meet at 1 and 0.25, so there is no jump.
    if (q < 0.4)
        return 0.25 + 0.75 * q / 0.4;
    if (q < 0.8)
        return 1 - 0.75 * (q - 0.4) / 0.4;
    return 0.25;
}

double NotchThinkingDots::elapsed() const
{
    return m_start ? notchMonotonicSeconds() - *m_start : 0;
}

void NotchThinkingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every new set of dots starts with the first dot rising.
    if (!m_start)
        m_start = notchMonotonicSeconds();
    // At most twenty frames a second.
    if (!m_frames)
        m_frames = Scheduler::shared().scheduleRepeating(0.05, [this] { frame(); }, this);
}

void NotchThinkingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Zeroing the handle lets the next showEvent schedule again. The start time is kept, so dots
    // that are shown again continue by the clock instead of restarting.
    Scheduler::shared().cancel(std::exchange(m_frames, 0));
}

void NotchThinkingDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double t = elapsed();
    const bool still = Motion::isReduced();
    // Dots of 5 with gaps of 3 start at 0, 8 and 16, spanning 21 in width, and are centred in
    // height.
    const double top = (height() - 5) / 2.0;
    for (int i = 0; i < 3; ++i) {
        QColor color = NotchTheme::Palette::textDim;
        color.setAlphaF(float(still ? stillOpacity : opacity(i, t)));
        p.setBrush(color);
        p.drawEllipse(QRectF(i * (5 + 3), top, 5, 5));
    }
}

// MARK: chevron button

NotchChevronButton::NotchChevronButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
}

void NotchChevronButton::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Must come before the sizing below, because sizeHint() measures m_look.
    m_look = look;
    setText(look.title);
    updateGeometry();
    setFixedWidth(sizeHint().width());
    update();
}

void NotchChevronButton::setChevronOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    // On the shared motion clock, from where it is; at once while not on screen.
    const double from = m_angle;
    // Starting from the current angle avoids a jump when the direction changes midway: closing at
    // 90 degrees runs from 90 to 0, not from 180.
    const double to = open ? 180.0 : 0.0;
    // The animation callback may run after the button is gone; the guarded pointer turns null then
    // and the step is skipped.
    QPointer<NotchChevronButton> self(this);
    Motion::animate(this, "chevronTurn", isVisible() ? chevronTurnSeconds : 0, QEasingCurve::OutCubic,
                    [self, from, to](double v) {
                        if (!self)
                            return;
                        self->m_angle = from + (to - from) * v;
                        self->update();
                    });
}

QSize NotchChevronButton::sizeHint() const
{
    // These widths must match the steps in paintEvent: 20 for a logo, 14 for a dot, 0 for neither,
    // with the logo winning if both are set. Otherwise the title and chevron would not fit the
    // fixed width.
    const double lead = m_look.logoName ? 14 + 6 : m_look.dot ? 8 + 6 : 0;
    const double title = QFontMetricsF(m_look.font).horizontalAdvance(m_look.title);
    const double width = m_look.leadingPadding + lead + title + m_look.spacing + m_look.chevronSize + m_look.trailingPadding;
    return QSize(int(std::ceil(width)), 26);
}

void NotchChevronButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.background);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const double cy = height() / 2.0;
    double x = m_look.leadingPadding;
    if (m_look.logoName) {
        paintNotchChoiceLogo(p, *m_look.logoName, QRectF(x, cy - 7, 14, 14));
        x += 14 + 6;
    } else if (m_look.dot) {
        p.setBrush(*m_look.dot);
        p.drawEllipse(QRectF(x, cy - 4, 8, 8));
        x += 8 + 6;
    }
    const QFontMetricsF metrics(m_look.font);
    const double titleWidth = metrics.horizontalAdvance(m_look.title);
    p.setFont(m_look.font);
    p.setPen(m_look.titleColor);
    // The extra 1 gives the text rectangle some slack for rounding; x moves on by the plain title
    // width, so the chevron's place is unaffected.
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, m_look.title);
    x += titleWidth + m_look.spacing;
    const double s = m_look.chevronSize;
    p.save();
    // Moving the origin to the chevron's centre first makes it turn in place, which is why the
    // icon is drawn around zero.
    p.translate(x + s / 2, cy);
    p.rotate(m_angle);
    NotchIcon::paint(p, NotchIconName::chevronDown, QRectF(-s / 2, -s / 2, s, s), m_look.chevronColor);
    p.restore();
}

void paintNotchChoiceLogo(QPainter &p, const QString &imageName, const QRectF &rect)
{
    const QImage image = NSImage::named(NSImage::MurvaneName(imageName));
    // Pen, brush and hints changed below are put back at the end, so the caller's painter state
    // survives.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A name without an image still fills its place, with a plain disc.
    if (image.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(NotchTheme::Palette::raisedFill);
        p.drawEllipse(rect);
    } else {
        // Keeps the proportions: a 40 by 20 image in a 14 by 14 rectangle becomes 14 by 7, centred
        // with 3.5 free above and below.
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    }
    p.restore();
}

} // namespace murvane
