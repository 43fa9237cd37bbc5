// The floating prep-notes panel of the meeting being recorded: a header (title, edit or done,
// close), then the note as rendered text, its editor with the formatting toolbar, or a placeholder
// (no notes yet, or a meeting without a calendar event, whose notes cannot be saved). Every change
// goes to `onSave`; an empty text never wipes the notes unless the user emptied the editor.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace murvane {
class MeetingPrepNotesSection;
class PrepNotesReadOnlyView;
} // namespace murvane

namespace murvane::Copilot {

class PrepNotesPanel final : public QWidget
{
    Q_OBJECT
public:
    enum class State { unlinked, empty, reading, editing };
    static constexpr QSize defaultSize{300, 380};
    static constexpr QSize minimumContentSize{260, 220};
    static constexpr QSize maximumContentSize{900, 1100};

    struct Options
    {
        std::optional<QString> eventId;
        QString markdown;
        std::function<void(const QString &)> onSave;
        std::function<void()> onClose;
    };

    explicit PrepNotesPanel(Options options, QWidget *parent = nullptr);
    ~PrepNotesPanel() override;

    // Where the panel goes: 12 pt left of the anchor with the top edges aligned, else 24 pt inside
    // the top-left corner of the available area; then kept inside the available area.
    static QPoint initialPosition(const std::optional<QRect> &anchor, const QRect &available, QSize size);
    static QPoint clampedToVisibleArea(QPoint origin, QSize size, const QRect &available);

    State state() const;
    const QString &markdown() const { return m_markdown; }
    bool isEditing() const { return m_isEditing; }

    void setEditing(bool editing);
    // The one way the notes change.
    void commitMarkdown(const QString &markdown);
    // Where the user last left the panel (kept on a present screen), else beside the anchor window
    // or in the corner.
    void placeInitially(QWidget *anchor);
    // Shows the panel fading in from 10 pt below its place over 0.22 s (ease out), again from the
    // start when it is already shown; hides it fading out while it sinks 8 pt over 0.16 s (ease
    // in), then calls `completion`. Both at once with reduced motion. The place the user left it
    // is what is remembered, never a point of the way.
    static constexpr double showSeconds = 0.22;
    static constexpr double hideSeconds = 0.16;
    void showAnimated();
    void hideAnimated(std::function<void()> completion);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The panel moves by its background.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuildContent();

    Options m_options;
    // The panel's own place while it slides in or out.
    std::optional<QRect> m_restingFrame;
    QString m_markdown;
    bool m_isEditing = false;
    QToolButton *m_edit = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_placeholderTitle = nullptr;
    QLabel *m_placeholderSubtitle = nullptr;
    QWidget *m_placeholder = nullptr;
    MeetingPrepNotesSection *m_editor = nullptr;
    PrepNotesReadOnlyView *m_display = nullptr;
};

} // namespace murvane::Copilot
