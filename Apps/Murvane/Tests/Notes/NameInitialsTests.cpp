// Badge initials from names and addresses.
#include "Murvane/Notes/NameInitials.h"

#include <QList>
#include <QString>

#include <utility>

#include <gtest/gtest.h>

using namespace murvane;

// A row's expected text is exact, so the cases also fix the limit of two initials (three words
// still give "AM"), the upper-casing of accented letters, and that an emoji with its skin tone
// counts as one initial although it spans several UTF-16 units.
TEST(NameInitials, FromNamesAndAddresses)
{
    const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("ana maria lima"), QStringLiteral("AM")},
            {QStringLiteral("ana.lima@example.com"), QStringLiteral("AL")},
            {QStringLiteral("ben_o@corp.io"), QStringLiteral("BO")},
            {QStringLiteral("Cleo"), QStringLiteral("C")},
            {QStringLiteral(" ._ "), QString()},
            // Nothing but "@" is kept as it is.
            {QStringLiteral("@"), QStringLiteral("@")},
            {QStringLiteral("@dora.e"), QStringLiteral("DE")},
            {QStringLiteral("élodie 👍🏽fan"), QStringLiteral("É👍🏽")},
            {QString(), QString()},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed input tells which row
    // failed.
    for (const auto &[name, initials] : cases)
        EXPECT_EQ(nameInitials(name), initials) << name.toStdString();
}
