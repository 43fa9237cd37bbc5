// Global hot keys over X11: passive key grabs on the root windows, received by a native event
// filter on Qt's own xcb connection (so on the main thread).
#include "MurvaneUI/Controls/CarbonRegistration.h"

#include "MurvaneUI/Controls/KeyCombination.h"

#include "MurvaneCore/OSError.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QThread>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace murvane {

namespace {

constexpr quint8 hotKeyBadAccess = 10; // the X error of a grab that another client holds
constexpr const char *hotKeyRegisterFailure = "Cannot register Carbon hotkey";

xcb_connection_t *hotKeyConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

QList<xcb_window_t> hotKeyRoots(xcb_connection_t *connection)
{
    QList<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        roots.append(it.data->root);
    return roots;
}

// The X modifier bits: the command key is Ctrl, option Alt (Mod1), control Super (Mod4).
quint16 hotKeyXModifiers(quint32 carbonMask)
{
    quint16 mods = 0;
    if (carbonMask & CarbonModifier::cmdKey)
        mods |= XCB_MOD_MASK_CONTROL;
    if (carbonMask & CarbonModifier::shiftKey)
        mods |= XCB_MOD_MASK_SHIFT;
    if (carbonMask & CarbonModifier::optionKey)
        mods |= XCB_MOD_MASK_1;
    if (carbonMask & CarbonModifier::controlKey)
        mods |= XCB_MOD_MASK_4;
    return mods;
}

// The modifier bit Num Lock sets on this server (Mod2 on the usual keymaps).
quint16 hotKeyNumLockMask(xcb_connection_t *connection)
{
    const xcb_keycode_t wanted = 69 + 8; // KEY_NUMLOCK of evdev
    auto cookie = xcb_get_modifier_mapping(connection);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)> reply(
            xcb_get_modifier_mapping_reply(connection, cookie, nullptr), &free);
    if (!reply)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[modifier * perModifier + i] == wanted)
                return quint16(1 << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

// One grabbed key: the X key code and modifiers, and the extra lock states grabbed with it.
struct HotKeyGrab
{
    xcb_keycode_t keycode = 0;
    quint16 modifiers = 0;
    QList<quint16> extraStates;
    QList<xcb_window_t> roots;
};

// Waits for the server's answers to the requests: the first error code among them, 0 for none.
quint8 firstXError(xcb_connection_t *connection, const std::vector<xcb_void_cookie_t> &cookies)
{
    quint8 failure = 0;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            if (!failure)
                failure = error->error_code;
            free(error);
        }
    }
    return failure;
}

// Lets go of every grab of the key; returns the first X error the server answered with (0: none).
// Once it returns the server has let go, so another program may take the key.
quint8 hotKeyUngrab(xcb_connection_t *connection, const HotKeyGrab &grab)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : grab.roots) {
        for (quint16 extra : grab.extraStates)
            cookies.push_back(xcb_ungrab_key_checked(connection, grab.keycode, root, quint16(grab.modifiers | extra)));
    }
    return firstXError(connection, cookies);
}

// A hot key the server would not let go of keeps its key from other programs until this one ends.
void reportUnregisterFailure(qint32 status)
{
    Log::warning(OSError(status, "Cannot unregister Carbon hotkey", {.domain = Log::Domain::ui}),
                 Log::Submission{QStringLiteral("ui"), QStringLiteral("carbonKeys"), QStringLiteral("unregistration")});
}

class HotKeyRegistration;

// The registry: registrations by keys, the id counter and the event filter shared by all.
struct HotKeyRegistry
{
    QList<HotKeyRegistration *> registrations;
    quint32 idCounter = 0;
    std::unique_ptr<QAbstractNativeEventFilter> eventHandler;
};

HotKeyRegistry &hotKeyRegistry()
{
    static HotKeyRegistry registry;
    return registry;
}

class HotKeyRegistration
{
public:
    // Grabs the key or throws; a refused grab releases what this call grabbed.
    HotKeyRegistration(CarbonKeys keys, HotKeyHandler handler, bool keypad)
        : carbonKeys(keys), handler(std::move(handler)), id(++hotKeyRegistry().idCounter)
    {
        xcb_connection_t *connection = hotKeyConnection();
        if (!connection) {
            throw OSError(-1, hotKeyRegisterFailure,
                          {.recoverySuggestion = Log::Message("Global hot keys need an X11 session; under Wayland there are none."),
                           .domain = Log::Domain::ui});
        }
        const auto evdev = evdevKeyCode(quint16(keys.virtualKeyCode));
        if (!evdev || keys.virtualKeyCode > 0xFFFF)
            throw OSError(-1, hotKeyRegisterFailure, {.domain = Log::Domain::ui});
        grab.keycode = xcb_keycode_t(*evdev + 8);
        grab.modifiers = hotKeyXModifiers(keys.modifierKeys);
        const quint16 numLock = hotKeyNumLockMask(connection);
        // Lock states the user may have on; the keypad key only types its character with Num Lock.
        if (keypad)
            grab.extraStates = {numLock, quint16(numLock | XCB_MOD_MASK_LOCK)};
        else
            grab.extraStates = {0, XCB_MOD_MASK_LOCK, numLock, quint16(numLock | XCB_MOD_MASK_LOCK)};
        grab.roots = hotKeyRoots(connection);
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_window_t root : std::as_const(grab.roots)) {
            for (quint16 extra : std::as_const(grab.extraStates)) {
                cookies.push_back(xcb_grab_key_checked(connection, 1, root, quint16(grab.modifiers | extra), grab.keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        const qint32 failure = firstXError(connection, cookies);
        if (failure) {
            // Grabs the server accepted before or after the refused one are released alike.
            hotKeyUngrab(connection, grab);
            throw OSError(failure, hotKeyRegisterFailure,
                          {.recoverySuggestion = failure == hotKeyBadAccess
                                   ? std::optional<Log::Message>(Log::Message("Another program already uses this key combination."))
                                   : std::nullopt,
                           .domain = Log::Domain::ui});
        }
        xcb_flush(connection);
    }

    ~HotKeyRegistration()
    {
        // Without a connection the grabs went with it.
        if (xcb_connection_t *connection = hotKeyConnection()) {
            if (const quint8 failure = hotKeyUngrab(connection, grab))
                reportUnregisterFailure(failure);
        }
    }

    bool matches(xcb_keycode_t keycode, quint16 state) const
    {
        const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        return keycode == grab.keycode && (state & relevant) == grab.modifiers;
    }

    CarbonKeys carbonKeys;
    HotKeyHandler handler;
    quint32 id;
    HotKeyGrab grab;
    bool isDown = false;
    xcb_timestamp_t lastRelease = 0;
};

// Presses reach every registration whose key they are; a key held down runs its handler once.
class HotKeyEventFilter final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const quint8 type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (!hotKeyRoots(hotKeyConnection()).contains(key->event))
            return false;
        // Copy: a handler may cancel registrations.
        const QList<HotKeyRegistration *> registrations = hotKeyRegistry().registrations;
        bool handled = false;
        for (HotKeyRegistration *registration : registrations) {
            if (!hotKeyRegistry().registrations.contains(registration))
                continue;
            // The modifiers may be let go before the key: a release ends the press whatever they are.
            if (type == XCB_KEY_RELEASE) {
                if (key->detail == registration->grab.keycode && registration->isDown) {
                    registration->isDown = false;
                    registration->lastRelease = key->time;
                    handled = true;
                }
                continue;
            }
            if (!registration->matches(key->detail, key->state))
                continue;
            handled = true;
            // Auto-repeat: presses without a release between them, or (without detectable repeat)
            // a release and a press at the same moment.
            if (registration->isDown || (registration->lastRelease && registration->lastRelease == key->time)) {
                registration->isDown = true;
                continue;
            }
            registration->isDown = true;
            const CarbonKeys keys = registration->carbonKeys;
            const HotKeyHandler handler = registration->handler;
            bool answered = false;
            try {
                answered = handler(keys);
            } catch (const std::exception &error) {
                Log::error(Log::Message(QStringLiteral("Hot key handler failed: ") + QString::fromUtf8(error.what())));
            }
            if (!answered)
                Log::debug("Event not handled");
        }
        return handled;
    }
};

// Takes the shared event filter off the application; one that has ended already cannot give it
// back.
void removeEventHandler(HotKeyRegistry &registry)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(registry.eventHandler.get());
    else
        Log::error(OSError(-1, "Cannot remove Carbon event handler", {.domain = Log::Domain::ui}));
    registry.eventHandler.reset();
}

void hotKeyRemove(HotKeyRegistration *registration)
{
    HotKeyRegistry &registry = hotKeyRegistry();
    if (!registry.registrations.removeOne(registration))
        return;
    delete registration;
    if (registry.registrations.isEmpty() && registry.eventHandler)
        removeEventHandler(registry);
}

} // namespace

const QHash<QString, quint16> &keypadTwinKeyCodes()
{
    static const QHash<QString, quint16> table{
            {QStringLiteral("0"), 82}, {QStringLiteral("1"), 83}, {QStringLiteral("2"), 84}, {QStringLiteral("3"), 85},
            {QStringLiteral("4"), 86}, {QStringLiteral("5"), 87}, {QStringLiteral("6"), 88}, {QStringLiteral("7"), 89},
            {QStringLiteral("8"), 91}, {QStringLiteral("9"), 92}, {QStringLiteral("="), 81}, {QStringLiteral("/"), 75},
            {QStringLiteral("*"), 67}, {QStringLiteral("-"), 78}, {QStringLiteral("+"), 69}, {QStringLiteral("."), 65},
            {QStringLiteral("\r"), 76},
    };
    return table;
}

AnyCancellable observeCarbonKeys(const CarbonKeys &keys, HotKeyHandler handler)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    HotKeyRegistry &registry = hotKeyRegistry();
    for (const HotKeyRegistration *registration : std::as_const(registry.registrations)) {
        if (registration->carbonKeys == keys)
            throw CommonError("Handler for these Carbon keys has already been registered");
    }
    const auto key = keys.virtualKeyCode <= 0xFFFF
            ? KeyEquivalent::fromVirtualKeyCode(quint16(keys.virtualKeyCode), false, false)
            : std::nullopt;
    // A bare key grabbed for the whole desktop would stop it from typing; only F1 to F20 may.
    if (keys.modifierKeys == 0 && !(key && key->isFunctionKey())) {
        throw OSError(-1, hotKeyRegisterFailure,
                      {.recoverySuggestion = Log::Message("A hot key needs at least one modifier key."),
                       .domain = Log::Domain::ui});
    }
    if (!registry.eventHandler) {
        registry.eventHandler = std::make_unique<HotKeyEventFilter>();
        QCoreApplication::instance()->installNativeEventFilter(registry.eventHandler.get());
    }
    const auto dropHandlerWhenUnused = [&registry] {
        if (registry.registrations.isEmpty() && registry.eventHandler)
            removeEventHandler(registry);
    };
    HotKeyRegistration *primary = nullptr;
    try {
        primary = new HotKeyRegistration(keys, handler, false);
    } catch (...) {
        dropHandlerWhenUnused();
        throw;
    }
    registry.registrations.append(primary);
    HotKeyRegistration *twin = nullptr;
    if (key) {
        const auto twinCode = keypadTwinKeyCodes().constFind(key->rawValue);
        // A keypad key registered itself needs no twin.
        if (twinCode != keypadTwinKeyCodes().cend() && twinCode.value() != keys.virtualKeyCode) {
            try {
                twin = new HotKeyRegistration(CarbonKeys{twinCode.value(), keys.modifierKeys}, handler, true);
            } catch (...) {
                // Without a token for it the primary could never be unregistered: roll it back.
                hotKeyRemove(primary);
                throw;
            }
            registry.registrations.append(twin);
        }
    }
    return AnyCancellable([primary, twin] {
        hotKeyRemove(primary);
        if (twin)
            hotKeyRemove(twin);
    });
}

AnyCancellable observeKeyCombination(const KeyCombination &combination, HotKeyHandler handler)
{
    CarbonKeys keys;
    try {
        keys = combination.carbonKeys();
    } catch (const CommonError &error) {
        throw CommonError("Cannot convert key combination to carbon keys",
                          {.underlyingError = std::make_shared<CommonError>(error)});
    }
    return observeCarbonKeys(keys, std::move(handler));
}

AnyCancellable KeyCombination::observe(std::function<bool(const CarbonKeys &)> handler) const
{
    return observeKeyCombination(*this, std::move(handler));
}

namespace HotKeys {
bool isEventHandlerInstalled()
{
    return hotKeyRegistry().eventHandler != nullptr;
}

bool ungrabKey(quint8 keycode, quint16 modifiers, const QList<quint32> &windows)
{
    xcb_connection_t *connection = hotKeyConnection();
    if (!connection)
        return false;
    HotKeyGrab grab{.keycode = keycode, .modifiers = modifiers, .extraStates = {0}, .roots = windows};
    const quint8 failure = hotKeyUngrab(connection, grab);
    if (failure)
        reportUnregisterFailure(failure);
    return !failure;
}
} // namespace HotKeys

} // namespace murvane
