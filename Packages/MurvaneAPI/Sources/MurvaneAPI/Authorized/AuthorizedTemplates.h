// Summary templates: the template record and the bodies that create and change a template.
#pragma once

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/TemplateKind.h"
#include "MurvaneFeatureFlags/Authorized/AIEngine.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace murvane::Authorized {

struct Template
{
    // Absent only in templates made on this side; every template read from the backend has one.
    std::optional<QString> id;
    QString name;
    QDateTime time;
    QStringList tags;
    // The template's instructions to the AI.
    QString context;
    TemplateKind kind = TemplateKind::default_;
    // Calendar events linked to the template.
    QStringList eventIds;
    std::optional<QString> folderId;
    // Reading gives openai when the backend names no engine.
    std::optional<AIEngine> engine;
    std::optional<qint64> used;
    std::optional<ApiLang> language;
    std::optional<QString> owner;
    std::optional<QDateTime> updatedAt;

    // An unknown meeting type reads as the default one; an unknown engine fails the template.
    static Template decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Template &, const Template &) = default;
};
size_t qHash(const Template &value, size_t seed = 0);

struct CreateTemplateReq
{
    QString name;
    QStringList tags;
    QString context;
    QStringList eventIds;
    TemplateKind kind = TemplateKind::default_;
    std::optional<QString> folderId;
    std::optional<AIEngine> engine;
    std::optional<ApiLang> language;
    // The owning team; absent for a personal template.
    std::optional<QString> teamId;

    static CreateTemplateReq decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const CreateTemplateReq &, const CreateTemplateReq &) = default;
};

// A partial change: absent fields keep their value on the backend. An absent language or folder
// cannot say "remove it"; the clear flags do.
struct UpdateTemplateReq
{
    // Names the template in the path; never part of the body.
    QString id;
    std::optional<QString> name;
    std::optional<QStringList> tags;
    std::optional<QString> context;
    std::optional<QStringList> eventIds;
    std::optional<TemplateKind> kind;
    std::optional<QString> folderId;
    std::optional<AIEngine> engine;
    std::optional<ApiLang> language;
    std::optional<bool> clearLanguage;
    std::optional<bool> clearFolderId;
    std::optional<QString> teamId;

    QJsonValue encode() const;
};

} // namespace murvane::Authorized
