// Accept-attribute content types.
#include "MurvaneCore/AcceptAttribute.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

QStringList names(const QList<QMimeType> &types)
{
    QStringList result;
    for (const QMimeType &type : types)
        result.append(type.name());
    return result;
}

TEST(AcceptAttributeTest, ConvertsExtensionsAndMediaTypes)
{
    EXPECT_TRUE(AcceptAttribute::contentTypes(QString()).isEmpty());
    EXPECT_TRUE(AcceptAttribute::contentTypes(QStringLiteral(" , ,\t,")).isEmpty());
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(".png,png,image/png"))), QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(" .log"))), names(AcceptAttribute::contentTypes(QStringLiteral(".log"))));
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(".zzqqx,application/x-no-such-type,image/jpeg"))),
              QStringList{QStringLiteral("image/jpeg")});
    const auto fixed = AcceptAttribute::contentTypes(
        QStringLiteral("image/png,image/jpeg,image/gif,image/webp,text/plain,application/json,.log"));
    EXPECT_GE(fixed.size(), 6);
    EXPECT_EQ(fixed.first().name(), QStringLiteral("image/png"));
}

} // namespace
