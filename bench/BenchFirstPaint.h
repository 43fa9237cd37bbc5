// The first-paint mark of the bare Qt program the start-up benchmark compares the real program with
// (startup-bare-window): the time since the driver started the process (BENCH_STARTED_AT, seconds of
// the real-time clock), resident memory at that paint and its peak until then (the larger of the
// kernel's high-water mark and samples every 5 ms), printed as one line and the application ended.
#pragma once

#include "BenchMemory.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench {

inline double nowSeconds()
{
    timespec spec{};
    clock_gettime(CLOCK_REALTIME, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) / 1e9;
}

// Marks the first paint of a window: the time since the driver started the process, and memory.
class FirstPaintMark : public QObject
{
public:
    FirstPaintMark(QWidget *window, double startedAt, int widgets)
        : m_startedAt(startedAt)
        , m_widgets(widgets)
    {
        window->installEventFilter(this);
        m_sampler.setInterval(5);
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { m_peak = std::max(m_peak, bench::residentKiB()); });
        m_sampler.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint has been delivered: the frame is on screen.
            QTimer::singleShot(0, [this] {
                const long rss = bench::residentKiB();
                std::printf("%.6f %ld %ld %d\n", nowSeconds() - m_startedAt, rss, std::max({m_peak, rss, bench::peakResidentKiBOf(QCoreApplication::applicationPid())}), m_widgets);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return false;
    }

private:
    double m_startedAt;
    int m_widgets;
    bool m_done = false;
    long m_peak = 0;
    QTimer m_sampler;
};

} // namespace bench
