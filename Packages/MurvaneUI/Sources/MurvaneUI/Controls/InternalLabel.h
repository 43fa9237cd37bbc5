// The toolkit's label: plain text only (a title or a server error never turns into markup), cut
// with an ellipsis on its last line, in a theme font style and colour that follow theme changes.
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

    void adoptCurrentTheme() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateFontStyle();

    std::optional<QColor> m_backgroundColor;
    std::optional<ThemeFontStyleName> m_fontStyleName;
    std::optional<ThemeColorName> m_textColorName;
    bool m_usesPreferredTextSize = true;
};

} // namespace murvane
