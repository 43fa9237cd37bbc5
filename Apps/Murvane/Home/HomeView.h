// The Home tab of the signed-in window: one centred column of at most 680 inside a scroll view.
// While the setup shows its welcome, the column is the welcome checklist alone; otherwise the date
// and greeting come first, then the setup's bar when it has one, then the content: with nothing to
// show yet a record card, the Today card and the user's templates; else the next meeting, the rest
// of today, the action items, a tip and the recent notes. The ask dock floats over the bottom and
// the setup celebration over everything. It keeps the clock the sections read, which stands still
// while the window is not the active one.
#pragma once

#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Home/HomeActionItems.h"
#include "Murvane/Home/HomeAskDock.h"
#include "Murvane/Home/HomeCelebration.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Home/HomeTips.h"

#include "MurvaneNavigation/Destination.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murvane {

class CalendarScheduleViewModel;
class Router;
class TemplatesViewModel;

namespace Recordings {
class Preview;
}

namespace Home {

class WelcomeChecklist;

class HomeView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 680;
    static constexpr double clockInterval = 60;
    // The longest a shown page waits for its first answers before it shows what it has (seconds).
    static constexpr double longestWait = 1.5;

    struct Options
    {
        // The signed-in graph's models: the graph may end before the page does (a sign-out
        // releases it while the page still waits for its deferred deletion, with a rebuild queued),
        // so the page reads each of them only while it is there.
        QPointer<HomeSetupModel> setupModel;
        QPointer<Profile::Model> profile;
        QPointer<Recordings::ViewModel> recordings;
        QPointer<CalendarScheduleViewModel> calendar;
        QPointer<TemplatesViewModel> templates;
        QPointer<Router> router;
        // The shared assistant chat of the ask dock; none: no dock.
        std::optional<GlobalChat::MainView::Options> chat;
        // The action-item ticks; the shared store when none.
        Recordings::CompletedActionStore *completedStore = nullptr;
        // The step actions: permissions, calendar, first recording, integration.
        std::function<void(HomeSetupStep)> performSetupStep;
        // The window's import of an audio file.
        std::function<void()> onImport;
        // The empty page's start button (nothing while a recording runs).
        std::function<void()> startRecording;
        // Opens the settings window on a category ("events", "connections").
        std::function<void(const QString &)> openSettings;
        // Joins a meeting's first link, recording it first when asked.
        std::function<void(const HelperCalendarEvent &, bool record)> openMeeting;
    };

    explicit HomeView(Options options, QWidget *parent = nullptr);
    ~HomeView() override;

    const QDateTime &now() const { return m_now; }
    QWidget *column() const { return m_column; }
    HomeActionItemsModel *actionItemsModel() const { return m_actionItems; }
    bool isAskOpen() const;

    // Nothing to show yet: no loaded recording and no timed event today (or the admin's override).
    bool isHomeEmpty() const;
    std::optional<HelperCalendarEvent> nextMeeting() const;
    QList<HelperCalendarEvent> laterTodayEvents() const;
    QList<Recordings::Preview *> recentNotes() const;
    // The recent recordings with action items ("id:version", joined with ","): a change reloads them.
    QString actionItemsKey() const;

    // The page's actions.
    void performSetupStep(HomeSetupStep step);
    void openActionItem(const HomeActionItemsModel::Item &item);
    void openActionItemsPopup();
    void joinMeeting(const HelperCalendarEvent &event, bool record);
    void openEvent(const HelperCalendarEvent &event);
    void openCalendar();
    void openNote(const QString &recordingId);
    void openAllNotes();
    void openTemplate(const QString &templateId);
    void browseTemplates();
    void importFromHome();
    // Rebuilds the page now (it also follows its models in a later turn).
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPageBackground();
    void scheduleRebuild();
    // The previews changed: the recent notes are redrawn alone while the rest of the page stays as
    // it is; a change that empties or fills the page rebuilds it.
    void previewsChanged();
    void refreshRecentNotes();
    QWidget *recentNotesSection();
    void tick();
    void updateHeader();
    bool isWindowActive() const;
    void addEmptyContent();
    void addPopulatedContent();
    QWidget *todaySection();
    // Whether the today card would tell the truth: with a calendar connected, once its events came.
    bool isTodayKnown() const;
    void placeOverlays();
    void setAskOpen(bool open);
    void showCelebration();
    void reloadActionItemsIfNeeded();
    // Whether what the page shows first is all in: the recordings, the day's meetings and the action
    // items of the recent notes. Until then (or `longestWait`) the column waits, hidden, so that
    // nothing arriving later pushes what is below it down.
    bool isSettled() const;
    void revealWhenSettled();
    HomeTipFacts tipFacts() const;
    void openDetail(const std::function<void(Router &)> &select, SidebarSection section);

    Options m_options;
    QDateTime m_now;
    QWidget *m_page = nullptr;
    // The band under the scroll view that the floating ask bar stands in.
    QWidget *m_band = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    WelcomeChecklist *m_checklist = nullptr;
    // What the checklist was made in: the page's background, the text scale and the language.
    struct ChecklistLook
    {
        QRgb background = 0;
        double textScale = 0;
        QString language;
        bool operator==(const ChecklistLook &) const = default;
    };
    ChecklistLook m_checklistLook;
    QLabel *m_date = nullptr;
    QLabel *m_greeting = nullptr;
    HomeActionItemsModel *m_actionItems = nullptr;
    QPointer<HomeActionItemsSection> m_actionSection;
    HomeTips *m_tips = nullptr;
    HomeAskDock *m_dock = nullptr;
    QWidget *m_scrim = nullptr;
    QPointer<HomeSetupCelebration> m_celebration;
    QPointer<HomeActionItemsPopup> m_popup;
    QString m_actionItemsKey;
    bool m_actionItemsLoaded = false;
    bool m_actionItemsSettled = false;
    bool m_revealed = false;
    bool m_waitedLongEnough = false;
    bool m_rebuildQueued = false;
    bool m_notesQueued = false;
    // Whether the last rebuild showed the populated page, and its recent-notes section.
    bool m_populated = false;
    QPointer<QWidget> m_notesSection;
    // The previews the recent-notes section shows, in its order.
    QList<Recordings::Preview *> m_notesShown;
    std::optional<quint64> m_clock;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace Home
} // namespace murvane
