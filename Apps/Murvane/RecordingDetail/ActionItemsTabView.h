// The action-items tab of a recording: the task blocks of its notes with their completion ticks,
// copy (context menu), export to a task tool, owner chips, an empty state, and the one-time flash of
// the item the host asked to show.
#pragma once

#include "Murvane/RecordingDetail/ActionItemsTabModel.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QMenu;

namespace murvane {
namespace MurvaneModelsUI {
class Recording;
}
namespace Recordings {
class IntegrationConnections;
class Model;
struct TaskExportOption;
}
} // namespace murvane

namespace murvane::RecordingDetail {

class ActionItemsTabView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kFlashDuration = 1.2;
    // A tick or an untick eases in over this.
    static constexpr double kTickDuration = 0.15;

    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        // The signed-in profile's connections for the export menu (none while nobody is signed in).
        std::function<Recordings::IntegrationConnections *()> profile;
        // The host's highlight request: read once when the list comes on screen, then cleared.
        std::function<std::optional<QString>()> takeHighlightBlockId;
    };
    explicit ActionItemsTabView(Options options, QWidget *parent = nullptr);

    bool showsEmptyState() const;
    QList<ActionItemsTabModel::Block> actionBlocks() const;
    const std::optional<QString> &flashedBlockId() const { return m_flashedBlockId; }
    // The flash's tint as drawn now (0 … 1, of the accent at 12 %) and the item it tints: it comes
    // in over 0.25 s (ease in) and goes over 0.6 s (ease out) once the flash ends.
    static constexpr double kFlashInDuration = 0.25;
    static constexpr double kFlashOutDuration = 0.6;
    double flashTint() const { return m_flashTint; }
    const QString &flashTintedBlockId() const { return m_flashTinted; }
    // The row of a block (nothing when it has none).
    QWidget *row(const QString &blockId) const;

    void toggleActionItem(const ActionItemsTabModel::Block &block);
    void copyActionItem(const ActionItemsTabModel::TaskContent &task);
    void exportActionItem(const ActionItemsTabModel::Block &block, const ActionItemsTabModel::TaskContent &task,
                          const Recordings::TaskExportOption &option);
    // The export entries of a task, in menu order.
    QList<Recordings::TaskExportOption> exportOptions(const ActionItemsTabModel::TaskContent &task) const;
    QMenu *makeContextMenu(const ActionItemsTabModel::TaskContent &task, QWidget *parent);
    bool isCompleted(const QString &blockId) const;
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void flashRequestedItem();
    QWidget *makeRow(const ActionItemsTabModel::Block &block, const ActionItemsTabModel::TaskContent &task);

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    TickLooks *m_ticks;
    double m_flashTint = 0;
    QString m_flashTinted;
    void easeFlashTint(double to, double duration, const QEasingCurve &easing);
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_listContent;
    QVBoxLayout *m_listLayout;
    std::optional<QString> m_flashedBlockId;
    QString m_signature;
};

} // namespace murvane::RecordingDetail
