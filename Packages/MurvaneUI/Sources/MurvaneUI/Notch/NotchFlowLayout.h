// A layout that places its items left to right in lines, starting a new line when the next item
// would not fit (chips of varying number and width).
#pragma once

#include <QLayout>
#include <QList>

#include <optional>

namespace murvane {

class NotchFlowLayout : public QLayout
{
public:
    explicit NotchFlowLayout(double spacing, QWidget *parent = nullptr);
    ~NotchFlowLayout() override;

    // The size of items of these ideal sizes within a proposed width (none: unbounded).
    static QSizeF sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes, double spacing);
    // The top-left corners of the items in the bounds; wraps at the bounds' width.
    static QList<QPointF> placements(const QRectF &bounds, const QList<QSizeF> &sizes, double spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QList<QSizeF> itemSizes() const;

    double m_flowSpacing;
    QList<QLayoutItem *> m_items;
};

} // namespace murvane
