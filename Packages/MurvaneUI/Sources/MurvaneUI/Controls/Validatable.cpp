// The validator that refuses empty text.
#include "MurvaneUI/Controls/Validatable.h"

namespace murvane {

// Refuses text that is blank once trimmed and builds the error from the caller's own wording, with
// a fixed message when there is none.
std::optional<Log::Message> nonEmptyMessage(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return Log::Message(*text);
}

std::function<ValidationOutcome(const QString &)> nonEmptyValidator(std::function<QString()> onError)
{
    return [onError = std::move(onError)](const QString &value) -> ValidationOutcome {
        if (!value.trimmed().isEmpty())
            return {};
        // The callback runs only for refused text. An unset callback and an empty result both end
        // in the fallback.
        const Log::Message message = nonEmptyMessage(onError ? onError() : QString()).value_or(Log::Message("Unknown error"));
        return tl::unexpected(AnyError(CommonError(message, {}, Log::SourceCodeLocation{
                .path = "MurvaneUI/Validatable", .function = "nonEmptyValidator(onError:)", .line = 32, .column = 40})));
    };
}

} // namespace murvane
