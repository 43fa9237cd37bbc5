// The toolkit's push button: its whole look (fill, border, focus border, title, image) is painted
// from colours, geometry and flags kept on the button; colours and the font can be bound to theme
// names and follow theme changes; it takes keyboard focus only by the toolkit's rules and answers
// Return.
#pragma once

#include "MurvaneUI/Controls/Geometry.h"
#include "MurvaneUI/Extensions/PathAdditions.h"
#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/SmallViews.h"

#include "MurvaneCore/ImageResource.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <optional>

namespace murvane {

class Button : public QAbstractButton, public ThemedControl
{
    Q_OBJECT
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY isFocusedChanged)

public:
    enum class HoverStyle { none, toolbarButton, secondaryButton };

    explicit Button(QWidget *parent = nullptr);

    DirectionalEdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(DirectionalEdgeInsets insets);
    double imageSpacing() const { return m_imageSpacing; }
    void setImageSpacing(double spacing);
    std::optional<QSizeF> imageSize() const { return m_imageSize; }
    void setImageSize(std::optional<QSizeF> size);

    // The image, drawn at its device-independent size (or imageSize), tinted when the button has a
    // content tint colour.
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    // Loads and shows an image resource (light/dark pairs follow the theme); none clears the image.
    void setImageResource(const std::optional<MurvaneImageResource> &resource);

    std::optional<QColor> textColor() const { return m_textColor; }
    void setTextColor(std::optional<QColor> color);
    std::optional<QColor> disabledTextColor() const { return m_disabledTextColor; }
    void setDisabledTextColor(std::optional<QColor> color);
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<QColor> color);
    std::optional<QColor> disabledBackgroundColor() const { return m_disabledBackgroundColor; }
    void setDisabledBackgroundColor(std::optional<QColor> color);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color);
    std::optional<QColor> disabledBorderColor() const { return m_disabledBorderColor; }
    void setDisabledBorderColor(std::optional<QColor> color);
    // The desktop's accent colour until set.
    std::optional<QColor> focusColor() const { return m_focusColor; }
    void setFocusColor(std::optional<QColor> color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // Nothing: all four corners round; an empty list: a plain rectangle.
    std::optional<QList<RectCorner>> roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(std::optional<QList<RectCorner>> corners);
    void setTitleUnderlined(bool underlined);
    bool highlightsTitleOnPressed() const { return m_highlightsTitleOnPressed; }
    void setHighlightsTitleOnPressed(bool highlights);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    HoverStyle hoverStyle() const { return m_hoverStyle; }
    void setHoverStyle(HoverStyle style);
    // The button draws its own shape, focus border and image: these always read the same value, and
    // a write changes nothing but logs the misuse.
    enum class FocusRingType { defaultType, none, exterior };
    enum class ImagePosition { noImage, imageOnly, left, right, below, above, overlaps, leading, trailing };
    bool isBordered() const { return false; }
    void setBordered(bool bordered);
    FocusRingType focusRingType() const { return FocusRingType::none; }
    void setFocusRingType(FocusRingType type);
    ImageView::ImageScaling imageScaling() const { return ImageView::ImageScaling::none; }
    void setImageScaling(ImageView::ImageScaling scaling);
    ImagePosition imagePosition() const { return ImagePosition::leading; }
    void setImagePosition(ImagePosition position);
    // Logs "Cannot assign value" (error, ui domain, not reported) naming the fixed property.
    static void logMisuse(const QString &name);
    bool drawsHoverBackground() const { return m_drawsHoverBackground; }

    bool allowsFocusedState() const { return m_allowsFocusedState; }
    void setAllowsFocusedState(bool allows);
    bool focusOnMouseDown() const { return m_focusOnMouseDown; }
    void setFocusOnMouseDown(bool focus);
    // Allowed to focus and the window's focus widget.
    bool isFocused() const;

    std::optional<ThemeFontStyleName> fontStyleName() const { return m_fontStyleName; }
    void setFontStyleName(std::optional<ThemeFontStyleName> name);
#define MURVANE_BUTTON_COLOR_NAME(getter, setter) \
    std::optional<ThemeColorName> getter() const { return m_##getter; } \
    void setter(std::optional<ThemeColorName> name);
    MURVANE_BUTTON_COLOR_NAME(textColorName, setTextColorName)
    MURVANE_BUTTON_COLOR_NAME(borderColorName, setBorderColorName)
    MURVANE_BUTTON_COLOR_NAME(disabledBorderColorName, setDisabledBorderColorName)
    MURVANE_BUTTON_COLOR_NAME(backgroundColorName, setBackgroundColorName)
    MURVANE_BUTTON_COLOR_NAME(disabledBackgroundColorName, setDisabledBackgroundColorName)
    MURVANE_BUTTON_COLOR_NAME(focusColorName, setFocusColorName)
#undef MURVANE_BUTTON_COLOR_NAME
    // The image tint by theme name (ThemedControls); nothing clears it.
    void setContentTintColorName(std::optional<ThemeColorName> name);
    std::optional<QColor> contentTintColor() const;

    void adoptCurrentTheme() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Layout inside the given bounds, as painted: the image and the title rectangles.
    QRectF imageRect(const QRectF &bounds) const;
    QRectF titleRect(const QRectF &bounds) const;
    // The title colour in the current state (enabled, pressed).
    QColor titleColor() const;
    QFont titleFont() const;
    // The shape of the button in a rectangle (corner radius capped at half the height); it clips
    // everything drawn.
    QPainterPath shapePath(const QRectF &rect) const;

Q_SIGNALS:
    void isFocusedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Draws image and title; subclasses draw more on top.
    void paintContent(QPainter &painter) const;

private:
    QSizeF titleSize() const;
    QSizeF drawnImageSize() const;
    QRectF contentRect(const QRectF &bounds) const;
    void updateFocusPolicy();

    DirectionalEdgeInsets m_contentInsets{8, 10, 8, 10};
    double m_imageSpacing = 8;
    std::optional<QSizeF> m_imageSize;
    QImage m_image;
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_disabledTextColor;
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_disabledBackgroundColor;
    std::optional<QColor> m_borderColor;
    std::optional<QColor> m_disabledBorderColor;
    std::optional<QColor> m_focusColor;
    double m_borderWidth = 1;
    double m_cornerRadius = 6;
    std::optional<QList<RectCorner>> m_roundedCorners;
    bool m_titleUnderlined = false;
    bool m_highlightsTitleOnPressed = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    HoverStyle m_hoverStyle = HoverStyle::none;
    bool m_drawsHoverBackground = false;
    bool m_allowsFocusedState = true;
    bool m_focusOnMouseDown = false;
    std::optional<ThemeFontStyleName> m_fontStyleName;
    std::optional<ThemeColorName> m_textColorName;
    std::optional<ThemeColorName> m_borderColorName;
    std::optional<ThemeColorName> m_disabledBorderColorName;
    std::optional<ThemeColorName> m_backgroundColorName;
    std::optional<ThemeColorName> m_disabledBackgroundColorName;
    std::optional<ThemeColorName> m_focusColorName;
    QFont m_lastTitleFont;
};

} // namespace murvane
