// Fixes the locale of the whole test run to US English, before any formatter is built.
#include <QLocale>

#include <gtest/gtest.h>

namespace {

class ExtensionsTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

[[maybe_unused]] testing::Environment *const extensionsEnvironment =
    testing::AddGlobalTestEnvironment(new ExtensionsTestEnvironment);

} // namespace
