/*
 * Works out a core count from two Linux limits, the scheduler's affinity mask and the cgroup CPU
 * quotas, and takes the smaller. For the quotas it reads the group paths from /proc/self/cgroup,
 * walks each relevant path up to its root and folds every folder's quota into one running minimum.
 * An empty optional means no limit throughout: a file that cannot be opened reads as empty text,
 * which parses to no limit.
 */
#include "UsableCores.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>

#include <thread>

#include <sched.h>

namespace murvane::whisper::UsableCores {

namespace {

QByteArray readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

std::optional<int> coresOf(double quota, double period)
{
    // Written as negations so that NaN is refused along with zero and negatives, such as the -1 of
    // an unset v1 quota.
    if (!(quota > 0) || !(period > 0))
        return std::nullopt;
    // 150000 / 100000 is 1.5 and gives 2. The 1e-9 keeps a quotient that rounding left just above
    // a whole number from gaining a core.
    return std::max(1, int(std::ceil(quota / period - 1e-9)));
}

void tighten(std::optional<int> &tightest, std::optional<int> cores)
{
    if (cores && (!tightest || *cores < *tightest))
        tightest = cores;
}

// The group's folder and each of its parents up to the hierarchy's root, under `mount`.
QStringList groupAndParents(const QString &mount, QString group)
{
    QStringList folders;
    for (;;) {
        folders << QDir::cleanPath(mount + QLatin1Char('/') + group);
        if (group.isEmpty() || group == QLatin1String("/"))
            break;
        // "/a/b" becomes "/a", then the empty string, which adds the mount itself and ends the
        // loop. A path without a slash goes straight to empty.
        group = group.left(std::max<qsizetype>(0, group.lastIndexOf(QLatin1Char('/'))));
    }
    return folders;
}

} // namespace

int affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A mask the call cannot fill (more processors than the set holds): every processor counts.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1, int(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

std::optional<int> cpuMaxCores(const QByteArray &text)
{
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() != 2 || fields[0] == "max")
        return std::nullopt;
    bool quotaOk = false, periodOk = false;
    const double quota = fields[0].toDouble(&quotaOk);
    const double period = fields[1].toDouble(&periodOk);
    return quotaOk && periodOk ? coresOf(quota, period) : std::nullopt;
}

std::optional<int> cfsQuotaCores(const QByteArray &quota, const QByteArray &period)
{
    bool quotaOk = false, periodOk = false;
    const double q = quota.trimmed().toDouble(&quotaOk);
    const double p = period.trimmed().toDouble(&periodOk);
    return quotaOk && periodOk ? coresOf(q, p) : std::nullopt;
}

std::optional<int> quotaCores(const QString &root)
{
    const QString cgroups = QDir::cleanPath(root + QStringLiteral("/sys/fs/cgroup"));
    std::optional<int> tightest;
    // Lines "<id>:<controllers>:<path>": "0::<path>" in the unified (v2) hierarchy, the v1
    // controllers' own hierarchies otherwise ("4:cpu,cpuacct:<path>").
    for (const QByteArray &line : readText(QDir::cleanPath(root + QStringLiteral("/proc/self/cgroup"))).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 3)
            continue;
        const QByteArray controllers = fields[1];
        // Cut from the line, not taken from fields[2], because the path may itself contain colons;
        // the 2 counts the separators before it.
        const QString group = QString::fromUtf8(line.mid(fields[0].size() + controllers.size() + 2));
        if (fields[0] == "0" && controllers.isEmpty()) {
            for (const QString &folder : groupAndParents(cgroups, group))
                tighten(tightest, cpuMaxCores(readText(folder + QStringLiteral("/cpu.max"))));
            continue;
        }
        // Compares whole names, so "cpuset" or "cpuacct" alone does not match.
        if (!controllers.split(',').contains("cpu"))
            continue;
        for (const QString &mount : {QStringLiteral("/cpu,cpuacct"), QStringLiteral("/cpu"), QStringLiteral("/cpuacct,cpu")}) {
            if (!QFileInfo(cgroups + mount).isDir())
                continue;
            for (const QString &folder : groupAndParents(cgroups + mount, group))
                tighten(tightest, cfsQuotaCores(readText(folder + QStringLiteral("/cpu.cfs_quota_us")),
                                                readText(folder + QStringLiteral("/cpu.cfs_period_us"))));
            break;
        }
    }
    return tightest;
}

int usableCores()
{
    const int allowed = affinityCores();
    const std::optional<int> quota = quotaCores();
    return std::max(1, quota ? std::min(allowed, *quota) : allowed);
}

} // namespace murvane::whisper::UsableCores
