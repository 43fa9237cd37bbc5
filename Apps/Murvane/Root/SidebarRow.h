// The pieces both forms of the navigation sidebar are built from: the clickable row with its
// selected and hover fills, the section symbol that bounces on each tap, the selection bar and the
// chat gradient.
#pragma once

#include "Murvane/UIKit/Buttons.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

// From #8B5CF6 at the top-leading corner to #06B6D4 at the bottom-trailing corner of what it paints.
const QLinearGradient &sidebarChatGradient();

// A plain button around a caller's label: the label padded by `verticalPadding` above and below and
// 8 at the sides; behind it a rounded fill (selected, else hovered at half strength, else none).
// The whole padded rectangle takes clicks and hover.
class SidebarRow : public QAbstractButton
{
    Q_OBJECT

public:
    SidebarRow(QWidget *label, double verticalPadding, std::function<void()> action, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setHovered(bool hovered);
    // The chat entry's gradient outline, shown at 0.45 while the row is not selected.
    void setChatOutline(bool outline);
    // The fill behind the label as the rule gives it (clear when none).
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_selected = false;
    bool m_hovered = false;
    bool m_chatOutline = false;
};

// A section's symbol at a point size, tinted (or painted with the chat gradient), in an optional
// fixed frame; every change of the tap counter plays one bounce (nothing moves with reduce motion).
class SidebarSectionIcon : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString systemName;
        double size = 15;
        QColor color;
        std::optional<double> frameWidth;
        std::optional<double> frameHeight;
        bool chatGradient = false;
    };

    explicit SidebarSectionIcon(Options options, QWidget *parent = nullptr);

    QColor color() const { return m_options.color; }
    void setColor(const QColor &color);
    qint64 tapTick() const { return m_tapTick; }
    void setTapTick(qint64 tick);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    qint64 m_tapTick = 0;
    SymbolTapEffect m_effect{SymbolTapEffect::TapEffect::bounce};
};

// The bar at a row's leading edge: 3 × 16, radius 1.5, accent (or the chat gradient) when selected.
class SidebarSelectionBar : public QWidget
{
    Q_OBJECT

public:
    explicit SidebarSelectionBar(bool chatGradient, QWidget *parent = nullptr);
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_chatGradient;
    bool m_selected = false;
};

} // namespace murvane
