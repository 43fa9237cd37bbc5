// Notes documents from the backend: any JSON is decoded or refused whole, and a decoded document
// written and read again is the same document.
#include "FuzzSupport.h"

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

using namespace murvane;
using namespace murvane::Authorized;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    MurvaneAnalysis document;
    try {
        document = json::decode<MurvaneAnalysis>(input);
    } catch (const json::DecodingError &) {
        return 0;
    }
    const QByteArray written = json::toBytes(document.encode());
    try {
        fuzz::check(json::decode<MurvaneAnalysis>(written) == document, "a written document reads back the same",
                    QString::fromUtf8(input));
    } catch (const json::DecodingError &error) {
        fuzz::check(false, "a written document decodes", QString::fromUtf8(error.what()));
    }
    return 0;
}
