// System information on Linux.
#include "MurvaneCore/SystemInformation.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace murvane::SystemInformation {

namespace sysinfo_detail {
// An unreadable file gives an empty text, the same as an empty file; the callers below take that
// as the sign to try another source or report nothing.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 1 MiB (1 << 20 bytes); anything beyond that is cut off.
    QByteArray bytes = file.read(1 << 20);
    // Device-tree strings end with a zero byte.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

QString osReleaseField(const QString &osRelease, const QString &key)
{
    for (const QString &line : osRelease.split(QLatin1Char('\n'))) {
        // The equals sign is part of the prefix so that asking for "VERSION" does not pick up the
        // "VERSION_ID" line.
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // Removes one pair of matching quotes, so "Fedora Linux" in quotes loses them. The length
        // test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) && value.endsWith(value[0]))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString osRelease()
{
    const QString text = readText(QStringLiteral("/etc/os-release"));
    // The second path is also tried when the first file exists but is empty.
    return text.isEmpty() ? readText(QStringLiteral("/usr/lib/os-release")) : text;
}

QString kernelRelease()
{
    utsname names{};
    // An empty release is harmless to osVersion(), which then has no match for it and ends at
    // "0.0.0".
    return uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
}
} // namespace sysinfo_detail

QString name(ProcessTranslationType type)
{
    switch (type) {
    case ProcessTranslationType::native: return QStringLiteral("native");
    case ProcessTranslationType::emulated: return QStringLiteral("emulated");
    case ProcessTranslationType::unknown: return QStringLiteral("unknown");
    }
    return {};
}

CPUType architecture()
{
#if defined(__aarch64__)
    return CPUType::arm64;
#else
    // Every target other than 64-bit ARM is reported as x86_64.
    return CPUType::x86_64;
#endif
}

ProcessTranslationType processTranslation()
{
    return ProcessTranslationType::native;
}

QString hardwareModel()
{
    const QString product = sysinfo_detail::readText(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    // Machines without DMI data, as many ARM boards are, describe themselves in the device tree
    // instead.
    return product.isEmpty() ? sysinfo_detail::readText(QStringLiteral("/proc/device-tree/model")) : product;
}

QString cpuBrand()
{
    const QString cpuinfo = sysinfo_detail::readText(QStringLiteral("/proc/cpuinfo"));
    for (const QString &line : cpuinfo.split(QLatin1Char('\n'))) {
        // The match is case-sensitive, so the x86 line "model", which holds a number, fits neither
        // prefix. The first fitting line with a colon wins, which on x86 is that of the first
        // processor listed.
        if (line.startsWith(QStringLiteral("model name")) || line.startsWith(QStringLiteral("Model"))) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

ChipFamily chipFamily()
{
    return chipFamily(cpuBrand(), hardwareModel());
}

ChipFamily chipFamily(const QString &brand, const QString &model)
{
    const QString lower = brand.toLower();
    // The brand is judged before the model, so a brand containing "intel" settles the answer
    // whatever the model says.
    if (lower.contains(QStringLiteral("intel")))
        return ChipFamily::intel;
    for (ChipFamily family : {ChipFamily::m5, ChipFamily::m4, ChipFamily::m3, ChipFamily::m2, ChipFamily::m1}) {
        // The table names are lower case like the lowered brand: "Apple M2 Pro" becomes "apple m2
        // pro", which contains "apple m2".
        if (lower.contains(QStringLiteral("apple ") + rawValue(family)))
            return family;
    }
    // Used when the brand decides nothing. Prefixes are case-sensitive and the generation number
    // matters: "MacBookPro17,1" gives m1, "MacBookPro16,1" gives intel, and "Mac17" does not match
    // either of them.
    const auto startsWithAny = [&](std::initializer_list<const char *> prefixes) {
        for (const char *prefix : prefixes) {
            if (model.startsWith(QLatin1String(prefix)))
                return true;
        }
        return false;
    };
    if (startsWithAny({"Mac17"}))
        return ChipFamily::m5;
    if (startsWithAny({"Mac16"}))
        return ChipFamily::m4;
    if (startsWithAny({"Mac15"}))
        return ChipFamily::m3;
    if (startsWithAny({"Mac14"}))
        return ChipFamily::m2;
    if (startsWithAny({"Mac13", "MacBookPro17", "MacBookPro18", "MacBookAir10", "Macmini9", "iMac21"}))
        return ChipFamily::m1;
    if (startsWithAny({"MacBookPro15", "MacBookPro16", "MacBookAir9", "Macmini8", "iMac19", "iMac20", "MacPro7"}))
        return ChipFamily::intel;
    return ChipFamily::unknown;
}

double freeMemoryGB()
{
    return freeMemoryGB(sysinfo_detail::readText(QStringLiteral("/proc/meminfo")));
}

double freeMemoryGB(const QString &meminfo)
{
    // Free and inactive memory, as the kernel counts them in KiB.
    static const QRegularExpression line(QStringLiteral("^(MemFree|Inactive):\\s+(\\d+) kB$"), QRegularExpression::MultilineOption);
    // The pattern wants the colon right after the name, so "Inactive(anon):" is not added on top
    // of "Inactive:".
    qint64 kib = 0;
    bool found = false;
    auto it = line.globalMatch(meminfo);
    while (it.hasNext()) {
        kib += it.next().captured(2).toLongLong();
        found = true;
    }
    // A GB is 2^30 bytes here: 2097152 kB free and 1048576 kB inactive add up to 3145728 KiB,
    // which gives 3.0. With neither line present the result is 0.
    return found ? double(kib) * 1024.0 / double(1LL << 30) : 0.0;
}

QString osName()
{
    return osName(sysinfo_detail::osRelease(), osVersion());
}

QString osName(const QString &osRelease, const QString &version)
{
    const QString name = sysinfo_detail::osReleaseField(osRelease, QStringLiteral("NAME"));
    // The version appears only in the fallback, as in "Linux 6.8.0"; a distribution's NAME is
    // returned alone.
    return name.isEmpty() ? QStringLiteral("Linux ") + version : name;
}

QString osVersion()
{
    return osVersion(sysinfo_detail::osRelease(), sysinfo_detail::kernelRelease());
}

QString osVersion(const QString &osRelease, const QString &kernelRelease)
{
    // Three numbers: the distribution's version when it is numeric, else the kernel's.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    // A missing VERSION_ID comes back empty, fails the match and lets the kernel release take its
    // turn.
    for (const QString &candidate : {sysinfo_detail::osReleaseField(osRelease, QStringLiteral("VERSION_ID")), kernelRelease}) {
        // Anchored at the start but not at the end, so "6.8.0-45-generic" yields 6.8.0.
        const auto match = numbers.match(candidate);
        if (!match.hasMatch())
            continue;
        // Groups that took no part in the match are empty and become "0": "24" gives "24.0.0" and
        // "22.04" gives "22.04.0", with the leading zero kept.
        const auto part = [&](int i) { return match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i); };
        return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
    }
    return QStringLiteral("0.0.0");
}

} // namespace murvane::SystemInformation
