// The processor cores this process may keep busy: those it may run on (its affinity, as taskset or
// a container's cpuset leave it) and no more than its control group's processor quota grants.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace murvane::whisper::UsableCores {

// The cores the calling thread may run on; at least 1.
int affinityCores();

// The cores a quota grants, rounded up (1.5 cores of time keep two busy part of the time): for a
// cgroup v2 "cpu.max" text ("<quota> <period>", "max" for none), none when it sets no limit or
// cannot be read.
std::optional<int> cpuMaxCores(const QByteArray &text);
// The same for cgroup v1's "cpu.cfs_quota_us" (-1 for none) and "cpu.cfs_period_us" texts.
std::optional<int> cfsQuotaCores(const QByteArray &quota, const QByteArray &period);

// The tightest quota on the process's control group and its parents, as "/proc/self/cgroup" and
// the files under "/sys/fs/cgroup" say (both read under `root`: "/" for the system, a fixture's
// folder in tests); none when no group sets one.
std::optional<int> quotaCores(const QString &root = QStringLiteral("/"));

// The smaller of the two; at least 1.
int usableCores();

} // namespace murvane::whisper::UsableCores
