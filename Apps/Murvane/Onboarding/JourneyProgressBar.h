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
    // The same with the segments given, their fills as drawn.
    static void paint(QPainter &painter, const QRectF &rect, const QList<Segment> &segments);

    // A change of a segment's fill runs linearly over `fillSeconds` from the fill drawn (at once with
    // reduced motion).
    static constexpr double fillSeconds = 0.05;
    void setState(int totalSegments, int currentSegment, double segmentProgress);
    int currentSegment() const { return m_current; }
    // The segments as drawn now, across the bar's width.
    QList<Segment> shownSegments() const;
    QSize sizeHint() const override { return {200, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_total = 0;
    int m_current = 0;
    double m_progress = 0;
    // Each segment's fill as drawn, as a share of its width, and where its change began.
    QList<double> m_shown;
    QList<double> m_from;
    bool m_stated = false;
};

} // namespace murvane
