// The right-hand column of the signed-in window: the update, announcement and marketing banners
// stacked above what the router selects, tested in this order: a recording, a recap, a chat, a
// calendar event, a template; with none, the placeholder of the sidebar section.
#pragma once

#include "Murvane/Detail/ChatDetailPanelView.h"
#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/Detail/DetailLinks.h"
#include "Murvane/Library/ProfileBanner.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace murvane {
class AppUpdater;
class FoldersViewModel;
class RecapViewModel;
namespace Recordings {
class CompletedActionStore;
}
} // namespace murvane

namespace murvane::Detail {

enum class DetailRoute { recording, recap, chat, calendarEvent, template_, placeholder };

struct DetailSelection
{
    std::optional<QString> recordingId;
    std::optional<QString> recapId;
    std::optional<QString> chatId;
    std::optional<QString> calendarEventId;
    std::optional<QString> templateId;

    bool operator==(const DetailSelection &) const = default;
};
// The first present selection wins, in the order above.
DetailRoute routeOf(const DetailSelection &selection);

// The update the banner announces: the updater's pending version, else the client settings'
// latest version when it is newer than this build; none otherwise.
std::optional<QString> updateBannerVersion(const std::optional<QString> &pending,
                                           const std::optional<ClientSettings::UpdateInfo> &info, const Version &current);
// "<title>|<message>": the key under which a dismissed announcement is remembered.
QString announcementKey(const ClientSettings::SystemAnnouncement &announcement);

class DetailPanelView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString dismissedAnnouncementKey = QStringLiteral("dismissedSystemAnnouncementHash");

    struct Options
    {
        Router *router = nullptr;
        // What the recording detail is made with (its id follows the router).
        RecordingDetail::RecordingDetailPanelView::Options recording;
        RecapViewModel *recaps = nullptr;
        Recordings::CompletedActionStore *completions = nullptr;
        // The folder list whose count the folders placeholder shows (kept in step with its changes).
        FoldersViewModel *folders = nullptr;
        // The server's marketing banner, and its change.
        std::function<std::optional<Profile::BannerModel>()> serverBanner;
        // Refetches the profile (after a banner's hide-on-click).
        std::function<void()> refreshProfile;
        // Tells the backend the user dismissed the banner, so it stays away after the next fetch.
        std::function<void(const Profile::BannerModel &)> discardBanner;
        AppUpdater *updater = nullptr;
        std::function<std::optional<ClientSettings::SystemAnnouncement>()> systemAnnouncement;
        std::function<std::optional<ClientSettings::UpdateInfo>()> updateInfo;
        std::optional<Version> currentVersion; // this build's by default
        LinkOpener links;
        ChatSelection *chatSelection = nullptr;
        std::function<QWidget *(const QString &chatId, QWidget *parent)> makeChatView;
        // The recap panel's collaborators for tests (toasts, the mail program, the clipboard).
        std::function<void(bool failure, const QString &title)> showToast;
        std::function<bool(const QUrl &)> openMailURL;
        std::function<void(const QString &)> copyText;
        std::function<bool(QWidget *parent)> confirmDeleteRecap;
        // The template editor for the selected template id (the draft's id included).
        std::function<QWidget *(const QString &templateId, QWidget *parent)> makeTemplateDetail;
    };

    explicit DetailPanelView(Options options, QWidget *parent = nullptr);

    // Another selection fades its content in over this long (seconds), ease-in-out.
    static constexpr double swapDuration = 0.15;
    // A dismissed server banner fades out with the default animation.
    static constexpr double bannerLeaveSeconds = 0.35;

    DetailRoute route() const { return m_route; }
    QWidget *content() const { return m_content; }
    // Rebuilds the banners (the client settings changed, the profile's banner changed).
    void refreshBanners();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The banners' height: what their lines need, less what the content's least height takes.
    void fitBanners();
    void syncRoute();
    void fadeInContent();
    QWidget *makeContent(DetailRoute route);
    QWidget *placeholder();
    QString folderTitle() const;

    Options m_options;
    QScrollArea *m_bannerArea = nullptr;
    QVBoxLayout *m_bannerStack = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<DetailBannerStrip> m_updateBanner;
    QPointer<DetailBannerStrip> m_announcementBanner;
    QPointer<DetailBannerStrip> m_marketingBanner;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_placeholderTitle;
    DetailRoute m_route = DetailRoute::placeholder;
    QString m_contentKey;
    DetailSelection m_selection;
    QStringList m_hiddenBannerIds;
    bool m_bannerHiddenOnClick = false;
};

} // namespace murvane::Detail
