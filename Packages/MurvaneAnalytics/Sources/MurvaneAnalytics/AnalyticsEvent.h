// The analytics event value, the interfaces of a back end and of a trackable user, the tracker that
// fans events out to its back ends, and the process-wide tracker's static entries.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <source_location>
#include <vector>

namespace murvane {

// The catalogue's inputs (AnalyticsCatalogue.h).
namespace analytics {
enum class Placement : int;
enum class AppTab : int;
enum class UserAction : int;
enum class AppFeature : int;
enum class Permission : int;
enum class PermissionStatus : int;
enum class AppConfig : int;
enum class MenubarItem : int;
enum class BannerKind : int;
enum class DeeplinkKind : int;
struct Meta;
struct DeeplinkAnalytics;
struct AppAccount;
struct AppNavigation;
struct AppCalendar;
struct AppConfiguration;
struct AppTemplate;
struct AppChat;
struct AppAnnouncement;
struct AppDeeplink;
struct AppRecording;
struct UploadLoss;
struct SpeakerNames;
struct AppWalkthrough;
struct AppMenubar;
struct AppReminder;
struct ApiCall;
} // namespace analytics

// A signed-in user whose properties ride with events.
class TrackableUser
{
public:
    virtual ~TrackableUser() = default;
    virtual QMap<QString, QString> userProperties() const = 0;
};

class AnalyticsTrackable
{
public:
    virtual ~AnalyticsTrackable() = default;
    virtual QString name() const = 0;
    virtual QVariantMap properties() const = 0;
};

class AnalyticsEvent final : public AnalyticsTrackable
{
public:
    AnalyticsEvent(QString name, QVariantMap properties)
        : m_name(std::move(name))
        , m_properties(std::move(properties))
    {
    }
    // The catalogue's form: the user's properties are added, never over a key the event has.
    AnalyticsEvent(QString name, QVariantMap properties, const TrackableUser *user);

    QString name() const override { return m_name; }
    QVariantMap properties() const override { return m_properties; }
    const QVariantMap &propertyMap() const { return m_properties; }

    // A copy whose properties are the transformation's result.
    AnalyticsEvent mapProperties(const std::function<QVariantMap(QVariantMap)> &transform) const
    {
        return AnalyticsEvent(m_name, transform(m_properties));
    }

    // Sends this event through the process-wide tracker.
    void track(std::source_location location = std::source_location::current()) const;

    // The catalogue: one builder per event family. Builders only build; the caller tracks.
    using Placement = analytics::Placement;
    using AppTab = analytics::AppTab;
    using UserAction = analytics::UserAction;
    using AppFeature = analytics::AppFeature;
    using Permission = analytics::Permission;
    using PermissionStatus = analytics::PermissionStatus;
    using AppConfig = analytics::AppConfig;
    using MenubarItem = analytics::MenubarItem;
    using BannerKind = analytics::BannerKind;
    using DeeplinkKind = analytics::DeeplinkKind;
    using Meta = analytics::Meta;
    using DeeplinkAnalytics = analytics::DeeplinkAnalytics;
    static AnalyticsEvent appAccount(const analytics::AppAccount &input);
    static AnalyticsEvent appNavigation(const analytics::AppNavigation &input);
    static AnalyticsEvent appCalendar(const analytics::AppCalendar &input);
    static AnalyticsEvent appConfiguration(const analytics::AppConfiguration &input);
    static AnalyticsEvent appTemplate(const analytics::AppTemplate &input);
    static AnalyticsEvent appChat(const analytics::AppChat &input);
    static AnalyticsEvent appAnnouncement(const analytics::AppAnnouncement &input);
    static AnalyticsEvent appDeeplink(const analytics::AppDeeplink &input);
    static AnalyticsEvent appRecording(const analytics::AppRecording &input);
    static AnalyticsEvent appRecording(const analytics::UploadLoss &uploadLoss);
    static AnalyticsEvent appRecording(const analytics::SpeakerNames &speakerNames);
    static AnalyticsEvent appWalkthrough(const analytics::AppWalkthrough &input);
    static AnalyticsEvent appMenubar(const analytics::AppMenubar &input);
    static AnalyticsEvent appReminder(const analytics::AppReminder &input);
    static AnalyticsEvent apiCalled(const analytics::ApiCall &input);

    friend bool operator==(const AnalyticsEvent &a, const AnalyticsEvent &b)
    {
        return a.m_name == b.m_name && a.m_properties == b.m_properties;
    }

private:
    QString m_name;
    QVariantMap m_properties;
};

// One analytics back end. None of its operations fails.
class AnalyticsTool
{
public:
    virtual ~AnalyticsTool() = default;
    virtual void trackLogin(const QString &userId) = 0;
    virtual void identify(const QString &userId, const QMap<QString, QString> &userInfo) = 0;
    virtual void track(const QString &event, const QVariantMap &properties) = 0;
    virtual void reset() = 0;
};

class AnalyticsTracker final : public AnalyticsTool
{
public:
    AnalyticsTracker(std::vector<std::shared_ptr<AnalyticsTool>> tools, bool isEnabled)
        : m_tools(std::move(tools))
        , m_isEnabled(isEnabled)
    {
    }

    bool isEnabled() const { return m_isEnabled; }
    const std::vector<std::shared_ptr<AnalyticsTool>> &tools() const { return m_tools; }

    // Tracking, login and identify reach the tools only while enabled; reset always does.
    void trackLogin(const QString &userId) override;
    void identify(const QString &userId, const QMap<QString, QString> &userInfo) override;
    void track(const QString &event, const QVariantMap &properties) override;
    void reset() override;
    void track(const AnalyticsTrackable &trackable);

    // The process-wide tracker, set once at launch; null until then.
    static AnalyticsTracker *shared();
    static void setShared(std::shared_ptr<AnalyticsTracker> tracker);

    // Entries on the process-wide tracker; without one they log "No tracker specified" and drop.
    static void trackEvent(const AnalyticsEvent &event,
                           std::source_location location = std::source_location::current());
    // The process-wide form of trackLogin (a static of the same name would clash with the tool's).
    static void trackLoginEvent(const QString &userId, std::source_location location = std::source_location::current());
    static void identifyForAnalytics(const QString &userId, const QMap<QString, QString> &userInfo,
                                     std::source_location location = std::source_location::current());
    static void resetTracker(std::source_location location = std::source_location::current());

private:
    std::vector<std::shared_ptr<AnalyticsTool>> m_tools;
    bool m_isEnabled;
};

} // namespace murvane
