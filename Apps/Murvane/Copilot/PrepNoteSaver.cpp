// Saving a meeting's prep note while it is typed.
#include "Murvane/Copilot/PrepNoteSaver.h"

#include "MurvaneAPI/API.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"

#include <QPointer>

namespace murvane::Copilot {

PrepNoteSaver::PrepNoteSaver(std::shared_ptr<Authorized::Client> api, QString eventId, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_eventId(std::move(eventId))
{
}

PrepNoteSaver::~PrepNoteSaver()
{
    if (m_pause)
        Scheduler::shared().cancel(m_pause);
}

void PrepNoteSaver::textChanged(const QString &markdown)
{
    m_pending = markdown;
    if (m_pause)
        Scheduler::shared().cancel(m_pause);
    QPointer<PrepNoteSaver> self(this);
    m_pause = Scheduler::shared().schedule(
            typingPause,
            [self] {
                if (!self)
                    return;
                self->m_pause = 0;
                self->sendLatest();
            },
            this);
}

void PrepNoteSaver::flush()
{
    if (m_pause) {
        Scheduler::shared().cancel(m_pause);
        m_pause = 0;
    }
    sendLatest();
}

void PrepNoteSaver::sendLatest()
{
    // A request on its way: the newest text follows when it has answered.
    if (m_inFlight || !m_pending)
        return;
    const QString text = *std::exchange(m_pending, std::nullopt);
    if (m_lastSaved == text)
        return;
    m_inFlight = true;
    QPointer<PrepNoteSaver> self(this);
    executeAsync(m_api->updateCalendarEventNote(m_eventId, text), [self, text](Result<bool> result) {
        if (!self)
            return;
        self->m_inFlight = false;
        if (result) {
            self->m_lastSaved = text;
        } else {
            Log::warning(Log::message("Failed to save meeting prep note: ", result.error().fullDescription()));
            // Sent again with the next change or the flush at closing, unless newer text waits.
            if (!self->m_pending)
                self->m_pending = text;
            Q_EMIT self->saveFailed(result.error().fullDescription());
        }
        if (result && self->m_pending && !self->m_pause)
            self->sendLatest();
    });
}

} // namespace murvane::Copilot
