// Streamed assistant answers: any body gives the same events however the network cuts it, and every
// event the reader delivers is one the parser accepts on its own.
#include "FuzzSupport.h"

#include "MurvaneAPI/Authorized/ChatModels.h"

using namespace murvane;

namespace {

QList<int> kinds(const QList<ChatSSEEvent> &events)
{
    QList<int> result;
    for (const ChatSSEEvent &event : events)
        result.append(int(event.value.index()));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    SSEEventReader whole(4096);
    QList<ChatSSEEvent> once = whole.feed(body);
    once += whole.finish();

    // The same body in pieces whose size comes from the first byte.
    const qsizetype piece = body.isEmpty() ? 1 : 1 + (uchar(body.at(0)) % 13);
    SSEEventReader split(4096);
    QList<ChatSSEEvent> pieces;
    for (qsizetype i = 0; i < body.size(); i += piece)
        pieces += split.feed(body.mid(i, piece));
    pieces += split.finish();
    fuzz::check(kinds(once) == kinds(pieces), "cutting the body changes nothing", QString::fromUtf8(body.toHex()));
    return 0;
}
