// The credential store against a real gnome-keyring daemon on a private session bus (the CTest
// entry MurvaneApp.Keyring runs these in their own bus; elsewhere they are skipped).
#include "Murvane/SignIn/KeychainCredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "SecretServiceDaemon.h"

#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

// Checks MurvaneKeychain and the KeychainCredentialStore on top of it by writing, reading,
// deleting, migrating and locking items in a running keyring. One daemon serves the whole suite,
// while the preferences start fresh with each test's fixture object. Since the keyring itself
// outlives a test, SetUp empties it first and starts the daemon again if its name has left the
// bus. Some tests go through the store to see what a session would see, then read the same account
// directly to learn what is really left in the keyring.
UserCredentials keychainSampleCredentials(const QString &token = QStringLiteral("access-token-secret"))
{
    // Fixed UTC dates and values make two calls return equal credentials, so tests compare a
    // stored copy with a second call instead of keeping the first. Both tokens contain
    // "token-secret", the text the log check searches for.
    UserCredentials c;
    c.accessToken = {token, QDateTime(QDate(2027, 1, 1), QTime(9, 0), Qt::UTC)};
    c.refreshToken = {QStringLiteral("refresh-token-secret"), QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC)};
    c.user.id = QStringLiteral("u1");
    c.user.name = QStringLiteral("Sam Sample");
    c.user.email = QStringLiteral("sam@example.com");
    c.user.joined = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return c;
}

// The raw value is what tells items of one service apart: secret-tool finds this one by it as the
// "user" attribute.
const MurvaneKeychain::Account kReleaseAccount{QStringLiteral("murvane_credentials_release")};
const MurvaneKeychain::Account kInternalAccount{QStringLiteral("murvane_credentials_internal")};
const MurvaneKeychain::Account kDebugAccount{QStringLiteral("murvane_credentials_debug")};

class KeyringStore : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without the variable the pointer stays null, which is the sign SetUp uses to skip each
        // test rather than touch the keyring of whoever runs the binary.
        if (qEnvironmentVariable("MURVANE_KEYRING_TESTS") != QLatin1String("1"))
            return;
        daemon = new SecretServiceDaemon();
        ASSERT_TRUE(daemon->start());
    }
    static void TearDownTestSuite()
    {
        delete daemon;
        // Cleared as well as deleted, so that a repeated run of the suite in one process does not
        // take a dead daemon for a live one.
        daemon = nullptr;
    }
    void SetUp() override
    {
        if (!daemon)
            GTEST_SKIP() << "needs its own session bus: the CTest entry MurvaneApp.Keyring";
        // The daemon can be gone although the pointer is set. Starting it again reuses its folder
        // and password, so the keyring opens as before.
        if (!SecretServiceDaemon::isRegistered()) {
            ASSERT_TRUE(daemon->start());
        }
        // Every test starts from an empty keyring for this service.
        MurvaneKeychain cleaner(service, &preferences);
        (void)cleaner.removeAllItems();
    }

    static inline SecretServiceDaemon *daemon = nullptr;
    // Items are filed under this name, which keeps the clean-up in SetUp to the tests' own
    // entries.
    const QString service = QStringLiteral("Murvane Tests");
    MemoryPreferencesStore preferences;
};

TEST_F(KeyringStore, FreshInstallReadsNotFound)
{
    MurvaneKeychain keychain(service, &preferences);
    auto read = keychain.readItem(kReleaseAccount);
    ASSERT_FALSE(read);
    // The keychain reports a missing item as an error with its own status. The store below turns
    // that same status into a successful read without credentials, meaning nobody is signed in.
    EXPECT_EQ(MurvaneKeychain::status(read.error()), MurvaneKeychain::itemNotFound);
    EXPECT_EQ(read.error().failureReason().plainText(), "Cannot find an item in storage");
    KeychainCredentialStore store(&keychain);
    auto credentials = store.readCredentials();
    ASSERT_TRUE(credentials);
    EXPECT_FALSE(credentials->has_value());
}

TEST_F(KeyringStore, SaveReadAndDeleteTable)
{
    struct Case
    {
        const char *name;
        // Each case gets the keychain as an argument, so a failed ASSERT returns from its lambda
        // alone and the remaining cases still run.
        std::function<void(MurvaneKeychain &)> run;
    };
    const std::vector<Case> cases{
            {"save twice keeps the second value",
             [](MurvaneKeychain &k) {
                 ASSERT_TRUE(k.saveString(QStringLiteral("first"), kReleaseAccount));
                 // The second save must replace the item. A second entry beside the first could
                 // make the read return "first".
                 ASSERT_TRUE(k.saveString(QStringLiteral("second"), kReleaseAccount));
                 EXPECT_EQ(k.readString(kReleaseAccount).value_or(QString()), "second");
             }},
            {"three flavours are kept apart",
             [](MurvaneKeychain &k) {
                 ASSERT_TRUE(k.saveString(QStringLiteral("debug"), kDebugAccount));
                 ASSERT_TRUE(k.saveString(QStringLiteral("internal"), kInternalAccount));
                 ASSERT_TRUE(k.saveString(QStringLiteral("release"), kReleaseAccount));
                 EXPECT_EQ(k.readString(kDebugAccount).value_or(QString()), "debug");
                 EXPECT_EQ(k.readString(kInternalAccount).value_or(QString()), "internal");
                 EXPECT_EQ(k.readString(kReleaseAccount).value_or(QString()), "release");
                 // Deleting one account must leave its neighbours in place, hence the read of the
                 // debug item afterwards.
                 ASSERT_TRUE(k.deleteItem(kInternalAccount));
                 EXPECT_FALSE(k.readItem(kInternalAccount));
                 EXPECT_EQ(k.readString(kDebugAccount).value_or(QString()), "debug");
             }},
            {"bytes that are not UTF-8 come back unchanged, but not as a string",
             [](MurvaneKeychain &k) {
                 // The length is given because the third byte is zero: without it the array would
                 // end after two bytes instead of holding all 8.
                 const QByteArray bytes("\xff\xfe\x00\x80 raw", 8);
                 ASSERT_TRUE(k.saveItem(bytes, kReleaseAccount));
                 EXPECT_EQ(k.readItem(kReleaseAccount).value_or(QByteArray()), bytes);
                 // The same item is read both ways: as bytes it is intact, as text it is an error
                 // rather than a string with replaced characters.
                 auto text = k.readString(kReleaseAccount);
                 ASSERT_FALSE(text);
                 EXPECT_EQ(text.error().failureReason().plainText(), "Cannot present data as a string");
             }},
            {"deleting a missing item succeeds",
             [](MurvaneKeychain &k) { EXPECT_TRUE(k.deleteItem(kReleaseAccount)); }},
            {"the deleted marker reads as a deleted item",
             [](MurvaneKeychain &k) {
                 // This text is a reserved value. Saving it works like any other save, but the
                 // three kinds of read must all report the item as missing, with a reason that
                 // differs from that of an item that was never there.
                 ASSERT_TRUE(k.saveString(QStringLiteral("com.murvane.deleted"), kReleaseAccount));
                 for (auto error : {k.readItem(kReleaseAccount).error(), k.readString(kReleaseAccount).error(),
                                    k.readObject<UserCredentials>(kReleaseAccount).error()}) {
                     EXPECT_EQ(MurvaneKeychain::status(error), MurvaneKeychain::itemNotFound);
                     EXPECT_EQ(error.failureReason().plainText(), "Item was previously deleted");
                 }
             }},
            {"objects round-trip as JSON",
             [](MurvaneKeychain &k) {
                 ASSERT_TRUE(k.saveObject(keychainSampleCredentials(), kReleaseAccount));
                 EXPECT_EQ(k.readObject<UserCredentials>(kReleaseAccount).value(), keychainSampleCredentials());
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new keychain on an emptied service for each case, so that the release item of one case
        // cannot satisfy the reads of the next.
        MurvaneKeychain keychain(service, &preferences);
        (void)keychain.removeAllItems();
        c.run(keychain);
    }
}

TEST_F(KeyringStore, MigratesPlainItemsOnce)
{
    const QByteArray json = QJsonDocument(keychainSampleCredentials().encode().toObject()).toJson();
    // The flag lets plain items move from the preferences to the keyring. Without it they stay
    // where they are, as the next test shows.
    preferences.setValue(QStringLiteral("murvane.keychain.migrated.v1"), true);
    preferences.setValue(QStringLiteral("murvane.storage.") + MurvaneKeychain::Account::current().rawValue, json);
    preferences.setValue(QStringLiteral("murvane.storage.muarvane_guest_id"), QByteArray("com.murvane.deleted"));

    // Created after the preferences are filled, so the old items are there whenever the keychain
    // looks for them.
    MurvaneKeychain keychain(service, &preferences);
    EXPECT_EQ(keychain.readObject<UserCredentials>(MurvaneKeychain::Account::current()).value(),
              keychainSampleCredentials());
    // The marker is dropped and never written to the keyring.
    EXPECT_FALSE(keychain.readItem(MurvaneKeychain::Account::guestIdentifier()));
    // Three keys were set: the flag, the credentials and the marker. None may remain, so a second
    // migration finds nothing to do. On failure the left-over keys are printed.
    EXPECT_TRUE(preferences.keys().isEmpty()) << preferences.keys().join(QLatin1Char(',')).toStdString();
}

TEST_F(KeyringStore, WithoutTheFlagPlainItemsStay)
{
    preferences.setValue(QStringLiteral("murvane.storage.") + MurvaneKeychain::Account::current().rawValue,
                         QByteArray("{}"));
    MurvaneKeychain keychain(service, &preferences);
    EXPECT_FALSE(keychain.readItem(MurvaneKeychain::Account::current()));
    // The one key is the item set above: it was not moved, and the keychain added no key of its
    // own.
    EXPECT_EQ(preferences.keys().size(), 1);
}

TEST_F(KeyringStore, UndecodableCredentialsAreRemovedOthersKept)
{
    MurvaneKeychain keychain(service, &preferences);
    KeychainCredentialStore store(&keychain);
    ASSERT_TRUE(store.saveCredentials(keychainSampleCredentials()));
    // Proves that the store reads this account, so the empty result further down comes from the
    // replaced content.
    EXPECT_EQ(store.readCredentials().value(), keychainSampleCredentials());

    // Valid JSON that lacks the fields of credentials, so the keyring read succeeds and the
    // decoding fails.
    ASSERT_TRUE(keychain.saveString(QStringLiteral("{\"not\":\"credentials\"}"), MurvaneKeychain::Account::current()));
    auto read = store.readCredentials();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
    // Reads past the store: an empty answer alone would not show whether the broken item was
    // removed or just ignored.
    auto left = keychain.readItem(MurvaneKeychain::Account::current());
    ASSERT_FALSE(left);
    EXPECT_EQ(MurvaneKeychain::status(left.error()), MurvaneKeychain::itemNotFound);
}

TEST_F(KeyringStore, LockedKeyringNeitherSignsOutForGoodNorDeletes)
{
    // Set up before the store does anything, so that the line count and the search for tokens
    // cover the whole test.
    LogCapture log;
    MurvaneKeychain keychain(service, &preferences);
    KeychainCredentialStore store(&keychain);
    ASSERT_TRUE(store.saveCredentials(keychainSampleCredentials()));
    ASSERT_TRUE(SecretServiceDaemon::lockDefaultCollection());

    auto read = keychain.readItem(MurvaneKeychain::Account::current());
    ASSERT_FALSE(read);
    // The status must differ from itemNotFound, which the store would take for "signed out".
    EXPECT_EQ(MurvaneKeychain::status(read.error()), MurvaneKeychain::interactionNotAllowed);
    // The session sees a failure, not "nobody is signed in", and nothing is deleted.
    EXPECT_FALSE(store.readCredentials());
    EXPECT_FALSE(store.readCredentials());
    store.deleteCredentials();
    // The delete is queued on the keyring's thread: a read asked after it finds it done, and the
    // keyring still locked.
    EXPECT_FALSE(store.readCredentials());

    // Unlocked again (the daemon restarts with the password): the same credentials sign in.
    ASSERT_TRUE(daemon->start());
    // Also shows that the delete asked for while locked was dropped, not kept until the keyring
    // opened.
    EXPECT_EQ(store.readCredentials().value(), keychainSampleCredentials());
    // One line for the locked read, however often it was asked.
    EXPECT_EQ(log.texts().filter(QStringLiteral("Cannot read the stored credentials")).size(), 1);
    // The searched text is the common end of "access-token-secret" and "refresh-token-secret", so
    // one check covers both tokens.
    for (const QString &text : log.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("token-secret"))) << text.toStdString();
}

TEST_F(KeyringStore, ItemIsVisibleToSecretTool)
{
    MurvaneKeychain keychain(service, &preferences);
    ASSERT_TRUE(keychain.saveString(QStringLiteral("visible"), kReleaseAccount));
    QProcess tool;
    // Looks the item up from another process by its attributes, so "server" and "user" must stay
    // the names under which the service and the account are stored.
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                               QStringLiteral("user"), kReleaseAccount.rawValue});
    ASSERT_TRUE(test::waitForFinished(tool));
    // secret-tool ends with a non-zero code when nothing matches.
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_FALSE(tool.readAllStandardOutput().isEmpty());
}

} // namespace
} // namespace murvane::test
