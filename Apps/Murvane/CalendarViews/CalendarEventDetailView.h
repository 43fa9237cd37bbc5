// The detail column's screen for one calendar event: its state, title, time and actions (join,
// record or stop, automatic recording, open in the calendar), then its recordings, template, prep
// note, series, conference link, attendees, description and location, in two columns from 720 px
// wide and one below that. An identifier that matches no event shows the not-found state until a
// refresh of the schedule brings the event.
#pragma once

#include "Murvane/Calendar/EventDetailViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace murvane {

class MeetingPrepNotesSection;
class Router;
class WalkthroughManager;
class TemplatesViewModel;
namespace Recordings {
class Model;
class RecordingController;
} // namespace Recordings
} // namespace murvane

namespace murvane::CalendarScreens {

class CalendarEventDetailView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideLayoutWidth = 720;
    // The tour's control is scrolled to the middle of the column, eased in and out; the request is
    // answered a little after.
    static constexpr double tourScrollSeconds = 0.3;
    static constexpr double tourAnswerSeconds = 0.35;

    struct Options
    {
        QString eventIdentifier;
        Router *router = nullptr;
        CalendarScheduleViewModel *viewModel = nullptr;
        TemplatesViewModel *templates = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        Recordings::RecordingController *recordingController = nullptr;
        // Stops the recording that runs (a short one asks first); without it the controller stops it at once.
        std::function<void(const QString &placement)> stopRecording;
        // The recordings and prep notes go through the signed-in client (none: signed out).
        EventDetailViewModel::Environment detail;
    };

    explicit CalendarEventDetailView(Options options, QWidget *parent = nullptr);
    ~CalendarEventDetailView() override;

    void setEventIdentifier(const QString &identifier);
    bool isWideLayout() const { return m_isWide; }
    bool isRecordingInProgress() const;
    // Built again from the model (the schedule or the recordings changed).
    void rebuild();
    // The same on the next turn of the event loop.
    void requestRebuild();
    void toggleAutoRecord(const HelperCalendarEvent &event);
    void record(const HelperCalendarEvent &event);
    void showDescriptionSheet(const HelperCalendarEvent &event);
    void openTemplatePicker(const HelperCalendarEvent &event, QWidget *anchor);
    // The rows a "show all" adds to the attendees or the recordings fade in over this (ease in and out).
    static constexpr double showAllSeconds = 0.2;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildNotFound();
    QWidget *buildHeader(const HelperCalendarEvent &event, EventPresentationState state, const QDateTime &now);
    QWidget *buildActionRow(const HelperCalendarEvent &event, EventPresentationState state);
    QWidget *buildRecordings(const HelperCalendarEvent &event);
    QWidget *buildTemplate(const HelperCalendarEvent &event, bool ended);
    // The prep-notes editor; `typing` is what was being typed in it before a rebuild of the same event.
    QWidget *buildPrepNotes(const HelperCalendarEvent &event, bool ended, const std::optional<QString> &typing);
    QWidget *buildLastMeeting(const HelperCalendarEvent &occurrence, const Authorized::RecordingPreview &recording,
                              QWidget *parent);
    static void showLastMeetingActions(QWidget *place, const LastMeetingActions &items);
    QWidget *buildSeries(const HelperCalendarEvent &event, const QDateTime &now);
    QWidget *buildConference(const HelperCalendarEvent &event);
    QWidget *buildAttendees(const HelperCalendarEvent &event);
    QWidget *buildDescription(const HelperCalendarEvent &event);
    QWidget *buildLocation(const HelperCalendarEvent &event);
    void openRecording(const Authorized::RecordingPreview &recording, bool transcript, const QString &analyticsInfo);
    // The tour's scroll request: the control with that anchor is brought to the middle of the
    // column, and the request cleared.
    void scrollToTourAnchor();

    Options m_options;
    EventDetailViewModel *m_model = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_actionRow = nullptr;
    MeetingPrepNotesSection *m_prepEditor = nullptr;
    QString m_prepEventId;
    bool m_isWide = true;
    bool m_rebuildQueued = false;
    // After a "show all": the rows the longer list adds fade in once the page is in place.
    bool m_revealAttendees = false;
    bool m_revealRecordings = false;
    QList<QPointer<QWidget>> m_revealing;
    QPointer<WalkthroughManager> m_walkthrough;
};

// The detail column's factory: the event detail for an occurrence identifier.
QWidget *makeEventDetail(CalendarEventDetailView::Options options, QWidget *parent);

} // namespace murvane::CalendarScreens
