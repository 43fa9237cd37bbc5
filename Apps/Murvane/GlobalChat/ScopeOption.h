// What the global chat is aimed at: a recording, a folder, a tag or a template of the user's library.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/ChatModels.h"

#include <QList>
#include <QString>

#include <optional>

namespace murvane::GlobalChat {

// A recording the picker offers: its id, title and the date text of its list entry.
struct RecordingChoice
{
    QString id;
    QString title;
    QString dateText;
    friend bool operator==(const RecordingChoice &, const RecordingChoice &) = default;
};

struct ScopeOption
{
    enum class Kind { none, recording, folder, tag, template_ };

    Kind kind = Kind::none;
    // The id of a recording, folder or template; a tag's name.
    QString id;
    // The recording's title, the folder's or template's name; none when unknown.
    std::optional<QString> name;

    static ScopeOption recording(QString id, std::optional<QString> title) { return {Kind::recording, std::move(id), std::move(title)}; }
    static ScopeOption folder(QString id, std::optional<QString> name) { return {Kind::folder, std::move(id), std::move(name)}; }
    static ScopeOption tag(QString name) { return {Kind::tag, name, name}; }
    static ScopeOption template_(QString id, std::optional<QString> name) { return {Kind::template_, std::move(id), std::move(name)}; }

    // The option of a stored chat's entity, titled from the lists; none for a recap.
    static std::optional<ScopeOption> fromEntity(const Authorized::ChatScopeEntity &entity,
                                                 const QList<Authorized::Folder> &folders,
                                                 const QList<Authorized::Template> &templates,
                                                 const QList<RecordingChoice> &recordings);

    // The shown title ("Recording", "Folder", "Template" when unknown; "General" for none).
    QString title() const;
    // The scope with this option's one entity; none for `none`.
    std::optional<Authorized::ChatScope> chatScope() const;
    // The symbol of its chip.
    QString symbol() const;

    friend bool operator==(const ScopeOption &, const ScopeOption &) = default;
};

size_t qHash(const ScopeOption &option, size_t seed = 0);

} // namespace murvane::GlobalChat
