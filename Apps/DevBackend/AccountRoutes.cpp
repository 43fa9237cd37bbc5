// Account and connectors: sign-in, the token refresh, the account and its settings, the
// integration sign-in pages, the connectors and Slack.
#include "DevBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cstdio>

namespace murvane::dev {

namespace accountroutes {

// The account is a copy of the first stored "user" document, so a handler that changes it has to
// put it back in the store. With no such document value(0) gives an empty object, and fields read
// from it are undefined.
QJsonObject user(DevBackend &backend)
{
    return backend.store().documents(QStringLiteral("user")).value(0);
}

// Shared reply of the sign-in and refresh handlers. Both tokens are read at the moment of the
// call, so a handler that issues a new access token must set it first, or the client gets the old
// one.
test::HttpReply credentials(DevBackend &backend)
{
    // One reading of the clock serves both expirations, so they lie exactly 45 days apart.
    const QDateTime now = backend.now();
    return dataReply(QJsonObject{
            {QStringLiteral("accessToken"),
             QJsonObject{{QStringLiteral("token"), backend.accessToken()},
                         {QStringLiteral("expiration"), isoDate(now.addDays(45))}}},
            {QStringLiteral("refreshToken"),
             QJsonObject{{QStringLiteral("token"), backend.refreshToken()},
                         {QStringLiteral("expiration"), isoDate(now.addDays(90))}}},
            {QStringLiteral("user"), user(backend)}});
}

test::HttpReply redirect(const QUrl &to, const QByteArray &text)
{
    test::HttpReply reply;
    reply.status = 302;
    // A header takes bytes, so the URL goes out fully percent-encoded: spaces and non-ASCII
    // letters in a query cannot break the Location line.
    reply.headers.append(qMakePair(QByteArrayLiteral("Location"), to.toString(QUrl::FullyEncoded).toUtf8()));
    reply.headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")));
    reply.body = text;
    return reply;
}

// Reads the connectors from the store anew, so the handlers call it after their own put or remove.
// Without any connector the reply holds an empty list, not a missing field.
QJsonObject connectorsAnswer(DevBackend &backend)
{
    QJsonArray connectors;
    for (const QJsonObject &connector : backend.store().documents(QStringLiteral("connector")))
        connectors.append(connector);
    return {{QStringLiteral("connectors"), connectors}};
}

// The last characters of a key, as the backend shows a stored key; the key itself is not kept.
QString keyHint(const QString &key)
{
    // Four characters or fewer would be shown whole by the hint, so they give the ellipsis alone:
    // "abcd" becomes "…", while "abcdef" becomes "…cdef".
    return key.size() <= 4 ? QStringLiteral("…") : QStringLiteral("…") + key.right(4);
}

// The connector a provider of the settings' "disconnect" and token fields is kept under.
QString connectorProviderOf(const QString &integration)
{
    // Matched by prefix, so "google_docs" and "google_calendar" both give "google". A name with
    // neither prefix, such as "slack", is its own provider and comes back unchanged.
    if (integration.startsWith(u"google"))
        return QStringLiteral("google");
    if (integration.startsWith(u"atlassian"))
        return QStringLiteral("atlassian");
    return integration;
}

// Works on two levels: the account is changed in memory and the caller must store it, while
// calendars and connectors are written to the store at once. For that reason the caller makes its
// checks, such as the e-mail code, before this runs.
void applyProfileUpdate(DevBackend &backend, QJsonObject &account, const QJsonObject &update)
{
    // Qt hands out nested JSON objects as copies. Changes to settings and profile reach the
    // account only through the two inserts at the end of this function.
    QJsonObject settings = account.value(QStringLiteral("settings")).toObject();
    QJsonObject profile = account.value(QStringLiteral("profile")).toObject();
    auto copy = [&](const QString &from, QJsonObject &into, const QString &to) {
        // Only fields present in the request are copied. Without this test an absent field would
        // read as undefined, and inserting undefined into a QJsonObject removes the key, so a
        // partial update would erase stored values. An explicit null is copied as null.
        if (update.contains(from))
            into.insert(to, update.value(from));
    };
    copy(QStringLiteral("name"), account, QStringLiteral("name"));
    copy(QStringLiteral("occupation"), profile, QStringLiteral("occupation"));
    // Some request fields are stored under another name: this one as "summaryLength", and
    // "changeTranslationLanguage" below as "translationLanguage". Code that reads the settings has
    // to use the stored name.
    copy(QStringLiteral("recordingSummaryLength"), settings, QStringLiteral("summaryLength"));
    copy(QStringLiteral("audioRecordingRetention"), settings, QStringLiteral("audioRecordingRetention"));
    copy(QStringLiteral("changeTranslationLanguage"), settings, QStringLiteral("translationLanguage"));
    copy(QStringLiteral("transcriptionEngine"), settings, QStringLiteral("transcriptionEngine"));
    copy(QStringLiteral("summaryEmail"), settings, QStringLiteral("summaryEmail"));
    copy(QStringLiteral("participantsEmail"), settings, QStringLiteral("participantsEmail"));
    copy(QStringLiteral("recapsEnabled"), settings, QStringLiteral("recapsEnabled"));
    // Calendars switched on and off: the user's list and the calendar's own flag.
    QJsonArray disabled = settings.value(QStringLiteral("disabledCalendars")).toArray();
    // Rebuilds the list without the id and appends it again only when switching off, so switching
    // off twice leaves one entry. With ["a","b"], disabling "a" gives ["b","a"], and enabling "a"
    // then gives ["b"].
    auto setCalendar = [&](const QString &id, bool enabled) {
        QJsonArray kept;
        for (const QJsonValue &value : disabled) {
            if (value.toString() != id)
                kept.append(value);
        }
        if (!enabled)
            kept.append(id);
        // The list is captured by reference, so when one request both disables and enables, the
        // second call builds on the result of the first.
        disabled = kept;
        // The calendar's own flag follows the list. An id without a calendar document changes the
        // list only; no calendar is created for it.
        if (std::optional<QJsonObject> calendar = backend.store().document(QStringLiteral("calendar"), id)) {
            calendar->insert(QStringLiteral("isEnabled"), enabled);
            backend.store().putDocument(QStringLiteral("calendar"), id, *calendar);
        }
    };
    // Disable runs before enable, so a request naming the same calendar in both fields leaves it
    // enabled.
    if (update.contains(QStringLiteral("disableCalendarId")))
        setCalendar(update.value(QStringLiteral("disableCalendarId")).toString(), false);
    if (update.contains(QStringLiteral("enableCalendarId")))
        setCalendar(update.value(QStringLiteral("enableCalendarId")).toString(), true);
    // Written even when no calendar was named, so the settings have a "disabledCalendars" list
    // after every update, empty if need be.
    settings.insert(QStringLiteral("disabledCalendars"), disabled);
    // The banner dismissed: gone from the account.
    if (update.contains(QStringLiteral("discardBanner"))
        && account.value(QStringLiteral("announcement")).toObject().value(QStringLiteral("id")).toString()
                   == update.value(QStringLiteral("discardBanner")).toString())
        account.remove(QStringLiteral("announcement"));
    // Runs before the model keys below, so a request that disconnects "openai" and also brings a
    // new key for it ends with the new connector in place.
    if (update.contains(QStringLiteral("disconnectIntegration"))) {
        // The integration is reduced to its provider first: disconnecting "google_docs" removes
        // the whole google connector with its other features. Dropping a single feature is what
        // the DELETE route's "feature" query does.
        const QString provider = connectorProviderOf(update.value(QStringLiteral("disconnectIntegration")).toString());
        for (const QJsonObject &connector : backend.store().documents(QStringLiteral("connector"))) {
            if (connector.value(QStringLiteral("provider")).toString() == provider)
                backend.store().removeDocument(QStringLiteral("connector"), connector.value(QStringLiteral("id")).toString());
        }
    }
    // Model keys: a connector with the key's hint. The key is never stored or logged.
    for (const QString &provider : {QStringLiteral("openai"), QStringLiteral("gemini"), QStringLiteral("claude"),
                                    QStringLiteral("perplexity"), QStringLiteral("elevenlabs"), QStringLiteral("mistral")}) {
        // The field is the provider's name plus "Token", for example "openaiToken". Absent, null,
        // non-string and empty values all read as an empty string and are skipped, so an empty key
        // never removes a connector; that takes "disconnectIntegration".
        const QString key = update.value(provider + QStringLiteral("Token")).toString();
        if (key.isEmpty())
            continue;
        // The id depends on the provider alone, so a second key for the same provider goes to the
        // same document instead of adding another connector.
        const QString id = QStringLiteral("conn-") + provider;
        // The document is built from nothing on each save: the settings start empty again and the
        // feature is back to enabled, whatever an earlier connector under this id had.
        backend.store().putDocument(
                QStringLiteral("connector"), id,
                {{QStringLiteral("id"), id},
                 {QStringLiteral("provider"), provider},
                 {QStringLiteral("kind"), QStringLiteral("api_key")},
                 {QStringLiteral("owner"), account.value(QStringLiteral("id"))},
                 {QStringLiteral("status"), QStringLiteral("active")},
                 {QStringLiteral("connectedAt"), isoDate(backend.now())},
                 {QStringLiteral("keyHint"), keyHint(key)},
                 {QStringLiteral("features"),
                  QJsonObject{{provider,
                               QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("status"), QStringLiteral("ok")}}}}},
                 {QStringLiteral("settings"), QJsonObject()}});
    }
    // Puts the two changed copies back into the account; without this the copied fields and the
    // calendar list would be lost.
    account.insert(QStringLiteral("settings"), settings);
    account.insert(QStringLiteral("profile"), profile);
}

// A connector as the provider's sign-in page adds it.
QJsonObject newConnector(DevBackend &backend, const QString &provider)
{
    // Builds the connector without storing it; the sign-in page's handler puts it under the same
    // "conn-" id that is written into it here, and the two must agree.
    QJsonObject features;
    // Features are named by the service they serve.
    const QStringList names = provider == u"google"
            ? QStringList{QStringLiteral("google_docs"), QStringLiteral("google_drive"), QStringLiteral("google_calendar"),
                          QStringLiteral("google_tasks")}
            : provider == u"atlassian" ? QStringList{QStringLiteral("atlassian_jira"), QStringLiteral("atlassian_confluence")}
                                       : QStringList{provider};
    for (const QString &name : names)
        features.insert(name, QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("status"), QStringLiteral("ok")}});
    // The concatenation is wrapped in QString because with Qt's string builder enabled it would be
    // an expression type rather than a string.
    return {{QStringLiteral("id"), QString(QStringLiteral("conn-") + provider)},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("kind"), QStringLiteral("account")},
            {QStringLiteral("owner"), user(backend).value(QStringLiteral("id"))},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("account"), QJsonObject{{QStringLiteral("email"), user(backend).value(QStringLiteral("email"))}}},
            {QStringLiteral("connectedAt"), isoDate(backend.now())},
            {QStringLiteral("features"), features},
            {QStringLiteral("settings"), QJsonObject()}};
}

// The connector a PATCH names: by its id, else the one of that service's provider; the webhook's
// and a model key's is made on their first save.
std::optional<QJsonObject> serviceConnector(DevBackend &backend, const QString &id)
{
    // A stored id wins over a service name, so an id such as "conn-google" is settled here and the
    // steps below see only ids that are not in the store.
    if (std::optional<QJsonObject> connector = backend.store().document(QStringLiteral("connector"), id))
        return connector;
    // Only these names may lead to a connector that does not exist yet. Any other unknown id gives
    // nullopt, which the PATCH handler turns into a 404.
    static const QStringList services{QStringLiteral("webhook"),   QStringLiteral("openai"),     QStringLiteral("perplexity"),
                                      QStringLiteral("anthropic"), QStringLiteral("gemini"),     QStringLiteral("elevenlabs"),
                                      QStringLiteral("mistral")};
    if (!services.contains(id))
        return std::nullopt;
    // The service's connector may be stored under another id: "openai" finds the "conn-openai"
    // made by a profile update. The caller must therefore save under the connector's own "id"
    // field and not under the name it asked for.
    for (const QJsonObject &connector : backend.store().documents(QStringLiteral("connector"))) {
        if (connector.value(QStringLiteral("provider")).toString() == id)
            return connector;
    }
    // The feature is called "claude" where the service is called "anthropic"; for the other
    // services both names are the same.
    const QString feature = id == u"anthropic" ? QStringLiteral("claude") : id;
    // A first save gets here. The object exists only in memory until the caller puts it, and its
    // id is the bare service name, so the next PATCH finds it with the first lookup.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("provider"), id},
                       {QStringLiteral("kind"), id == u"webhook" ? QStringLiteral("webhook") : QStringLiteral("api_key")},
                       {QStringLiteral("owner"), user(backend).value(QStringLiteral("id"))},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("connectedAt"), isoDate(backend.now())},
                       {QStringLiteral("features"),
                        QJsonObject{{feature, QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("status"), QStringLiteral("ok")}}}}},
                       {QStringLiteral("settings"), QJsonObject()}};
}

} // namespace accountroutes

// Registers the handlers, which run long after this function has returned. They hold a plain
// pointer to the backend, so the backend must live as long as its routes.
void addAccountRoutes(DevBackend &backend)
{
    using namespace accountroutes;
    using Access = Router::Access;
    DevBackend *b = &backend;

    // ---- Sign-in: the only calls without an access token -------------------------------------
    backend.addRoutes("POST", QStringLiteral("sign-in"), [b](const Call &call) {
        const QJsonObject body = call.object();
        // The address is compared without regard to case, the password exactly. Either mismatch
        // gives the same reply, so the client cannot tell which of the two was wrong.
        if (body.value(QStringLiteral("email")).toString().compare(user(*b).value(QStringLiteral("email")).toString(), Qt::CaseInsensitive) != 0
            || body.value(QStringLiteral("password")).toString() != b->password())
            return errorReply(401, 1002, QStringLiteral("Invalid e-mail or password"));
        return credentials(*b);
    }, Access::open);
    // The provider's token cannot be checked here: any token signs the sample user in, as the
    // provider pages below do.
    for (const QString &provider : {QStringLiteral("google"), QStringLiteral("apple")}) {
        backend.addRoutes("POST", QStringLiteral("sign-in/") + provider, [b](const Call &call) {
            const QJsonObject body = call.object();
            bool hasToken = false;
            // The name of the field is not fixed, so any string field that is not empty counts as
            // the token. {}, {"token": ""} and {"token": 5} all end in the bad request below.
            for (auto it = body.begin(); it != body.end(); ++it)
                hasToken = hasToken || (it.value().isString() && !it.value().toString().isEmpty());
            if (!hasToken)
                return badRequest(QStringLiteral("The provider's token is missing"));
            return credentials(*b);
        }, Access::open);
    }
    // Only checks that an address was given: nothing is sent or stored, and success is an empty
    // object.
    backend.addRoutes("POST", QStringLiteral("sign-in/email/request"), [](const Call &call) {
        if (call.object().value(QStringLiteral("email")).toString().isEmpty())
            return badRequest(QStringLiteral("The e-mail address is missing"));
        return dataReply(QJsonObject());
    }, Access::open);
    // The provider's page signs the sample user in at once and sends the browser on to the
    // application's link, as the real provider does after the user agreed.
    backend.addRoutes("GET", QStringLiteral("sign-in/oauth2/*"), [b](const Call &call) {
        // The first argument is the path part matched by the "*", here the provider's name.
        const QString provider = call.args.at(0);
        if (provider != u"google" && provider != u"apple")
            return notFound(QStringLiteral("Provider"));
        return redirect(b->authLink(b->linkScheme(), provider), "Signed in: back to Murvane.\n");
    }, Access::open);
    backend.addRoutes("POST", QStringLiteral("auth/refresh-token"), [b](const Call &call) {
        // The refresh token itself is not changed by this route, so the client can use the same
        // one for the next refresh.
        if (call.object().value(QStringLiteral("token")).toString() != b->refreshToken())
            return errorReply(401, 2001, QStringLiteral("Invalid refresh token"));
        // Must come before credentials(), which reads the current access token: the other way
        // round the reply would carry the one that has just been replaced.
        b->setAccessToken(randomToken());
        return credentials(*b);
    }, Access::open);

    // ---- The account ------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("account"), [b](const Call &) { return dataReply(user(*b)); });
    // Serves both PUT and PATCH, and both merge: a PUT that leaves a field out does not clear it.
    // Failed checks return before applyProfileUpdate and the put, so a wrong code leaves the other
    // fields of the same request unapplied too.
    auto update = [b](const Call &call) {
        if (!call.json.isObject())
            return badRequest(QStringLiteral("The body must be an object"));
        QJsonObject account = user(*b);
        // A new address waits for the code sent to it; the code (written to this log, as the
        // e-mail would carry it) then makes it the account's.
        const QJsonObject body = call.object();
        // The code takes precedence: when a body has both fields, the "email" in it is ignored and
        // the pending address is the one that counts.
        if (body.contains(QStringLiteral("emailAuthCode"))) {
            // The setting is "address code", parted by one space. With nothing pending it is empty
            // and splits into a single part, so the size check rejects the request before
            // pending.at(1) is read.
            const QStringList pending = b->store().setting(QStringLiteral("email_change")).split(u' ');
            if (pending.size() != 2 || body.value(QStringLiteral("emailAuthCode")).toString() != pending.at(1))
                return errorReply(400, 1006, QStringLiteral("The code is wrong or has expired"));
            // Clearing the setting makes the code work once; sending it again finds nothing
            // pending.
            b->store().setSetting(QStringLiteral("email_change"), QString());
            // The address comes from the pending change, so the client need not repeat it with the
            // code.
            account.insert(QStringLiteral("email"), pending.at(0));
        } else if (body.contains(QStringLiteral("email"))) {
            const QString address = body.value(QStringLiteral("email")).toString().trimmed();
            if (!address.contains(u'@'))
                return badRequest(QStringLiteral("The address is not valid"));
            // The upper bound is exclusive, so the code runs from 100000 to 999999: always six
            // digits and never a leading zero.
            const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
            // There is one pending change at a time: a newer request overwrites the older one and
            // its code. The account keeps its old address for now, and the reply shows that one.
            b->store().setSetting(QStringLiteral("email_change"), address + u' ' + code);
            std::fprintf(stderr, "murvane-dev-backend: e-mail change code for %s: %s\n", qPrintable(address), qPrintable(code));
        }
        applyProfileUpdate(*b, account, body);
        // Stored only now, with the confirmed address and the profile fields together.
        b->store().putDocument(QStringLiteral("user"), account.value(QStringLiteral("id")).toString(), account);
        return dataReply(account);
    };
    backend.addRoutes("PUT", QStringLiteral("account"), update);
    backend.addRoutes("PATCH", QStringLiteral("account"), update);
    // The account is not removed (the sample workspace stays for the next sign-in), but every
    // token of it ends, as they do with a deleted account.
    backend.addRoutes("DELETE", QStringLiteral("account"), [b](const Call &) {
        b->setAccessToken(randomToken());
        return dataReply(QJsonValue(true));
    });

    // ---- Integration sign-in: our address, then the provider's page, then our link ------------
    backend.addRoutes("GET", QStringLiteral("oauth2/*"), [b](const Call &call) {
        // The check is made on the provider, not on the integration as asked for: "google_docs" is
        // accepted when the configured list has "google".
        const QString provider = accountroutes::connectorProviderOf(call.args.at(0));
        // If the config document or its list is missing, the array is empty and every integration
        // gets a 404.
        const QJsonArray known = b->store().document(QStringLiteral("config"), QStringLiteral("connectors"))
                                         .value_or(QJsonObject())
                                         .value(QStringLiteral("providers"))
                                         .toArray();
        if (!known.contains(provider))
            return notFound(QStringLiteral("Integration"));
        // The page is opened by the browser, without the access token: a state made here, good
        // for one visit, stands for it.
        const QString state = randomToken();
        // The link back names the integration as the application asked for it ("google_docs").
        b->store().setSetting(QStringLiteral("oauth_state"), state + u' ' + provider + u' ' + call.args.at(0));
        // Only the state travels in the URL; the provider and the integration stay in the
        // "oauth_state" setting, where the page's handler reads them.
        QUrl page = b->serverUrl(QStringLiteral("/api/oauth2-page"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("state"), state);
        page.setQuery(query);
        return redirect(page, "On to the provider.\n");
    });
    backend.addRoutes("GET", QStringLiteral("oauth2-page"), [b](const Call &call) {
        // The setting holds state, provider and integration, for example a state followed by
        // "google google_docs". There is one such setting, so starting a second sign-in makes the
        // first one's page answer 403.
        const QStringList expected = b->store().setting(QStringLiteral("oauth_state")).split(u' ');
        // The size check matters beyond the indexes: a cleared setting splits into one empty part,
        // which would equal the empty string used for a missing state query.
        if (expected.size() != 3 || call.query(QStringLiteral("state")).value_or(QString()) != expected.at(0))
            return errorReply(403, 1005, QStringLiteral("Unknown or used sign-in state"));
        // The state is used up before the connector is made, so reloading the page gets a 403 and
        // does not connect again.
        b->store().setSetting(QStringLiteral("oauth_state"), QString());
        const QString provider = expected.at(1);
        // Connecting again writes a whole new connector under the same id: features and settings
        // start fresh and the status is "active", which is how a connector leaves "needs_reauth".
        b->store().putDocument(QStringLiteral("connector"), QStringLiteral("conn-") + provider, newConnector(*b, provider));
        QUrl link;
        link.setScheme(b->linkScheme());
        link.setHost(QStringLiteral("integration_complete"));
        // The name is percent-encoded by hand because the query is set as one string: a "&" or "="
        // inside the name would otherwise be read as query syntax.
        link.setQuery(QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(expected.at(2))));
        return redirect(link, "Connected: back to Murvane.\n");
    }, Access::open);

    // ---- Connectors ---------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("account/connectors"), [b](const Call &) { return dataReply(connectorsAnswer(*b)); });
    // Merges the body's "features" and "settings" into the connector; other fields of the body are
    // not looked at. The reply is the whole connector list.
    backend.addRoutes("PATCH", QStringLiteral("account/connectors/*"), [b](const Call &call) {
        // The webhook and the model keys are addressed by their service ("webhook", "anthropic"):
        // the first save makes the connector.
        std::optional<QJsonObject> connector = accountroutes::serviceConnector(*b, call.args.at(0));
        if (!connector)
            return notFound(QStringLiteral("Connector"));
        // The id comes from the connector and not from the path, since a service name may have led
        // to a connector stored under another id.
        const QString connectorId = connector->value(QStringLiteral("id")).toString();
        const QJsonObject body = call.object();
        QJsonObject features = connector->value(QStringLiteral("features")).toObject();
        const QJsonObject changes = body.value(QStringLiteral("features")).toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Starts from the stored feature, so fields that are not named survive: {"enabled":
            // true, "status": "ok"} changed by {"enabled": false} keeps its status. An unknown
            // feature starts empty and is added.
            QJsonObject feature = features.value(it.key()).toObject();
            const QJsonObject change = it.value().toObject();
            for (auto field = change.begin(); field != change.end(); ++field)
                feature.insert(field.key(), field.value());
            // A feature added without saying so is on; one that already has the field keeps its
            // value.
            if (!feature.contains(QStringLiteral("enabled")))
                feature.insert(QStringLiteral("enabled"), true);
            features.insert(it.key(), feature);
        }
        connector->insert(QStringLiteral("features"), features);
        QJsonObject settings = connector->value(QStringLiteral("settings")).toObject();
        const QJsonObject settingChanges = body.value(QStringLiteral("settings")).toObject();
        for (auto it = settingChanges.begin(); it != settingChanges.end(); ++it) {
            // A webhook's secret is the user's: it is not kept here. A key leaves only its hint.
            if (it.key() == u"secret")
                continue;
            if (it.key() == u"key") {
                // The hint belongs to the connector itself, beside its status, and not to the
                // settings; continue keeps the key out of them.
                connector->insert(QStringLiteral("keyHint"), keyHint(it.value().toString()));
                continue;
            }
            // A setting can be a plain value or an object with "value" and "choices". For a
            // setting not stored yet this is an empty object, which has no choices and so takes
            // the plain branch.
            QJsonObject pick = settings.value(it.key()).toObject();
            // A pick is changed by naming one of its choices; the choices stay the backend's.
            if (it.value().isString() && pick.contains(QStringLiteral("choices"))) {
                // Only "value" is replaced, so a string sent for such a setting does not wipe out
                // its list of choices.
                pick.insert(QStringLiteral("value"), it.value());
                settings.insert(it.key(), pick);
            } else {
                // Everything else replaces the stored setting as a whole; objects are not merged
                // field by field as the features are.
                settings.insert(it.key(), it.value());
            }
        }
        connector->insert(QStringLiteral("settings"), settings);
        b->store().putDocument(QStringLiteral("connector"), connectorId, *connector);
        return dataReply(connectorsAnswer(*b));
    });
    backend.addRoutes("DELETE", QStringLiteral("account/connectors/*"), [b](const Call &call) {
        // Takes the stored id only. Unlike PATCH, it does not look a connector up by its service.
        std::optional<QJsonObject> connector = b->store().document(QStringLiteral("connector"), call.args.at(0));
        if (!connector)
            return notFound(QStringLiteral("Connector"));
        const std::optional<QString> feature = call.query(QStringLiteral("feature"));
        QJsonObject features = connector->value(QStringLiteral("features")).toObject();
        if (feature && !feature->isEmpty())
            features.remove(*feature);
        // The whole connector goes when no feature is named, or when the named one was the last.
        // With "atlassian_jira" and "atlassian_confluence", deleting the first keeps the connector
        // and deleting the second removes it. A name the connector does not have leaves the other
        // features as they are.
        if (!feature || feature->isEmpty() || features.isEmpty()) {
            b->store().removeDocument(QStringLiteral("connector"), call.args.at(0));
        } else {
            connector->insert(QStringLiteral("features"), features);
            b->store().putDocument(QStringLiteral("connector"), call.args.at(0), *connector);
        }
        return dataReply(connectorsAnswer(*b));
    });
    backend.addRoutes("POST", QStringLiteral("account/connectors/*/refresh"), [b](const Call &call) {
        std::optional<QJsonObject> connector = b->store().document(QStringLiteral("connector"), call.args.at(0));
        if (!connector)
            return notFound(QStringLiteral("Connector"));
        // A refresh cannot mend a revoked sign-in: that one stays until it is connected again.
        if (connector->value(QStringLiteral("status")).toString() != u"needs_reauth") {
            connector->insert(QStringLiteral("connectedAt"), isoDate(b->now()));
            b->store().putDocument(QStringLiteral("connector"), call.args.at(0), *connector);
        }
        return dataReply(connectorsAnswer(*b));
    });

    // ---- Slack ----------------------------------------------------------------------------------------
    auto slackConfig = [b](const QString &key) {
        return b->store().document(QStringLiteral("config"), QStringLiteral("connectors")).value_or(QJsonObject()).value(key);
    };
    // The helper is a local of this function, so the handlers capture it by value; a reference
    // would dangle once the function returns.
    backend.addRoutes("GET", QStringLiteral("account/connectors/slack/channels"), [slackConfig](const Call &) {
        return dataReply(QJsonObject{{QStringLiteral("channels"), slackConfig(QStringLiteral("slackChannels"))}});
    });
    backend.addRoutes("GET", QStringLiteral("account/connectors/slack/recordings/*/recipients"), [b, slackConfig](const Call &call) {
        // The recording is only checked to exist; the recipients are the same configured list for
        // every recording.
        if (!b->recording(call.args.at(0)))
            return notFound(QStringLiteral("Recording"));
        return dataReply(QJsonObject{{QStringLiteral("recipients"), slackConfig(QStringLiteral("slackRecipients"))}});
    });
    backend.addRoutes("POST", QStringLiteral("account/connectors/slack/recordings/*/share"), [b](const Call &call) {
        std::optional<QJsonObject> recording = b->recording(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        QJsonObject debug = recording->value(QStringLiteral("debugValues")).toObject();
        // The share is noted on the recording as the first 200 bytes of the request's JSON. The
        // pointer into the temporary is valid until the end of the statement, and the JSON value
        // has made its own string by then.
        debug.insert(QStringLiteral("slackShared"), compact(call.json).left(200).constData());
        recording->insert(QStringLiteral("debugValues"), debug);
        // The reply is built from what saveRecording returns, not from the local copy.
        return dataReply(b->present(b->saveRecording(*recording)));
    });
}

} // namespace murvane::dev
