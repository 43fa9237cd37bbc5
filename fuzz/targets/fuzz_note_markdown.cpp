// Note Markdown: reading any text, and writing tokens back. Saving a note twice must not change it
// further, and spans written from plain texts read back as the same spans.
#include "FuzzSupport.h"

#include "MurvaneCore/NoteMarkdownTokenizer.h"

using namespace murvane;
namespace T = murvane::NoteMarkdownTokenizer;

namespace {

// Span texts of a round trip: no marker characters, brackets or parentheses, which the dialect
// cannot escape.
QString safeText(const uint8_t *&data, const uint8_t *end)
{
    static const char alphabet[] = "abcXYZ 019.,:/-_";
    QString text;
    while (data < end && *data % 8 != 0 && text.size() < 6)
        text += QLatin1Char(alphabet[*data++ % (sizeof alphabet - 1)]);
    if (data < end)
        ++data;
    return text.isEmpty() ? QStringLiteral("t") : text;
}

QList<NoteInlineSpan> spansFrom(const uint8_t *data, size_t size)
{
    const uint8_t *end = data + size;
    QList<NoteInlineSpan> spans;
    while (data < end && spans.size() < 16) {
        const uint8_t flags = *data++;
        NoteInlineSpan span{safeText(data, end), bool(flags & 1), bool(flags & 2), bool(flags & 4), std::nullopt};
        if (flags & 8) {
            span.link = safeText(data, end) + QStringLiteral("://");
            if (*span.link == span.text)
                span.link = *span.link + QLatin1Char('x');
        }
        // Neighbours of the same style without links read back as one span.
        if (!spans.isEmpty() && !span.link && !spans.last().link && spans.last().bold == span.bold
            && spans.last().italic == span.italic && spans.last().strike == span.strike) {
            spans.last().text += span.text;
            continue;
        }
        spans.append(span);
    }
    return spans;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QList<NoteToken> tokens = T::tokenize(input);
    fuzz::check(tokens.size() == input.count(QLatin1Char('\n')) + 1, "one token per line");
    for (const NoteToken &token : tokens) {
        for (const NoteInlineSpan &span : token.spans)
            fuzz::check(!span.text.isEmpty(), "no empty span");
    }
    // The first save may normalise the text; every later save keeps it as it is.
    const QString once = T::markdown(tokens);
    const QString twice = T::markdown(T::tokenize(once));
    const QString thrice = T::markdown(T::tokenize(twice));
    fuzz::check(thrice == twice, "saving a note again changes nothing", once + QStringLiteral("\n---\n") + twice);

    const QList<NoteInlineSpan> spans = spansFrom(data, size);
    const QString written = T::markdown({NoteToken::line(spans)});
    fuzz::check(T::spans(written) == spans, "written spans read back the same", written);

    if (const auto toggled = T::toggleCheckbox(qsizetype(size % 7), input))
        fuzz::check(T::toggleCheckbox(qsizetype(size % 7), *toggled) == input, "ticking twice gives the text back");
    return 0;
}
