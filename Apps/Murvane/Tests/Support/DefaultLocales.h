// Texts written the way a locale writes them: each case runs with its locale as the default one,
// with the date formatters made afresh in it, and the C locale comes back afterwards.
#pragma once

#include "MurvaneExtensions/Formatters.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace murvane::test {

// Calls `text` in each case's locale and compares what it gives with the case's text.
template<typename Text>
void expectInEachLocale(const QList<std::pair<QLocale, const char *>> &cases, Text text)
{
    for (const auto &[locale, expected] : cases) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        Formatter::threadCache().clear(); // the formatters follow the locale they were made in
        EXPECT_EQ(text(), QString::fromUtf8(expected));
    }
    QLocale::setDefault(QLocale::c());
    Formatter::threadCache().clear();
}

} // namespace murvane::test
