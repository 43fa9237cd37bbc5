// Accept-attribute content types.
#include "MurvaneCore/AcceptAttribute.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Checks how the comma-separated pieces of an accept attribute become MIME types. The tests
// compare type names, and this helper keeps order and repeats, so a duplicate or a reordered
// result also fails. One test covers lists, blanks and unknown entries, the other how strictly an
// extension must match.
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
    // Three spellings of one type must collapse to a single entry.
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(".png,png,image/png"))), QStringList{QStringLiteral("image/png")});
    // The two results are compared with each other, so no particular type name for .log is
    // assumed.
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(" .log"))), names(AcceptAttribute::contentTypes(QStringLiteral(".log"))));
    EXPECT_EQ(names(AcceptAttribute::contentTypes(QStringLiteral(".zzqqx,application/x-no-such-type,image/jpeg"))),
              QStringList{QStringLiteral("image/jpeg")});
    const auto fixed = AcceptAttribute::contentTypes(
        QStringLiteral("image/png,image/jpeg,image/gif,image/webp,text/plain,application/json,.log"));
    // Six entries are media types; the bound leaves open whether .log adds a seventh.
    EXPECT_GE(fixed.size(), 6);
    EXPECT_EQ(fixed.first().name(), QStringLiteral("image/png"));
}

TEST(AcceptAttributeTest, AnExtensionMustBeDeclaredAsItIs)
{
    // Only the piece's own extension counts: a longer text that merely ends in a known extension,
    // or one with a line break kept in it, has no declared type.
    const struct { const char *attribute; QStringList expected; } cases[] = {
        {".x.png", {}},
        {"x.png", {}},
        {"\n.png", {}},
        {".PNG", {QStringLiteral("image/png")}},
        {"JPG", {QStringLiteral("image/jpeg")}},
        {".tar.gz", {QStringLiteral("application/x-compressed-tar")}},
        {".x.png,.json", {QStringLiteral("application/json")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(AcceptAttribute::contentTypes(QString::fromUtf8(c.attribute))), c.expected) << c.attribute;
}

} // namespace
