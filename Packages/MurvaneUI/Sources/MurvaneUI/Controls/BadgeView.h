// A capsule badge with a short centred text on a theme colour, and a label whose rich text is
// rebuilt by its owner's closure at every theme change.
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

namespace murvane {

class BadgeView : public QWidget
{
    Q_OBJECT
public:
    explicit BadgeView(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Used from the next text change.
    void setTextFontStyleName(const ThemeFontStyleName &name) { m_textFontStyleName = name; }
    ThemeColorName textColorName() const { return m_textColorName; }
    void setTextColorName(const ThemeColorName &name) { m_textColorName = name; }
    // Used at the next paint.
    ThemeColorName colorName() const { return m_colorName; }
    void setColorName(const ThemeColorName &name) { m_colorName = name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAttributedText();

    QString m_text;
    ThemeFontStyleName m_textFontStyleName = ThemeFontStyleName::semiboldTextTiny;
    ThemeColorName m_textColorName = ThemeColorName::iconText;
    ThemeColorName m_colorName = ThemeColorName::switchOnStateBackground;
    QFont m_font;
    QColor m_textColor;
};

// Shows rich text that only our own code builds (never outside text as markup).
class AttributedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AttributedLabel(QWidget *parent = nullptr);

    // Sets the label's rich text from the closure at every theme change (not now: the creator sets
    // the first value).
    void reloadOnThemeChange(std::function<QString()> text);

private:
    std::vector<NotificationCenter::Observation> m_subscriptions;
};

} // namespace murvane
