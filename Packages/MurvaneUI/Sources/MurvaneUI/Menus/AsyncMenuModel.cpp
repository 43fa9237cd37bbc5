// Asynchronous menu models: the first load, searches waiting for it, and the search handler.
#include "MurvaneUI/Menus/AsyncMenuModel.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"

namespace murvane {

// Feeds a menu's sections from a loader and answers searches from whatever has arrived. Each load
// carries the generation number it started with; its reports hop to the main thread, are checked
// against the current number, then fill the model and call the completion of the waiting search.
// Searches made before the first sections arrive start or join the load; later ones go to the
// search handler or the local filter. The load state has no lock and reports change it on the main
// thread, so callers belong there too.
std::shared_ptr<AsyncMenuModel> AsyncMenuModel::create(Loader initialItemsLoader)
{
    return std::shared_ptr<AsyncMenuModel>(new AsyncMenuModel(std::move(initialItemsLoader)));
}

AsyncMenuModel::AsyncMenuModel(Loader loader)
    : MenuModel(Options{}), m_initialItemsLoader(std::move(loader))
{
}

AnyCancellable AsyncMenuModel::loadInitialItems()
{
    m_initialItemsLoadingInProgress = true;
    const quint64 generation = ++m_loadGeneration;
    // Tells the code below whether the final report was already handled before the loader returned
    // its token.
    auto finalReported = std::make_shared<bool>(false);
    const std::weak_ptr<AsyncMenuModel> weak = std::static_pointer_cast<AsyncMenuModel>(shared_from_this());
    AnyCancellable request = m_initialItemsLoader
            ? m_initialItemsLoader([weak, finalReported, generation](Result<QList<MenuSection>> result, bool isFinal) {
                  DispatchQueue::runOnMain([weak, finalReported, generation, result = std::move(result), isFinal]() mutable {
                      const auto model = weak.lock();
                      // A cancelled load has been forgotten; its late reports change nothing.
                      if (!model || model->m_loadGeneration != generation)
                          return;
                      if (isFinal)
                          *finalReported = true;
                      model->handleInitialReport(std::move(result), isFinal);
                  });
              })
            : AnyCancellable();
    AnyCancellable wrapper([request, weak, generation]() mutable {
        request.cancel();
        // A cancelled load leaves the model idle, so the next search starts a new one instead of
        // waiting for reports that will not come.
        DispatchQueue::runOnMain([weak, generation] {
            const auto model = weak.lock();
            // A late cancel leaves the model alone: after the final report nothing is in progress,
            // and cancelling load 1 while load 2 runs finds generation 2.
            if (!model || model->m_loadGeneration != generation || !model->m_initialItemsLoadingInProgress)
                return;
            // Also drops reports already queued: cancelling load 1 moves the count to 2, which a
            // report carrying 1 no longer matches.
            ++model->m_loadGeneration;
            model->m_initialItemsLoadingInProgress = false;
            model->m_initialItemsLoadingCompletion = nullptr;
            model->m_initialItemsLoadingRequest.reset();
        });
    });
    // A load that finished at once has already cleared its request. Storing it again after a
    // failure would make search() and prefetchItems() take the finished load for a running one.
    if (!*finalReported)
        m_initialItemsLoadingRequest = wrapper;
    return wrapper;
}

void AsyncMenuModel::handleInitialReport(Result<QList<MenuSection>> result, bool isFinal)
{
    if (result) {
        setSections(*result);
        m_initialItemsLoaded = true;
        // The completion stays until the final report, so a load that reports twice calls it
        // twice.
        if (m_initialItemsLoadingCompletion)
            m_initialItemsLoadingCompletion(sectionsAddingNoneItem(*result, QString()));
    } else if (m_initialItemsLoadingCompletion) {
        m_initialItemsLoadingCompletion(tl::unexpected(result.error()));
    }
    if (isFinal) {
        // The request's last copy may be this one: dropping it after its final report stops nothing.
        m_initialItemsLoadingRequest.reset();
        m_initialItemsLoadingCompletion = nullptr;
        m_initialItemsLoadingInProgress = false;
    }
}

AnyCancellable AsyncMenuModel::search(const QString &text, SearchCompletion completion)
{
    if (m_initialItemsLoadingInProgress || !m_initialItemsLoaded) {
        // Stored before any load starts, because the loader may report at once. During a reload of
        // loaded sections the search also goes on below, so the completion gets the present answer
        // and the reload's reports.
        m_initialItemsLoadingCompletion = completion;
        if (!m_initialItemsLoaded)
            return m_initialItemsLoadingRequest ? *m_initialItemsLoadingRequest : loadInitialItems();
    }
    if (!m_searchHandler || text.isEmpty())
        return MenuModel::search(text, std::move(completion));

    const std::weak_ptr<AsyncMenuModel> weak = std::static_pointer_cast<AsyncMenuModel>(shared_from_this());
    return m_searchHandler(text, [weak, text, completion](Result<QList<MenuSection>> result, bool) {
        const auto model = weak.lock();
        if (!model || !completion)
            return;
        if (!result) {
            completion(tl::unexpected(result.error()));
            return;
        }
        // Linking follows the additional items, so they are linked too. The results are not stored
        // with setSections(), so the loaded sections remain for later searches.
        QList<MenuSection> sections = model->sectionsAddingAdditionalItems(*result, text);
        model->linkItems(sections);
        completion(model->sectionsAddingNoneItem(std::move(sections), text));
    });
}

void AsyncMenuModel::prefetchItems()
{
    // A failed or cancelled load leaves neither behind, so a later prefetch tries again.
    if (m_initialItemsLoaded || m_initialItemsLoadingRequest)
        return;
    Log::debug(Log::message("Prefetching menu model with header title '", headerTitle().value_or(QStringLiteral("nil")), "'"),
               {.domain = Log::Domain::ui});
    static_cast<void>(loadInitialItems()); // the load goes on while the model keeps its request
}

} // namespace murvane
