// Byte-buffer conveniences, text digests, digest colours and durations.
#include "MurvaneExtensions/DataAdditions.h"
#include "MurvaneExtensions/DigestColor.h"
#include "MurvaneExtensions/Durations.h"
#include "MurvaneExtensions/Locking.h"
#include "MurvaneExtensions/RegularExpression.h"
#include "MurvaneExtensions/StringDigests.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

using namespace murvane;

namespace {

// Covers helpers for bytes, JSON, digests, tokens, locking and durations, mostly by comparing with
// known answers. Well-formed input is paired with empty, malformed or extreme input, because the
// helpers differ in how they report failure: no value, a fallback text, or one of two exception
// types. The digest held here is that of empty input; the byte and the text versions must both
// give it, and the colour helper takes its first three bytes. The archive test also needs python3
// on the search path, as an independent reader.
const QString emptySha256 = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

TEST(DataAdditions, Digests)
{
    EXPECT_EQ(Data::sha256Hex(QByteArray()), emptySha256);
    // This is the raw form, 32 bytes for 256 bits; the hex form is twice as long.
    EXPECT_EQ(Data::sha256Digest(QByteArray()).size(), 32);
    EXPECT_EQ(Data::md5Digest(QByteArray()).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(DataAdditions, Base64Url)
{
    // No padding is needed: three characters carry 18 bits, of which 16 form the two bytes and the
    // last two are dropped.
    EXPECT_EQ(Data::fromBase64URLEncoded(QStringLiteral("SGk")), QByteArray("Hi"));
    // Empty text is valid and decodes to empty bytes, which is a different answer from the missing
    // value for bad text.
    EXPECT_EQ(Data::fromBase64URLEncoded(QString()), QByteArray());
    // "-" and "_" stand for 62 and 63 in the URL alphabet, and "8" for 60: 111110 111111 111100
    // gives the bytes fb and ff.
    EXPECT_EQ(Data::fromBase64URLEncoded(QStringLiteral("-_8")), QByteArray("\xfb\xff"));
    // Decoding is strict, while Qt's default would skip characters it does not know. Refused are
    // white space, a lone character, whose 6 bits do not fill a byte, data after the padding, and
    // a non-ASCII letter.
    for (const QString &bad : {QStringLiteral("SG\nk"), QStringLiteral("SG k"), QStringLiteral("A"),
                               QStringLiteral("SGk=x"), QString::fromUtf8("SGé")})
        EXPECT_EQ(Data::fromBase64URLEncoded(bad), std::nullopt) << bad.toStdString();
}

TEST(DataAdditions, JsonDictionary)
{
    EXPECT_TRUE(Data::decodeJSONDictionary("{}").isEmpty());
    EXPECT_EQ(Data::decodeJSONDictionary(R"({"a":1})").value("a").toInt(), 1);
    try {
        // This is valid JSON with an array at its root, so parsing succeeds and only the type
        // check fails. That gives a CommonError with an explanation, unlike the unparsable input
        // further down.
        Data::decodeJSONDictionary("[1]");
        // Without this line the test would pass if nothing were thrown.
        FAIL() << "expected an error";
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Failed to decode dictionary from data"));
        ASSERT_TRUE(error.helpAnchor());
        EXPECT_TRUE(error.helpAnchor()->plainText().startsWith(QStringLiteral("The object is in different format: ")));
    }
    for (const QByteArray &bad : {QByteArray("{"), QByteArray("\xff\xfe"), QByteArray()})
        EXPECT_THROW(Data::decodeJSONDictionary(bad), PlatformError);
}

TEST(DataAdditions, ImageExtensionByFirstByte)
{
    struct Case
    {
        QByteArray bytes;
        std::optional<QString> extension;
    };
    // Both TIFF byte orders, "II" and "MM", map to one extension. Very short input has to be
    // enough, and an empty array must be answered before any byte is read.
    const QList<Case> cases{{QByteArray("\xff\xd8"), QStringLiteral("jpg")}, {QByteArray("\x89PNG"), QStringLiteral("png")},
                            {QByteArray("GIF8"), QStringLiteral("gif")},     {QByteArray("II*"), QStringLiteral("tiff")},
                            {QByteArray("MM"), QStringLiteral("tiff")},      {QByteArray("%PDF"), std::nullopt},
                            {QByteArray(), std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(Data::imageFileExtension(c.bytes), c.extension) << c.bytes.toHex().toStdString();
}

TEST(DataAdditions, ZipsAFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Notes"));
    // mkpath also creates the parent folder, which the first file below depends on.
    QDir().mkpath(folder + QStringLiteral("/inner"));
    QFile a(folder + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("alpha");
    // Closing writes the buffered bytes to disk, so the archive sees the full content.
    a.close();
    QFile b(folder + QStringLiteral("/inner/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("beta");
    b.close();

    const QByteArray zip = Data::zipping(folder);
    ASSERT_GE(zip.size(), 4);
    EXPECT_EQ(zip.left(4), QByteArray("PK\x03\x04"));

    // The archive is a standard one: unzip lists the folder's own name as the top-level entry.
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    // The archive is saved beside the folder and not inside it, so the folder's content stays as
    // it was zipped.
    QFile out(archive);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(zip);
    out.close();
    QProcess python;
    // The names are sorted before printing, so the check does not depend on the order of entries
    // in the archive. Folders have entries of their own, ending in a slash.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                                                                  "print(sorted(z.namelist())); print(z.read('Notes/inner/b.txt').decode())"),
                                             archive});
    ASSERT_TRUE(test::waitForFinished(python));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("['Notes/', 'Notes/a.txt', 'Notes/inner/', 'Notes/inner/b.txt']\nbeta\n"));

    // A file gives its own bytes; a missing path the platform error, not the CommonError.
    EXPECT_EQ(Data::zipping(folder + QStringLiteral("/a.txt")), QByteArray("alpha"));
    try {
        Data::zipping(dir.filePath(QStringLiteral("missing")));
        FAIL() << "expected an error";
    } catch (const PlatformError &error) {
        // The code is the system's own error number, so callers can tell a missing path from other
        // failures.
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST(DataAdditions, JsonString)
{
    const QString text = Data::jsonString(QVariantMap{{QStringLiteral("path"), QStringLiteral("a/b")}});
    EXPECT_TRUE(text.contains(QStringLiteral("a/b")));
    // Slashes must stay as they are; JSON also allows them to be escaped, which would make paths
    // harder to read.
    EXPECT_FALSE(text.contains(QStringLiteral("a\\/b")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \"path\"")));
    // simplified() folds line breaks and indentation into single spaces, so this line checks the
    // content and not the layout.
    EXPECT_EQ(Data::jsonString(QVariantList{1, QStringLiteral("x")}).simplified(), QStringLiteral("[ 1, \"x\" ]"));
    // Values JSON cannot hold take the failure path.
    EXPECT_EQ(Data::jsonString(QVariantMap{{QStringLiteral("n"), std::nan("")}}), QStringLiteral("{}"));
    EXPECT_EQ(Data::jsonString(QVariantMap{{QStringLiteral("d"), QDate(2024, 1, 1)}}), QStringLiteral("{}"));
    // Only an object or an array can be the root here; a bare string gets the same fallback as a
    // value that JSON cannot hold.
    EXPECT_EQ(Data::jsonString(QVariant(QStringLiteral("bare"))), QStringLiteral("{}"));
}

TEST(StringDigests, Sha256AndHmac)
{
    EXPECT_EQ(String::sha256(QString()), emptySha256);
    EXPECT_EQ(String::sha256(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The second argument is simply appended before hashing, with no separator, so "ab" with "c"
    // equals "abc" and an empty one changes nothing.
    EXPECT_EQ(String::sha256(QStringLiteral("ab"), QStringLiteral("c")), String::sha256(QStringLiteral("abc")));
    EXPECT_EQ(String::sha256(QStringLiteral("abc"), QString()), String::sha256(QStringLiteral("abc")));
    // A lone surrogate has no UTF-8 form, so there is no digest, where a replacement character
    // would give different texts the same one.
    EXPECT_EQ(String::sha256(QString(QChar(0xDC00))), std::nullopt);
    // RFC 4231 test case 2, a key longer than a block, and the empty key.
    EXPECT_EQ(String::hmacSHA256(QStringLiteral("what do ya want for nothing?"), QStringLiteral("Jefe")),
              QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    // 100 bytes exceed the 64-byte block of SHA-256, so HMAC hashes the key before using it; this
    // reaches a path that the short key does not.
    EXPECT_EQ(String::hmacSHA256(QStringLiteral("msg"), QString(100, QChar(u'k'))),
              QStringLiteral("bd56a1782c2830e8abc6ed866a57a1230661e650b84c62f7ee3accc5fa5af491"));
    EXPECT_EQ(String::hmacSHA256(QString(), QString()), QStringLiteral("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"));
}

TEST(StringDigests, RandomTokens)
{
    const auto first = String::randomToken();
    const auto second = String::randomToken();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // 64 hex digits are 32 bytes; the pattern below also fixes lowercase.
    EXPECT_EQ(first->size(), 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*first).hasMatch());
}

TEST(DigestColor, FirstThreeDigestBytes)
{
    // The first digest bytes e3, b0 and c4 become red, green and blue, so the same text gives the
    // same colour on every run.
    EXPECT_EQ(Color::hashing(QString()), QColor(0xe3, 0xb0, 0xc4));
    EXPECT_EQ(Color::hashing(QString()).alphaF(), 1.0f);
    EXPECT_NE(Color::hashing(QStringLiteral("Alice")), Color::hashing(QStringLiteral("alice")));
    EXPECT_EQ(Color::hashing(QStringLiteral("Alice")), Color::hashing(QStringLiteral("Alice")));
}

TEST(Helpers, RegularExpressionIsCaseInsensitive)
{
    EXPECT_TRUE(regularExpression(QStringLiteral("abc")).match(QStringLiteral("xABC")).hasMatch());
}

TEST(HelpersDeathTest, InvalidBuiltInPatternStops)
{
    // The death test runs in a child process, so the stop does not end this one. The expected
    // message is itself a pattern, hence the escaped brackets.
    EXPECT_DEATH(regularExpression(QStringLiteral("([")), "Invalid regular expression \\(\\[: ");
}

TEST(Helpers, WithLockReleasesOnThrow)
{
    std::mutex mutex;
    EXPECT_EQ(withLock(mutex, [] { return 7; }), 7);
    EXPECT_THROW(withLock(mutex, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // The lock can be taken again only if the throw released it. It has to be unlocked afterwards,
    // because a std::mutex must not be destroyed while held.
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();

    QSet<QString> set{QStringLiteral("a")};
    // Inserting a value that is already there still returns the value, and the set keeps its size.
    EXPECT_EQ(insert(QStringLiteral("a"), set), QStringLiteral("a"));
    EXPECT_EQ(set.size(), 1);
    struct Box
    {
        int value = 0;
    } box;
    EXPECT_EQ(with(box, &Box::value, 3).value, 3);
    EXPECT_EQ(configure(box, [](Box &b) { b.value = 4; }).value, 4);
}

TEST(Durations, ClockStrings)
{
    struct Case
    {
        double duration;
        bool hundredths;
        const char *text;
    };
    // Hours appear only from 3600 seconds on and are not folded into days: 90000 / 3600 = 25.
    // Fractions are cut, not rounded, so 59.999 shows 59 seconds and 99 hundredths. A negative
    // duration carries its sign in each nonzero part: -90 is -1 minute and -30 seconds. Infinity
    // and NaN give "00:00", even when hundredths are asked for.
    const QList<Case> cases{
        {0, false, "00:00"},         {0, true, "00:00:00"},        {59.999, true, "00:59:99"},
        {3599.5, false, "59:59"},    {3600, false, "01:00:00"},    {90000, false, "25:00:00"},
        {3661.25, true, "01:01:01:25"}, {-90, false, "-1:-30"},   {360000, false, "100:00:00"},
        {std::numeric_limits<double>::infinity(), true, "00:00"}, {std::nan(""), false, "00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeInterval::clockString(c.duration, c.hundredths), QString::fromLatin1(c.text)) << c.duration;
    // Durations too long for whole milliseconds still give a text.
    EXPECT_FALSE(TimeInterval::clockString(1e300).isEmpty());
    // Intervals are plain seconds, so 2 minutes are 120 and 1500 milliseconds are 1.5.
    EXPECT_EQ(TimeInterval::minutes(2), 120);
    EXPECT_EQ(TimeInterval::milliseconds(1500), 1.5);
    EXPECT_EQ(TimeInterval::toMinutes(90), 1.5);
    EXPECT_EQ(TimeInterval::millisecondsPerDay, 86'400'000);
}

} // namespace
