// What the engines' benchmarks print beside their verdicts: the processor's vector units, the
// build of our kernels that runs on it, the kernels OpenBLAS chose for itself on it, and the
// OPENBLAS_* variables of the run. A user's program runs what its processor has, so the benchmarks
// hold neither side to narrower kernels; a variable a machine sets (OPENBLAS_CORETYPE keeps
// OpenBLAS to one core's kernels) is named here, so that a run under one says so.
#pragma once

#include <MurvaneWhisper/Kernels.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <dlfcn.h>

namespace bench {

// "avx2 fma f16c avx512f ...": the vector units the kernels may use that this processor has.
inline QString cpuFeatures()
{
    QStringList features;
#if defined(__x86_64__)
    __builtin_cpu_init();
#define MURVANE_BENCH_FEATURE(name)                                                                                    \
    if (__builtin_cpu_supports(name))                                                                                  \
        features << QStringLiteral(name);
    MURVANE_BENCH_FEATURE("avx2")
    MURVANE_BENCH_FEATURE("fma")
    MURVANE_BENCH_FEATURE("avx512f")
    MURVANE_BENCH_FEATURE("avx512vl")
    MURVANE_BENCH_FEATURE("avx512bw")
    MURVANE_BENCH_FEATURE("avx512dq")
#undef MURVANE_BENCH_FEATURE
#endif
    return features.isEmpty() ? QStringLiteral("none") : features.join(u' ');
}

// The kernels OpenBLAS runs in this process ("Haswell", "SkylakeX", "Cooperlake"...): its own choice
// for this processor unless OPENBLAS_CORETYPE names another.
inline QString openBlasCore()
{
    void *library = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libopenblas.so.0", RTLD_NOW);
    const auto name = library ? reinterpret_cast<char *(*)()>(dlsym(library, "openblas_get_corename")) : nullptr;
    return name ? QString::fromLatin1(name()) : QStringLiteral("unknown");
}

// "OPENBLAS_CORETYPE=Haswell OPENBLAS_L2_SIZE=512", or "no OPENBLAS_CORETYPE or OPENBLAS_L2_SIZE".
inline QString openBlasVariables()
{
    QStringList set;
    for (const char *name : {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE", "OPENBLAS_VERBOSE"})
        if (const char *value = std::getenv(name); value && *value)
            set << QStringLiteral("%1=%2").arg(QLatin1String(name), QLatin1String(value));
    return set.isEmpty() ? QStringLiteral("no OPENBLAS_CORETYPE or OPENBLAS_L2_SIZE") : set.join(u' ');
}

// One line for the run's header and its verdicts: "cpu avx2 fma avx512f ...; ours avx512 kernels;
// OpenBLAS Cooperlake; no OPENBLAS_CORETYPE or OPENBLAS_L2_SIZE".
inline QString runEnvironment()
{
    namespace kernels = murvane::whisper::kernels;
    return QStringLiteral("cpu %1; ours %2 kernels; OpenBLAS %3; %4")
            .arg(cpuFeatures(), QLatin1String(kernels::kernelBuildName(kernels::kernelBuildInUse())), openBlasCore(),
                 openBlasVariables());
}

} // namespace bench
