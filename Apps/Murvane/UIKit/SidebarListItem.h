// The row of a sidebar list: icon, title and optional badge in a full-width normal look, or the icon
// alone (badge over its corner) in the collapsed look; dimmed unless selected or hovered, and
// optionally painted with a leading-to-trailing gradient.
#pragma once

#include <functional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace murvane::SidebarList {

struct BadgeData
{
    QString text;
    QList<QColor> colours;

    // A badge whose text is exactly "!" is drawn as an 18 by 18 circle.
    bool isAlert() const { return text == QLatin1String("!"); }
    friend bool operator==(const BadgeData &, const BadgeData &) = default;
};

// The dimming of the icon and title: 0.65 (0.55 collapsed) at rest, 0.8 hovered, 1.0 selected,
// 0.85 selected and hovered.
double dimmingOpacity(bool isHovering, bool isSelected, bool isCollapsed);

class Item : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QString icon; // a symbol name
        std::optional<BadgeData> badge;
        bool isSelected = false;
        std::optional<QList<QColor>> colours;
        bool isCollapsed = false;
    };

    explicit Item(Options options, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setCollapsed(bool collapsed);
    void setBadge(const std::optional<BadgeData> &badge);
    // Tests and the hosting row drive hover explicitly too.
    void setHovering(bool hovering);

    // The badge's frame in the item's coordinates (empty without a badge).
    QRectF badgeRect() const;
    // The icon's frame in the item's coordinates.
    QRectF iconRect() const;
    // How large the icon is drawn, as a factor about its centre (a tap's bounce); 1 when none.
    void setIconScale(std::function<double()> scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintContent(QPainter &painter);
    void paintBadge(QPainter &painter, const QRectF &frame);
    QSizeF badgeSize() const;

    Options m_options;
    bool m_isHovering = false;
    std::function<double()> m_iconScale;
};

} // namespace murvane::SidebarList
