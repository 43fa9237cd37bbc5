// Sends a meeting's prep note to the backend while the user types it: 0.6 s after the typing
// stops, one request at a time, and after a request the newest text if it changed meanwhile, so an
// older text never arrives last.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>

#include <memory>
#include <optional>

namespace murvane::Copilot {

class PrepNoteSaver final : public QObject
{
    Q_OBJECT
public:
    static constexpr double typingPause = 0.6;

    PrepNoteSaver(std::shared_ptr<Authorized::Client> api, QString eventId, QObject *parent = nullptr);
    ~PrepNoteSaver() override;

    // The text as it stands now; sent once the user paused.
    void textChanged(const QString &markdown);
    // Sends what waits at once (the window closes).
    void flush();
    bool isSaving() const { return m_inFlight; }
    const std::optional<QString> &lastSaved() const { return m_lastSaved; }

Q_SIGNALS:
    void saveFailed(const QString &message);

private:
    void sendLatest();

    std::shared_ptr<Authorized::Client> m_api;
    QString m_eventId;
    std::optional<QString> m_pending;
    std::optional<QString> m_lastSaved;
    bool m_inFlight = false;
    Scheduler::WorkId m_pause = 0;
};

} // namespace murvane::Copilot
