// The notes browser's local search over 10,000 loaded previews, one pass per keystroke as the user
// types a query, against a QSortFilterProxyModel filtering the same texts (title, tags, summary)
// with a case-insensitive expression; grouping a window of 500 previews by date; and the memory one
// preview takes. Both searches run the same keystrokes in the same run, 5 runs each, alternating;
// the figures are the medians of the runs' p95 and median times, with the resident memory sampled
// after every keystroke.
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

constexpr int previewCount = 10000;
const int runs = bench::shortOr(5, 3);
// The last word occurs only in tags while the others occur only in titles, so the longest queries
// match a preview only when its fields are searched together.
const QString typed = QStringLiteral("Quarterly budget review finance");

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Picks the nearest rank instead of interpolating: 30 times at p 0.95 give 0.95 * 29 + 0.5 =
    // 28.05, so index 28, the second slowest. The values must not be empty, because size() - 1
    // would wrap around.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// An even count gives the upper of the two middle values, not their mean: 20 values give index 10,
// the eleventh smallest.
double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

QList<Authorized::RecordingPreview> makePreviews()
{
    static const QStringList topics{QStringLiteral("Weekly sync"), QStringLiteral("Quarterly budget review"),
                                    QStringLiteral("Hiring loop"), QStringLiteral("Customer call"),
                                    QStringLiteral("Design critique"), QStringLiteral("Standup")};
    static const QStringList tags{QStringLiteral("finance"), QStringLiteral("team"), QStringLiteral("sales"),
                                  QStringLiteral("product"), QStringLiteral("q3")};
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    QList<Authorized::RecordingPreview> previews;
    previews.reserve(previewCount);
    for (int i = 0; i < previewCount; ++i) {
        Authorized::RecordingPreview preview;
        preview.id = QStringLiteral("rec_%1").arg(i);
        // Entries lie two hours apart going back from now, so 10,000 of them cover about 833 days
        // and the grouping has many dates to sort out.
        preview.time = newest.addSecs(-qint64(i) * 2 * 3600);
        preview.version = 1;
        preview.title = topics.at(i % topics.size()) + QStringLiteral(" #%1").arg(i);
        // The second tag changes every seven entries, so pairs vary and can repeat a tag. Entry 1
        // is a budget review tagged team and finance and fits the whole query; entry 7 has the
        // same topic but sales and team, and drops out at the last word.
        preview.tags = QStringList{tags.at(i % tags.size()), tags.at((i / 7) % tags.size())};
        preview.preview = QStringLiteral("We went through the numbers of item %1 and agreed on the next steps for "
                                         "the team; the open questions go to the next meeting.")
                                  .arg(i);
        preview.duration = 1800 + i % 600;
        previews.append(preview);
    }
    return previews;
}

// The reference's pattern: every word, in any order, case-insensitive.
QRegularExpression referencePattern(const QString &query)
{
    // Each lookahead starts at the anchor and consumes nothing, which leaves the word order free:
    // "budget q" becomes ^(?=.*budget)(?=.*q). A blank query leaves the bare anchor, which matches
    // every row.
    QString pattern = QStringLiteral("^");
    for (const QString &word : query.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pattern += QStringLiteral("(?=.*") + QRegularExpression::escape(word) + QLatin1Char(')');
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

struct RunFigures
{
    double p95 = 0;
    double median = 0;
    qsizetype lastMatches = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Taken before the previews exist, and the second sample before the reference model is built,
    // so that the difference leaves the model's rows out.
    const long before = bench::residentKiB();
    Recordings::List<Recordings::Preview> list;
    list.mergePage(makePreviews());
    const long afterPreviews = bench::residentKiB();

    QStandardItemModel reference;
    for (const Recordings::Preview *preview : list.recordings()) {
        // One string per row lets the proxy find words from different fields; the spaces keep a
        // word from matching across the border of two fields.
        QString text = preview->title() + QLatin1Char(' ');
        if (preview->tags())
            text += preview->tags()->join(QLatin1Char(' '));
        text += QLatin1Char(' ') + preview->summaryPreview().value_or(QString());
        reference.appendRow(new QStandardItem(text));
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&reference);

    long peak = 0;
    std::vector<double> oursP95, oursMedian, refP95, refMedian;
    qsizetype oursMatches = 0, refMatches = 0;
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            std::vector<double> times;
            // Starts at two characters and ends at the full 31, which makes 30 keystrokes.
            for (int length = 2; length <= typed.size(); ++length) {
                const QString query = typed.left(length);
                QElapsedTimer timer;
                timer.start();
                if (side == 0) {
                    oursMatches = Recordings::ViewModel::localMatches(list.recordings(), query).size();
                } else {
                    // Building the pattern counts towards the reference's time, and asking for the
                    // row count makes sure the filtered mapping exists before the timer is read.
                    proxy.setFilterRegularExpression(referencePattern(query));
                    refMatches = proxy.rowCount();
                }
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
                // Sampled after the time is stored, so reading the memory never adds to a
                // keystroke.
                peak = std::max(peak, bench::residentKiB());
            }
            (side == 0 ? oursP95 : refP95).push_back(percentile(times, 0.95));
            (side == 0 ? oursMedian : refMedian).push_back(median(times));
        }
    }

    // Grouping the largest window the list view draws.
    Recordings::PreviewEntries window;
    // The step of 7 reaches index 3493, so the list must hold at least 3,494 entries.
    for (int i = 0; i < 500; ++i)
        window.append(list.recordings().at(i * 7));
    std::vector<double> grouping;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        const Recordings::PreviewGroups groups = Recordings::ViewModel::groupedByDateCategory(window);
        grouping.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (groups.isEmpty())
            return 1;
    }

    std::printf("local search, %d previews, %lld keystrokes per run, %d runs\n", previewCount,
                (long long)(typed.size() - 1), runs);
    std::printf("  ours:      p95 %.3f ms, median %.3f ms (last query: %lld matches)\n", median(oursP95),
                median(oursMedian), (long long)oursMatches);
    std::printf("  reference: p95 %.3f ms, median %.3f ms (QSortFilterProxyModel, %lld matches)\n", median(refP95),
                median(refMedian), (long long)refMatches);
    std::printf("grouping a 500 window: median %.3f ms, p95 %.3f ms\n", median(grouping), percentile(grouping, 0.95));
    std::printf("memory: %.0f bytes per preview (resident growth over %d previews); peak resident %ld KiB\n",
                double(afterPreviews - before) * 1024.0 / previewCount, previewCount, peak);
    // Both counts are left from the last run's full query; a difference fails the process, since
    // the times would then compare unequal searches.
    return oursMatches == refMatches ? 0 : 2;
}
