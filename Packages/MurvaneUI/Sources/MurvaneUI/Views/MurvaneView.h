// The base view of the interface: background, border and rounded corners painted by the view,
// colours by value or by theme name, hover reporting through one closure, and presses turned into
// mouse-down, mouse-up and click closures.
#pragma once

#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/ThemeProxy.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class MurvaneView : public QWidget, public ThemedControl
{
    Q_OBJECT
    Q_PROPERTY(QPointF anchorPoint READ anchorPoint WRITE setAnchorPoint)
public:
    using HoverHandler = std::function<void(MurvaneView &, bool)>;
    using MouseHandler = std::function<void(MurvaneView &, const QMouseEvent &)>;
    using ClickHandler = std::function<void(MurvaneView &)>;

    explicit MurvaneView(QWidget *parent = nullptr);
    ~MurvaneView() override;

    // When true the view and its subviews are invisible to the pointer.
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);
    // When false a press on the view is swallowed without any effect.
    bool propogatesMouseDownEvents() const { return m_propogatesMouseDownEvents; }
    void setPropogatesMouseDownEvents(bool propagates) { m_propogatesMouseDownEvents = propagates; }

    const HoverHandler &onHover() const { return m_onHover; }
    void setOnHover(HoverHandler handler);
    const MouseHandler &onMouseDown() const { return m_onMouseDown; }
    void setOnMouseDown(MouseHandler handler) { m_onMouseDown = std::move(handler); }
    const MouseHandler &onMouseUp() const { return m_onMouseUp; }
    void setOnMouseUp(MouseHandler handler) { m_onMouseUp = std::move(handler); }
    const ClickHandler &onClick() const { return m_onClick; }
    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    // True exactly when a click handler is set; subclasses may answer otherwise.
    virtual bool isClickable() const { return bool(m_onClick); }

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<QColor> color);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    // The point (in unit coordinates) that scale and rotation effects of subclasses turn around.
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(QPointF point);

    std::optional<ThemeColorName> backgroundColorName() const { return m_backgroundColorName; }
    void setBackgroundColorName(std::optional<ThemeColorName> name);
    std::optional<ThemeColorName> borderColorName() const { return m_borderColorName; }
    void setBorderColorName(std::optional<ThemeColorName> name);

    // The last evaluated hover state; none while hovering is not tracked or not evaluated yet.
    std::optional<bool> isHovered() const { return m_isHovered; }
    void setIsHovered(std::optional<bool> hovered);

    void adoptCurrentTheme() override;

    // Rebuilds hover tracking: on while a hover closure is set and the view is shown in a window.
    virtual void updateHoverTrackingArea();
    // Follows scrolling of the enclosing scroll areas, so the hover state moves with the content.
    virtual void observeBoundsChanges();
    // Evaluates the pointer position now and records the hover state.
    virtual void updateHoveredState();

    // The view's own painting of background, border and corners (subclasses paint on top).
    void paintBackground(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

    // Records a hover value: calls onHover when it differs from the last one.
    void recordHover(bool hovered);

private:
    bool isObscuredAt(QPoint globalPosition) const;
    void scheduleHoverUpdate(double delay);

    bool m_ignoresMouseEvents = false;
    bool m_propogatesMouseDownEvents = true;
    HoverHandler m_onHover;
    MouseHandler m_onMouseDown;
    MouseHandler m_onMouseUp;
    ClickHandler m_onClick;
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_borderColor;
    qreal m_borderWidth = 0;
    qreal m_cornerRadius = 0;
    QPointF m_anchorPoint{0.5, 0.5};
    std::optional<ThemeColorName> m_backgroundColorName;
    std::optional<ThemeColorName> m_borderColorName;
    std::optional<bool> m_isHovered;
    bool m_hoverTracking = false;
    QList<QMetaObject::Connection> m_boundsConnections;
    quint64 m_pendingHoverUpdate = 0;
    // The press being tracked: its event and whether the pointer is inside.
    std::unique_ptr<QMouseEvent> m_press;
    bool m_pressInside = false;
    // The rounded background as last drawn, with what it was drawn for (size, scale, colours).
    mutable QImage m_backgroundImage;
    mutable QString m_backgroundImageKey;
    void drawBackground(QPainter &painter, const QRectF &bounds, qreal radius) const;
};

} // namespace murvane
