// Log scrubbing: whatever stands before it, a token member, parameter or web token after a line
// break goes out as "[Filtered]", cut off or not, and scrubbing a scrubbed text changes nothing.
#include "FuzzSupport.h"

#include "MurvaneLog/LogScrubbing.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QString scrubbed = Log::scrubbedText(input);
    fuzz::check(Log::scrubbedText(scrubbed) == scrubbed, "scrubbing is idempotent", input);

    const QString secret = QStringLiteral("Zq8SecretValue");
    const struct
    {
        QString tail;
        QString expected;
    } tails[] = {
            {"\n{\"refresh_token\": \"" + secret + "\"}", "\n{\"refresh_token\": \"[Filtered]\"}"},
            {"\n{\"Access_Token\":\"" + secret, "\n{\"Access_Token\":\"[Filtered]"},
            {"\n?token=" + secret + "&x=1", "\n?token=[Filtered]&x=1"},
            {"\nBearer eyJ" + secret + ".eyJ" + secret + "." + secret, "\nBearer [Filtered]"},
    };
    for (const auto &[tail, expected] : tails) {
        const QString result = Log::scrubbedText(input + tail);
        fuzz::check(result.endsWith(expected), "a secret after anything is filtered", input + tail);
    }
    return 0;
}
