// A menu model whose sections come from a loader that may take time or fail, and whose non-empty
// searches may be answered by a search handler instead of the local filter.
#pragma once

#include "MurvaneUI/Menus/MenuModel.h"

namespace murvane {

class AsyncMenuModel : public MenuModel
{
public:
    // A report: the sections or an error, and whether it is the last one of its request.
    using Report = std::function<void(Result<QList<MenuSection>> result, bool isFinal)>;
    // Starts a load; the token cancels it.
    using Loader = std::function<AnyCancellable(Report report)>;
    using SearchHandler = std::function<AnyCancellable(const QString &text, Report report)>;

    static std::shared_ptr<AsyncMenuModel> create(Loader initialItemsLoader);

    bool initialItemsLoaded() const { return m_initialItemsLoaded; }
    bool initialItemsLoadingInProgress() const { return m_initialItemsLoadingInProgress; }
    const SearchHandler &searchHandler() const { return m_searchHandler; }
    void setSearchHandler(SearchHandler handler) { m_searchHandler = std::move(handler); }

    // Starts a load. Reports move to the main thread; a report after the model is gone is dropped.
    [[nodiscard]] AnyCancellable loadInitialItems();

    // Before the sections are loaded the completion waits for them (a later search replaces it);
    // afterwards the search handler answers non-empty texts, the local filter the rest.
    [[nodiscard]] AnyCancellable search(const QString &text, SearchCompletion completion) override;
    void prefetchItems() override;

private:
    explicit AsyncMenuModel(Loader loader);
    void handleInitialReport(Result<QList<MenuSection>> result, bool isFinal);

    bool m_initialItemsLoaded = false;
    bool m_initialItemsLoadingInProgress = false;
    std::optional<AnyCancellable> m_initialItemsLoadingRequest;
    SearchCompletion m_initialItemsLoadingCompletion;
    Loader m_initialItemsLoader;
    SearchHandler m_searchHandler;
    quint64 m_loadGeneration = 0;
};

} // namespace murvane
