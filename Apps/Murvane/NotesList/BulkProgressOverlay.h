// The floating progress of a bulk run, over the whole signed-in window: a card with the count, a
// hide and a cancel button, or, hidden, a small pill that opens it again. Shown only while a run
// goes on.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace murvane::NotesList {

class BulkOperationController;

class BulkProgressOverlay : public QWidget
{
    Q_OBJECT
public:
    // The clear border kept around the card for its shadow; the window places the card itself
    // 16 points from its corner.
    static constexpr int shadowMargin = 16;
    // The card or the pill slides in from the bottom edge over this long (seconds), ease-in-out.
    static constexpr double slideDuration = 0.18;

    explicit BulkProgressOverlay(BulkOperationController *bulk, QWidget *parent = nullptr);

private:
    void sync();
    // Slides the form that has just come up in from the overlay's bottom edge.
    void slideIn(QWidget *form);
    // Slides a picture of the form that has just gone down to the bottom edge as it fades out.
    void letFormGo(QWidget *form);

    QPointer<BulkOperationController> m_bulk;
    QWidget *m_card;
    QLabel *m_title;
    QLabel *m_count;
    QPushButton *m_hide;
    QPushButton *m_cancel;
    QPushButton *m_pill;
    // Which form showed at the last sync (none, the card, the pill).
    QWidget *m_shownForm = nullptr;
    QPointer<QWidget> m_leaving;
    QLabel *m_pillTitle;
    QLabel *m_pillCount;
};

} // namespace murvane::NotesList
