// The appearance from the desktop settings portal.
#include "MurvanePlatform/Appearance/AppearanceService.h"

#include "MurvanePlatform/Shared/SharedService.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>


namespace murvane {

namespace appearance {

// Keeps three flags (dark, high contrast, reduced motion) in step with the desktop over the
// session bus. The constructor subscribes to the portal's change signal and then sends three
// asynchronous reads, so the flags hold their false defaults until answers arrive. Replies and
// signals end in the same three setters, which unwrap the value, compare it with the stored flag
// and emit their signal only on a real change. A listener that connects early is therefore also
// told when a first read moves a flag from its default.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kContrastKey = QStringLiteral("contrast");
const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

SharedService<AppearanceService> g_sharedAppearance;

// Read answers a variant inside a variant; newer portals and the change signal give one level.
QVariant unwrapped(QVariant value)
{
    // Loops because the nesting depth varies: a variant holding a variant holding the number 1
    // takes two rounds, and a bare value passes through untouched.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace appearance

AppearanceService &AppearanceService::shared()
{
    return appearance::g_sharedAppearance.get<PortalAppearanceService>();
}

void AppearanceService::setShared(AppearanceService *service)
{
    appearance::g_sharedAppearance.install(service);
}

PortalAppearanceService::PortalAppearanceService(QObject *parent) : AppearanceService(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is subscribed or read, and the flags stay at their defaults
    // for the life of the object.
    if (!bus.isConnected())
        return;
    // The slot's variant argument is found by its type's name: until something in the process has
    // registered that type the slot does not match the signal's "ssv", and the connection is refused.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before the reads, so a change made while they are under way still arrives
    // as a signal. A refused subscription is only logged, and the reads below still go out.
    if (!bus.connect(appearance::kPortalService, appearance::kPortalPath, appearance::kSettingsInterface,
                     QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant))))
        qWarning("The desktop's appearance changes cannot be followed: %s", qPrintable(bus.lastError().message()));
    read(appearance::kAppearanceNamespace, appearance::kColorSchemeKey, &PortalAppearanceService::setColorScheme);
    read(appearance::kAppearanceNamespace, appearance::kContrastKey, &PortalAppearanceService::setContrast);
    read(appearance::kInterfaceNamespace, appearance::kAnimationsKey, &PortalAppearanceService::setAnimationsEnabled);
}

// Asks the portal for one setting without blocking and hands the answer to the given setter. The
// setter is a member function pointer, so one reply handler serves all three settings.
void PortalAppearanceService::read(const QString &nameSpace, const QString &key,
                                   void (PortalAppearanceService::*apply)(const QVariant &))
{
    QDBusMessage message = QDBusMessage::createMethodCall(appearance::kPortalService, appearance::kPortalPath,
                                                          appearance::kSettingsInterface, QStringLiteral("Read"));
    message << nameSpace << key;
    // The call gives up after 2000 ms. The watcher is a child of this object, which is also the
    // connection's context, so no reply reaches a destroyed service.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, apply](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError())
            return; // no portal, or one without the setting: stay as we are
        (this->*apply)(reply.value().variant());
    });
}

void PortalAppearanceService::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // Animations live in a different namespace from the other two settings, so namespace and key
    // are tested together here; other keys of that namespace fall to the next check and are
    // dropped.
    if (nameSpace == appearance::kInterfaceNamespace && key == appearance::kAnimationsKey) {
        setAnimationsEnabled(value.variant());
        return;
    }
    if (nameSpace != appearance::kAppearanceNamespace)
        return;
    if (key == appearance::kColorSchemeKey)
        setColorScheme(value.variant());
    else if (key == appearance::kContrastKey)
        setContrast(value.variant());
}

void PortalAppearanceService::setColorScheme(const QVariant &value)
{
    bool ok = false;
    const uint scheme = appearance::unwrapped(value).toUInt(&ok);
    // Only a readable 1 means dark: 0, 2 or a value that is not a number gives light.
    const bool dark = ok && scheme == 1;
    if (dark == m_isDark)
        return;
    m_isDark = dark;
    Q_EMIT appearanceChanged();
}

void PortalAppearanceService::setContrast(const QVariant &value)
{
    bool ok = false;
    // The conversion stands left of the test of ok because it is what sets ok.
    const bool high = appearance::unwrapped(value).toUInt(&ok) == 1 && ok;
    if (high == m_highContrast)
        return;
    m_highContrast = high;
    Q_EMIT contrastChanged();
}

void PortalAppearanceService::setAnimationsEnabled(const QVariant &value)
{
    // The type is compared as well as the value: a boolean false reduces motion, while a number 0
    // does not.
    const QVariant enabled = appearance::unwrapped(value);
    // Anything but a plain false (a missing or odd value) keeps full motion.
    const bool reduced = enabled.metaType() == QMetaType::fromType<bool>() && !enabled.toBool();
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged();
}

} // namespace murvane
