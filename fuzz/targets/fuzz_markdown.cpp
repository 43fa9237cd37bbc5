// Inline Markdown of banners and chat bubbles: any well-formed text renders, runs stay inside the
// text, and only text that is not well-formed Unicode is refused.
#include "FuzzSupport.h"

#include "MurvaneExtensions/Markdown.h"

using namespace murvane;

namespace {
// A high surrogate counts only with a low one right after it: D83D DE00 passes, D83D alone or DE00
// D83D fails, and empty text passes.
bool isWellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

void render(const QString &source)
{
    const Markdown::ParseResult result = Markdown::parseInline(source);
    // Equality tests both directions: refusing good text fails as surely as accepting a lone
    // surrogate.
    fuzz::check(result.value.has_value() == isWellFormed(source), "refused only when not well-formed", result.error);
    if (!result.value)
        return;
    const QList<AttributedString::Run> &runs = result.value->runs();
    qsizetype covered = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // As covered holds the previous run's end, gaps and overlaps both fail: after a run ending
        // at 3, the next must start at 3.
        fuzz::check(runs[i].range.location == covered && runs[i].range.length > 0, "runs cover the text in order");
        fuzz::check(i == 0 || runs[i].attributes != runs[i - 1].attributes, "neighbouring runs differ");
        covered = runs[i].range.end();
    }
    fuzz::check(covered == result.value->string().size(), "runs cover the whole text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // FF never occurs in valid UTF-8, so this switch takes no such input from the other branch.
    if (size > 0 && data[0] == 0xFF)
        render(fuzz::utf16(data + 1, size - 1));
    else
        render(fuzz::text(data, size));
    return 0;
}
