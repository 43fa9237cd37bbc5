// The loading indicator: a ring of six dots that swell and brighten one after another while the
// ring turns, with an optional caption; a pure function of the shared clock and the size, so every
// indicator on screen is in the same phase.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace murvane {

class LoadingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int dotCount = 6;
    static constexpr double pulseDelays[dotCount] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};

    struct Dot
    {
        QPointF centre; // in the ring's frame, origin at the ring's centre, y down
        double side = 0;
        double opacity = 0;
    };
    struct Geometry
    {
        double m = 0; // the smaller side
        double dotSize = 0;
        double radius = 0;
        double rotation = 0; // degrees, clockwise
        QList<Dot> dots;
    };
    // The whole frame at `time` (seconds since 2001) in a W × H area; the steady frame without one.
    static Geometry geometry(QSizeF area, std::optional<double> strokeWidth, std::optional<double> time);

    LoadingView(QString loadingMessage = {}, std::optional<double> strokeWidth = std::nullopt,
                QColor loadingColor = QColor(128, 128, 128), QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_loadingMessage;
    std::optional<double> m_strokeWidth;
    QColor m_loadingColor;
};

} // namespace murvane
