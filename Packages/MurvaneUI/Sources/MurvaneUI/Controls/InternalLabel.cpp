// The toolkit's label.
#include "MurvaneUI/Controls/InternalLabel.h"

#include "MurvaneUI/MurvaneStringStyle.h"
#include "MurvaneUI/Theme.h"

#include <QFontMetricsF>

#include <QPainter>

#include <cmath>
#include <limits>

namespace murvane {

// Applies a theme font style, text colour and optional background on top of ElidedLabel's text
// layout. Every change to the style name or the text size choice goes through updateFontStyle,
// which sets the font, the line metrics and the stored first baseline together; adoptCurrentTheme
// runs it again and looks the colour up anew by its stored name. firstBaselineOffsetFromTop
// answers from the baseline stored there, so it is right only after that pass.
InternalLabel::InternalLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{
}

void InternalLabel::setMaximumNumberOfLines(int lines)
{
    // The base class takes a plain limit, so 0 or a negative count becomes the largest int.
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
    // Cleared before the early returns below, so that a style without its own baseline leaves
    // firstBaselineOffsetFromTop to the base class.
    m_styleFirstBaseline.reset();
    if (!m_fontStyleName) {
        setLineMetrics(std::nullopt, 0);
        return;
    }
    MurvaneStringStyle style;
    style.isFontSizeAware = m_usesPreferredTextSize;
    style.fontStyleSpec = ThemeFontSpec{*m_fontStyleName, {}};
    const MurvaneStringStyle::Attributes attributes = style.attributes();
    const QTextCharFormat &character = attributes.character;
    // A style the theme lacks, or whose font cannot be had, still gets the font of last resort,
    // spaced as the style says.
    QFont themed = character.font();
    if (!character.hasProperty(QTextFormat::FontPixelSize)) {
        themed = Theme::currentFont(*m_fontStyleName, m_usesPreferredTextSize);
        if (character.hasProperty(QTextFormat::FontLetterSpacing))
            themed.setLetterSpacing(QFont::AbsoluteSpacing, character.fontLetterSpacing());
    }
    if (themed != font())
        setFont(themed);
    if (!character.hasProperty(MurvaneStringStyle::BaselineOffsetProperty)) {
        setLineMetrics(std::nullopt, 0);
        return;
    }
    // The proportional line height multiplies the font's line raised by the offset: the line is
    // the style's height.
    const qreal offset = character.doubleProperty(MurvaneStringStyle::BaselineOffsetProperty);
    const qreal natural = QFontMetricsF(themed).lineSpacing();
    // The paragraph's line height is a percentage: a natural line of 16 with offset 2 at 125 gives
    // 18 * 1.25 = 22.5.
    const qreal lineHeight = (natural + offset) * attributes.paragraph.lineHeight() / 100.0;
    m_styleFirstBaseline = character.doubleProperty(MurvaneStringStyle::FirstBaselineOffsetFromTopProperty);
    setLineMetrics(lineHeight, offset);
}

qreal InternalLabel::firstBaselineOffsetFromTop() const
{
    if (text().isEmpty() || !m_styleFirstBaseline)
        return ElidedLabel::firstBaselineOffsetFromTop();
    return std::round(*m_styleFirstBaseline + lineOverflow()); // halves away from zero
}

void InternalLabel::adoptCurrentTheme()
{
    // Without a colour name the text colour set on the label stays as it is.
    if (m_textColorName)
        setTextColor(Theme::current().color(*m_textColorName).wrappedColor());
    updateFontStyle();
}

void InternalLabel::paintEvent(QPaintEvent *event)
{
    // The fill comes first so the text lands on it, and the block ends this painter before the
    // base class paints the same widget.
    if (m_backgroundColor) {
        QPainter painter(this);
        painter.fillRect(rect(), *m_backgroundColor);
    }
    ElidedLabel::paintEvent(event);
}

} // namespace murvane
