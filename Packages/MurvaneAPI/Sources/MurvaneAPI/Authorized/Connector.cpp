// Reading and writing of the connector records, their predicates and the path-segment escaping.
#include "MurvaneAPI/Authorized/Connector.h"

#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace connector_detail {

// The member must be there; its value reads as a case or as `unknown`, never failing.
template<typename E>
E tolerantStatus(const json::Decoder &decoder, const QString &key)
{
    // Missing and unreadable are handled apart: an absent key goes through required(), which makes
    // the decoder complain, while a key that is present with null, a number or an object is
    // accepted and read as unknown further down.
    if (!decoder.contains(key))
        decoder.required<QJsonValue>(key); // reports the missing key
    // Takes the raw JSON value out of the whole object instead of asking the decoder for a string,
    // so a value of the wrong type reaches the check below and does not count as a decoding error.
    const QJsonValue value = decoder.decode<QJsonObject>().value(key);
    if (!value.isString())
        return E::unknown;
    // For ConnectorStatus, "expired" gives expired, while "paused" matches no table entry and
    // gives unknown. The unmatched text is not kept, so encode() later writes "unknown" in its
    // place.
    return fromRaw<E>(value.toString()).value_or(E::unknown);
}

} // namespace connector_detail

using namespace connector_detail;

ConnectorError ConnectorError::decode(const json::Decoder &decoder)
{
    // Aggregate initialization: the values must stand in the order the struct declares its
    // members. Code and message are both strings, so swapping them would still compile.
    return {decoder.required<QString>(QStringLiteral("code")), decoder.required<QString>(QStringLiteral("message")),
            requiredDate(decoder, QStringLiteral("at"))};
}

QJsonValue ConnectorError::encode() const
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("at"), encodeDate(at)}};
}

ConnectorFeature ConnectorFeature::decode(const json::Decoder &decoder)
{
    ConnectorFeature feature;
    feature.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    // An unlisted status does not make the feature undecodable. It becomes unknown, which
    // isFeatureActive() treats as not usable and needsReconnect() does not by itself treat as a
    // reason to reconnect.
    feature.status = tolerantStatus<ConnectorFeatureStatus>(decoder, QStringLiteral("status"));
    feature.autoExport = decoder.optional<bool>(QStringLiteral("autoExport"));
    feature.lastError = decoder.optional<ConnectorError>(QStringLiteral("lastError"));
    return feature;
}

QJsonValue ConnectorFeature::encode() const
{
    // The two required members are written in every case, so decode() finds them again; the
    // optional ones follow through json::put, which leaves out a member that is not set.
    QJsonObject object{{QStringLiteral("enabled"), enabled}, {QStringLiteral("status"), rawValue(status)}};
    json::put(object, QStringLiteral("autoExport"), autoExport);
    json::put(object, QStringLiteral("lastError"), lastError);
    return object;
}

ConnectorChoice ConnectorChoice::decode(const json::Decoder &decoder)
{
    // Recursive: decoding the list calls this method again for each nested item, and the recursion
    // ends at items that have no "choices" key.
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name")),
            decoder.optional<QList<ConnectorChoice>>(QStringLiteral("choices"))};
}

QJsonValue ConnectorChoice::encode() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    json::put(object, QStringLiteral("choices"), choices);
    return object;
}

bool operator==(const ConnectorChoice &a, const ConnectorChoice &b)
{
    // Comparing the lists comes back to this operator for every nested level. Order counts, and an
    // absent list differs from an empty one: an item without choices is not equal to the same item
    // with an empty list.
    return a.id == b.id && a.name == b.name && a.choices == b.choices;
}

ConnectorPick ConnectorPick::decode(const json::Decoder &decoder)
{
    // The selection may be missing but the list may not, though it can be empty. Nothing here
    // checks that the selected value is among the choices, so callers that look it up must expect
    // no match.
    return {decoder.optional<QString>(QStringLiteral("value")),
            decoder.required<QList<ConnectorChoice>>(QStringLiteral("choices"))};
}

QJsonValue ConnectorPick::encode() const
{
    QJsonObject object{{QStringLiteral("choices"), json::encodeValue(choices)}};
    json::put(object, QStringLiteral("value"), value);
    return object;
}

ConnectorAccount ConnectorAccount::decode(const json::Decoder &decoder)
{
    return {decoder.optional<QString>(QStringLiteral("email")), decoder.optional<QString>(QStringLiteral("name"))};
}

QJsonValue ConnectorAccount::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("email"), email);
    json::put(object, QStringLiteral("name"), name);
    return object;
}

ConnectorSettings ConnectorSettings::decode(const json::Decoder &d)
{
    // Every setting is optional, so an empty JSON object decodes to settings with nothing set. A
    // new field has to be added here, in encode() and in qHash() with the same key and meaning;
    // equality is defaulted and picks it up by itself.
    ConnectorSettings s;
    s.databaseId = d.optional<QString>(QStringLiteral("databaseId"));
    s.defaultChannel = d.optional<MurvaneUser::Settings::SlackChannel>(QStringLiteral("defaultChannel"));
    s.dmSelf = d.optional<bool>(QStringLiteral("dmSelf"));
    s.dmOwners = d.optional<bool>(QStringLiteral("dmOwners"));
    s.preMeetingBrief = d.optional<bool>(QStringLiteral("preMeetingBrief"));
    s.jiraProject = d.optional<ConnectorPick>(QStringLiteral("jiraProject"));
    s.jiraIssueType = d.optional<ConnectorPick>(QStringLiteral("jiraIssueType"));
    s.confluenceSpace = d.optional<ConnectorPick>(QStringLiteral("confluenceSpace"));
    s.team = d.optional<ConnectorPick>(QStringLiteral("team"));
    s.workspace = d.optional<ConnectorPick>(QStringLiteral("workspace"));
    s.project = d.optional<ConnectorPick>(QStringLiteral("project"));
    s.space = d.optional<ConnectorPick>(QStringLiteral("space"));
    s.list = d.optional<ConnectorPick>(QStringLiteral("list"));
    s.url = d.optional<QString>(QStringLiteral("url"));
    s.sendAudio = d.optional<bool>(QStringLiteral("sendAudio"));
    s.sendTranscript = d.optional<bool>(QStringLiteral("sendTranscript"));
    s.sendSummary = d.optional<bool>(QStringLiteral("sendSummary"));
    s.format = d.optional<QString>(QStringLiteral("format"));
    return s;
}

QJsonValue ConnectorSettings::encode() const
{
    // Mirrors decode() key for key. A key spelled differently in the two methods would lose that
    // setting on a round trip without any error, because an absent optional is valid.
    QJsonObject o;
    json::put(o, QStringLiteral("databaseId"), databaseId);
    json::put(o, QStringLiteral("defaultChannel"), defaultChannel);
    json::put(o, QStringLiteral("dmSelf"), dmSelf);
    json::put(o, QStringLiteral("dmOwners"), dmOwners);
    json::put(o, QStringLiteral("preMeetingBrief"), preMeetingBrief);
    json::put(o, QStringLiteral("jiraProject"), jiraProject);
    json::put(o, QStringLiteral("jiraIssueType"), jiraIssueType);
    json::put(o, QStringLiteral("confluenceSpace"), confluenceSpace);
    json::put(o, QStringLiteral("team"), team);
    json::put(o, QStringLiteral("workspace"), workspace);
    json::put(o, QStringLiteral("project"), project);
    json::put(o, QStringLiteral("space"), space);
    json::put(o, QStringLiteral("list"), list);
    json::put(o, QStringLiteral("url"), url);
    json::put(o, QStringLiteral("sendAudio"), sendAudio);
    json::put(o, QStringLiteral("sendTranscript"), sendTranscript);
    json::put(o, QStringLiteral("sendSummary"), sendSummary);
    json::put(o, QStringLiteral("format"), format);
    return o;
}

Connector Connector::decode(const json::Decoder &decoder)
{
    Connector c;
    c.id = decoder.required<QString>(QStringLiteral("id"));
    c.provider = decoder.required<QString>(QStringLiteral("provider"));
    c.kind = tolerantStatus<ConnectorKind>(decoder, QStringLiteral("kind"));
    c.owner = decoder.required<QString>(QStringLiteral("owner"));
    c.account = decoder.optional<ConnectorAccount>(QStringLiteral("account"));
    c.status = tolerantStatus<ConnectorStatus>(decoder, QStringLiteral("status"));
    c.connectedAt = optionalDate(decoder, QStringLiteral("connectedAt"));
    // The keys are read as plain strings and not as IntegrationProvider values, so a service this
    // program does not list cannot make the connector fail to decode.
    c.features = decoder.required<std::map<QString, ConnectorFeature>>(QStringLiteral("features"));
    // The settings object itself must be present, even though each member inside it may be
    // missing.
    c.settings = decoder.required<ConnectorSettings>(QStringLiteral("settings"));
    c.keyHint = decoder.optional<QString>(QStringLiteral("keyHint"));
    c.authError = decoder.optional<ConnectorError>(QStringLiteral("authError"));
    return c;
}

QJsonValue Connector::encode() const
{
    // Converts the map by hand into a JSON object, one member per service. With no features it
    // stays an empty object and is still written, since decode() requires the key.
    QJsonObject featureObject;
    for (const auto &[key, feature] : features)
        featureObject.insert(key, feature.encode());
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("provider"), provider},
                  {QStringLiteral("kind"), rawValue(kind)},
                  {QStringLiteral("owner"), owner},
                  {QStringLiteral("status"), rawValue(status)},
                  {QStringLiteral("features"), featureObject},
                  {QStringLiteral("settings"), settings.encode()}};
    json::put(o, QStringLiteral("account"), account);
    putDate(o, QStringLiteral("connectedAt"), connectedAt);
    json::put(o, QStringLiteral("keyHint"), keyHint);
    json::put(o, QStringLiteral("authError"), authError);
    return o;
}

std::optional<ConnectorFeature> Connector::feature(IntegrationProvider service) const
{
    // The map is keyed by text, so the service is looked up by its raw value. The caller gets a
    // copy: changing the result does not change the connector.
    const auto found = features.find(rawValue(service));
    if (found == features.end())
        return std::nullopt;
    return found->second;
}

bool Connector::isFeatureActive(IntegrationProvider service) const
{
    const auto f = feature(service);
    // The presence test comes first because the later conditions dereference the optional. All of
    // them must hold: an active connector with an enabled feature whose status is no_access gives
    // false. A recorded lastError plays no part.
    return f && status == ConnectorStatus::active && f->enabled && f->status == ConnectorFeatureStatus::ok;
}

bool Connector::needsReconnect(IntegrationProvider service) const
{
    const auto f = feature(service);
    // A service without an entry, or one whose access was not granted, is settled before the
    // connector's status is looked at, so an expired connector with a not_granted feature gives
    // false.
    if (!f || f->status == ConnectorFeatureStatus::not_granted)
        return false;
    // An expired connector with an ok feature gives true, and so does an active one with
    // no_access; active with ok or unknown gives false. The enabled flag is not considered. This
    // can never be true together with isFeatureActive(), though both can be false, as for a
    // disabled feature that is ok on an active connector.
    return status != ConnectorStatus::active || f->status == ConnectorFeatureStatus::no_access;
}

ConnectorsResponse ConnectorsResponse::decode(const json::Decoder &decoder)
{
    return {decoder.required<QList<Connector>>(QStringLiteral("connectors"))};
}

QJsonValue ConnectorsResponse::encode() const
{
    return QJsonObject{{QStringLiteral("connectors"), json::encodeValue(connectors)}};
}

QJsonValue UpdateConnectorRequest::FeatureChange::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("autoExport"), autoExport);
    return object;
}

QJsonValue UpdateConnectorRequest::SettingsChange::encode() const
{
    // Pickers are sent as the bare selected string, whereas ConnectorSettings reads them back as a
    // selection with its choices. The members secret and key exist only in this direction:
    // ConnectorSettings has no counterpart to read them into.
    QJsonObject o;
    json::put(o, QStringLiteral("defaultChannel"), defaultChannel);
    json::put(o, QStringLiteral("dmSelf"), dmSelf);
    json::put(o, QStringLiteral("dmOwners"), dmOwners);
    json::put(o, QStringLiteral("preMeetingBrief"), preMeetingBrief);
    json::put(o, QStringLiteral("jiraProject"), jiraProject);
    json::put(o, QStringLiteral("jiraIssueType"), jiraIssueType);
    json::put(o, QStringLiteral("confluenceSpace"), confluenceSpace);
    json::put(o, QStringLiteral("team"), team);
    json::put(o, QStringLiteral("workspace"), workspace);
    json::put(o, QStringLiteral("project"), project);
    json::put(o, QStringLiteral("space"), space);
    json::put(o, QStringLiteral("list"), list);
    json::put(o, QStringLiteral("url"), url);
    json::put(o, QStringLiteral("secret"), secret);
    json::put(o, QStringLiteral("sendAudio"), sendAudio);
    json::put(o, QStringLiteral("sendTranscript"), sendTranscript);
    json::put(o, QStringLiteral("sendSummary"), sendSummary);
    json::put(o, QStringLiteral("format"), format);
    json::put(o, QStringLiteral("key"), key);
    return o;
}

UpdateConnectorRequest UpdateConnectorRequest::autoExport(IntegrationProvider service, bool enabled)
{
    // The settings stay unset, so the body holds just "features" with one entry, keyed by the
    // service's raw value, whose object contains "autoExport".
    return {std::map<QString, FeatureChange>{{rawValue(service), FeatureChange{enabled}}}, std::nullopt};
}

UpdateConnectorRequest UpdateConnectorRequest::settingsChange(const std::function<void(SettingsChange &)> &edit)
{
    SettingsChange change;
    // Calling an empty std::function throws, so a missing callback is skipped and yields a change
    // with no fields set.
    if (edit)
        edit(change);
    return {std::nullopt, change};
}

QJsonValue UpdateConnectorRequest::encode() const
{
    QJsonObject object;
    // An unset map leaves the "features" key out, while a map that is set but empty writes an
    // empty object.
    if (features) {
        QJsonObject changes;
        for (const auto &[key, change] : *features)
            changes.insert(key, change.encode());
        object.insert(QStringLiteral("features"), changes);
    }
    json::put(object, QStringLiteral("settings"), settings);
    return object;
}

QString escapedPathSegment(const QString &text)
{
    // The second argument lists characters to keep besides those Qt never escapes (letters,
    // digits, - . _ ~). The percent sign is not among them, so pass unescaped text: "a/b" becomes
    // "a%2Fb", but "a%2Fb" would become "a%252Fb". The result is pure ASCII, which makes the
    // Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,:=@"));
}

size_t qHash(ConnectorKind kind, size_t seed)
{
    // Hashes the text and not the enumerator's number, so reordering the enumerators does not
    // alter the hash.
    return qHash(rawValue(kind), seed);
}

size_t qHash(ConnectorStatus status, size_t seed)
{
    return qHash(rawValue(status), seed);
}

size_t qHash(ConnectorFeatureStatus status, size_t seed)
{
    return qHash(rawValue(status), seed);
}

size_t qHash(const ConnectorError &value, size_t seed)
{
    return hashFields(seed, value.code, value.message, value.at);
}

size_t qHash(const ConnectorFeature &value, size_t seed)
{
    return hashFields(seed, value.enabled, value.status, value.autoExport, value.lastError);
}

size_t qHash(const ConnectorChoice &value, size_t seed)
{
    // Hashing the nested list calls this function again for its items, following the same
    // recursion as operator==.
    return hashFields(seed, value.id, value.name, value.choices);
}

size_t qHash(const ConnectorPick &value, size_t seed)
{
    return hashFields(seed, value.value, value.choices);
}

size_t qHash(const ConnectorAccount &value, size_t seed)
{
    return hashFields(seed, value.email, value.name);
}

size_t qHash(const ConnectorSettings &value, size_t seed)
{
    // Must use no field that equality ignores, or equal settings could land in different hash
    // buckets. A field forgotten here only causes more collisions.
    return hashFields(seed, value.databaseId, value.defaultChannel, value.dmSelf, value.dmOwners,
                      value.preMeetingBrief, value.jiraProject, value.jiraIssueType, value.confluenceSpace, value.team,
                      value.workspace, value.project, value.space, value.list, value.url, value.sendAudio,
                      value.sendTranscript, value.sendSummary, value.format);
}

size_t qHash(const Connector &value, size_t seed)
{
    // The features map hashes the same whatever the order of its entries.
    const size_t features = qHashRangeCommutative(value.features.begin(), value.features.end());
    // The map enters as the single number computed above, in the position the field has in the
    // struct.
    return hashFields(seed, value.id, value.provider, value.kind, value.owner, value.account, value.status,
                      value.connectedAt, features, value.settings, value.keyHint, value.authError);
}

} // namespace murvane::Authorized
