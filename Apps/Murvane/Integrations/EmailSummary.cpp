/*
 * Builds an e-mail from a recording's title, participants and HTML notes, writes it as one
 * "mailto:" address and passes that to xdg-email. The address is checked for validity and length
 * before the program starts, and the string itself is handed over, not the QUrl used to check it.
 */
#include "Murvane/Integrations/EmailSummary.h"

#include "Murvane/Integrations/ExportHTML.h"
#include "Murvane/Integrations/ExternalAddress.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneCore/CalendarVisibilityPolicy.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QUrl>

namespace murvane::Recordings {

namespace email_summary {

// The query-allowed characters less "+&;=?#%\"'<>\\^`{|}[]": what stays unencoded in the address.
QString encoded(const QString &text)
{
    // Letters, digits and "-._~" stay as they are too. The result is pure ASCII, so reading it as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$()*,:@/")));
}

} // namespace email_summary

SummaryEmail summaryEmail(const MurvaneModelsUI::Recording &recording)
{
    SummaryEmail email;
    if (recording.event()) {
        for (const QString &participant : recording.event()->participants) {
            const QString trimmed = participant.trimmed();
            if (Email::isValid(trimmed))
                email.recipients.append(trimmed);
        }
    }
    email.subject = QStringLiteral("Quick Catch Up — ") + recording.title();
    email.body = MurvaneModelsUI::htmlDocument(recording);
    return email;
}

QString mailtoAddress(const SummaryEmail &email)
{
    QString body = email.body;
    // Has to come before the encoding, after which no line feed is left to find; each one ends up
    // as %0D%0A. The body is expected to hold bare line feeds, as htmlDocument joins its parts
    // with them.
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QStringLiteral("mailto:") + email.recipients.join(QLatin1Char(',')) + QStringLiteral("?subject=")
            + email_summary::encoded(email.subject) + QStringLiteral("&body=") + email_summary::encoded(body);
}

void composeSummaryEmail(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts)
{
    const QString address = mailtoAddress(summaryEmail(recording));
    if (!QUrl(address, QUrl::StrictMode).isValid())
        return;
    if (!Integrations::fitsInOneArgument(address)) {
        toasts.showToast(ToastStyle::failure, localized(QStringLiteral("toast.email.too_long")), std::nullopt);
        return;
    }
    // One argument, no shell.
    Workspace::shared().startDetached(QStringLiteral("xdg-email"), {address});
}

} // namespace murvane::Recordings
