// The toolbar of the signed-in window: the sidebar toggle (and the appearance group beside it), the
// search field in the centre, and the import and record buttons at the trailing edge. The search
// state lives in the window's state; the toolbar edits it and applies the field's focus rules.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QToolBar>

#include <functional>

namespace murvane {

class AuthorizedViewState;
class BlinkingDot;
class HoverButton;

// The record button: an 8 by 8 dot that breathes while recording and the start or stop text.
class ToolbarRecordButton : public QAbstractButton
{
    Q_OBJECT

public:
    static inline const QColor recordingRed = QColor::fromRgbF(0.937f, 0.267f, 0.267f);

    explicit ToolbarRecordButton(QWidget *parent = nullptr);
    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);

    // Starts a recording (no calendar event, not stealth) or stops the running one.
    std::function<void(bool isRecording)> onPress;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString title() const;

    bool m_recording = false;
    BlinkingDot *m_dot;
};

// The search field: a symbol, the text field and the clear button or the "Ctrl+K" hint, framed
// 280 by 30 with a border that turns to the accent colour while the field has the focus.
class ToolbarSearchField : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarSearchField(AuthorizedViewState *state, QWidget *parent = nullptr);
    bool isHintShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    AuthorizedViewState *m_state;
    QLineEdit *m_edit;
    QWidget *m_clear;
};

class AuthorizedToolbar : public QToolBar
{
    Q_OBJECT

public:
    explicit AuthorizedToolbar(AuthorizedViewState *state, QWidget *parent = nullptr);

    ToolbarRecordButton *recordButton() const { return m_record; }
    qint64 importTapTick() const { return m_importTapTick; }
    // Where the appearance and backend group of the toolbar goes, beside the sidebar toggle.
    void setLeadingGroup(QWidget *group);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthorizedViewState *m_state;
    HoverButton *m_sidebarToggle;
    ToolbarSearchField *m_search;
    ToolbarRecordButton *m_record;
    QWidget *m_leading;
    qint64 m_importTapTick = 0;
};

// The first editable line edit of the application's windows, in the order the application lists
// them; null when none has one.
QLineEdit *findToolbarSearchField();
// Makes the field's window active, gives the field the keyboard focus and selects its text.
void makeSearchFieldFirstResponder(QLineEdit *field);

} // namespace murvane
