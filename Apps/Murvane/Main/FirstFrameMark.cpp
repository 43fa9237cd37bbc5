// The start-up benchmark's mark of the first signed-in frame.
#include "Murvane/Main/FirstFrameMark.h"

#include "Murvane/MainWindow/MurvaneApp.h"

#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace murvane {

namespace first_frame_mark_detail {

// The resident size's peak and its size now, in KiB, from one read of the process's status (read
// apart, the size could grow past the peak read a moment before).
std::pair<long, long> residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    long peak = 0;
    long now = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stol(line.substr(6));
        else if (line.rfind("VmRSS:", 0) == 0)
            now = std::stol(line.substr(6));
    }
    return {std::max(peak, now), now};
}

// The file names of the shared libraries the process has mapped, from its maps.
QStringList mappedLibraries()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    QStringList names;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos || line.find(".so", slash) == std::string::npos)
            continue;
        const QString name = QString::fromStdString(line.substr(line.rfind('/') + 1));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

struct Step
{
    const char *name;
    timespec at;
};

std::vector<Step> &steps()
{
    static std::vector<Step> taken;
    return taken;
}

QString timeText(const timespec &at)
{
    return QStringLiteral("%1.%2").arg(qint64(at.tv_sec)).arg(qint64(at.tv_nsec), 9, 10, QLatin1Char('0'));
}

} // namespace first_frame_mark_detail

void FirstFrameMark::step(const char *name)
{
    if (!qEnvironmentVariableIsSet("MURVANE_FIRST_FRAME_MARK"))
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    first_frame_mark_detail::steps().push_back({name, now});
}

void FirstFrameMark::installIfAsked(MurvaneApp *window)
{
    const QString path = qEnvironmentVariable("MURVANE_FIRST_FRAME_MARK");
    if (path.isEmpty() || !window)
        return;
    new FirstFrameMark(window, path);
}

FirstFrameMark::FirstFrameMark(MurvaneApp *window, QString path)
    : QObject(window)
    , m_window(window)
    , m_path(std::move(path))
{
    // The window's own first paint: the launch screen's, or the signed-in window's.
    window->installEventFilter(this);
    watchSignedIn();
    connect(window->mainView(), &MainView::screenChanged, this, [this](MainView::Screen) { watchSignedIn(); });
}

void FirstFrameMark::watchSignedIn()
{
    if (m_written || !m_window)
        return;
    if (AuthorizedView *view = m_window->mainView()->authorizedView()) {
        step("signed-in-view-made");
        view->installEventFilter(this);
    }
}

bool FirstFrameMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Paint && !std::exchange(m_windowPainted, true))
            step("window-painted");
        return false;
    }
    if (event->type() == QEvent::Paint && !m_written) {
        m_written = true;
        step("signed-in-view-painted");
        // After the frame this paint belongs to has been sent to the screen.
        QTimer::singleShot(0, this, &FirstFrameMark::write);
    }
    return false;
}

void FirstFrameMark::write()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    QStringList steps;
    for (const first_frame_mark_detail::Step &taken : first_frame_mark_detail::steps())
        steps.append(QString::fromLatin1(taken.name) + QLatin1Char('=') + first_frame_mark_detail::timeText(taken.at));
    const int widgets = m_window ? int(m_window->findChildren<QWidget *>().size()) + 1 : 0;
    const std::pair<long, long> resident = first_frame_mark_detail::residentKiB();
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    // The time, the memory and the widgets; then the libraries loaded by then and the steps, in one
    // write.
    file.write(QStringLiteral("%1 %2 %3 %4\nlibraries %5\nsteps %6\n")
                       .arg(first_frame_mark_detail::timeText(now))
                       .arg(resident.first)
                       .arg(resident.second)
                       .arg(widgets)
                       .arg(first_frame_mark_detail::mappedLibraries().join(QLatin1Char(' ')))
                       .arg(steps.join(QLatin1Char(' ')))
                       .toUtf8());
}

} // namespace murvane
