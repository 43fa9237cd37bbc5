// Everything the template editor holds apart from its widgets: the edit fields of one template or
// of the local draft, view and edit mode, the open settings list, the tag form, the linked-meeting
// picker, the guard that keeps a draft with content from being navigated away from, the delete
// confirmation, and the save and create operations. All backend traffic goes through the templates
// model. Main thread only.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/Authorized.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class CalendarScheduleViewModel;
class FoldersViewModelImpl;
class Router;
class TemplatesViewModel;
} // namespace murvane

namespace murvane::LibraryViews {

// What the router's guard closures reach after the panel that made them has gone: they hold it weakly.
struct DraftProbe
{
    bool hasContent = false;
    bool isPrompting = false;
    std::optional<QString> pendingTemplateId;
    bool pendingClose = false;
};

enum class EventFilter { work, all };
enum class SettingFieldKind { kind, engine, language, folder };

struct UpcomingDay
{
    QDateTime day; // start of the day, local time
    QList<HelperCalendarEvent> events;
};

class TemplatePanelState : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxNameLength = 50;
    static constexpr int softWordLimit = 500;
    static constexpr int tagLimit = 5;
    static constexpr int tagLengthLimit = 15;
    static constexpr qint64 upcomingWindowSeconds = 1'209'600;

    struct Options
    {
        QString templateId;
        Router *router = nullptr;
        TemplatesViewModel *templates = nullptr;
        FoldersViewModelImpl *folders = nullptr;
        CalendarScheduleViewModel *calendar = nullptr;
        // Where the editor's own success toasts go; the application's toasts when absent.
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        // The engines a template may use; the remote client settings' list when absent.
        std::function<QList<Authorized::AIEngine>()> supportedEngines;
    };

    explicit TemplatePanelState(Options options, QObject *parent = nullptr);
    ~TemplatePanelState() override;

    // The template shown: the draft for the draft id, else the list's template with this id.
    std::optional<Authorized::Template> currentTemplate() const;
    const QString &templateId() const { return m_templateId; }
    bool isDraft() const;

    // Edit fields and view state.
    bool isEditMode() const { return m_isEditMode; }
    bool hasChanges() const { return m_hasChanges; }
    const QString &editName() const { return m_editName; }
    const QString &editContext() const { return m_editContext; }
    Authorized::TemplateKind editKind() const { return m_editKind; }
    std::optional<Authorized::AIEngine> editEngine() const { return m_editEngine; }
    const std::optional<QString> &editFolderId() const { return m_editFolderId; }
    const std::optional<QString> &editLanguageId() const { return m_editLanguageId; }
    const QStringList &editTags() const { return m_editTags; }
    const QSet<QString> &editEventIds() const { return m_editEventIds; }
    std::optional<SettingFieldKind> openField() const { return m_openField; }
    bool showKindPicker() const { return m_showKindPicker; }
    bool showAddTag() const { return m_showAddTag; }
    const QString &tagText() const { return m_tagText; }
    const std::optional<QString> &tagError() const { return m_tagError; }
    bool showEventPicker() const { return m_showEventPicker; }
    EventFilter eventFilter() const { return m_eventFilter; }
    using QObject::eventFilter;
    const QList<UpcomingDay> &upcomingDays() const { return m_upcomingDays; }
    const QList<Authorized::AIEngine> &aiEngines() const { return m_aiEngines; }
    bool showUnsavedDraftPrompt() const { return m_showUnsavedDraftPrompt; }
    bool isDeleting() const { return m_isDeleting; }
    bool hasAppeared() const { return m_appeared; }
    // Every language but `unknown`, in declaration order.
    static const QList<ApiLang> &languages();

    // What the sections show: the edit fields in edit mode, else the stored values.
    Authorized::TemplateKind displayedKind() const;
    std::optional<Authorized::AIEngine> displayedEngine() const;
    std::optional<QString> displayedLanguageId() const;
    std::optional<QString> displayedFolderId() const;
    QStringList displayedTags() const;
    QStringList displayedEventIds() const;

    // Lifecycle.
    void panelDidAppear();
    void panelDidDisappear();
    void templateIdDidChange(const QString &templateId);

    // Operations of the spine.
    void loadEditFields(const Authorized::Template &source);
    bool draftHasContent() const;
    void saveTemplate();
    void saveTemplateChanges();
    void createTemplateFromDraft();
    void finishDraftCreation(const std::optional<QString> &createdId);
    QList<UpcomingDay> computeUpcomingDays() const;

    // Header, save bar and edit mode.
    void enterEditMode();
    void discardEdits();
    void requestDelete();
    void confirmDelete();
    void cancelDelete();
    void toggleKindPicker();
    void setShowKindPicker(bool shown);
    QString statusPillKey() const; // empty: no pill
    QString templateMetaLine() const;
    QString saveStatusText() const;
    bool saveStatusIsWarning() const;
    bool canSaveTemplate() const;

    // Edits.
    void setEditName(const QString &name);
    void setEditContext(const QString &context);
    void insertPromptChip(const QString &chip);
    static QStringList promptChips();
    static int wordCount(const QString &text);

    // Settings fields.
    void toggleOpenField(SettingFieldKind field);
    void closeOpenField();
    void chooseKind(Authorized::TemplateKind kind);
    void chooseKindFromPicker(Authorized::TemplateKind kind);
    void chooseEngine(std::optional<Authorized::AIEngine> engine);
    void chooseLanguage(const std::optional<QString> &code);
    void chooseFolder(const std::optional<QString> &folderId);
    QString languageLabel(const std::optional<QString> &code) const;
    QString folderName(const std::optional<QString> &folderId) const;
    QList<Authorized::Folder> folders() const;
    static QString engineName(Authorized::AIEngine engine);
    static QString engineLogo(Authorized::AIEngine engine);

    // Tags.
    void openAddTag();
    void setTagText(const QString &text);
    void submitAddTag();
    void cancelAddTag();
    void dismissAddTag();
    void removeTag(const QString &tag);
    bool canAddTag() const;

    // Linked meetings.
    QList<HelperCalendarEvent> linkedEvents(const QStringList &ids) const;
    void toggleEventPicker();
    void selectEventFilter(EventFilter filter);
    void toggleEventLink(const QString &linkId, bool isLinked);
    void unlinkEvent(const HelperCalendarEvent &event);
    bool isLinked(const HelperCalendarEvent &event) const;
    static QString linkId(const HelperCalendarEvent &event);
    static QString eventDayLabel(const QDateTime &date, const QDateTime &now);
    static QString eventTimeRange(const HelperCalendarEvent &event);
    // A day of the picker: its full weekday, day and short month, as the user's locale orders them.
    static QString upcomingDayLabel(const QDateTime &day);
    QString upcomingSummary() const;

    // The unsaved-draft prompt's answers.
    void promptCreate();
    void promptDiscard();
    void promptCancel();
    void resumePendingNavigation();

Q_SIGNALS:
    // Any state of the panel changed; the view redraws from it.
    void changed();
    // The name was cut to its longest length (the field shows the shortened text).
    void nameShortened();
    // The view should take keyboard focus off its fields (after a tag was added, a list closed).
    void focusCleared();
    void tagFieldFocusRequested();

private:
    void installNavigationGuard();
    void removeGuard(bool alsoTemplateRecorder, bool alsoCloseRecorder);
    void refreshDraftProbe();
    void markChanged();
    void setPrompting(bool prompting);
    void showSuccess(const QString &key);
    QList<HelperCalendarEvent> allCalendarEvents() const;

    Options m_options;
    QString m_templateId;
    QPointer<Router> m_router;
    QPointer<TemplatesViewModel> m_templates;
    bool m_isEditMode = false;
    bool m_hasChanges = false;
    QString m_editName;
    QString m_editContext;
    Authorized::TemplateKind m_editKind = Authorized::TemplateKind::default_;
    std::optional<Authorized::AIEngine> m_editEngine;
    std::optional<QString> m_editFolderId;
    std::optional<QString> m_editLanguageId;
    QStringList m_editTags;
    QSet<QString> m_editEventIds;
    std::optional<SettingFieldKind> m_openField;
    bool m_showKindPicker = false;
    bool m_showAddTag = false;
    QString m_tagText;
    std::optional<QString> m_tagError;
    bool m_showEventPicker = true;
    EventFilter m_eventFilter = EventFilter::work;
    QList<UpcomingDay> m_upcomingDays;
    QList<Authorized::AIEngine> m_aiEngines;
    bool m_showUnsavedDraftPrompt = false;
    bool m_isDeleting = false;
    bool m_isCreating = false;
    bool m_appeared = false;
    std::shared_ptr<DraftProbe> m_probe = std::make_shared<DraftProbe>();
    // Counts the edits, so that a save's answer knows whether the user typed on after it was sent.
    quint64 m_editGeneration = 0;
    // The newest save sent and the edits it carried; older answers are left alone.
    quint64 m_saveSequence = 0;
    struct PendingSave
    {
        quint64 sequence = 0;
        quint64 editGeneration = 0;
    };
    std::optional<PendingSave> m_pendingSave;
};

} // namespace murvane::LibraryViews
