// Integration service names.
#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"

namespace murvane::Authorized {

// Maps an integration provider to the name shown to the user, as a plain lookup with no state and
// no translation. The result is for display only: JSON uses the enumeration's table string, so
// google_drive is shown as "Google Drive" but written as "google_drive".
QString displayName(IntegrationProvider provider)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a provider is added.
    switch (provider) {
    case IntegrationProvider::notion: return QStringLiteral("Notion");
    case IntegrationProvider::craft: return QStringLiteral("Craft");
    case IntegrationProvider::obsidian: return QStringLiteral("Obsidian");
    case IntegrationProvider::miro: return QStringLiteral("Miro");
    // Confluence and Jira keep separate names here, although connectorProvider gives "atlassian"
    // for both.
    case IntegrationProvider::atlassian_confluence: return QStringLiteral("Confluence");
    case IntegrationProvider::google_drive: return QStringLiteral("Google Drive");
    case IntegrationProvider::google_docs: return QStringLiteral("Google Docs");
    case IntegrationProvider::webhook: return QStringLiteral("Webhook");
    case IntegrationProvider::slack: return QStringLiteral("Slack");
    case IntegrationProvider::google_calendar: return QStringLiteral("Google Events");
    case IntegrationProvider::microsoft_outlook: return QStringLiteral("Outlook");
    // On Linux the system calendar source is the desktop's own calendars (stored as "apple_calendar").
    case IntegrationProvider::apple_calendar: return QStringLiteral("Desktop Calendars");
    case IntegrationProvider::asana: return QStringLiteral("Asana");
    case IntegrationProvider::atlassian_jira: return QStringLiteral("Jira");
    case IntegrationProvider::linear: return QStringLiteral("Linear");
    case IntegrationProvider::todoist: return QStringLiteral("Todoist");
    case IntegrationProvider::clickup: return QStringLiteral("ClickUp");
    case IntegrationProvider::google_tasks: return QStringLiteral("Google Tasks");
    case IntegrationProvider::openai: return QStringLiteral("OpenAI");
    case IntegrationProvider::perplexity: return QStringLiteral("Perplexity");
    case IntegrationProvider::gemini: return QStringLiteral("Gemini");
    case IntegrationProvider::claude: return QStringLiteral("Claude");
    case IntegrationProvider::elevenlabs: return QStringLiteral("ElevenLabs");
    case IntegrationProvider::mistral: return QStringLiteral("Mistral");
    }
    // Reached only by a value that matches no case; the result is then a null QString, which is
    // also empty.
    return {};
}

} // namespace murvane::Authorized
