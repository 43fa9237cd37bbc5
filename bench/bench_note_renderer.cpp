// An AI-notes document of 2,000 blocks (headings, styled paragraphs, lists, columns, callouts
// nesting a list, quotes, notes and tasks) drawn by the note renderer, against a QTextBrowser
// given the same content as Markdown (QTextDocument::setMarkdown), in the same run: the time to
// the first painted frame, and the frames of a scroll through the document (median and p95 of
// each frame's paint). Resident memory is sampled throughout and reported per block. Five
// repetitions of three passes each; three of one in the short form.
#include "Murvane/Notes/NoteRenderer.h"

#include "BenchMemory.h"
#include "BenchVerdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTextBrowser>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace murvane;

namespace {

using Block = Authorized::MurvaneAnalysis::Block;
using Content = Authorized::MurvaneAnalysis::Content;
using Segment = Authorized::MurvaneAnalysis::RichTextSegment;
using K = Authorized::MurvaneAnalysis::BlockKind;

// Size given both to each view and to the image it is rendered into, so one frame covers the view
// exactly.
constexpr int kWidth = 760;
constexpr int kHeight = 900;
// Scroll steps in one pass; each contributes one frame time, so three passes pool 360 of them.
constexpr int kScrollFrames = 120;

Block make(const QString &id, K kind, Content content)
{
    return Block{id, kind, std::move(content), std::nullopt};
}

// Both halves are filled in the same loop turn, so a change to one block's content has to be made
// in its Markdown too, or the two sides no longer draw the same text.
struct Document
{
    QList<Block> blocks;
    QString markdown;
};

// The same content twice: as blocks and as Markdown.
Document document(int count)
{
    Authorized::MurvaneAnalysis::Annotation bold;
    bold.bold = true;
    // Three segments with only the middle one bold; joined they read the same as `sentenceMd`,
    // where `**` marks that part.
    const QList<Segment> sentence{{QStringLiteral("The team reviewed the "), std::nullopt},
                                  {QStringLiteral("quarterly budget"), bold},
                                  {QStringLiteral(" and agreed on three next steps for the launch."), std::nullopt}};
    const QString sentenceMd = QStringLiteral("The team reviewed the **quarterly budget** and agreed on three next steps for the launch.");
    Document doc;
    doc.blocks.reserve(count);
    // The kind cycles with `i % 8`, so 2,000 blocks hold 250 of each. Nested blocks come on top of
    // `count`: a list, a callout and a column add two each, six per cycle, which makes 1,500 more.
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        // The letter suffix keeps a nested block's id distinct from its parent's: block 10, a
        // list, is `b10` and holds `b10a` and `b10b`.
        auto paragraph = [&](const QString &suffix) { return make(id + suffix, K::rich_text, Content{Content::RichText{sentence}}); };
        switch (i % 8) {
        case 0:
            doc.blocks.append(make(id, K::header, Content{Content::Header{{{{QStringLiteral("Topic %1").arg(i), std::nullopt}},
                                                                          Authorized::MurvaneAnalysis::TextSize::h2}}}));
            doc.markdown += QStringLiteral("## Topic %1\n\n").arg(i);
            break;
        case 1:
            doc.blocks.append(paragraph({}));
            doc.markdown += sentenceMd + QStringLiteral("\n\n");
            break;
        case 2:
            doc.blocks.append(make(id, K::list, Content{Content::List{{{QStringLiteral("1."), std::nullopt, {paragraph(QStringLiteral("a"))}},
                                                                      {QStringLiteral("2."), std::nullopt, {paragraph(QStringLiteral("b"))}}}}}));
            // `arg` replaces both `%1` markers at once, so the two items carry the same sentence,
            // as the two paragraphs above do.
            doc.markdown += QStringLiteral("1. %1\n2. %1\n\n").arg(sentenceMd);
            break;
        case 3:
            doc.blocks.append(make(id, K::task, Content{Content::Task{{QStringLiteral("Send the summary"), QStringLiteral("Before Friday"),
                                                                       QStringLiteral("Ann"), {}}}}));
            doc.markdown += QStringLiteral("- [ ] Send the summary (Ann)\n  Before Friday\n\n");
            break;
        case 4:
            doc.blocks.append(make(id, K::quote, Content{Content::Quote{sentence}}));
            doc.markdown += QStringLiteral("> ") + sentenceMd + QStringLiteral("\n\n");
            break;
        case 5:
            doc.blocks.append(make(id, K::callout,
                                   Content{Content::Callout{{QStringLiteral("💡"),
                                                             {make(id + QStringLiteral("l"), K::list,
                                                                   Content{Content::List{{{QStringLiteral("-"), std::nullopt,
                                                                                           {paragraph(QStringLiteral("c"))}}}}})}}}}));
            doc.markdown += QStringLiteral("> 💡\n> - ") + sentenceMd + QStringLiteral("\n\n");
            break;
        case 6:
            doc.blocks.append(make(id, K::column, Content{Content::Column{Authorized::MurvaneAnalysis::ColumnContent{
                                          QList<QList<Block>>{{paragraph(QStringLiteral("d"))}, {paragraph(QStringLiteral("e"))}}}}}));
            // Markdown has no columns, so a table with an empty header row and two cells stands in
            // for them.
            doc.markdown += QStringLiteral("| | |\n|---|---|\n| %1 | %1 |\n\n").arg(sentenceMd);
            break;
        default:
            // The one kind whose block text is itself Markdown: the same string goes to both
            // sides, so the renderer has inline markup to parse here as well.
            doc.blocks.append(make(id, K::note, Content{Content::Note{{QStringLiteral("**Follow up** with *design* on the mock-ups"),
                                                                       std::nullopt, std::nullopt, std::nullopt}}}));
            doc.markdown += QStringLiteral("**Follow up** with *design* on the mock-ups\n\n");
        }
    }
    return doc;
}

const Document &shared()
{
    // Built on the first call and kept until the process ends, so every pass of all four
    // benchmarks reads the same content.
    static const Document doc = document(2000);
    return doc;
}

// Peak resident memory while the body runs, sampled every 2 ms.
template<typename Body>
long peakDuring(Body body)
{
    std::atomic<bool> done = false;
    // Starting from a reading taken here gives a valid peak even if the body ends before the
    // sampler thread gets its first turn.
    std::atomic<long> peak = bench::residentKiB();
    std::thread sampler([&] {
        while (!done.load()) {
            // Only the sampler writes `peak` while it runs, so a separate load and store loses no
            // update.
            peak = std::max(peak.load(), bench::residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The body stays on the calling thread because widgets may only be used on the application's
    // main thread; only the sampling moves to another one.
    body();
    done = true;
    sampler.join();
    // One last reading after the join catches growth since the sampler's final wake-up.
    return std::max(peak.load(), bench::residentKiB());
}

void paint(QWidget &widget, QImage &frame)
{
    widget.render(&frame);
}

QScrollBar *scrollBarOf(QWidget &widget)
{
    // A view may contain several scroll bars, so the vertical one with the largest range is taken
    // as the document's own. On a tie the first found stays; without a vertical bar the result is
    // null.
    QScrollBar *best = nullptr;
    for (QScrollBar *bar : widget.findChildren<QScrollBar *>()) {
        if (bar->orientation() == Qt::Vertical && (!best || bar->maximum() > best->maximum()))
            best = bar;
    }
    return best;
}

std::unique_ptr<QWidget> makeRenderer()
{
    auto view = std::make_unique<NoteRenderer::MainView>(shared().blocks, NoteRenderer::Speakers{});
    return view;
}

std::unique_ptr<QWidget> makeReference()
{
    auto browser = std::make_unique<QTextBrowser>();
    // Parsing the Markdown is part of making the view, so the first-paint time includes it, while
    // `scroll` makes its view with the timer paused.
    browser->document()->setMarkdown(shared().markdown);
    return browser;
}

template<typename Make>
void firstPaint(benchmark::State &state, Make make)
{
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const long before = bench::residentKiB();
    long peak = before;
    for (auto _ : state) {
        peak = std::max(peak, peakDuring([&] {
                            // The view lives only inside this body, so its destruction also falls
                            // within the pass and no view is left over when the next one starts.
                            std::unique_ptr<QWidget> view = make();
                            view->resize(kWidth, kHeight);
                            view->show();
                            paint(*view, frame);
                            benchmark::DoNotOptimize(frame.bits());
                        }));
        QCoreApplication::processEvents();
    }
    state.counters["blocks"] = double(shared().blocks.size());
    // Growth over the level before the first pass, divided by top-level blocks only: 20,000 KiB
    // more gives 10 KiB per block.
    state.counters["peak_KiB_per_block"] = double(peak - before) / double(shared().blocks.size());
}

template<typename Make>
void scroll(benchmark::State &state, Make make)
{
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        // Building the view and its first frame are kept out of the benchmark's own time, since
        // `firstPaint` covers them.
        state.PauseTiming();
        std::unique_ptr<QWidget> view = make();
        view->resize(kWidth, kHeight);
        view->show();
        paint(*view, frame);
        QScrollBar *bar = scrollBarOf(*view);
        state.ResumeTiming();
        if (!bar) {
            state.SkipWithError("no scroll bar");
            return;
        }
        // Integer division: a range of 50,000 gives steps of 416, and 120 of them reach 49,920. A
        // range under 120 moves by 1 and then rests at the end.
        const int step = std::max(1, bar->maximum() / kScrollFrames);
        for (int i = 1; i <= kScrollFrames; ++i) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(std::min(bar->maximum(), i * step));
            // Work that the new scroll position queued runs before the paint, so its cost counts
            // towards this frame.
            QCoreApplication::processEvents();
            paint(*view, frame);
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["frame_median_ms"] = frames[frames.size() / 2];
        // With 360 frames this picks index 342 of the sorted times, and the median above picks
        // index 180.
        state.counters["frame_p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
    }
}

void rendererFirstPaint(benchmark::State &state) { firstPaint(state, makeRenderer); }
void referenceFirstPaint(benchmark::State &state) { firstPaint(state, makeReference); }
void rendererScroll(benchmark::State &state) { scroll(state, makeRenderer); }
void referenceScroll(benchmark::State &state) { scroll(state, makeReference); }

void settings(benchmark::internal::Benchmark *b)
{
    // A fixed iteration count stops the library from choosing its own, which would repeat these
    // slow passes an unknown number of times. Counters are set once per repetition and then
    // aggregated like the times.
    b->Unit(benchmark::kMillisecond)
            ->Iterations(bench::shortOr(3, 1))
            ->Repetitions(bench::shortOr(5, 3))
            ->ReportAggregatesOnly(true);
}

BENCHMARK(rendererFirstPaint)->Apply(settings);
BENCHMARK(referenceFirstPaint)->Apply(settings);
BENCHMARK(rendererScroll)->Apply(settings);
BENCHMARK(referenceScroll)->Apply(settings);

} // namespace

// Widgets need an application; the offscreen platform needs no display.
int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform when constructed; a
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed family and pixel size keep line breaks, and with them the document's height, from
    // following the desktop's default font.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    // Takes the flags it knows out of `argv`, so whatever remains afterwards is a mistyped option
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
