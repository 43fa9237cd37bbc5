// The side panel with the digest of one day: the day and its meta line, four statistics and the
// day's themes, the action items with tick boxes (the only thing it changes) and the people met.
// It rebuilds when the digest model or the completion ticks change.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace murvane::Recordings {
class CompletedActionStore;
}

namespace murvane::Tiles {

class DayDigestModel;

// The 14-point tick box of an action item (its hit area 28 by 28).
class DigestTickBox : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr double toggleSeconds = 0.15;

    explicit DigestTickBox(bool completed, QWidget *parent = nullptr);
    bool isCompleted() const { return m_completed; }
    // How far the box is drawn ticked, 0 to 1 (between while it eases to a new state).
    double tickedAmount() const { return m_amount; }
    // Eases the box to the state over 0.15 s (at once under reduced motion).
    void animateTo(bool completed);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_completed;
    double m_amount;
};

class DayDigestRail : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int railWidth = 284;
    static constexpr double completedOpacity = 0.5;

    DayDigestRail(DayDigestModel *model, Recordings::CompletedActionStore *store, QWidget *parent = nullptr);

    // "NE" for "north east south"; nothing for a missing or blank name.
    static std::optional<QString> initials(const std::optional<QString> &name);
    int openActionCount() const;
    // Rebuilds at once (normally on the next turn after a change).
    void rebuild();

private:
    void scheduleRebuild();

    QPointer<DayDigestModel> m_model;
    QPointer<Recordings::CompletedActionStore> m_store;
    QWidget *m_content = nullptr;
    QLabel *m_actionCount = nullptr;
    bool m_rebuildPending = false;
    // The action whose tick was just pressed (recording id and action id): its row eases to its
    // new look when the rail is built again.
    std::optional<std::pair<QString, QString>> m_pressed;
};

} // namespace murvane::Tiles
