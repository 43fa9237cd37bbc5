// The next meeting within half an hour, offered above the recordings list: its title, when it
// starts, and a join button when it has a conference link.
#pragma once

#include "MurvaneCore/ConferenceData.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::NotesList {

struct UpcomingEvent
{
    QString eventIdentifier;
    QString title;
    QDateTime start;
    bool hasConference = false;
    // The meeting links recognised in the event; joining takes the first.
    QList<ConferenceData> conferenceData;
};

// The earliest event starting after now and before now + 30 min (equal starts keep their order).
std::optional<UpcomingEvent> upcomingEvent(const QList<UpcomingEvent> &events, const QDateTime &now);
// "In 5 min" while more than a minute is left in whole minutes, else "Starting now".
QString startsInText(const QDateTime &start, const QDateTime &now);

class JoinFromEventBanner : public QAbstractButton
{
    Q_OBJECT
public:
    struct Options
    {
        // Joins the meeting and records it in this process (the meeting-link opener's recording
        // starter): never through our own link handed to the desktop, which refuses it.
        std::function<void(const UpcomingEvent &)> joinAndRecord;
        // Shows the event in the calendar section (no conference link).
        std::function<void(const UpcomingEvent &)> showInCalendar;
    };

    explicit JoinFromEventBanner(Options options, QWidget *parent = nullptr);

    // Offers the event (nothing hides the banner).
    void setEvent(std::optional<UpcomingEvent> event, const QDateTime &now);
    const std::optional<UpcomingEvent> &event() const { return m_event; }

    QSize sizeHint() const override;

protected:
    using QAbstractButton::event;
    void paintEvent(QPaintEvent *event) override;

private:
    void activate();

    Options m_options;
    std::optional<UpcomingEvent> m_event;
    QString m_timeText;
};

} // namespace murvane::NotesList
