// Metadata order, rendering and serialisation; the metadata of errors of every kind.
#include "LogSinkFixture.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/StringAdditions.h"

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QRectF>

#include <limits>

#include <gtest/gtest.h>

using namespace murvane;
using Log::Metadata;

namespace {
Log::Message masked(const char *before, const char *secret)
{
    return Log::message(before, Log::redact(QString::fromUtf8(secret)));
}

// A value whose conversion to message text fails.
struct Unprintable
{
    QList<Log::Message::Fragment> logMessageFragments(std::optional<Log::Mask>) const
    {
        throw std::runtime_error("no text");
    }
};
} // namespace

TEST(LogMetadata, EntriesKeepTheirPlace)
{
    Metadata metadata;
    metadata.set("K1", 1);
    metadata.set("K2", 2);
    metadata.set("K1", 3);
    EXPECT_EQ(test::keysOf(metadata), QStringList({"K1", "K2"}));
    EXPECT_EQ(metadata.get<qint64>("K1"), 3);
    EXPECT_EQ(metadata.get<double>("K1"), std::nullopt); // not read back as another type
    metadata.set("K1", std::optional<QString>());
    EXPECT_EQ(test::keysOf(metadata), QStringList({"K2"}));
    EXPECT_EQ(fromRaw<Metadata::Key>("Coding path"), Metadata::Key::codingPath);
    EXPECT_EQ(fromRaw<Metadata::Key>("reason"), std::nullopt);
    metadata.set(Metadata::Key::failureReason, "r");
    EXPECT_TRUE(metadata.contains("Reason"));
}

TEST(LogMetadata, MergeKeepsOrMovesValuesByTheirSource)
{
    Metadata base{{"Reason", "b"}, {"X", 1}};
    const Metadata other{{"Reason", "a"}, {"New", 2}};
    Metadata original = base;
    original.merge(other, Metadata::PreferredSource::original);
    EXPECT_EQ(original.get<QString>("Reason"), "b");
    EXPECT_EQ(test::keysOf(original), QStringList({"Reason", "X", "New"}));
    Metadata last = base;
    last.merge(other, Metadata::PreferredSource::last);
    EXPECT_EQ(last.get<QString>("Reason"), "a");
    Metadata decided = base;
    EXPECT_THROW(decided.merge(Metadata{{"New", 1}, {"X", 2}, {"Later", 3}},
                               [](const QString &, const Log::MetadataValue &, const Log::MetadataValue &) -> bool {
                                   throw std::runtime_error("stop");
                               }),
                 std::runtime_error);
    EXPECT_EQ(test::keysOf(decided), QStringList({"Reason", "X", "New"})); // merged before the failure stay
}

TEST(LogMetadata, SerialisedForms)
{
    Metadata nested{{"ok", "yes"}, {"bad", QVariant(QVariantMap{{"", 1}})}};
    const Metadata metadata{
            {"flag", true},
            {"data", QByteArray("hi")},
            {"rect", QVariant(QRectF(1, 2, 3, 4))},
            {"secret", masked("id=", "12345")},
            {"url", QUrl::fromLocalFile("/tmp/a b.txt")},
            {"nested", nested},
            {"when", QDateTime(QDate(2026, 1, 1), QTime(13, 0), Qt::UTC)},
    };
    const QVariantMap redacted = *metadata.serializedDictionary();
    EXPECT_EQ(redacted["flag"].typeId(), QMetaType::QString);
    EXPECT_EQ(redacted["flag"].toString(), "true");
    EXPECT_EQ(redacted["data"].toString(), "aGk=");
    EXPECT_EQ(redacted["rect"].toList(), QVariantList({1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(redacted["secret"].toString(), "id=####");
    EXPECT_EQ(redacted["url"].toString(), "file:///tmp/a%20b.txt");
    EXPECT_EQ(redacted["nested"].toMap().keys(), QStringList({"ok"})); // the entry with an empty key is left out
    EXPECT_EQ(redacted["when"].toDateTime(), QDateTime(QDate(2026, 1, 1), QTime(13, 0), Qt::UTC));
    EXPECT_EQ(metadata.serializedValue(false)["secret"].toString(), "id=12345");
    EXPECT_FALSE(Metadata().serializedDictionary().has_value());
    EXPECT_FALSE(Metadata().rendered(2, true).has_value());
}

TEST(LogMetadata, NumbersKeepTheirValueInTextAndSerialisedForm)
{
    struct Case
    {
        const char *name;
        Log::MetadataValue value;
        const char *text;
    };
    const Case cases[] = {
            {"largest unsigned 64-bit", quint64(18446744073709551615ULL), "18446744073709551615"},
            {"unsigned just above the signed range", quint64(9223372036854775808ULL), "9223372036854775808"},
            {"largest signed 64-bit", qint64(9223372036854775807LL), "9223372036854775807"},
            {"negative", -3, "-3"},
            {"float", 0.1f, "0.1"},
            {"float of a short decimal", 3.3f, "3.3"},
            {"double", 0.1, "0.1"},
            {"double needing all its digits", 0.1 + 0.2, "0.30000000000000004"},
            {"double with sixteen significant digits", 1234567.890123456, "1234567.890123456"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.text(true), QString::fromUtf8(c.text)) << c.name;
        // Serialised as a number of the same value (reports carry it as a JSON number).
        const QVariant serialised = Metadata{{"n", c.value}}.serializedValue(true)["n"];
        EXPECT_NE(serialised.typeId(), QMetaType::QString) << c.name;
        EXPECT_EQ(serialised.toString(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(LogMetadata, RenderingIndentsNestedMetadataAndHidesCodeLocationsWhenRedacted)
{
    Metadata inner{{"Reason", "inner"}, {"Code location", "A/B.f 1:1"}};
    const Metadata metadata{{"K1", "v"},
                            {"K2", true},
                            {"when", QDateTime(QDate(2026, 1, 1), QTime(14, 5, 9, 123), Qt::UTC)},
                            {"Underlying", inner},
                            {"file", QUrl::fromLocalFile("/tmp/x")}};
    EXPECT_EQ(
            *metadata.rendered(2, true),
            "\t\tK1: v\n\t\tK2: true\n\t\twhen: 02:05:09.123\n\t\tUnderlying: \n\t\t\tReason: inner\n\t\tfile: /tmp/x");
    EXPECT_TRUE(metadata.rendered(2, false)->contains("\t\t\tCode location: A/B.f 1:1"));
}

TEST(ErrorMetadata, SystemErrorsGiveTheStandardKeysAndNestTheirChain)
{
    const Log::SourceCodeLocation location{"/src/Packages/MurvaneKit/Sources/MurvaneKit/TileGrid.cpp",
                                           "position(animated:)", 356, 20};
    EXPECT_EQ(location.formatted(), "MurvaneKit/TileGrid.position(animated:) 356:20");
    EXPECT_EQ((Log::SourceCodeLocation{"Loose", "f", 1, 2}.formatted()), ".f 1:2");
    CommonError inner("inner", {}, location);
    CommonError outer("outer", {.helpAnchor = Log::Message("help"), .underlyingError = makeErrorPtr(inner)}, location);
    const Metadata metadata = outer.metadata();
    EXPECT_EQ(test::keysOf(metadata), QStringList({"Reason", "Domain", "Time", "Code location", "Help", "Underlying"}));
    EXPECT_EQ(metadata.get<QString>("Domain"), "data");
    EXPECT_EQ(metadata.get<QString>("Code location"), "MurvaneKit/TileGrid.position(animated:) 356:20");
    EXPECT_EQ(test::keysOf(*metadata.value("Underlying")->nested()),
              QStringList({"Reason", "Domain", "Time", "Code location"}));
    EXPECT_EQ(Log::Error("x").metadata().get<QString>("Domain"), "logger");
}

TEST(ErrorMetadata, DebugDescriptionAndBridging)
{
    CommonError plain("Upload failed",
                      {.domain = Log::Domain::userActivity, .metadata = Metadata{{"Reason", "r"}, {"Domain", "d"}}});
    EXPECT_EQ(plain.debugDescription(), "🔴 [userActivity] Upload failed");
    CommonError rich("Upload failed", {.domain = Log::Domain::api, .metadata = Metadata{{"Id", 7}}});
    EXPECT_EQ(rich.debugDescription(), "🔴 [api] Upload failed\n\t\tId: 7");
    const PlatformError bridged = plain.toPlatformError();
    EXPECT_EQ(bridged.domain(), "murvane.ai.macos");
    EXPECT_EQ(bridged.code(), 3100);
    EXPECT_EQ(bridged.userInfo().keys(), QStringList({"NSDebugDescription", "NSLocalizedDescription"}));
}

TEST(ErrorMetadata, PlatformErrors)
{
    const QString home = QStringLiteral("/home/") + Log::currentUserName() + QStringLiteral("/notes.txt");
    const PlatformError child(PlatformError::urlErrorDomain, -1009);
    const PlatformError error(QString(), 0,
                              {{ErrorKey::localizedFailureReason, "disk full"},
                               {ErrorKey::filePath, home},
                               {ErrorKey::sourceFilePath, QString()},
                               {ErrorKey::stringEncoding, 4},
                               {"Other", 12}},
                              {makeErrorPtr(child)});
    const Metadata metadata = Log::metadataForPlatformError(error);
    EXPECT_EQ(metadata.get<QString>("Domain"), "NSError");
    EXPECT_EQ(metadata.get<QString>("Reason"), "disk full");
    EXPECT_FALSE(metadata.contains(ErrorKey::sourceFilePath));
    EXPECT_EQ(metadata.get<QString>(ErrorKey::stringEncoding), "Unicode (UTF-8)");
    EXPECT_EQ(metadata.get<QString>("Other"), "12");
    EXPECT_EQ(metadata.value(ErrorKey::filePath)->text(true), "/home/____/notes.txt");
    EXPECT_EQ(metadata.value(ErrorKey::filePath)->text(false), home);
    EXPECT_EQ(metadata.value(ErrorKey::underlyingError)->nested()->get<QString>("Domain"), "NSURLErrorDomain -1009");
    EXPECT_TRUE(metadata.rendered(2, true)->contains("\t\tNSUnderlyingError: \n\t\t\tDomain: NSURLErrorDomain -1009"));
}

TEST(ErrorMetadata, DecodingAndCancellation)
{
    const json::DecodingError missing(json::DecodingError::Kind::keyNotFound, {"recording", "details"},
                                      QStringLiteral("No value associated with key \"title\"."));
    const Metadata metadata = Log::metadataOfError(missing);
    EXPECT_EQ(test::keysOf(metadata), QStringList({"Reason", "Coding key", "Coding path"}));
    EXPECT_EQ(metadata.get<QString>("Reason"), "Decoding process didn't find key in decoding container");
    EXPECT_EQ(metadata.get<QString>("Coding key"), "title");
    EXPECT_EQ(metadata.get<QString>("Coding path"), "recording.details");
    EXPECT_EQ(Log::metadataOfError(CancellationError()).get<QString>("Reason"), "Asynchronous task was cancelled");
    try {
        json::Decoder(QJsonValue(QStringLiteral("text"))).decode<int>();
        FAIL();
    } catch (const json::DecodingError &mismatch) {
        const Metadata typed = Log::metadataOfError(mismatch);
        EXPECT_EQ(test::keysOf(typed), QStringList({"Reason", "Coding expected type", "Coding path"}));
        EXPECT_FALSE(typed.get<QString>("Coding expected type")->isEmpty());
    }
}

TEST(ErrorMetadata, EncodingErrorNamesValueAndCommaPath)
{
    const QJsonObject body{{"recording", QJsonObject{{"details", std::numeric_limits<double>::infinity()}}}};
    try {
        json::requireEncodable(body);
        FAIL() << "an infinite number must not encode";
    } catch (const json::EncodingError &error) {
        const Metadata metadata = Log::metadataOfError(error);
        EXPECT_EQ(test::keysOf(metadata), QStringList({"Reason", "Coding value", "Coding path"}));
        EXPECT_EQ(metadata.get<QString>("Reason"), "Encoding proccess couldn't encode the given value");
        EXPECT_EQ(metadata.get<QString>("Coding value"), "inf");
        EXPECT_EQ(metadata.get<QString>("Coding path"), "recording, details");
    }
}

TEST(LogAttachmentTest, NamesTextsAndEncodings)
{
    using Type = Log::Attachment::ContentType;
    using test::logErrorReasonOf;
    EXPECT_EQ(logErrorReasonOf([] { Log::Attachment("", QByteArray("x"), Type::json); }),
              "An attachment name cannot be empty");
    EXPECT_EQ(logErrorReasonOf([] { Log::Attachment("n", QByteArray(), Type::json); }), QString());
    EXPECT_EQ(logErrorReasonOf([] { Log::Attachment("", QString(), Type::json); }),
              "An attachment name cannot be empty");
    EXPECT_EQ(logErrorReasonOf([] { Log::Attachment("n", QString(), Type::json); }),
              "The given text attachment cannot be empty");
    EXPECT_EQ(
            logErrorReasonOf([] { Log::Attachment("n", QStringLiteral("日本"), Type::xml, QStringConverter::Latin1); }),
            "The text couldn't be converted into data");
    EXPECT_EQ(Log::Attachment(QString(), QUrl::fromLocalFile("/tmp/report.json"), Type::json).name(), "report.json");
    // The last path component, also of a folder's address that ends with a slash.
    EXPECT_EQ(Log::Attachment(QString(), QUrl(QStringLiteral("file:///tmp/logs/")), Type::arbitraryData).name(),
              "logs");
    EXPECT_EQ(Log::Attachment(QString(), QUrl(QStringLiteral("file:///")), Type::arbitraryData).name(), "/");
    EXPECT_EQ(Log::rawValue(Type::svg), "image/svg+xml");
    EXPECT_EQ(fromRaw<Type>("text/x-applescript"), Type::appleScript);
}

TEST(LogMessage, AValueThatCannotBePrintedIsLeftOutAndReported)
{
    const Log::Message message = Log::message("before ", Unprintable{}, " after");
    EXPECT_EQ(message.plainText(), "before  after");
    const Log::Message withDefault
            = Log::message("x", Log::orDefault(std::optional<QString>(), "none"), Log::redact(QStringList{"a", "b"}));
    EXPECT_EQ(withDefault.redactedText(), "xnone####, ####");
}

TEST(LogSubmissionTest, IdsDropEmptiesAndRepeats)
{
    EXPECT_EQ(Log::Submission({"upload", "", "upload", "chunk"}).ids(), QStringList({"upload", "chunk"}));
    EXPECT_EQ(Log::Submission(true).ids(), QStringList());
    EXPECT_EQ(Log::Submission(std::initializer_list<QString>{}).ids(), QStringList());
    EXPECT_FALSE(Log::Submission(false).ids().has_value());
}

TEST(StringHelpers, UnwrapOptionalsAndWrappers)
{
    bool hintAsked = false;
    EXPECT_EQ(unwrap(std::optional<int>(3),
                     [&]() -> std::optional<QString> {
                         hintAsked = true;
                         return QString();
                     }),
              3);
    EXPECT_FALSE(hintAsked);
    try {
        unwrap(std::optional<int>(), [] { return std::optional<QString>("x"); });
        FAIL();
    } catch (const std::invalid_argument &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Optional value was nil in "));
        EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(". Hint: x"));
    }
    EXPECT_TRUE(isNilOr(std::optional<int>(), [](int) -> bool { throw std::runtime_error("not called"); }));
    EXPECT_TRUE(isNilOrEmpty(std::optional<QString>(QString())));
    EXPECT_FALSE(isNilOrEmpty(std::optional<QString>("a")));
    EXPECT_EQ(count(std::optional<QStringList>()), std::nullopt);
    EXPECT_EQ(count(std::optional<QStringList>(QStringList())), 0);
    NilOnEmpty<> wrapper("");
    EXPECT_EQ(wrapper.wrappedValue(), std::nullopt);
    EXPECT_EQ(wrapper.value(), QString(""));
    wrapper.setWrappedValue(QString("a"));
    EXPECT_EQ(wrapper.wrappedValue(), "a");
    EXPECT_EQ(Filled<>("").nonEmptyValue(), std::nullopt);
    EXPECT_EQ(Filled<>("é").nonEmptyValue(), "é");
    EXPECT_EQ(fromStaticString("é").toUtf8().size(), 2);
}
