// The text size and its preference.
#include "TextSize.h"

#include "Theme.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>

#include <mutex>

namespace murvane {

// Converts text sizes to and from their stored words and keeps one process-wide size behind a
// mutex. current() fills that size from the preferences store on first use, while setCurrent()
// replaces it and then brings the store in line. An observer, connected while theme proxies are
// alive, separately turns changes of the preference into theme-change notifications.
QString rawValue(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return QStringLiteral("small");
    case TextSize::large:
        return QStringLiteral("large");
    case TextSize::medium:
        break;
    }
    return QStringLiteral("medium");
}

std::optional<TextSize> textSizeFromRaw(const QString &raw)
{
    // Compares against rawValue(), so parsing needs no table of words of its own.
    for (TextSize size : allTextSizes()) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

const std::array<TextSize, 3> &allTextSizes()
{
    static const std::array<TextSize, 3> sizes{TextSize::small, TextSize::medium, TextSize::large};
    return sizes;
}

namespace TextSizeSetting {

namespace {

struct State
{
    std::mutex mutex;
    std::optional<TextSize> current;
    // The preference observer, present while theme proxies are alive.
    QMetaObject::Connection observer;
};

State &state()
{
    static State instance;
    return instance;
}

QString storedText()
{
    // A stored value of another type, such as a number, reads as "medium" too.
    const QVariant stored = PreferencesStore::standard().value(preferenceKey);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("medium");
}

} // namespace

TextSize current()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.current)
        s.current = textSizeFromRaw(storedText()).value_or(TextSize::medium);
    return *s.current;
}

void setCurrent(TextSize size)
{
    {
        // The lock ends with this block, before the store is written: a handler run from
        // setValue() that called current() would otherwise lock the same non-recursive mutex
        // twice.
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.current = size;
    }
    // An absent preference reads as "medium", so choosing medium with nothing stored writes
    // nothing.
    if (storedText() != rawValue(size))
        PreferencesStore::standard().setValue(preferenceKey, rawValue(size));
}

void liveProxyCountDidChange(int count)
{
    State &s = state();
    // Acts on the edges: a count going 0 to 1 connects, 1 to 2 finds the observer present and does
    // nothing, 1 to 0 disconnects.
    if (count > 0 && !s.observer) {
        s.observer = QObject::connect(&PreferencesStore::standard(), &PreferencesStore::valueChanged,
                                      [](const QString &key) {
                                          if (key != preferenceKey)
                                              return;
                                          NotificationCenter::defaultCenter().post(
                                              Theme::didChangeNotification, nullptr, {{userInfoKey, true}});
                                      });
    } else if (count == 0 && s.observer) {
        QObject::disconnect(s.observer);
        s.observer = {};
    }
}

namespace testing {
void reset()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.current.reset();
    if (s.observer)
        QObject::disconnect(s.observer);
    s.observer = {};
}
} // namespace testing

} // namespace TextSizeSetting

} // namespace murvane
