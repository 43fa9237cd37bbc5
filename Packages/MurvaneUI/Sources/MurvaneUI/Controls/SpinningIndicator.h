// The small spinning activity indicator: twelve spokes whose brightness runs round once a second
// while it animates. Stopped, it draws nothing but keeps its place in the layout.
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include <memory>

namespace murvane {

class Animator;

class SpinningIndicator : public QWidget
{
    Q_OBJECT
    friend struct SpinningIndicatorTestPeer;
public:
    static constexpr int spokeCount = 12;

    explicit SpinningIndicator(QWidget *parent = nullptr);
    ~SpinningIndicator() override;

    void startAnimation();
    bool isAnimating() const { return m_isAnimating; }
    // Whether a stopped indicator still draws its spokes (false by default).
    void setDisplayedWhenStopped(bool displayed);
    // The spokes' colour (the theme's secondary text unless set).
    void setTint(const QColor &tint);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A hidden indicator asks for no frames; shown again it turns on.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void turn();

    std::shared_ptr<Animator> m_animator;
    bool m_isAnimating = false;
    bool m_displayedWhenStopped = false;
    int m_leadingSpoke = 0;
    std::optional<QColor> m_tint;
};

} // namespace murvane
