// The colour a theme hands out for a name: its colour, or its contrast colour while the desktop
// asks for increased contrast, decided at every use.
#pragma once

#include "MurvaneKit/DynamicColor.h"

#include <QColor>
#include <QString>

#include <optional>

namespace murvane {

// The increased-contrast display option. Nothing on the Linux desktop reports it in a portable
// way, so it is set by the application (or tests); a change is announced on the workspace centre
// with the notification below, on which theme proxies re-style their controls.
namespace AccessibilityDisplay {
inline const QString optionsDidChangeNotification = QStringLiteral("NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification");
bool shouldIncreaseContrast();
void setShouldIncreaseContrast(bool increase);
} // namespace AccessibilityDisplay

class ThemeColor final : public WrappedColor
{
public:
    explicit ThemeColor(QColor color, std::optional<QColor> contrastColor = std::nullopt)
        : m_color(std::move(color)), m_contrastColor(std::move(contrastColor))
    {
    }
    ThemeColor() = delete;

    QColor wrappedColor() const override
    {
        return m_contrastColor && AccessibilityDisplay::shouldIncreaseContrast() ? *m_contrastColor : m_color;
    }

    const QColor &color() const { return m_color; }
    const std::optional<QColor> &contrastColor() const { return m_contrastColor; }

private:
    QColor m_color;
    std::optional<QColor> m_contrastColor;
};

} // namespace murvane
