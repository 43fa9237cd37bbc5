// The start-up benchmark's mark of the first signed-in frame.
#include "Murvane/Main/FirstFrameMark.h"

#include "Murvane/MainWindow/MurvaneApp.h"

#include <QEvent>
#include <QFile>
#include <QTimer>

#include <ctime>
#include <fstream>
#include <string>

namespace murvane {

namespace first_frame_mark_detail {

long statusKiB(const char *field)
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

} // namespace first_frame_mark_detail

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
    watchSignedIn();
    connect(window->mainView(), &MainView::screenChanged, this, [this](MainView::Screen) { watchSignedIn(); });
}

void FirstFrameMark::watchSignedIn()
{
    if (m_written || !m_window)
        return;
    if (AuthorizedView *view = m_window->mainView()->authorizedView())
        view->installEventFilter(this);
}

bool FirstFrameMark::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_written) {
        m_written = true;
        // After the frame this paint belongs to has been sent to the screen.
        QTimer::singleShot(0, this, &FirstFrameMark::write);
    }
    return false;
}

void FirstFrameMark::write()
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
                       .arg(first_frame_mark_detail::statusKiB("VmHWM:"))
                       .arg(first_frame_mark_detail::statusKiB("VmRSS:"))
                       .arg(widgets)
                       .toUtf8());
}

} // namespace murvane
