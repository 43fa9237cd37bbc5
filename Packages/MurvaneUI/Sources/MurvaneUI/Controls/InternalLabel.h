// The toolkit's label: plain text only (a title or a server error never turns into markup), cut
// with an ellipsis on its last line, in a theme font style and colour that follow theme changes.
// The font style acts whole: its font, letter spacing and line height (each line that tall, the
// text in its middle).
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/ElidedLabel.h"

#include <optional>

namespace murvane {

class InternalLabel : public ElidedLabel, public ThemedControl
{
    Q_OBJECT
public:
    explicit InternalLabel(QWidget *parent = nullptr);

    QString stringValue() const { return text(); }
    void setStringValue(const QString &text) { setText(text); }

    // 0: any number of lines.
    void setMaximumNumberOfLines(int lines);

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<QColor> color);

    std::optional<ThemeFontStyleName> fontStyleName() const { return m_fontStyleName; }
    void setFontStyleName(std::optional<ThemeFontStyleName> name);
    std::optional<ThemeColorName> textColorName() const { return m_textColorName; }
    void setTextColorName(std::optional<ThemeColorName> name);
    // True until set: the font follows the user's text size (else the medium size).
    bool usesPreferredTextSize() const { return m_usesPreferredTextSize; }
    void setUsesPreferredTextSize(bool uses);

    // The font style's first baseline (rounded away from zero) when it sets one and there is
    // text; else the font's own.
    qreal firstBaselineOffsetFromTop() const override;

    void adoptCurrentTheme() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateFontStyle();

    std::optional<QColor> m_backgroundColor;
    std::optional<ThemeFontStyleName> m_fontStyleName;
    // What the font style's line height puts under the first line's top.
    std::optional<qreal> m_styleFirstBaseline;
    std::optional<ThemeColorName> m_textColorName;
    bool m_usesPreferredTextSize = true;
};

} // namespace murvane
