// Error-report sink.
#include "MurvaneLog/LogSentry.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogLock.h"
#include "MurvaneLog/LogScrubbing.h"
#include "MurvaneLog/LogSinkState.h"
#include "MurvaneLog/SentryRateLimiter.h"

#include <QFile>

#include <cmath>

namespace murvane::Log {

namespace {
// Turns log events into error reports or breadcrumbs and hands them to the shared client. setUp()
// works under sinksLock(), starts the client with its hooks and then raises the ready flag; until
// that happens submitToSentry() and the setters return without effect. An event marked
// submitToServer goes through captureReport(), any other through addBreadcrumb(). beforeSend() and
// beforeBreadcrumb() then drop unwanted reports and scrub what is left. Attachments travel beside
// the report, so reportAttachment() scrubs them before the hand-over. The product domain held here
// is written by setUp() and read by beforeSend().
QString &sentryProductDomain()
{
    // Allocated once and not deleted, so a hook that runs while the process tears down its statics
    // still finds the string.
    static QString *domain = new QString(QStringLiteral("murvane.ai"));
    return *domain;
}

// Both list the levels in the same order; the client's fatal level is never used.
errorreport::Level reportLevel(Level level)
{
    // The cast below maps by number, so the build stops if either end of the two lists drifts
    // apart.
    static_assert(int(Level::error) == int(errorreport::Level::error)
                  && int(Level::debug) == int(errorreport::Level::debug));
    return static_cast<errorreport::Level>(static_cast<int>(level));
}

QString breadcrumbTypeForLevel(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("debug");
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("default");
    case Level::error: return QStringLiteral("error");
    }
    return QStringLiteral("default");
}

// Attachments whose bytes are text (a response body, a script) can hold tokens like any other text.
bool isTextContent(Attachment::ContentType type)
{
    switch (type) {
    case Attachment::ContentType::appleScript:
    case Attachment::ContentType::json:
    case Attachment::ContentType::svg:
    case Attachment::ContentType::xml: return true;
    case Attachment::ContentType::arbitraryData:
    case Attachment::ContentType::png: return false;
    }
    return false;
}

// The patterns are ASCII: scrubbing the Latin-1 view changes only what they match and keeps every
// other byte as it was, valid UTF-8 or not.
QByteArray scrubbedTextBytes(const QByteArray &bytes)
{
    const QString text = QString::fromLatin1(bytes);
    const QString scrubbed = scrubbedText(text);
    // Unchanged bytes are returned as they came, sharing their buffer. Otherwise the way back is
    // lossless: each byte became one Latin-1 character, and the replacement text is ASCII.
    return scrubbed == text ? bytes : scrubbed.toLatin1();
}

// Drops the entries that reports and breadcrumbs carry elsewhere: the reason as message, the
// domain as tag or category, the time as timestamp. "Code location" stays, whereas systemLogText()
// removes it too.
Metadata withoutStandardKeys(const Metadata &metadata)
{
    if (metadata.isEmpty())
        return metadata;
    Metadata rest = metadata;
    for (const char *key : {"Reason", "Domain", "Time"})
        rest.remove(QLatin1String(key));
    return rest;
}

void captureReport(const Event &event, const MurvaneError *error)
{
    // Applies only when an error came with the event; a report without one is sent whatever its
    // text says.
    if (error && isIgnorableNetworkError(*error))
        return;
    errorreport::Event report;
    report.level = reportLevel(event.level);
    report.message = errorreport::Message{event.message.redactedText()};
    report.timestamp = event.timestamp;
    report.tags = QMap<QString, QString>{{QStringLiteral("domain"), rawValue(event.domain)}};
    // Left unset when the event has none, which lets applyAppHangFingerprint() supply one for a
    // hang.
    if (!event.fingerprint.isEmpty())
        report.fingerprint = event.fingerprint;
    report.extra = withoutStandardKeys(event.metadata).serializedDictionary();
    QList<errorreport::Attachment> attachments;
    for (const AttachmentPtr &attachment : event.attachments) {
        if (!attachment)
            continue;
        // An attachment that cannot be read is left out, and the report still goes with the
        // remaining ones.
        if (auto sent = reportAttachment(*attachment))
            attachments.append(std::move(*sent));
    }
    errorreport::ErrorReportClient::shared().capture(std::move(report), attachments);
}

void addBreadcrumb(const Event &event)
{
    errorreport::Breadcrumb breadcrumb;
    breadcrumb.level = reportLevel(event.level);
    breadcrumb.category = rawValue(event.domain);
    breadcrumb.message = event.message.redactedText();
    breadcrumb.timestamp = event.timestamp;
    // An event type names its own breadcrumb type; the level decides only for events without one.
    breadcrumb.type = event.type ? event.type->breadcrumbType() : breadcrumbTypeForLevel(event.level);
    Metadata data = withoutStandardKeys(event.metadata);
    if (event.type)
        data.merge(event.type->metadata(), Metadata::PreferredSource::original);
    breadcrumb.data = data.serializedDictionary();
    errorreport::ErrorReportClient::shared().addBreadcrumb(std::move(breadcrumb));
}
} // namespace

SentryConfiguration::SentryConfiguration(QString dsn, QString release, User user, double tracesSamplingRate,
                                         std::function<double()> tracesSampler)
    : dsn(std::move(dsn))
    , releaseName(std::move(release))
    , user(std::move(user))
    , tracesSampler(std::move(tracesSampler))
{
    // The parameter has the same name and is already moved from, so the check must read the member
    // through `this`.
    if (this->dsn.isEmpty())
        throw Error("The Sentry engine needs a DSN value");
    if (releaseName.isEmpty())
        throw Error("The Sentry engine needs a hardcoded version string");
    // The test for NaN has to come first: std::clamp compares, every comparison with NaN is false,
    // and NaN would pass through. For the rest, 1.7 becomes 1.0 and -0.2 becomes 0.0.
    this->tracesSamplingRate = std::isnan(tracesSamplingRate) ? 1.0 : std::clamp(tracesSamplingRate, 0.0, 1.0);
}

void setUp(const SentryConfiguration &sentry)
{
    sinksLock().withLock([&sentry] {
        // Checked under the lock, so of two threads calling at once one configures and the other
        // throws.
        if (detail::g_errorReportReady.load(std::memory_order_acquire))
            throw Error("The sentry reporting engine is already configured",
                        {.helpAnchor = Message("The sentry reporting engine can only be configured once")});
        const SentryConfiguration configuration = sentry;
        // Set before the client starts, because beforeSend() compares hosts with it as soon as
        // reports flow.
        sentryProductDomain() = configuration.productDomain;
        errorreport::Options options;
        options.dsn = configuration.dsn;
        options.releaseName = configuration.releaseName;
        options.maxBreadcrumbs = 100;
        options.enableNetworkBreadcrumbs = true;
        options.enableNetworkTracking = false;
        // A sampler takes precedence: when one is given, the fixed rate is not passed on at all.
        // The lambda keeps its own copy of the sampler, so the configuration may go away after
        // this call.
        if (configuration.tracesSampler) {
            options.tracesSampler = [sampler = configuration.tracesSampler] { return sampler(); };
        } else {
            options.tracesSampleRate = configuration.tracesSamplingRate;
        }
        options.enableAppHangTracking = true;
        options.appHangTimeoutInterval = 6.0;
        options.enableAsyncStacktraces = true;
        options.beforeSend = &beforeSend;
        options.beforeBreadcrumb = &beforeBreadcrumb;
        errorreport::ErrorReportClient::shared().start(std::move(options));
        // Raised only after start() has returned: a thread that reads true also sees the finished
        // start, and if start() throws the flag stays false, so setUp() can be tried again.
        detail::g_errorReportReady.store(true, std::memory_order_release);
        // Has to follow the flag, since setUser() returns early while reporting is not ready. It
        // reads just the atomic flag and does not take sinksLock() again.
        setUser(configuration.user);
    });
}

bool isErrorReportingSetUp()
{
    return detail::g_errorReportReady.load(std::memory_order_acquire);
}

void submitToSentry(const Event &event, const MurvaneError *error)
{
    if (!detail::g_errorReportReady.load(std::memory_order_acquire))
        return;
    if (event.submitToServer)
        captureReport(event, error);
    else
        addBreadcrumb(event);
}

// Walks the chain from the error down and stops at the first match. A MurvaneError wrapping a URL
// error with code -1009 gives true: the wrapper is skipped, the next element matches. Of a
// platform error with several children the chain follows only the first.
bool isIgnorableNetworkError(const std::exception &error)
{
    static const QSet<qint64> ignorable{-1005, -1009, -1001, -1003, -1004, -1200};
    // The chain holds shared pointers; the first element only borrows `error`.
    for (const ErrorPtr &element : LazyMurvaneErrorChain(ErrorPtr(ErrorPtr(), &error))) {
        // Skipped before the conversion, which would build the user information and metadata of
        // each wrapper just to read a domain and a code.
        if (dynamic_cast<const MurvaneError *>(element.get()))
            continue;
        const PlatformError platform = asPlatformError(*element);
        if (platform.domain() == PlatformError::urlErrorDomain && ignorable.contains(platform.code()))
            return true;
    }
    return false;
}

void setUser(const SentryConfiguration::User &user)
{
    if (!isErrorReportingSetUp())
        return;
    errorreport::ErrorReportClient::shared().setUser(
            errorreport::User{user.userId, user.username, user.additionalData});
}

// Takes the value first and the key second, the reverse of the client's order; both are strings,
// so the compiler does not notice a swap.
void setTag(const QString &value, const QString &key)
{
    if (isErrorReportingSetUp())
        errorreport::ErrorReportClient::shared().setTag(key, value);
}

void setContext(const QVariantMap &context, const QString &key)
{
    if (isErrorReportingSetUp())
        errorreport::ErrorReportClient::shared().setContext(key, context);
}

void pauseAppHangTracking()
{
    if (isErrorReportingSetUp())
        errorreport::ErrorReportClient::shared().pauseAppHangTracking();
}

void resumeAppHangTracking()
{
    if (isErrorReportingSetUp())
        errorreport::ErrorReportClient::shared().resumeAppHangTracking();
}

// Returning nothing drops the report. The two checks come first so that a dropped event costs no
// further work, and scrubbing comes last so that it sees the event in its final form, fingerprint
// included.
std::optional<errorreport::Event> beforeSend(errorreport::Event event)
{
    if (SentryRateLimiter::shouldDropShared(event))
        return std::nullopt;
    if (isForeignHTTPClientError(event, sentryProductDomain()))
        return std::nullopt;
    applyAppHangFingerprint(event);
    scrubEvent(event);
    return event;
}

std::optional<errorreport::Breadcrumb> beforeBreadcrumb(errorreport::Breadcrumb breadcrumb)
{
    scrubBreadcrumb(breadcrumb);
    return breadcrumb;
}

// Looks at the first exception only. In doubt the answer is false and the report is kept: another
// mechanism, no URL, or a URL that does not parse or has no host.
bool isForeignHTTPClientError(const errorreport::Event &event, const QString &productDomain)
{
    if (event.exceptions.isEmpty())
        return false;
    const auto &mechanism = event.exceptions.first().mechanism;
    if (!mechanism || mechanism->type != QLatin1String("HTTPClientError"))
        return false;
    std::optional<QString> urlText;
    // The request's own URL is preferred; the "url" tag serves only when the request has none.
    if (event.request && event.request->url)
        urlText = event.request->url;
    else if (event.tags && event.tags->contains(QStringLiteral("url")))
        urlText = event.tags->value(QStringLiteral("url"));
    if (!urlText)
        return false;
    const QUrl url(*urlText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    const QString domain = productDomain.toLower();
    // The dot keeps lookalikes out: for the domain "example.com", "api.example.com" ends with
    // ".example.com" and is our own, while "notexample.com" does not and is foreign.
    return host != domain && !host.endsWith(u'.' + domain);
}

// Groups hangs by the function of ours that was running. With the frames main, loadDocument and a
// libQt6 frame, the walk from the end skips the toolkit frame and sets {"app-hang",
// "loadDocument"}. If no frame qualifies, the event keeps its default grouping.
void applyAppHangFingerprint(errorreport::Event &event)
{
    if (event.exceptions.isEmpty())
        return;
    const auto &first = event.exceptions.first();
    if (!first.mechanism || first.mechanism->type != QLatin1String("AppHang"))
        return;
    // A fingerprint chosen by the caller wins; an empty list counts as none.
    if (event.fingerprint && !event.fingerprint->isEmpty())
        return;
    // Points into the event, so its threads and exceptions must stay untouched until the search is
    // over.
    const errorreport::Stacktrace *stacktrace = nullptr;
    for (const auto &thread : event.threads) {
        if (thread.isMain) {
            if (thread.stacktrace)
                stacktrace = &*thread.stacktrace;
            // The search ends at the main thread even if it has no stack trace; the trace of the
            // exception is then used instead.
            break;
        }
    }
    if (!stacktrace && first.stacktrace)
        stacktrace = &*first.stacktrace;
    if (!stacktrace)
        return;
    // The toolkit, the C and C++ runtimes, the loader, the system libraries and our error-report
    // client.
    static const char *const systemPackages[] = {
            "libQt6", "libc.so", "libstdc++", "libglib", "ld-linux", "libsystemd", "MurvanePlatform",
    };
    static const char *const entryFunctions[] = {"main", "start"};
    static const char *const systemPrefixes[] = {"__", "start", "main"};
    for (auto frame = stacktrace->frames.crbegin(); frame != stacktrace->frames.crend(); ++frame) {
        // Without a package a frame cannot be told from a system one, so it is passed over.
        if (!frame->package)
            continue;
        // A substring test, because a package may be a full path with a version suffix: "libc.so"
        // matches a path ending in "libc.so.6".
        if (std::any_of(std::begin(systemPackages), std::end(systemPackages),
                        [&](const char *name) { return frame->package->contains(QLatin1String(name)); }))
            continue;
        if (!frame->function || frame->function->isEmpty())
            continue;
        const QString &function = *frame->function;
        if (std::any_of(std::begin(entryFunctions), std::end(entryFunctions),
                        [&](const char *name) { return function == QLatin1String(name); }))
            continue;
        if (std::any_of(std::begin(systemPrefixes), std::end(systemPrefixes),
                        [&](const char *prefix) { return function.startsWith(QLatin1String(prefix)); }))
            continue;
        event.fingerprint = QStringList{QStringLiteral("app-hang"), function};
        return;
    }
}

std::optional<errorreport::Attachment> reportAttachment(const Attachment &attachment)
{
    errorreport::Attachment result;
    result.filename = attachment.name();
    result.contentType = rawValue(attachment.contentType());
    const bool isText = isTextContent(attachment.contentType());
    if (const auto *data = std::get_if<Attachment::Data>(&attachment.source())) {
        result.bytes = isText ? scrubbedTextBytes(data->bytes) : data->bytes;
    } else if (const auto *file = std::get_if<Attachment::File>(&attachment.source())) {
        if (!isText) {
            // Binary files go by path and are left for the client to read, so the file has to
            // exist until then.
            result.path = file->url.toLocalFile();
            return result;
        }
        // The client would read the file after the scrubbing hooks: a text file is read here instead.
        QFile source(file->url.toLocalFile());
        if (!source.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Reads at most the attachment limit, so a longer text file is cut there. Bytes already in
        // memory are not shortened here.
        result.bytes = scrubbedTextBytes(source.read(errorreport::maxAttachmentBytes));
    }
    return result;
}

namespace testing {
void resetErrorReporting()
{
    // Lowers the flag only: the client is not stopped and the product domain stays until the next
    // setUp() replaces it.
    sinksLock().withLock([] { detail::g_errorReportReady.store(false, std::memory_order_release); });
}
} // namespace testing

} // namespace murvane::Log
