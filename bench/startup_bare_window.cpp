// The reference of bench_window_startup: a bare Qt Widgets program (nothing of ours linked in) that
// builds a main window of as many widgets as the main window holds and marks its first paint the
// same way. Usage: startup-bare-window <widgets>
#include "BenchFirstPaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    const double startedAt = qEnvironmentVariable("BENCH_STARTED_AT").toDouble();
    QApplication app(argc, argv);
    const int widgets = argc >= 2 ? QByteArray(argv[1]).toInt() : 2;
    QMainWindow window;
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    // The window itself and its central widget count among them.
    for (int index = 0; index < widgets - 2; ++index)
        layout->addWidget(new QWidget);
    window.setCentralWidget(central);
    bench::FirstPaintMark mark(&window, startedAt, int(window.findChildren<QWidget *>().size()) + 1);
    window.resize(1200, 760);
    window.show();
    return app.exec();
}
