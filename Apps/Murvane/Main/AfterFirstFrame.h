// The launch's work that the first frame of the main window does not need waits for that frame, so
// the person sees the window as soon as it can be drawn: it runs, in the order it was added, once
// the window has painted and its frame has gone to the screen. A window that paints nothing (started
// hidden, or on a display that never exposes it) does not hold the work back for long: it runs after
// `latestMs` all the same.
#pragma once

#include "Murvane/MainWindow/MurvaneApp.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <fstream>
#include <string>

#include <functional>
#include <vector>

namespace murvane {

class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(MurvaneApp *window, int latestMs = 2000, QObject *parent = nullptr);

    // Added after the first frame, the work runs at once.
    void add(std::function<void()> work);
    bool hasRun() const { return m_ran; }

private:
    void run();

    std::vector<std::function<void()>> m_work;
    QTimer m_latest;
    bool m_ran = false;
};

// When the environment names a file in MURVANE_FIRST_FRAME_MARK (the start-up benchmark does), the
// time of the first frame that shows the signed-in window is appended to it once that frame is on
// the screen: "<seconds since the epoch> <peak resident KiB> <resident KiB> <widgets>". Nothing is
// written otherwise.
class FirstFrameMark : public QObject
{
public:
    static void installIfAsked(MurvaneApp *window);

private:
    FirstFrameMark(MurvaneApp *window, QString path);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void watchSignedIn();
    void write();

    QPointer<MurvaneApp> m_window;
    QString m_path;
    bool m_written = false;
};

inline AfterFirstFrame::AfterFirstFrame(MurvaneApp *window, int latestMs, QObject *parent)
    : QObject(parent)
{
    m_latest.setSingleShot(true);
    m_latest.setInterval(latestMs);
    connect(&m_latest, &QTimer::timeout, this, &AfterFirstFrame::run);
    m_latest.start();
    // The signal comes while the frame is being painted: the work waits until it has been sent out.
    connect(window, &MurvaneApp::firstPainted, this, [this] { QTimer::singleShot(0, this, &AfterFirstFrame::run); });
}

inline void AfterFirstFrame::add(std::function<void()> work)
{
    if (m_ran) {
        work();
        return;
    }
    m_work.push_back(std::move(work));
}

inline void AfterFirstFrame::run()
{
    if (m_ran)
        return;
    m_ran = true;
    m_latest.stop();
    // Work may add more work: it runs at once, after what was there.
    std::vector<std::function<void()>> work = std::move(m_work);
    m_work.clear();
    for (std::function<void()> &item : work)
        item();
}

namespace after_first_frame {

inline long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(field);
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

} // namespace after_first_frame

inline void FirstFrameMark::installIfAsked(MurvaneApp *window)
{
    const QString path = qEnvironmentVariable("MURVANE_FIRST_FRAME_MARK");
    if (path.isEmpty() || !window)
        return;
    new FirstFrameMark(window, path);
}

inline FirstFrameMark::FirstFrameMark(MurvaneApp *window, QString path)
    : QObject(window)
    , m_window(window)
    , m_path(std::move(path))
{
    watchSignedIn();
    connect(window->mainView(), &MainView::screenChanged, this, [this](MainView::Screen) { watchSignedIn(); });
}

inline void FirstFrameMark::watchSignedIn()
{
    if (m_written || !m_window)
        return;
    if (AuthorizedView *view = m_window->mainView()->authorizedView())
        view->installEventFilter(this);
}

inline bool FirstFrameMark::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_written) {
        m_written = true;
        // After the frame this paint belongs to has been sent to the screen.
        QTimer::singleShot(0, this, &FirstFrameMark::write);
    }
    return false;
}

inline void FirstFrameMark::write()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int widgets = m_window ? int(m_window->findChildren<QWidget *>().size()) + 1 : 0;
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write(QStringLiteral("%1.%2 %3 %4 %5\n")
                       .arg(qint64(now.tv_sec))
                       .arg(qint64(now.tv_nsec), 9, 10, QLatin1Char('0'))
                       .arg(after_first_frame::statusKiB("VmHWM:"))
                       .arg(after_first_frame::statusKiB("VmRSS:"))
                       .arg(widgets)
                       .toUtf8());
}

} // namespace murvane
