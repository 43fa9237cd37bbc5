// Palette colours resolved from several threads (the hot path of every view) and the re-styling of
// 2,000 themed widgets on one theme change. Counts heap allocations on the resolving threads and
// samples the resident memory at the end of every run.
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// One counter per thread, so the resolving threads count without sharing an atomic, and each
// benchmark thread sees only its own allocations.
thread_local size_t t_allocations = 0;
}

// Replaces the global allocator for the whole program. A request for 0 bytes becomes 1, because
// malloc(0) may return null, which would be thrown here as bad_alloc.
void *operator new(std::size_t size)
{
    ++t_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms of delete must be replaced along with new, since the memory comes from malloc and has
// to go back through free.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using namespace murvane;

namespace {

// Reads the second field of statm, the resident size in pages, and takes a page as 4096 bytes:
// 25600 pages give 100 MB. Returns 0 when the file can't be opened or has too few fields.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

void BM_PaletteColorHit(benchmark::State &state)
{
    const auto &tokens = allColorTokens();
    for (ColorToken token : tokens)
        PaletteResolver::color(token); // fill the cache
    // Threads start at different tokens, and the modulo in the loop wraps the index round the
    // list.
    size_t i = size_t(state.thread_index());
    // Taken after the warm-up, so allocations made while filling the cache are not counted.
    const size_t before = t_allocations;
    for (auto _ : state) {
        auto color = PaletteResolver::color(tokens[i++ % tokens.size()]);
        benchmark::DoNotOptimize(color);
    }
    state.counters["allocs/op"] = double(t_allocations - before) / double(state.iterations());
    // Counters are summed over the threads, so only one may report this process-wide figure.
    if (state.thread_index() == 0)
        state.counters["rss_MB"] = residentMegabytes();
}
BENCHMARK(BM_PaletteColorHit)->ThreadRange(1, 8)->UseRealTime();

// What drawing pays: a handed-out colour asked for its current value.
void BM_PaletteColorDraw(benchmark::State &state)
{
    const auto &tokens = allColorTokens();
    std::vector<PaletteResolver::Color> colors;
    // The handles are collected before the count and the timing start, leaving only wrappedColor()
    // in the loop.
    for (ColorToken token : tokens)
        colors.push_back(PaletteResolver::color(token));
    size_t i = size_t(state.thread_index());
    const size_t before = t_allocations;
    for (auto _ : state) {
        QColor color = colors[i++ % colors.size()]->wrappedColor();
        benchmark::DoNotOptimize(color);
    }
    state.counters["allocs/op"] = double(t_allocations - before) / double(state.iterations());
}
BENCHMARK(BM_PaletteColorDraw)->ThreadRange(1, 8)->UseRealTime();

class StyledLabel final : public QLabel
{
public:
    using QLabel::QLabel;
};

// One theme change with 2,000 labels bound through proxies (colour and font per label).
void BM_Restyle2000Widgets(benchmark::State &state)
{
    FakeAppearanceService appearance;
    ScopedAppearance scoped(appearance);
    Theme::resetForTesting();
    Theme::current();
    QWidget root;
    // The layout gives root ownership of the labels added below, so they are deleted with it.
    auto *layout = new QVBoxLayout(&root);
    for (int i = 0; i < 2000; ++i) {
        auto *label = new StyledLabel(QStringLiteral("Row %1").arg(i));
        layout->addWidget(label);
        Theme::Proxy<StyledLabel>::proxy(label)->onThemeChange([](StyledLabel &label) {
            QPalette palette = label.palette();
            palette.setColor(QPalette::WindowText, Theme::current().color(Theme::ColorName::secondaryText).wrappedColor());
            label.setPalette(palette);
            label.setFont(Theme::currentFont(Theme::FontStyle::Name::regularText, true));
        });
    }
    root.show();
    // Handles the events of the first show before timing starts.
    QApplication::processEvents();
    bool dark = false;
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        // Flipped on each pass, so no two passes in a row set the same value.
        dark = !dark;
        appearance.setDark(dark);
        // With paint: also the repaint of the shown window that the change asks for.
        if (paint)
            QCoreApplication::sendPostedEvents();
    }
    // Events still queued by the unpainted runs are delivered here, outside the timed loop.
    if (!paint)
        QCoreApplication::sendPostedEvents();
    state.counters["rss_MB"] = residentMegabytes();
    root.hide();
}
BENCHMARK(BM_Restyle2000Widgets)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    PreferencesStore::setStandard(&preferences);
    Theme::current();
    // Runs after QApplication has removed the Qt options from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Clears the pointer before the local store is destroyed.
    PreferencesStore::setStandard(nullptr);
    return 0;
}
