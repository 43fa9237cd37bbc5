// Screens added through the offscreen platform's configuration ("setConfiguration" of its native
// interface: the screen list is diffed by name, so the screens already there keep their windows).
#include "MurvaneTestSupport/OffscreenScreens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace murvane::test {

namespace {

using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
using Configuration = QJsonObject (*)(QPlatformNativeInterface *);

// Two guards change the screen list of Qt's offscreen platform and put the earlier configuration
// back when they are destroyed. Each saves the current configuration, edits a copy of its screens
// array, applies it, and then asks QGuiApplication whether the change shows, which becomes
// isActive(). An empty saved configuration marks a platform that cannot be changed, and the
// destructor then does nothing. Because a guard restores the whole configuration it saved, nested
// guards have to end in reverse order of their creation.
QPlatformNativeInterface *offscreenInterface()
{
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

void apply(QPlatformNativeInterface *native, const QJsonObject &configuration)
{
    // The lookup returns an untyped pointer, so the alias must match the platform function's real
    // signature; the compiler cannot check it.
    auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    if (set)
        set(configuration, native);
    // Screen additions and removals reach the application as window-system events.
    QCoreApplication::processEvents();
}

// The platform's configuration now, or an empty one where it cannot be changed.
QJsonObject currentConfiguration(QPlatformNativeInterface *native)
{
    if (!native)
        return {};
    auto get = reinterpret_cast<Configuration>(native->nativeResourceForIntegration("configuration"));
    if (!get || !native->nativeResourceForIntegration("setConfiguration"))
        return {};
    return get(native);
}

} // namespace

ScopedOffscreenScreens::ScopedOffscreenScreens(const QList<Screen> &added)
{
    QPlatformNativeInterface *native = offscreenInterface();
    m_previous = currentConfiguration(native);
    if (m_previous.isEmpty())
        return;
    QJsonObject next = m_previous;
    QJsonArray screens = next.value(QStringLiteral("screens")).toArray();
    for (const Screen &screen : added) {
        // Logical and base DPI are equal (96 / 96 = 1) and the pixel ratio is 1, so the screen
        // adds no scaling of its own to the given geometry.
        screens.append(QJsonObject{{QStringLiteral("name"), screen.name},
                                   {QStringLiteral("x"), screen.geometry.x()},
                                   {QStringLiteral("y"), screen.geometry.y()},
                                   {QStringLiteral("width"), screen.geometry.width()},
                                   {QStringLiteral("height"), screen.geometry.height()},
                                   {QStringLiteral("logicalDpi"), 96},
                                   {QStringLiteral("logicalBaseDpi"), 96},
                                   {QStringLiteral("dpr"), 1.0}});
    }
    next.insert(QStringLiteral("screens"), screens);
    apply(native, next);
    // Compares the number of screens only: with one screen present and two added, at least three
    // must exist. Names and geometries are not checked.
    m_active = QGuiApplication::screens().size() >= screens.size();
}

ScopedOffscreenScreens::~ScopedOffscreenScreens()
{
    // Tests the saved configuration rather than m_active, so a change that was applied but did not
    // show as expected is undone too.
    if (QPlatformNativeInterface *native = offscreenInterface(); native && !m_previous.isEmpty())
        apply(native, m_previous);
}

ScopedOffscreenPrimarySize::ScopedOffscreenPrimarySize(QSize size)
{
    QPlatformNativeInterface *native = offscreenInterface();
    m_previous = currentConfiguration(native);
    QJsonArray screens = m_previous.value(QStringLiteral("screens")).toArray();
    if (screens.isEmpty())
        return;
    // This is a copy of the array's first entry, so it has to be put back with replace(). Its name
    // stays the same, which lets the platform match it to the existing screen instead of creating
    // a new one.
    QJsonObject primary = screens.at(0).toObject();
    primary.insert(QStringLiteral("width"), size.width());
    primary.insert(QStringLiteral("height"), size.height());
    screens.replace(0, primary);
    QJsonObject next = m_previous;
    next.insert(QStringLiteral("screens"), screens);
    apply(native, next);
    // The size must match exactly: asking for 800x600 counts as active only if the primary
    // screen's available area is 800x600.
    m_active = QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->availableGeometry().size() == size;
}

ScopedOffscreenPrimarySize::~ScopedOffscreenPrimarySize()
{
    if (QPlatformNativeInterface *native = offscreenInterface(); native && !m_previous.isEmpty())
        apply(native, m_previous);
}

} // namespace murvane::test
