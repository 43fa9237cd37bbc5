// Coding of the template records and the template endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace authorizedtemplates_detail {
// Reads and writes summary templates as JSON and builds the requests that list, create, change and
// delete them. Reading a template is forgiving and fills in defaults, whereas reading a creation
// request insists on most of its fields. The update body is partial and carries only what is set.
// Creating and updating both answer with a Template, which passes through the same forgiving
// decode.
const QString kTemplate = QStringLiteral("template");
} // namespace authorizedtemplates_detail

using namespace authorizedtemplates_detail;

// Only id, name and time must be present. id is required here even though the field is optional in
// the struct, because a template that came from the backend has to be addressable in later updates
// and deletions.
Template Template::decode(const json::Decoder &decoder)
{
    Template value;
    value.id = decoder.required<QString>(QStringLiteral("id"));
    value.name = decoder.required<QString>(QStringLiteral("name"));
    value.time = requiredDate(decoder, QStringLiteral("time"));
    // Absent tags become an empty list, so after reading, "no tags key" and "empty tags" can no
    // longer be told apart. The same holds for context and eventIds.
    value.tags = decoder.optional<QStringList>(QStringLiteral("tags")).value_or(QStringList());
    value.context = decoder.optional<QString>(QStringLiteral("context")).value_or(QString());
    // Falls back to default_ both when the key is missing and when the word is unknown, so one new
    // kind does not make a whole template list unreadable.
    value.kind = lenientEnum<TemplateKind>(decoder, QStringLiteral("kind")).value_or(TemplateKind::default_);
    value.eventIds = decoder.optional<QStringList>(QStringLiteral("eventIds")).value_or(QStringList());
    value.folderId = decoder.optional<QString>(QStringLiteral("folderId"));
    value.used = decoder.optional<qint64>(QStringLiteral("used"));
    value.language = optionalEnum<ApiLang>(decoder, QStringLiteral("language"));
    // The default is stored in the optional field, so a template that was read always has an
    // engine, and encoding it writes one even if the answer had none.
    value.engine = decoder.optional<AIEngine>(QStringLiteral("engine")).value_or(AIEngine::openai);
    value.owner = decoder.optional<QString>(QStringLiteral("owner"));
    value.updatedAt = optionalDate(decoder, QStringLiteral("updatedAt"));
    return value;
}

// Not an exact mirror of what was read, since defaults filled in by decode are written out: an
// answer without tags encodes with "tags": []. The id goes through json::put because a template
// made locally may not have one, and its key is then left out.
QJsonValue Template::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("time"), encodeDate(time));
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    object.insert(QStringLiteral("context"), context);
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("eventIds"), QJsonArray::fromStringList(eventIds));
    json::put(object, QStringLiteral("folderId"), folderId);
    json::put(object, QStringLiteral("used"), used);
    putRaw(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("engine"), engine);
    json::put(object, QStringLiteral("owner"), owner);
    putDate(object, QStringLiteral("updatedAt"), updatedAt);
    return object;
}

// Includes every field that operator== compares, updatedAt among them, so two versions of one
// template are different keys. Use the id alone to follow a template across changes.
size_t qHash(const Template &value, size_t seed)
{
    return hashFields(seed, value.id, value.name, value.time, value.tags, value.context, value.kind, value.eventIds,
                      value.folderId, value.engine, value.used, value.language, value.owner, value.updatedAt);
}

// Stricter than Template::decode: tags, context, eventIds and kind must be present, though the
// lists and the text may be empty. Nothing is defaulted, so a missing engine stays absent instead
// of turning into openai.
CreateTemplateReq CreateTemplateReq::decode(const json::Decoder &decoder)
{
    CreateTemplateReq request;
    request.name = decoder.required<QString>(QStringLiteral("name"));
    request.tags = decoder.required<QStringList>(QStringLiteral("tags"));
    request.context = decoder.required<QString>(QStringLiteral("context"));
    request.eventIds = decoder.required<QStringList>(QStringLiteral("eventIds"));
    request.kind = requiredEnum<TemplateKind>(decoder, QStringLiteral("kind"));
    request.folderId = decoder.optional<QString>(QStringLiteral("folderId"));
    request.engine = decoder.optional<AIEngine>(QStringLiteral("engine"));
    request.language = optionalEnum<ApiLang>(decoder, QStringLiteral("language"));
    request.teamId = decoder.optional<QString>(QStringLiteral("teamId"));
    return request;
}

// Writes the fields that decode requires even when they are empty, so the output of a request
// without tags, with "tags": [], can be read back.
QJsonValue CreateTemplateReq::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    object.insert(QStringLiteral("context"), context);
    object.insert(QStringLiteral("eventIds"), QJsonArray::fromStringList(eventIds));
    object.insert(QStringLiteral("kind"), rawValue(kind));
    json::put(object, QStringLiteral("folderId"), folderId);
    json::put(object, QStringLiteral("engine"), engine);
    putRaw(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("teamId"), teamId);
    return object;
}

// An absent field leaves no key, which is how the backend knows to keep its value. The id is left
// out because updateTemplate puts it in the path.
QJsonValue UpdateTemplateReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("name"), name);
    // An absent list and an empty one mean different things: absent sends no key and keeps the
    // tags, while a present empty list sends "tags": [] as the new value. The check also guards
    // the dereference, which is undefined on an empty optional. eventIds below works the same way.
    if (tags)
        object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    json::put(object, QStringLiteral("context"), context);
    if (eventIds)
        object.insert(QStringLiteral("eventIds"), QJsonArray::fromStringList(*eventIds));
    putRaw(object, QStringLiteral("kind"), kind);
    json::put(object, QStringLiteral("folderId"), folderId);
    json::put(object, QStringLiteral("engine"), engine);
    putRaw(object, QStringLiteral("language"), language);
    // To take a template out of its folder, leave folderId absent and set clearFolderId to true,
    // which gives {"clearFolderId": true}. The flags are written independently of language and
    // folderId, so setting both a new value and its flag sends both.
    json::put(object, QStringLiteral("clearLanguage"), clearLanguage);
    json::put(object, QStringLiteral("clearFolderId"), clearFolderId);
    json::put(object, QStringLiteral("teamId"), teamId);
    return object;
}

// Pages by id in either direction; pageQuery turns the limit and the two ids into query
// parameters.
ApiRequest<QList<Template>> Client::fetchTemplates(std::optional<int> limit, const std::optional<QString> &beforeID,
                                                   const std::optional<QString> &afterID) const
{
    return standardRequest<QList<Template>>(QStringList{kTemplate}, HTTPMethod::get,
                                            pageQuery(limit, beforeID, afterID));
}

ApiRequest<Template> Client::createTemplate(const CreateTemplateReq &request) const
{
    return standardJSONRequest<Template>(QStringList{kTemplate}, HTTPMethod::post, request.encode());
}

// The one request struct supplies both parts of the call: its id completes the path and the
// remaining fields form the body.
ApiRequest<Template> Client::updateTemplate(const UpdateTemplateReq &request) const
{
    return standardJSONRequest<Template>(QStringList{kTemplate, request.id}, HTTPMethod::put, request.encode());
}

ApiRequest<bool> Client::deleteTemplate(const QString &id) const
{
    return standardRequest<bool>(QStringList{kTemplate, id}, HTTPMethod::delete_);
}

} // namespace murvane::Authorized
