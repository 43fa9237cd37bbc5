// The support and account dialogs' English texts.
#include "Murvane/Support/SupportTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane {

// Gives the English text for a key of the support and account dialogs, and passes a key it does
// not hold to localized(). An entry here wins over the application's table for the same key.
QString supportLocalized(const QString &key)
{
    // Built once, at the first call, and only read afterwards. The "%@" in the confirm label is
    // filled in by the dialog, which puts the validate text there: "Type DELETE to confirm".
    static const QHash<QString, QString> table{
            {QStringLiteral("settings.support.choice.title"), QStringLiteral("How would you like to contact support?")},
            {QStringLiteral("settings.support.choice.web"), QStringLiteral("Support form")},
            {QStringLiteral("settings.support.choice.email"), QStringLiteral("E-mail")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("settings.danger_zone.validate_text"), QStringLiteral("DELETE")},
            {QStringLiteral("settings.danger.title"), QStringLiteral("Delete your account?")},
            {QStringLiteral("settings.danger.message"),
             QStringLiteral("Your notes, recordings and settings are removed for good. This cannot be undone.")},
            {QStringLiteral("settings.danger.confirm_label"), QStringLiteral("Type %@ to confirm")},
            {QStringLiteral("settings.profile.delete_account"), QStringLiteral("Delete account")},
    };
    const auto it = table.constFind(key);
    return it != table.constEnd() ? *it : localized(key);
}

} // namespace murvane
