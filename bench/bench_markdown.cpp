// Inline Markdown rendering of ordinary and hostile texts at growing sizes, so the growth shows:
// each case runs at 10k, 40k and 160k characters. Each of our figures is followed by the reference
// a Qt program would otherwise use on the same text: QTextDocument::setMarkdown (GitHub dialect).
#include "MurvaneExtensions/Markdown.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTextDocument>

#include <functional>

using namespace murvane;

namespace {

// Repeats `unit` until the text reaches `size` characters, then cuts it there.
QString repeatedTo(const QString &unit, qsizetype size)
{
    return unit.repeated(size / unit.size() + 1).left(size);
}

QString ordinaryText(qsizetype size)
{
    return repeatedTo(QStringLiteral("The **quarterly review** covers *three* topics: `budget_2024.xlsx`, the "
                                     "[planning doc](https://example.com/docs/plan?id=42) and ~~old~~ new hires "
                                     "(see <https://example.com/hiring>). Rates &amp; fees stay _unchanged_.\n"),
                      size);
}

// Openers that never close.
QString unclosedEmphasis(qsizetype size)
{
    return repeatedTo(QStringLiteral("*a "), size);
}

// Link starts whose destinations never end.
QString unclosedLinks(qsizetype size)
{
    return repeatedTo(QStringLiteral("[a]("), size);
}

// Strong emphasis nested as deep as the text allows, closed from the inside out.
QString deepNesting(qsizetype size)
{
    const qsizetype levels = size / 8;
    const QString text = QStringLiteral("**a ").repeated(levels) + QStringLiteral(" b**").repeated(levels);
    return text.left(size);
}

// Backtick runs of ever-growing length (no two alike, so none closes), between emphasis openers.
QString backtickRuns(qsizetype size)
{
    QString text;
    for (qsizetype ticks = 1; text.size() < size; ++ticks)
        text += QStringLiteral("*a ") + QString(ticks, u'`') + u' ';
    return text.left(size);
}

void renderMarkdown(benchmark::State &state, const std::function<QString(qsizetype)> &make)
{
    const QString text = make(state.range(0));
    for (auto _ : state) {
        const auto result = Markdown::parseInline(text);
        benchmark::DoNotOptimize(result.value->length());
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond);
}

// QTextDocument grows far faster than linearly (12 s for 40k ordinary characters), so the
// reference runs at the smallest size only.
void referenceSize(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(10'000)->Unit(benchmark::kMillisecond);
}

void qtReference(benchmark::State &state, const std::function<QString(qsizetype)> &make)
{
    const QString text = make(state.range(0));
    for (auto _ : state) {
        QTextDocument document;
        document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

BENCHMARK_CAPTURE(renderMarkdown, ordinary, ordinaryText)->Apply(sizes);
BENCHMARK_CAPTURE(qtReference, ordinary, ordinaryText)->Apply(referenceSize);
BENCHMARK_CAPTURE(renderMarkdown, unclosedEmphasis, unclosedEmphasis)->Apply(sizes);
BENCHMARK_CAPTURE(qtReference, unclosedEmphasis, unclosedEmphasis)->Apply(referenceSize);
BENCHMARK_CAPTURE(renderMarkdown, unclosedLinks, unclosedLinks)->Apply(sizes);
BENCHMARK_CAPTURE(qtReference, unclosedLinks, unclosedLinks)->Apply(referenceSize);
BENCHMARK_CAPTURE(renderMarkdown, deepNesting, deepNesting)->Apply(sizes);
BENCHMARK_CAPTURE(qtReference, deepNesting, deepNesting)->Apply(referenceSize);
BENCHMARK_CAPTURE(renderMarkdown, backtickRuns, backtickRuns)->Apply(sizes);
BENCHMARK_CAPTURE(qtReference, backtickRuns, backtickRuns)->Apply(referenceSize);

} // namespace

int main(int argc, char **argv)
{
    return bench::runOffscreenBenchmarks(argc, argv);
}
