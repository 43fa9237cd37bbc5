// Craft addresses and mailto addresses read back exactly; what each export does without a handler,
// disconnected, or with notes too long for one program argument.
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/EmailSummary.h"
#include "Murvane/Integrations/ExportHTML.h"
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Integrations/ExternalAddress.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "IntegrationsTestSupport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

// Covers the addresses that are handed to other programs, and the handing over itself. One part
// builds Craft and mailto addresses from awkward texts and parses them again with QUrlQuery, so
// that a missing escape shows up as a changed value or an extra field. The other part runs the
// exports against a fake workspace and reads which way each one ended: an address opened, a
// program started, the settings requested or a toast shown.
const QString hostileTitles[] = {
        QStringLiteral("Weekly sync"), QStringLiteral("R&D + Ops #3 = 100%"), QStringLiteral("a&title=evil&x"),
        QString::fromUtf8("émoji 👩‍💻 \"q\" <b>"), QString(),
};

// Removes one level of percent encoding, so a value that was encoded twice comes back still
// encoded once.
QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(CraftAddress, ValuesReadBackExactly)
{
    MemoryPreferencesStore prefs;
    // Holds the characters that separate fields, join keys to values, stand for a space or begin a
    // fragment.
    const QString spaceId = QStringLiteral("sp&ce=1+2#x");
    Integrations::craftToken(&prefs).setValue(spaceId);
    // The titles include an empty one and one that tries to add a second title field.
    for (const QString &title : hostileTitles) {
        auto recording = makeRecording(title, 60, {paragraph("50% & more"), paragraph("x")});
        const auto url = RecordingExporter::buildExportToCraftURL(*recording, &prefs);
        ASSERT_TRUE(url) << title.toStdString();
        const QString text = url->toString(QUrl::FullyEncoded);
        EXPECT_TRUE(text.startsWith(QStringLiteral("craftdocs://createdocument?spaceId="))) << text.toStdString();
        // The address ends in a key without a value or an equals sign.
        EXPECT_TRUE(text.endsWith(QStringLiteral("&folderId")));
        const QUrlQuery query(*url);
        // The four are spaceId, title, content and folderId. Left unescaped, a&title=evil&x would
        // add a second title and an x, making six.
        EXPECT_EQ(query.queryItems().size(), 4);
        EXPECT_EQ(queryValue(*url, QStringLiteral("spaceId")), spaceId);
        EXPECT_EQ(queryValue(*url, QStringLiteral("title")), title);
        const QString content = queryValue(*url, QStringLiteral("content"));
        const QString footer = QStringLiteral("\n\n––\n*Created from [Murvane](https://murvane.ai)*");
        // The footer is encoded once and the notes twice, so the footer has to be found and cut
        // off before the notes are decoded again. Its dashes would not survive toLatin1 either.
        ASSERT_TRUE(content.endsWith(footer)) << content.toStdString();
        // The percent sign of "50% & more" is still %25 after queryValue and becomes a plain sign
        // only here.
        EXPECT_EQ(QUrl::fromPercentEncoding(content.chopped(footer.size()).toLatin1()),
                  MurvaneModelsUI::markdownSummary(*recording));
    }
    EXPECT_TRUE(QUrl(QStringLiteral("craftdocs://createdocument?title=Weekly%20sync")).isValid());
    auto weekly = makeRecording(QStringLiteral("Weekly sync"));
    // Spaces must be written as %20, not as a plus sign.
    EXPECT_TRUE(RecordingExporter::buildExportToCraftURL(*weekly, &prefs)->toString(QUrl::FullyEncoded)
                        .contains(QStringLiteral("&title=Weekly%20sync&content=")));
}

class ExportOpeningTest : public ::testing::Test
{
protected:
    FakeWorkspace workspace;
    // Puts the fake in place for the length of the test; declared after it, so it is destroyed
    // first.
    ScopedWorkspace scoped{workspace};
    MemoryPreferencesStore prefs;
    RecordingToastPresenter toasts;
    int settingsOpened = 0;
    std::function<void()> openSettings = [this] { ++settingsOpened; };
};

TEST_F(ExportOpeningTest, CraftWithoutSpaceOpensTheSettings)
{
    // There is no handler either, yet no toast appears: the missing space is noticed before a
    // program is looked for.
    Recordings::exportToCraft(*makeRecording(QStringLiteral("T")), toasts, openSettings, &prefs);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(toasts.toasts.isEmpty());
    EXPECT_TRUE(workspace.opened().isEmpty());
}

TEST_F(ExportOpeningTest, CraftWithoutClientShowsNotFound)
{
    Integrations::craftToken(&prefs).setValue(QStringLiteral("space"));
    // With a space set, the missing program is the next obstacle, and it ends in a failure toast.
    Recordings::exportToCraft(*makeRecording(QStringLiteral("T")), toasts, openSettings, &prefs);
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.craft.app_not_found.title")));
    EXPECT_EQ(toasts.toasts[0].message, localized(QStringLiteral("toast.craft.app_not_found.message")));
    EXPECT_TRUE(workspace.opened().isEmpty());
}

TEST_F(ExportOpeningTest, CraftOpensOrRefusesTooLong)
{
    Integrations::craftToken(&prefs).setValue(QStringLiteral("space"));
    workspace.setHandler(QStringLiteral("x-scheme-handler/craftdocs"), QStringLiteral("craft.desktop"));
    Recordings::exportToCraft(*makeRecording(QStringLiteral("T"), 60, {paragraph("a"), paragraph("b")}), toasts,
                              openSettings, &prefs);
    // The address is opened later through the event loop, so it has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return workspace.opened().size() == 1; }, 5000));
    EXPECT_EQ(workspace.opened()[0].url.scheme(), QStringLiteral("craftdocs"));

    // Doubly encoded notes pass the argument limit long before Craft would refuse them.
    auto longNotes = makeRecording(QStringLiteral("T"), 60, {paragraph(QStringLiteral("é ").repeated(12000)), paragraph("b")});
    // Encoded twice, é takes 10 characters and a space 5, so 12000 pairs come to 180000. With 4
    // KiB pages Linux takes at most 131072 bytes in one argument; encoded once, the 108000 would
    // still have fitted.
    Recordings::exportToCraft(*longNotes, toasts, openSettings, &prefs);
    // This is the refusal's toast; the successful opening before it showed none.
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.craft.too_long")));
    recordingsDrainEvents();
    // The one address is still the first export's; the refused one was not opened in a shortened
    // form.
    EXPECT_EQ(workspace.opened().size(), 1);
}

TEST(SummaryEmail, RecipientsSubjectAndAddress)
{
    auto recording = makeRecording(QStringLiteral("R&D + Ops"), 60, {paragraph("line")});
    setParticipants(*recording, {QStringLiteral("  ann@example.com \n"), QStringLiteral("not an address"),
                                 QStringLiteral("bo@example.org"), QStringLiteral("ann@example.com")});
    const auto email = Recordings::summaryEmail(*recording);
    // Blanks and line ends around an address are removed and a text that is no address is dropped,
    // while order and duplicates are kept.
    EXPECT_EQ(email.recipients, (QStringList{QStringLiteral("ann@example.com"), QStringLiteral("bo@example.org"),
                                             QStringLiteral("ann@example.com")}));
    EXPECT_EQ(email.subject, QStringLiteral("Quick Catch Up — R&D + Ops"));
    EXPECT_EQ(email.body, MurvaneModelsUI::htmlDocument(*recording));

    const QString address = Recordings::mailtoAddress(email);
    // The ampersand and the plus sign of the title must be escaped, or the subject would end early
    // or read back differently. The dash is written as its three UTF-8 bytes.
    EXPECT_TRUE(address.startsWith(QStringLiteral("mailto:ann@example.com,bo@example.org,ann@example.com?subject=Quick%20Catch%20Up%20%E2%80%94%20R%26D%20%2B%20Ops&body=")))
            << address.toStdString();
    EXPECT_TRUE(address.contains(QStringLiteral("%0D%0A")));
    // Strict parsing rejects a malformed address, where the default mode would quietly repair it.
    const QUrl url(address, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(queryValue(url, QStringLiteral("subject")), email.subject);
    QString crlf = email.body;
    // A mailto body has CRLF line breaks while the HTML has plain newlines, so the expected text
    // is converted before comparing.
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(queryValue(url, QStringLiteral("body")), crlf);

    auto noEvent = makeRecording(QString());
    const auto bare = Recordings::summaryEmail(*noEvent);
    EXPECT_TRUE(bare.recipients.isEmpty());
    // An empty title leaves the fixed beginning with its trailing space.
    EXPECT_EQ(bare.subject, QStringLiteral("Quick Catch Up — "));
}

TEST_F(ExportOpeningTest, EmailGoesToXdgEmailOrIsRefusedWhenTooLong)
{
    auto recording = makeRecording(QStringLiteral("T"), 60, {paragraph("a"), paragraph("b")});
    Recordings::composeSummaryEmail(*recording, toasts);
    ASSERT_EQ(workspace.started().size(), 1);
    EXPECT_EQ(workspace.started()[0].value(0), QStringLiteral("xdg-email"));
    // The program and one address: the whole message travels in a single argument, which is why
    // its length matters.
    EXPECT_EQ(workspace.started()[0].size(), 2);
    EXPECT_TRUE(toasts.toasts.isEmpty());

    auto longNotes = makeRecording(QStringLiteral("T"), 60, {paragraph(QStringLiteral("<").repeated(50000)), paragraph("b")});
    // Each < becomes &lt; in the HTML and at least six characters once encoded, so 50000 of them
    // exceed 300000. Checking this first ensures that the refusal below is caused by the length.
    ASSERT_FALSE(Integrations::fitsInOneArgument(Recordings::mailtoAddress(Recordings::summaryEmail(*longNotes))));
    Recordings::composeSummaryEmail(*longNotes, toasts);
    // The count stays at the first message's start, so the long one was not started at all.
    EXPECT_EQ(workspace.started().size(), 1);
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.email.too_long")));
}

} // namespace
} // namespace murvane::test::integrations
