// A recording's summary as an e-mail to the meeting's participants, prepared in the user's mail
// program through a "mailto:" address (xdg-email); the user reviews and sends it there.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::Recordings {

struct SummaryEmail
{
    QStringList recipients;
    QString subject;
    QString body;
};
SummaryEmail summaryEmail(const MurvaneModelsUI::Recording &recording);
// "mailto:<recipients>?subject=…&body=…" with the body's line feeds as CR LF.
QString mailtoAddress(const SummaryEmail &email);

// Hands the message to the mail program. An address beyond the argument limit of xdg-email is
// refused with a failure toast instead of failing unseen.
void composeSummaryEmail(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts);

} // namespace murvane::Recordings
