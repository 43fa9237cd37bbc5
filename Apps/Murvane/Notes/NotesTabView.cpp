// The notes tab of a recording.
#include "Murvane/Notes/NotesTabView.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Notes/InteractiveNoteTextView.h"
#include "Murvane/Notes/MarkdownNoteInput.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <utility>

namespace murvane {

namespace notes_tab_view {

using Block = Authorized::MurvaneAnalysis::Block;
using NoteContent = Authorized::MurvaneAnalysis::Content::Note;

// Handed to the scheduler as the wait before a widened tab gets its rail. The first known width
// and a change of text size skip it, because they call applyFit directly.
constexpr double kRevealDelay = 0.3;

// The rail's fixed width and the least tab width at which it is shown, both in pixels. The two
// move together: threshold minus rail is 524 for all three text sizes (674 - 150, 688 - 164, 706 -
// 182), so with the row's spacing of 20 the main column starts at 504. Changing one number alone
// breaks that.
struct RailSize
{
    int rail;
    int threshold;
};

RailSize railSize(TextSize size)
{
    // Medium leaves the switch and takes the return at the end, which also answers for a value
    // outside the enum.
    switch (size) {
    case TextSize::small:
        return {150, 674};
    case TextSize::medium:
        break;
    case TextSize::large:
        return {182, 706};
    }
    return {164, 688};
}

QLabel *label(const QString &text, ColorToken token, const QFont &font, QWidget *parent)
{
    return new TokenLabel(text, token, font, parent);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // The colour goes into the style sheet as a fixed hex value, so the sheet has to be written
    // again when the theme changes; without the hook the line would keep the old look's colour.
    const auto paint = [line] {
        line->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }")
                                    .arg(paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    };
    paint();
    onThemeChange(line, paint);
    return line;
}

// The icon is drawn once, in the colour of the moment, and has no theme hook. That works for the
// note rows because a theme change rebuilds them; a button placed outside the rows would keep its
// old colour.
QPushButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    QColor color = paletteColor(ColorToken::textTertiary);
    color.setAlphaF(0.6f);
    button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(symbol, 12, color))));
    button->setIconSize(QSize(12, 12));
    button->setFlat(true);
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(help);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

void trackNote(const QString &info, analytics::AppFeature feature, analytics::UserAction action,
               const QString &recordingId)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {info, Version(3, 1, 0)},
            .feature = feature,
            .placement = analytics::Placement::recording,
            .action = action,
            .recordingId = recordingId,
    }));
}

// The background token counts only for a selected segment; an unselected one is transparent. The
// colours are resolved at the time of the call, so updateSegmentButtons has to run again after a
// theme change.
QString segmentStyle(bool selected, ColorToken background)
{
    return QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 4px 8px; text-align: left;"
                          " color: %1; background: %2; }")
            .arg(paletteColor(selected ? ColorToken::text : ColorToken::textMuted).name(QColor::HexArgb),
                 selected ? paletteColor(background).name(QColor::HexArgb) : QStringLiteral("transparent"));
}

} // namespace notes_tab_view

using namespace notes_tab_view;

// Builds the whole widget tree first, then connects the recording, text size and theme, and last
// calls rebuildRows. That order matters: rebuildRows ends in sync, which touches the rail, bar,
// prep view, banner and composer, so all of them must exist by then. From there on, handlers
// change a member and call sync, which brings the widgets in line with it.
NotesTabView::NotesTabView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
{
    setObjectName(QStringLiteral("notesTab"));
    // prepNotes calls this function without testing it, so it must be set by the end of the
    // constructor. The fallback asks the calendar service only if there is one already; with none,
    // the event counts as having no stored note.
    if (!m_options.storedPrepNote) {
        m_options.storedPrepNote = [](const QString &eventId) -> std::optional<QString> {
            if (CalendarService *calendar = CalendarService::existingShared())
                return calendar->prepNote(eventId);
            return std::nullopt;
        };
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    outer->addLayout(row, 1);

    // Called four times, as each segment has one button in the rail and one in the bar. All four
    // go into m_segmentButtons, so a selection made in one place is also styled in the other.
    auto addSegmentButton = [this](QWidget *owner, QBoxLayout *layout, Segment segment, bool inRail) {
        const QString key = segment == Segment::mine ? QStringLiteral("recording.detail.notes.segment.mine")
                                                     : QStringLiteral("recording.detail.notes.segment.prep");
        auto *button = new QPushButton(NoteRenderer::noteText(key), owner);
        // The second pair of texts fills the name: the prep button in the rail becomes
        // railSegmentPrep, the one for own notes in the bar barSegmentMine.
        button->setObjectName(QStringLiteral("%1Segment%2")
                                      .arg(inRail ? QStringLiteral("rail") : QStringLiteral("bar"),
                                           segment == Segment::mine ? QStringLiteral("Mine") : QStringLiteral("Prep")));
        // updateSegmentButtons reads these two properties back to choose font and colours; a
        // button without them would be taken for segment 0 in the bar.
        button->setProperty("segment", int(segment));
        button->setProperty("inRail", inRail);
        button->setCursor(Qt::PointingHandCursor);
        // A click on a segment leaves the keyboard focus where it was, for instance in the
        // composer.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, segment] { selectSegment(segment); });
        // The guided tour points at the prep segment, in the rail or in the bar.
        if (segment == Segment::prep)
            walkthroughAnchor(button, WalkthroughAnchorId::prepTab);
        layout->addWidget(button);
        m_segmentButtons.append(button);
    };

    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("notesRail"));
    auto *railLayout = new QVBoxLayout(m_rail);
    railLayout->setContentsMargins(24, 20, 0, 0);
    railLayout->setSpacing(6);
    railLayout->addWidget(
            label(NoteRenderer::noteText(QStringLiteral("recording.detail.tab.notes")), ColorToken::text,
                  appFont(12, QFont::DemiBold), m_rail));
    railLayout->addSpacing(6);
    addSegmentButton(m_rail, railLayout, Segment::mine, true);
    addSegmentButton(m_rail, railLayout, Segment::prep, true);
    railLayout->addStretch(1);
    // The rail starts hidden, as the bar does below. Only sync shows either of them, and only when
    // there is a prep note to switch to.
    m_rail->hide();
    row->addWidget(m_rail);

    auto *mainColumn = new QVBoxLayout;
    mainColumn->setSpacing(0);
    row->addLayout(mainColumn, 1);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("notesSegmentBar"));
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(24, 12, 24, 0);
    auto *track = new QFrame(m_bar);
    const auto paintTrack = [track] {
        track->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 8px; }")
                                     .arg(paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb)));
    };
    paintTrack();
    onThemeChange(track, paintTrack);
    auto *trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(2, 2, 2, 2);
    trackLayout->setSpacing(2);
    addSegmentButton(track, trackLayout, Segment::mine, false);
    addSegmentButton(track, trackLayout, Segment::prep, false);
    barRow->addWidget(track);
    barRow->addStretch(1);
    m_bar->hide();
    mainColumn->addWidget(m_bar);

    // sync picks the page by index: 0 is the own notes, 1 the prep note. The order of the two
    // addWidget calls on m_content therefore has to stay as it is. Inside page 0, m_mineStack
    // switches between the list and the empty state.
    m_content = new QStackedWidget(this);
    mainColumn->addWidget(m_content, 1);
    m_mineStack = new QStackedWidget(m_content);
    m_notesScroll = new QScrollArea(m_mineStack);
    m_notesScroll->setObjectName(QStringLiteral("notesList"));
    m_notesScroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, so the note texts wrap to it; this is what makes it
    // possible to do without a horizontal scroll bar.
    m_notesScroll->setWidgetResizable(true);
    m_notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHolder = new QWidget;
    rowsHolder->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 16, 0, 16);
    m_rows->setSpacing(0);
    // The scroll area takes ownership of the holder, which was made without a parent. rebuildRows
    // finds it again through widget().
    m_notesScroll->setWidget(rowsHolder);
    m_notesScroll->viewport()->setAutoFillBackground(false);
    rowsHolder->setStyleSheet(QStringLiteral("background: transparent;"));
    m_mineStack->addWidget(m_notesScroll);

    // As wide as the tab, centred in it.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("notesEmpty"));
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(12);
    // The recording detail floats its Ask AI pill (34 high, 16 from the edges) in the bottom-trailing
    // corner of the tab, just above the composer: the empty state's texts stay above that row, or
    // the pill lay over the end of the subtitle in a short tab. They are centred in the space above.
    constexpr int floatingPillRoom = 34 + 2 * 16;
    const QMargins emptyMargins = emptyLayout->contentsMargins();
    // The bottom margin comes to 34 + 2 * 16 = 66 px and the top one to 0, while left and right
    // keep the style's values.
    emptyLayout->setContentsMargins(emptyMargins.left(), 0, emptyMargins.right(), floatingPillRoom);
    auto *symbol = new QLabel(empty);
    const auto paintSymbol = [symbol] {
        symbol->setPixmap(QPixmap::fromImage(
                Symbols::image(QStringLiteral("note.text"), 32, paletteColor(ColorToken::textTertiary))));
    };
    paintSymbol();
    onThemeChange(symbol, paintSymbol);
    emptyLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(label(NoteRenderer::noteText(QStringLiteral("recording.detail.notes.empty.title")),
                                 ColorToken::text, appFont(14, QFont::Medium), empty),
                           0, Qt::AlignHCenter);
    QLabel *subtitle = label(NoteRenderer::noteText(QStringLiteral("recording.detail.notes.empty.subtitle")),
                             ColorToken::textMuted, appFont(12, QFont::Normal), empty);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    emptyLayout->addWidget(subtitle);
    // The stack holds the widget returned here, not the inner one, so m_empty has to keep this
    // pointer for setCurrentWidget in rebuildRows.
    m_empty = centeredEmptyState(empty, m_mineStack);
    m_mineStack->addWidget(m_empty);
    m_content->addWidget(m_mineStack);

    auto *prepHolder = new QWidget(m_content);
    auto *prepLayout = new QVBoxLayout(prepHolder);
    prepLayout->setContentsMargins(24, 28, 24, 16);
    // Starts without text; sync fills it each time the prep segment is shown.
    m_prepView = new PrepNotesReadOnlyView(QString(), prepHolder);
    prepLayout->addWidget(m_prepView);
    m_content->addWidget(prepHolder);

    m_composerArea = new QWidget(this);
    m_composerArea->setObjectName(QStringLiteral("notesComposerArea"));
    auto *composerLayout = new QVBoxLayout(m_composerArea);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(0);
    composerLayout->addWidget(divider(m_composerArea));
    m_banner = new QWidget(m_composerArea);
    m_banner->setObjectName(QStringLiteral("notesEditingBanner"));
    auto *bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(16, 8, 16, 0);
    bannerLayout->addWidget(label(NoteRenderer::noteText(QStringLiteral("recording.detail.notes.editing")),
                                  ColorToken::accent, appFont(11, QFont::Medium), m_banner));
    bannerLayout->addStretch(1);
    auto *cancel = new QPushButton(NoteRenderer::noteText(QStringLiteral("app.action.cancel")), m_banner);
    cancel->setObjectName(QStringLiteral("notesCancelEditing"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, &NotesTabView::cancelEditing);
    bannerLayout->addWidget(cancel);
    m_banner->hide();
    composerLayout->addWidget(m_banner);
    auto *inputHolder = new QWidget(m_composerArea);
    auto *inputLayout = new QVBoxLayout(inputHolder);
    inputLayout->setContentsMargins(16, 16, 16, 16);
    m_composer = new MarkdownNoteInput(inputHolder);
    // Keeps m_newNoteText in step with what is typed. submit reads that member and never asks the
    // widget for its text.
    m_composer->onTextChange = [this](const QString &text) { m_newNoteText = text; };
    m_composer->onSend = [this] { submit(); };
    inputLayout->addWidget(m_composer);
    composerLayout->addWidget(inputHolder);
    // Added to the outer column, below the row, so the composer spans the full width of the tab
    // and lies under the rail as well.
    outer->addWidget(m_composerArea);
    // The area's resize, show and hide events reach eventFilter, which turns them into
    // composerHeightChanged.
    m_composerArea->installEventFilter(this);

    if (m_recording) {
        connect(m_recording, &MurvaneModelsUI::Recording::calendarChanged, this, [this] {
            const std::optional<QString> occurrence = m_recording->calendarOccurrenceIdentifier();
            // When the recording moves to another occurrence, the selection falls back to the own
            // notes only if the new event has no prep note; otherwise the chosen segment stays.
            // The id is stored first, so a repeated signal for the same occurrence leaves the
            // selection alone. sync runs in either case, because the calendar may have changed in
            // other ways.
            if (occurrence != m_occurrenceId) {
                m_occurrenceId = occurrence;
                if (!prepNotes())
                    m_segment = Segment::mine;
            }
            sync();
        });
        connect(m_recording, &MurvaneModelsUI::Recording::analysisChanged, this, [this] {
            // The analysis may be a new object, whose notesChanged is not connected yet, or the
            // same one again. UniqueConnection keeps the second case from rebuilding the rows
            // twice per change; it works only with a member function as the slot, so rebuildRows
            // cannot be wrapped in a lambda here.
            if (MurvaneModelsUI::Analysis *analysis = m_recording->analysis())
                connect(analysis, &MurvaneModelsUI::Analysis::notesChanged, this, &NotesTabView::rebuildRows,
                        Qt::UniqueConnection);
            rebuildRows();
        });
        if (MurvaneModelsUI::Analysis *analysis = m_recording->analysis())
            connect(analysis, &MurvaneModelsUI::Analysis::notesChanged, this, &NotesTabView::rebuildRows,
                    Qt::UniqueConnection);
        // Remembers the starting occurrence, so that the first calendarChanged is compared with a
        // real value.
        m_occurrenceId = m_recording->calendarOccurrenceIdentifier();
    }
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, [this] {
        // A new text size moves the threshold while the width stays. At 680 px the rail fits with
        // small text (674) but not with medium (688).
        applyFit(m_width >= railThreshold(FontStore::shared().textSize()));
    });
    // The note texts hold the colours of the look they were filled in: a change of theme fills
    // the rows again (the segment buttons are styled again with them).
    onThemeChange(this, [this] { rebuildRows(); });
    rebuildRows();
}

int NotesTabView::railThreshold(TextSize size)
{
    return railSize(size).threshold;
}

// The prep note to show, or nothing. A note still waiting in the outbox wins over the stored one,
// as it is the newer text. A waiting empty note means the note was cleared: the answer is then
// nothing, not the stored text, which would bring the cleared note back on screen.
std::optional<QString> NotesTabView::prepNotes() const
{
    if (!m_recording || !m_recording->calendar() || !m_recording->calendar()->eventId)
        return std::nullopt;
    const QString eventId = *m_recording->calendar()->eventId;
    if (const std::optional<QString> pending = PrepNoteOutbox::pendingNote(eventId)) {
        if (pending->isEmpty())
            return std::nullopt;
        return pending;
    }
    return m_options.storedPrepNote(eventId);
}

// Rebuilds the list from scratch out of the analysis' current notes; no row is updated in place.
// Without a recording or an analysis the list is empty, which shows the empty state and also ends
// a running edit.
void NotesTabView::rebuildRows()
{
    clearLayoutLater(m_rows);
    QList<Block> notes;
    if (m_recording && m_recording->analysis())
        notes = m_recording->analysis()->notes();
    // The note under edit is gone (deleted here or elsewhere): the edit ends with it.
    if (m_editingBlockId && std::none_of(notes.begin(), notes.end(), [&](const Block &block) {
            return block.id == *m_editingBlockId;
        })) {
        // This runs sync in the middle of the rebuild. sync touches neither m_rows nor
        // m_mineStack, so the half-built list is not disturbed, and the sync at the end runs with
        // the finished state. The text in the composer is dropped with the edit.
        cancelEditing();
    }
    QWidget *holder = m_notesScroll->widget();
    for (qsizetype position = 0; position < notes.size(); ++position) {
        // Walks the list backwards, so the last note stands at the top. With three notes, position
        // 0 reads index 2 and position 2 reads index 0.
        const Block &block = notes.at(notes.size() - 1 - position);
        if (const auto *note = std::get_if<NoteContent>(&block.content.value)) {
            auto *entry = new QWidget(holder);
            entry->setObjectName(QStringLiteral("noteRow"));
            entry->setProperty("blockId", block.id);
            auto *line = new QHBoxLayout(entry);
            line->setContentsMargins(24, 12, 24, 12);
            line->setSpacing(8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(4);
            // The time is converted to the local zone and written in the locale's short form,
            // without the date. A note with no time gets no label, so its text moves up.
            if (note->value.time) {
                QLabel *time = label(QLocale().toString(note->value.time->toLocalTime().time(), QLocale::ShortFormat),
                                     ColorToken::textTertiary, appFont(11, QFont::Medium), entry);
                time->setObjectName(QStringLiteral("noteRowTime"));
                texts->addWidget(time);
            }
            auto *text = new InteractiveNoteTextView(note->value.text, entry);
            texts->addWidget(text);
            line->addLayout(texts, 1);
            QPushButton *edit = symbolButton(QStringLiteral("pencil"),
                                             NoteRenderer::noteText(QStringLiteral("recording.detail.notes.edit")), entry);
            edit->setObjectName(QStringLiteral("noteRowEdit"));
            QPushButton *remove = symbolButton(
                    QStringLiteral("trash"), NoteRenderer::noteText(QStringLiteral("recording.detail.notes.delete")), entry);
            remove->setObjectName(QStringLiteral("noteRowDelete"));
            // The lambdas need their own copy of the id: block refers into the local list, which
            // is gone once this method returns, long before a click.
            const QString id = block.id;
            connect(edit, &QPushButton::clicked, this, [this, id] { this->edit(id); });
            connect(remove, &QPushButton::clicked, this, [this, id] { deleteNote(id); });
            line->addWidget(edit, 0, Qt::AlignTop);
            line->addWidget(remove, 0, Qt::AlignTop);
            m_rows->addWidget(entry);
        }
        // The divider goes between entries and not after the last one: three notes get two. The
        // extra widget gives it the same 24 px side margins as the rows.
        if (position + 1 < notes.size()) {
            auto *inset = new QWidget(holder);
            auto *insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(24, 0, 24, 0);
            insetLayout->addWidget(divider(inset));
            m_rows->addWidget(inset);
        }
    }
    // Takes up the space left over, so that a few short notes stay at the top instead of spreading
    // over the height.
    m_rows->addStretch(1);
    m_mineStack->setCurrentWidget(notes.isEmpty() ? m_empty : static_cast<QWidget *>(m_notesScroll));
    sync();
}

// Brings the widgets in line with the prep note, m_segment, m_railFitsWidth, m_editingBlockId and
// m_sending; to be called after any of them changes. With a prep note, a wide tab shows the rail
// and a narrow one the bar. Without one both are hidden and the own notes show, even if m_segment
// still says prep.
void NotesTabView::sync()
{
    const std::optional<QString> prep = prepNotes();
    const bool showsPrep = prep && m_segment == Segment::prep;
    // The fade time is used up by this call: exchange hands it over and leaves 0. So just the
    // first sync after applyFit has let the rail in animates it, and later ones, say after a click
    // on a segment, do not fade it again.
    Motion::fadeVisible(m_rail, prep && m_railFitsWidth, std::exchange(m_railFade, 0.0), QEasingCurve::OutQuad);
    m_rail->setFixedWidth(railSize(FontStore::shared().textSize()).rail);
    m_bar->setVisible(prep && !m_railFitsWidth);
    if (showsPrep) {
        m_prepView->setMarkdown(*prep);
        m_content->setCurrentIndex(1);
    } else {
        m_content->setCurrentIndex(0);
    }
    // The prep note is read-only here, so the composer goes away with it. Hiding the area also
    // makes eventFilter publish a height of 0.
    m_composerArea->setVisible(!showsPrep);
    m_banner->setVisible(m_editingBlockId.has_value());
    m_composer->setEditing(m_editingBlockId.has_value());
    m_composer->setSending(m_sending);
    updateSegmentButtons();
}

void NotesTabView::updateSegmentButtons()
{
    for (QPushButton *button : m_segmentButtons) {
        const bool selected = Segment(button->property("segment").toInt()) == m_segment;
        const bool inRail = button->property("inRail").toBool();
        QFont font = appFont(inRail ? 12 : 11, selected ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        button->setStyleSheet(segmentStyle(selected, inRail ? ColorToken::surfaceHover : ColorToken::surface));
    }
}

void NotesTabView::selectSegment(Segment segment)
{
    m_segment = segment;
    // Each click on the prep segment is counted, even when it is selected already. Without a
    // recording the event goes out with no recording id.
    if (segment == Segment::prep) {
        AnalyticsTracker::trackEvent(AnalyticsEvent::appChat(analytics::AppChat{
                .meta = {QStringLiteral("Open Prep Notes"), Version(3, 2, 0)},
                .feature = analytics::AppFeature::chat_prep_notes,
                .placement = analytics::Placement::recording,
                .action = analytics::UserAction::open,
                .recordingId = m_recording ? std::optional<QString>(m_recording->id()) : std::nullopt,
                .metadata = m_occurrenceId,
        }));
    }
    sync();
}

void NotesTabView::setComposerText(const QString &text)
{
    // Set directly, so that submit sees the right text whether or not setText reports back through
    // onTextChange.
    m_newNoteText = text;
    m_composer->setText(text);
}

// Sends the composer's text as a new note, or as the new text of the note under edit. The trimmed
// text decides whether there is anything to send and is what gets sent; a text of spaces alone
// does nothing. While one request is under way, further calls return at once.
void NotesTabView::submit()
{
    const QString text = m_newNoteText.trimmed();
    if (text.isEmpty() || m_sending || !m_recording || !m_options.recordingsModel)
        return;
    // Set before the request goes out, so that done can clear it even if the answer comes straight
    // away.
    m_sending = true;
    const std::optional<QString> editing = m_editingBlockId;
    // Kept untrimmed, because done compares it with m_newNoteText, which is untrimmed too. With
    // the trimmed text, a note sent with a trailing space would never match and would stay in the
    // composer.
    const QString submitted = m_newNoteText;
    const QString recordingId = m_recording->id();
    trackNote(editing ? QStringLiteral("Edit Note") : QStringLiteral("Add Note"), analytics::AppFeature::recording_edit,
              analytics::UserAction::submit, recordingId);
    sync();
    // The composer keeps the text until the backend has it: a failure leaves it to send again.
    QPointer<NotesTabView> self(this);
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    // Runs when the answer arrives, by which time the tab or the model may have been destroyed;
    // the QPointers are then null, and the tab's state or the toast is skipped.
    auto done = [self, model, editing, submitted](bool succeeded) {
        if (!self)
            return;
        self->m_sending = false;
        if (succeeded) {
            // Clears only what was sent. If the composer holds another text by now, for instance
            // because another note was opened for editing meanwhile, it is kept, and the check
            // below keeps that other edit open in the same way.
            if (self->m_newNoteText == submitted)
                self->setComposerText(QString());
            if (self->m_editingBlockId == editing)
                self->m_editingBlockId.reset();
        } else if (model) {
            model->toasts().showToast(Recordings::ToastStyle::failure,
                                      NoteRenderer::noteText(QStringLiteral("recording.detail.notes.save_failed")),
                                      std::nullopt);
        }
        self->sync();
    };
    // The result's block is not used, only whether the call succeeded. The rows change through the
    // analysis' notesChanged.
    if (editing) {
        m_options.recordingsModel->updateNote(recordingId, *editing, text,
                                              [done](const Result<Block> &result) { done(bool(result)); });
    } else {
        m_options.recordingsModel->createNote(recordingId, text,
                                              [done](const Result<Block> &result) { done(bool(result)); });
    }
}

// Loads the note's text into the composer, replacing any draft there, and marks the note as under
// edit so that submit updates it instead of creating one. The text comes from the analysis'
// current notes, not from the row. An id that is no longer there, or a block that is not a note,
// changes nothing.
void NotesTabView::edit(const QString &blockId)
{
    if (!m_recording || !m_recording->analysis())
        return;
    for (const Block &block : m_recording->analysis()->notes()) {
        if (block.id != blockId)
            continue;
        if (const auto *note = std::get_if<NoteContent>(&block.content.value)) {
            m_editingBlockId = blockId;
            setComposerText(note->value.text);
            sync();
        }
        return;
    }
}

// Shared by the Cancel button, deleteNote and rebuildRows. It empties the composer as well, since
// the text there belongs to the edit; a request already sent is not stopped.
void NotesTabView::cancelEditing()
{
    m_editingBlockId.reset();
    setComposerText(QString());
    sync();
}

void NotesTabView::deleteNote(const QString &blockId)
{
    if (!m_recording || !m_options.recordingsModel)
        return;
    trackNote(QStringLiteral("Delete Note"), analytics::AppFeature::recording_delete, analytics::UserAction::delete_,
              m_recording->id());
    // Ended before the delete request, so the composer no longer offers to save a note that is
    // about to go. With no edit running the optional is empty and equals no id.
    if (m_editingBlockId == blockId)
        cancelEditing();
    m_options.recordingsModel->deleteNote(m_recording->id(), blockId);
}

// The one place that changes m_railFitsWidth. An unchanged answer returns early, so repeated
// resizes on the same side of the threshold neither run sync nor start the fade again.
void NotesTabView::applyFit(bool fits)
{
    if (fits == m_railFitsWidth)
        return;
    m_railFitsWidth = fits;
    // A rail that comes fades in, ease-out over 0.25 s; one that goes leaves at once.
    m_railFade = fits ? railRevealDuration : 0.0;
    sync();
}

// Decides about the rail from the tab's width. The first width counts at once, later widening only
// after the delay, and narrowing at once. With medium text (threshold 688), going from 600 to 700
// starts the wait; dropping to 680 before it ends cancels it, and the rail never appears.
void NotesTabView::widthChanged(int width)
{
    m_width = width;
    const int threshold = railThreshold(FontStore::shared().textSize());
    if (!m_widthKnown) {
        m_widthKnown = true;
        applyFit(width >= threshold);
        return;
    }
    if (width >= threshold) {
        // Further resizes while wide do not restart the wait, so it runs from the moment the
        // threshold was crossed.
        if (m_railFitsWidth || m_revealWork)
            return;
        // The rail comes once the width has stayed wide enough for a moment.
        m_revealWork = Scheduler::shared().schedule(
                kRevealDelay,
                [this] {
                    // Cleared first, as the job has run: a handle left here would make the check
                    // above refuse any later reveal.
                    m_revealWork.reset();
                    // Checked again because a change of text size during the wait can raise the
                    // threshold or bring the rail in already, and it does not cancel this job.
                    if (m_width >= railThreshold(FontStore::shared().textSize()) && !m_railFitsWidth)
                        applyFit(true);
                },
                this);
        return;
    }
    if (m_revealWork) {
        Scheduler::shared().cancel(*m_revealWork);
        m_revealWork.reset();
    }
    applyFit(false);
}

void NotesTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sizes given before the tab is first shown are passed over, or a provisional one would count
    // as the first width and the real one would then have to wait for the delay. showEvent
    // supplies the first width instead.
    if (isVisible() || m_widthKnown)
        widthChanged(width());
}

void NotesTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_widthKnown)
        widthChanged(width());
}

// The height the composer takes up on screen: 0 when it is hidden, and also when the tab around it
// is not visible.
double NotesTabView::composerHeight() const
{
    return m_composerArea->isVisible() ? m_composerArea->height() : 0;
}

bool NotesTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_composerArea
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Hide counts as 0 without looking at the widget. The value is compared with the last one
        // published, so a show at an unchanged height after a resize sends no second signal.
        const double height = event->type() == QEvent::Hide ? 0 : composerHeight();
        if (height != m_publishedComposerHeight) {
            m_publishedComposerHeight = height;
            Q_EMIT composerHeightChanged(height);
        }
    }
    // The event is only observed; it goes on to the base class, so the area still handles it
    // itself.
    return QWidget::eventFilter(watched, event);
}

// Leaves storedPrepNote unset, so the tab uses the constructor's lookup in the calendar service.
QWidget *makeNotesTab(MurvaneModelsUI::Recording *recording, Recordings::Model *recordingsModel, QWidget *parent)
{
    return new NotesTabView({.recording = recording, .recordingsModel = recordingsModel}, parent);
}

} // namespace murvane
