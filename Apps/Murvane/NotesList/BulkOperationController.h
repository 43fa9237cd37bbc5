// One bulk run per main window: an operation over a list of ids, one item after another, with its
// progress published for the floating progress card. The starter says what one item does and what
// happens at the end; the controller only steps through the ids.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace murvane::NotesList {

class BulkOperationController : public QObject
{
    Q_OBJECT
public:
    enum class Action { move, remove };

    // Receives one id and the continuation, which it calls exactly once when the item is over.
    using PerItem = std::function<void(const QString &id, std::function<void()> next)>;

    explicit BulkOperationController(QObject *parent = nullptr);
    ~BulkOperationController() override;

    bool isInProgress() const { return m_isInProgress; }
    Action action() const { return m_action; }
    int current() const { return m_current; }
    int total() const { return m_total; }
    bool isMinimized() const { return m_isMinimized; }
    bool isCancelled() const { return m_isCancelled; }

    // Starts a run and takes its first item at once. Nothing for no ids. A start while a run goes
    // on is refused (false): two runs stepping at once would interleave their items and toasts.
    bool start(Action action, const QStringList &ids, PerItem perItem, std::function<void()> completion);

    // The starter's per-item work counts each handled item.
    void advance();
    void setMinimized(bool minimized);
    // Stops the run before its next item; the item in flight ends on its own.
    void cancel();

    // A per-item completion that runs at most once: the first of the real answer and, after
    // `timeoutSeconds` on the shared scheduler, a failure. An operation whose answer never comes
    // (no backend client, a request lost) then cannot hold the run up.
    static std::function<void(bool)> completionWithTimeout(double timeoutSeconds, std::function<void(bool)> done,
                                                          QObject *context);

Q_SIGNALS:
    void isInProgressChanged();
    void actionChanged();
    void currentChanged();
    void totalChanged();
    void isMinimizedChanged();

private:
    struct Run;
    void step(const std::shared_ptr<Run> &run);
    void finish(const std::shared_ptr<Run> &run);
    void setInProgress(bool value);

    bool m_isInProgress = false;
    Action m_action = Action::move;
    int m_current = 0;
    int m_total = 0;
    bool m_isMinimized = false;
    bool m_isCancelled = false;
};

} // namespace murvane::NotesList
