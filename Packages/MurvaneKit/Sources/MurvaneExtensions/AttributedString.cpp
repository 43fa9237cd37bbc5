// Attributed text.
#include "MurvaneExtensions/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>

namespace murvane {

// Keeps a text together with a list of attribute runs whose positions count UTF-16 units. The runs
// are in order, cover the text without gaps or overlaps, and neighbours with equal attributes are
// joined; empty text has none. Appending, adding an attribute and taking a substring each preserve
// this, and truncation is built from the last and the first of them.
AttributedString::AttributedString(const QString &text, const QVariantMap &attributes) : m_text(text)
{
    if (!text.isEmpty())
        m_runs.append(Run{TextRange{0, text.size()}, attributes});
}

QVariantMap AttributedString::attributes(qsizetype position) const
{
    for (const Run &run : m_runs) {
        if (position >= run.range.location && position < run.range.end())
            return run.attributes;
    }
    // A position outside the text, including the one just past its end, has no attributes.
    return {};
}

void AttributedString::append(const AttributedString &other)
{
    // Both sides are already merged, so only a run meeting the last one can join it: appending
    // costs the runs appended, not the runs already there.
    const qsizetype offset = m_text.size();
    m_text += other.m_text;
    for (Run run : other.m_runs) {
        if (!m_runs.isEmpty() && m_runs.last().attributes == run.attributes) {
            m_runs.last().range.length += run.range.length;
            continue;
        }
        // Shifted by the length the text had before it grew, which is why the offset is taken
        // first.
        run.range.location += offset;
        m_runs.append(run);
    }
}

void AttributedString::append(const QString &text, const QVariantMap &attributes)
{
    append(AttributedString(text, attributes));
}

void AttributedString::splitAt(qsizetype position)
{
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        // Both comparisons are strict, so a position on a run's edge splits nothing and no empty
        // run arises. Splitting 0–10 at 4 gives 0–4 and 4–10.
        if (position > run.range.location && position < run.range.end()) {
            Run tail{TextRange{position, run.range.end() - position}, run.attributes};
            run.range.length = position - run.range.location;
            m_runs.insert(i + 1, tail);
            // At most one run contains the position, and the insertion may have invalidated the
            // reference to it.
            return;
        }
    }
}

void AttributedString::mergeRuns()
{
    for (qsizetype i = 1; i < m_runs.size();) {
        if (m_runs[i - 1].attributes == m_runs[i].attributes) {
            // The index stays put after a removal, so the grown run is compared with its next
            // neighbour too.
            m_runs[i - 1].range.length += m_runs[i].range.length;
            m_runs.removeAt(i);
        } else {
            ++i;
        }
    }
}

void AttributedString::addAttribute(const QString &key, const QVariant &value, TextRange range)
{
    if (range.length <= 0 || !range.fitsIn(m_text.size()))
        return;
    // After both splits each run lies wholly inside or outside the range: for 3–6 in a single run
    // 0–10, the runs are 0–3, 3–6 and 6–10.
    splitAt(range.location);
    splitAt(range.end());
    for (Run &run : m_runs) {
        if (run.range.location >= range.location && run.range.end() <= range.end())
            run.attributes.insert(key, value);
    }
    // The new value may make neighbours equal, and splits that changed nothing are undone here.
    mergeRuns();
}

AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    AttributedString result;
    if (!range.fitsIn(m_text.size()))
        return result;
    result.m_text = m_text.mid(range.location, range.length);
    for (const Run &run : m_runs) {
        // Intersects the run with the range, then counts from the range's start: run 5–12 in range
        // 8–18 becomes 0–4.
        const qsizetype start = std::max(run.range.location, range.location);
        const qsizetype end = std::min(run.range.end(), range.end());
        if (start < end)
            result.m_runs.append(Run{TextRange{start - range.location, end - start}, run.attributes});
    }
    return result;
}

AttributedString AttributedString::truncationEllipsis()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(13);
    return AttributedString(QStringLiteral(" ..."),
                            {{Key::font, font}, {Key::foregroundColor, QColor::fromRgbF(1, 1, 1, 0.55f)}});
}

AttributedString AttributedString::truncated(qsizetype length) const
{
    // A text never has more characters than UTF-16 units, so this skips the search for boundaries.
    if (length >= m_text.size())
        return *this;
    const QList<qsizetype> bounds = Graphemes::boundaries(m_text);
    const qsizetype characters = std::min<qsizetype>(std::max<qsizetype>(length, 0), bounds.size() - 1);
    qsizetype cut = bounds[characters];
    // Walks back to the last whitespace so that no word is cut: "Hello brave world" at 8 becomes
    // "Hello ...". Without whitespace the cut stays at the requested character. The ellipsis isn't
    // counted in the length.
    for (qsizetype i = characters; i > 0; --i) {
        const QStringView character = QStringView(m_text).mid(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (Graphemes::isWhitespace(character)) {
            cut = bounds[i - 1];
            break;
        }
    }
    cut = std::min(cut, m_text.size());
    AttributedString result = attributedSubstring(TextRange{0, cut});
    if (cut < m_text.size())
        result.append(truncationEllipsis());
    return result;
}

} // namespace murvane
