// The one-line notice above the detail column (update, announcement, marketing banner): an
// optional icon, a title with a short description, an optional call-to-action button with a steady
// accent glow or a light sweep, and an optional dismiss button. Texts are plain text.
#pragma once

#include "Murvane/UIKit/DecorationTicker.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;

namespace murvane::Detail {

// The light sweep over the update button: 1.5 s across, 1.5 s of rest, every sweep in the process
// in step; nothing in an inactive window. It sweeps a few times when it comes on screen, when its
// window becomes active and when the pointer enters the banner, then rests: a window left alone
// repaints nothing (each frame is a repaint of the window's backing store without a compositor).
// No frame is drawn during the rest between sweeps.
class BannerShimmerEffect : public RestingDecoration
{
    Q_OBJECT
public:
    static constexpr double period = 3.0;
    static constexpr double sweep = 1.5;
    // Two sweeps each time it is armed (the one under way counts), for the same reason as the
    // glow's single turn.
    static constexpr int sweepsPerArming = 2;

    BannerShimmerEffect(double cornerRadius, QWidget *parent);
    ~BannerShimmerEffect() override;

    // Starts the next few sweeps (the one under way counts).
    void arm() override;

    // The sweep's progress at `elapsed` seconds since the shared reference; none in the rest.
    static std::optional<double> progress(double elapsed);
    // The band's centre for a progress over a width (from -0.6 w to 1.6 w).
    static double bandCentre(double progress, double width) { return progress * 2.2 * width - 0.6 * width; }
    // Seconds since the first sweep of the process drew.
    static double elapsed();
    // The next sweep to draw starts the shared timeline again (a test that puts in its own clock).
    static void resetSharedReference();

protected:
    void paintEvent(QPaintEvent *event) override;
    void syncTicker() override;

private:
    double m_cornerRadius;
    // The shared elapsed time at which the last armed sweep ends.
    double m_sweepsEnd = 0;
    bool m_sweeping = false;
    quint64 m_wake = 0;
};

class DetailBannerStrip : public QWidget
{
    Q_OBJECT
public:
    enum class ButtonEffect { glow, shimmer };
    struct Options
    {
        QString title;
        QString description;
        std::optional<QString> iconName;
        std::optional<QString> buttonTitle;
        QColor accentColor;
        ButtonEffect buttonEffect = ButtonEffect::glow;
        std::function<void()> onAction;
        std::function<void()> onDismiss;
    };

    explicit DetailBannerStrip(Options options, QWidget *parent = nullptr);

    QPushButton *actionButton() const { return m_action; }
    QToolButton *dismissButton() const { return m_dismiss; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The extra room between the texts and a button beside both.
    static constexpr int besideGap = 8;
    void applyColours();
    void applyFonts();
    // Lays the button's effect over or around it, where the button is now.
    void placeEffect();
    void paintDismiss();
    int besideTextWidth(int width) const;
    bool needsStackedTexts(int width) const;
    void arrange(bool stacked);
    Options m_options;
    QGridLayout *m_grid = nullptr;
    QSpacerItem *m_gap = nullptr;
    bool m_arranged = false;
    bool m_stacked = false;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_action = nullptr;
    QToolButton *m_dismiss = nullptr;
    QWidget *m_effect = nullptr;
    QLabel *m_icon = nullptr;
    bool m_appliedDark = false;
    bool m_hovered = false;
};

} // namespace murvane::Detail
