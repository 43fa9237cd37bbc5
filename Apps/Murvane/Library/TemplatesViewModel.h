// The signed-in user's summary templates with the local draft of a new one. Main thread only.
#pragma once

#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/MurvaneError.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class DataStoreService;

class TemplatesViewModel : public QObject
{
    Q_OBJECT
public:
    // The id of the draft: only the backend hands out real ones.
    static constexpr const char *draftTemplateId = "draft-new-template";

    struct Options
    {
        Authorized::Client *api = nullptr;
        std::shared_ptr<DataStoreService> dataStore;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
    };

    // Starts the first fetch at once.
    explicit TemplatesViewModel(Options options, QObject *parent = nullptr);

    const QList<Authorized::Template> &templates() const { return m_templates; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<CommonError> &loadingTemplatesError() const { return m_loadingTemplatesError; }
    const std::optional<Authorized::Template> &draftTemplate() const { return m_draftTemplate; }
    // The editor clears the draft when it is saved or discarded.
    void setDraftTemplate(const std::optional<Authorized::Template> &draft);

    // The calendar event a draft was started from, read and cleared by the template editor.
    std::optional<QString> returnToCalendarEventId;
    std::optional<QString> returnToCalendarNormalizedEventId;

    void startDraftTemplate();
    // The list read from the cache at start: taken when it holds any and no list is here yet (the
    // backend's answer, once it came, stands).
    void restoreCached(QList<Authorized::Template> cached);
    // Reloads the whole list; a call while a fetch runs is dropped.
    void fetchTemplates();

    struct NewTemplate
    {
        QString name;
        QStringList tags;
        QString context;
        QStringList eventIds;
        std::optional<QString> folderId;
        Authorized::TemplateKind kind = Authorized::TemplateKind::default_;
        std::optional<ApiLang> language;
        std::optional<Authorized::AIEngine> engine;
        std::optional<QString> teamId;
    };
    // The completion gets the created template's id, or nothing on failure.
    void addTemplate(const NewTemplate &values, std::function<void(std::optional<QString>)> completion = {});
    // The completion gets false on failure and for a template not in the list.
    void updateTemplate(const Authorized::UpdateTemplateReq &request, std::function<void(bool)> completion = {});
    void shareTemplateWithTeam(const QString &templateId, const QString &teamId, std::function<void()> onComplete = {});
    void unshareTemplateFromTeam(const QString &templateId, std::function<void()> onComplete = {});
    // Removes the template at once and puts it back when the backend refuses.
    void deleteTemplate(const QString &id);

Q_SIGNALS:
    void templatesChanged();
    void isLoadingChanged();
    void loadingTemplatesErrorChanged();
    void draftTemplateChanged();

private:
    void setTemplates(QList<Authorized::Template> templates);
    void setLoading(bool loading);
    void invalidateCache();
    void changeTeam(const QString &templateId, const QString &teamId, bool sharing, std::function<void()> onComplete);

    Authorized::Client *m_api = nullptr;
    std::shared_ptr<DataStoreService> m_dataStore;
    std::shared_ptr<Recordings::ToastPresenter> m_toasts;
    QList<Authorized::Template> m_templates;
    bool m_isLoading = false;
    std::optional<CommonError> m_loadingTemplatesError;
    std::optional<Authorized::Template> m_draftTemplate;
    // Counts the changes made here, so that a list asked for before one of them is asked for again.
    quint64 m_localChanges = 0;
    // The number of the newest update sent for each template id.
    QHash<QString, quint64> m_updateSequences;
};

} // namespace murvane
