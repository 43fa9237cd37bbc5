// The toolkit's label.
#include "MurvaneUI/Controls/InternalLabel.h"

#include "MurvaneUI/Theme.h"

#include <QPainter>

#include <limits>

namespace murvane {

InternalLabel::InternalLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{
}

void InternalLabel::setMaximumNumberOfLines(int lines)
{
    ElidedLabel::setMaximumNumberOfLines(lines <= 0 ? std::numeric_limits<int>::max() : lines);
}

void InternalLabel::setBackgroundColor(std::optional<QColor> color)
{
    m_backgroundColor = color;
    update();
}

void InternalLabel::setFontStyleName(std::optional<ThemeFontStyleName> name)
{
    m_fontStyleName = std::move(name);
    updateFontStyle();
}

void InternalLabel::setTextColorName(std::optional<ThemeColorName> name)
{
    m_textColorName = std::move(name);
    setTextColor(m_textColorName ? Theme::current().color(*m_textColorName).wrappedColor() : QColor());
}

void InternalLabel::setUsesPreferredTextSize(bool uses)
{
    m_usesPreferredTextSize = uses;
    updateFontStyle();
}

void InternalLabel::updateFontStyle()
{
    if (!m_fontStyleName)
        return;
    const QFont themed = Theme::currentFont(*m_fontStyleName, m_usesPreferredTextSize);
    if (themed != font())
        setFont(themed);
}

void InternalLabel::adoptCurrentTheme()
{
    if (m_textColorName)
        setTextColor(Theme::current().color(*m_textColorName).wrappedColor());
    updateFontStyle();
}

void InternalLabel::paintEvent(QPaintEvent *event)
{
    if (m_backgroundColor) {
        QPainter painter(this);
        painter.fillRect(rect(), *m_backgroundColor);
    }
    ElidedLabel::paintEvent(event);
}

} // namespace murvane
