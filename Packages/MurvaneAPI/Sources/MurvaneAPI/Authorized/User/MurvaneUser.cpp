// The signed-in user: lenient decoding of profile and settings, and the shared enumerations.
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QUuid>

namespace murvane::Authorized {

// Turns the user into JSON and back, and answers simple questions about the shared enumerations:
// labels, emoji and groups of providers. MurvaneUser::decode reads the identity fields strictly
// and hands the nested objects to the decode of MurvaneProfile, Settings and Announcement, where
// settings fall back field by field, so one odd setting does not cost the whole user. Each encode
// writes keys that its decode reads, which lets a stored user be loaded again. The provider
// helpers overlap, so a new provider has to be placed in each of them that applies.
QString description(Occupation value)
{
    switch (value) {
    case Occupation::product: return QStringLiteral("Product Manager");
    case Occupation::engineering: return QStringLiteral("Engineer");
    case Occupation::design: return QStringLiteral("Designer");
    case Occupation::executive: return QStringLiteral("Executive");
    case Occupation::marketing: return QStringLiteral("Marketer");
    case Occupation::sales: return QStringLiteral("Sales");
    // The last enumerator leaves the switch, so the return below serves it and also a value
    // outside the enumeration.
    case Occupation::other: break;
    }
    return QStringLiteral("Other Profession");
}

QString emoji(Occupation value)
{
    switch (value) {
    case Occupation::product: return QStringLiteral("\U0001F4BC");
    case Occupation::engineering: return QStringLiteral("\u2699\uFE0F");
    // U+200D joins the parts, so four code points, seven UTF-16 units in the QString, draw as one
    // picture. Cutting the string by length would split it.
    case Occupation::design: return QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F3A4");
    case Occupation::executive: return QStringLiteral("\U0001F60E");
    case Occupation::marketing: return QStringLiteral("\U0001F48E");
    case Occupation::sales: return QStringLiteral("\U0001F4C8");
    case Occupation::other: break;
    }
    return QStringLiteral("\u2753");
}

QString description(AudioRetention value)
{
    switch (value) {
    case AudioRetention::local: return QStringLiteral("Local Only");
    case AudioRetention::processOnly: return QStringLiteral("Process & Delete");
    case AudioRetention::oneDay: return QStringLiteral("1 day");
    case AudioRetention::threeDays: return QStringLiteral("3 days");
    case AudioRetention::sevenDays: return QStringLiteral("7 days");
    case AudioRetention::forteenDays: return QStringLiteral("2 weeks");
    case AudioRetention::thirtyDays: return QStringLiteral("1 month");
    case AudioRetention::ninetyDays: break;
    }
    return QStringLiteral("3 months");
}

QString emoji(AudioRetention value)
{
    switch (value) {
    case AudioRetention::local: return QStringLiteral("\U0001F512");
    case AudioRetention::processOnly: return QStringLiteral("\u26A1");
    case AudioRetention::oneDay: return QStringLiteral("\u23F3");
    case AudioRetention::threeDays: return QStringLiteral("\U0001F317");
    case AudioRetention::sevenDays: return QStringLiteral("\U0001F3AF");
    case AudioRetention::forteenDays: return QStringLiteral("\U0001F4E6");
    case AudioRetention::thirtyDays: return QStringLiteral("\U0001F5D3\uFE0F");
    case AudioRetention::ninetyDays: break;
    }
    return QStringLiteral("\U0001F5C4\uFE0F");
}

// Every choice but local asks for an upload, processOnly included.
bool shouldUploadAudio(AudioRetention value)
{
    return value != AudioRetention::local;
}

QString description(SummaryLength value)
{
    switch (value) {
    case SummaryLength::short_: return QStringLiteral("Only highlights");
    case SummaryLength::medium: return QStringLiteral("Detailed Summary");
    case SummaryLength::long_: break;
    }
    return QStringLiteral("Full Breakdown");
}

QString emoji(SummaryLength value)
{
    switch (value) {
    case SummaryLength::short_: return QStringLiteral("\U0001F331");
    case SummaryLength::medium: return QStringLiteral("\U0001F33F");
    case SummaryLength::long_: break;
    }
    return QStringLiteral("\U0001F333");
}

using IP = IntegrationProvider;

// Names the same six providers as taskExportOptions; change both together, or a service is offered
// as a task target and not recognised as one.
bool isTaskExportIntegration(IntegrationProvider provider)
{
    return provider == IP::asana || provider == IP::atlassian_jira || provider == IP::linear || provider == IP::todoist
            || provider == IP::clickup || provider == IP::google_tasks;
}

// Holds the providers that connectorProvider maps to "google" or "microsoft".
bool isAccountService(IntegrationProvider provider)
{
    return provider == IP::google_drive || provider == IP::google_docs || provider == IP::google_calendar
            || provider == IP::microsoft_outlook || provider == IP::google_tasks;
}

// Holds the three providers for which connectorProvider gives no name.
bool isLocalIntegration(IntegrationProvider provider)
{
    return provider == IP::craft || provider == IP::obsidian || provider == IP::apple_calendar;
}

// Gives the name a connector is known by. Several providers can share one, so the result cannot be
// mapped back: google_docs and google_tasks both give "google", and atlassian_jira and
// atlassian_confluence both give "atlassian".
std::optional<QString> connectorProvider(IntegrationProvider provider)
{
    switch (provider) {
    case IP::craft:
    case IP::obsidian:
    case IP::apple_calendar: return std::nullopt;
    case IP::atlassian_confluence:
    case IP::atlassian_jira: return QStringLiteral("atlassian");
    case IP::google_drive:
    case IP::google_docs:
    case IP::google_calendar:
    case IP::google_tasks: return QStringLiteral("google");
    case IP::microsoft_outlook: return QStringLiteral("microsoft");
    case IP::claude: return QStringLiteral("anthropic");
    // The rest use their table string, slack giving "slack". A new provider lands here with no
    // compiler warning, so a shared or different connector name needs its own case.
    default: return rawValue(provider);
    }
}

// The order is part of the result and differs from the enumeration, where asana comes before
// atlassian_jira.
QList<IntegrationProvider> taskExportOptions()
{
    return {IP::atlassian_jira, IP::asana, IP::linear, IP::todoist, IP::clickup, IP::google_tasks};
}

// Nine direct destinations followed by the six task services, fifteen in all. The calendar and AI
// providers are not among them.
QList<IntegrationProvider> exportDestinations()
{
    return QList<IntegrationProvider>{
                   IP::notion,       IP::craft,       IP::obsidian, IP::miro, IP::atlassian_confluence,
                   IP::google_drive, IP::google_docs, IP::webhook,  IP::slack}
    + taskExportOptions();
}

// Role is strict and occupation is lenient: a missing "role" key fails the decode, while an
// occupation that cannot be read becomes other.
MurvaneProfile MurvaneProfile::decode(const json::Decoder &decoder)
{
    MurvaneProfile profile;
    // The key must be present; null means no role.
    const json::Decoder role = decoder.required<json::Decoder>(QStringLiteral("role"));
    if (!role.isNull())
        profile.role = decodeEnum<Role>(role);
    profile.occupation = lenientEnum<Occupation>(decoder, QStringLiteral("occupation")).value_or(Occupation::other);
    profile.photo_base64 = decoder.lenient<QString>(QStringLiteral("photo_base64"));
    return profile;
}

QJsonValue MurvaneProfile::encode() const
{
    QJsonObject object;
    // An absent role is written as null: the decoder needs the key, so a stored user stays readable.
    object.insert(QStringLiteral("role"), role ? QJsonValue(rawValue(*role)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("occupation"), rawValue(occupation));
    json::put(object, QStringLiteral("photo_base64"), photo_base64);
    return object;
}

// Written by hand, so a new settings field must be added here too; otherwise two users that differ
// only in that field compare equal, since the defaulted comparison of MurvaneUser calls this one.
bool operator==(const MurvaneUser::Settings &a, const MurvaneUser::Settings &b)
{
    return a.audioRecordingRetention == b.audioRecordingRetention && a.summaryLength == b.summaryLength
           && a.disabledCalendars == b.disabledCalendars && a.translationLanguage == b.translationLanguage
           && a.transcriptionEngine == b.transcriptionEngine && a.summaryEmail == b.summaryEmail
           && a.participantsEmail == b.participantsEmail && a.recapsEnabled == b.recapsEnabled
           && a.connectors == b.connectors;
}

MurvaneUser::Settings MurvaneUser::Settings::decode(const json::Decoder &decoder)
{
    // Must come first: the reads below forgive bad input, so something that is not an object could
    // otherwise pass as settings full of defaults.
    requireObject(decoder);
    Settings settings;
    settings.audioRecordingRetention = lenientEnum<AudioRetention>(decoder, QStringLiteral("audioRecordingRetention"))
                                               .value_or(AudioRetention::sevenDays);
    // No fallback here: an empty value keeps "no length chosen" apart from a real choice.
    settings.summaryLength = lenientEnum<SummaryLength>(decoder, QStringLiteral("summaryLength"));
    // If the read throws, the assignment does not happen and the field stays empty, so a malformed
    // list does not fail the settings. Other exception types still pass through.
    try {
        settings.disabledCalendars = optionalStringList(decoder, QStringLiteral("disabledCalendars"));
    } catch (const json::DecodingError &) {
    }
    settings.translationLanguage = decoder.lenient<QString>(QStringLiteral("translationLanguage"));
    settings.transcriptionEngine
            = lenientEnum<ServerTranscriptionEngine>(decoder, QStringLiteral("transcriptionEngine"))
                      .value_or(ServerTranscriptionEngine::local);
    settings.summaryEmail = decoder.lenient<bool>(QStringLiteral("summaryEmail"), false);
    // The current key wins whenever it can be read: "none" here gives off even if the retired flag
    // is true.
    if (auto participants = lenientEnum<ParticipantsEmail>(decoder, QStringLiteral("participantsEmail"))) {
        settings.participantsEmail = *participants;
    } else {
        // Retired keys, read only as a fallback.
        const bool flag = decoder.lenient<bool>(QStringLiteral("participantsSummaryEmail"), false);
        const auto scope = decoder.lenient<QString>(QStringLiteral("autoShareScope"));
        // The flag decides first and the scope only refines it. False gives off whatever the
        // scope; true with "internal" gives internal; true with another scope or with none gives
        // everyone, because an empty optional never equals the text.
        if (!flag)
            settings.participantsEmail = ParticipantsEmail::off;
        else if (scope == QStringLiteral("internal"))
            settings.participantsEmail = ParticipantsEmail::internal;
        else
            settings.participantsEmail = ParticipantsEmail::everyone;
    }
    // On by default, unlike summaryEmail, so an account without the key has recaps enabled.
    settings.recapsEnabled = decoder.lenient<bool>(QStringLiteral("recapsEnabled"), true);
    try {
        settings.connectors = optionalList<Connector>(decoder, QStringLiteral("connectors"));
    } catch (const json::DecodingError &) {
    }
    return settings;
}

// The retired sharing keys are not written. Settings read from flag true and scope "internal" go
// out as "participantsEmail": "internal", and the next decode takes the direct branch.
QJsonValue MurvaneUser::Settings::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("audioRecordingRetention"), rawValue(audioRecordingRetention));
    putRaw(object, QStringLiteral("summaryLength"), summaryLength);
    json::put(object, QStringLiteral("disabledCalendars"), disabledCalendars);
    json::put(object, QStringLiteral("translationLanguage"), translationLanguage);
    object.insert(QStringLiteral("transcriptionEngine"), rawValue(transcriptionEngine));
    object.insert(QStringLiteral("summaryEmail"), summaryEmail);
    object.insert(QStringLiteral("participantsEmail"), rawValue(participantsEmail));
    object.insert(QStringLiteral("recapsEnabled"), recapsEnabled);
    json::put(object, QStringLiteral("connectors"), connectors);
    return object;
}

// Fields are read with optional, not lenient; the tolerance sits one level up, where
// MurvaneUser::decode reads the whole announcement leniently.
MurvaneUser::Announcement MurvaneUser::Announcement::decode(const json::Decoder &decoder)
{
    Announcement announcement;
    announcement.id = decoder.optional<QString>(QStringLiteral("id"));
    announcement.title = decoder.optional<QString>(QStringLiteral("title"));
    announcement.description = decoder.optional<QString>(QStringLiteral("description"));
    announcement.buttonTitle = decoder.optional<QString>(QStringLiteral("buttonTitle"));
    announcement.buttonUrl = decoder.optional<QUrl>(QStringLiteral("buttonUrl"));
    announcement.buttonImage = decoder.optional<QString>(QStringLiteral("buttonImage"));
    announcement.primaryColors = optionalStringList(decoder, QStringLiteral("primaryColors"));
    announcement.secondaryColors = optionalStringList(decoder, QStringLiteral("secondaryColors"));
    announcement.hideOnClick = decoder.optional<bool>(QStringLiteral("hideOnClick"));
    announcement.customIcon = decoder.optional<QString>(QStringLiteral("customIcon"));
    announcement.customImage = decoder.optional<QString>(QStringLiteral("customImage"));
    return announcement;
}

QJsonValue MurvaneUser::Announcement::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("id"), id);
    json::put(object, QStringLiteral("title"), title);
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("buttonTitle"), buttonTitle);
    json::put(object, QStringLiteral("buttonUrl"), buttonUrl);
    json::put(object, QStringLiteral("buttonImage"), buttonImage);
    json::put(object, QStringLiteral("primaryColors"), primaryColors);
    json::put(object, QStringLiteral("secondaryColors"), secondaryColors);
    json::put(object, QStringLiteral("hideOnClick"), hideOnClick);
    json::put(object, QStringLiteral("customIcon"), customIcon);
    json::put(object, QStringLiteral("customImage"), customImage);
    return object;
}

// Required fields identify the user and abort the decode when missing; imageURL and announcement
// are extras whose failure only leaves them empty.
MurvaneUser MurvaneUser::decode(const json::Decoder &decoder)
{
    MurvaneUser user;
    user.id = decoder.required<QString>(QStringLiteral("id"));
    user.name = decoder.required<QString>(QStringLiteral("name"));
    user.imageURL = decoder.lenient<QUrl>(QStringLiteral("imageURL"));
    user.email = decoder.required<QString>(QStringLiteral("email"));
    user.joined = requiredDate(decoder, QStringLiteral("joined"));
    user.profile = decoder.required<MurvaneProfile>(QStringLiteral("profile"));
    // The "settings" key has to exist, although an empty object is enough: its decode then fills
    // in the defaults.
    user.settings = decoder.required<Settings>(QStringLiteral("settings"));
    user.announcement = decoder.lenient<Announcement>(QStringLiteral("announcement"));
    return user;
}

QJsonValue MurvaneUser::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("imageURL"), imageURL);
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("joined"), encodeDate(joined));
    object.insert(QStringLiteral("profile"), profile.encode());
    object.insert(QStringLiteral("settings"), settings.encode());
    json::put(object, QStringLiteral("announcement"), announcement);
    return object;
}

// Each call makes a new id, so two sample users do not compare equal. Connectors, announcement and
// photo stay empty.
MurvaneUser MurvaneUser::mockUser()
{
    MurvaneUser user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.name = QStringLiteral("Alex Example");
    user.email = QStringLiteral("alex@example.com");
    user.imageURL = QUrl(QStringLiteral("https://example.com/avatar.png"));
    // Whole seconds, as the wire format keeps them.
    user.joined = QDateTime::fromSecsSinceEpoch(Clock::shared().now().toSecsSinceEpoch(), Qt::UTC);
    user.profile = {MurvaneProfile::Role::user, Occupation::executive, std::nullopt};
    user.settings.audioRecordingRetention = AudioRetention::forteenDays;
    user.settings.summaryLength = SummaryLength::short_;
    // From here on the values repeat the struct defaults; only retention and summary length above
    // differ from a fresh Settings.
    user.settings.transcriptionEngine = ServerTranscriptionEngine::local;
    user.settings.summaryEmail = false;
    user.settings.participantsEmail = ParticipantsEmail::off;
    user.settings.recapsEnabled = true;
    return user;
}

} // namespace murvane::Authorized
