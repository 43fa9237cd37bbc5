// The cache service through which the application's models read and write their cached copies of
// backend lists and recordings, with the two implementations: the user's store and none.
#pragma once

#include "MurvaneDataStore/CacheEntities.h"
#include "MurvaneDataStore/SqliteDatabase.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace murvane {

namespace sql {
class Database;
}
class StoreContainer;

// Which page of the recordings list a save holds: the first replaces the cached list, a later one
// extends it.
enum class PreviewPage { first, later };

// Entered on the GUI thread. Loads run off it and resume on it; writes run one at a time in call
// order on the store's writer and resume the caller once saved, dated when they were asked for.
// Nothing throws or logs: a failed read gives nothing, a failed write is rolled back and dropped.
class DataStoreService
{
public:
    virtual ~DataStoreService() = default;

    virtual QCoro::Task<QList<Authorized::RecordingPreview>> loadRecordingPreviews() = 0;
    virtual QCoro::Task<QList<Authorized::Folder>> loadFolders() = 0;
    virtual QCoro::Task<QList<Authorized::Template>> loadTemplates() = 0;
    virtual QCoro::Task<QList<Authorized::ChatPreviewResponse>> loadChatPreviews() = 0;
    virtual QCoro::Task<QList<Authorized::Recap>> loadRecaps() = 0;
    virtual QCoro::Task<QList<CachedCalendarEventResult>> loadCalendarEvents() = 0;
    virtual QCoro::Task<void> saveRecordingPreviews(QList<Authorized::RecordingPreview> previews,
                                                    PreviewPage page = PreviewPage::first)
            = 0;
    virtual QCoro::Task<void> saveFolders(QList<Authorized::Folder> folders) = 0;
    virtual QCoro::Task<void> saveTemplates(QList<Authorized::Template> templates) = 0;
    virtual QCoro::Task<void> saveChatPreviews(QList<Authorized::ChatPreviewResponse> chats) = 0;
    virtual QCoro::Task<void> saveRecaps(QList<Authorized::Recap> recaps) = 0;
    virtual QCoro::Task<void> saveCalendarEvents(QList<Authorized::CalendarRes::EventRes> events, QString calendarId,
                                                 QString calendarName, QString calendarPlatform,
                                                 std::optional<QString> calendarColor)
            = 0;
    virtual QCoro::Task<std::optional<Authorized::MurvaneRecording>> loadRecordingDetail(QString id) = 0;
    virtual QCoro::Task<void> saveRecordingDetail(Authorized::MurvaneRecording recording) = 0;
    virtual QCoro::Task<void> deleteRecording(QString id) = 0;
    virtual QCoro::Task<void> clear(CachedEntityType kind) = 0;
    virtual QCoro::Task<void> clearAll() = 0;
    // Whether the kind was saved less than `maxAge` seconds ago by a clock that did not go back.
    [[nodiscard]] virtual bool isFresh(CachedEntityType kind, double maxAge) = 0;
};

// The cache of one signed-in user's store file.
class DataStoreServiceImpl final : public DataStoreService
{
public:
    // Recording details kept at most; saving one more evicts the least recently saved.
    static constexpr int maxCachedRecordingDetails = 500;

    explicit DataStoreServiceImpl(std::shared_ptr<StoreContainer> container);

    QCoro::Task<QList<Authorized::RecordingPreview>> loadRecordingPreviews() override;
    QCoro::Task<QList<Authorized::Folder>> loadFolders() override;
    QCoro::Task<QList<Authorized::Template>> loadTemplates() override;
    QCoro::Task<QList<Authorized::ChatPreviewResponse>> loadChatPreviews() override;
    QCoro::Task<QList<Authorized::Recap>> loadRecaps() override;
    QCoro::Task<QList<CachedCalendarEventResult>> loadCalendarEvents() override;
    QCoro::Task<void> saveRecordingPreviews(QList<Authorized::RecordingPreview> previews,
                                            PreviewPage page = PreviewPage::first) override;
    QCoro::Task<void> saveFolders(QList<Authorized::Folder> folders) override;
    QCoro::Task<void> saveTemplates(QList<Authorized::Template> templates) override;
    QCoro::Task<void> saveChatPreviews(QList<Authorized::ChatPreviewResponse> chats) override;
    QCoro::Task<void> saveRecaps(QList<Authorized::Recap> recaps) override;
    QCoro::Task<void> saveCalendarEvents(QList<Authorized::CalendarRes::EventRes> events, QString calendarId,
                                         QString calendarName, QString calendarPlatform,
                                         std::optional<QString> calendarColor) override;
    QCoro::Task<std::optional<Authorized::MurvaneRecording>> loadRecordingDetail(QString id) override;
    QCoro::Task<void> saveRecordingDetail(Authorized::MurvaneRecording recording) override;
    QCoro::Task<void> deleteRecording(QString id) override;
    QCoro::Task<void> clear(CachedEntityType kind) override;
    QCoro::Task<void> clearAll() override;
    bool isFresh(CachedEntityType kind, double maxAge) override;

private:
    QCoro::Task<void> performBackgroundWrite(std::function<void(sql::Database &, const QDateTime &savedAt)> work);
    template<typename Table, typename Result>
    QCoro::Task<QList<Result>> loadAll(std::function<std::optional<Result>(const typename Table::Row &)> rebuild);
    // Runs `readRows` over the rows `select` gives of the table, in one read transaction off the
    // GUI thread.
    template<typename Table, typename Result>
    QCoro::Task<QList<Result>> loadRows(const char *select,
                                        std::function<void(sql::Statement &, QList<Result> &)> readRows);

    std::shared_ptr<StoreContainer> m_container;
};

// The cache that keeps nothing: every load is empty and every kind is stale.
class NoOpDataStoreService final : public DataStoreService
{
public:
    QCoro::Task<QList<Authorized::RecordingPreview>> loadRecordingPreviews() override { co_return {}; }
    QCoro::Task<QList<Authorized::Folder>> loadFolders() override { co_return {}; }
    QCoro::Task<QList<Authorized::Template>> loadTemplates() override { co_return {}; }
    QCoro::Task<QList<Authorized::ChatPreviewResponse>> loadChatPreviews() override { co_return {}; }
    QCoro::Task<QList<Authorized::Recap>> loadRecaps() override { co_return {}; }
    QCoro::Task<QList<CachedCalendarEventResult>> loadCalendarEvents() override { co_return {}; }
    QCoro::Task<void> saveRecordingPreviews(QList<Authorized::RecordingPreview>,
                                            PreviewPage = PreviewPage::first) override
    {
        co_return;
    }
    QCoro::Task<void> saveFolders(QList<Authorized::Folder>) override { co_return; }
    QCoro::Task<void> saveTemplates(QList<Authorized::Template>) override { co_return; }
    QCoro::Task<void> saveChatPreviews(QList<Authorized::ChatPreviewResponse>) override { co_return; }
    QCoro::Task<void> saveRecaps(QList<Authorized::Recap>) override { co_return; }
    QCoro::Task<void> saveCalendarEvents(QList<Authorized::CalendarRes::EventRes>, QString, QString, QString,
                                         std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<std::optional<Authorized::MurvaneRecording>> loadRecordingDetail(QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> saveRecordingDetail(Authorized::MurvaneRecording) override { co_return; }
    QCoro::Task<void> deleteRecording(QString) override { co_return; }
    QCoro::Task<void> clear(CachedEntityType) override { co_return; }
    QCoro::Task<void> clearAll() override { co_return; }
    bool isFresh(CachedEntityType, double) override { return false; }
};

// The cache service of a signed-in user: the user's store, or, when it cannot be opened, the one
// that keeps nothing (with one warning in the log).
std::shared_ptr<DataStoreService> makeDataStoreService(const QString &userId);

} // namespace murvane
