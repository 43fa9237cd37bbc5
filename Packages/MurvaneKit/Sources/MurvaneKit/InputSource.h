// Keyboard input sources: the current one, the enabled ones, selection and change observation.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

namespace murvane {

class KeyboardLayoutService;

struct InputSource
{
    QString id;
    QString localizedName;

    // The display name, a hyphen and the identifier ("German-xkb:de"): how log texts name a source.
    QString description() const { return localizedName + QLatin1Char('-') + id; }

    // The selected keyboard input source; nothing when there is none or it lacks an identifier or
    // a display name.
    static std::optional<InputSource> current();
    // The enabled keyboard input sources, in the platform's order.
    static QList<InputSource> available(bool asciiCapableOnly);
    // Selects a source by identifier; throws CommonError "No input source under the given source
    // id" or "Unable to change to the given input source". Selecting the current source does nothing.
    static void setCurrentInputSource(const QString &id);

    friend bool operator==(const InputSource &, const InputSource &) = default;
};

// Runs its callback on every change of the selected keyboard input source while it lives. Equal
// only to itself, so it serves as an opaque token.
class InputSourceChangeObserver
{
public:
    explicit InputSourceChangeObserver(std::function<void()> notificationCallback);
    virtual ~InputSourceChangeObserver();
    InputSourceChangeObserver(const InputSourceChangeObserver &) = delete;
    InputSourceChangeObserver &operator=(const InputSourceChangeObserver &) = delete;

private:
    KeyboardLayoutService *m_notificationCenter;
    std::function<void()> m_notificationCallback;
    QMetaObject::Connection m_registration;
};

} // namespace murvane
