// Meeting links of the video-meeting providers: which provider a link belongs to, the link that
// joins in the browser and the one that opens the provider's desktop application.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane {

enum class ConferenceDataType { around, bluejeans, google, jitsi, skype, teams, webex, whereby, workplace, zoom };

namespace ConferenceDataTypes {
QString rawValue(ConferenceDataType type);
std::optional<ConferenceDataType> fromRaw(const QString &raw);
const QList<ConferenceDataType> &allCases();
// The display name ("Google Meet", "Zoom", ...).
QString typeName(ConferenceDataType type);
} // namespace ConferenceDataTypes

// The web hosts on which each provider serves its meeting links.
struct ConferenceHosts
{
    QString around = QStringLiteral("around.co");
    QString blueJeans = QStringLiteral("bluejeans.com");
    QString googleMeet = QStringLiteral("meet.google.com");
    QString jitsi = QStringLiteral("meet.jit.si");
    QString skype = QStringLiteral("join.skype.com");
    QString teamsBusiness = QStringLiteral("teams.microsoft.com");
    QString teamsConsumer = QStringLiteral("teams.live.com");
    QStringList webex = {QStringLiteral("webex.com"), QStringLiteral("webex.co"), QStringLiteral("webex.us")};
    QString whereby = QStringLiteral("whereby.com");
    QString workplace = QStringLiteral("workplace.com");
    QStringList zoom = {QStringLiteral("zoom.us"), QStringLiteral("zoom.com.cn"), QStringLiteral("zoomgov.com")};

    static const ConferenceHosts &standard();
};

// A recognised meeting link.
class ConferenceData
{
public:
    // The provider's recogniser: nothing when the link is not one of its meeting links.
    static std::optional<ConferenceData> make(ConferenceDataType type, const QUrl &url,
                                              const std::optional<QString> &email,
                                              const std::optional<QString> &eventId);

    ConferenceDataType type() const { return m_type; }
    const QUrl &joinURL() const { return m_joinURL; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &eventId() const { return m_eventId; }
    // The link that opens the provider's desktop application, when the provider has one.
    std::optional<QUrl> nativeAppJoinURL() const;

    friend bool operator==(const ConferenceData &, const ConferenceData &) = default;

private:
    ConferenceData(ConferenceDataType type, QUrl joinURL, std::optional<QString> email, std::optional<QString> eventId)
        : m_type(type)
        , m_joinURL(std::move(joinURL))
        , m_email(std::move(email))
        , m_eventId(std::move(eventId))
    {
    }

    ConferenceDataType m_type;
    QUrl m_joinURL;
    std::optional<QString> m_email;
    std::optional<QString> m_eventId;
};

namespace ConferenceDataTypes {
// The recognised links among the URLs, in their order: for each URL the first provider (in case
// order) that accepts it; URLs no provider accepts are left out.
QList<ConferenceData> conferences(const QList<QUrl> &urls, const std::optional<QString> &email,
                                  const std::optional<QString> &eventId);
} // namespace ConferenceDataTypes

// A calendar event as the analytics and the meeting-link actions see it.
struct CalendarEvent
{
    QString eventIdentifier;
    QList<ConferenceData> conferenceData;
    QStringList attendees;
    bool isAllDay = false;
};

} // namespace murvane
