// Backend answers: any body decodes as each model or fails with a decoding error, error bodies give
// one readable error, a decoded model written back and read again is written the same, the scan
// that shares a long list out between threads finds exactly the entries the parser finds, and a
// list entry read straight from its text is what the parser and the decoder read.
#include "ApiRoundTrip.h"
#include "FuzzSupport.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAPI/URLSessionDecodableResponse.h"

using namespace murvane;

namespace {

// The entries the scan locates parse, whole, in two stretches or one by one, exactly when the body
// parses as one document, and then as the same values as that document's "data" list.
void locatedEntriesMatchTheDocument(const QByteArray &body)
{
    const std::optional<detail::ListEntries> entries = detail::locateDataList(body);
    if (!entries)
        return;
    const auto count = qsizetype(entries->starts.size());
    fuzz::check(count > 0 && entries->ends.size() == entries->starts.size(), "a located list has entries",
                QString::fromUtf8(body));
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
    const bool parses = error.error == QJsonParseError::NoError && whole.isObject();
    const std::optional<QJsonArray> shared = detail::parseListEntries(body, *entries, 0, count);
    fuzz::check(shared.has_value() == parses, "the located entries parse exactly when the body does",
                QString::fromUtf8(body));
    QJsonArray oneByOne;
    bool eachParses = true;
    for (qsizetype i = 0; i < count && eachParses; ++i) {
        const std::optional<QJsonValue> entry = detail::parseListEntry(body, *entries, i);
        eachParses = entry.has_value();
        if (entry)
            oneByOne.append(*entry);
    }
    fuzz::check(eachParses == parses, "every located entry parses on its own exactly when the body does",
                QString::fromUtf8(body));
    if (eachParses && parses)
        fuzz::check(oneByOne == whole.object().value(QStringLiteral("data")).toArray(),
                    "the entries parsed one by one are the document's list", QString::fromUtf8(body));
    if (!shared || !parses)
        return;
    const QJsonArray data = whole.object().value(QStringLiteral("data")).toArray();
    fuzz::check(data == *shared, "the located entries are the document's list", QString::fromUtf8(body));
    const qsizetype middle = count / 2;
    if (middle > 0) {
        const std::optional<QJsonArray> front = detail::parseListEntries(body, *entries, 0, middle);
        const std::optional<QJsonArray> back = detail::parseListEntries(body, *entries, middle, count);
        QJsonArray joined = front.value_or(QJsonArray());
        for (const QJsonValue &value : back.value_or(QJsonArray()))
            joined.append(value);
        fuzz::check(front && back && joined == data, "two stretches together are the document's list",
                    QString::fromUtf8(body));
    }
}

// A recording list entry read from its text: only from text the parser reads as an object, and as
// the value the decoder gives for it.
void plainPreviewIsTheDecodedOne(const QByteArray &body)
{
    const std::optional<Authorized::RecordingPreview> read = Authorized::RecordingPreview::decodeText(body);
    if (!read)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    fuzz::check(error.error == QJsonParseError::NoError && document.isObject(),
                "an entry read from its text parses as an object", QString::fromUtf8(body));
    try {
        const auto decoded = json::Decoder(document.object()).decode<Authorized::RecordingPreview>();
        fuzz::check(decoded == *read, "an entry read from its text is the decoded entry", QString::fromUtf8(body));
    } catch (const json::DecodingError &failure) {
        fuzz::check(false, "an entry read from its text decodes",
                    QString::fromUtf8(body) + u' ' + failure.description());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    fuzz::roundTripModel<MurvaneToken>(body);
    fuzz::roundTripModel<UserCredentials>(body);
    fuzz::roundTripModel<Authorized::MurvaneUser>(body);
    fuzz::roundTripModel<Authorized::MurvaneRecording>(body);
    fuzz::roundTripModel<QList<Authorized::MurvaneRecording>>(body);
    fuzz::roundTripModel<Authorized::CalendarRes>(body);
    fuzz::roundTripModel<Authorized::OndeviceTranscript>(body);
    fuzz::roundTripModel<QList<Authorized::MurvaneAnalysis::Block>>(body);
    fuzz::roundTripModel<QList<Authorized::MurvaneAnalysis::Speaker>>(body);
    fuzz::roundTripModel<ServerError::ErrorObject>(body);
    locatedEntriesMatchTheDocument(body);
    plainPreviewIsTheDecodedOne(body);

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
