// The observable model of one recording that every recording view reads, built from the backend's
// recording and refreshed in place from later fetches.
#pragma once

#include "Murvane/Recordings/AnalysisUIModel.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

namespace murvane::MurvaneModelsUI {

// Holds one recording as a QObject whose changes are announced per field. Construction from a
// server state fills it, isUpToDate() compares it with a later state and update() merges that
// state through the setters. The analysis hangs below it as a child object and may be absent or
// replaced, so its pointer should be fetched again after analysisChanged. The remaining queries
// combine progress, analysis and audio fields into answers for display.
class Recording : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QDateTime date READ date NOTIFY dateChanged)
public:
    using Server = Authorized::MurvaneRecording;
    using Value = Server;
    using DebugValues = std::optional<QMap<QString, QString>>;

    // One optional link per service. The struct is filled by position in from(), so a change in
    // the order of these fields must be made there too.
    struct Integrations
    {
        std::optional<QUrl> notionLink;
        std::optional<QUrl> miroLink;
        std::optional<QUrl> docsLink;
        std::optional<QUrl> confluenceLink;
        std::optional<QUrl> googleDriveLink;

        // No links at all gives a struct with five empty fields, which compares equal to a default
        // one.
        static Integrations from(const std::optional<Server::IntegrationLinks> &links);
        friend bool operator==(const Integrations &, const Integrations &) = default;
    };

    explicit Recording(const Server &recording, QObject *parent = nullptr);

    // Whether the model already reflects that server recording.
    bool isUpToDate(const Server &recording) const;
    // Merges a later server state of the same recording; the summary part lands one main-loop
    // turn later.
    void update(const Server &recording);

    // True while notes can still be expected; also true when no analysis exists yet and none of
    // the ending conditions holds.
    bool isInProgress() const;
    bool isServerAudioAvailable() const;
    bool hasDurableAudioCopy() const;
    // The audio kept on this computer of a recording the backend has not created yet.
    void setKeptAudioFile(const QString &path) { m_keptAudioFile = path; }
    QString audioUnavailableMessageKey() const;
    // Empty unless the calendar data has both an event id and a start.
    std::optional<QString> calendarOccurrenceIdentifier() const;

    static QString formattedDate(const QDateTime &date);
    static QString formattedDuration(double seconds);

    // Identity, version and progress.
    bool isSameAs(const Recording &other) const
    {
        // Title, tags, folder and star are left out: two objects that differ only there count as
        // the same.
        return m_id == other.m_id && m_version == other.m_version && m_progress == other.m_progress;
    }

    const std::optional<QString> &summaryPreview() const { return m_summaryPreview; }
    void setSummaryPreview(std::optional<QString> value);
    const std::optional<Server::AudioInfo> &audioInfo() const { return m_audioInfo; }
    void setAudioInfo(std::optional<Server::AudioInfo> value);
    const Integrations &integrations() const { return m_integrations; }
    void setIntegrations(Integrations value);
    // Built in the constructor and without a setter or a signal of its own.
    const QString &dateRepresentable() const { return m_dateRepresentable; }
    const std::optional<QStringList> &tags() const { return m_tags; }
    void setTags(std::optional<QStringList> value);
    // Null as long as the server has sent no transcript, summary or notes. The recording keeps
    // ownership.
    Analysis *analysis() const { return m_analysis.data(); }
    // Replacing by an analysis of the same recording and version stores it silently.
    void setAnalysis(Analysis *analysis);
    const Server::RecordingProgress &progress() const { return m_progress; }
    void setProgress(Server::RecordingProgress value);
    const std::optional<QMap<QString, QString>> &debugValues() const { return m_debugValues; }
    void setDebugValues(std::optional<QMap<QString, QString>> value);
    const std::optional<QString> &folderId() const { return m_folderId; }
    void setFolderId(std::optional<QString> value);
    bool starred() const { return m_starred; }
    void setStarred(bool value);
    const std::optional<Authorized::RecordingVisibility> &visibility() const { return m_visibility; }
    void setVisibility(std::optional<Authorized::RecordingVisibility> value);
    const QString &id() const { return m_id; }
    void setId(QString value);
    const QString &title() const { return m_title; }
    void setTitle(QString value);
    const std::optional<QUrl> &webLink() const { return m_webLink; }
    void setWebLink(std::optional<QUrl> value);
    int version() const { return m_version; }
    void setVersion(int value);
    const QDateTime &date() const { return m_date; }
    void setDate(QDateTime value);
    double duration() const { return m_duration; }
    void setDuration(double value);
    const std::optional<QString> &templateId() const { return m_templateId; }
    void setTemplateId(std::optional<QString> value);
    // Made once at creation, never observed.
    const QString &durationRepresentable() const { return m_durationRepresentable; }
    // This getter would hide QObject::event(QEvent *), so the using declaration below keeps the
    // inherited overload visible beside it.
    const std::optional<Authorized::RecordingEventResponse> &event() const { return m_event; }
    using QObject::event;
    void setEvent(std::optional<Authorized::RecordingEventResponse> value);
    const std::optional<QString> &owner() const { return m_owner; }
    void setOwner(std::optional<QString> value);
    const std::optional<Authorized::CalendarMetadata> &calendar() const { return m_calendar; }
    void setCalendar(std::optional<Authorized::CalendarMetadata> value);
    const std::optional<AppSource> &source() const { return m_source; }
    void setSource(std::optional<AppSource> value);

Q_SIGNALS:
    // Sent after the new value is stored, and not when a setter receives an equal value. The
    // constructor sends none.
    void summaryPreviewChanged();
    void audioInfoChanged();
    void integrationsChanged();
    void tagsChanged();
    // Not sent when setAnalysis() swaps in an object that isSameAs() judges equal to the old one.
    void analysisChanged();
    void progressChanged();
    void debugValuesChanged();
    void folderIdChanged();
    void starredChanged();
    void visibilityChanged();
    void idChanged();
    void titleChanged();
    void webLinkChanged();
    void versionChanged();
    void dateChanged();
    void durationChanged();
    void templateIdChanged();
    void eventChanged();
    void ownerChanged();
    void calendarChanged();
    void sourceChanged();

private:
    Analysis *makeAnalysis(const Server &recording);
    // Used for an analysis that stays in place; a rebuilt one gets its summary in makeAnalysis().
    void scheduleSummaryStep(const Server::Summary &summary, std::optional<QString> transcriptLanguage);

    std::optional<QString> m_summaryPreview;
    // Its link decides in isUpToDate() whether a server state with a link is news.
    std::optional<Server::AudioInfo> m_audioInfo;
    Integrations m_integrations;
    QString m_dateRepresentable;
    std::optional<QStringList> m_tags;
    // A guarded pointer: it turns null by itself if the analysis is deleted elsewhere. Deletion
    // comes from the parent relation or setAnalysis(), not from this member.
    QPointer<Analysis> m_analysis;
    // update() does not let its overall percentage fall unless the incoming state is failed or
    // finished.
    Server::RecordingProgress m_progress;
    std::optional<QMap<QString, QString>> m_debugValues;
    std::optional<QString> m_folderId;
    bool m_starred = false;
    std::optional<Authorized::RecordingVisibility> m_visibility;
    QString m_id;
    // Empty unless setKeptAudioFile() was called. It is not part of the server state, so update()
    // leaves it alone, and setting it sends no signal.
    QString m_keptAudioFile;
    QString m_title;
    std::optional<QUrl> m_webLink;
    // Compared with the server's version to find stale models, and with the analysis's own version
    // to decide on a rebuild.
    int m_version = 0;
    QDateTime m_date;
    double m_duration = 0;
    std::optional<QString> m_templateId;
    QString m_durationRepresentable;
    std::optional<Authorized::RecordingEventResponse> m_event;
    std::optional<QString> m_owner;
    std::optional<Authorized::CalendarMetadata> m_calendar;
    std::optional<AppSource> m_source;
};

} // namespace murvane::MurvaneModelsUI
