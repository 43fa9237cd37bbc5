/*
 * Holds the state behind the template panel: a working copy of one template's fields, edit mode,
 * the tag, event and kind pickers, and the guard that keeps an unsaved draft from being navigated
 * away. The panel shows either a stored template or the local draft, told apart by the template id
 * alone. Setters change the working copy, mark it changed, refresh the probe read by the guard
 * where draft content is concerned, and emit changed for the view to read again. Saving sends the
 * copy to the templates model and waits for its answer. panelDidAppear must run before the guard
 * works, and panelDidDisappear takes it off the router again.
 */
#include "Murvane/LibraryViews/TemplatePanelState.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/TemplateEditorTexts.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QLocale>

#include <algorithm>

namespace murvane::LibraryViews {

namespace template_panel_state {

// `info` becomes the event's name, so its wording is part of what is recorded; placement is fixed
// to templates for events sent from here.
void trackTemplate(const char *info, analytics::UserAction action)
{
    AnalyticsEvent::appTemplate({.meta = {QString::fromUtf8(info), Version(3, 1, 0)},
                                 .placement = analytics::Placement::templates,
                                 .action = action})
            .track();
}

// Whitespace and line breaks at both ends removed.
QString trimmed(const QString &text)
{
    return text.trimmed();
}

// No code and an empty code both give no language, so the raw string conversion is never asked
// about an empty string.
std::optional<ApiLang> languageOf(const std::optional<QString> &code)
{
    if (!code || code->isEmpty())
        return std::nullopt;
    return apiLangFromRawString(*code);
}

// Every word starts with a capital letter, the other letters in lower case.
QString capitalised(const QString &text)
{
    // Lowering everything first means only word starts need work afterwards: "PORTUGUESE (BRAZIL)"
    // becomes "Portuguese (Brazil)".
    QString result = text.toLower();
    bool startOfWord = true;
    for (QChar &c : result) {
        if (c.isLetter() && startOfWord)
            c = c.toUpper();
        // A digit does not start a new word, so the letter in "3d" stays small, while a bracket,
        // hyphen or apostrophe does make the next letter a capital.
        startOfWord = !c.isLetterOrNumber();
    }
    return result;
}

} // namespace template_panel_state

using namespace template_panel_state;

// m_options must be declared before the members that follow it here: they read the stored options,
// because the parameter has already been moved from.
TemplatePanelState::TemplatePanelState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_templateId(m_options.templateId)
    , m_router(m_options.router)
    , m_templates(m_options.templates)
{
    // The models are optional. Their signals are passed on as changed without touching the working
    // copy, so a refreshed list cannot overwrite what the user is typing.
    if (m_templates) {
        connect(m_templates, &TemplatesViewModel::templatesChanged, this, &TemplatePanelState::changed);
        connect(m_templates, &TemplatesViewModel::draftTemplateChanged, this, &TemplatePanelState::changed);
    }
    if (m_options.calendar)
        connect(m_options.calendar, &CalendarScheduleViewModel::groupedEventsChanged, this, &TemplatePanelState::changed);
    if (m_options.folders)
        connect(m_options.folders, &FoldersViewModelImpl::foldersChanged, this, &TemplatePanelState::changed);
}

// Covers a panel destroyed while still shown: without this the router would keep the guard and
// recorders. After a normal disappearance m_appeared is false and nothing runs twice.
TemplatePanelState::~TemplatePanelState()
{
    if (m_appeared)
        panelDidDisappear();
}

// Built once, on the first call, and shared from then on. The unknown value is taken out because
// it is no language a user could choose.
const QList<ApiLang> &TemplatePanelState::languages()
{
    static const QList<ApiLang> list = [] {
        QList<ApiLang> all = allCases<ApiLang>();
        all.removeAll(ApiLang::unknown);
        return all;
    }();
    return list;
}

bool TemplatePanelState::isDraft() const
{
    return m_templateId == QLatin1String(TemplatesViewModel::draftTemplateId);
}

// Looks the template up afresh on each call and returns a copy, so callers see the model's present
// data. Empty when the model is absent, the draft has been dropped, or no listed template has the
// id; callers must allow for that at any time.
std::optional<Authorized::Template> TemplatePanelState::currentTemplate() const
{
    if (!m_templates)
        return std::nullopt;
    if (isDraft())
        return m_templates->draftTemplate();
    for (const Authorized::Template &item : m_templates->templates()) {
        if (item.id && *item.id == m_templateId)
            return item;
    }
    return std::nullopt;
}

// Like the other displayed getters, this reads the working copy in edit mode and the stored
// template otherwise, so unsaved choices show at once and disappear when edit mode ends.
Authorized::TemplateKind TemplatePanelState::displayedKind() const
{
    if (m_isEditMode)
        return m_editKind;
    const auto shown = currentTemplate();
    return shown ? shown->kind : Authorized::TemplateKind::default_;
}

std::optional<Authorized::AIEngine> TemplatePanelState::displayedEngine() const
{
    if (m_isEditMode)
        return m_editEngine;
    const auto shown = currentTemplate();
    return shown ? shown->engine : std::nullopt;
}

std::optional<QString> TemplatePanelState::displayedLanguageId() const
{
    if (m_isEditMode)
        return m_editLanguageId;
    const auto shown = currentTemplate();
    if (!shown || !shown->language)
        return std::nullopt;
    // The stored language is turned into its code, the same form as the working copy holds, so
    // callers compare one kind of value in both modes.
    return code(*shown->language);
}

std::optional<QString> TemplatePanelState::displayedFolderId() const
{
    if (m_isEditMode)
        return m_editFolderId;
    const auto shown = currentTemplate();
    return shown ? shown->folderId : std::nullopt;
}

QStringList TemplatePanelState::displayedTags() const
{
    if (m_isEditMode)
        return m_editTags;
    const auto shown = currentTemplate();
    return shown ? shown->tags : QStringList();
}

QStringList TemplatePanelState::displayedEventIds() const
{
    if (m_isEditMode) {
        // A QSet has no dependable order; sorting keeps the linked ids from changing places
        // between two reads. Outside edit mode the template's own order is kept.
        QStringList ids(m_editEventIds.begin(), m_editEventIds.end());
        ids.sort();
        return ids;
    }
    const auto shown = currentTemplate();
    return shown ? shown->eventIds : QStringList();
}

// MARK: Lifecycle

void TemplatePanelState::panelDidAppear()
{
    const auto shown = currentTemplate();
    // Leaving before m_appeared is set means that a panel without a template installs no guard and
    // has nothing to undo when it disappears.
    if (!shown)
        return;
    m_appeared = true;
    loadEditFields(*shown);
    // Must follow loadEditFields, which clears m_hasChanges. A draft exists nowhere but locally,
    // so it starts in edit mode and counts as unsaved even before the first keystroke.
    if (isDraft()) {
        m_isEditMode = true;
        m_hasChanges = true;
    }
    m_upcomingDays = computeUpcomingDays();
    installNavigationGuard();
    // The caller may supply its own engine list; the client settings are asked only when no such
    // function was given.
    m_aiEngines = m_options.supportedEngines ? m_options.supportedEngines() : ClientSettings::supportedAIProviders();
    Q_EMIT changed();
}

void TemplatePanelState::panelDidDisappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    removeGuard(true, true);
    // An empty draft is dropped when its panel goes, while one with content stays in the model.
    // During a creation the draft is left alone, since the answer decides: success clears it, a
    // refusal keeps it.
    if (isDraft() && !draftHasContent() && m_templates && !m_isCreating)
        m_templates->setDraftTemplate(std::nullopt);
}

void TemplatePanelState::templateIdDidChange(const QString &templateId)
{
    // The id has to change first, because isDraft and currentTemplate both work from it.
    m_templateId = templateId;
    if (isDraft()) {
        if (m_templates && m_templates->draftTemplate()) {
            // The flags are set after loading, as loading resets m_hasChanges. If the draft is
            // missing, the working copy and the mode stay as they were.
            loadEditFields(*m_templates->draftTemplate());
            m_isEditMode = true;
            m_hasChanges = true;
        }
    } else if (const auto shown = currentTemplate()) {
        loadEditFields(*shown);
        m_isEditMode = false;
    }
    Q_EMIT changed();
}

// MARK: Spine

void TemplatePanelState::loadEditFields(const Authorized::Template &source)
{
    m_editName = source.name;
    m_editContext = source.context;
    m_editKind = source.kind;
    m_editEngine = source.engine;
    m_editFolderId = source.folderId;
    m_editLanguageId = source.language ? std::optional<QString>(code(*source.language)) : std::nullopt;
    m_editTags = source.tags;
    // A set makes linking and unlinking independent of order and drops repeated ids.
    m_editEventIds = QSet<QString>(source.eventIds.begin(), source.eventIds.end());
    m_hasChanges = false;
    // Loading counts as an edit of its own: a save sent before it finds a different generation
    // when its answer comes, and so cannot end edit mode for the newly loaded fields.
    ++m_editGeneration;
    Q_EMIT changed();
}

bool TemplatePanelState::draftHasContent() const
{
    // Only name, context, tags and linked meetings count as content. Choosing just a kind, engine,
    // language or folder does not make a draft worth a prompt, nor do spaces alone in the name or
    // context.
    if (!isDraft())
        return false;
    if (!trimmed(m_editName).isEmpty())
        return true;
    if (!trimmed(m_editContext).isEmpty())
        return true;
    if (!m_editTags.isEmpty())
        return true;
    return !m_editEventIds.isEmpty();
}

void TemplatePanelState::saveTemplate()
{
    // The two ways differ in their end: a draft becomes a new template and the panel moves on to
    // it, while a stored template stays selected and leaves edit mode only on success.
    if (isDraft()) {
        createTemplateFromDraft();
        return;
    }
    const auto shown = currentTemplate();
    saveTemplateChanges();
    // With nothing that could be sent there is no answer to wait for.
    if (!shown || !shown->id) {
        m_isEditMode = false;
        m_openField.reset();
    }
    // Recorded when the save is asked for, not when it succeeds.
    trackTemplate("Save Template", analytics::UserAction::edit);
    Q_EMIT changed();
}

void TemplatePanelState::saveTemplateChanges()
{
    const auto shown = currentTemplate();
    if (!shown || !shown->id || !m_templates)
        return;
    Authorized::UpdateTemplateReq request;
    request.id = *shown->id;
    request.name = m_editName;
    request.tags = m_editTags;
    request.context = m_editContext;
    // Sorted so that the same set of links is sent in the same order each time.
    QStringList ids(m_editEventIds.begin(), m_editEventIds.end());
    ids.sort();
    request.eventIds = ids;
    request.kind = m_editKind;
    request.folderId = m_editFolderId;
    request.engine = m_editEngine;
    request.language = languageOf(m_editLanguageId);
    // Having no language chosen is sent as an explicit clear besides the empty field; the folder
    // below is treated alike.
    if (!m_editLanguageId)
        request.clearLanguage = true;
    if (!m_editFolderId)
        request.clearFolderId = true;

    // Edit mode and the unsaved state end only when the backend has taken the changes: a refused
    // save keeps the user's edits on screen, ready to be saved again. Of several saves in flight only
    // the newest decides, whatever order their answers come in.
    const PendingSave pending{++m_saveSequence, m_editGeneration};
    // Stored before the request goes out, so that the callback finds it even if it is called
    // straight away.
    m_pendingSave = pending;
    QPointer<TemplatePanelState> self(this);
    m_templates->updateTemplate(request, [self, pending](bool success) {
        // Only the newest save may act. With saves 1 and 2 in flight, the answer to 1 finds
        // sequence 2 and is ignored. After discardEdits no save is pending, so a late answer
        // changes nothing and shows no toast.
        if (!self || !self->m_pendingSave || self->m_pendingSave->sequence != pending.sequence)
            return;
        self->m_pendingSave.reset();
        if (success) {
            // Guards typing during the wait. A save sent at generation 7 followed by one keystroke
            // meets generation 8: the success toast appears, but edit mode and the unsaved mark
            // stay for the text that was not sent.
            if (self->m_editGeneration == pending.editGeneration) {
                self->m_hasChanges = false;
                self->m_isEditMode = false;
                self->m_openField.reset();
            }
            self->showSuccess(QStringLiteral("template.detail.saved"));
        }
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void TemplatePanelState::createTemplateFromDraft()
{
    const QString name = trimmed(m_editName);
    // m_isCreating stops a second press from creating the template twice while the first answer is
    // awaited. A name of spaces only counts as empty.
    if (name.isEmpty() || !m_templates || m_isCreating)
        return;
    // The templates model records "Create Template" as it sends the creation.
    QStringList ids(m_editEventIds.begin(), m_editEventIds.end());
    ids.sort();
    m_isCreating = true;
    QPointer<TemplatePanelState> self(this);
    // Panel and model can each be gone when the answer arrives, so the callback checks each one
    // through its own QPointer.
    QPointer<TemplatesViewModel> templates(m_templates);
    m_templates->addTemplate({.name = name,
                              .tags = m_editTags,
                              .context = m_editContext,
                              .eventIds = ids,
                              .folderId = m_editFolderId,
                              .kind = m_editKind,
                              .language = languageOf(m_editLanguageId),
                              .engine = m_editEngine,
                              .teamId = std::nullopt},
                             [self, templates](std::optional<QString> createdId) {
                                 if (self)
                                     self->finishDraftCreation(createdId);
                                 else if (createdId && templates)
                                     // The panel went away meanwhile: the draft is created all the same.
                                     templates->setDraftTemplate(std::nullopt);
                             });
    Q_EMIT changed();
}

// Ends a creation in a fixed order: guard off, draft dropped, then navigation to the calendar
// event the user came from or else to the new template.
void TemplatePanelState::finishDraftCreation(const std::optional<QString> &createdId)
{
    m_isCreating = false;
    if (!createdId) {
        // The backend refused: the draft, its guard and edit mode stay, so nothing typed is lost and
        // the user can try again (the templates model has shown why).
        Q_EMIT changed();
        return;
    }
    // The guard and the probe's content mark go before the router is used below; otherwise the
    // panel's own move to the new template could be held back as if it abandoned a draft.
    removeGuard(true, false);
    m_probe->hasContent = false;
    if (!m_templates) {
        Q_EMIT changed();
        return;
    }
    m_templates->setDraftTemplate(std::nullopt);
    // Set when the draft was started from a calendar event. Both ids are copied and then reset, so
    // the return happens once and a later draft does not inherit it.
    if (const std::optional<QString> eventId = m_templates->returnToCalendarEventId) {
        const std::optional<QString> normalized = m_templates->returnToCalendarNormalizedEventId;
        m_templates->returnToCalendarEventId.reset();
        m_templates->returnToCalendarNormalizedEventId.reset();
        if (normalized) {
            // The link to the calendar event needs the new template's stored fields, so it is
            // looked up in the model's list; when it is not there, no link is sent and the
            // navigation still follows.
            for (const Authorized::Template &created : m_templates->templates()) {
                if (!created.id || *created.id != *createdId)
                    continue;
                QStringList ids = created.eventIds;
                if (!ids.contains(*normalized))
                    ids.append(*normalized);
                // The other fields are repeated from the created template so the update carries
                // them unchanged. Only the ids may grow: [a] with event b becomes [a, b], and an
                // id already present is not added again.
                Authorized::UpdateTemplateReq request;
                request.id = *createdId;
                request.name = created.name;
                request.tags = created.tags;
                request.context = created.context;
                request.kind = created.kind;
                request.folderId = created.folderId;
                request.engine = created.engine;
                request.language = created.language;
                request.eventIds = ids;
                m_templates->updateTemplate(request);
                break;
            }
        }
        if (m_router)
            m_router->selectCalendarEvent(*eventId);
    } else if (m_router) {
        m_router->selectTemplate(*createdId);
    }
    showSuccess(QStringLiteral("template.detail.created"));
    Q_EMIT changed();
}

// Flattens the calendar's per-day groups into one list; without a calendar the list is empty,
// which the callers take as no events.
QList<HelperCalendarEvent> TemplatePanelState::allCalendarEvents() const
{
    QList<HelperCalendarEvent> all;
    if (!m_options.calendar)
        return all;
    for (const auto &[day, events] : m_options.calendar->groupedEvents())
        all.append(events);
    return all;
}

// Takes a snapshot measured from the present moment, so it is computed again when the panel
// appears, the picker opens or the filter changes.
QList<UpcomingDay> TemplatePanelState::computeUpcomingDays() const
{
    const QDateTime now = Clock::shared().now();
    const QDateTime end = now.addSecs(upcomingWindowSeconds);
    QList<HelperCalendarEvent> kept;
    for (const HelperCalendarEvent &event : allCalendarEvents()) {
        // The work filter hides all-day events, whatever they are about.
        if (m_eventFilter == EventFilter::work && event.isAllDay)
            continue;
        // Judged by the start alone, with both ends of the window included. A meeting that began a
        // minute ago is left out even if it is still running.
        if (event.start < now || event.start > end)
            continue;
        kept.append(event);
    }
    // The grouping below compares only with the last day, so it needs events in order of start.
    // The sort is stable, leaving events with equal starts in calendar order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    QList<UpcomingDay> days;
    for (const HelperCalendarEvent &event : kept) {
        // Days are cut at local midnight. Starts on Monday at 9:00, Monday at 15:00 and Tuesday at
        // 10:00 give two groups, of two events and one.
        const QDateTime day = QDateTime(event.start.toLocalTime().date(), QTime(0, 0));
        if (days.isEmpty() || days.last().day != day)
            days.append({day, {}});
        days.last().events.append(event);
    }
    return days;
}

// MARK: Header, save bar, edit mode

void TemplatePanelState::enterEditMode()
{
    const auto shown = currentTemplate();
    if (!shown)
        return;
    // Editing starts from the template as stored now, not from fields left over from an earlier
    // load. Loading also clears the unsaved mark.
    loadEditFields(*shown);
    m_isEditMode = true;
    trackTemplate("Enter Edit Mode", analytics::UserAction::edit);
    Q_EMIT changed();
}

void TemplatePanelState::discardEdits()
{
    if (isDraft()) {
        std::optional<QString> returnTo;
        if (m_templates) {
            // Read before the reset, since the way back is needed at the end, once the draft is
            // gone.
            returnTo = m_templates->returnToCalendarEventId;
            m_templates->returnToCalendarEventId.reset();
            m_templates->returnToCalendarNormalizedEventId.reset();
        }
        // The guard goes first: the discard is already decided, so leaving must not raise the
        // prompt about unsaved content.
        removeGuard(true, false);
        m_probe->hasContent = false;
        if (m_templates)
            m_templates->setDraftTemplate(std::nullopt);
        if (m_router) {
            if (returnTo)
                m_router->selectCalendarEvent(*returnTo);
            else
                m_router->clearSelection();
        }
        Q_EMIT changed();
        return;
    }
    if (const auto shown = currentTemplate())
        loadEditFields(*shown);
    m_isEditMode = false;
    // Forgets a save still in flight. Its answer may yet change the stored template, but it can no
    // longer close a later edit session or report success here.
    m_pendingSave.reset();
    Q_EMIT changed();
}

void TemplatePanelState::requestDelete()
{
    // Only raises the question; nothing is deleted until confirmDelete, and cancelDelete just
    // lowers the flag.
    m_isDeleting = true;
    Q_EMIT changed();
}

void TemplatePanelState::cancelDelete()
{
    m_isDeleting = false;
    Q_EMIT changed();
}

void TemplatePanelState::confirmDelete()
{
    m_isDeleting = false;
    const auto shown = currentTemplate();
    // A template without an id cannot be deleted by request, so the question closes and the
    // selection stays.
    if (shown && shown->id && m_templates) {
        m_templates->deleteTemplate(*shown->id);
        if (m_router)
            m_router->clearSelection();
    }
    Q_EMIT changed();
}

// Does nothing outside edit mode, as picking a kind changes the working copy.
void TemplatePanelState::toggleKindPicker()
{
    if (!m_isEditMode)
        return;
    setShowKindPicker(!m_showKindPicker);
}

void TemplatePanelState::setShowKindPicker(bool shown)
{
    if (m_showKindPicker == shown)
        return;
    m_showKindPicker = shown;
    Q_EMIT changed();
}

// Returns a text key, not the text itself; an empty result means no pill is shown.
QString TemplatePanelState::statusPillKey() const
{
    if (isDraft())
        return QStringLiteral("template.detail.draft");
    if (m_isEditMode)
        return QStringLiteral("template.detail.editing");
    return {};
}

QString TemplatePanelState::templateMetaLine() const
{
    if (isDraft())
        return editorText(QStringLiteral("template.detail.not_saved_yet"));
    const auto shown = currentTemplate();
    if (!shown)
        return {};
    const QLocale locale;
    const auto format = [&locale](const QDateTime &date) {
        return locale.toString(date.toLocalTime(), QStringLiteral("MMM d"));
    };
    QStringList parts{editorText(QStringLiteral("template.detail.created_at"), {format(shown->time)})};
    if (shown->updatedAt)
        parts.append(editorText(QStringLiteral("template.detail.updated_at"), {format(*shown->updatedAt)}));
    // Counts the working copy while editing, so the line follows links as they are added or
    // removed. Zero meetings leaves the part out instead of showing a nought.
    const qsizetype meetings = m_isEditMode ? m_editEventIds.size() : shown->eventIds.size();
    if (meetings != 0)
        parts.append(editorText(meetings == 1 ? QStringLiteral("template.detail.meetings_count.one") : QStringLiteral("template.detail.meetings_count"),
                                {QString::number(meetings)}));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString TemplatePanelState::saveStatusText() const
{
    if (isDraft())
        return editorText(QStringLiteral("template.detail.draft_not_saved"));
    if (m_hasChanges)
        return editorText(QStringLiteral("template.detail.unsaved_changes"));
    return editorText(QStringLiteral("template.detail.all_saved"));
}

bool TemplatePanelState::saveStatusIsWarning() const
{
    return isDraft() || m_hasChanges;
}

bool TemplatePanelState::canSaveTemplate() const
{
    // A draft needs a name that is more than spaces and no creation under way; its unsaved flag is
    // not asked. A stored template needs only a change.
    if (isDraft())
        return !m_isCreating && !trimmed(m_editName).isEmpty();
    return m_hasChanges;
}

// MARK: Edits

void TemplatePanelState::markChanged()
{
    // Emits nothing, so each setter must emit changed itself once its other fields are settled.
    // The generation step is what tells a returning save that the fields have moved on.
    m_hasChanges = true;
    ++m_editGeneration;
}

void TemplatePanelState::setEditName(const QString &name)
{
    if (name == m_editName)
        return;
    QString kept = name;
    // Length is counted in graphemes, so an emoji made of several code units counts as one
    // character, and the cut does not split it.
    const bool shortened = Graphemes::count(name) > maxNameLength;
    if (shortened)
        kept = name.left(Graphemes::offsetAfter(name, maxNameLength));
    m_editName = kept;
    markChanged();
    refreshDraftProbe();
    // Comes before changed, and also when the shortened name equals the old one: typing one letter
    // past the limit leaves the state alike, but the input field still has to learn of it.
    if (shortened)
        Q_EMIT nameShortened();
    Q_EMIT changed();
}

void TemplatePanelState::setEditContext(const QString &context)
{
    if (context == m_editContext)
        return;
    m_editContext = context;
    markChanged();
    refreshDraftProbe();
    Q_EMIT changed();
}

QStringList TemplatePanelState::promptChips()
{
    return {editorText(QStringLiteral("template.detail.chip_decisions")),
            editorText(QStringLiteral("template.detail.chip_blockers")),
            editorText(QStringLiteral("template.detail.chip_action_owners"))};
}

// Counts the starts of words, so runs of separators add nothing: "  next  steps\nowners" gives 3
// and blank text gives 0.
int TemplatePanelState::wordCount(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool separator = c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
        if (separator) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

void TemplatePanelState::insertPromptChip(const QString &chip)
{
    // Spaces at the end are dropped before joining, so "notes" and "notes, " both become "notes, "
    // followed by the chip, and an empty context becomes the chip alone.
    const QString base = trimmed(m_editContext);
    QString next;
    if (base.isEmpty())
        next = chip;
    else if (base.endsWith(u','))
        next = base + u' ' + chip;
    else
        next = base + QStringLiteral(", ") + chip;
    m_editContext = next;
    markChanged();
    refreshDraftProbe();
    Q_EMIT changed();
}

// MARK: Settings fields

void TemplatePanelState::toggleOpenField(SettingFieldKind field)
{
    // One optional holds the open field, so opening a second field closes the first, and toggling
    // the open one closes it.
    if (m_openField == field)
        m_openField.reset();
    else
        m_openField = field;
    Q_EMIT changed();
}

void TemplatePanelState::closeOpenField()
{
    m_openField.reset();
    Q_EMIT focusCleared();
    Q_EMIT changed();
}

void TemplatePanelState::chooseKind(Authorized::TemplateKind kind)
{
    m_editKind = kind;
    markChanged();
    m_openField.reset();
    Q_EMIT changed();
}

// Differs from chooseKind in what it closes: the header's picker here, the open settings field
// there.
void TemplatePanelState::chooseKindFromPicker(Authorized::TemplateKind kind)
{
    m_editKind = kind;
    markChanged();
    m_showKindPicker = false;
    Q_EMIT changed();
}

void TemplatePanelState::chooseEngine(std::optional<Authorized::AIEngine> engine)
{
    m_editEngine = engine;
    markChanged();
    m_openField.reset();
    Q_EMIT changed();
}

void TemplatePanelState::chooseLanguage(const std::optional<QString> &languageCode)
{
    m_editLanguageId = languageCode;
    markChanged();
    m_openField.reset();
    Q_EMIT changed();
}

void TemplatePanelState::chooseFolder(const std::optional<QString> &folderId)
{
    m_editFolderId = folderId;
    markChanged();
    m_openField.reset();
    Q_EMIT changed();
}

QString TemplatePanelState::languageLabel(const std::optional<QString> &languageCode) const
{
    // No code means automatic detection in the label. A code outside the known languages is shown
    // itself, capitalised, so a stored value is never shown blank.
    if (!languageCode)
        return editorText(QStringLiteral("template.detail.language_auto"));
    for (const ApiLang lang : languages()) {
        if (code(lang) == *languageCode)
            return emoji(lang) + u' ' + capitalised(title(lang));
    }
    return capitalised(*languageCode);
}

QList<Authorized::Folder> TemplatePanelState::folders() const
{
    return m_options.folders ? m_options.folders->folders() : QList<Authorized::Folder>();
}

QString TemplatePanelState::folderName(const std::optional<QString> &folderId) const
{
    if (!folderId)
        return editorText(QStringLiteral("template.detail.no_folder"));
    for (const Authorized::Folder &folder : folders()) {
        if (folder.id == *folderId)
            return folder.name;
    }
    // Reached when the id matches no folder in the present list, for instance before the folders
    // have loaded.
    return QStringLiteral("Folder");
}

// The switch has no default, so a compiler can warn when an engine is added without a name. The
// empty string is only for values outside the enumeration.
QString TemplatePanelState::engineName(Authorized::AIEngine engine)
{
    switch (engine) {
    case Authorized::AIEngine::openai: return QStringLiteral("OpenAI");
    case Authorized::AIEngine::gemini: return QStringLiteral("Gemini");
    case Authorized::AIEngine::claude: return QStringLiteral("Claude");
    case Authorized::AIEngine::perplexity: return QStringLiteral("Perplexity");
    }
    return {};
}

QString TemplatePanelState::engineLogo(Authorized::AIEngine engine)
{
    switch (engine) {
    case Authorized::AIEngine::openai: return QStringLiteral("openai-logo16");
    case Authorized::AIEngine::gemini: return QStringLiteral("gemini-logo16");
    case Authorized::AIEngine::claude: return QStringLiteral("claude-logo16");
    case Authorized::AIEngine::perplexity: return QStringLiteral("perplexity-logo16");
    }
    return {};
}

// MARK: Tags

bool TemplatePanelState::canAddTag() const
{
    return m_isEditMode && displayedTags().size() < tagLimit;
}

void TemplatePanelState::openAddTag()
{
    // Clearing on opening matters because submitAddTag and dismissAddTag leave the old text
    // behind.
    m_tagText.clear();
    m_tagError.reset();
    m_showAddTag = true;
    Q_EMIT changed();
    // Asked for after changed, so that the view has been told to show the field before it is to
    // take the focus.
    Q_EMIT tagFieldFocusRequested();
}

void TemplatePanelState::setTagText(const QString &text)
{
    // Setting the same text again returns early and so keeps the error on show; any real change
    // clears it below.
    if (text == m_tagText)
        return;
    m_tagText = text.left(Graphemes::offsetAfter(text, tagLengthLimit));
    m_tagError.reset();
    Q_EMIT changed();
}

void TemplatePanelState::submitAddTag()
{
    // The limit and the duplicate check apply to the trimmed text, which is also what gets stored.
    // The comparison minds case, so "Sales" and "sales" are two tags. On either error the field
    // stays open with its text.
    const QString tag = trimmed(m_tagText);
    if (tag.isEmpty())
        return;
    if (Graphemes::count(tag) > tagLengthLimit) {
        m_tagError = editorText(QStringLiteral("template.detail.tag_max_chars"), {QString::number(tagLengthLimit)});
        Q_EMIT changed();
        return;
    }
    if (m_editTags.contains(tag)) {
        m_tagError = editorText(QStringLiteral("template.detail.tag_exists"));
        Q_EMIT changed();
        return;
    }
    m_editTags.append(tag);
    markChanged();
    refreshDraftProbe();
    m_showAddTag = false;
    Q_EMIT focusCleared();
    Q_EMIT changed();
}

void TemplatePanelState::cancelAddTag()
{
    m_tagText.clear();
    m_tagError.reset();
    m_showAddTag = false;
    Q_EMIT focusCleared();
    Q_EMIT changed();
}

// Only hides the field; unlike cancelAddTag it leaves text, error and focus alone.
void TemplatePanelState::dismissAddTag()
{
    m_showAddTag = false;
    Q_EMIT changed();
}

void TemplatePanelState::removeTag(const QString &tag)
{
    m_editTags.removeAll(tag);
    markChanged();
    refreshDraftProbe();
    Q_EMIT changed();
}

// MARK: Linked meetings

QString TemplatePanelState::linkId(const HelperCalendarEvent &event)
{
    // Occurrences that share a recurring identifier get the same link id, so linking one of them
    // links the others too. An event without one is linked by its own identifier.
    return event.recurringEventIdentifier.value_or(event.eventIdentifier);
}

bool TemplatePanelState::isLinked(const HelperCalendarEvent &event) const
{
    return m_editEventIds.contains(linkId(event));
}

QList<HelperCalendarEvent> TemplatePanelState::linkedEvents(const QStringList &ids) const
{
    const QList<HelperCalendarEvent> all = allCalendarEvents();
    QList<HelperCalendarEvent> found;
    for (const QString &id : ids) {
        for (const HelperCalendarEvent &event : all) {
            // A stored id may be either form. The first match in calendar order stands for the id,
            // so a recurring meeting appears once for it, and ids with no event in the calendar
            // are left out.
            if (linkId(event) == id || event.eventIdentifier == id) {
                found.append(event);
                break;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    return found;
}

void TemplatePanelState::toggleEventPicker()
{
    m_showEventPicker = !m_showEventPicker;
    // Time has passed since the last look, so the list is computed again on opening; closing needs
    // no new one.
    if (m_showEventPicker)
        m_upcomingDays = computeUpcomingDays();
    Q_EMIT changed();
}

void TemplatePanelState::selectEventFilter(EventFilter filter)
{
    m_eventFilter = filter;
    m_upcomingDays = computeUpcomingDays();
    Q_EMIT changed();
}

// `linked` is the state before the click, not the one wanted: true removes the link, false adds
// it.
void TemplatePanelState::toggleEventLink(const QString &id, bool linked)
{
    if (linked)
        m_editEventIds.remove(id);
    else
        m_editEventIds.insert(id);
    markChanged();
    refreshDraftProbe();
    Q_EMIT changed();
}

void TemplatePanelState::unlinkEvent(const HelperCalendarEvent &event)
{
    // Both forms are removed because linkedEvents accepts either; removing one alone could leave
    // the meeting in the list.
    m_editEventIds.remove(linkId(event));
    m_editEventIds.remove(event.eventIdentifier);
    markChanged();
    refreshDraftProbe();
    Q_EMIT changed();
}

QString TemplatePanelState::eventDayLabel(const QDateTime &date, const QDateTime &now)
{
    // Compares local calendar dates, not hours: at 23:30 an event at 00:30 is "Tomorrow", though
    // only an hour away.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d"));
}

QString TemplatePanelState::eventTimeRange(const HelperCalendarEvent &event)
{
    const QLocale locale;
    return locale.toString(event.start.toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral(" \u2013 ")
           + locale.toString(event.end.toLocalTime().time(), QLocale::ShortFormat);
}

QString TemplatePanelState::upcomingDayLabel(const QDateTime &day)
{
    // The locale's name is part of the cache key, so a formatter made for one locale is not taken
    // for another.
    return DateFormatter::cached(QStringLiteral("df.templateUpcomingDay.") + QLocale().name(),
                                 QStringLiteral("EEEEdMMM"))
            .string(day);
}

QString TemplatePanelState::upcomingSummary() const
{
    qsizetype count = 0;
    for (const UpcomingDay &day : m_upcomingDays)
        count += day.events.size();
    const QString summary = editorText(count == 1 ? QStringLiteral("template.detail.events_count.one") : QStringLiteral("template.detail.events_count"),
                                     {QString::number(count)});
    // The note tells of the filter, not of a find: it appears under the work filter even when no
    // all-day event was left out.
    if (m_eventFilter == EventFilter::work)
        return summary + QStringLiteral(" \u00B7 ") + editorText(QStringLiteral("template.detail.holidays_hidden"));
    return summary;
}

// MARK: Draft guard

void TemplatePanelState::refreshDraftProbe()
{
    // draftHasContent is false for a stored template, so setters can call this in either case and
    // the guard holds back drafts only.
    m_probe->hasContent = draftHasContent();
}

void TemplatePanelState::installNavigationGuard()
{
    if (!m_router)
        return;
    // The lambdas live in the router and may outlast the panel. Holding the probe weakly lets them
    // notice that: the guard then lets navigation pass and the recorders do nothing.
    const std::weak_ptr<DraftProbe> weakProbe = m_probe;
    QPointer<TemplatePanelState> self(this);
    m_router->navigationGuard = [weakProbe, self]() {
        const std::shared_ptr<DraftProbe> probe = weakProbe.lock();
        // True lets the navigation go ahead. It is held back only when the draft has content and
        // no prompt is already under way.
        if (!probe || !probe->hasContent || probe->isPrompting)
            return true;
        probe->isPrompting = true;
        // Each refusal aims at what was asked for now; the recorder called next names it.
        probe->pendingTemplateId.reset();
        probe->pendingClose = false;
        // Queued so that changed is not emitted while the router is still inside its navigation
        // call. isPrompting is set at once above and covers the gap until the prompt shows.
        QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self && !self->m_showUnsavedDraftPrompt) {
                        self->m_showUnsavedDraftPrompt = true;
                        Q_EMIT self->changed();
                    }
                },
                Qt::QueuedConnection);
        return false;
    };
    m_router->pendingTemplateRecorder = [weakProbe](const QString &id) {
        if (const std::shared_ptr<DraftProbe> probe = weakProbe.lock())
            probe->pendingTemplateId = id;
    };
    m_router->pendingCloseRecorder = [weakProbe]() {
        if (const std::shared_ptr<DraftProbe> probe = weakProbe.lock())
            probe->pendingClose = true;
    };
}

// The guard always goes; the flags choose the recorders. Only a disappearing panel removes both,
// while the ways that end a draft leave the close recorder in place.
void TemplatePanelState::removeGuard(bool alsoTemplateRecorder, bool alsoCloseRecorder)
{
    if (!m_router)
        return;
    m_router->navigationGuard = nullptr;
    if (alsoTemplateRecorder)
        m_router->pendingTemplateRecorder = nullptr;
    if (alsoCloseRecorder)
        m_router->pendingCloseRecorder = nullptr;
}

void TemplatePanelState::setPrompting(bool prompting)
{
    // The first flag shows the prompt, the second is what the guard reads. They must fall
    // together, or a closed prompt would leave the guard letting navigation through. Callers emit
    // changed.
    m_showUnsavedDraftPrompt = prompting;
    m_probe->isPrompting = prompting;
}

void TemplatePanelState::promptCreate()
{
    setPrompting(false);
    // The guard stays until the backend has created the template: a refused or empty-named
    // creation leaves the draft protected.
    createTemplateFromDraft();
    Q_EMIT changed();
}

void TemplatePanelState::promptDiscard()
{
    setPrompting(false);
    removeGuard(true, false);
    m_probe->hasContent = false;
    if (m_templates)
        m_templates->setDraftTemplate(std::nullopt);
    // Last, because the draft and guard must be gone before the held-back navigation runs. What
    // was asked for is still in the probe, which this function leaves untouched until then.
    resumePendingNavigation();
    Q_EMIT changed();
}

void TemplatePanelState::promptCancel()
{
    setPrompting(false);
    // Staying on the draft drops the navigation that was held back, so a later, unrelated one
    // cannot land on it.
    m_probe->pendingTemplateId.reset();
    m_probe->pendingClose = false;
    Q_EMIT changed();
}

void TemplatePanelState::resumePendingNavigation()
{
    if (!m_router)
        return;
    m_router->navigationGuard = nullptr;
    // A recorded close wins over a recorded template. When neither was recorded the selection is
    // simply cleared, so the discarded draft does not stay selected.
    if (m_probe->pendingClose) {
        m_probe->pendingClose = false;
        m_router->clearSelection();
        m_router->closeFullScreenDetail();
    } else if (m_probe->pendingTemplateId) {
        // The pending id is taken out before the router is called, so it is used once and a
        // further navigation set off by the selection cannot meet it again.
        const QString id = *std::exchange(m_probe->pendingTemplateId, std::nullopt);
        m_router->selectTemplate(id);
    } else {
        m_router->clearSelection();
    }
}

void TemplatePanelState::showSuccess(const QString &key)
{
    // Takes a text key and looks up the wording here; without a toast presenter the success passes
    // silently.
    if (m_options.toasts)
        m_options.toasts->showToast(Recordings::ToastStyle::success, editorText(key), std::nullopt);
}

} // namespace murvane::LibraryViews
