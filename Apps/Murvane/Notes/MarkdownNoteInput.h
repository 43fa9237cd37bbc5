// The note composer: a rich-text editor with a placeholder over a toolbar of format, list and
// checklist buttons and a send button. The note text (markdown) follows every edit; Return sends,
// Shift+Return continues a list or breaks the line.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace murvane {

class FormatShortcutTextView;

class MarkdownNoteInput : public QWidget
{
    Q_OBJECT

public:
    // The editor's heights: it grows with its text between them.
    static constexpr int leastEditorHeight = 20;
    static constexpr int greatestEditorHeight = 150;

    explicit MarkdownNoteInput(QWidget *parent = nullptr);

    // The caller's note text. Setting a text that differs from the one the editor last reported
    // loads it (an empty text clears the editor), so an edit never saves over another note.
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setSending(bool sending);
    void setEditing(bool editing);
    bool canSend() const;

    // The note text changed by an edit; the user sends.
    std::function<void(const QString &)> onTextChange;
    std::function<void()> onSend;

    QLabel *placeholder() const { return m_placeholder; }
    bool isBoldActive() const { return m_boldActive; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncMarkdown();
    void fitEditorHeight();
    void insertListPrefix(const QString &prefix, bool numbered);
    void updateState();
    void send();

    FormatShortcutTextView *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QPushButton *m_send = nullptr;
    QList<QPushButton *> m_formatButtons;
    QString m_text;
    bool m_sending = false;
    bool m_editing = false;
    bool m_loading = false;
    bool m_boldActive = false;
};

} // namespace murvane
