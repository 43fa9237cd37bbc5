// Backend answers: any body decodes as each model or fails with a decoding error, error bodies give
// one readable error, and a decoded model written back and read again is written the same.
#include "FuzzSupport.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAPI/URLSessionDecodableResponse.h"

using namespace murvane;

namespace {

QJsonValue encoded(const auto &value)
{
    if constexpr (requires { value.encode(); })
        return value.encode();
    else {
        QJsonArray array;
        for (const auto &element : value)
            array.append(element.encode());
        return array;
    }
}

// Decodes the body as T inside the success envelope; what decodes is written, read and written again.
template<typename T>
void roundTrip(const QByteArray &body)
{
    const auto decoded = decodeApiResult<T>(body);
    if (!decoded)
        return;
    const QJsonValue first = encoded(*decoded);
    const QByteArray envelope
            = QJsonDocument(QJsonObject{{QStringLiteral("data"), first}}).toJson(QJsonDocument::Compact);
    const auto again = decodeApiResult<T>(envelope);
    fuzz::check(again.has_value(), "a written model reads back", QString::fromUtf8(envelope));
    fuzz::check(encoded(*again) == first, "a model reads back as written", QString::fromUtf8(envelope));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    roundTrip<MurvaneToken>(body);
    roundTrip<UserCredentials>(body);
    roundTrip<Authorized::MurvaneUser>(body);
    roundTrip<Authorized::MurvaneRecording>(body);
    roundTrip<QList<Authorized::MurvaneRecording>>(body);
    roundTrip<Authorized::CalendarRes>(body);
    roundTrip<Authorized::OndeviceTranscript>(body);
    roundTrip<QList<Authorized::MurvaneAnalysis::Block>>(body);
    roundTrip<QList<Authorized::MurvaneAnalysis::Speaker>>(body);
    roundTrip<ServerError::ErrorObject>(body);

    // Error bodies: a server error envelope, a bare error object, a maintenance page or any text.
    const int status = size > 0 ? 400 + data[0] % 200 : 500;
    const CommonError error = ResponseHandling::parseErrorResponse(status, body);
    (void)error.what();
    (void)detail::htmlFailure(body);
    try {
        (void)decodeResponse<Authorized::MurvaneUser>(body);
    } catch (const CommonError &failure) {
        (void)failure.what();
    }
    return 0;
}
