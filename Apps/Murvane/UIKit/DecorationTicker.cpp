// Shared decoration ticks.
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/Views/Motion.h"

#include <cmath>
#include <QDateTime>
#include <QEvent>
#include <QPainter>

#include <map>

namespace murvane {

DecorationTicker &DecorationTicker::shared(Kind kind)
{
    static std::map<Kind, DecorationTicker *> tickers;
    DecorationTicker *&ticker = tickers[kind];
    if (!ticker)
        ticker = new DecorationTicker(kind);
    return *ticker;
}

void DecorationTicker::attach(QWidget *widget)
{
    if (!widget)
        return;
    m_widgets.removeAll(nullptr);
    if (!m_widgets.contains(widget)) {
        m_widgets.append(widget);
        // Told when it is shown again, after the tick stopped with nothing shown.
        widget->installEventFilter(this);
    }
    startIfNeeded();
}

void DecorationTicker::detach(QWidget *widget)
{
    if (widget && m_widgets.contains(widget))
        widget->removeEventFilter(this);
    m_widgets.removeAll(widget);
    m_widgets.removeAll(nullptr);
    stopIfIdle();
}

bool DecorationTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !m_running)
        startIfNeeded();
    return QObject::eventFilter(watched, event);
}

int DecorationTicker::attachedCount() const
{
    int count = 0;
    for (const auto &widget : m_widgets)
        count += widget ? 1 : 0;
    return count;
}

// The one repeating work behind every running ticker.
class DecorationHeartbeat : public QObject
{
public:
    static DecorationHeartbeat &shared()
    {
        static auto *heartbeat = new DecorationHeartbeat;
        return *heartbeat;
    }

    void join(DecorationTicker *ticker)
    {
        if (!m_tickers.contains(ticker))
            m_tickers.append(ticker);
        Scheduler *scheduler = &Scheduler::shared();
        // A test may have put another scheduler in place since the beat started: follow it.
        if (m_work != 0 && m_scheduler == scheduler)
            return;
        m_scheduler = scheduler;
        m_work = scheduler->scheduleRepeating(
                DecorationTicker::interval, [this] { beat(); }, this);
    }

    void leave(DecorationTicker *ticker)
    {
        m_tickers.removeAll(ticker);
        if (!m_tickers.isEmpty() || m_work == 0)
            return;
        if (m_scheduler == &Scheduler::shared())
            m_scheduler->cancel(m_work);
        m_work = 0;
        m_scheduler = nullptr;
    }

private:
    void beat()
    {
        // A ticker that stops while the others fire leaves the list: iterate over a copy.
        const QList<DecorationTicker *> tickers = m_tickers;
        for (DecorationTicker *ticker : tickers) {
            if (m_tickers.contains(ticker))
                ticker->fire();
        }
    }

    QList<DecorationTicker *> m_tickers;
    Scheduler *m_scheduler = nullptr;
    Scheduler::WorkId m_work = 0;
};

void DecorationTicker::startIfNeeded()
{
    m_running = true;
    DecorationHeartbeat::shared().join(this);
}

void DecorationTicker::stopIfIdle()
{
    if (attachedCount() > 0 || !m_running)
        return;
    m_running = false;
    DecorationHeartbeat::shared().leave(this);
}

void DecorationTicker::fire()
{
    m_widgets.removeAll(nullptr);
    bool shown = false;
    // Endless kinds stand still under reduced motion: one repaint into the steady frame when they
    // stop, none after it. The beat goes on, to move them again when motion comes back.
    const bool still = m_kind != Kind::symbolEffect && decorationsStill();
    const bool paint = !still || !m_still;
    m_still = still;
    // A widget the tick detaches (a decoration that ends) leaves the list: iterate over a copy.
    const QList<QPointer<QWidget>> widgets = m_widgets;
    for (const auto &widget : widgets) {
        if (!widget || !widget->isVisible())
            continue;
        shown = true;
        if (!paint)
            continue;
        auto *decoration = qobject_cast<RestingDecoration *>(widget.data());
        // A still frame paints over the widgets beneath: a copy of them would go stale.
        if (decoration && still)
            decoration->m_backdrop.invalidate();
        else if (decoration)
            decoration->m_backdrop.prepare();
        widget->update();
    }
    Q_EMIT tick();
    stopIfIdle();
    // Nothing attached is on screen: no beat until one of them is shown again.
    if (!shown && m_running) {
        m_running = false;
        DecorationHeartbeat::shared().leave(this);
    }
}

DecorationBackdrop::DecorationBackdrop(QWidget *decoration)
    : QObject(decoration)
    , m_decoration(decoration)
{
    decoration->installEventFilter(this);
}

void DecorationBackdrop::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (!active) {
        invalidate();
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = nullptr;
    }
}

QRegion DecorationBackdrop::area() const
{
    return m_decoration->mask().isEmpty() ? QRegion(m_decoration->rect()) : m_decoration->mask();
}

bool DecorationBackdrop::coveredFromAbove() const
{
    // A widget stacked over the decoration (a sheet's dimming layer) would be in the copy and
    // drawn again over the frame.
    QRect area = m_decoration->rect();
    const QWidget *widget = m_decoration;
    while (!widget->isWindow() && widget->parentWidget()) {
        const QWidget *parent = widget->parentWidget();
        area.translate(widget->pos());
        const QObjectList &siblings = parent->children();
        for (qsizetype index = siblings.indexOf(const_cast<QWidget *>(widget)) + 1; index < siblings.size(); ++index) {
            const auto *sibling = qobject_cast<const QWidget *>(siblings.at(index));
            if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(area))
                return true;
        }
        area &= parent->rect();
        widget = parent;
    }
    return false;
}

bool DecorationBackdrop::onWholePixels() const
{
    // At a fractional scale a widget's edges fall inside device pixels, which the window's paint
    // and a copy rendered apart share differently: the copy would show what is beneath shifted or
    // without the parts drawn across those pixels. There every frame paints over the widgets.
    const qreal ratio = m_decoration->devicePixelRatioF();
    if (ratio == std::floor(ratio))
        return true;
    const QRect placed(m_decoration->mapTo(m_decoration->window(), QPoint()), m_decoration->size());
    const auto whole = [ratio](int points) {
        const qreal pixels = points * ratio;
        return pixels == std::floor(pixels);
    };
    return whole(placed.left()) && whole(placed.top()) && whole(placed.width()) && whole(placed.height());
}

void DecorationBackdrop::prepare()
{
    if (!m_active || !m_decoration->isVisible())
        return;
    if (coveredFromAbove() || !onWholePixels()) {
        invalidate();
        return;
    }
    QWidget *top = m_decoration->window();
    const bool current = !m_copy.isNull() && m_frames < framesPerCopy && m_decoration->mapTo(top, QPoint()) == m_origin
            && m_decoration->size() == m_size && m_decoration->devicePixelRatioF() == m_ratio;
    if (!current)
        take();
    ++m_frames;
}

void DecorationBackdrop::take()
{
    QWidget *parent = m_decoration->parentWidget();
    if (parent != m_watchedParent) {
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = parent;
        if (parent)
            parent->installEventFilter(this);
    }
    QWidget *top = m_decoration->window();
    const QRegion region = area();
    const QRect bounds = region.boundingRect();
    const qreal ratio = m_decoration->devicePixelRatioF();
    if (bounds.isEmpty())
        return;
    QImage copy((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(ratio);
    copy.fill(Qt::transparent);
    const QPoint origin = m_decoration->mapTo(top, QPoint());
    // Rendered as the window would paint it there, with the decoration itself left out: it is not
    // opaque while it is taken (the widgets beneath paint) and draws nothing.
    setOpaque(false);
    m_taking = true;
    top->render(&copy, QPoint(), region.translated(origin), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_taking = false;
    m_copy = std::move(copy);
    m_origin = origin;
    m_size = m_decoration->size();
    m_ratio = ratio;
    m_copyOffset = bounds.topLeft();
    m_frames = 0;
    setOpaque(true);
}

bool DecorationBackdrop::paint(QPainter &painter) const
{
    if (!m_opaque || m_copy.isNull())
        return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_copyOffset, m_copy);
    painter.setCompositionMode(mode);
    return true;
}

void DecorationBackdrop::invalidate()
{
    m_copy = QImage();
    setOpaque(false);
}

void DecorationBackdrop::watchBeneath(QWidget *widget)
{
    if (widget)
        widget->installEventFilter(this);
}

void DecorationBackdrop::setOpaque(bool opaque)
{
    if (m_opaque == opaque)
        return;
    m_opaque = opaque;
    m_decoration->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

bool DecorationBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_copy.isNull()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Hide:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::EnabledChange:
        case QEvent::LanguageChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::DynamicPropertyChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: invalidate(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

RestingDecoration::RestingDecoration(QWidget *parent)
    : QWidget(parent)
    , m_backdrop(this)
{
}

bool RestingDecoration::mayMove() const
{
    const QWidget *top = window();
    return isVisible() && !m_inBackground && top && top->isActiveWindow();
}

void RestingDecoration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    arm();
}

void RestingDecoration::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncTicker();
}

bool RestingDecoration::event(QEvent *event)
{
    // A window's activation reaches the widgets inside it as these two (a window itself also gets
    // ActivationChange).
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        m_inBackground = false;
        arm();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_inBackground = true;
        syncTicker();
    }
    return handled;
}

double decorationTime()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(Clock::shared().now())) / 1000.0;
}

bool decorationsStill()
{
    return Motion::isReduced();
}

std::optional<double> movingDecorationTime()
{
    if (decorationsStill())
        return std::nullopt;
    return decorationTime();
}

} // namespace murvane
