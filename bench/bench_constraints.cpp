// A form of N rows (label, field, button) laid out by constraints against the same form in a
// QGridLayout, the tool a Qt developer would otherwise use: time to build and lay out the first
// time, and time to lay out again after a resize (medians of 7), with resident memory sampled
// after every phase. Both forms are shown, so each lays out as it does on screen.
#include "BenchMemory.h"

#include "MurvaneUI/Views/Constraints/ConstraintBuilders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;

namespace {

// The form fills a child of a shown window (offscreen), so that it sees a resize as it does on
// screen: at once, as a resize event.
struct Form
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *host = new QWidget(window.get());
    std::function<void()> layoutNow;
};

Form constraintForm(int rows)
{
    Form form;
    QWidget *parent = form.host;
    QWidget *above = nullptr;
    for (int row = 0; row < rows; ++row) {
        auto *label = new QLabel(QStringLiteral("Field %1").arg(row), parent);
        auto *field = new QLineEdit(parent);
        auto *button = new QPushButton(QStringLiteral("Apply"), parent);
        Layout::leftToSuperview(label, {.constant = 12});
        if (above)
            Layout::topToBottom(field, above, {.constant = 6});
        else
            Layout::topToSuperview(field, {.constant = 12});
        Layout::firstBaselineToFirstBaseline(label, field);
        Layout::leftToRight(field, label, {.constant = 8});
        Layout::leftToRight(button, field, {.constant = 8});
        Layout::rightToSuperview(button, {.constant = -12});
        Layout::centerYToCenterY(button, field);
        Layout::setHuggingPriority(field, Layout::Orientation::horizontal, 1);
        if (above)
            Layout::leftToLeft(field, above);
        above = field;
    }
    form.layoutNow = [parent] { Layout::layoutSubtreeIfNeeded(parent); };
    return form;
}

Form gridForm(int rows)
{
    Form form;
    QWidget *parent = form.host;
    auto *grid = new QGridLayout(parent);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    for (int row = 0; row < rows; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(row), parent), row, 0);
        grid->addWidget(new QLineEdit(parent), row, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Apply"), parent), row, 2);
    }
    form.layoutNow = [grid] { grid->activate(); };
    return form;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double buildMs;
    double relayoutMs;
    long peakKiB;
};

Figures measure(const std::function<Form(int)> &make, int rows)
{
    std::vector<double> builds;
    std::vector<double> relayouts;
    long peak = 0;
    for (int run = 0; run < 7; ++run) {
        const long before = bench::residentKiB();
        QElapsedTimer timer;
        timer.start();
        Form form = make(rows);
        form.window->resize(700, rows * 34 + 24);
        form.host->resize(500, rows * 34 + 24);
        form.window->show();
        form.layoutNow();
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        peak = std::max(peak, bench::residentKiB() - before);
        for (int step = 0; step < 5; ++step) {
            timer.restart();
            form.host->resize(500 + 40 * (step + 1), rows * 34 + 24);
            form.layoutNow();
            relayouts.push_back(double(timer.nsecsElapsed()) / 1e6);
            peak = std::max(peak, bench::residentKiB() - before);
        }
    }
    return {median(builds), median(relayouts), peak};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-6s %-12s %12s %14s %14s\n", "rows", "layout", "build+lay ms", "relayout ms", "peak +KiB");
    for (const int rows : {10, 50, 200}) {
        const Figures constraints = measure(constraintForm, rows);
        const Figures grid = measure(gridForm, rows);
        std::printf("%-6d %-12s %12.2f %14.3f %14ld\n", rows, "constraints", constraints.buildMs,
                    constraints.relayoutMs, constraints.peakKiB);
        std::printf("%-6d %-12s %12.2f %14.3f %14ld\n", rows, "QGridLayout", grid.buildMs, grid.relayoutMs,
                    grid.peakKiB);
    }
    return 0;
}
