// Levels, domains and source locations shared by log events, errors and traces.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <source_location>

namespace murvane::Log {

// The enumeration tables' raw values next to the hand-written ones of this namespace.
using ::murvane::rawValue;

enum class Level { debug, info, warning, error };

enum class Domain {
    app,
    mobile,
    analytics,
    api,
    data,
    ui,
    unknown,
    database,
    network,
    logger,
    account,
    accessibility,
    calendar,
    recognition,
    recording,
    template_, // "template" is a C++ keyword
    recap,
    player,
    onboarding,
    preferences,
    text,
    userActivity,
    windowManagement,
    windowSwitcher,
    menuBar,
    meetingDetector,
    auth,
    integrations,
};

// The category name: the system-log category, the "domain" report tag and metadata value.
QString rawValue(Domain domain);
// The case name as declared ("userActivity", "template").
QString caseName(Domain domain);
// The fixed error code of every error of the domain.
qint64 errorCode(Domain domain);
// The domain of a module name ("MurvaneAPI" -> api); nothing for modules without one.
std::optional<Domain> domainForModule(QStringView moduleName);
// The domain of a file identifier "Module/File.cpp": the module part mapped as above.
std::optional<Domain> domainForFileID(QStringView fileID);

// Where an event or an error was made. `path` and `function` are static texts from the compiler.
struct SourceCodeLocation
{
    const char *path = "";
    const char *function = "";
    quint64 line = 0;
    quint64 column = 0;

    static SourceCodeLocation current(std::source_location location = std::source_location::current())
    {
        return {location.file_name(), location.function_name(), location.line(), location.column()};
    }
    static SourceCodeLocation from(const std::source_location &location)
    {
        return {location.file_name(), location.function_name(), location.line(), location.column()};
    }

    // The file identifier "Module/File.cpp" derived from the path: the module of
    // Packages/<Package>/Sources/<Module>/..., "Murvane_AI" for the application under MacOS/,
    // "MurvaneMenu" for the helper, "MurvanePlatform" for the platform layer, else the parent folder.
    QString file() const;
    // The domain of the file's module: domainForFileID(file()), without building the text.
    std::optional<Domain> moduleDomain() const;
    // "Module/File.function <line>:<column>" (the file name without its extension).
    QString formatted() const;
    QString text() const { return formatted(); }

    friend bool operator==(const SourceCodeLocation &a, const SourceCodeLocation &b);
};

} // namespace murvane::Log
