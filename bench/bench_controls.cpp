// A pane of 500 of the toolkit's controls from the factory against the same pane of Qt's stock
// widgets styled by a style sheet: build plus first paint, and a theme change (light <-> dark)
// re-styling the pane against QApplication::setPalette on the stock tree, each followed by a paint.
// Medians of 9 runs; resident memory is sampled after every step of every run.
#include "BenchAppearance.h"
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Theme.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;

namespace {

constexpr int controlsPerPane = 500;
const int runs = bench::shortOr(9, 5);
long g_peakKiB = 0;

void sampleMemory()
{
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void paint(QWidget &pane)
{
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    pane.render(&image);
    sampleMemory();
}

// Five kinds in turn: button, label, text field, checkbox, switch.
std::unique_ptr<QWidget> toolkitPane()
{
    auto pane = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(pane.get());
    for (int i = 0; i < controlsPerPane; ++i) {
        QWidget *control = nullptr;
        switch (i % 5) {
        case 0: control = UIFactory::button({.title = QStringLiteral("Save %1").arg(i), .alignment = Qt::AlignHCenter}); break;
        case 1: {
            auto *label = UIFactory::label({.fontStyleName = ThemeFontStyleName::regularText, .textColorName = ThemeColorName::secondaryText});
            label->setStringValue(QStringLiteral("Meeting %1").arg(i));
            control = label;
            break;
        }
        case 2: control = UIFactory::inputTextField(true); break;
        case 3: control = new Checkbox(QStringLiteral("Notes %1").arg(i), Checkbox::State::on); break;
        default: control = new Switch(i % 2 == 0); break;
        }
        grid->addWidget(control, i / 10, i % 10);
    }
    pane->resize(1600, 2400);
    return pane;
}

const char *stockStyleSheet = R"(
QPushButton { background: #EEEBE8; color: #26221E; border-radius: 12px; padding: 8px 16px; }
QPushButton:disabled { color: #9A948E; }
QLabel { color: #6B6560; }
QLineEdit { background: transparent; color: #26221E; border: 1px solid #D6D2CF; border-radius: 6px; padding: 8px; }
QLineEdit:focus { border-color: #4C7EF3; }
QCheckBox { color: #6B6560; }
)";

std::unique_ptr<QWidget> stockPane()
{
    auto pane = std::make_unique<QWidget>();
    pane->setStyleSheet(QString::fromLatin1(stockStyleSheet));
    auto *grid = new QGridLayout(pane.get());
    for (int i = 0; i < controlsPerPane; ++i) {
        QWidget *control = nullptr;
        switch (i % 5) {
        case 0: control = new QPushButton(QStringLiteral("Save %1").arg(i)); break;
        case 1: control = new QLabel(QStringLiteral("Meeting %1").arg(i)); break;
        case 2: control = new QLineEdit; break;
        case 3: {
            auto *box = new QCheckBox(QStringLiteral("Notes %1").arg(i));
            box->setChecked(true);
            control = box;
            break;
        }
        default: {
            auto *box = new QCheckBox;
            box->setChecked(i % 2 == 0);
            control = box;
            break;
        }
        }
        grid->addWidget(control, i / 10, i % 10);
    }
    pane->resize(1600, 2400);
    return pane;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    bench::LightAppearance light;
    sampleMemory();

    // The palettes of both themes, for the stock tree's own switch between them.
    light.appearance.setDark(true);
    const QPalette darkPalette = Theme::current().palette();
    light.appearance.setDark(false);
    const QPalette lightPalette = Theme::current().palette();

    // Each pane lives alone while it is measured: an application palette change reaches every
    // widget, so with both panes alive the toolkit's theme change would also re-palette the stock
    // tree and the two would not do the same work.
    std::vector<double> toolkitBuild, stockBuild, toolkitTheme, stockTheme, toolkitRestyle, stockRestyle;
    bool dark = false;
    for (int run = 0; run < runs; ++run) {
        dark = !dark;
        {
            std::unique_ptr<QWidget> toolkit;
            toolkitBuild.push_back(timed([&] {
                toolkit = toolkitPane();
                paint(*toolkit);
            }));
            const double restyle = timed([&] { light.appearance.setDark(dark); }); // every bound control re-styles itself
            const double repaint = timed([&] { paint(*toolkit); });
            toolkitRestyle.push_back(restyle);
            toolkitTheme.push_back(restyle + repaint);
        }
        // The stock tree starts from the theme before the change, as the toolkit's did.
        QApplication::setPalette(dark ? lightPalette : darkPalette);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        {
            std::unique_ptr<QWidget> stock;
            stockBuild.push_back(timed([&] {
                stock = stockPane();
                paint(*stock);
            }));
            const double restyle = timed([&] {
                QApplication::setPalette(dark ? darkPalette : lightPalette);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
            });
            const double repaint = timed([&] { paint(*stock); });
            stockRestyle.push_back(restyle);
            stockTheme.push_back(restyle + repaint);
        }
        QApplication::setPalette(dark ? darkPalette : lightPalette);
        sampleMemory();
    }
    const double build = median(toolkitBuild), stockBuildMs = median(stockBuild);
    const double theme = median(toolkitTheme), stockThemeMs = median(stockTheme);
    std::printf("controls: pane of %d controls, median of %d runs\n", controlsPerPane, runs);
    std::printf("  build + first paint: toolkit %.1f ms, stock widgets + style sheet %.1f ms (%.2fx, goal <= 1.5x)\n", build,
                stockBuildMs, build / stockBuildMs);
    std::printf("  theme change + paint: toolkit %.1f ms, QApplication::setPalette %.1f ms (%.2fx, goal <= 2x, < 50 ms)\n", theme,
                stockThemeMs, theme / stockThemeMs);
    std::printf("    of which re-styling before the paint: toolkit %.1f ms, QApplication::setPalette %.1f ms\n",
                median(toolkitRestyle), median(stockRestyle));
    std::printf("  peak resident memory sampled during the runs: %.1f MiB\n", double(g_peakKiB) / 1024.0);
    bench::verdict(build <= 1.5 * stockBuildMs, "controls build and first paint at most 1.5x stock widgets",
                   "ours %.1f ms, reference %.1f ms", build, stockBuildMs);
    bench::verdict(theme <= 2 * stockThemeMs && theme < 50, "theme change and paint at most 2x setPalette and under 50 ms",
                   "ours %.1f ms, reference %.1f ms", theme, stockThemeMs);
    return 0;
}
