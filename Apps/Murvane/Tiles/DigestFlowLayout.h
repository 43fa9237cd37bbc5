// A layout that places its items left to right and starts a new row when the next item would not
// fit the width; the same spacing between items and rows. An item wider than the width stands alone
// in its row. Height for width, so the digest's theme chips wrap inside a scroll area. Its contents
// margins lie around the rows (none by default).
#pragma once

#include <QLayout>
#include <QList>

namespace murvane::Tiles {

class DigestFlowLayout : public QLayout
{
    Q_OBJECT
public:
    struct Placed
    {
        int index = 0;
        double x = 0;
        double y = 0;
        double height = 0;
    };

    static constexpr double defaultWidth = 284;

    explicit DigestFlowLayout(double spacing = 4, QWidget *parent = nullptr);
    ~DigestFlowLayout() override;

    // The arrangement of items of the given ideal sizes under `width`.
    static QList<Placed> arrange(const QList<QSizeF> &sizes, double width, double spacing);
    // The size reported for `width` (the width itself, the bottom of the last item).
    static QSizeF sizeThatFits(const QList<QSizeF> &sizes, double width, double spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> sizes() const;

    QList<QLayoutItem *> m_items;
    double m_spacing;
};

} // namespace murvane::Tiles
