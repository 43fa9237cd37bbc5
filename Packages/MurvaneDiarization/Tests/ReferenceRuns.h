// What the tests against a numpy reference (Tests/reference/*.py) share: running the script, and
// passing float32 arrays to it and back through files.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace murvane::test {

// Runs Tests/reference/<script> with `arguments` on one BLAS thread; false (and the script's error
// output in `error`) when it fails.
inline bool runReferenceScript(const QString &script, const QStringList &arguments, std::string &error)
{
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("1"));
    python.setProcessEnvironment(environment);
    const QString path = QDir(qEnvironmentVariable("MURVANE_TEST_DATA")).filePath(QStringLiteral("reference/") + script);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{path} + arguments);
    if (!waitForFinished(python, 600000) || python.exitCode() != 0) {
        error = python.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

inline void writeFloats(const QString &path, const std::vector<float> &values)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(values.data()), qint64(values.size() * sizeof(float)));
}

inline std::vector<float> readFloats(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> values(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

// The largest difference against the largest expected magnitude.
inline double relativeError(const std::vector<float> &actual, const std::vector<float> &expected)
{
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        worst = std::max(worst, std::abs(double(actual[i]) - expected[i]));
        scale = std::max(scale, std::abs(double(expected[i])));
    }
    return worst / std::max(scale, 1e-12);
}

} // namespace murvane::test
