// A one-line pill-shaped text badge, and a horizontal layout that shows as many children, from the
// first on, as fit completely into its width and moves the rest out of sight.
#pragma once

#include <QColor>
#include <QLayout>
#include <QList>
#include <QWidget>

namespace murvane {

// The toolkit has a badge of its own (MurvaneUI): the application's lives in Kit.
namespace Kit {

// The badge text verbatim (medium, 10) in `foregroundColor`, padded 6 left and right, 2 above and
// 3 below, never truncated; behind it, unless `disableBackground`, a capsule of radius half its
// height in the background style (the enclosing widget's window colour).
class BadgeView : public QWidget
{
    Q_OBJECT

public:
    explicit BadgeView(QString text = {}, bool disableBackground = false, QColor foregroundColor = Qt::white,
                       QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The background style: the window colour of the palette.
    QColor backgroundStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_disableBackground;
    QColor m_foregroundColor;
};

} // namespace Kit

// Children laid out left to right with `spacing`; the first child that does not fit and every
// child after it are moved 10000 pixels beyond the right edge with a zero size. A width of 0
// counts as unbounded.
class FittingHStack : public QLayout
{
    Q_OBJECT

public:
    explicit FittingHStack(qreal spacing = 0, QWidget *parent = nullptr);
    ~FittingHStack() override;

    // The measuring rule: the offered width when there is one (the stack takes all of it), else
    // the sum of all children and spacings; the height of the tallest child that fits.
    static QSizeF sizeThatFits(const QList<QSizeF> &children, qreal spacing, std::optional<qreal> proposedWidth);
    // The placing rule: each child's frame, hidden ones at x + width + 10000 with a zero size.
    static QList<QRectF> place(const QList<QSizeF> &children, qreal spacing, const QRectF &bounds);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return false; }
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> childSizes() const;

    QList<QLayoutItem *> m_items;
    qreal m_spacing;
};

} // namespace murvane
