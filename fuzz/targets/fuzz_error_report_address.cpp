// The error-report address as any text from the preferences: the client starts or stays off, never
// fails; an address it takes sends to an endpoint that has no user information, so the report key
// never travels in a URL, and to the host and scheme the address named.
#include "FuzzSupport.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString address = fuzz::text(data, size).trimmed();
    {
        // The real entry point: an address the client cannot use leaves it keeping nothing.
        errorreport::ErrorReportClient client;
        errorreport::Options options;
        options.dsn = address;
        client.start(std::move(options));
        fuzz::check(!client.isStarted() || !address.isEmpty(), "an empty address starts nothing");
    }
    const QUrl dsn(address, QUrl::StrictMode);
    if (address.isEmpty() || !dsn.isValid() || dsn.host().isEmpty()
        || (dsn.scheme() != QLatin1String("http") && dsn.scheme() != QLatin1String("https")))
        return 0;
    errorreport::HttpTransport transport(dsn);
    const QUrl endpoint = transport.endpoint();
    fuzz::check(endpoint.userInfo().isEmpty() && endpoint.userName().isEmpty() && endpoint.password().isEmpty(),
                "the endpoint carries no key", endpoint.toString());
    fuzz::check(endpoint.host() == dsn.host() && endpoint.scheme() == dsn.scheme(), "the endpoint is the address's host",
                endpoint.toString());
    return 0;
}
