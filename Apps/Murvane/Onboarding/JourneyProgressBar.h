// The thin segmented bar under the onboarding film and the steps: one segment per scene or step;
// finished ones full, the current one filled as far as it has played, later ones only a track.
#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace murvane {

class JourneyProgressBar : public QWidget
{
    Q_OBJECT

public:
    struct Segment
    {
        double x = 0;
        double width = 0;
        double fill = 0; // filled width
        bool glowing = false; // the current segment
        bool operator==(const Segment &) const = default;
    };

    explicit JourneyProgressBar(QWidget *parent = nullptr);

    // The segments across `width`, 4 apart; the inputs are taken as given (no clamping).
    static QList<Segment> segments(int totalSegments, int currentSegment, double segmentProgress, double width);
    // Paints the bar into `rect` (3 high).
    static void paint(QPainter &painter, const QRectF &rect, int totalSegments, int currentSegment, double segmentProgress);

    void setState(int totalSegments, int currentSegment, double segmentProgress);
    int currentSegment() const { return m_current; }
    QSize sizeHint() const override { return {200, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_total = 0;
    int m_current = 0;
    double m_progress = 0;
};

} // namespace murvane
