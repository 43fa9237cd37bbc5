// The views of the block kinds of AI notes.
#include "Murvane/Notes/NoteBlockViews.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvaneUI/FontStore.h"

#include <QBoxLayout>
#include <QCollator>
#include <QEnterEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QUuid>

#include <cmath>
#include <vector>

namespace murvane::NoteRenderer {

using namespace Authorized;
using Content = MurvaneAnalysis::Content;
using HeaderContent = MurvaneAnalysis::HeaderContent;
using ColumnContent = MurvaneAnalysis::ColumnContent;
using CalloutContent = MurvaneAnalysis::CalloutContent;
using NoteContent = MurvaneAnalysis::NoteContent;
using TaskContent = MurvaneAnalysis::TaskContent;
using TranscriptContent = MurvaneAnalysis::TranscriptContent;

namespace note_block_views {

// Builds the widget tree of a note, block by block. makeBlockView picks a view by the block's
// content and returns null where there is nothing to show; containers call addChildren, which
// comes back to makeBlockView one level deeper, until maximumNesting turns the rest into plain
// text. The views are returned without a parent, and the caller adopts them. What the user does
// leaves through NoteRendererActions, held by QPointer and tested before use, as the host may go
// first. A speaker change can replace the very view that reports it, so that code works from local
// copies.
QColor systemYellow()
{
    return QColor(255, 204, 0);
}

// The style holds the resolved colour, not the token, whereas the widgets below that call
// paletteColor in paintEvent look it up at every paint.
TextStyle makeStyle(qreal size, QFont::Weight weight, ColorToken color)
{
    return {appFont(size, weight), paletteColor(color), 0};
}

// The body text of the notes: 13 regular in the muted colour, 5.6 between its lines.
TextStyle descriptionStyle()
{
    TextStyle style = makeStyle(13, QFont::Normal, ColorToken::textMuted);
    style.lineSpacing = 5.6;
    return style;
}

// The object name is a general one; callers overwrite it where the text has a role of its own,
// such as noteQuote.
NoteTextView *richText(const QList<Segment> &segments, const TextStyle &textStyle, QWidget *parent)
{
    auto *view = new NoteTextView(textDocument(attributedString(segments), textStyle), parent);
    view->setObjectName(QStringLiteral("noteText"));
    return view;
}

NoteTextView *plainText(const QString &text, const TextStyle &textStyle, QWidget *parent)
{
    auto *view = new NoteTextView(plainDocument(text, textStyle), parent);
    view->setObjectName(QStringLiteral("noteText"));
    return view;
}

QVBoxLayout *column(QWidget *owner, int spacing)
{
    // Passing the owner installs the layout on it. A widget holds one layout, so this is called
    // once for each owner.
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The children of a list element, column or callout, one deeper than their parent.
void addChildren(QVBoxLayout *layout, const QList<Block> &blocks, const BlockContext &context, QWidget *parent)
{
    // The depth is raised in a copy, so the parent's siblings keep their own level.
    BlockContext inner = context;
    inner.depth = context.depth + 1;
    for (const Block &child : blocks) {
        // Null means the block has nothing to show; skipping it leaves no empty row and no doubled
        // spacing.
        if (QWidget *view = makeBlockView(child, inner)) {
            // The view comes without a parent; from here on the parent owns it.
            view->setParent(parent);
            layout->addWidget(view);
        }
    }
}

void trackRecording(const QString &info, analytics::AppFeature feature, analytics::UserAction action)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {info, Version(3, 1, 0)},
            .feature = feature,
            .placement = analytics::Placement::recording,
            .action = action,
    }));
}

// A title and an accent: side by side on their first baseline when both fit, else stacked.
class TopicHeadingWidget final : public QWidget
{
public:
    TopicHeadingWidget(const QList<Segment> &segments, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("noteTopic"));
        // Segments with a colour form the accent and the others the title. m_accent stays null
        // when none has a colour, which the size and layout code tests first.
        m_title = richText(titleSegments(segments), makeStyle(14, QFont::DemiBold, ColorToken::text), this);
        const QList<Segment> accent = accentSegments(segments);
        if (!accent.isEmpty())
            m_accent = richText(accent, makeStyle(12, QFont::Medium, ColorToken::text), this);
        // The heading takes the width it is offered, while its height is fixed to what
        // heightForWidth gives for that width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Has to choose the arrangement and the widths just as resizeEvent does; if the two differ,
    // text is cut off or a gap stays below it.
    int heightForWidth(int width) const override
    {
        if (!m_accent)
            return m_title->heightForWidth(width);
        if (fitsSideBySide(width))
            return std::max(m_title->heightForWidth(titleWidth()), m_accent->heightForWidth(width - titleWidth() - 8));
        // Stacked, with 2 between: a title of 20 and an accent of 16 need 38.
        return m_title->heightForWidth(width) + 2 + m_accent->heightForWidth(width);
    }
    // Widths under 200 count as 200, so a heading that has not been laid out yet does not ask for
    // the height of a very narrow column.
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

protected:
    // The two texts are placed by hand, as the heading has no layout of its own.
    void resizeEvent(QResizeEvent *) override
    {
        const int w = width();
        if (!m_accent) {
            m_title->setGeometry(0, 0, w, m_title->heightForWidth(w));
        } else if (fitsSideBySide(w)) {
            const int tw = titleWidth();
            m_title->setGeometry(0, 0, tw, m_title->heightForWidth(tw));
            // The accent's first baseline on the title's.
            const int shift = int(std::round(titleAscent() - accentAscent()));
            // With ascents of 13.4 and 11.5 the accent starts round(1.9) = 2 lower than the title.
            // std::max keeps it from starting above the widget.
            m_accent->setGeometry(tw + 8, std::max(0, shift), w - tw - 8, m_accent->heightForWidth(w - tw - 8));
        } else {
            const int th = m_title->heightForWidth(w);
            m_title->setGeometry(0, 0, w, th);
            m_accent->setGeometry(0, th + 2, w, m_accent->heightForWidth(w));
        }
    }

private:
    // Rounded up and one more, so that the whole-number width is never below the ideal one, which
    // would wrap the last word: 89.2 gives 91.
    int titleWidth() const { return int(std::ceil(m_title->idealWidth())) + 1; }
    bool fitsSideBySide(int width) const
    {
        // Needs an accent; both callers test for one first. A title width of 91, the gap of 8 and
        // an accent of 60.4 (61 + 1) make 161: a width of 161 puts them side by side, 160 stacks
        // them.
        return titleWidth() + 8 + int(std::ceil(m_accent->idealWidth())) + 1 <= width;
    }
    // This font and the accent's below must stay the ones given to the texts in the constructor,
    // or the baselines no longer meet.
    qreal titleAscent() const { return QFontMetricsF(appFont(14, QFont::DemiBold)).ascent(); }
    qreal accentAscent() const { return QFontMetricsF(appFont(12, QFont::Medium)).ascent(); }

    NoteTextView *m_title = nullptr;
    NoteTextView *m_accent = nullptr;
};

QWidget *headerView(const HeaderContent &header, bool isTopic)
{
    // The topic flag comes before the size: a topic's heading ignores header.size.
    if (isTopic)
        return new TopicHeadingWidget(header.segments, nullptr);
    if (header.size == MurvaneAnalysis::TextSize::h4) {
        QFont font = appFont(10, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        // The segments are joined to one plain string before the upper-casing, so their own
        // formatting does not show at this size.
        auto *view = plainText(MurvaneAnalysis::RichTextSegment::joinedText(header.segments).toUpper(),
                               {font, paletteColor(ColorToken::textTertiary), 0}, nullptr);
        view->setObjectName(QStringLiteral("noteHeaderCaps"));
        return view;
    }
    auto *view = richText(header.segments, {headerFont(header.size), paletteColor(ColorToken::text), 0}, nullptr);
    view->setObjectName(QStringLiteral("noteHeader"));
    return view;
}

QWidget *listView(const QList<MurvaneAnalysis::ListElement> &elements, const BlockContext &context)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("noteList"));
    QVBoxLayout *rows = column(view, 4);
    for (const MurvaneAnalysis::ListElement &element : elements) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setAlignment(Qt::AlignTop);
        // Only numbered elements get a marker and a gap after it; the blocks of the others start
        // at the left edge.
        if (element.isNumbered()) {
            row->setSpacing(8);
            auto *marker = new QLabel(view);
            marker->setObjectName(QStringLiteral("noteListMarker"));
            // A QLabel guesses the format by default; this way a marker that looks like markup is
            // shown as it is.
            marker->setTextFormat(Qt::PlainText);
            marker->setText(element.marker);
            marker->setFont(appFont(13, QFont::Normal));
            QPalette palette = marker->palette();
            palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
            marker->setPalette(palette);
            // Lowers the marker's text by 3 within the row, whose parts are all aligned to the
            // top.
            marker->setContentsMargins(0, 3, 0, 0);
            marker->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            marker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(marker, 0, Qt::AlignTop);
        } else {
            row->setSpacing(0);
        }
        auto *children = new QWidget(view);
        addChildren(column(children, 4), element.blocks, context, children);
        // The stretch gives the blocks all the width left over, while the marker keeps its own.
        // The row is added even when none of its blocks gave a view, so a numbered element keeps
        // its marker.
        row->addWidget(children, 1);
        rows->addLayout(row);
    }
    return view;
}

QWidget *columnView(const ColumnContent &content, const BlockContext &context)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("noteColumns"));
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const QList<Block> &blocks : content.blocks) {
        auto *inner = new QWidget(view);
        inner->setObjectName(QStringLiteral("noteColumn"));
        QVBoxLayout *layout = column(inner, 4);
        addChildren(layout, blocks, context, inner);
        // Takes up the spare height, so that the blocks of a short column stay together at its
        // top.
        layout->addStretch(1);
        // Ignored leaves the width of the content out of the sharing, and the equal stretch then
        // makes the columns equal: two columns in a width of 416, with 16 between them, get 200
        // each, however long their texts are.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHorizontalStretch(1);
        policy.setHeightForWidth(true);
        inner->setSizePolicy(policy);
        row->addWidget(inner, 1, Qt::AlignTop);
    }
    return view;
}

QWidget *calloutView(const CalloutContent &content, const BlockContext &context)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("noteCallout"));
    // A callout draws no frame or fill here; its blocks are just stacked 6 apart.
    addChildren(column(view, 6), content.blocks, context, view);
    return view;
}

// The user's note: an icon, the text and when it was added, on a yellow card.
class NoteCard final : public QWidget
{
public:
    explicit NoteCard(const NoteContent &note)
    {
        setObjectName(QStringLiteral("noteCard"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        auto *icon = new QLabel(this);
        icon->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("note.text"), 14, withOpacity(systemYellow(), 0.8))));
        icon->setFixedSize(16, 16);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QWidget(this);
        QVBoxLayout *stack = column(texts, 4);
        const TextStyle textStyle = makeStyle(13, QFont::Normal, ColorToken::textMuted);
        const Markdown::ParseResult parsed = Markdown::parseInline(note.text);
        // When the inline parse gives no value, the note is shown as typed, markdown signs
        // included, so its text is not lost.
        NoteTextView *text = parsed.value ? new NoteTextView(textDocument(*parsed.value, textStyle), texts)
                                          : plainText(note.text, textStyle, texts);
        text->setObjectName(QStringLiteral("noteCardText"));
        stack->addWidget(text);
        if (note.time) {
            // Shown in the viewer's time zone and in the locale's short form; a note without a
            // time gets no line at all.
            const QString time = QLocale().toString(note.time->toLocalTime().time(), QLocale::ShortFormat);
            auto *line = plainText(noteText(QStringLiteral("recording.detail.added_at")).arg(time),
                                   makeStyle(10, QFont::Normal, ColorToken::textMuted), texts);
            line->setObjectName(QStringLiteral("noteCardTime"));
            stack->addWidget(line);
        }
        row->addWidget(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 10, withOpacity(systemYellow(), 0.1),
                                 withOpacity(systemYellow(), 0.4));
    }
};

// The export button of a task: its text, then the tray symbol 20 wide, 12 and 6 in from the edges of
// a capsule in the surface colour; the text colour dims a little under the pointer.
class ExportCapsuleButton final : public QPushButton
{
public:
    explicit ExportCapsuleButton(QWidget *parent)
        : QPushButton(noteText(QStringLiteral("app.action.export")), parent)
    {
        // paintEvent reads underMouse, and this attribute brings the repaint when the pointer
        // enters or leaves.
        setAttribute(Qt::WA_Hover);
        setFont(appFont(13, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
    }

    // Used by both sizeHint and paintEvent, whose sums have to agree for the symbol to end 12 from
    // the right edge.
    static constexpr int symbolWidth = 20;
    static constexpr int spacing = 8;

    QSize sizeHint() const override
    {
        // A text 50 wide and 16 high gives 12 + 50 + 8 + 20 + 12 = 102 by 6 + 20 + 6 = 32: the
        // symbol sets the height when the font is lower.
        const QFontMetrics metrics(font());
        return {12 + metrics.horizontalAdvance(text()) + spacing + symbolWidth + 12,
                6 + std::max(metrics.height(), symbolWidth) + 6};
    }
    // The button cannot be squeezed below its text, so in a narrow task the title gives way
    // instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces the style's painting altogether, so a pressed or focused button looks no different
    // unless it is drawn here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A radius of half the height makes the ends round.
        fillRoundedRect(painter, QRectF(rect()), height() / 2.0, paletteColor(ColorToken::surface));
        const QColor tint = withOpacity(paletteColor(ColorToken::text),
                                        HoverButton::tintOpacity(underMouse(), false, !isEnabled()));
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        painter.setPen(tint);
        painter.setFont(font());
        painter.drawText(QRectF(12, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
        // Continues the sums of sizeHint: after a text 50 wide the symbol runs from 70 to 90, in a
        // button 102 wide.
        const QRectF symbol(12 + textWidth + spacing, (height() - symbolWidth) / 2.0, symbolWidth, symbolWidth);
        Symbols::draw(painter, QStringLiteral("tray.and.arrow.down.fill"), symbol, tint);
    }
};

// A task: its title with the owner, its context and, where the host exports, the export choices.
class TaskCard final : public QWidget
{
public:
    TaskCard(const QString &taskId, const TaskContent &task, QPointer<NoteRendererActions> actions)
        : m_taskId(taskId)
        , m_task(task)
        , m_actions(std::move(actions))
    {
        setObjectName(QStringLiteral("noteTask"));
        setAttribute(Qt::WA_Hover);
        // The task sits on the bordered glass card, its content 12 in from the sides and 16 from
        // the top and bottom.
        auto *box = new BorderedBox({.lineWidth = 1, .horizontalPadding = 12, .verticalPadding = 16}, this);
        box->setObjectName(QStringLiteral("noteTaskBox"));
        column(this, 0)->addWidget(box);
        auto *content = new QWidget(box);
        QVBoxLayout *stack = column(content, 4);
        box->setContent(content);
        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        auto *title = plainText(taskTitle(task), makeStyle(13, QFont::Medium, ColorToken::text), this);
        title->setObjectName(QStringLiteral("noteTaskTitle"));
        header->addWidget(title, 1, Qt::AlignTop);
        // Decided once, when the card is built: a handler set later does not add the button.
        if (m_actions && m_actions->onTaskExport) {
            auto *exportButton = new ExportCapsuleButton(this);
            exportButton->setObjectName(QStringLiteral("noteTaskExport"));
            QObject::connect(exportButton, &QPushButton::clicked, this, [this, exportButton] { showExportOptions(exportButton); });
            header->addWidget(exportButton, 0, Qt::AlignTop);
        }
        // The title and the button were created as children of the card; adding their row to the
        // content's layout moves them into the content widget.
        stack->addLayout(header);
        if (!task.context.isEmpty()) {
            auto *context = plainText(task.context, descriptionStyle(), this);
            context->setObjectName(QStringLiteral("noteTaskContext"));
            stack->addWidget(context);
        }
    }

    // The chosen option goes to the host with the task unchanged.
    void exportTask(const TaskExportOption &option)
    {
        // The method can also be called from outside the menu, and then a menu still open has to
        // go.
        if (m_menu)
            m_menu->close();
        // Tested again although the button exists only with a handler: the host may have gone
        // while the menu was open.
        if (m_actions && m_actions->onTaskExport)
            m_actions->onTaskExport(m_taskId, m_task, option);
    }

protected:
    bool event(QEvent *event) override
    {
        // These events arrive because of WA_Hover. They only set the flag for paintEvent and still
        // go on to the base class.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            m_hovering = event->type() == QEvent::HoverEnter;
            update();
        }
        return QWidget::event(event);
    }
    // Behind the card while the pointer is over the task: the surface, rounded by 12.
    void paintEvent(QPaintEvent *) override
    {
        // Paints nothing without the pointer, so whatever lies behind the card shows through.
        if (!m_hovering)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, paletteColor(ColorToken::surface));
    }

private:
    void showExportOptions(QWidget *anchor)
    {
        // Each click builds a new menu, so the host is asked for its options afresh. The QPointer
        // is null if the old menu has already gone, and deleting null does nothing.
        delete m_menu;
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("noteTaskExportMenu"));
        const QList<TaskExportOption> options = m_actions && m_actions->taskExportOptions ? m_actions->taskExportOptions(m_task)
                                                                                          : QList<TaskExportOption>{};
        for (const TaskExportOption &option : options) {
            QString label = option;
            // A single ampersand would turn into a mnemonic: "R&D" has to be passed as "R&&D" to
            // show as "R&D". The host still gets the option itself, not this label.
            label.replace(u'&', QStringLiteral("&&"));
            m_menu->addAction(label, this, [this, option] { exportTask(option); });
        }
        // popup returns at once, and the choice comes later; that is why the actions capture their
        // option by value.
        m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }

    QString m_taskId;
    TaskContent m_task;
    QPointer<NoteRendererActions> m_actions;
    QPointer<QMenu> m_menu;
    bool m_hovering = false;
};

// The speaker of an utterance as a small menu button: the name 4 in from the edges of a rounded
// surface-coloured chip.
class SpeakerChip final : public QToolButton
{
public:
    explicit SpeakerChip(QWidget *parent)
        : QToolButton(parent)
    {
        setFont(appFont(11, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // Measured on the shown text: with the doubled ampersands of text() the chip would come
        // out too wide. A name 40 wide and 14 high gives 48 by 22.
        const QFontMetrics metrics(font());
        return {4 + metrics.horizontalAdvance(shownText()) + 4, 4 + metrics.height() + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Nothing of the style's tool button is drawn, so the arrow that usually marks a menu does not
    // appear.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundedRect(painter, QRectF(rect()), 8, paletteColor(ColorToken::surface));
        painter.setPen(paletteColor(ColorToken::text));
        painter.setFont(font());
        painter.drawText(QRectF(rect()).adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    }

private:
    // The button's text without the doubled ampersands that keep a mnemonic from forming.
    QString shownText() const { return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")); }
};

// One utterance: the speaker as a menu button, the start time and the text; a click plays from
// the start.
class UtteranceView final : public QWidget
{
public:
    UtteranceView(const QString &chunkId, const TranscriptContent &content, const Speakers &speakers,
                  QPointer<NoteRendererActions> actions)
        : m_chunkId(chunkId)
        , m_content(content)
        , m_speakers(speakers)
        , m_actions(std::move(actions))
    {
        setObjectName(QStringLiteral("noteUtterance"));
        QVBoxLayout *stack = column(this, 4);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        m_speakerButton = new SpeakerChip(this);
        m_speakerButton->setObjectName(QStringLiteral("noteSpeakerButton"));
        // The whole button opens the menu on a press; no click action is involved.
        m_speakerButton->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(m_speakerButton);
        menu->setObjectName(QStringLiteral("noteSpeakerMenu"));
        // Filled each time it opens, so that it includes a speaker created since and ticks the
        // current one.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMenu(menu); });
        m_speakerButton->setMenu(menu);
        header->addWidget(m_speakerButton);
        auto *time = new QLabel(timestampText(content.startTime), this);
        time->setObjectName(QStringLiteral("noteUtteranceTime"));
        time->setTextFormat(Qt::PlainText);
        QPalette palette = time->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textMuted));
        time->setPalette(palette);
        time->setFont(appFont(10, QFont::Normal, FontDesign::monospaced));
        header->addWidget(time);
        header->addStretch(1);
        stack->addLayout(header);
        // Only WindowText was changed in the time label's palette, so its Text role still gives
        // the ordinary text colour.
        auto *text = plainText(content.text, {appFont(13, QFont::Normal), palette.color(QPalette::Text), 0}, this);
        text->setObjectName(QStringLiteral("noteUtteranceText"));
        // Clicks on the text are the utterance's.
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(text);
        refreshLabel();
    }

    // The speaker chosen in this view comes before the one in the content, so a choice shows even
    // before the document has changed.
    std::optional<QString> currentSpeakerId() const { return m_selectedSpeakerId ? m_selectedSpeakerId : m_content.speakerId; }

    void changeSpeaker(const QString &speakerId)
    {
        trackRecording(QStringLiteral("Change Speaker"), analytics::AppFeature::transcript_speaker_change,
                       analytics::UserAction::edit);
        // The view's own state and label are settled before the host is called, as the view may
        // not exist afterwards.
        m_selectedSpeakerId = speakerId;
        refreshLabel();
        // Without this handler the choice stays in this view: setSpeaker is not called either.
        if (m_actions && m_actions->onChangeSpeakerExternal) {
            // The document's change draws the utterance anew: nothing of this view is used after it.
            QPointer<NoteRendererActions> actions = m_actions;
            // A local copy, since m_chunkId goes with the view if setSpeaker causes a redraw.
            const QString chunkId = m_chunkId;
            actions->setSpeaker(chunkId, speakerId);
            // Tested again, since the call before may have ended the actions object or removed its
            // handler.
            if (actions && actions->onChangeSpeakerExternal)
                actions->onChangeSpeakerExternal(chunkId, speakerId);
        }
    }

    // False for a blank name: nothing happens.
    bool createSpeaker(const QString &typedName)
    {
        const QString name = typedName.trimmed();
        if (name.isEmpty())
            return false;
        // The last argument is the number of speakers before this one joins: with three known
        // speakers the new one gets 3.
        const MurvaneModelsUI::Speaker speaker(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name,
                                               int(m_speakers.size()));
        m_selectedSpeakerId = speaker.id;
        trackRecording(QStringLiteral("Create Speaker"), analytics::AppFeature::transcript_speaker_create,
                       analytics::UserAction::create);
        if (!m_actions || !m_actions->onCreateSpeakerExternal) {
            refreshLabel();
            return true;
        }
        // Has to come before refreshLabel, which looks the name up in this map and would otherwise
        // show the unknown speaker.
        m_speakers.insert_or_assign(speaker.id, speaker);
        refreshLabel();
        // The document's changes draw the utterance anew: nothing of this view is used after them.
        QPointer<NoteRendererActions> actions = m_actions;
        const QString chunkId = m_chunkId;
        // The speaker is inserted before the utterance is set to it, so that setSpeaker does not
        // name an id that is still missing. The actions are tested after each call, since any of
        // them may end the object.
        actions->insertSpeaker(speaker);
        if (actions)
            actions->setSpeaker(chunkId, speaker.id);
        if (actions && actions->onCreateSpeakerExternal)
            actions->onCreateSpeakerExternal(speaker, chunkId);
        return true;
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Plays only when the left button is released inside the utterance, so dragging out before
        // letting go cancels it. The texts let the mouse through, which brings their clicks here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions
            && m_actions->onPlayTranscript)
            m_actions->onPlayTranscript(m_content.startTime);
        QWidget::mouseReleaseEvent(event);
    }

private:
    void refreshLabel()
    {
        QString name = speakerName(currentSpeakerId(), m_speakers);
        // The button would take a single ampersand as a mnemonic; SpeakerChip turns the doubled
        // ones back when it measures and paints. speakerName returns a copy, so the stored name is
        // not altered.
        m_speakerButton->setText(name.replace(u'&', QStringLiteral("&&")));
    }

    void fillMenu(QMenu *menu)
    {
        // The same menu is reused; without this each opening would add the entries again.
        menu->clear();
        // Points into m_speakers instead of copying. The pointers are used only within this call,
        // during which the map does not change.
        std::vector<const MurvaneModelsUI::Speaker *> sorted;
        for (const auto &[id, speaker] : m_speakers)
            sorted.push_back(&speaker);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Sorted by the locale's rules without regard to case. Names that compare equal keep the
        // map's order, so they do not swap places between openings.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&collator](const auto *a, const auto *b) { return collator.compare(a->name, b->name) < 0; });
        const std::optional<QString> current = currentSpeakerId();
        for (const MurvaneModelsUI::Speaker *speaker : sorted) {
            QString label = speaker->name;
            QAction *action = menu->addAction(label.replace(u'&', QStringLiteral("&&")));
            action->setCheckable(true);
            // Without a current speaker the comparison is false for every entry, and nothing is
            // ticked.
            action->setChecked(current == speaker->id);
            // The id is copied for the later click, when the pointer into the map may no longer
            // hold.
            const QString id = speaker->id;
            QObject::connect(action, &QAction::triggered, this, [this, id] { changeSpeaker(id); });
        }
        menu->addSeparator();
        menu->addAction(noteText(QStringLiteral("recording.transcript.add_speaker.title")), this, [this] { beginAddSpeaker(); });
    }

    void beginAddSpeaker()
    {
        // A popup closes on a click outside it, and WA_DeleteOnClose then deletes it, so no member
        // keeps track of it.
        auto *popover = new QFrame(this, Qt::Popup);
        popover->setObjectName(QStringLiteral("noteCreateSpeaker"));
        popover->setAttribute(Qt::WA_DeleteOnClose);
        popover->setFixedWidth(260);
        QVBoxLayout *stack = column(popover, 8);
        // Replaces the zero margins that column sets.
        stack->setContentsMargins(12, 12, 12, 12);
        auto *title = new QLabel(noteText(QStringLiteral("recording.transcript.add_speaker.title")), popover);
        title->setTextFormat(Qt::PlainText);
        title->setFont(appFont(12, QFont::DemiBold));
        stack->addWidget(title);
        auto *field = new QLineEdit(popover);
        field->setObjectName(QStringLiteral("noteCreateSpeakerName"));
        field->setPlaceholderText(noteText(QStringLiteral("recording.transcript.add_speaker.placeholder")));
        stack->addWidget(field);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(noteText(QStringLiteral("app.action.cancel")), popover);
        auto *create = new QPushButton(noteText(QStringLiteral("app.action.create")), popover);
        create->setObjectName(QStringLiteral("noteCreateSpeakerCreate"));
        create->setEnabled(false);
        buttons->addWidget(cancel);
        buttons->addWidget(create);
        stack->addLayout(buttons);
        auto submit = [this, field, popover] {
            const QString name = field->text();
            // Return in the field also leads here, even while the Create button is disabled, so
            // the blank name is refused again.
            if (name.trimmed().isEmpty())
                return;
            // Closed first, because createSpeaker can have the utterance redrawn, and the popover
            // is a child of this view. The name was copied out of the field before that.
            popover->close();
            createSpeaker(name);
        };
        QObject::connect(field, &QLineEdit::textChanged, create,
                         [create](const QString &text) { create->setEnabled(!text.trimmed().isEmpty()); });
        QObject::connect(field, &QLineEdit::returnPressed, popover, submit);
        QObject::connect(create, &QPushButton::clicked, popover, submit);
        QObject::connect(cancel, &QPushButton::clicked, popover, &QWidget::close);
        popover->move(m_speakerButton->mapToGlobal(QPoint(0, m_speakerButton->height())));
        popover->show();
        // The focus goes in after the popover is shown, so that the name can be typed at once.
        field->setFocus();
    }

    QString m_chunkId;
    TranscriptContent m_content;
    // This view's own copy: a speaker created here is added to it without touching the map the
    // caller passed.
    Speakers m_speakers;
    QPointer<NoteRendererActions> m_actions;
    // Unset until the user picks or creates a speaker in this view.
    std::optional<QString> m_selectedSpeakerId;
    QToolButton *m_speakerButton = nullptr;
};

QWidget *buttonView(const BlockContext &context)
{
    // Where the host cannot regenerate, null leaves the button out and no gap in its place.
    if (!context.actions || !context.actions->onRegenerateSummary)
        return nullptr;
    // The click comes long after the context has gone, so the action keeps its own guarded
    // pointer.
    QPointer<NoteRendererActions> actions = context.actions;
    // The call to action of the notes: the inverted scheme inside the moving gradient border.
    auto *button = new PrimaryButton({.title = noteText(QStringLiteral("app.action.regenerate")),
                                      .imageColor = paletteColor(ColorToken::bg),
                                      .imageSize = 12,
                                      .disabled = [] { return false; },
                                      .minWidth = 72,
                                      .style = PrimaryButton::Style::small,
                                      .gradientBorderColours = {QColor(112, 183, 255), QColor(101, 241, 232),
                                                                QColor(191, 77, 244)},
                                      .onAction =
                                              [actions] {
                                                  if (actions && actions->onRegenerateSummary)
                                                      actions->onRegenerateSummary();
                                              },
                                      .backgroundColor = paletteColor(ColorToken::text),
                                      .textColor = paletteColor(ColorToken::bg),
                                      .shakeWhenDisabled = true});
    button->setObjectName(QStringLiteral("noteRegenerate"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // Takes the rest of the row, so that the button keeps its own width at the left.
    layout->addStretch(1);
    return row;
}

} // namespace note_block_views

using namespace note_block_views;

QString noteText(const QString &key)
{
    return localized(key);
}

bool isBlank(const QList<Segment> &segments)
{
    // Joined before trimming, so several segments holding only spaces still count as blank.
    return MurvaneAnalysis::RichTextSegment::joinedText(segments).trimmed().isEmpty();
}

QFont headerFont(std::optional<MurvaneAnalysis::TextSize> size)
{
    // No size is treated as h4. headerView draws h4 in capitals and returns before it asks for
    // this font.
    switch (size.value_or(MurvaneAnalysis::TextSize::h4)) {
    case MurvaneAnalysis::TextSize::h1:
        return appFont(16, QFont::DemiBold);
    case MurvaneAnalysis::TextSize::h2:
        return appFont(14, QFont::DemiBold);
    case MurvaneAnalysis::TextSize::h3:
        return appFont(13, QFont::DemiBold);
    case MurvaneAnalysis::TextSize::h4:
        break;
    }
    return appFont(13, QFont::Medium);
}

QString timestampText(double seconds)
{
    // Tested before the conversion, as turning infinity or a non-number into an integer is
    // undefined.
    if (!std::isfinite(seconds))
        return {};
    const qint64 whole = qint64(std::trunc(seconds));
    // Fractions are cut off, not rounded, and the minutes do not carry into hours: 75.9 gives
    // "01:15" and 3725 gives "62:05".
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString taskTitle(const TaskContent &task)
{
    return task.owner ? task.name + QStringLiteral(" (") + *task.owner + u')' : task.name;
}

// Tests the exact opposite of accentSegments, so each segment of a topic lands in one of the two
// lists, in its original order.
QList<Segment> titleSegments(const QList<Segment> &segments)
{
    QList<Segment> found;
    for (const Segment &segment : segments) {
        if (!segment.annotations || !segment.annotations->color)
            found.append(segment);
    }
    return found;
}

QList<Segment> accentSegments(const QList<Segment> &segments)
{
    QList<Segment> found;
    for (const Segment &segment : segments) {
        if (segment.annotations && segment.annotations->color)
            found.append(segment);
    }
    return found;
}

QString speakerName(const std::optional<QString> &speakerId, const Speakers &speakers)
{
    // An utterance without a speaker and one whose id is not in the map both get the unknown
    // label.
    if (speakerId) {
        if (auto found = speakers.find(*speakerId); found != speakers.end())
            return found->second.name;
    }
    return noteText(QStringLiteral("recording.transcript.speaker.unknown"));
}

QString flattenedText(const Block &block)
{
    QStringList lines;
    // A list of pending blocks instead of recursion, so deep nesting does not use up the call
    // stack. The pointers refer into the given block, which must outlive the call. A list of A, a
    // callout with B and C, then D gives the lines A, B, C, D.
    std::vector<const Block *> pending{&block};
    while (!pending.empty()) {
        const Block *next = pending.back();
        pending.pop_back();
        std::vector<const Block *> children;
        if (const auto *list = std::get_if<Content::List>(&next->content.value)) {
            for (const MurvaneAnalysis::ListElement &element : list->value) {
                for (const Block &child : element.blocks)
                    children.push_back(&child);
            }
        } else if (const auto *columns = std::get_if<Content::Column>(&next->content.value)) {
            for (const QList<Block> &blocks : columns->value.blocks) {
                for (const Block &child : blocks)
                    children.push_back(&child);
            }
        } else if (const auto *callout = std::get_if<Content::Callout>(&next->content.value)) {
            for (const Block &child : callout->value.blocks)
                children.push_back(&child);
        } else if (const std::optional<QString> text = next->plainText(); text && !text->trimmed().isEmpty()) {
            lines.append(*text);
        }
        // In document order: the first child is taken next.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return lines.join(u'\n');
}

QWidget *makeBlockView(const Block &block, const BlockContext &context)
{
    // Stands in for a missing map until the end of this call; UtteranceView copies the map it is
    // given.
    const Speakers empty;
    const Speakers &speakers = context.speakers ? *context.speakers : empty;
    // Comes before the choice by kind, so it holds for all of them: at this depth a task or an
    // utterance too is only text, without its buttons. It also ends the recursion through
    // addChildren.
    if (context.depth >= maximumNesting) {
        const QString text = flattenedText(block);
        if (text.isEmpty())
            return nullptr;
        auto *view = plainText(text, makeStyle(13, QFont::Normal, ColorToken::text), nullptr);
        view->setObjectName(QStringLiteral("noteDeepText"));
        return view;
    }
    // The variant's type picks the branch at compile time. Blank texts and empty containers give
    // null, whereas an utterance, a note or a task gets its view even with an empty text.
    return std::visit(
            [&](const auto &content) -> QWidget * {
                using Case = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Case, Content::Header>) {
                    return isBlank(content.value.segments) ? nullptr : headerView(content.value, false);
                } else if constexpr (std::is_same_v<Case, Content::Topic>) {
                    return isBlank(content.value.segments) ? nullptr : headerView(content.value, true);
                } else if constexpr (std::is_same_v<Case, Content::RichText>) {
                    if (isBlank(content.value))
                        return nullptr;
                    auto *view = richText(content.value, descriptionStyle(), nullptr);
                    view->setObjectName(QStringLiteral("noteRichText"));
                    return view;
                } else if constexpr (std::is_same_v<Case, Content::Quote>) {
                    if (isBlank(content.value))
                        return nullptr;
                    auto *view = richText(content.value, descriptionStyle(), nullptr);
                    view->setObjectName(QStringLiteral("noteQuote"));
                    return view;
                } else if constexpr (std::is_same_v<Case, Content::List>) {
                    // Only a list without elements is dropped; one whose elements turn out blank
                    // still gives a widget.
                    return content.value.isEmpty() ? nullptr : listView(content.value, context);
                } else if constexpr (std::is_same_v<Case, Content::Column>) {
                    return content.value.blocks.isEmpty() ? nullptr : columnView(content.value, context);
                } else if constexpr (std::is_same_v<Case, Content::Callout>) {
                    return content.value.blocks.isEmpty() ? nullptr : calloutView(content.value, context);
                } else if constexpr (std::is_same_v<Case, Content::Transcript>) {
                    return new UtteranceView(block.id, content.value, speakers, context.actions);
                } else if constexpr (std::is_same_v<Case, Content::Note>) {
                    return new NoteCard(content.value);
                } else if constexpr (std::is_same_v<Case, Content::Task>) {
                    return new TaskCard(block.id, content.value, context.actions);
                } else if constexpr (std::is_same_v<Case, Content::ButtonCase>) {
                    return buttonView(context);
                } else {
                    return nullptr; // a divider
                }
            },
            block.content.value);
}

} // namespace murvane::NoteRenderer
