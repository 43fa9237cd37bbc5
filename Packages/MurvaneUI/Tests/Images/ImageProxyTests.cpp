// Signed addresses of the image-resizing proxy.
#include "MurvaneUI/Images/ImageProxy.h"

#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"

#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Checks the signed addresses that Url::imageProxyOrSelf builds from the base address, key and
// salt held by ImageProxy, and the cases in which it returns the source unchanged. Those settings
// are shared by the whole process, so the fixture resets them before and after each test and sets
// only the base address. A test that wants a signed address has to call configure first. The
// expected signature is computed here independently with Qt's HMAC.
class ImageProxyTest : public testing::Test
{
protected:
    ImageProxyTest()
    {
        ImageProxy::testing::reset();
        ImageProxy::setBaseURL(QUrl(QStringLiteral("https://proxy.example")));
    }
    ~ImageProxyTest() override { ImageProxy::testing::reset(); }
    const QUrl source = QUrl(QStringLiteral("https://cdn.example/avatars/kito.jpg"));
};

TEST_F(ImageProxyTest, SignsTheProcessingPathWithKeyAndSalt)
{
    ImageProxy::configure(QStringLiteral("0a0b0c"), QStringLiteral("ff01"));
    const QUrl address = Url::imageProxyOrSelf(source, QSizeF(64, 64));
    const QString text = address.toString();
    ASSERT_TRUE(text.startsWith(QStringLiteral("https://proxy.example/"))) << text.toStdString();
    const QStringList parts = text.mid(QStringLiteral("https://proxy.example/").size()).split(u'/');
    // The parts are the signature, the resize, the pixel density and the encoded source. The
    // URL-safe Base64 alphabet has no "/", so the source cannot add parts of its own.
    ASSERT_EQ(parts.size(), 4);
    const QString encoded = QString::fromLatin1(source.toString(QUrl::FullyEncoded).toUtf8().toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(parts[1], QStringLiteral("rs:fill:64:64"));
    EXPECT_EQ(parts[2], QStringLiteral("dpr:2"));
    EXPECT_EQ(parts[3], encoded + QStringLiteral(".png"));
    const QByteArray path = parts.mid(1).join(u'/').toLatin1();
    // The signed message is the salt's bytes, a slash and the path after the signature. Key and
    // salt enter as decoded bytes, not as their hexadecimal text.
    const QByteArray expected = QMessageAuthenticationCode::hash(QByteArray::fromHex("ff01") + '/' + path,
                                                                 QByteArray::fromHex("0a0b0c"), QCryptographicHash::Sha256)
                                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(parts[0].toLatin1(), expected);
    // SHA-256 gives 32 bytes, which are 44 Base64 characters with one "=" of padding, so 43
    // without it.
    EXPECT_EQ(parts[0].size(), 43);
    // The same source and size always give the same address.
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(64, 64)), address);
}

TEST_F(ImageProxyTest, TruncatesSizesAndKeepsPaddingAndUnsafeCharactersOut)
{
    ImageProxy::configure(QStringLiteral("00112233"), QStringLiteral("44"));
    // Sources whose Base64 form would end in "=", "==", or hold "+" and "/".
    for (const QString &candidate : {QStringLiteral("https://a.example/x"), QStringLiteral("https://a.example/xy"),
                                     QStringLiteral("https://a.example/?>?>?>~~~")}) {
        const QString text = Url::imageProxyOrSelf(QUrl(candidate), QSizeF(99.7, 10.2)).toString(QUrl::FullyEncoded);
        // Split at "/", sections 0 to 2 are "https:", nothing and the host; section 3 is the
        // signature and section 4 the resize.
        const QString tail = text.section(u'/', 3);
        EXPECT_FALSE(tail.contains(u'=')) << text.toStdString();
        EXPECT_FALSE(tail.contains(u'+')) << text.toStdString();
        // The fractions are dropped, not rounded: 99.7 becomes 99.
        EXPECT_EQ(text.section(u'/', 4, 4), QStringLiteral("rs:fill:99:10")) << text.toStdString();
    }
}

TEST_F(ImageProxyTest, KeyBytesAreDecodedOnceForTheProcess)
{
    ImageProxy::configure(QStringLiteral("0a0b"), QStringLiteral("0c"));
    const QUrl first = Url::imageProxyOrSelf(source, QSizeF(32, 32));
    // Once an address has been signed, configuring again has no effect on later ones.
    ImageProxy::configure(QStringLiteral("ffff"), QStringLiteral("eeee"));
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(32, 32)), first);
}

TEST_F(ImageProxyTest, AnotherSaltChangesOnlyTheSignature)
{
    ImageProxy::configure(QStringLiteral("0a0b"), QStringLiteral("0c"));
    const QString first = Url::imageProxyOrSelf(source, QSizeF(32, 32)).toString();
    // Without this reset the first salt would stay in use and both signatures would be equal.
    ImageProxy::testing::reset();
    ImageProxy::setBaseURL(QUrl(QStringLiteral("https://proxy.example")));
    ImageProxy::configure(QStringLiteral("0a0b"), QStringLiteral("0d"));
    const QString second = Url::imageProxyOrSelf(source, QSizeF(32, 32)).toString();
    EXPECT_NE(first.section(u'/', 3, 3), second.section(u'/', 3, 3));
    // The salt goes into the signature alone, so everything after it stays the same.
    EXPECT_EQ(first.section(u'/', 4), second.section(u'/', 4));
}

TEST_F(ImageProxyTest, WithoutKeyOrSaltTheSourceIsUsedAndTheOmissionLogged)
{
    // Has to exist before the calls whose messages it collects.
    test::LogCapture capture;
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(64, 64)), source);
    ImageProxy::testing::reset();
    // A key alone is not enough: with an empty salt the source is used too.
    ImageProxy::configure(QStringLiteral("0a0b"), QString());
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(64, 64)), source);
    const QString logged = capture.texts().join(u'\n');
    EXPECT_TRUE(logged.contains(QStringLiteral("ImageProxy Key/Salt should be set on launch from AppDelegate"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Unable to form image proxy URL"))) << logged.toStdString();
}

TEST_F(ImageProxyTest, SizesOutOfRangeUseTheSource)
{
    ImageProxy::configure(QStringLiteral("0a0b"), QStringLiteral("0c"));
    // Neither infinity nor 1e30 fits an integer, and C++ leaves such a conversion undefined, so
    // these sizes have to be caught before truncation.
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(qInf(), 10)), source);
    EXPECT_EQ(Url::imageProxyOrSelf(source, QSizeF(1e30, 10)), source);
}

TEST(ImageProxyHexadecimal, ReadsPairsAndSkipsEverythingElse)
{
    EXPECT_EQ(ImageProxy::hexadecimal(QStringLiteral("0a:ff")), QByteArray::fromHex("0aff"));
    // A digit left without a partner becomes a byte of its own: "abc" gives AB and 0C.
    EXPECT_EQ(ImageProxy::hexadecimal(QStringLiteral("abc")), QByteArray::fromHex("ab0c"));
    EXPECT_EQ(ImageProxy::hexadecimal(QStringLiteral("DEADbeef")), QByteArray::fromHex("deadbeef"));
    // With no digits at all the result is empty, not an error.
    EXPECT_EQ(ImageProxy::hexadecimal(QStringLiteral("zz")), QByteArray());
}

} // namespace
