// The classic copilot's floating window.
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/AppServices/ScreenLookup.h"

#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace murvane::Copilot {

namespace copilotpanel_detail {

QString screenKey(const QScreen *screen)
{
    const QRect geometry = screen->geometry();
    return screen->name() + QStringLiteral("{{%1, %2}, {%3, %4}}")
                                    .arg(geometry.x())
                                    .arg(geometry.y())
                                    .arg(geometry.width())
                                    .arg(geometry.height());
}

// "{x, y}", the way the position is stored.
QString pointText(const QPoint &point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

std::optional<QPoint> parsePoint(const QString &text)
{
    QString inner = text.trimmed();
    if (!inner.startsWith(u'{') || !inner.endsWith(u'}'))
        return std::nullopt;
    const QStringList parts = inner.mid(1, inner.size() - 2).split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    bool okX = false;
    bool okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPoint(qRound(x), qRound(y));
}

} // namespace copilotpanel_detail

using namespace copilotpanel_detail;

QSize CopilotPanel::clampExpanded(QSize size)
{
    return {std::clamp(size.width(), expandedMinimumContentSize.width(), expandedMaximumContentSize.width()),
            std::clamp(size.height(), expandedMinimumContentSize.height(), expandedMaximumContentSize.height())};
}

QPoint CopilotPanel::defaultPosition(const QRect &available, QSize size, int topPanelThickness)
{
    return {available.x() + (available.width() - size.width()) / 2, available.y() + screenEdgeGap + topPanelThickness};
}

QPoint CopilotPanel::keptOnScreen(const QRect &frame, const QRect &available)
{
    const QPoint inside = ScreenLookup::keptInside(frame, available);
    const int gapX = std::clamp((available.width() - frame.width()) / 2, 0, screenEdgeGap);
    const int gapY = std::clamp((available.height() - frame.height()) / 2, 0, screenEdgeGap);
    const QPoint withGap = ScreenLookup::keptInside(frame, available.adjusted(gapX, gapY, -gapX, -gapY));
    return {inside.x() == frame.x() ? frame.x() : withGap.x(), inside.y() == frame.y() ? frame.y() : withGap.y()};
}

int CopilotPanel::topPanelThickness(const QScreen *screen)
{
    return screen ? std::max(0, ScreenLookup::flippedVisibleFrame(screen).top() - screen->geometry().top()) : 0;
}

CopilotPanel::CopilotPanel(MainView *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Murvane Copilot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    connect(content, &MainView::stageChanged, this, [this] { applyStage(); });
    connect(content, &MainView::dragRequested, this, [this] {
        if (QWindow *window = windowHandle(); window && window->startSystemMove())
            m_userHasRepositioned = true;
    });
    create(); // not winId(): see prepareFloating
    X11Window::prepareFloating(windowHandle());
    applyStage();
}

CopilotPanel::~CopilotPanel()
{
    if (m_liveResizeEnd)
        Scheduler::shared().cancel(m_liveResizeEnd);
}

void CopilotPanel::applyStage()
{
    const Stage previous = m_stage;
    m_stage = m_content->isExpanded() ? Stage::expanded : Stage::collapsed;
    const QSize target = m_stage == Stage::collapsed ? QSize(m_content->pillWidth(), MainView::headerHeight)
                                                     : clampExpanded(m_expandedSize);
    const double radius = MainView::stageCornerRadius(m_stage == Stage::expanded);
    // On screen the panel eases to its new size and corners over 0.3 s; hidden, or under reduced
    // motion, it takes them at once.
    const QSize from = size();
    // From where a change on its way has come, else from the stage before.
    const double fromRadius = m_isAnimatingStage ? m_content->cornerRadius()
                                                 : MainView::stageCornerRadius(previous == Stage::expanded);
    if (m_isAnimatingStage && target == m_animatedTarget)
        return; // already on its way there
    const bool animated = isVisible() && !Motion::isReduced() && (from != target || fromRadius != radius);
    if (!animated) {
        // A change on its way ends where it is: this one replaces it.
        Motion::stop(this, "stageFrame");
        m_isAnimatingStage = false;
        m_content->setCornerRadius(std::nullopt);
        takeStageLimits(target);
        return;
    }
    m_isAnimatingStage = true;
    m_animatedTarget = target;
    m_askedSizes.clear();
    // It grows from where it will stand: kept on the screen as its full size will be.
    if (QScreen *current = screen(); current && m_stage == Stage::expanded) {
        const QPoint origin = keptOnScreen(QRect(pos(), target), ScreenLookup::flippedVisibleFrame(current));
        if (origin != pos()) {
            m_isProgrammatic = true;
            move(origin);
            m_isProgrammatic = false;
        }
    }
    QPointer<CopilotPanel> self(this);
    Motion::animate(this, "stageFrame", stageSeconds, QEasingCurve::InOutQuad,
                    [self, from, target, fromRadius, radius](double v) {
                        if (!self)
                            return;
                        const QSize step(int(std::lround(from.width() + (target.width() - from.width()) * v)),
                                         int(std::lround(from.height() + (target.height() - from.height()) * v)));
                        self->m_content->setCornerRadius(fromRadius + (radius - fromRadius) * v);
                        if (v >= 1) {
                            self->m_isAnimatingStage = false;
                            self->m_content->setCornerRadius(std::nullopt);
                            self->takeStageLimits(target);
                            return;
                        }
                        // The window manager answers each size later: those answers are the
                        // panel's own sizes, not the user's resizes.
                        self->m_askedSizes.insert(step);
                        self->m_isProgrammatic = true;
                        self->setMinimumSize(step);
                        self->setMaximumSize(step);
                        self->resize(step);
                        self->m_isProgrammatic = false;
                    });
}

void CopilotPanel::takeStageLimits(QSize target)
{
    m_isProgrammatic = true;
    if (m_stage == Stage::collapsed) {
        setMinimumSize(target);
        setMaximumSize(target);
        resize(target);
    } else {
        setMinimumSize(expandedMinimumContentSize);
        setMaximumSize(expandedMaximumContentSize);
        resize(target);
        // Opened from a pill near the screen's edge (at a scale of 1.5 the pill centred on a 1280
        // by 800 screen is one) its top-left corner stays, unless the panel would then run past
        // the screen: its stop, its pin and its answers were out of reach there. Moved in, it keeps
        // a gap from that edge (flush with it, its corner ran into the screen's).
        if (QScreen *current = screen()) {
            const QPoint origin = keptOnScreen(geometry(), ScreenLookup::flippedVisibleFrame(current));
            if (origin != pos())
                move(origin);
        }
    }
    m_isProgrammatic = false;
}

void CopilotPanel::prepareForPresentation(bool resetPosition)
{
    // Each presentation starts unmoved: the panel follows the user's work again until moved.
    m_userHasRepositioned = false;
    applyStage();
    QScreen *screen = ScreenLookup::withMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (resetPosition) {
        m_isProgrammatic = true;
        move(defaultPosition(ScreenLookup::flippedVisibleFrame(screen), size(), topPanelThickness(screen)));
        m_isProgrammatic = false;
        return;
    }
    moveToScreen(screen);
}

void CopilotPanel::moveToScreen(QScreen *screen)
{
    if (!screen)
        return;
    const QVariantMap cache = PreferencesStore::standard().value(positionCacheKey).toMap();
    const QRect available = ScreenLookup::flippedVisibleFrame(screen);
    QPoint target = defaultPosition(available, size(), topPanelThickness(screen));
    const std::optional<QPoint> stored = parsePoint(cache.value(screenKey(screen)).toString());
    if (stored && available.contains(*stored))
        target = *stored;
    m_isProgrammatic = true;
    move(target);
    m_isProgrammatic = false;
}

void CopilotPanel::presentExpandedCentered()
{
    QScreen *screen = ScreenLookup::withMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_isProgrammatic = true;
    m_stage = Stage::expanded;
    setMinimumSize(expandedMinimumContentSize);
    setMaximumSize(expandedMaximumContentSize);
    const QSize size = clampExpanded(m_expandedSize);
    resize(size);
    const QRect available = ScreenLookup::flippedVisibleFrame(screen);
    move(available.center().x() - size.width() / 2, available.center().y() - size.height() / 2);
    m_isProgrammatic = false;
    show();
    raise();
    activateWindow();
}

void CopilotPanel::rememberPosition()
{
    QScreen *current = screen();
    if (!current)
        return;
    QVariantMap cache = PreferencesStore::standard().value(positionCacheKey).toMap();
    cache.insert(screenKey(current), pointText(pos()));
    PreferencesStore::standard().setValue(positionCacheKey, cache);
}

void CopilotPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_isProgrammatic || !isVisible())
        return;
    m_userHasRepositioned = true;
    rememberPosition();
}

void CopilotPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        rememberPosition();
}

void CopilotPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_isProgrammatic || m_isAnimatingStage || m_stage != Stage::expanded || m_askedSizes.contains(size()))
        return;
    // A late echo of the size the panel gave itself is no resize of the user's.
    const QSize resized = clampExpanded(size());
    if (resized == m_expandedSize)
        return;
    m_expandedSize = resized;
    if (!isVisible())
        return;
    // The user resized the open panel; its content is told once the resizing has ended.
    if (m_liveResizeEnd)
        Scheduler::shared().cancel(m_liveResizeEnd);
    m_liveResizeEnd = Scheduler::shared().schedule(
            liveResizeSettleDelay,
            [this] {
                m_liveResizeEnd = 0;
                NotificationCenter::defaultCenter().post(didEndLiveResizeNotification, nullptr, {});
            },
            this);
}

} // namespace murvane::Copilot
