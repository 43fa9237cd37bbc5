// The prep-notes editor under large pastes, alone and in the prep-notes section a person types into
// (with its header, save and formatting state), against a plain QTextEdit given the same paste and
// the same keys in the same run (what a person would otherwise type into):
// - one paragraph without line breaks, 25 KB to 5 MB, pasted through the clipboard: the paste's time
//   (its linking included) and then a key at its end;
// - 0.5, 5 and 20 MB of agenda lines with addresses: a key at the end, a key in the middle and Enter
//   in the middle.
// Every key is timed with the events it leaves behind (the editor's deferred work included); the
// editors of one input stand side by side and take their keys in turn. Goals:
// every key within 1.5 times a plain QTextEdit's with the same content (median of its repeats; or
// at most 0.1 ms beyond it, for keys of hundredths of a millisecond), the 95th percentile of the
// keys after the 5 MB paste of lines within 1.5 times the plain QTextEdit's, and a paste's time
// growing with its length, not with its square. For the paragraph, a third editor shows what Qt
// itself spends on the same note: a plain QTextEdit in the note's font with the same links drawn
// (set once after the paste): the paragraph's keys are judged against it, so that what the
// prep-notes editor adds per key stands apart from the layout of thousands of link runs.
#include "Murvane/Notes/MeetingPrepNotesSection.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Notes/PrepNotesEditor.h"

#include "BenchStats.h"
#include "BenchVerdict.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;

namespace {

enum class Kind { prep, section, plain, plainLinked };

// One editor of the comparison: the prep-notes editor, the section around it, or a plain QTextEdit
// as the reference.
struct Editor
{
    explicit Editor(Kind kind)
        : kind(kind)
    {
        if (kind == Kind::section) {
            section = std::make_unique<MeetingPrepNotesSection>(MeetingPrepNotesSection::Options{});
            widget = section.get();
            view = section->editor()->textView();
            reported = [this] { return section->markdown(); };
        } else if (kind != Kind::prep) {
            reference = std::make_unique<QTextEdit>();
            widget = reference.get();
            view = reference.get();
        } else {
            prep = std::make_unique<PrepNotesEditor>(PrepNotesEditor::Options{
                    .onChange = [this](const auto &markdown) { reported = [markdown] { return QString(markdown); }; },
                    .onHeightChange = [](int) {}});
            widget = prep.get();
            view = prep->textView();
        }
        if (kind == Kind::plainLinked) {
            view->setFrameShape(QFrame::NoFrame);
            view->setFont(noteStyleFont());
            view->document()->setDocumentMargin(0);
        }
        widget->resize(460, 260);
        widget->show();
        QApplication::processEvents();
    }

    Kind kind;

    std::unique_ptr<PrepNotesEditor> prep;
    std::unique_ptr<MeetingPrepNotesSection> section;
    std::unique_ptr<QTextEdit> reference;
    QWidget *widget = nullptr;
    QTextEdit *view = nullptr;
    // What the editor reported last; read once the run is over, as a save would.
    std::function<QString()> reported;
};

double settle(QElapsedTimer &timer)
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

double paste(Editor &editor, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QElapsedTimer timer;
    timer.start();
    editor.view->paste();
    const double elapsed = settle(timer);
    if (editor.kind == Kind::plainLinked)
        linkifyNoteDocument(*editor.view->document());
    QApplication::processEvents();
    return elapsed;
}

void placeCaret(Editor &editor, int position)
{
    QTextCursor at(editor.view->document());
    at.setPosition(std::min(position, editor.view->document()->characterCount() - 1));
    editor.view->setTextCursor(at);
    QApplication::processEvents();
}

double key(Editor &editor, int which, int k)
{
    const bool enter = which == Qt::Key_Return;
    const QString character = enter ? QStringLiteral("\r") : QString(QChar(u'a' + k % 26));
    const int code = enter ? Qt::Key_Return : Qt::Key_A + k % 26;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, character);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, character);
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(editor.view, &press);
    QApplication::sendEvent(editor.view, &release);
    return settle(timer);
}

// `pattern` (its %1 the count) repeated until the text has `bytes` characters.
QString repeated(qsizetype bytes, const QString &pattern)
{
    QString text;
    text.reserve(bytes + 100);
    for (int count = 0; text.size() < bytes; ++count)
        text += pattern.arg(count);
    return text;
}

QString paragraph(qsizetype bytes)
{
    return repeated(bytes, QStringLiteral("words of the plan and https://example.com/p%1 to read "));
}

QString lines(qsizetype bytes)
{
    return repeated(bytes, QStringLiteral("Line %1 of the agenda with plain words and https://example.com/%1 in it\n"));
}

struct Figures
{
    double prep = 0;
    double section = 0;
    double plain = 0;
    double plainLinked = 0;
};

// The figure of one kind of editor.
double &of(Figures &figures, Kind kind)
{
    switch (kind) {
    case Kind::prep: return figures.prep;
    case Kind::section: return figures.section;
    case Kind::plain: return figures.plain;
    case Kind::plainLinked: return figures.plainLinked;
    }
    return figures.plain;
}

bool allMet = true;

// Within 1.5x, or at most a tenth of a millisecond beyond: a key of 0.05 ms in a plain QTextEdit is
// below what a person or the timer tells apart.
bool within(double editor, double plain, double allowed = 1.5)
{
    return editor <= std::max(allowed * plain, plain + 0.1);
}

// Against the plain QTextEdit with the same content: where the note has links, the one that draws
// them too (like with like), else the bare one.
void compare(const char *what, const Figures &figures)
{
    const double reference = figures.plainLinked > 0 ? figures.plainLinked : figures.plain;
    const bool met = within(figures.prep, reference) && within(figures.section, reference);
    allMet = allMet && met;
    const double plain = reference > 0 ? reference : 1;
    std::printf("%-44s editor %9.2f ms (%.2fx), section %9.2f ms (%.2fx), plain QTextEdit %9.2f ms", what,
                figures.prep, figures.prep / plain, figures.section, figures.section / plain, figures.plain);
    if (figures.plainLinked > 0)
        std::printf(", with the note's links %9.2f ms (the reference)", figures.plainLinked);
    std::printf("\n");
}

// A note's markdown as the editor reported it holds the whole paste.
bool reportedWhole(const Editor &editor, qsizetype pasted)
{
    const QString markdown = editor.reported ? editor.reported() : QString();
    if (markdown.size() >= pasted)
        return true;
    std::fprintf(stderr, "the note text reported (%lld characters) is shorter than the paste (%lld)\n",
                 (long long)markdown.size(), (long long)pasted);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("environment: Qt %s, platform %s, %d processors, %s form, font %s %g pt\n", qVersion(),
                qPrintable(QGuiApplication::platformName()), QThread::idealThreadCount(),
                bench::shortForm() ? "short" : "long", qPrintable(noteStyleFont().family()), noteStyleFont().pointSizeF());
    const int paragraphKeys = bench::shortOr(9, 5), lineKeys = bench::shortOr(41, 15);
    bool whole = true;

    // One paragraph: the paste, then keys at its end.
    std::vector<std::pair<qsizetype, double>> pasteTimes;
    for (const qsizetype bytes : bench::shortOr<std::vector<qsizetype>>({25'000, 100'000, 1'000'000, 5'000'000},
                                                                        {25'000, 100'000, 1'000'000})) {
        const QString text = paragraph(bytes);
        Figures pasteFigures, keyFigures;
        // All four side by side, their keys taken in turn: none of them meets the heap another one
        // left behind alone.
        const std::vector<Kind> kinds{Kind::prep, Kind::section, Kind::plain, Kind::plainLinked};
        std::vector<std::unique_ptr<Editor>> editors;
        std::vector<std::vector<double>> times(kinds.size());
        for (const Kind kind : kinds) {
            editors.push_back(std::make_unique<Editor>(kind));
            of(pasteFigures, kind) = paste(*editors.back(), text);
            placeCaret(*editors.back(), int(text.size()) + 1);
        }
        for (int k = 0; k < paragraphKeys; ++k)
            for (size_t i = 0; i < kinds.size(); ++i)
                times[i].push_back(key(*editors[i], Qt::Key_A, k));
        for (size_t i = 0; i < kinds.size(); ++i) {
            of(keyFigures, kinds[i]) = bench::median(times[i]);
            if (kinds[i] == Kind::prep || kinds[i] == Kind::section)
                whole = reportedWhole(*editors[i], text.size()) && whole;
        }
        pasteTimes.push_back({bytes, pasteFigures.prep});
        editors.clear();
        char label[80];
        std::snprintf(label, sizeof label, "paste of one %lld KB paragraph:", (long long)(bytes / 1000));
        std::printf("%-44s editor %9.2f ms, section %9.2f ms, plain QTextEdit %9.2f ms\n", label, pasteFigures.prep,
                    pasteFigures.section, pasteFigures.plain);
        std::snprintf(label, sizeof label, "key at the end of a %lld KB paragraph:", (long long)(bytes / 1000));
        compare(label, keyFigures);
    }
    // Linear: ten times the text takes at most twenty times as long (a square would take a hundred).
    bool linear = true;
    for (size_t i = 1; i < pasteTimes.size(); ++i) {
        const double growth = pasteTimes[i].second / std::max(0.5, pasteTimes[i - 1].second);
        const double size = double(pasteTimes[i].first) / double(pasteTimes[i - 1].first);
        linear = linear && growth <= 2 * size;
    }

    // Lines: keys at the end, in the middle, and Enter in the middle.
    double p95After5MB = 0, plainP95After5MB = 0;
    for (const qsizetype bytes :
         bench::shortOr<std::vector<qsizetype>>({500'000, 5'000'000, 20'000'000}, {500'000, 5'000'000})) {
        const QString text = lines(bytes);
        Figures pasteFigures, end, middle, enter;
        const std::vector<Kind> kinds{Kind::prep, Kind::section, Kind::plain};
        std::vector<std::unique_ptr<Editor>> editors;
        for (const Kind kind : kinds) {
            editors.push_back(std::make_unique<Editor>(kind));
            of(pasteFigures, kind) = paste(*editors.back(), text);
        }
        // The keys of each place taken in turn by the editors.
        const auto keys = [&](int which, int at) {
            std::vector<std::vector<double>> times(kinds.size());
            for (auto &editor : editors)
                if (at >= 0)
                    placeCaret(*editor, at);
            for (int k = 0; k < lineKeys; ++k)
                for (size_t i = 0; i < kinds.size(); ++i)
                    times[i].push_back(key(*editors[i], which, k));
            return times;
        };
        const auto atEnd = keys(Qt::Key_A, int(text.size()) + 1);
        const auto inMiddle = keys(Qt::Key_A, int(text.size() / 2));
        const auto enters = keys(Qt::Key_Return, -1);
        for (size_t i = 0; i < kinds.size(); ++i) {
            const bool plain = kinds[i] == Kind::plain;
            of(end, kinds[i]) = bench::median(atEnd[i]);
            of(middle, kinds[i]) = bench::median(inMiddle[i]);
            of(enter, kinds[i]) = bench::median(enters[i]);
            if (!plain)
                whole = reportedWhole(*editors[i], text.size()) && whole;
            if (bytes == 5'000'000) {
                std::vector<double> all = atEnd[i];
                all.insert(all.end(), inMiddle[i].begin(), inMiddle[i].end());
                double &p95 = plain ? plainP95After5MB : p95After5MB;
                p95 = std::max(p95, bench::percentile(all, 0.95));
            }
        }
        editors.clear();
        char label[80];
        std::snprintf(label, sizeof label, "paste of %lld KB of lines:", (long long)(bytes / 1000));
        std::printf("%-44s editor %9.2f ms, section %9.2f ms, plain QTextEdit %9.2f ms\n", label, pasteFigures.prep,
                    pasteFigures.section, pasteFigures.plain);
        std::snprintf(label, sizeof label, "key at the end of %lld KB of lines:", (long long)(bytes / 1000));
        compare(label, end);
        std::snprintf(label, sizeof label, "key in the middle of %lld KB of lines:", (long long)(bytes / 1000));
        compare(label, middle);
        std::snprintf(label, sizeof label, "Enter in the middle of %lld KB of lines:", (long long)(bytes / 1000));
        compare(label, enter);
    }

    bench::verdict(allMet && whole, "every key within 1.5x a plain QTextEdit's, the note reported whole", "%s",
                   allMet ? "all within" : "some key slower (see above)");
    bench::verdict(p95After5MB <= 1.5 * plainP95After5MB,
                   "the keys after a 5 MB paste of lines within 1.5x a plain QTextEdit's (p95)",
                   "%.2f ms against %.2f ms", p95After5MB, plainP95After5MB);
    bench::verdict(linear, "a paste of one paragraph grows with its length, not its square", "%.0f ms for the largest",
                   pasteTimes.empty() ? 0.0 : pasteTimes.back().second);
    return 0;
}
