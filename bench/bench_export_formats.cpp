// The vault document and the e-mail document of meetings of 500, 2,000 and 8,000 note blocks, each
// followed by the reference a Qt program would otherwise use for the same text: a QTextDocument
// holding it (built outside the timing) written out with toMarkdown / toHtml. Peak memory is sampled
// throughout each run and reported per output byte.
#include "Murvane/Integrations/ExportHTML.h"
#include "Murvane/Integrations/ExportMarkdown.h"

#include "BenchMain.h"
#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <QTextDocument>
#include <QTimeZone>

#include <atomic>
#include <malloc.h>
#include <thread>

using namespace murvane;

namespace {

using Block = Authorized::MurvaneAnalysis::Block;
using Content = Authorized::MurvaneAnalysis::Content;
using Segment = Authorized::MurvaneAnalysis::RichTextSegment;

// Each block gets the same id "b", so nothing built from these notes may rely on ids being unique.
Block make(Authorized::MurvaneAnalysis::BlockKind kind, Content content)
{
    return Block{QStringLiteral("b"), kind, std::move(content), std::nullopt};
}

// A meeting's notes: headings, paragraphs with styled segments, lists, tasks, quotes and callouts.
QList<Block> notes(int count)
{
    using K = Authorized::MurvaneAnalysis::BlockKind;
    Authorized::MurvaneAnalysis::Annotation bold;
    bold.bold = true;
    // Only the middle segment is styled, and the last one holds "&" and "<three>", characters that
    // HTML text must escape, so each paragraph exercises both paths.
    const QList<Segment> sentence{{QStringLiteral("The team reviewed the "), std::nullopt},
                                  {QStringLiteral("quarterly budget"), bold},
                                  {QStringLiteral(" & agreed on <three> next steps for the launch."), std::nullopt}};
    QList<Block> blocks;
    blocks.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The six kinds take turns, so every size has nearly the same mix: 500 blocks are 83 full
        // rounds (498 blocks) plus one more header and one more paragraph.
        switch (i % 6) {
        case 0:
            blocks.append(make(K::header, Content{Content::Header{{{{QStringLiteral("Topic %1").arg(i), std::nullopt}},
                                                                   Authorized::MurvaneAnalysis::TextSize::h2}}}));
            break;
        case 1: blocks.append(make(K::rich_text, Content{Content::RichText{sentence}})); break;
        case 2:
            // Each list nests two paragraphs and each callout one, none of which count towards
            // `count`: a round of six top-level blocks holds three more inside.
            blocks.append(make(K::list, Content{Content::List{{{QStringLiteral("1."), std::nullopt,
                                                                {make(K::rich_text, Content{Content::RichText{sentence}})}},
                                                               {QStringLiteral("2."), std::nullopt,
                                                                {make(K::rich_text, Content{Content::RichText{sentence}})}}}}}));
            break;
        case 3:
            blocks.append(make(K::task, Content{Content::Task{{QStringLiteral("Send the summary"),
                                                                QStringLiteral("Before Friday"), QStringLiteral("Ann"), {}}}}));
            break;
        case 4: blocks.append(make(K::quote, Content{Content::Quote{sentence}})); break;
        default:
            blocks.append(make(K::callout, Content{Content::Callout{{QStringLiteral("💡"),
                                                                     {make(K::rich_text, Content{Content::RichText{sentence}})}}}}));
        }
    }
    return blocks;
}

std::unique_ptr<MurvaneModelsUI::Recording> meeting(int blocks)
{
    Authorized::MurvaneRecording server;
    server.id = QStringLiteral("bench");
    // A fixed date in UTC keeps the input the same whatever day or time zone the benchmark runs
    // in.
    server.time = QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone::utc());
    server.title = QStringLiteral("Weekly \"sync\"");
    auto recording = std::make_unique<MurvaneModelsUI::Recording>(server);
    recording->setDuration(3725);
    auto *analysis = new MurvaneModelsUI::Analysis(server.id, 0, std::nullopt, std::nullopt, std::nullopt, recording.get());
    analysis->setAiNotes(notes(blocks));
    recording->setAnalysis(analysis);
    return recording;
}

// Samples the resident size every millisecond while it lives; the peak above the start is kept.
class MemorySampler
{
public:
    // The comma expression first hands freed heap pages back to the system, then reads the
    // baseline, so memory left over from an earlier benchmark is less likely to hide growth in
    // this one.
    MemorySampler()
        : m_base((malloc_trim(0), bench::residentKiB()))
        , m_thread([this] {
            while (!m_stop.load()) {
                const long now = bench::residentKiB();
                long peak = m_peak.load();
                // A failed exchange reloads `peak` with the stored value, so the loop ends once
                // the sample is stored or is no longer the larger.
                while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    // Covers a scope left without a call to stop(): destroying a thread that is still joinable
    // would end the process.
    ~MemorySampler() { stop(); }
    // exchange() returns the old flag, so only the first call joins and the destructor's later
    // call is harmless. With a base of 50,000 KiB and a peak of 50,300 the result is 300; it is 0
    // if no sample rose above the base.
    long stop()
    {
        if (!m_stop.exchange(true))
            m_thread.join();
        return std::max(0L, m_peak.load() - m_base);
    }

private:
    long m_base;
    // Holds the absolute resident size; the base is subtracted only in stop().
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    // Must stay the last member: members are initialised in declaration order, and the thread
    // reads the flag and the peak as soon as it starts.
    std::thread m_thread;
};

// Converts KiB to bytes before dividing: 300 KiB over 102,400 output bytes gives 3.0. Empty output
// reports 0 rather than dividing by zero.
void report(benchmark::State &state, long peakKiB, qsizetype bytes)
{
    state.counters["output_bytes"] = double(bytes);
    state.counters["peak_bytes_per_output_byte"] = bytes > 0 ? double(peakKiB) * 1024.0 / double(bytes) : 0.0;
}

void markdownDocument(benchmark::State &state)
{
    const auto recording = meeting(int(state.range(0)));
    // Created after the meeting, so the notes belong to the baseline and the peak shows what the
    // export adds.
    MemorySampler sampler;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString text = MurvaneModelsUI::markdownDocument(*recording, true, true, true);
        // size() counts UTF-16 units of two bytes each, so 1,000 units are 2,000 bytes in memory.
        // The value is overwritten on each pass and so describes one document, not the sum.
        bytes = text.size() * 2;
        benchmark::DoNotOptimize(text.constData());
    }
    report(state, sampler.stop(), bytes);
}

void referenceToMarkdown(benchmark::State &state)
{
    const auto recording = meeting(int(state.range(0)));
    // Qt's Markdown reader drops much of a vault document (front matter, task lists), so the
    // reference holds the very same text as plain paragraphs, which toMarkdown writes out escaped.
    QTextDocument document;
    // Both the export and the filled document come before the sampler and the loop, so neither is
    // timed and the document's memory counts as baseline.
    document.setPlainText(MurvaneModelsUI::markdownDocument(*recording, true, true, true));
    MemorySampler sampler;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString text = document.toMarkdown();
        bytes = text.size() * 2;
        benchmark::DoNotOptimize(text.constData());
    }
    report(state, sampler.stop(), bytes);
}

void htmlDocument(benchmark::State &state)
{
    const auto recording = meeting(int(state.range(0)));
    MemorySampler sampler;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString text = MurvaneModelsUI::htmlDocument(*recording);
        bytes = text.size() * 2;
        benchmark::DoNotOptimize(text.constData());
    }
    report(state, sampler.stop(), bytes);
}

void referenceToHtml(benchmark::State &state)
{
    const auto recording = meeting(int(state.range(0)));
    QTextDocument document;
    document.setHtml(MurvaneModelsUI::htmlDocument(*recording));
    MemorySampler sampler;
    qsizetype bytes = 0;
    for (auto _ : state) {
        // The string dies at the end of each pass, so freeing it is part of the measured time, as
        // in the other three benchmarks.
        const QString text = document.toHtml();
        // Measured on Qt's own output, whose length can differ from the HTML read in, so each
        // side's memory is divided by what it wrote itself.
        bytes = text.size() * 2;
        benchmark::DoNotOptimize(text.constData());
    }
    report(state, sampler.stop(), bytes);
}

void sizes(benchmark::internal::Benchmark *b)
{
    // Each argument reaches the benchmark as state.range(0). Every size is repeated five times and
    // only the aggregates, such as mean and median, are reported.
    b->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// These macros register the benchmarks during static initialisation, before main runs; each export
// stands directly before its reference.
BENCHMARK(markdownDocument)->Apply(sizes);
BENCHMARK(referenceToMarkdown)->Apply(sizes);
BENCHMARK(htmlDocument)->Apply(sizes);
BENCHMARK(referenceToHtml)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    return bench::runOffscreenBenchmarks(argc, argv);
}
