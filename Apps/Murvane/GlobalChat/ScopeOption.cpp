/*
 * Translates between the scope entities kept with a chat and the options shown to the user, and
 * gives an option its title, symbol and hash. The kind and id survive the trip both ways, while
 * the name is for display and is looked up again from the lists passed in. Two cases have no
 * counterpart: a recap entity gives no option, and the `none` kind gives no scope.
 */
#include "Murvane/GlobalChat/ScopeOption.h"

#include <QHashFunctions>

namespace murvane::GlobalChat {

// An id missing from its list still gives an option, only without a name, so the scope isn't lost
// when a folder was deleted or the lists aren't loaded; title() then falls back to a general word.
std::optional<ScopeOption> ScopeOption::fromEntity(const Authorized::ChatScopeEntity &entity,
                                                   const QList<Authorized::Folder> &folders,
                                                   const QList<Authorized::Template> &templates,
                                                   const QList<RecordingChoice> &recordings)
{
    switch (entity.type) {
    case Authorized::ChatScopeType::recording: {
        std::optional<QString> title;
        for (const RecordingChoice &recording : recordings)
            if (recording.id == entity.id) {
                title = recording.title;
                break;
            }
        return recording(entity.id, title);
    }
    case Authorized::ChatScopeType::folder: {
        std::optional<QString> name;
        for (const Authorized::Folder &f : folders)
            if (f.id == entity.id) {
                name = f.name;
                break;
            }
        return folder(entity.id, name);
    }
    case Authorized::ChatScopeType::tag:
        // A tag's id is its name, so no list is needed.
        return tag(entity.id);
    case Authorized::ChatScopeType::recap:
        return std::nullopt;
    case Authorized::ChatScopeType::template_: {
        std::optional<QString> name;
        // A template's id is optional, and one without an id can't match.
        for (const Authorized::Template &t : templates)
            if (t.id && *t.id == entity.id) {
                name = t.name;
                break;
            }
        return template_(entity.id, name);
    }
    }
    return std::nullopt;
}

QString ScopeOption::title() const
{
    switch (kind) {
    // The fallback replaces only an absent name; a name that is present but empty is shown as it
    // is.
    case Kind::recording: return name.value_or(QStringLiteral("Recording"));
    case Kind::folder: return name.value_or(QStringLiteral("Folder"));
    case Kind::tag: return id;
    case Kind::template_: return name.value_or(QStringLiteral("Template"));
    case Kind::none: return QStringLiteral("General");
    }
    return {};
}

std::optional<Authorized::ChatScope> ScopeOption::chatScope() const
{
    // The starting value is a placeholder: each kind that reaches the return below sets its own
    // type. A tag "work" gives one entity of type tag with the id "work".
    Authorized::ChatScopeType type = Authorized::ChatScopeType::recording;
    switch (kind) {
    case Kind::none: return std::nullopt;
    case Kind::recording: type = Authorized::ChatScopeType::recording; break;
    case Kind::folder: type = Authorized::ChatScopeType::folder; break;
    case Kind::tag: type = Authorized::ChatScopeType::tag; break;
    case Kind::template_: type = Authorized::ChatScopeType::template_; break;
    }
    return Authorized::ChatScope{{Authorized::ChatScopeEntity{type, id}}};
}

QString ScopeOption::symbol() const
{
    switch (kind) {
    case Kind::recording: return QStringLiteral("doc.plaintext");
    case Kind::folder: return QStringLiteral("folder");
    case Kind::tag: return QStringLiteral("tag");
    case Kind::template_:
    case Kind::none: return QStringLiteral("doc.text");
    }
    return {};
}

size_t qHash(const ScopeOption &option, size_t seed)
{
    // Hashes the same fields that the defaulted operator== compares, so equal options get equal
    // hashes. Including has_value() tells an absent name from an empty one, which value_or alone
    // would merge. A field added to the struct takes part in equality automatically, but has to be
    // added here by hand.
    return qHashMulti(seed, int(option.kind), option.id, option.name.has_value(), option.name.value_or(QString()));
}

} // namespace murvane::GlobalChat
