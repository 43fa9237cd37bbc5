// The walkthrough container.
#include "MurvaneOnboarding/WalkthroughContainer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace murvane {

namespace {
// Keeps a spotlight overlay over the window in step with the manager's current step. Manager
// signals lead to refresh, which builds, updates or drops the overlay; clicks and keys on the
// overlay go back to the manager, whose change signals lead to refresh again. Controls are found
// by a dynamic property or by WalkthroughAnchorAreas, and their bounds are measured anew on each
// request, so nothing has to be unregistered when a control goes away.
const char *const kWalkthroughAnchorProperty = "murvaneWalkthroughAnchor";
} // namespace

void walkthroughAnchor(QWidget *widget, WalkthroughAnchorId anchor)
{
    widget->setProperty(kWalkthroughAnchorProperty, rawValue(anchor));
}

WalkthroughContainer::WalkthroughContainer(QWidget *window, WalkthroughManager &manager)
    : QObject(window), m_window(window), m_manager(manager)
{
    for (auto signal : {&WalkthroughManager::activeBlockChanged, &WalkthroughManager::currentStepIndexChanged})
        connect(&m_manager, signal, this, &WalkthroughContainer::refresh);
    // A screen answers a scroll request by clearing it once its control is in view: the
    // spotlight follows the control to where it now stands.
    connect(&m_manager, &WalkthroughManager::scrollToAnchorIdChanged, this, [this] {
        if (m_overlay)
            m_overlay->setAnchors(anchors());
    });
    // The signals only tell of later changes, so refresh picks up a block that was already active.
    window->installEventFilter(this);
    refresh();
}

QHash<QString, QRectF> WalkthroughContainer::anchors() const
{
    QHash<QString, QRectF> result;
    if (!m_window)
        return result;
    for (QWidget *widget : m_window->findChildren<QWidget *>()) {
        const QVariant tag = widget->property(kWalkthroughAnchorProperty);
        const auto *areas = dynamic_cast<const WalkthroughAnchorAreas *>(widget);
        // findChildren also returns child dialogs, which are windows of their own; their positions
        // mean nothing in this window's coordinates.
        if ((!tag.isValid() && !areas) || !widget->isVisibleTo(m_window) || widget->window() != m_window->window())
            continue;
        const QPoint origin = widget->mapTo(m_window.data(), QPoint(0, 0));
        if (tag.isValid())
            result.insert(tag.toString(), QRectF(QRect(origin, widget->size())));
        if (areas) {
            // An area at (10, 0) in a widget whose origin is (200, 50) lands at (210, 50). An
            // empty area gets no key, so advance passes over a step that needs it.
            for (const auto &[anchor, area] : areas->walkthroughAnchorAreas()) {
                if (!area.isEmpty())
                    result.insert(rawValue(anchor), QRectF(area.translated(origin)));
            }
        }
    }
    return result;
}

QSet<QString> WalkthroughContainer::visibleAnchorKeys() const
{
    const auto tagged = anchors();
    return QSet<QString>(tagged.keyBegin(), tagged.keyEnd());
}

void WalkthroughContainer::refresh()
{
    const auto step = m_manager.currentStep();
    if (!m_window || !m_manager.activeBlock() || !step) {
        // Possibly inside the overlay's own key event: it goes once that is done.
        if (SpotlightOverlay *overlay = m_overlay.data()) {
            overlay->hide();
            overlay->deleteLater();
            // Cleared now and not at the deferred deletion, so a block that starts in between gets
            // a new overlay instead of the hidden one.
            m_overlay = nullptr;
        }
        return;
    }
    if (!m_overlay) {
        m_overlay = new SpotlightOverlay(m_window.data());
        m_overlay->setFocusPolicy(Qt::StrongFocus);
        m_overlay->installEventFilter(this);
        m_overlay->onNext = [this] { m_manager.advance(visibleAnchorKeys()); };
        // Stops all proactive tours, whereas Escape below skips just the running block.
        m_overlay->onSkip = [this] { m_manager.dismissAll(); };
        m_overlay->onScrollToAnchor = [this](WalkthroughAnchorId anchor) { m_manager.setScrollToAnchorId(anchor); };
        m_overlay->show();
    }
    m_overlay->setAnchors(anchors());
    m_overlay->showStep({step->anchorId, step->tooltipPosition, step->content, m_manager.currentStepIndex(),
                         m_manager.activeBlock()->steps.size()});
    // Siblings created since the last step may lie above the overlay or hold the focus, and the
    // key handling below needs the focus here.
    m_overlay->raise();
    m_overlay->setFocus();
}

bool WalkthroughContainer::eventFilter(QObject *watched, QEvent *event)
{
    // LayoutRequest covers controls that move while the window keeps its size. The event is not
    // consumed, so the window still handles it.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (m_overlay)
            m_overlay->setAnchors(anchors());
    }
    if (watched == m_overlay && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Right:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_manager.advance(visibleAnchorKeys());
            return true;
        case Qt::Key_Escape:
            m_manager.skip();
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace murvane
