// The pulse of a small view while a condition holds: opacity swings from 1.0 to 0.3 and back,
// 0.6 s each way with ease-in-out, from the moment the condition became true; still at 1.0
// otherwise. The toolbar's recording dot uses it, and eases back to 1.0 when the condition ends.
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace murvane {

class BlinkModifier
{
public:
    static constexpr double halfPeriod = 0.6;

    bool isActive() const { return m_active; }
    // A change of `active`; the first call (appearing) with true starts the swing too.
    void setActive(bool active, double now);
    // The opacity at a time (decorationTime()).
    double opacity(double now) const;

private:
    bool m_active = false;
    std::optional<double> m_blinkingSince;
};

// An 8 by 8 dot in a colour that breathes while active. When it stops, it comes back from where the
// swing was to full opacity on the default spring (at once under reduced motion).
class BlinkingDot : public QWidget
{
    Q_OBJECT

public:
    explicit BlinkingDot(QColor color, QWidget *parent = nullptr);
    void setActive(bool active);
    void setColor(const QColor &color);
    double currentOpacity() const;
    QSize sizeHint() const override { return QSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    BlinkModifier m_blink;
    // After the swing: the opacity it stopped at and how far it has come back to 1.0 (0 to 1).
    double m_stoppedAt = 1.0;
    double m_return = 1.0;
};

} // namespace murvane
