// Window state observers and the title-bar accessor.
#include "Murvane/UIKit/WindowAccessors.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QEvent>
#include <QPalette>

namespace murvane {

FullScreenStateObserver::FullScreenStateObserver(QObject *parent)
    : QObject(parent)
{
}

FullScreenStateObserver::~FullScreenStateObserver()
{
    removeObservers();
}

void FullScreenStateObserver::observe(QWidget *window)
{
    if (window && window == m_observedWindow)
        return;
    removeObservers();
    m_observedWindow = window;
    if (!window)
        return;
    setIsFullScreen(window->windowState() & Qt::WindowFullScreen);
    window->installEventFilter(this);
    m_filtering = true;
}

void FullScreenStateObserver::removeObservers()
{
    if (m_observedWindow && m_filtering)
        m_observedWindow->removeEventFilter(this);
    m_filtering = false;
}

void FullScreenStateObserver::setIsFullScreen(bool fullScreen)
{
    if (m_isFullScreen == fullScreen)
        return;
    m_isFullScreen = fullScreen;
    Q_EMIT isFullScreenChanged();
}

bool FullScreenStateObserver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_observedWindow && event->type() == QEvent::WindowStateChange) {
        // Outside the delivery of the change, on a later turn of the loop.
        QPointer<FullScreenStateObserver> self(this);
        QPointer<QWidget> window(m_observedWindow);
        QMetaObject::invokeMethod(
            this,
            [self, window] {
                if (self && window && window == self->m_observedWindow)
                    self->setIsFullScreen(window->windowState() & Qt::WindowFullScreen);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QString TransparentTitlebarAccessor::appearanceToken(int paletteVersion, bool dark, bool fullScreen)
{
    return QStringLiteral("%1-%2-%3")
        .arg(paletteVersion)
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(fullScreen ? QStringLiteral("true") : QStringLiteral("false"));
}

void TransparentTitlebarAccessor::update(QWidget *window, int paletteVersion, bool dark)
{
    if (!window)
        return;
    const QString token = appearanceToken(paletteVersion, dark, window->windowState() & Qt::WindowFullScreen);
    if (!(m_appliedToken == token && m_appliedWindow == window)) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, PaletteResolver::resolve(ColorToken::bg, dark));
        window->setPalette(palette);
        m_appliedToken = token;
        m_appliedWindow = window;
    }
    if (!hasSpacer(window))
        window->setProperty(spacerIdentifier, true);
}

void TransparentTitlebarAccessor::update(QWidget *window)
{
    update(window, PaletteStore::shared().version(), Theme::effectiveAppearanceIsDark());
}

void TransparentTitlebarAccessor::follow(QWidget *host)
{
    const auto apply = [this, host] {
        if (host->isVisible())
            update(host->window());
    };
    QObject::connect(&PaletteStore::shared(), &PaletteStore::versionChanged, host, apply);
    onThemeChange(host, apply);
}

bool TransparentTitlebarAccessor::hasSpacer(const QWidget *window)
{
    return window && window->property(spacerIdentifier).toBool();
}

} // namespace murvane
