// Questions about the machine and the running process, answered from /proc, /sys, os-release and
// uname. Every value is read anew on each call.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QString>

#include <optional>

namespace murvane::SystemInformation {

enum class CPUType { x86_64, arm64 };

enum class ProcessTranslationType : qint32 { native = 0, emulated = 1, unknown = -1 };
QString name(ProcessTranslationType type);

enum class ChipFamily { m1, m2, m3, m4, m5, intel, unknown };

// The architecture the program was built for.
CPUType architecture();
// Processes here always run natively.
ProcessTranslationType processTranslation();
QString hardwareModel();
QString cpuBrand();
ChipFamily chipFamily();
ChipFamily chipFamily(const QString &cpuBrand, const QString &hardwareModel);
double freeMemoryGB();
QString osName();
QString osVersion();

// Parsers of the files read above (for tests).
double freeMemoryGB(const QString &meminfo);
QString osName(const QString &osRelease, const QString &version);
QString osVersion(const QString &osRelease, const QString &kernelRelease);

} // namespace murvane::SystemInformation

namespace murvane {
MURVANE_ENUM_TABLE(SystemInformation::CPUType, {SystemInformation::CPUType::x86_64, "x86_64"},
                   {SystemInformation::CPUType::arm64, "arm64"})
MURVANE_ENUM_TABLE(SystemInformation::ChipFamily, {SystemInformation::ChipFamily::m1, "m1"},
                   {SystemInformation::ChipFamily::m2, "m2"}, {SystemInformation::ChipFamily::m3, "m3"},
                   {SystemInformation::ChipFamily::m4, "m4"}, {SystemInformation::ChipFamily::m5, "m5"},
                   {SystemInformation::ChipFamily::intel, "intel"}, {SystemInformation::ChipFamily::unknown, "unknown"})
} // namespace murvane
