// The entry of a Google Benchmark program that draws text: QTextDocument and fonts need a GUI
// application, and the offscreen platform needs no display.
#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace bench {

inline int runOffscreenBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
