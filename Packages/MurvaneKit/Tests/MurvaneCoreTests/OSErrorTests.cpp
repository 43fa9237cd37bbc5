// Operating-system status errors.
#include "MurvaneCore/OSError.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace murvane;

namespace {

// Builds status errors by hand and checks the text, help anchor, attachments and metadata they
// expose; no system call has to fail. The second test adds a recovery suggestion and an underlying
// error, then throws the result to check that the status survives a catch by base type.
TEST(OSErrorTest, CarriesItsStatusAndTheSystemText)
{
    const OSError error(ENOENT, "Cannot read the hot key", {.domain = Log::Domain::ui});
    EXPECT_EQ(error.status(), ENOENT);
    ASSERT_TRUE(error.helpAnchor());
    EXPECT_FALSE(error.helpAnchor()->redactedText().isEmpty());
    EXPECT_TRUE(error.attachments().isEmpty());
    EXPECT_TRUE(error.fullDescription().startsWith(QStringLiteral("Cannot read the hot key. ")));

    const QVariantMap info = error.errorUserInfo();
    // This error was built without a suggestion or an underlying error, so their keys must be left
    // out.
    for (const QString &key : info.keys())
        EXPECT_FALSE(key.contains(QStringLiteral("Recovery")) || key.contains(QStringLiteral("Underlying"))) << key.toStdString();
}

TEST(OSErrorTest, MetadataAlwaysHoldsTheStatusBeforeTheUnderlyingError)
{
    // Status 0 gives no help anchor, yet the metadata still lists the status code.
    const OSError plain(0, "Nothing");
    EXPECT_FALSE(plain.helpAnchor());
    EXPECT_TRUE(plain.metadata().contains(QStringLiteral("Status code")));

    const OSError nested(OSError::itemNotFound, "Missing token",
                         {.recoverySuggestion = Log::Message("Sign in again"), .underlyingError = makeErrorPtr(CommonError("Inner"))});
    // In the order the error's log line lists them.
    const Log::Metadata metadata = nested.metadata();
    QStringList keys;
    for (const auto &[key, value] : metadata.entries())
        keys.append(key);
    // indexOf gives -1 for an absent key, so a missing "Status code" or "Underlying" fails the
    // comparisons below.
    const auto at = [&](const char *key) { return keys.indexOf(QString::fromLatin1(key)); };
    EXPECT_LT(at("Recovery"), at("Status code"));
    EXPECT_LT(at("Status code"), at("Underlying"));

    try {
        throw nested;
    } catch (const MurvaneError &thrown) {
        const auto *os = dynamic_cast<const OSError *>(&thrown);
        ASSERT_NE(os, nullptr);
        EXPECT_EQ(os->status(), OSError::itemNotFound);
    }
}

} // namespace
