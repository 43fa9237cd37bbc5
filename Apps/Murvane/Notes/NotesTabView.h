// The notes tab of one recording: the user's own notes (newest first) with edit and delete, a
// composer to add or edit one, and, when the recording's meeting has prep notes, a second segment
// with them read-only, chosen from a rail at the side on a wide tab or a small bar above the
// content on a narrow one. A submitted text stays in the composer until the backend took it; a
// failure keeps it and says so. Deleting the note under edit ends the edit.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace murvane {

class MarkdownNoteInput;
class PrepNotesReadOnlyView;
enum class TextSize;
namespace MurvaneModelsUI {
class Recording;
}
namespace Recordings {
class Model;
}

class NotesTabView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double railRevealDuration = 0.25;
    enum class Segment { mine, prep };

    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        // The prep note the loaded calendar events carry for an event id; by default the calendar
        // service's, when there is one.
        std::function<std::optional<QString>(const QString &eventId)> storedPrepNote;
    };

    explicit NotesTabView(Options options, QWidget *parent = nullptr);

    // The tab's narrowest width that has room for the rail, by text size.
    static int railThreshold(TextSize size);

    // The prep notes: the outbox's pending text (an empty one means none), else the event's.
    std::optional<QString> prepNotes() const;
    Segment segment() const { return m_segment; }
    bool railFitsWidth() const { return m_railFitsWidth; }
    bool isSending() const { return m_sending; }
    const std::optional<QString> &editingBlockId() const { return m_editingBlockId; }
    QScrollArea *notesList() const { return m_notesScroll; }

    void selectSegment(Segment segment);
    void submit();
    void edit(const QString &blockId);
    void cancelEditing();
    void deleteNote(const QString &blockId);

    // The height of the note composer at the bottom of the tab while it shows, else 0: floating
    // controls over the tab keep clear of it.
    double composerHeight() const;

Q_SIGNALS:
    void composerHeightChanged(double height);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void rebuildRows();
    void applyFit(bool fits);
    void widthChanged(int width);
    void setComposerText(const QString &text);
    void updateSegmentButtons();

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    Segment m_segment = Segment::mine;
    bool m_railFitsWidth = false;
    double m_railFade = 0;
    bool m_widthKnown = false;
    int m_width = 0;
    std::optional<quint64> m_revealWork;
    QString m_newNoteText;
    bool m_sending = false;
    std::optional<QString> m_editingBlockId;
    std::optional<QString> m_occurrenceId;

    QWidget *m_rail = nullptr;
    QWidget *m_bar = nullptr;
    QList<QPushButton *> m_segmentButtons;
    QStackedWidget *m_content = nullptr;
    QStackedWidget *m_mineStack = nullptr;
    QScrollArea *m_notesScroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_empty = nullptr;
    PrepNotesReadOnlyView *m_prepView = nullptr;
    QWidget *m_composerArea = nullptr;
    QWidget *m_banner = nullptr;
    MarkdownNoteInput *m_composer = nullptr;
    double m_publishedComposerHeight = 0;
};

// The notes tab the recording detail shows for its notes tab.
QWidget *makeNotesTab(MurvaneModelsUI::Recording *recording, Recordings::Model *recordingsModel, QWidget *parent);

} // namespace murvane
