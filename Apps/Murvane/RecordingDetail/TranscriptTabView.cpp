/*
 * Shows a recording's transcript as a list of painted rows under a title, an invitee card and a
 * speaker strip, and turns clicks into playback, speaker edits and reanalysis requests. Data comes
 * in through rederive(), which builds a Derived from the analysis; a new one replaces the rows,
 * and refreshState() then sets the banner, page, buttons and card. Rows hold an index into a state
 * object shared with the tab, so the playing highlight moves without new rows. Edits go out to the
 * recordings model, and signals of the recording and its analysis lead back to rederive(). The
 * constructor ends with the first rederive(), because most other methods read m_derived without a
 * null check.
 */
#include "Murvane/RecordingDetail/TranscriptTabView.h"

#include "Murvane/Notes/ScrollLiveState.h"

#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/DetailTabTexts.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QComboBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::RecordingDetail {

using namespace TranscriptTabModel;

// What every row reads at paint time: the derived transcript, the playing entry and the tab.
struct TranscriptRowsState
{
    // Replaced as a whole by rebuildRows() and not edited in place. Row items keep an index into
    // its entries, so a new Derived needs new items.
    std::shared_ptr<const Derived> derived;
    // Copy of the tab's own playing id, written by updatePlayingEntry(). While it is unset no row
    // is highlighted.
    std::optional<QString> playingEntryId;
    // Rows share ownership of this state and can outlive the tab, so a row checks this pointer
    // before it passes a click on.
    QPointer<TranscriptTabView> tab;
    // Measured heights by entry id: (width, height, text) so a changed text measures again.
    struct Measure
    {
        // -1 equals no real row width, so a freshly inserted entry misses the cache and is
        // measured on first use.
        int width = -1;
        int height = 0;
        QString text;
    };
    // Belongs to the shared state and not to the items, so measurements survive rebuildRows().
    // There is one per entry id: a new width overwrites the old measurement.
    QHash<QString, Measure> heights;
};

namespace TranscriptTabViewFile {

// The name and the text start at x = 40 + 12 = 52. nameRect(), heightFor() and paintEvent() share
// these constants; if one of them used other numbers, the measured height would no longer fit what
// is drawn.
constexpr int kTimeColumn = 40;
constexpr int kGap = 12;
constexpr int kPadV = 10;
// A row with a speaker is 18 + 2 = 20 taller than one without. The 2 is written out in both
// heightFor() and paintEvent(), so change them together.
constexpr int kNameHeight = 18;

// Fixed-width digits keep the time column even from row to row.
QFont timeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

QFont textFont()
{
    return appFont(13, QFont::Normal);
}

QFont nameFont()
{
    return appFont(12, QFont::DemiBold);
}

// Lays the text out in `width` with 4 pt between lines; draws it when a painter is given.
int layoutText(const QString &text, int width, QPainter *painter, QPointF origin)
{
    // Measuring and painting both run through this routine, so a row's height and its drawn text
    // come from the same font and the same line breaks.
    QTextLayout layout(text, textFont());
    QTextOption option;
    // A word wider than the column is broken inside the word and does not run past the right edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        // An invalid line means that the text is used up; it is the way out of the loop.
        if (!line.isValid())
            break;
        // A row narrower than the 52 in front of the text would give a negative width: 40 - 52 =
        // -12 becomes 1.
        line.setLineWidth(std::max(1, width));
        // The gap goes between lines and not above the first, so three lines of 16 take 16 * 3 + 4
        // * 2 = 56.
        if (lines > 0)
            y += 4;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    // Drawing needs a finished layout, so this comes before draw().
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    // Rounded up so that the last line is not cut: 47.2 gives 48.
    return int(std::ceil(y));
}

// One utterance as the list sees it. The item copies no text: it looks its entry up in the shared
// state on each call, so its index must belong to the Derived held there. rebuildRows() replaces
// the two in the same call.
class TranscriptRowItem final : public ListItem
{
public:
    TranscriptRowItem(int index, std::shared_ptr<TranscriptRowsState> state)
        : m_index(index)
        , m_state(std::move(state))
    {
    }
    // The entry's id also keys the height cache, the playing highlight and the scroll lookups in
    // tapStrip() and updatePlayingEntry().
    QString id() const override { return entry().id; }
    ListItemViewType viewType() const override;
    const Entry &entry() const { return m_state->derived->entries.at(m_index); }
    const std::shared_ptr<TranscriptRowsState> &state() const { return m_state; }

private:
    int m_index;
    std::shared_ptr<TranscriptRowsState> m_state;
};

// Draws one utterance without child widgets: time on the left, speaker name and text on the right.
// nameRect() serves both the painting and the hit test, so the clickable area matches the drawn
// name.
class TranscriptRowView final : public QWidget
{
public:
    explicit TranscriptRowView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("transcriptRow"));
        setCursor(Qt::PointingHandCursor);
        // Painted: a screen reader reads the utterance as an item of the transcript's list.
        NSAccessibility::setAccessibilityRole(this, QAccessible::ListItem);
    }
    // The spoken name is worked out here and not at paint time, so changed words reach a screen
    // reader through another bind(), while the painted parts are read afresh on each paint.
    void bind(std::shared_ptr<TranscriptRowItem> item)
    {
        m_item = std::move(item);
        setAccessibleName(spokenText());
        update();
    }
    const std::shared_ptr<TranscriptRowItem> &item() const { return m_item; }

    // Empty for an unbound row or an entry without a speaker. An empty rectangle contains no
    // point, so a click on such a row falls through to playback.
    QRect nameRect() const
    {
        if (!m_item || !m_item->entry().content.speakerId)
            return {};
        const QString label = nameText();
        // Two pixels of slack, so that the last glyph is not clipped. A name 60 wide gives the
        // rectangle (52, 10, 62, 18).
        const int w = QFontMetrics(nameFont()).horizontalAdvance(label) + 2;
        return QRect(kTimeColumn + kGap, kPadV, w, kNameHeight);
    }

    // Static, because the list asks for heights through the controller, which has the item but may
    // have no view yet. A width of 400 leaves 400 - 52 = 348 for text; if that wraps to a height
    // of 36, a row with a speaker is 20 + 36 + 20 = 76 high.
    static int heightFor(const TranscriptRowItem &item, int width)
    {
        // The lookup inserts an empty measurement for a new id. The reference stays valid until
        // the end, since nothing below adds to the hash.
        auto &measure = item.state()->heights[item.id()];
        const Entry &entry = item.entry();
        if (measure.width == width && measure.text == entry.content.text)
            return measure.height;
        const int textWidth = width - kTimeColumn - kGap;
        int height = kPadV * 2 + layoutText(entry.content.text, textWidth, nullptr, {});
        // Must equal the step that paintEvent() takes past the name, or the text would be cut off
        // or leave a gap.
        if (entry.content.speakerId)
            height += kNameHeight + 2;
        measure = {width, height, entry.content.text};
        return height;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_item)
            return;
        QPainter painter(this);
        const Entry &entry = m_item->entry();
        // Read from the shared state at paint time. That is why updatePlayingEntry() needs no
        // rebuild and just asks the affected rows to draw again.
        const bool playing = m_item->state()->playingEntryId && *m_item->state()->playingEntryId == entry.id;
        // The 6 % tint goes down first so that the hairline and the texts lie on top of it.
        if (playing)
            painter.fillRect(rect(), paletteColor(ColorToken::accent, 0.06));
        // The separator takes the last pixel line of the row, inside its bottom padding.
        painter.fillRect(QRect(0, height() - 1, width(), 1), paletteColor(ColorToken::borderSubtle));
        painter.setFont(timeFont());
        // The faded text colour as far as it still reads on the page.
        painter.setPen(readableOnPage(paletteColor(ColorToken::text, 0.28)));
        painter.drawText(QRect(0, kPadV + 2, kTimeColumn, 16), Qt::AlignLeft | Qt::AlignTop,
                         timeLabel(entry.content.startTime));
        int y = kPadV;
        // Without a speaker the text moves up to the top padding, level with the time.
        if (entry.content.speakerId) {
            painter.setFont(nameFont());
            painter.setPen(nameColor());
            painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, nameText());
            y += kNameHeight + 2;
        }
        painter.setPen(paletteColor(ColorToken::textMuted));
        // Same text width as in heightFor(), so the wrapping matches the height that the list
        // reserved.
        layoutText(entry.content.text, width() - kTimeColumn - kGap, &painter, QPointF(kTimeColumn + kGap, y));
    }

    // A left press on the name opens the speaker menu; elsewhere on the row it plays from that
    // utterance. Other buttons and unbound rows do nothing.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_item)
            return;
        // A copy of the guarded pointer: it reads null once the tab is gone.
        auto tab = m_item->state()->tab;
        if (!tab)
            return;
        // Copied before calling out, so that the id does not depend on the entry it came from.
        const QString id = m_item->entry().id;
        if (nameRect().contains(event->position().toPoint())) {
            QMenu *menu = tab->makeSpeakerMenu(id, this);
            // Null when the tab no longer knows the entry or the entry has no speaker.
            if (menu) {
                // popup() returns at once, so the menu cannot be deleted here; it deletes itself
                // when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(mapToGlobal(nameRect().bottomLeft()));
            }
            return;
        }
        tab->clickEntry(id);
    }

private:
    // The speaker, the time and the words, as a screen reader says them: "Dana, 01:02: Let's start."
    QString spokenText() const
    {
        if (!m_item)
            return {};
        const Entry &entry = m_item->entry();
        const QString time = timeLabel(entry.content.startTime) + QStringLiteral(": ") + entry.content.text;
        // Without a speaker the name and its comma drop out: "01:02: Let's start."
        return entry.content.speakerId ? nameText() + QStringLiteral(", ") + time : time;
    }
    // The entry must have a speaker id, because the optional is read unchecked; the callers test
    // it first. An id missing from the names is shown as it is.
    QString nameText() const
    {
        const QString &speakerId = *m_item->entry().content.speakerId;
        return m_item->state()->derived->names.value(speakerId, speakerId);
    }
    // Has the same precondition as nameText(). A speaker id that is not among the known speakers
    // gets the muted text colour.
    QColor nameColor() const
    {
        const QString &speakerId = *m_item->entry().content.speakerId;
        // The speaker's colour, made darker in the light look or lighter in the dark one where it
        // would not read on the page.
        if (const auto speaker = m_item->state()->derived->speakers.value(speakerId))
            return readableOnPage(speaker->color());
        return paletteColor(ColorToken::textMuted);
    }

    std::shared_ptr<TranscriptRowItem> m_item;
};

// Connects the list to a row: it measures through the item and creates and binds the painted view.
class TranscriptRowController final : public TypedListItemViewController<TranscriptRowItem>
{
public:
    // The list is told not to keep the height, because heightFor() has its own cache by entry id,
    // which also notices a changed text.
    ListItemViewHeight height(qreal width, const QVariant &) override
    {
        const auto &item = representedListItem();
        if (!item)
            return ListItemViewHeight::uncached(0);
        // The fraction is dropped, so widths of 348.2 and 348.7 share one measurement.
        return ListItemViewHeight::uncached(TranscriptRowView::heightFor(*item, int(width)));
    }

protected:
    void loadView() override { setView(new TranscriptRowView); }
    void update(const TranscriptRowItem &) override
    {
        static_cast<TranscriptRowView *>(view())->bind(representedListItem());
    }
    // Old and new items read the same shared state, so comparing them would compare the new data
    // with itself and hide a changed name, colour or text. Binding again is therefore
    // unconditional.
    bool shouldUpdate(const std::shared_ptr<TranscriptRowItem> &, const std::shared_ptr<TranscriptRowItem> &) override
    {
        return true;
    }
};

// Defined outside the class because it needs the complete controller type, which in turn is built
// on the item type.
ListItemViewType TranscriptRowItem::viewType() const
{
    return ListItemViewType::of<TranscriptRowController>();
}

// The whole transcript is one section. It holds a fixed list of items; changed data comes as a new
// section from rebuildRows().
class RowsSection final : public ListSection
{
public:
    explicit RowsSection(QList<ListItemPtr> items)
        : m_items(std::move(items))
    {
    }
    // The id is the same for each rebuild, so the list gets the same section with other items.
    QString id() const override { return QStringLiteral("transcript"); }
    QList<ListItemPtr> items() const override { return m_items; }

private:
    QList<ListItemPtr> m_items;
};

// Wraps a ready-made widget for the popover, which takes a view controller as its content. The
// plain pointer must stay valid until loadView() passes the widget on.
class WidgetController final : public ViewController
{
public:
    explicit WidgetController(QWidget *content)
        : m_content(content)
    {
    }

protected:
    void loadView() override { setView(m_content); }

private:
    QWidget *m_content;
};

class EngineIndicator final : public QWidget
{
public:
    explicit EngineIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
    }
    // A plain field that does not repaint by itself: whoever sets it must call update(), as
    // refreshState() does.
    QString symbol;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Symbols::draw(painter, symbol, rect(), paletteColor(ColorToken::textTertiary));
    }
};

// A rounded box: the invitee card (surfaceSecondary, radius 8) or the reanalyse warning.
class CardFrame final : public QWidget
{
public:
    // The fill is a function so that the colour is asked for at each paint and can follow a change
    // of look. Without one the card uses surfaceSecondary.
    explicit CardFrame(QWidget *parent, double radius = 8, std::function<QColor()> fill = {})
        : QWidget(parent)
        , m_radius(radius)
        , m_fill(std::move(fill))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, m_fill ? m_fill() : paletteColor(ColorToken::surfaceSecondary));
    }

private:
    double m_radius;
    std::function<QColor()> m_fill;
};

// A round button drawn with its own shadow. placeOverlays() decides when it shows and where it
// sits.
class ScrollTopButton final : public QAbstractButton
{
public:
    explicit ScrollTopButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The disc is smaller than the 40 by 40 widget: 2 are free at the sides, 1 above and 3
        // below, which is where the lowered shadow falls. A larger disc would cut the shadow off.
        const QRectF circle(2, 1, 36, 36);
        QPainterPath disc;
        disc.addEllipse(circle);
        // Black at 15 %, blurred over 4 points, 2 down.
        CardShadow::paintBlurred(painter, disc, QColor(0, 0, 0, qRound(0.15 * 255)), 4, QPointF(0, 2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surfaceHover));
        painter.drawEllipse(circle);
        // Insets of 11 leave 36 - 22 = 14 for the arrow, centred in the disc.
        Symbols::draw(painter, QStringLiteral("arrow.up"), circle.adjusted(11, 11, -11, -11), paletteColor(ColorToken::text));
    }
};

// Called once for the empty page and once for the list header. The new label and indicator are
// appended to the caller's lists, so the tab can update both copies in one loop.
QWidget *headerRowWidget(QWidget *parent, QList<TokenLabel *> &counts, QList<QWidget *> &engines)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.transcript.title")), ColorToken::text,
                                     appFont(12, QFont::DemiBold), row));
    auto *engine = new EngineIndicator(row);
    engine->setObjectName(QStringLiteral("engineIndicator"));
    layout->addWidget(engine);
    // refreshState() casts the widgets in this list to EngineIndicator without a check, so no
    // other type may be added.
    engines.append(engine);
    auto *count = new TokenLabel({}, ColorToken::textTertiary, appFont(11, QFont::Normal), row);
    count->setObjectName(QStringLiteral("speakersCount"));
    layout->addWidget(count);
    counts.append(count);
    layout->addStretch(1);
    row->setFixedHeight(26);
    return row;
}

// Strips spaces and tabs at both ends and nothing else: "  Dana\t" gives "Dana", while a line
// break stays. Text made up of blanks gives an empty string, which is how the name alert decides
// whether it can be confirmed.
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    // Stops at start, so a text of blanks ends with both positions equal and a length of 0.
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace TranscriptTabViewFile

// ---- Strip ----------------------------------------------------------------------------------------

SpeakerTimelineStrip::SpeakerTimelineStrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("speakerStrip"));
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    // Painted: a picture of who spoke when to a screen reader, whose user moves through the
    // utterances themselves.
    setAccessibleName(tabText(QStringLiteral("recording.detail.transcript.speaker_strip")));
    NSAccessibility::setAccessibilityRole(this, QAccessible::Graphic);
}

// Replaces runs and speakers together, since a run's colour is looked up by its speaker id when
// painting.
void SpeakerTimelineStrip::setRuns(QList<SpeakerRun> runs, Speakers speakers)
{
    m_runs = std::move(runs);
    m_speakers = std::move(speakers);
    update();
}

// Worked out from the current width on each call. Painting and hit testing use the same result, so
// a tap finds the segment that is drawn there, also after a resize.
QList<StripSegment> SpeakerTimelineStrip::segments() const
{
    return stripSegments(m_runs, width());
}

void SpeakerTimelineStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    // The clip rounds the outer corners of the strip as a whole; the segments have their own
    // smaller rounding.
    painter.setClipPath(clip);
    for (const StripSegment &segment : segments()) {
        // A segment that starts at or beyond the right edge would not be seen, so it is skipped.
        if (segment.x >= width())
            continue;
        QColor color;
        // A run without a speaker id and a run with an unknown one both end up null and take the
        // neutral colour below.
        const SpeakerPtr speaker = segment.run.speakerId ? m_speakers.value(*segment.run.speakerId) : nullptr;
        if (speaker) {
            color = speaker->color();
            color.setAlphaF(0.4f);
        } else {
            // The muted colour at half strength, then at the same 40 % as the speakers: 0.5 * 0.4
            // = 0.2.
            color = paletteColor(ColorToken::textMuted, 0.5 * 0.4);
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(segment.x, 0, segment.width, height()), 2, 2);
        painter.fillPath(path, color);
    }
}

void SpeakerTimelineStrip::mousePressEvent(QMouseEvent *event)
{
    const QList<StripSegment> all = segments();
    // A tap that hits no segment gives no index and does nothing; the same holds while no handler
    // is set.
    if (const auto index = segmentAt(all, event->position().x()); index && onTap)
        onTap(all[*index].run);
}

namespace TranscriptTabViewFile {

// The form's hairline between its parts, half as strong as a border.
class FormDivider final : public QWidget
{
public:
    explicit FormDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), paletteColor(ColorToken::border, 0.5)); }
};

} // namespace TranscriptTabViewFile

// ---- Reanalyse form --------------------------------------------------------------------------------

ReanalyseTranscriptForm::ReanalyseTranscriptForm(std::function<void(const Choice &)> submit, QWidget *parent)
    : QWidget(parent)
    , m_onSubmit(std::move(submit))
{
    // The rows below store the value of each choice as item data next to its text. submit() reads
    // that data, so the texts can be translated or reordered freely.
    setObjectName(QStringLiteral("reanalyseTranscriptForm"));
    setFixedWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *heading = new QVBoxLayout;
    heading->setContentsMargins(16, 16, 16, 12);
    heading->setSpacing(4);
    heading->addWidget(new TokenLabel(tabText(QStringLiteral("recording.reanalyse_transcription.title")),
                                      ColorToken::text, appFont(13, QFont::DemiBold), this));
    auto *subtitle = new TokenLabel(tabText(QStringLiteral("recording.reanalyse_transcription.subtitle")),
                                    ColorToken::textMuted, appFont(11, QFont::Normal), this);
    subtitle->setWordWrap(true);
    heading->addWidget(subtitle);
    layout->addLayout(heading);
    layout->addWidget(new TranscriptTabViewFile::FormDivider(this));
    // The warning: its symbol beside the text, in an orange-tinted box.
    // Orange at 8 %.
    auto *warning = new TranscriptTabViewFile::CardFrame(this, 6, [] { return QColor(255, 149, 0, 20); });
    warning->setObjectName(QStringLiteral("reanalyseWarning"));
    auto *warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(8, 8, 8, 8);
    warningLayout->setSpacing(6);
    // The symbol sits 2 pt lower than the text's top, level with its first line.
    auto *warningColumn = new QVBoxLayout;
    warningColumn->setContentsMargins(0, 2, 0, 0);
    warningColumn->addWidget(new WarningGlyph(warning));
    warningColumn->addStretch(1);
    warningLayout->addLayout(warningColumn);
    auto *warningText = new TokenLabel(tabText(QStringLiteral("recording.reanalyse_transcription.warning")),
                                       ColorToken::textMuted, appFont(10, QFont::Normal), warning);
    warningText->setWordWrap(true);
    warningLayout->addWidget(warningText, 1);
    auto *warningRow = new QHBoxLayout;
    warningRow->setContentsMargins(16, 12, 16, 0);
    warningRow->addWidget(warning);
    layout->addLayout(warningRow);
    layout->addSpacing(8);
    // Builds one row of symbol, title and box and returns the box, which the caller then fills.
    // The 2 after the row is the space to the next one.
    auto addRow = [this, layout](const QString &symbol, const QString &titleKey) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(8);
        auto *glyph = new SymbolCircle(symbol, 16, 12, ColorToken::bg, 0, ColorToken::textMuted, this);
        glyph->setObjectName(QStringLiteral("reanalyseRowSymbol"));
        row->addWidget(glyph);
        row->addWidget(new TokenLabel(tabText(titleKey), ColorToken::text, appFont(12, QFont::Normal), this));
        row->addStretch(1);
        auto *box = new QComboBox(this);
        row->addWidget(box);
        layout->addLayout(row);
        layout->addSpacing(2);
        return box;
    };
    m_language = addRow(QStringLiteral("globe"), QStringLiteral("recording.reanalyse.language"));
    m_language->setObjectName(QStringLiteral("reanalyseLanguage"));
    // An empty string stands for automatic detection; submit() then leaves the language unset.
    m_language->addItem(tabText(QStringLiteral("recording.reanalyse.auto_detect")), QString());
    for (ApiLang lang : pickerOptionsExcludingUnknown())
        m_language->addItem(emoji(lang) + QLatin1Char(' ') + title(lang), code(lang));
    m_reason = addRow(QStringLiteral("bubble.left"), QStringLiteral("recording.reanalyse_transcription.reason"));
    m_reason->setObjectName(QStringLiteral("reanalyseReason"));
    // An invalid QVariant means no reason. A number would not do, because an enum value may itself
    // be 0.
    m_reason->addItem(tabText(QStringLiteral("recording.reanalyse_transcription.reason.none")), QVariant());
    // Stored as int and cast back to the same enum in submit().
    for (auto reason : {Authorized::ReanalysisReason::wrong_language, Authorized::ReanalysisReason::poor_quality,
                        Authorized::ReanalysisReason::speaker_errors, Authorized::ReanalysisReason::other})
        m_reason->addItem(Authorized::emoji(reason) + QLatin1Char(' ') + Authorized::displayName(reason), int(reason));
    m_speakers = addRow(QStringLiteral("person.2.fill"), QStringLiteral("recording.reanalyse_transcription.speakers"));
    m_speakers->setObjectName(QStringLiteral("reanalyseSpeakers"));
    // Invalid data again means that no number was chosen.
    m_speakers->addItem(tabText(QStringLiteral("recording.reanalyse_transcription.speakers.auto")), QVariant());
    // Offers exact counts from 2 to 10, both included, so nine entries follow the automatic one.
    for (int count = 2; count <= 10; ++count)
        m_speakers->addItem(tabCountText(QStringLiteral("recording.reanalyse_transcription.speakers.exact"), count), count);
    layout->addSpacing(6);
    layout->addWidget(new TranscriptTabViewFile::FormDivider(this));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->addStretch(1);
    m_submit = new ChipButton({}, tabText(QStringLiteral("recording.reanalyse_transcription.submit")),
                              {.foreground = ColorToken::text,
                               .outline = ColorToken::borderSubtle,
                               .fill = ColorToken::surface,
                               .radius = 14,
                               .fontSize = 13,
                               .height = 30},
                              this);
    m_submit->setObjectName(QStringLiteral("reanalyseSubmit"));
    connect(m_submit, &QAbstractButton::clicked, this, &ReanalyseTranscriptForm::submit);
    footer->addWidget(m_submit);
    layout->addLayout(footer);
}

void ReanalyseTranscriptForm::submit()
{
    // Nothing in this class resets the flag, so a form submits once; another attempt needs a new
    // form.
    if (m_isSubmitting)
        return;
    m_isSubmitting = true;
    m_submit->setContent({}, m_submit->text(), true);
    m_submit->setEnabled(false);
    // Fields left untouched stay unset in the Choice. With all three boxes on their first entry it
    // goes out empty.
    Choice choice;
    const QString code = m_language->currentData().toString();
    if (!code.isEmpty())
        choice.language = apiLangFromRawString(code);
    // Tests for validity and not for a non-zero number, so a reason with the value 0 still counts.
    if (m_reason->currentData().isValid())
        choice.reason = Authorized::ReanalysisReason(m_reason->currentData().toInt());
    if (m_speakers->currentData().isValid())
        choice.expectedSpeakers = m_speakers->currentData().toInt();
    // Keep this last: the handler from openReanalyse() closes the popover that holds this form, so
    // members should not be used afterwards.
    if (m_onSubmit)
        m_onSubmit(choice);
}

// ---- Name alert -------------------------------------------------------------------------------------

SpeakerNameAlert::SpeakerNameAlert(const QString &title, const QString &confirmTitle, const QString &initialName,
                                   std::function<void(const QString &)> confirm, QWidget *parent)
    : QWidget(parent)
    , m_onConfirm(std::move(confirm))
{
    // An overlay inside the tab and not a window: the widget covers its parent and darkens it, and
    // the card is centred by the stretches above and below it.
    setObjectName(QStringLiteral("speakerNameAlert"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("alertCard"));
    card->setFixedWidth(280);
    // Without this the palette colour would not be painted and the dark backdrop would show
    // through the card.
    card->setAutoFillBackground(true);
    QPalette cardPalette = card->palette();
    cardPalette.setColor(QPalette::Window, paletteColor(ColorToken::surface));
    card->setPalette(cardPalette);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new TokenLabel(title, ColorToken::text, appFont(13, QFont::DemiBold), card));
    m_field = new QLineEdit(card);
    m_field->setObjectName(QStringLiteral("speakerNameField"));
    m_field->setPlaceholderText(tabText(QStringLiteral("recording.detail.transcript.speaker_name")));
    // Set before the textChanged connection exists, so the first check has to be made by hand at
    // the end of the constructor.
    m_field->setText(initialName);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tabText(QStringLiteral("app.action.cancel")), card);
    m_cancel->setObjectName(QStringLiteral("alertCancel"));
    m_confirm = new QPushButton(confirmTitle, card);
    m_confirm->setObjectName(QStringLiteral("alertConfirm"));
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Keeps the confirm button disabled while the name is empty or made up of spaces and tabs.
    const auto validate = [this] {
        m_confirm->setEnabled(!TranscriptTabViewFile::trimmedSpacesAndTabs(m_field->text()).isEmpty());
    };
    connect(m_field, &QLineEdit::textChanged, this, validate);
    // The return key confirms under the same condition as the button: with a blank name it does
    // nothing.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_confirm->isEnabled())
            finish(true);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(true); });
    // Sets the button's first state. With an empty initial name it starts disabled, with a
    // prefilled one enabled.
    validate();
}

// The single way out for both buttons, the return key and Escape. The order matters: first the
// handler with the typed text, then closed(), then the deletion.
void SpeakerNameAlert::finish(bool confirmed)
{
    // The widget lives on until deleteLater() takes effect, so a second click or key press could
    // arrive; it must not confirm twice.
    if (m_finished)
        return;
    m_finished = true;
    hide();
    // The text is passed on as typed; trimming is left to the handler.
    if (confirmed && m_onConfirm)
        m_onConfirm(m_field->text());
    // Must follow the handler: the tab clears its pending invitee or entry on closed(), and the
    // handler still needs to read it.
    Q_EMIT closed();
    // Deleted later and not at once, because this runs inside a signal from one of the alert's own
    // children.
    deleteLater();
}

void SpeakerNameAlert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at 90 of 255, about 35 %, so the transcript stays faintly visible behind the card.
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void SpeakerNameAlert::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Tab --------------------------------------------------------------------------------------------

TranscriptTabView::TranscriptTabView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
    , m_player(m_options.player)
    , m_rowsState(std::make_shared<TranscriptRowsState>())
{
    using namespace TranscriptTabViewFile;
    setObjectName(QStringLiteral("transcriptTab"));
    // Set before any row exists, since rows reach the tab through this state.
    m_rowsState->tab = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new ReanalysisBanner(this);
    layout->addWidget(m_banner);
    connect(m_banner->retryButton(), &QAbstractButton::clicked, this, [this] { openReanalyse(true); });
    auto *pages = new QWidget(this);
    // Two pages, empty and content; refreshState() picks one by whether there are entries.
    m_pages = new QStackedLayout(pages);
    layout->addWidget(pages, 1);

    // Empty page: the header over the empty caption, which is centred in the space below it.
    m_emptyPage = new QWidget(pages);
    m_emptyPage->setObjectName(QStringLiteral("transcriptEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->setContentsMargins(24, 20, 24, 0);
    emptyLayout->setSpacing(0);
    // Adds to the same lists as the header row of the content page below, so both titles show the
    // same count and engine.
    m_emptyHeaderRow = headerRowWidget(m_emptyPage, m_countLabels, m_engineIndicators);
    emptyLayout->addWidget(m_emptyHeaderRow);
    auto *empty = new QWidget;
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(12);
    auto *circle = new SymbolCircle(QStringLiteral("waveform.slash"), 40, 17, ColorToken::surfaceSecondary, 1,
                                    ColorToken::textTertiary, empty);
    circle->setObjectName(QStringLiteral("transcriptEmptySymbol"));
    emptyColumn->addWidget(circle, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.transcript.empty")),
                                          ColorToken::text, appFont(14, QFont::Medium), empty),
                           0, Qt::AlignHCenter);
    auto *caption = new TokenLabel(tabText(QStringLiteral("recording.detail.transcript.empty.caption")),
                                   ColorToken::textMuted, appFont(12, QFont::Normal), empty);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setMaximumWidth(380);
    // Centred by a row of its own: a wrapped label placed with an alignment gets its one-line
    // height and loses the lines below the first.
    emptyColumn->addLayout(centredRow(caption, true));
    emptyLayout->addWidget(centeredEmptyState(empty, m_emptyPage), 1);
    m_pages->addWidget(m_emptyPage);

    // Content page: the list with the header, the card and the strip above the rows.
    m_contentPage = new QWidget(pages);
    m_contentPage->setObjectName(QStringLiteral("transcriptContent"));
    auto *contentLayout = new QVBoxLayout(m_contentPage);
    contentLayout->setContentsMargins(24, 0, 24, 0);
    m_list = new ListViewController(this);
    m_list->setSelectionMode(ListViewController::SelectionMode::regular);
    m_list->setAllowsEmptySelection(true);
    m_list->setContentInsets(EdgeInsets{0, 0, 24, 0});
    m_listHeader = new QWidget;
    m_listHeader->setObjectName(QStringLiteral("transcriptListHeader"));
    auto *headerLayout = new QVBoxLayout(m_listHeader);
    headerLayout->setContentsMargins(0, 20, 0, 16);
    headerLayout->setSpacing(12);
    m_headerRow = headerRowWidget(m_listHeader, m_countLabels, m_engineIndicators);
    headerLayout->addWidget(m_headerRow);
    m_inviteeCard = new CardFrame(m_listHeader);
    m_inviteeCard->setObjectName(QStringLiteral("inviteeGuessCard"));
    auto *cardLayout = new QHBoxLayout(m_inviteeCard);
    cardLayout->setContentsMargins(12, 8, 12, 8);
    cardLayout->setSpacing(8);
    // Created without a valid colour; updateInviteeCard() sets the guessed speaker's colour before
    // it shows the card.
    auto *dot = new ColorDot(8, QColor(), m_inviteeCard);
    m_inviteeDot = dot;
    cardLayout->addWidget(dot);
    m_inviteeText = new TokenLabel({}, ColorToken::text, appFont(12, QFont::Normal), m_inviteeCard);
    m_inviteeText->setObjectName(QStringLiteral("inviteeGuessText"));
    m_inviteeText->setWordWrap(true);
    cardLayout->addWidget(m_inviteeText, 1);
    auto *no = new ChipButton({}, tabText(QStringLiteral("recording.speakers.invitees.no")),
                              {.foreground = ColorToken::textMuted, .outline = ColorToken::surfaceSecondary},
                              m_inviteeCard);
    no->setObjectName(QStringLiteral("inviteeGuessNo"));
    auto *yes = new ChipButton({}, tabText(QStringLiteral("recording.speakers.invitees.yes")),
                               {.foreground = ColorToken::accent, .outline = ColorToken::surfaceSecondary},
                               m_inviteeCard);
    yes->setObjectName(QStringLiteral("inviteeGuessYes"));
    connect(no, &QAbstractButton::clicked, this, [this] { answerInviteeGuess(false); });
    connect(yes, &QAbstractButton::clicked, this, [this] { answerInviteeGuess(true); });
    cardLayout->addWidget(no);
    cardLayout->addWidget(yes);
    // Starts hidden explicitly, so updateInviteeCard() can tell the first showing by isHidden().
    m_inviteeCard->hide();
    headerLayout->addWidget(m_inviteeCard);
    m_strip = new SpeakerTimelineStrip(m_listHeader);
    m_strip->onTap = [this](const SpeakerRun &run) { tapStrip(run); };
    headerLayout->addWidget(m_strip);
    // The title, the invitee card and the strip scroll away with the rows.
    m_list->setHeaderAndFooterScroll(true);
    m_list->setHeaderView(m_listHeader);
    // Below the last row, room for the Ask AI pill in the tab's corner.
    auto *pillRoom = new QWidget;
    pillRoom->setObjectName(QStringLiteral("transcriptPillRoom"));
    pillRoom->setFixedHeight(AIChatDock::pillRoom);
    m_list->setFooterView(pillRoom);
    contentLayout->addWidget(m_list->view());
    m_pages->addWidget(m_contentPage);

    // Header buttons float at the top-trailing corner.
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("transcriptActions"));
    AIChatDock::keepPillBelow(m_actions);
    auto *actionsLayout = new QHBoxLayout(m_actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(6);
    const ChipButton::Style style{.foreground = ColorToken::textMuted, .outline = ColorToken::borderSubtle};
    m_reanalyse = new ChipButton(QStringLiteral("arrow.trianglehead.2.counterclockwise"),
                                 tabText(QStringLiteral("recording.detail.transcript.reanalyse")), style, m_actions);
    m_reanalyse->setObjectName(QStringLiteral("transcriptReanalyse"));
    m_manage = new ChipButton(QStringLiteral("person.2"), tabText(QStringLiteral("recording.detail.transcript.manage_speakers")),
                              style, m_actions);
    m_manage->setObjectName(QStringLiteral("manageSpeakers"));
    m_copyAll = new ChipButton(QStringLiteral("doc.on.doc"), tabText(QStringLiteral("app.action.copy.all")), style,
                               m_actions);
    m_copyAll->setObjectName(QStringLiteral("copyAllTranscript"));
    actionsLayout->addWidget(m_reanalyse);
    actionsLayout->addWidget(m_manage);
    actionsLayout->addWidget(m_copyAll);
    connect(m_reanalyse, &QAbstractButton::clicked, this, [this] { openReanalyse(false); });
    connect(m_manage, &QAbstractButton::clicked, this, &TranscriptTabView::openManageSpeakers);
    connect(m_copyAll, &QAbstractButton::clicked, this, &TranscriptTabView::copyAll);
    // The buttons give way while the rows are scrolled away from their top: after more than 24 pt
    // of travel down past the first 24, back after more than 10 up or near the top.
    m_scrollState = new ScrollLiveStateObserver(this);
    // The list may have no scroll view; here and further down it is checked before use.
    if (QAbstractScrollArea *scroll = m_list->scrollView())
        m_scrollState->attach(scroll);
    new HidesWhenScrolledAway(m_actions, m_scrollState);

    auto *toTop = new ScrollTopButton(this);
    toTop->setObjectName(QStringLiteral("scrollToTop"));
    connect(toTop, &QAbstractButton::clicked, this, [this] { m_list->scrollToTop(true); });
    m_scrollToTop = toTop;
    m_scrollToTop->hide();
    if (QScrollBar *bar = m_list->scrollView() ? m_list->scrollView()->verticalScrollBar() : nullptr) {
        // Scrolling decides whether the scroll-to-top button shows, so the overlays are placed
        // again on each step.
        connect(bar, &QScrollBar::valueChanged, this, &TranscriptTabView::placeOverlays);
        // Once the rows and their header have moved to the new place.
        connect(bar, &QScrollBar::valueChanged, this, &TranscriptTabView::noteGuessCardScroll, Qt::QueuedConnection);
    }

    if (m_recording) {
        // Progress affects the banner, the buttons and similar state but not the text, so this
        // path skips the derivation.
        connect(m_recording, &MurvaneModelsUI::Recording::progressChanged, this, &TranscriptTabView::refreshState);
        // The analysis object itself may be a new one: connect to its signals first, then read its
        // contents.
        connect(m_recording, &MurvaneModelsUI::Recording::analysisChanged, this, [this] {
            watchAnalysis();
            rederive();
        });
        connect(m_recording, &MurvaneModelsUI::Recording::calendarChanged, this, &TranscriptTabView::updateInviteeCard);
        watchAnalysis();
    }
    if (m_player) {
        // Player ticks only move the highlight; they never derive the transcript again.
        connect(m_player, &MurvanePlayerAsync::sliderPercentageChanged, this, &TranscriptTabView::updatePlayingEntry);
        connect(m_player, &MurvanePlayerAsync::isPlayingChanged, this, &TranscriptTabView::updatePlayingEntry);
        connect(m_player, &MurvanePlayerAsync::isDraggingChanged, this, &TranscriptTabView::updatePlayingEntry);
        connect(m_player, &MurvanePlayerAsync::isReadyChanged, this, &TranscriptTabView::updatePlayingEntry);
    }
    if (m_options.recordingsModel)
        connect(m_options.recordingsModel, &Recordings::Model::recordingSessionsChanged, this,
                &TranscriptTabView::refreshState);
    // Fills m_derived for the first time and sets up rows, page and buttons. It comes last because
    // refreshState() and placeOverlays() touch the widgets created above.
    rederive();
}

TranscriptTabView::~TranscriptTabView()
{
    // The popover's content has connections and handlers that lead back to this tab, so it is
    // closed while the tab still exists.
    if (m_popover)
        m_popover->close();
    // Rows can still hold the shared state; from here on they see that there is no tab to call.
    m_rowsState->tab = nullptr;
}

// Called from the constructor and on each analysisChanged. The unique connections keep a repeated
// call for the same analysis from running rederive() twice per signal. They work with member
// function pointers but not with lambdas, so keep the slots as methods.
void TranscriptTabView::watchAnalysis()
{
    if (!m_recording || !m_recording->analysis())
        return;
    MurvaneModelsUI::Analysis *analysis = m_recording->analysis();
    connect(analysis, &MurvaneModelsUI::Analysis::transcriptChanged, this, &TranscriptTabView::rederive,
            Qt::UniqueConnection);
    connect(analysis, &MurvaneModelsUI::Analysis::speakersChanged, this, &TranscriptTabView::rederive,
            Qt::UniqueConnection);
}

void TranscriptTabView::rederive()
{
    // Without a recording or an analysis both stay empty, which derives a transcript without
    // entries and leads to the empty page.
    QList<Block> blocks;
    Speakers speakers;
    if (m_recording && m_recording->analysis()) {
        blocks = m_recording->analysis()->transcript();
        speakers = m_recording->analysis()->speakers();
    }
    const auto derived = derive(m_recording ? m_recording->id() : QString(), blocks, speakers);
    // Compares the shared pointers and not what they hold: the rows are kept when derive() returns
    // the object that the tab already has.
    const bool changed = derived != m_derived;
    // Stored before the rebuild, which reads m_derived.
    m_derived = derived;
    if (changed)
        rebuildRows();
    // Runs even if the transcript is unchanged, because the engine, the progress or the invitee
    // guess may still differ.
    refreshState();
}

void TranscriptTabView::rebuildRows()
{
    // Has to come first: the new items find their ids and texts through this state as soon as the
    // list asks for them.
    m_rowsState->derived = m_derived;
    QList<ListItemPtr> items;
    items.reserve(m_derived->entries.size());
    for (int i = 0; i < m_derived->entries.size(); ++i)
        items.append(std::make_shared<TranscriptTabViewFile::TranscriptRowItem>(i, m_rowsState));
    m_list->setSections({std::make_shared<TranscriptTabViewFile::RowsSection>(std::move(items))});
    // The strip gets runs and speakers from the same Derived as the rows, which lets tapStrip()
    // match a run to a row by id.
    m_strip->setRuns(m_derived->runs, m_derived->speakers);
    const QString count = speakersCountText();
    for (TokenLabel *label : std::as_const(m_countLabels))
        label->setText(count);
    // The entries may have changed under the player, so the current one is looked up again.
    updatePlayingEntry();
}

QString TranscriptTabView::speakersCountText() const
{
    // Counts the deduplicated speakers, the same list that the manage popover shows, so the number
    // in the title agrees with the rows there.
    return tabCountText(QStringLiteral("recording.detail.transcript.speakers_count"), m_derived->dedupedSpeakers.size());
}

bool TranscriptTabView::showsEmptyState() const
{
    return m_derived->entries.isEmpty();
}

// With no recording there is nothing to analyse again, so that counts as blocked. An unset
// beingRecordedNow function means that the recording is not in progress.
bool TranscriptTabView::isReanalysisBlocked() const
{
    if (!m_recording)
        return true;
    return isReanalysisRetryHidden(m_recording->progress(), m_options.beingRecordedNow && m_options.beingRecordedNow());
}

// Brings the parts around the rows in line with the recording's current progress. It can be called
// again at will, since each part is set from scratch and not toggled.
void TranscriptTabView::refreshState()
{
    if (!m_recording)
        return;
    const Progress &progress = m_recording->progress();
    if (isTranscriptReanalysing(progress)) {
        // A failure shown earlier may have left a retry button in the banner; clearing the text
        // removes it while the new run goes on.
        m_banner->setRetryText({});
        m_banner->show(ReanalysisBanner::Kind::progress,
                       tabText(QStringLiteral("recording.reanalyse_transcription.in_progress_banner")));
    } else if (progress.transcript.reanalysis
               && progress.transcript.reanalysis->status == Authorized::MurvaneRecording::StageStatus::failed) {
        m_banner->show(ReanalysisBanner::Kind::failed,
                       reanalysisFailureText(progress, tabText(QStringLiteral("recording.reanalyse_transcription.failed_title"))));
        // A failed run offers a retry, except while reanalysis is blocked; then the banner shows
        // the failure alone.
        m_banner->setRetryText(isReanalysisBlocked() ? QString()
                                                      : tabText(QStringLiteral("recording.reanalyse_transcription.retry")));
    } else {
        m_banner->hide();
    }
    m_pages->setCurrentWidget(showsEmptyState() ? m_emptyPage : m_contentPage);
    const bool reanalysing = isTranscriptReanalysing(progress);
    if (reanalysing)
        m_reanalyse->setContent({}, tabText(QStringLiteral("recording.reanalyse_transcription.in_progress_label")), true);
    else
        m_reanalyse->setContent(QStringLiteral("arrow.trianglehead.2.counterclockwise"),
                                tabText(QStringLiteral("recording.detail.transcript.reanalyse")), false);
    // The label shows whether a run is going on, while this follows the wider check, which also
    // covers a recording still in progress.
    m_reanalyse->setEnabled(!isReanalysisBlocked());
    m_copyAll->setEnabled(!m_derived->entries.isEmpty());
    const auto engine = m_recording->analysis() ? m_recording->analysis()->transcriptEngine() : std::nullopt;
    for (QWidget *widget : std::as_const(m_engineIndicators)) {
        auto *indicator = static_cast<TranscriptTabViewFile::EngineIndicator *>(widget);
        // With no known engine both indicators are hidden and keep their last symbol.
        indicator->setVisible(engine.has_value());
        if (engine) {
            const bool local = *engine == Authorized::MurvaneRecording::Transcript::Engine::local;
            indicator->symbol = local ? QStringLiteral("lock") : QStringLiteral("cloud");
            const QString tip = tabText(local ? QStringLiteral("recording.detail.transcript.engine.local.tooltip")
                                              : QStringLiteral("recording.detail.transcript.engine.server.tooltip"));
            indicator->setToolTip(tip);
            // The indicator is a drawn symbol without text, so the tooltip doubles as what a
            // screen reader says.
            indicator->setAccessibleName(tip);
            indicator->update();
        }
    }
    updateInviteeCard();
    // Last, because it measures the banner and the buttons, whose visibility and texts were
    // changed above.
    placeOverlays();
}

void TranscriptTabView::updateInviteeCard()
{
    // Refreshed even if the card stays hidden, because makeSpeakerMenu() offers the same
    // candidates for an unnamed speaker.
    m_invitees = m_recording && m_options.recordingsModel ? m_options.recordingsModel->inviteeCandidates(*m_recording)
                                                          : QList<Authorized::InviteeNames::Candidate>();
    std::optional<Recordings::Model::InviteeGuess> guess;
    // After a "no" in this tab the model is not asked for a guess again, so the card stays away.
    if (!m_inviteeGuessDismissed && m_recording && m_options.recordingsModel)
        guess = m_options.recordingsModel->inviteeGuess(*m_recording);
    if (!guess || !guess->speaker) {
        m_inviteeCard->hide();
        // The next guess that appears counts as a new showing and is reported again.
        m_guessShownReported = false;
        return;
    }
    m_inviteeDot->setColor(guess->speaker->color());
    // One pass over both arguments, so a name holding "%1" is shown as written.
    m_inviteeText->setText(tabText(QStringLiteral("recording.speakers.invitees.guess"))
                                   .arg(guess->speaker->displayName(), guess->candidate.label));
    // isHidden() tells whether the card itself was hidden. isVisible() would also be false while
    // the content page is not showing, and the event would then be sent again on a refresh.
    const bool wasHidden = m_inviteeCard->isHidden();
    m_inviteeCard->show();
    // refreshState() comes through here often; while the card stays up, three calls still send one
    // event.
    if (wasHidden || !m_guessShownReported) {
        m_guessShownReported = true;
        m_guessScrolledAway = false;
        trackGuessShown();
    }
}

// Reports a card that comes back into view after it was scrolled out. Leaving sets a flag and
// returning clears it, so many scroll steps within one visit send nothing.
void TranscriptTabView::noteGuessCardScroll()
{
    // The card scrolls with the rows: once it has left the list's view, coming back into it is
    // another showing.
    QAbstractScrollArea *scroll = m_list->scrollView();
    if (!m_recording || !scroll || m_inviteeCard->isHidden() || !m_guessShownReported)
        return;
    QWidget *viewport = scroll->viewport();
    // Both rectangles are mapped to screen coordinates so that they can be compared. With the
    // viewport from y = 100 to 500, a card at 20 to 60 is out of sight and one at 80 to 120
    // already counts as seen.
    const QRect seen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const QRect card(m_inviteeCard->mapToGlobal(QPoint(0, 0)), m_inviteeCard->size());
    const bool onScreen = seen.intersects(card);
    if (!onScreen) {
        m_guessScrolledAway = true;
    } else if (m_guessScrolledAway) {
        m_guessScrolledAway = false;
        trackGuessShown();
    }
}

// Reads the recording without a check, so callers must have made sure that there is one.
void TranscriptTabView::trackGuessShown()
{
    AnalyticsTracker::trackEvent(
            AnalyticsEvent(QStringLiteral("app_recording"),
                           {{QStringLiteral("meta.info"), QStringLiteral("Speaker Invite Guess Shown")},
                            {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.1")},
                            {QStringLiteral("feature"), QStringLiteral("transcript_speaker_invitee")},
                            {QStringLiteral("screen"), QStringLiteral("recording")},
                            {QStringLiteral("placement"), QStringLiteral("recording")},
                            {QStringLiteral("action"), QStringLiteral("show")},
                            {QStringLiteral("recording_id"), m_recording->id()}}));
}

// Finds the entry that matches the player's position, moves the highlight and scrolls to it. It
// runs on each player signal, so it has to stay cheap when nothing changes.
void TranscriptTabView::updatePlayingEntry()
{
    // Without a player the default state is used.
    PlayerState state;
    if (m_player)
        state = {m_player->isPlaying(), m_player->isDragging(), m_player->isReady(), m_player->sliderPercentage()};
    const double duration = m_recording ? m_recording->duration() : 0;
    std::optional<QString> playing = TranscriptTabModel::playingEntryId(m_derived->entries, state, duration);
    // Ticks within the same utterance end here, before any row is touched.
    if (playing == m_playingEntryId)
        return;
    const std::optional<QString> previous = std::exchange(m_playingEntryId, playing);
    // Set before the rows are asked to repaint, because they read it while painting.
    m_rowsState->playingEntryId = playing;
    // Only the two rows whose highlight changed are drawn again.
    for (const auto &row : m_list->rows()) {
        if (!row.item)
            continue;
        if ((previous && row.item->id() == *previous) || (playing && row.item->id() == *playing)) {
            // Rows outside the visible part may have no controller or no loaded view. They need no
            // repaint, since a view reads the current id when it is drawn.
            if (ListItemViewController *controller = m_list->itemView(*row.item))
                if (controller->isViewLoaded())
                    controller->view()->update();
        }
    }
    // Does not follow playback until the tab has been shown for the first time. When playback
    // leaves all entries the list stays where it is.
    if (playing && m_appeared) {
        for (const auto &row : m_list->rows()) {
            if (row.item && row.item->id() == *playing) {
                m_list->scrollToItem(*row.item, true, true);
                break;
            }
        }
    }
}

void TranscriptTabView::track(const QString &info, const QString &version, const QString &feature,
                              const QString &action) const
{
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"),
                                                {{QStringLiteral("meta.info"), info},
                                                 {QStringLiteral("meta.introduced_in"), version},
                                                 {QStringLiteral("feature"), feature},
                                                 {QStringLiteral("screen"), QStringLiteral("recording")},
                                                 {QStringLiteral("placement"), QStringLiteral("recording")},
                                                 {QStringLiteral("action"), action},
                                                 {QStringLiteral("recording_id"), m_recording ? m_recording->id() : QString()}}));
}

void TranscriptTabView::copyAll()
{
    // With no entries the clipboard keeps what it held, and neither a toast nor an event follows.
    if (m_derived->entries.isEmpty())
        return;
    Pasteboard::general().write([&](Pasteboard &board) {
        board.setString(copyText(*m_derived), QStringLiteral("text/plain"));
    });
    // The toast goes through the model; without one the text is still copied, but no message
    // appears.
    if (m_options.recordingsModel)
        m_options.recordingsModel->toasts().showToast(Recordings::ToastStyle::success,
                                                      tabText(QStringLiteral("recording.detail.transcript.copied")),
                                                      std::nullopt);
    track(QStringLiteral("Copy All Transcript"), QStringLiteral("3.1.0"), QStringLiteral("transcript_copy_all"),
          QStringLiteral("copy"));
}

// The one place that opens a popover: the previous one is closed first, so the tab has at most one
// open.
void TranscriptTabView::showPopover(QWidget *content, QWidget *anchor)
{
    if (m_popover)
        m_popover->close();
    // Needed for the Window colour set below to be painted at all.
    content->setAutoFillBackground(true);
    // The surface of the look shown, also when the look changes while it is open (its texts follow
    // the look: on the other look's surface they did not read).
    setTokenColor(content, QPalette::Window, ColorToken::surface);
    // The content takes its natural size before it is handed over, since showing the popover comes
    // right after.
    content->adjustSize();
    m_popover = Popover::create();
    m_popover->setBehavior(Popover::Behavior::transient);
    m_popover->setAnimates(false);
    m_popover->setContentViewController(std::make_shared<TranscriptTabViewFile::WidgetController>(content));
    m_popover->show(anchor->rect(), anchor, Popover::Edge::maxY);
}

void TranscriptTabView::openReanalyse(bool fromBanner)
{
    // Checked again here, because the banner's retry button also leads here and the state may have
    // changed since the buttons were last updated.
    if (isReanalysisBlocked() || !m_recording)
        return;
    // The event stands for the header button; a retry from the banner is not counted.
    if (!fromBanner)
        track(QStringLiteral("Reanalyse Transcript"), QStringLiteral("3.1.1"), QStringLiteral("recording_reanalyse"),
              QStringLiteral("open"));
    // The form belongs to the popover and not to the tab, so its handler must be able to notice
    // that the tab is gone.
    QPointer<TranscriptTabView> self(this);
    // Taken when the form opens, so the request goes to the recording it was opened for.
    const QString id = m_recording->id();
    auto *form = new ReanalyseTranscriptForm([self, id](const ReanalyseTranscriptForm::Choice &choice) {
        if (!self)
            return;
        if (self->m_options.recordingsModel)
            self->m_options.recordingsModel->reanalyseTranscription(id, choice.language, choice.reason,
                                                                    choice.expectedSpeakers);
        // Closes at once, without waiting for the backend.
        if (self->m_popover)
            self->m_popover->close();
    });
    // The popover is attached to whichever button was clicked.
    showPopover(form, fromBanner ? static_cast<QWidget *>(m_banner->retryButton()) : m_reanalyse);
}

void TranscriptTabView::openManageSpeakers()
{
    track(QStringLiteral("Manage Speakers"), QStringLiteral("3.1.0"), QStringLiteral("transcript_speaker_rename"),
          QStringLiteral("open"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("manageSpeakersPopover"));
    content->setFixedWidth(260);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.transcript.manage_speakers")),
                                     ColorToken::text, appFont(12, QFont::DemiBold), content));
    if (m_derived->speakers.isEmpty()) {
        layout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.transcript.no_speakers")),
                                         ColorToken::textTertiary, appFont(12, QFont::Normal), content));
    }
    // Speakers that were merged by the deduplication get one row together, so this list can be
    // shorter than the speakers map tested above.
    for (const SpeakerPtr &speaker : m_derived->dedupedSpeakers) {
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("manageSpeaker:") + speaker->id);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new ColorDot(10, speaker->color(), row));
        rowLayout->addWidget(new TokenLabel(speaker->displayName(), ColorToken::text, appFont(12, QFont::Normal), row), 1);
        auto *rename = new ChipButton(QStringLiteral("pencil"), {}, {.foreground = ColorToken::textTertiary,
                                                                     .outline = ColorToken::surface},
                                      row);
        rename->setObjectName(QStringLiteral("renameSpeaker"));
        // The pencil shows no text: a screen reader says what it does, and to whom.
        const QString renameText = tabText(QStringLiteral("recording.detail.transcript.rename_speaker"));
        rename->setAccessibleName(speaker->displayName().isEmpty()
                                          ? renameText
                                          : renameText + QStringLiteral(": ") + speaker->displayName());
        // The shared pointer is captured by value and keeps the speaker alive while the row
        // exists, also if a new transcript is derived meanwhile.
        connect(rename, &QAbstractButton::clicked, this, [this, speaker] { renameFromManage(speaker); });
        rowLayout->addWidget(rename);
        layout->addWidget(row);
    }
    showPopover(content, m_manage);
}

void TranscriptTabView::renameFromManage(const SpeakerPtr &speaker)
{
    // Closed first, so that the alert inside the tab is not covered by the popover.
    if (m_popover)
        m_popover->close();
    // A placeholder speaker has no real name to edit, so the field starts empty and Save is
    // disabled; a speaker named "Dana" starts with "Dana".
    const QString initial = speaker->placeholderIndex ? QString() : speaker->name;
    QPointer<TranscriptTabView> self(this);
    const QString id = m_recording ? m_recording->id() : QString();
    showAlert(new SpeakerNameAlert(
            tabText(QStringLiteral("recording.detail.transcript.rename_speaker")), tabText(QStringLiteral("app.action.save")),
            initial,
            [self, speaker, id](const QString &typed) {
                // " Dana " becomes "Dana"; if that is already the name, nothing is sent.
                const QString name = typed.trimmed();
                if (!self || name.isEmpty() || name == speaker->name)
                    return;
                // The speaker is shared: the new name shows everywhere at once.
                speaker->name = name;
                // Comes after the assignment, because the model receives the speaker object with
                // its new name in it.
                if (self->m_options.recordingsModel)
                    self->m_options.recordingsModel->renameSpeaker(id, speaker);
            },
            this));
}

void TranscriptTabView::showAlert(SpeakerNameAlert *alert)
{
    // The old alert is dropped without finish(), so it sends neither its handler nor closed().
    // That matters: pickInvitee() and requestNewSpeaker() store their pending value before they
    // call this, and a closed() from the old alert would clear it.
    if (m_alert)
        m_alert->deleteLater();
    m_alert = alert;
    // Covers the whole tab; placeOverlays() repeats this after a resize.
    alert->setGeometry(rect());
    alert->show();
    alert->raise();
    alert->field()->setFocus();
}

// Plays from the start of the given entry. An id that is no longer in the transcript does nothing.
void TranscriptTabView::clickEntry(const QString &entryId)
{
    for (const Entry &entry : m_derived->entries) {
        if (entry.id == entryId) {
            seekAndPlay(entry.content.startTime);
            return;
        }
    }
}

void TranscriptTabView::seekAndPlay(double seconds)
{
    if (!m_player || !m_player->isReady())
        return;
    m_player->seek(seconds);
    // togglePlay() would pause a running player, so it is called just when playback stands still.
    if (!m_player->isPlaying())
        m_player->togglePlay();
}

void TranscriptTabView::tapStrip(const SpeakerRun &run)
{
    // A run carries the id of the entry to scroll to. If no row has it the list stays put, but
    // playback still jumps to the start of the run.
    for (const auto &row : m_list->rows()) {
        if (row.item && row.item->id() == run.id) {
            m_list->scrollToItem(*row.item, false, true);
            break;
        }
    }
    seekAndPlay(run.startTime);
}

// Builds the menu for the speaker of one entry: invitee suggestions for an unnamed speaker, then
// the known speakers, then adding a new one. Returns null if the entry is unknown or has no
// speaker. The caller shows the menu and sees to its deletion.
QMenu *TranscriptTabView::makeSpeakerMenu(const QString &entryId, QWidget *parent)
{
    const Entry *entry = nullptr;
    for (const Entry &candidate : m_derived->entries) {
        if (candidate.id == entryId) {
            entry = &candidate;
            break;
        }
    }
    if (!entry || !entry->content.speakerId)
        return nullptr;
    // Copied, because the menu's handlers run later, when the entry may have been replaced.
    const QString speakerId = *entry->content.speakerId;
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("speakerMenu"));
    const SpeakerPtr current = m_derived->speakers.value(speakerId);
    if (current && current->isUnnamed() && !m_invitees.isEmpty()) {
        // Menu texts treat & as the mark of a shortcut key. Doubling it shows it as written: "R&D"
        // is passed as "R&&D". The names and other texts below need the same.
        menu->addSection(tabText(QStringLiteral("recording.speakers.invitees.who")).replace(u'&', QStringLiteral("&&")));
        for (const auto &candidate : std::as_const(m_invitees)) {
            QAction *action = menu->addAction(QString(candidate.label).replace(u'&', QStringLiteral("&&")));
            connect(action, &QAction::triggered, this,
                    [this, speakerId, candidate] { pickInvitee(speakerId, candidate, QStringLiteral("menu")); });
        }
        menu->addSeparator();
    }
    QList<SpeakerPtr> sorted;
    for (const SpeakerPtr &speaker : m_derived->speakers)
        if (speaker)
            sorted.append(speaker);
    // Stable, so speakers with equal names keep the order in which the map gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SpeakerPtr &a, const SpeakerPtr &b) {
        return QString::compare(a->displayName(), b->displayName()) < 0;
    });
    // The handlers below hold ids and a guarded pointer to the model, so a choice made after the
    // model is gone does nothing.
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    const QString recordingId = m_recording ? m_recording->id() : QString();
    for (const SpeakerPtr &speaker : sorted) {
        const QString text = m_derived->names.value(speaker->id, speaker->name);
        QAction *action = menu->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
        action->setData(speaker->id);
        // The current speaker is shown with a check mark and gets no handler, as there is nothing
        // to change.
        if (speaker->id == speakerId) {
            action->setCheckable(true);
            action->setChecked(true);
            continue;
        }
        const QString target = speaker->id;
        connect(action, &QAction::triggered, this, [model, recordingId, entryId, target] {
            if (model)
                model->changeSpeaker(recordingId, {entryId, target});
        });
    }
    menu->addSeparator();
    QAction *add = menu->addAction(tabText(QStringLiteral("recording.detail.transcript.add_speaker")).replace(u'&', QStringLiteral("&&")));
    add->setObjectName(QStringLiteral("addSpeaker"));
    connect(add, &QAction::triggered, this, [this, entryId] { requestNewSpeaker(entryId); });
    return menu;
}

// Gives a speaker the name of an invitee, at once or after the user has confirmed it in the alert.
// Both the speaker menu and the guess card come through here; via tells the model which one it
// was.
void TranscriptTabView::pickInvitee(const QString &speakerId, const Authorized::InviteeNames::Candidate &candidate,
                                    const QString &via)
{
    // Looked up by id at the moment of the click, since the transcript may have been derived again
    // after the menu was built.
    const SpeakerPtr speaker = m_derived->speakers.value(speakerId);
    if (!speaker || !m_recording)
        return;
    if (!candidate.needsConfirmation) {
        if (m_options.recordingsModel)
            m_options.recordingsModel->applyInviteeName(m_recording->id(), speaker, candidate.name, via);
        return;
    }
    // Kept in the tab while the alert is open. The handler takes it out, so one confirmation
    // applies it once, and closed() clears it after a cancel.
    m_inviteeToConfirm = InviteeToConfirm{speaker->id, via};
    QPointer<TranscriptTabView> self(this);
    auto *alert = new SpeakerNameAlert(
            tabText(QStringLiteral("recording.detail.transcript.rename_speaker")), tabText(QStringLiteral("app.action.save")),
            candidate.name,
            [self](const QString &typed) {
                if (!self || !self->m_inviteeToConfirm || !self->m_recording)
                    return;
                const InviteeToConfirm pending = *std::exchange(self->m_inviteeToConfirm, std::nullopt);
                // Looked up once more: the speaker may have been replaced or removed while the
                // alert was open.
                const SpeakerPtr found = self->m_derived->speakers.value(pending.speakerId);
                if (!found || !self->m_options.recordingsModel)
                    return;
                self->m_options.recordingsModel->applyInviteeName(self->m_recording->id(), found, typed, pending.via);
            },
            this);
    connect(alert, &SpeakerNameAlert::closed, this, [this] { m_inviteeToConfirm.reset(); });
    showAlert(alert);
}

void TranscriptTabView::requestNewSpeaker(const QString &blockId)
{
    // Remembers which entry the new speaker is for, under the same rules as the invitee in
    // pickInvitee().
    m_createSpeakerBlockId = blockId;
    QPointer<TranscriptTabView> self(this);
    auto *alert = new SpeakerNameAlert(
            tabText(QStringLiteral("recording.detail.transcript.new_speaker")), tabText(QStringLiteral("app.action.create")),
            QString(),
            [self](const QString &typed) {
                if (!self || !self->m_createSpeakerBlockId || !self->m_recording)
                    return;
                const QString name = typed.trimmed();
                // Stops before the pending entry is taken, so a name that trims to nothing creates
                // no speaker.
                if (name.isEmpty())
                    return;
                const QString chunk = *std::exchange(self->m_createSpeakerBlockId, std::nullopt);
                // The id is a new UUID in capitals without braces. The last argument is the number
                // of speakers known so far, so with 3 in the map it is 3.
                auto speaker = std::make_shared<MurvaneModelsUI::Speaker>(
                        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name,
                        int(self->m_derived->speakers.size()));
                if (self->m_options.recordingsModel)
                    self->m_options.recordingsModel->createSpeaker(self->m_recording->id(), speaker, chunk);
            },
            this);
    connect(alert, &SpeakerNameAlert::closed, this, [this] { m_createSpeakerBlockId.reset(); });
    showAlert(alert);
}

void TranscriptTabView::answerInviteeGuess(bool yes)
{
    if (!m_recording || !m_options.recordingsModel)
        return;
    // Asked for again at the click, because the transcript or the calendar may have changed since
    // the card was filled.
    const auto guess = m_options.recordingsModel->inviteeGuess(*m_recording);
    // A refusal is handled before the guess is checked, so it also counts when the guess has gone
    // in the meantime.
    if (!yes) {
        // Set before the model is told, so a refresh that follows does not bring the card back.
        m_inviteeGuessDismissed = true;
        m_inviteeCard->hide();
        m_options.recordingsModel->dismissSpeakerInviteeGuess(m_recording->id());
        return;
    }
    if (!guess || !guess->speaker)
        return;
    // An uncertain name goes through the same alert as in the speaker menu, prefilled with the
    // candidate's name.
    if (guess->candidate.needsConfirmation) {
        pickInvitee(guess->speaker->id, guess->candidate, QStringLiteral("guess"));
        return;
    }
    m_options.recordingsModel->applyInviteeName(m_recording->id(), guess->speaker, guess->candidate.name,
                                                QStringLiteral("guess"));
}

// Places what floats above the layout: the header buttons, the scroll-to-top button and an open
// alert. It runs on scrolling, resizing, showing and refreshing and on moves of the widgets around
// the tab, so it avoids work when nothing has changed.
void TranscriptTabView::placeOverlays()
{
    const bool content = !showsEmptyState();
    int offset = 0;
    // How far the list is from its very top (the header scrolls with the rows, above them).
    if (QScrollBar *bar = m_list->scrollView() ? m_list->scrollView()->verticalScrollBar() : nullptr)
        offset = bar->value() - bar->minimum();
    // While the banner shows, the buttons move down by its height, as the pages below it do.
    const int bannerHeight = m_banner->isVisible() ? m_banner->sizeHint().height() : 0;
    m_actions->adjustSize();
    m_actions->move(width() - m_actions->width() - 20, bannerHeight + 18);
    m_actions->raise();
    // In a column too narrow for the title and the buttons side by side (a large scale), the title
    // goes below the buttons instead of under them, on the empty page as on the list.
    const int titleEnd = 24 + m_headerRow->sizeHint().width() + 12;
    // With a title 200 wide the title ends at 24 + 200 + 12 = 236. Buttons 340 wide start at 600 -
    // 340 - 20 = 240 in a tab of 600 and fit beside it; in a tab of 580 they start at 220, so the
    // title moves below them.
    const bool stacked = m_actions->x() < titleEnd;
    // Stacked, buttons 28 high give a top margin of 18 + 28 + 8 = 54 in place of 20.
    const int top = stacked ? 18 + m_actions->height() + 8 : 20;
    for (QLayout *header : {m_listHeader->layout(), m_emptyPage->layout()}) {
        QMargins margins = header->contentsMargins();
        // Setting margins causes a new layout, so it is skipped when the value stays the same;
        // this method runs on each scroll step.
        if (margins.top() != top) {
            margins.setTop(top);
            header->setContentsMargins(margins);
        }
    }
    // The title row is 26 high, so the button appears once the list has moved more than 26 + 20 =
    // 46 from its top. The empty page does not show it.
    const bool headerGone = content && offset > m_headerRow->height() + 20;
    // The fade starts on a change of state alone; otherwise each scroll step would start it again.
    if (headerGone != m_scrollToTopShown) {
        m_scrollToTopShown = headerGone;
        Motion::scaleFade(m_scrollToTop, headerGone, scrollToTopFromScale, scrollToTopFadeSeconds);
    }
    // In the bottom-trailing corner of what shows of the tab (in a short column the page around it
    // scrolls, and the tab's bottom edge may lie out of sight), above the Ask AI pill in that corner.
    QRect shown = rect();
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        // The ancestor's rectangle in the tab's own coordinates. Intersecting with each one up to
        // the window leaves the part of the tab that can be seen.
        shown &= QRect(mapFrom(up, QPoint(0, 0)), up->size());
        if (up->isWindow())
            break;
    }
    // QRect::bottom() is one less than top plus height, hence the 1. If 400 of a 900 high tab show
    // from its top, bottom is 400 and the button sits at 400 - 40 - 66 = 294. With nothing in
    // sight the tab's own height is used.
    const int bottom = shown.isEmpty() ? height() : shown.bottom() + 1;
    m_scrollToTop->move(width() - m_scrollToTop->width() - 16, bottom - m_scrollToTop->height() - 66);
    m_scrollToTop->raise();
    if (m_alert)
        m_alert->setGeometry(rect());
}

void TranscriptTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The event filters go on here because the ancestors are known once the tab is shown. Showing it
// again is harmless: Qt keeps one entry per filter object when it is installed twice.
void TranscriptTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // From now on updatePlayingEntry() may scroll the list to the playing row.
    m_appeared = true;
    // What shows of the tab changes as the page around it scrolls or the column is resized: the
    // scroll-to-top button follows the corner that shows.
    for (QWidget *up = parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        up->installEventFilter(this);
    placeOverlays();
}

bool TranscriptTabView::eventFilter(QObject *watched, QEvent *event)
{
    // Filters are not taken off again, so a widget that has ceased to be an ancestor can still
    // report here; the ancestor test ignores it. The event itself is passed on and not swallowed.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isAncestorOf(this))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void TranscriptTabView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
