// The editable text view of the note editors: Ctrl+B, Ctrl+I and Ctrl+Shift+X become format
// commands for its owner (by character, or by the key's place, so other keyboard layouts work);
// a click on a checklist box is reported; pasted rich text keeps only text, bold, italic, strike
// and web or mail links.
#pragma once

#include <QTextEdit>

#include <functional>
#include <optional>

class QKeyEvent;

namespace murvane {

enum class NoteFormatCommand { bold, italic, strikethrough };

class FormatShortcutTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit FormatShortcutTextView(QWidget *parent = nullptr);

    static std::optional<NoteFormatCommand> formatCommand(const QKeyEvent &event);

    // The room above and below the text, inside the view (none at the sides).
    void setVerticalInset(int inset) { setViewportMargins(0, inset, 0, inset); }

    std::function<void(NoteFormatCommand)> onFormatCommand;
    // A click on a checklist box: its character position.
    std::function<void(int)> onCheckboxClicked;
    // A click on a link: the link as the text holds it. By default it goes to openNoteLink.
    std::function<void(const QString &)> onLinkClicked;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace murvane
