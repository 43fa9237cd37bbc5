// The rich-text editor of a meeting's prep notes, and the read-only view of them. The editor takes
// note text once, at creation, and reports the whole note as note text after every edit, then the
// height its text needs (the note text written out when it is read, so a key costs the same in a
// long note). Web addresses typed as text become links; a link keeps its characters
// after later edits. The read-only view shows note text with its links and bare addresses
// clickable, and is filled again only when the text changes.
#pragma once

#include "Murvane/Notes/FormatShortcutTextView.h"

#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace murvane {

class PrepNotesEditor;

// The whole note as note text, as an editor reports it after an edit: written out when it is read
// (and once only, until the next edit), not at every key. It reads the note as it stands after the
// editor's latest edit, also once the editor is gone; a value made from a string holds that string.
class PrepNoteMarkdown
{
public:
    PrepNoteMarkdown() = default;
    PrepNoteMarkdown(QString text);

    bool isEmpty() const;
    QString toString() const;
    operator QString() const { return toString(); }

private:
    friend class PrepNotesEditor;
    struct Source;
    explicit PrepNoteMarkdown(std::shared_ptr<Source> source);

    std::shared_ptr<Source> m_source;
    QString m_text;
};

// Bare addresses of the document become links (a range whose first character already carries a
// link is left alone); every link is drawn in the link colour, underlined. With `joinEdit` the
// change joins the previous undo step. With a range, only the text around it is looked at: the
// paragraphs it touches, as far as an address reaches on either side. True when anything changed.
bool linkifyNoteDocument(QTextDocument &document, bool joinEdit = false, int from = 0, int to = -1);

// The prep-notes text view: Return continues lists, a plain click on a link opens it once the
// click ends without a selection; over a link the pointer is a pointing hand.
class PrepNoteTextView : public FormatShortcutTextView
{
    Q_OBJECT

public:
    explicit PrepNoteTextView(QWidget *parent = nullptr);

    // Called inside the edit of a key that types text, with the range it changed.
    std::function<void(int from, int to)> onTyped;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class PrepNotesEditor : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString initialMarkdown;
        std::function<void(const PrepNoteMarkdown &)> onChange;
        std::function<void(int)> onHeightChange;
        std::function<void(NoteFormatCommand)> onFormatCommand;
    };

    explicit PrepNotesEditor(Options options, QWidget *parent = nullptr);
    ~PrepNotesEditor() override;

    PrepNoteTextView *textView() const { return m_textView; }
    // The note text now, as `onChange` reports it.
    PrepNoteMarkdown note() const;
    // The note text, from each paragraph's text kept until the paragraph is edited; joined once
    // after each edit.
    QString markdown() const;
    bool isMarkdownEmpty() const;
    // The height the text needs: its laid-out height, whole points, plus the 2 pt insets.
    int contentHeight() const;

private:
    void textDidChange();
    void contentsChanged(int position, int removed, int added);
    void caretMoved();
    void reportHeight();

    Options m_options;
    PrepNoteTextView *m_textView;
    bool m_linkifying = false;
    int m_lastRevision = -1;
    // What the edits since the last change report touched (none when `m_changedTo` < 0).
    int m_changedFrom = 0;
    int m_changedTo = -1;
    // What a key linked inside its own edit (none when `m_linkedTo` < 0).
    int m_linkedFrom = 0;
    int m_linkedTo = -1;
    // The note text joined after the latest edit (none while it is not asked for).
    mutable std::optional<QString> m_markdown;
    std::shared_ptr<PrepNoteMarkdown::Source> m_source;
};

class PrepNotesReadOnlyView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit PrepNotesReadOnlyView(const QString &markdown = {}, QWidget *parent = nullptr);

    // The note text with its links and detected addresses.
    static void fillDisplayText(QTextDocument &document, const QString &markdown);
    // A clicked link: opened when it is, or forms, a URL the desktop may open. Always handled.
    static bool handleLinkClick(const QVariant &link);

    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_lastMarkdown; }
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_lastMarkdown;
};

} // namespace murvane
