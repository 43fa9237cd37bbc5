// Typing into the prep-notes editor after a large paste: the time of one key press (its edit, the
// link detection, the note text handed on and the height report) after pastes of 0.5 and 5 MB of
// agenda lines with addresses, at the end of the note and in its middle, against a plain QTextEdit
// given the same paste. Goals: no key costs more than 16 ms at the 95th percentile after the 5 MB
// paste, and after 5 MB a key costs at most 1.5 times the plain QTextEdit's (what the editor does
// beyond Qt's own editing does not grow with the note).
#include "Murvane/Notes/PrepNotesEditor.h"

#include "BenchStats.h"
#include "BenchVerdict.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

// The milliseconds of each of `keys` key presses, half at the end of the note, half in its middle:
// in the prep-notes editor, or in a plain QTextEdit of the same size (the reference).
std::vector<double> keyTimes(qsizetype bytes, int keys, bool plain = false)
{
    qsizetype reported = 0;
    PrepNotesEditor editor({.onChange = [&](const QString &markdown) { reported = markdown.size(); }});
    QTextEdit reference;
    QWidget &shown = plain ? static_cast<QWidget &>(reference) : editor;
    shown.resize(460, 260);
    shown.show();
    QTextEdit *view = plain ? &reference : editor.textView();
    QString pasted;
    for (int line = 0; pasted.size() < bytes; ++line)
        pasted += QStringLiteral("Line %1 of the agenda with plain words and https://example.com/%1 in it\n").arg(line);
    QTextCursor(view->document()).insertText(pasted);
    QApplication::processEvents();
    std::vector<double> times;
    for (int k = 0; k < keys; ++k) {
        if (k == 0 || k == keys / 2) {
            QTextCursor at(view->document());
            at.setPosition(k == 0 ? view->document()->characterCount() - 1 : int(pasted.size() / 2));
            view->setTextCursor(at);
        }
        const QString character(QChar(u'a' + k % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, character);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &release);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!plain && reported < pasted.size())
        std::fprintf(stderr, "the note text reported (%lld characters) is shorter than the paste\n",
                     (long long)reported);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int keys = bench::shortOr(200, 60);
    const std::vector<double> small = keyTimes(500'000, keys), large = keyTimes(5'000'000, keys);
    const std::vector<double> reference = keyTimes(5'000'000, keys, true);
    const double smallMedian = bench::median(small), largeMedian = bench::median(large);
    const double largeP95 = bench::percentile(large, 0.95);
    std::printf("key after 0.5 MB: median %.2f ms, p95 %.2f ms\n", smallMedian, bench::percentile(small, 0.95));
    std::printf("key after 5 MB:   median %.2f ms, p95 %.2f ms\n", largeMedian, largeP95);
    std::printf("a plain QTextEdit after 5 MB: median %.2f ms, p95 %.2f ms\n", bench::median(reference),
                bench::percentile(reference, 0.95));
    bench::verdict(largeP95 <= 16, "a key after a 5 MB paste at most 16 ms (p95)", "%.2f ms", largeP95);
    bench::verdict(largeMedian <= 1.5 * bench::median(reference),
                          "a key after 5 MB at most 1.5x a plain QTextEdit's", "%.2f ms against %.2f ms", largeMedian,
                          bench::median(reference));
    return 0;
}
