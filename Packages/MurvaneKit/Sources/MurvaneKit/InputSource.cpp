// Keyboard input sources over the keyboard-layout service.
#include "MurvaneKit/InputSource.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

namespace murvane {

namespace inputSource {

bool isKeyboardSourceType(const std::optional<QString> &type)
{
    return type
           && (*type == QLatin1String(InputSourceType::keyboardLayout)
               || *type == QLatin1String(InputSourceType::keyboardInputMethodModeEnabled)
               || *type == QLatin1String(InputSourceType::keyboardInputMode));
}

// The enabled sources of the three keyboard types, in the platform's order.
QList<InputSourceProperties> keyboardSources(bool asciiCapableOnly)
{
    QList<InputSourceProperties> kept;
    for (const InputSourceProperties &source : KeyboardLayoutService::shared().inputSourceList(asciiCapableOnly)) {
        if (isKeyboardSourceType(source.type))
            kept.append(source);
    }
    return kept;
}

std::optional<InputSource> fromProperties(const std::optional<InputSourceProperties> &source)
{
    if (!source || !source->id || !source->localizedName)
        return std::nullopt;
    return InputSource{*source->id, *source->localizedName};
}

} // namespace inputSource

std::optional<InputSource> InputSource::current()
{
    return inputSource::fromProperties(KeyboardLayoutService::shared().currentKeyboardInputSource());
}

QList<InputSource> InputSource::available(bool asciiCapableOnly)
{
    QList<InputSource> sources;
    for (const InputSourceProperties &source : inputSource::keyboardSources(asciiCapableOnly)) {
        if (auto described = inputSource::fromProperties(source))
            sources.append(*described);
    }
    return sources;
}

void InputSource::setCurrentInputSource(const QString &id)
{
    if (auto current = InputSource::current(); current && current->id == id)
        return;
    for (const InputSourceProperties &source : inputSource::keyboardSources(false)) {
        if (source.id != id)
            continue;
        if (KeyboardLayoutService::shared().selectInputSource(id) != 0)
            throw CommonError("Unable to change to the given input source");
        return;
    }
    throw CommonError("No input source under the given source id");
}

InputSourceChangeObserver::InputSourceChangeObserver(std::function<void()> notificationCallback)
    : m_notificationCenter(&KeyboardLayoutService::shared())
    , m_notificationCallback(std::move(notificationCallback))
{
    m_registration = QObject::connect(m_notificationCenter, &KeyboardLayoutService::selectedKeyboardInputSourceChanged,
                                      [this] {
                                          if (m_notificationCallback)
                                              m_notificationCallback();
                                      });
}

InputSourceChangeObserver::~InputSourceChangeObserver()
{
    QObject::disconnect(m_registration);
}

} // namespace murvane
