// Domain tables and source locations.
#include "MurvaneLog/LogDomain.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace murvane::Log {

namespace {
struct DomainInfo
{
    Domain domain;
    const char *raw;
    const char *caseName;
    qint64 code;
};

constexpr DomainInfo kDomains[] = {
        {Domain::app, "app", "app", 0},
        {Domain::mobile, "mobile", "mobile", 1000},
        {Domain::analytics, "analytics", "analytics", 30000},
        {Domain::api, "api", "api", 25000},
        {Domain::data, "data", "data", 50000},
        {Domain::ui, "ui", "ui", 90000},
        {Domain::unknown, "unknown", "unknown", -1},
        {Domain::database, "database", "database", 51000},
        {Domain::network, "network", "network", 52000},
        {Domain::logger, "logger", "logger", 15000},
        {Domain::account, "accounts", "account", 100},
        {Domain::accessibility, "accessibility", "accessibility", 200},
        {Domain::calendar, "calendar", "calendar", 600},
        {Domain::recognition, "recognition", "recognition", 300},
        {Domain::recording, "recording", "recording", 500},
        {Domain::template_, "template", "template", 550},
        {Domain::recap, "recap", "recap", 5750},
        {Domain::player, "player", "player", 400},
        {Domain::onboarding, "onboarding", "onboarding", 2200},
        {Domain::preferences, "preferences", "preferences", 2300},
        {Domain::text, "text", "text", 3000},
        {Domain::userActivity, "activity", "userActivity", 3100},
        {Domain::windowManagement, "window", "windowManagement", 3200},
        {Domain::windowSwitcher, "navigation", "windowSwitcher", 3300},
        {Domain::menuBar, "menuBar", "menuBar", 4000},
        {Domain::meetingDetector, "meetingDetector", "meetingDetector", 5500},
        {Domain::auth, "auth", "auth", 6000},
        {Domain::integrations, "integrations", "integrations", 6500},
};

struct ModuleDomain
{
    const char *module;
    Domain domain;
};

constexpr ModuleDomain kModuleDomains[] = {
        {"Murvane_AI", Domain::app},
        {"Murvane_AI_Debug", Domain::app},
        {"Murvane_AI_Internal", Domain::app},
        {"MurvaneAPI", Domain::api},
        {"MurvaneUI", Domain::ui},
        {"MurvaneLog", Domain::logger},
        {"MurvaneKit", Domain::data},
        {"MurvaneDataStore", Domain::database},
        {"MurvaneSyncManager", Domain::network},
        {"MurvaneSync", Domain::network},
        {"MurvaneAudioCapturer", Domain::recording},
        {"MurvaneAudioCapture", Domain::recording},
        {"MurvaneRecording", Domain::recording},
        {"MurvaneTranscription", Domain::recognition},
        {"MurvaneWhisper", Domain::recognition},
        {"VocorinAnalytics", Domain::analytics},
        {"IOS", Domain::mobile},
};

const DomainInfo &info(Domain domain)
{
    return kDomains[static_cast<int>(domain)];
}
} // namespace

QString rawValue(Domain domain)
{
    return QString::fromLatin1(info(domain).raw);
}

QString caseName(Domain domain)
{
    return QString::fromLatin1(info(domain).caseName);
}

qint64 errorCode(Domain domain)
{
    return info(domain).code;
}

std::optional<Domain> domainForModule(QStringView moduleName)
{
    for (const auto &entry : kModuleDomains) {
        if (moduleName == QLatin1String(entry.module))
            return entry.domain;
    }
    return std::nullopt;
}

std::optional<Domain> domainForFileID(QStringView fileID)
{
    const qsizetype slash = fileID.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    return domainForModule(fileID.left(slash));
}

namespace {
// The module a source path belongs to and its file name, as SourceCodeLocation::file() describes
// them; an empty module when the path names none. Works on the raw path without building any text:
// this runs for every log call that names no domain.
struct SourcePathParts
{
    std::string_view module;
    std::string_view fileName;
};

SourcePathParts splitSourcePath(const char *path)
{
    const std::string_view full(path ? path : "");
    thread_local std::vector<std::string_view> parts;
    parts.clear();
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t slash = full.find('/', start);
        if (slash == std::string_view::npos)
            slash = full.size();
        if (slash > start)
            parts.push_back(full.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty())
        return {};
    const std::string_view fileName = parts.back();
    // Packages/<Package>/Sources/<Module>/.../File.cpp
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (parts[i] == "Sources" && i + 2 < parts.size())
            return {parts[i + 1], fileName};
    }
    auto has = [](std::string_view name) { return std::find(parts.begin(), parts.end(), name) != parts.end(); };
    // The main application's sources (Apps/Murvane/..., the former MacOS/ folder).
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "Apps" && parts[i + 1] == "Murvane")
            return {"Murvane_AI", fileName};
    }
    if (has("MacOS"))
        return {"Murvane_AI", fileName};
    for (const char *module : {"MurvaneMenu", "MurvanePlatform"}) {
        if (has(module))
            return {module, fileName};
    }
    if (parts.size() >= 2)
        return {parts[parts.size() - 2], fileName};
    return {{}, fileName};
}
} // namespace

QString SourceCodeLocation::file() const
{
    const SourcePathParts parts = splitSourcePath(path);
    const QString fileName = QString::fromUtf8(parts.fileName.data(), qsizetype(parts.fileName.size()));
    if (parts.module.empty())
        return fileName;
    return QString::fromUtf8(parts.module.data(), qsizetype(parts.module.size())) + u'/' + fileName;
}

std::optional<Domain> SourceCodeLocation::moduleDomain() const
{
    const std::string_view module = splitSourcePath(path).module;
    for (const auto &entry : kModuleDomains) {
        if (module == entry.module)
            return entry.domain;
    }
    return std::nullopt;
}

QString SourceCodeLocation::formatted() const
{
    const QString fileID = file();
    const qsizetype slash = fileID.indexOf(u'/');
    const QString module = slash < 0 ? QString() : fileID.left(slash);
    const QString rest = slash < 0 ? fileID : fileID.mid(slash + 1);
    const qsizetype dot = rest.lastIndexOf(u'.');
    const QString fileName = dot < 0 ? QString() : rest.left(dot);
    QString text = module;
    if (!fileName.isEmpty()) {
        if (!module.isEmpty())
            text += u'/';
        text += fileName;
    }
    const QString functionText = QString::fromUtf8(function ? function : "");
    if (!functionText.isEmpty())
        text += u'.' + functionText;
    return text + u' ' + QString::number(line) + u':' + QString::number(column);
}

bool operator==(const SourceCodeLocation &a, const SourceCodeLocation &b)
{
    return a.line == b.line && a.column == b.column && std::strcmp(a.path, b.path) == 0
            && std::strcmp(a.function, b.function) == 0;
}

} // namespace murvane::Log
