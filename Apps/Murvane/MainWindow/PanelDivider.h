// The thin vertical line between the listing column and the detail panel that the user drags to
// resize the listing: snapped to steps of 8, kept within a range, stored when a drag ends.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

class PanelDivider : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::function<double()> width;
        std::function<void(double)> setWidth;
        double lower = 250;
        double upper = 350;
        QString persistKey;
    };

    explicit PanelDivider(Options options, QWidget *parent = nullptr);

    // (start + translation) / 8 rounded half away from zero, times 8, then clamped to the range.
    static double snappedWidth(double startWidth, double translation, double lower, double upper);

    // The drag, driven by the mouse or by tests: begin, move by a total translation, end.
    void beginDrag();
    void dragTo(double translation);
    void endDrag();
    bool isDragging() const { return m_dragStartWidth.has_value(); }

    QSize sizeHint() const override { return QSize(9, 10); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Options m_options;
    std::optional<double> m_dragStartWidth;
    std::optional<double> m_pressX;
};

} // namespace murvane
