// The speech-analyzer model manager over a scripted asset inventory.
#include "MurvanePlatform/Fakes/FakeSpeechAssetInventory.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;
using Speech::AssetStatus;
using Status = SpeechAnalyzerModelManager::ModelStatus;

namespace {

// An install request with a fixed outcome: a non-empty failure text makes it throw, and an empty
// one makes it succeed and run the callback. The callback lets a test change the inventory at the
// moment the install finishes.
class ScriptedInstall : public Speech::AssetInstallationRequest
{
public:
    explicit ScriptedInstall(QString failure = {}, std::function<void()> onSuccess = {})
        : m_failure(std::move(failure))
        , m_onSuccess(std::move(onSuccess))
    {
    }
    double fractionCompleted() const override { return 0.5; }
    void downloadAndInstall() override
    {
        // Checked first, so a failing install leaves the inventory as it was.
        if (!m_failure.isEmpty())
            throw Speech::SpeechAssetError(m_failure.toStdString());
        // Calling an empty std::function would throw, which would look like a failed install.
        if (m_onSuccess)
            m_onSuccess();
    }

private:
    QString m_failure;
    std::function<void()> m_onSuccess;
};

// The manager is built on the inventory and the notification center, so both are declared before
// it and outlive it. Tests script the inventory, run a manager task to its end, then read the
// status, the log and the count of ready notifications.
class ModelManagerTest : public ::testing::Test
{
protected:
    ModelManagerTest()
    {
        // Two regions of English and one of German: enough for a missing region with relatives
        // (en-AT), a missing language (fr-FR) and a second locale that can be released (de-DE).
        // The order matters, as the first locale of a language stands for it in the language
        // statuses.
        inventory.supported = {"en-US", "en-GB", "de-DE"};
        manager.setCurrentLocale("en-US");
        observation = center.addObserver(TranscriptionNotification::speechAnalyzerModelReady, nullptr, nullptr,
                                         [this](const Notification &) { ++readyNotifications; });
    }
    Speech::FakeSpeechAssetInventory inventory;
    NotificationCenter center;
    SpeechAnalyzerModelManager manager{inventory, center};
    NotificationCenter::Observation observation;
    int readyNotifications = 0;
    LogCapture log;
};

} // namespace

TEST(ModelStatus, StatusTexts)
{
    // The percentage is cut off, not rounded: 0.427 is 42.7 percent and shows as 42.
    EXPECT_EQ(Status::downloading(0.427).statusText(), "Downloading (42%)");
    EXPECT_EQ(Status::downloading(1.0).statusText(), "Downloading (100%)");
    EXPECT_EQ(Status::failed("no room").statusText(), "Failed: no room");
    EXPECT_EQ(Status::notSupported().statusText(), "Not available for this language");
    EXPECT_EQ(Status::notInstalled().statusText(), "Not installed");
    EXPECT_EQ(Status::installed().statusText(), "Installed");
}

// A refresh looks for a locale that is installed or already reserved, and may prove a merely
// supported one by reserving and releasing it. The answers list scripts those reservations: false
// refuses, and an empty list lets the fake grant them.
TEST_F(ModelManagerTest, RefreshTable)
{
    struct Case
    {
        const char *name;
        QString locale;
        QHash<QString, AssetStatus> statuses;
        QStringList reserved;
        std::deque<Speech::FakeSpeechAssetInventory::ReserveAnswer> answers;
        Status expected;
        // Null where the case has no log line to check.
        const char *line;
    };
    const Case cases[] = {
            {"no candidate", "fr-FR", {}, {}, {}, Status::notSupported(), nullptr},
            {"installed",
             "en-US",
             {{"en-US", AssetStatus::installed}},
             {},
             {},
             Status::installed(),
             "SpeechAnalyzer model installed for en-US"},
            {"reserved counts as installed",
             "en-US",
             {{"en-US", AssetStatus::supported}},
             {"en-US"},
             {},
             Status::installed(),
             "SpeechAnalyzer model installed for en-US"},
            {"downloading", "en-US", {{"en-US", AssetStatus::downloading}}, {}, {}, Status::downloading(0), nullptr},
            {"reservable",
             "en-US",
             {{"en-US", AssetStatus::supported}},
             {},
             {},
             Status::installed(),
             "SpeechAnalyzer model verified via reserve/release for en-US"},
            // en-AT: the other locales of the language are the candidates.
            {"nothing qualifies",
             "en-AT",
             {{"en-US", AssetStatus::supported}, {"en-GB", AssetStatus::unsupported}},
             {},
             {false},
             Status::notInstalled(),
             "SpeechAnalyzer model not available for language en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The manager and the inventory are shared by all cases, so each case replaces the locale
        // and the whole script before it refreshes.
        manager.setCurrentLocale(c.locale);
        inventory.statuses = c.statuses;
        inventory.reserved = c.reserved;
        inventory.reserveAnswers = c.answers;
        inventory.reserveCalls.clear();
        runTask(manager.refreshStatus());
        EXPECT_EQ(manager.status(), c.expected);
        if (c.line) {
            EXPECT_TRUE(log.texts().contains(c.line)) << log.texts().join("\n").toStdString();
        }
    }
    // Several cases end as installed, yet a refresh does not announce it; the ready notification
    // belongs to a download.
    EXPECT_EQ(readyNotifications, 0);
}

// With no installation scripted the inventory offers no request, and the manager takes that as a
// possible sign that the model is already there. It still confirms this by its status and a trial
// reservation before it announces the model.
TEST_F(ModelManagerTest, DownloadWithoutAnInstallRequestEndsInstalledWithOneNotification)
{
    inventory.statuses["en-US"] = AssetStatus::installed;
    runTask(manager.downloadModel());
    EXPECT_EQ(manager.status(), Status::installed());
    EXPECT_EQ(readyNotifications, 1);
    EXPECT_TRUE(log.texts().contains(
            "SpeechAnalyzer: assetInstallationRequest returned nil \u2014 model may already be installed"));
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer model ready for en-US (postStatus=installed, reserved=true)"));
    // The reservation made for the check is given back, so it does not use up a place.
    EXPECT_EQ(inventory.releaseCalls, QStringList{"en-US"});

    // No French locale is offered, so the download ends before there is anything to install.
    manager.setCurrentLocale("fr-FR");
    runTask(manager.downloadModel());
    EXPECT_EQ(manager.status(), Status::notSupported());
}

TEST_F(ModelManagerTest, FailedInstallsAndReservations)
{
    // The reservation after the install throws.
    inventory.reserveAnswers = {QString("not allowed")};
    runTask(manager.downloadModel());
    EXPECT_EQ(manager.status(), Status::failed("Model not available: not allowed"));

    // Refused for too many locales while only the target is reserved: nothing to release.
    inventory.reserved = {"en-US"};
    // The refusal asks for another locale to be released, but the target itself does not qualify.
    // The status therefore carries the install's own message, without the prefix of the
    // reservation failure above.
    inventory.installation
            = [](const QString &) { return std::make_shared<ScriptedInstall>("Too many allocated locales"); };
    runTask(manager.downloadModel());
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer: no locale to release"));
    EXPECT_EQ(manager.status(), Status::failed("Too many allocated locales"));
    // Neither of the two failed downloads may announce a ready model.
    EXPECT_EQ(readyNotifications, 0);
}

TEST_F(ModelManagerTest, RefusedInstallIsRetriedOnceAfterReleasingTheOldestLocale)
{
    // The list runs from oldest to newest, so de-DE is the one to give up and the target en-US
    // stays.
    inventory.reserved = {"de-DE", "en-US"};
    int installs = 0;
    inventory.installation = [&](const QString &) -> std::shared_ptr<Speech::AssetInstallationRequest> {
        // The first request fails with the limit message, here with a count after it, so the limit
        // must be recognised without comparing the whole text. The second request succeeds.
        if (++installs == 1)
            return std::make_shared<ScriptedInstall>("Too many allocated locales (3)");
        // The success marks en-US as installed, which the status check after the retry then finds.
        return std::make_shared<ScriptedInstall>(QString(),
                                                 [&] { inventory.statuses["en-US"] = AssetStatus::installed; });
    };
    runTask(manager.downloadModel());
    // Exactly two: the refused install and one retry.
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(inventory.releaseCalls, QStringList{"de-DE"});
    EXPECT_EQ(manager.status(), Status::installed());
    EXPECT_EQ(readyNotifications, 1);
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer model installed for en-US after releasing de-DE"));
}

// Locales are grouped by language in the order of their first appearance, so en comes before de
// and holds both of its regions.
TEST_F(ModelManagerTest, LanguagesAreGroupedOnceAndStatusesTakeTheFirstLocale)
{
    inventory.statuses = {{"en-US", AssetStatus::installed},
                          {"en-GB", AssetStatus::unsupported},
                          {"de-DE", AssetStatus::downloading}};
    const auto languages = runTask(manager.supportedLanguages());
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0].id, "en");
    EXPECT_EQ(languages[0].displayName, "English");
    EXPECT_EQ(languages[0].locales, (QStringList{"en-US", "en-GB"}));
    EXPECT_EQ(languages[1].id, "de");
    // With the inventory emptied, a second result of two languages can come only from the cache.
    inventory.supported.clear();
    EXPECT_EQ(runTask(manager.supportedLanguages()).size(), 2); // cached

    inventory.supported = {"en-US", "en-GB", "de-DE"};
    const auto statuses = runTask(manager.languageStatuses());
    // en-US is installed and en-GB unsupported; the language shows the status of en-US because
    // that locale is listed first.
    EXPECT_EQ(statuses.value("en"), Status::installed());
    EXPECT_EQ(statuses.value("de"), Status::downloading(0));
    EXPECT_EQ(manager.currentLanguageID(), "en");
    EXPECT_EQ(manager.currentLanguageDisplayName(), "English");
    // Languages compare by id: these two differ in display name and locales and are still equal.
    EXPECT_EQ(SpeechAnalyzerModelManager::SupportedLanguage({"en", "A", {}}),
              SpeechAnalyzerModelManager::SupportedLanguage({"en", "B", {"x"}}));
}
