// The per-control theme binding: lets a widget adopt the current theme and runs the re-styling
// steps registered on it whenever the theme, the text size or the contrast option changes.
//
//   auto proxy = Theme::Proxy<QLabel>::proxy(label);
//   proxy->onThemeChange([](QLabel &label) { label.setFont(Theme::currentFont(...)); });
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murvane {

// Controls that keep theme names and re-resolve them when told.
class ThemedControl
{
public:
    virtual ~ThemedControl() = default;
    virtual void adoptCurrentTheme() = 0;
};

namespace ThemedControls {
// Re-applies the theme names kept on a Qt control (ThemedControls.h); nothing without any.
void adoptCurrentTheme(QObject *control);
}

class ThemeProxyBase : public std::enable_shared_from_this<ThemeProxyBase>
{
public:
    virtual ~ThemeProxyBase();
    ThemeProxyBase(const ThemeProxyBase &) = delete;
    ThemeProxyBase &operator=(const ThemeProxyBase &) = delete;

protected:
    ThemeProxyBase();
    // Subscribes to the change notifications; called once the proxy is owned by a shared_ptr.
    void start();
    virtual void themeDidChange() = 0;

    // The holder kept on the control: the control owns its proxy, the proxy only points back.
    static std::shared_ptr<ThemeProxyBase> attached(QObject *control);
    static void attach(QObject *control, std::shared_ptr<ThemeProxyBase> proxy);

private:
    NotificationCenter::Observation m_themeObservation;
    NotificationCenter::Observation m_displayObservation;
};

template<typename Control>
class ThemeProxy final : public ThemeProxyBase
{
    struct Private
    {
    };

public:
    using Handler = std::function<void(Control &)>;

    explicit ThemeProxy(Control *control, Private)
        : m_control(control)
    {
    }

    // The proxy attached to the control, made and attached on first use (replacing a proxy made
    // for another control type).
    static std::shared_ptr<ThemeProxy> proxy(Control *control)
    {
        if (auto existing = std::dynamic_pointer_cast<ThemeProxy>(attached(control)))
            return existing;
        auto made = std::make_shared<ThemeProxy>(control, Private{});
        made->start();
        attach(control, made);
        return made;
    }

    Control *control() const { return m_control.data(); }

    // Reads through the proxy: nothing once the control is gone.
    template<typename Value>
    std::optional<Value> get(Value (Control::*getter)() const) const
    {
        if (!m_control)
            return std::nullopt;
        return (m_control.data()->*getter)();
    }
    // Writes through the proxy: nothing happens once the control is gone.
    template<typename Argument, typename Value>
    void set(void (Control::*setter)(Argument), Value &&value)
    {
        if (m_control)
            (m_control.data()->*setter)(std::forward<Value>(value));
    }

    // Runs the step at once and then after every change, in the order steps were added.
    void onThemeChange(Handler handler)
    {
        if (m_control)
            handler(*m_control);
        m_handlers.push_back(std::move(handler));
    }

private:
    void themeDidChange() override
    {
        QPointer<Control> control = m_control;
        if (!control)
            return;
        if (auto *themed = dynamic_cast<ThemedControl *>(control.data()))
            themed->adoptCurrentTheme();
        ThemedControls::adoptCurrentTheme(control.data());
        if (!control)
            return;
        // A step may add further steps: run those known now.
        const size_t count = m_handlers.size();
        for (size_t i = 0; i < count && control; ++i)
            m_handlers[i](*control);
    }

    QPointer<Control> m_control;
    std::vector<Handler> m_handlers;
};

} // namespace murvane
