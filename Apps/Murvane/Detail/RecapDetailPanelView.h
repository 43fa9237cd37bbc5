// The detail column for one recap: a loading indicator until the recap view model holds this
// recap, then the header (kind badge, period, title, delete, counts, tags, e-mail, web link and
// copy), the tab bar and the selected tab: the summary (quote, statistics, notes), the recordings
// (a card each, opening the recording) and the action items with their ticks (kept under the
// recap's id in the preferences, never asked of the backend). The header, the tab bar and the tab
// scroll up and down together in a column shorter than they need.
#pragma once

#include "Murvane/Detail/RecapText.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAbstractScrollArea;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace murvane {
class RecapViewModel;
class Router;
namespace Recordings {
class CompletedActionStore;
}
} // namespace murvane

namespace murvane::Detail {

class RecapDetailPanelView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString recapId;
        RecapViewModel *recaps = nullptr;
        Router *router = nullptr;
        Recordings::CompletedActionStore *completions = nullptr;
        // A success or failure toast in the panel's window.
        std::function<void(bool failure, const QString &title)> showToast;
        // Opens a mail link; false when the mail program did not start (the workspace by default).
        std::function<bool(const QUrl &)> openMailURL;
        // Plain text on the clipboard (the system clipboard by default).
        std::function<void(const QString &)> copyText;
        // Asks before a delete; true to delete (a message box by default).
        std::function<bool(QWidget *parent)> confirmDelete;
    };

    explicit RecapDetailPanelView(Options options, QWidget *parent = nullptr);

    // A ticked or unticked item eases to its new look over this long (seconds), ease-in-out.
    static constexpr double toggleDuration = 0.15;

    const QString &recapId() const { return m_options.recapId; }
    bool isLoaded() const;
    RecapTab selectedTab() const { return m_tab; }

    void selectTab(RecapTab tab);
    void emailRecap();
    void copyWebLink();
    void copyRecapContent();
    void requestDelete();
    void confirmDelete();
    void toggleActionItem(const QString &blockId);
    bool isActionCompleted(const QString &blockId) const;

private:
    void sync();
    void request();
    void refetchIfNeeded();
    void buildLoaded(const Authorized::Recap &recap);
    // Builds the shown recap again on the next turn of the event loop (once for many changes).
    void scheduleRebuild();
    QWidget *buildHeader(const Authorized::Recap &recap, QWidget *parent);
    QWidget *buildTabBar(const Authorized::Recap &recap, QWidget *parent);
    QWidget *buildTab(const Authorized::Recap &recap, QWidget *parent);
    QWidget *summaryTab(const Authorized::Recap &recap, QWidget *parent);
    QWidget *recordingsTab(const Authorized::Recap &recap, QWidget *parent);
    QWidget *actionsTab(const Authorized::Recap &recap, QWidget *parent);
    void openRecording(const Authorized::Recap::Recording &recording);
    void track(const QString &info, const QString &action, const std::optional<QString> &metadata,
               bool withTab = false) const;
    void toast(bool failure, const QString &title) const;

    Options m_options;
    RecapTab m_tab = RecapTab::summary;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QPointer<QWidget> m_loaded;
    // The shown tab's own scrolling list (the notes of the summary), and which tab it is.
    QPointer<QAbstractScrollArea> m_tabScroll;
    RecapTab m_builtTab = RecapTab::summary;
    std::optional<Authorized::Recap> m_shown;
    bool m_ownRequestFailed = false;
    bool m_requestInFlight = false;
    bool m_rebuildPending = false;
    // The item last toggled and whether it was ticked before, until its row is built anew.
    std::optional<std::pair<QString, bool>> m_toggled;
};

} // namespace murvane::Detail
