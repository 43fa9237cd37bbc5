// The application's text tables.
#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane {

namespace {
const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table{
            {QStringLiteral("auth.signin.error.deeplink_failed"), QStringLiteral("Could not sign you in from the link")},
            {QStringLiteral("toast.action.details"), QStringLiteral("Details")},
            {QStringLiteral("app.action.retry"), QStringLiteral("Retry")},
            {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
            {QStringLiteral("recording.local_audio.low_disk.title"), QStringLiteral("Not enough disk space")},
            {QStringLiteral("recording.local_audio.low_disk.message"),
             QStringLiteral("The recording's local audio copy could not be saved.")},
            {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
            {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
            {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
    };
    return table;
}
} // namespace

QString localized(const QString &key)
{
    return englishTexts().value(key, key);
}

} // namespace murvane
