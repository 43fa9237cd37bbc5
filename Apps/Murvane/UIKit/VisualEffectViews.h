// Frosted backgrounds (the application's own; the toolkit has a BlurView of its own, with theme
// colour names, hence the namespace). Linux desktops offer no blur behind a window, so the effect views are their
// tint: BlurView paints an optional tint over the window colour, clipped to its corner radius, with
// an optional outline; VisualEffectView tints it by the appearance (black at 60 % dark, white at
// 70 % light); BlurredView shows content over such a background washed with a colour.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace murvane::Kit {

class BlurView : public QWidget
{
    Q_OBJECT

public:
    explicit BlurView(QWidget *parent = nullptr);

    const std::optional<QColor> &tintColor() const { return m_tintColor; }
    void setTintColor(const std::optional<QColor> &color);
    double cornerRadius() const { return m_cornerRadius; }
    // A positive radius masks the view to a rounded rectangle; 0 or less removes the mask.
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const std::optional<QColor> &borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<QColor> &color);
    // The outline view: made on first use, attached only while a colour is set and the width is
    // not 0.
    QWidget *borderView();
    bool isBorderShown() const;
    // Whether the view is active; every update of the effect view forces it back to active.
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateBorder();

    std::optional<QColor> m_tintColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    std::optional<QColor> m_borderColor;
    QPointer<QWidget> m_borderView;
    bool m_active = true;
};

class VisualEffectView
{
public:
    explicit VisualEffectView(bool enableTint) : m_enableTint(enableTint) {}
    // Made once per placement.
    BlurView *makeView(QWidget *parent) const;
    // Re-applies the active state and the tint on every update.
    void updateView(BlurView *view, bool darkAppearance) const;
    // The tint of an appearance: black at 0.6 in dark, white at 0.7 otherwise.
    static QColor tint(bool darkAppearance);
    bool enableTint() const { return m_enableTint; }
    void setEnableTint(bool enable) { m_enableTint = enable; }

private:
    bool m_enableTint;
};

// Content over a tinted background washed with `backgroundColor`: the effect view at the bottom,
// the wash over it, the content on top. A change of theme tints the effect view anew.
class BlurredView : public QWidget
{
    Q_OBJECT

public:
    BlurredView(QWidget *content, QColor backgroundColor, bool enableTint, QWidget *parent = nullptr);
    void setEnableTint(bool enable);
    void setBackgroundColor(const QColor &color);
    // The content paints every pixel of the view opaquely: the wash below it is not painted (it
    // would be covered wholly, on every paint).
    void setContentCoversBackground(bool covers);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyEffect();

    VisualEffectView m_effectValue;
    BlurView *m_effect;
    QWidget *m_wash;
};

} // namespace murvane::Kit
