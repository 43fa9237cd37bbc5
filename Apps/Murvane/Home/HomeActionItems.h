// The open action items of the last 14 days on the Home page: the model over the shared tick store
// (the signed-in user's task store, else the older ticks kept in the preferences), the list that
// keeps a just-ticked item for a moment, the section with its all-done card, the popup with every
// open item, and one row.
#pragma once

#include "Murvane/UIKit/TickLooks.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace murvane {
class KeyedRows;
}

namespace murvane::Recordings {
class CompletedActionStore;
}

namespace murvane::Home {

class HomeActionItemsModel : public QObject
{
    Q_OBJECT
public:
    // 14 days, in seconds.
    static constexpr qint64 lookback = 1209600;
    // A ticked item stays in its list, drawn done, this long (seconds).
    static constexpr double lingerDuration = 1.3;

    struct Item
    {
        QString blockId;
        QString recordingId;
        QString name;
        QString recordingTitle;
        QDateTime recordingDate;
        // The recording's id directly followed by the block id.
        QString identifier() const { return recordingId + blockId; }
    };

    // The shared tick store when none is given.
    explicit HomeActionItemsModel(Recordings::CompletedActionStore *store = nullptr, QObject *parent = nullptr);

    // Read afresh each time: newest recording first, equal times by the greater item id first.
    QList<Item> items() const;
    // The items not done, in order; may start loading a recording's items.
    QList<Item> openItems() const;
    bool isCompleted(const Item &item) const;
    // Brings the task store up to date for the window and announces a change; nothing without one.
    QCoro::Task<void> reload();
    Recordings::CompletedActionStore *store() const { return m_store; }

Q_SIGNALS:
    // What the items or their ticks answer may have changed (delivered after the change).
    void changed();

private:
    Recordings::CompletedActionStore *m_store;
};

class HomeActionItemRow : public QWidget
{
    Q_OBJECT
public:
    HomeActionItemRow(const HomeActionItemsModel::Item &item, bool completed, const QDateTime &now,
                      std::function<void()> onToggle, std::function<void()> onOpen, QWidget *parent = nullptr);
    // The click on the text: opens the item's recording.
    void open();
    bool isCompleted() const { return m_completed; }
    // How ticked the box looks now (0 … 1), while a tick eases in; the row's own state otherwise.
    void setTickLook(std::function<double()> look);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_completed;
    bool m_hovered = false;
    std::function<void()> m_onOpen;
    QAbstractButton *m_check = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_date = nullptr;
};

class HomeActionItemsList : public QWidget
{
    Q_OBJECT
public:
    HomeActionItemsList(HomeActionItemsModel *model, std::optional<int> limit,
                        std::function<void(const HomeActionItemsModel::Item &)> onOpenItem, QWidget *parent = nullptr);

    // A tick or an untick eases into the box over this.
    static constexpr double tickDuration = 0.18;

    // Completes an open item (it lingers, drawn done) or reopens a completed one, and records it.
    void toggle(const HomeActionItemsModel::Item &item);
    const QSet<QString> &lingering() const { return m_lingering; }
    // Rebuilds the rows now (they also follow the model's changes in a later turn).
    void rebuild();

private:
    void scheduleRebuild();

    HomeActionItemsModel *m_model;
    std::optional<int> m_limit;
    std::function<void(const HomeActionItemsModel::Item &)> m_onOpenItem;
    QSet<QString> m_lingering;
    TickLooks *m_ticks;
    QVBoxLayout *m_layout = nullptr;
    KeyedRows *m_rows = nullptr;
    bool m_rebuildQueued = false;
    // The next rebuild is the one where a ticked row's linger ends: it fades out.
    bool m_lingerEnded = false;
};

// Nothing when the window holds no item; else the header (with "all n" while some are open) over
// the first three open items, or the all-done card.
class HomeActionItemsSection : public QWidget
{
    Q_OBJECT
public:
    HomeActionItemsSection(HomeActionItemsModel *model,
                           std::function<void(const HomeActionItemsModel::Item &)> onOpenItem,
                           std::function<void()> onOpenAll, QWidget *parent = nullptr);
    HomeActionItemsList *list() const { return m_list; }
    void rebuild();

private:
    HomeActionItemsModel *m_model;
    std::function<void(const HomeActionItemsModel::Item &)> m_onOpenItem;
    std::function<void()> m_onOpenAll;
    QVBoxLayout *m_layout = nullptr;
    HomeActionItemsList *m_list = nullptr;
    QAbstractButton *m_allLink = nullptr;
    QWidget *m_allDone = nullptr;
    int m_openCount = -1;
    bool m_hasItems = false;
    bool m_rebuildQueued = false;
};

// Every open item, in a dialog of 620 by 560 at the text scale; Escape closes it.
class HomeActionItemsPopup : public QDialog
{
    Q_OBJECT
public:
    HomeActionItemsPopup(HomeActionItemsModel *model, std::function<void(const HomeActionItemsModel::Item &)> onOpenItem,
                         std::function<void()> onClose, QWidget *parent = nullptr);
    HomeActionItemsList *list() const { return m_list; }
    QAbstractButton *closeButton() const { return m_close; }
    void rebuild();

    // Closes it (the close button and Escape): the close action runs once.
    void reject() override;

private:
    HomeActionItemsModel *m_model;
    std::function<void(const HomeActionItemsModel::Item &)> m_onOpenItem;
    std::function<void()> m_onClose;
    QLabel *m_badge = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    HomeActionItemsList *m_list = nullptr;
    QAbstractButton *m_close = nullptr;
    bool m_closed = false;
};

// The popup's size and header at a text scale: 620 × 560, header 48, close square 26.
QSize actionItemsPopupSize(double textScale);
int actionItemsPopupHeaderHeight(double textScale);
int actionItemsPopupCloseSide(double textScale);

} // namespace murvane::Home
