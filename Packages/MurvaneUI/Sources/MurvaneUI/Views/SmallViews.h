// Small views of the toolkit: a view that blocks the pointer, the themed blur background, a ringed
// circle, a gradient and an image view that lets a press move its window.
#pragma once

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/Pinning.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

namespace murvane {

// Swallows every press, hover and wheel event that reaches it; reports presses.
class BlockingView : public MurvaneView
{
    Q_OBJECT
public:
    explicit BlockingView(QWidget *parent = nullptr);

    std::function<void()> clickHandler;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// A translucent background: the material stands for the desktop's blur (which Qt cannot sample),
// painted in the tint colour when one is given; rounded corners and a border band inside the edge.
class BlurView : public QWidget, public ThemedControl
{
    Q_OBJECT
public:
    explicit BlurView(QWidget *parent = nullptr);

    // The view that shows the border above the blur; made on first access.
    QWidget *borderView();

    std::optional<QColor> tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<QColor> color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color);
    std::optional<ThemeColorName> borderColorName() const { return m_borderColorName; }
    void setBorderColorName(std::optional<ThemeColorName> name);
    std::optional<ThemeColorName> tintColorName() const { return m_tintColorName; }
    void setTintColorName(std::optional<ThemeColorName> name);

    // The material for light and dark, with and without reduced transparency (the container sets it).
    Theme::BlurMaterialStyle blurMaterialStyle() const { return m_materialStyle; }
    void setBlurMaterialStyle(const Theme::BlurMaterialStyle &style);

    // The colour the border band is drawn in: the border colour, else the "separator" colour.
    QColor effectiveBorderColor() const;

    virtual void updateBorder();
    void adoptCurrentTheme() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_borderView;
    std::optional<QColor> m_tintColor;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
    std::optional<QColor> m_borderColor;
    std::optional<ThemeColorName> m_borderColorName;
    std::optional<ThemeColorName> m_tintColorName;
    Theme::BlurMaterialStyle m_materialStyle;
};

// A filled circle with a ring in the "quaternaryText" colour, 2 × borderWidth thick.
class CircleView : public MurvaneView
{
    Q_OBJECT
public:
    explicit CircleView(qreal borderWidth, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A linear gradient over the view; colours are fixed when set (appearance changes leave them).
class GradientView : public QWidget
{
    Q_OBJECT
public:
    explicit GradientView(QWidget *parent = nullptr);

    QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor> &colors);
    QList<qreal> locations() const { return m_locations; }
    void setLocations(const QList<qreal> &locations);
    // Unit coordinates, (0, 0) at the top left.
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(QPointF point);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(QPointF point);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    QList<qreal> m_locations;
    QPointF m_startPoint{0.5, 0.0};
    QPointF m_endPoint{0.5, 1.0};
};

// An image view on which a press moves a frameless window (windows that move by their background).
// Its pixmap is drawn as a label draws it unless a scaling is chosen: fitted inside the view keeping
// its aspect, or stretched to the view; a stretched image with cap insets keeps its edges of those
// widths and stretches only its middle (rounded shapes of any size from one small image).
class ImageView : public QLabel
{
    Q_OBJECT
public:
    enum class ImageScaling { none, proportionallyUpOrDown, axesIndependently };

    explicit ImageView(QWidget *parent = nullptr);
    bool mouseDownCanMoveWindow() const { return true; }

    ImageScaling imageScaling() const { return m_imageScaling; }
    void setImageScaling(ImageScaling scaling);
    // In points of the image; used with axesIndependently.
    void setCapInsets(std::optional<QMargins> insets);
    // Where the pixmap is drawn in the view (empty without one).
    QRectF imageRect() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ImageScaling m_imageScaling = ImageScaling::none;
    std::optional<QMargins> m_capInsets;
};

// Makes a view with a zero frame; with autoresizing it fills its parent whatever its size.
template<typename View, typename... Arguments>
View *makeView(bool autoresizing, QWidget *parent, Arguments &&...arguments)
{
    auto *view = new View(std::forward<Arguments>(arguments)..., parent);
    view->setGeometry(0, 0, 0, 0);
    if (autoresizing && parent)
        pinToSuperview(view);
    return view;
}

} // namespace murvane
