// Image inputs from outside: inline SVG data addresses, downloaded image bytes and stored file
// providers. Data addresses decode whole or not at all and their bytes survive a Base64 round trip;
// decoding any bytes stays within the pixel bound; a stored provider that decodes is written the same.
#include "FuzzSupport.h"

#include "MurvaneUI/Images/FileImageProviders.h"
#include "MurvaneUI/Images/ImageLoadingPipeline.h"
#include "MurvaneUI/Images/ImageProcessors.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    // The input as the rest of a data address.
    const QUrl address(QStringLiteral("data:image/svg+xml") + QString::fromLatin1(input.toPercentEncoding(";,=/+:")));
    std::optional<QByteArray> received;
    try {
        loadSVGData(address, [&](const QByteArray &bytes, const UrlResponse &) { received = bytes; });
    } catch (const CommonError &) {
        fuzz::check(!received, "a refused address hands nothing over");
    }
    if (received) {
        fuzz::check(!received->isEmpty(), "an accepted address has bytes");
        std::optional<QByteArray> again;
        loadSVGData(QUrl(QStringLiteral("data:image/svg+xml;charset=utf-8;base64,") + QString::fromLatin1(received->toBase64())),
                    [&](const QByteArray &bytes, const UrlResponse &) { again = bytes; });
        fuzz::check(again == received, "the bytes survive a Base64 data address");
    }

    // The input as a downloaded image, with small bounds.
    ImageLoadingPipeline::Options options;
    options.maxSourcePixels = 1000 * 1000;
    options.decodeAllocationLimitMB = 16;
    const auto image = ImageLoadingPipeline::decode(input, QString(), QSizeF(64, 64), options);
    if (image) {
        fuzz::check(!image->isNull(), "a decoded image has pixels");
        fuzz::check(qint64(image->width()) * image->height() <= 64ll * 1024 * 1024, "decoded images stay within the bound");
    }

    // The input as a stored file icon provider.
    if (const auto provider = FileIconImageProvider::fromData(input)) {
        const auto again = FileIconImageProvider::fromData(provider->encodedData());
        fuzz::check(again && again->encodedData() == provider->encodedData(), "a stored provider is written the same");
    }
    return 0;
}
