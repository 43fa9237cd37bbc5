// The review step of an import: the title, the speakers' chips (renamed in place), one row per
// segment with its speaker menu, times, text and delete button, and the footer with the segment
// count, copy, cancel and upload. Edits go straight to the editor model.
#pragma once

#include "Murvane/Import/ImportTranscriptEditor.h"
#include "Murvane/Import/ImportWidgets.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace murvane {

// Paints one segment row and reports clicks on its speaker chip and delete button.
class ImportSegmentDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRectF chipRect(const QStyleOptionViewItem &option, const QModelIndex &index);
    // The speaker's name as its chip shows it: whole where the chip's column holds it.
    static QString chipText(const QStyleOptionViewItem &option, const QModelIndex &index);
    static QRectF deleteRect(const QStyleOptionViewItem &option);
    static QRectF textRect(const QRectF &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The segment text of the row under the pointer is a selectable label in place of the painted
    // text, so that it can be copied.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int hoveredRow = -1;
    // The row whose text the selectable label shows (-1: none).
    int selectableRow = -1;
    // The bins fade with the pointer: the hovered row's comes in while the row left's goes out.
    static constexpr double binFadeSeconds = 0.15;
    int binLeavingRow = -1;
    double binComing = 1;
    double binLeaving = 0;
    // How much of the row's bin is drawn, 0 to 1.
    double binOpacity(int row) const;
    // A deleted row closes up: its picture fades out in a gap that shrinks, drawn above the row
    // that took its place (below the one before it when it was the last).
    static constexpr double deleteSeconds = 0.2;
    int gapRow = -1;
    bool gapAbove = true;
    int gap = 0;
    QPixmap ghost;
    double ghostOpacity = 0;
    // The option of the row itself, without the gap it carries.
    QStyleOptionViewItem withoutGap(const QStyleOptionViewItem &option, const QModelIndex &index) const;

Q_SIGNALS:
    void chipClicked(int row, QPoint globalPosition);
    void deleteClicked(int row);
};

class ImportTranscriptReviewView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onUpload;
        std::function<void()> onCancel;
        std::function<void()> onCopyMarkdown;
    };

    ImportTranscriptReviewView(std::shared_ptr<ImportTranscriptEditorModel> editor, Actions actions,
                               QWidget *parent = nullptr);
    ~ImportTranscriptReviewView() override;

    void setUploading(bool uploading);

    // The view's state and parts, for its host and tests.
    const std::optional<QString> &renamingSpeakerId() const { return m_renamingSpeakerId; }
    std::optional<int> hoveredSegmentIndex() const;
    QListView *list() const { return m_list; }

    void startRenaming(const QString &speakerId);
    void commitRenaming();
    // The segment row's speaker menu and context menu.
    std::unique_ptr<QMenu> speakerMenu(int row);
    std::unique_ptr<QMenu> contextMenu(int row);
    void copy();
    // Deletes the segment at once and lets its row close up over 0.2 s (at once under reduced
    // motion); the button and the menu both delete through it.
    void deleteSegment(int row);
    // The copied notice comes and goes sliding from the top edge with a fade over this long.
    static constexpr double noticeSeconds = 0.2;
    // Where the notice stands: 0 above the top edge, 1 at its place (part-way while it moves).
    double noticeDrop() const { return m_noticeDrop; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildSpeakerBar();
    void refreshFooter();
    void setHoveredRow(int row);
    void addSpeakerActions(QMenu &menu, int row);
    void placeNotice();
    void setNoticeShown(bool shown);

    std::shared_ptr<ImportTranscriptEditorModel> m_editor;
    Actions m_actions;
    ImportReviewListModel *m_rows;
    ImportSegmentDelegate *m_delegate;
    QLineEdit *m_title;
    QWidget *m_speakerBar;
    QWidget *m_speakerScroll;
    QListView *m_list;
    ImportUI::Text *m_count;
    ImportUI::RowButton *m_copy;
    ImportUI::RowButton *m_cancel;
    ImportUI::RowButton *m_upload;
    QWidget *m_notice;
    bool m_noticeShown = false;
    double m_noticeDrop = 0;
    std::optional<QString> m_renamingSpeakerId;
    QString m_renamingText;
    bool m_uploading = false;
};

} // namespace murvane
