// The prep-notes block of a calendar event: a header with the title and a hint (or a short-lived
// "saved" label), and a card with the prep-notes editor over a toolbar of formats and lists. The
// note goes to `onSave` 0.6 s after the last change; `onEdit` hears every change at once (the
// caller records it where it survives a quit), and a pending save runs at once when the section
// is hidden, destroyed or the application quits.
#pragma once

#include "Murvane/Notes/PrepNotesEditor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace murvane {

class PrepNotesEditor;

class MeetingPrepNotesSection : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString initialMarkdown;
        std::function<void(const QString &)> onSave;
        std::function<void(const QString &)> onEdit;
    };

    explicit MeetingPrepNotesSection(Options options, QWidget *parent = nullptr);
    ~MeetingPrepNotesSection() override;

    QString markdown() const { return m_markdown; }
    bool isEmpty() const { return m_isEmpty; }
    // The height the editor takes (it eases there over kEditorHeightSeconds).
    int editorHeight() const { return m_editorHeight; }
    static constexpr double kEditorHeightSeconds = 0.12;
    // The saved label comes over this and goes over kSavedFadeOutSeconds.
    static constexpr double kSavedFadeInSeconds = 0.15;
    static constexpr double kSavedFadeOutSeconds = 0.4;
    bool isBold() const { return m_isBold; }
    bool isItalic() const { return m_isItalic; }
    bool isStrike() const { return m_isStrike; }
    PrepNotesEditor *editor() const { return m_editor; }

    void flushPendingSave();
    // The editor's reported height: 100 to 500, and only a change of more than 1.
    void updateHeight(int height);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void editorChanged(const PrepNoteMarkdown &markdown);
    void scheduleSave();
    void flashSaved();
    void refreshFormattingState();
    void syncMarkdownFromTextView();
    void updateHeader(double fadeSeconds = 0);

    Options m_options;
    // Written out when read: the save, not every key, joins a long note.
    PrepNoteMarkdown m_markdown;
    bool m_isEmpty;
    std::optional<quint64> m_saveWork;
    quint64 m_flashId = 0;
    bool m_showSaved = false;
    int m_editorHeight = 100;
    bool m_isBold = false;
    bool m_isItalic = false;
    bool m_isStrike = false;
    PrepNotesEditor *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QWidget *m_savedLabel = nullptr;
    QLabel *m_hint = nullptr;
    QList<QPushButton *> m_buttons;
};

} // namespace murvane
