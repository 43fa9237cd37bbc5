/*
 * Draws the top of a recording's page and carries out its actions: title editing, starring,
 * sharing, exporting, tags and team visibility. The whole content is thrown away and built again
 * by refresh, which the recording's change signals queue, so anything that must outlive a rebuild
 * (the title being typed, the percentage shown, the chosen visibility) is held in members and not
 * in widgets. Actions go out through the callbacks in m_options, many of which may be absent, and
 * their results come back through the recording's signals or a completion. Callbacks that can
 * finish late hold a guarded pointer to the panel.
 */
#include "MurvanePlatform/Workspace/Workspace.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Integrations/EmailSummary.h"
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "Murvane/RecordingDetail/AudioBar.h"
#include "Murvane/RecordingDetail/DetailHeaderActions.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/RecordingDetail/RecordingVisibilityControl.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/ItemListLayout.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneOnboarding/WalkthroughContainer.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace DetailPanelHeaderFile {

// These two are fixed colours, the same in the light and dark look, unlike the palette tokens used
// elsewhere here.
const QColor kStarYellow = QColor::fromRgbF(0.984f, 0.749f, 0.141f);
const QColor kProcessingYellow = QColor(0xF5, 0xB7, 0x00);

// A button that paints one symbol, tinted by a token or a fixed colour.
class HeaderSymbolButton final : public QToolButton
{
public:
    // `size` is the clickable area and `side` the square the symbol is drawn in. `tint` is a
    // function, asked at each paint, so a repaint after a change of look picks up the new colour
    // without rebuilding the button.
    HeaderSymbolButton(QString symbol, QSize size, int side, std::function<QColor()> tint, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
        , m_side(side)
        , m_tint(std::move(tint))
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }
    const QString &symbol() const { return m_symbol; }

protected:
    // The base class is not called, so no frame, text or disabled look is drawn. A button disabled
    // to serve as a plain picture therefore keeps its full tint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(m_side, m_side));
        // Moves the symbol's square so that its centre meets the button's. For a 32 by 28 button
        // and a side of 14, the centre (7, 7) goes to (16, 14) and the symbol starts at (9, 7).
        Symbols::draw(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()), m_tint());
    }

private:
    QString m_symbol;
    int m_side;
    std::function<QColor()> m_tint;
};

// The rounded box the audio slot's rows sit in.
class RowBox final : public QWidget
{
public:
    explicit RowBox(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 8, paletteColor(ColorToken::surfaceSecondary),
                                 paletteColor(ColorToken::borderSubtle));
    }
};

// A tag chip (plain text); the delete badge shows while the pointer is over it.
class TagChip final : public QWidget
{
public:
    TagChip(const QString &tag, std::function<void()> onDelete, QWidget *parent)
        : QWidget(parent)
        , m_tag(tag)
        , m_onDelete(std::move(onDelete))
    {
        setObjectName(QStringLiteral("tagChip"));
        setFont(appFont(12, QFont::Medium));
        setToolTip(tag);
        // The 20 leaves 10 on either side of the text, and the 6 added below is room for the badge
        // to stick out at the right. A 40 wide text gives a chip of 60 in a widget of 66; the
        // height of 28 is the 22 of the chip plus 6 above it. paintEvent relies on these same
        // numbers.
        const int width = QFontMetrics(font()).horizontalAdvance(tag) + 20;
        setFixedSize(width + 6, 28);
        setAttribute(Qt::WA_Hover);
    }
    const QString &tag() const { return m_tag; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(0, 6, width() - 6, 22);
        QPainterPath path;
        path.addRoundedRect(chip, 11, 11);
        painter.fillPath(path, paletteColor(ColorToken::surfaceSecondary));
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(chip, Qt::AlignCenter, m_tag);
        if (m_badge > 0) {
            // The 12 wide badge overlaps the chip's top right corner: in a widget 66 wide it spans
            // 54 to 66, while the chip ends at 60.
            const QRectF badge(width() - 12, 0, 12, 12);
            painter.setOpacity(m_badge);
            painter.setPen(Qt::NoPen);
            // A disc in the page colour lies under the symbol, so the chip's edge does not show
            // through its gaps.
            painter.setBrush(paletteColor(ColorToken::bg));
            painter.drawEllipse(badge);
            Symbols::draw(painter, QStringLiteral("xmark.circle.fill"), badge, paletteColor(ColorToken::textTertiary));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The target is 14 square, 2 more than the badge, and does not depend on how far the badge
        // has faded in. A press elsewhere on the chip does nothing.
        if (underMouse() && QRectF(width() - 14, 0, 14, 14).contains(event->position()) && m_onDelete)
            m_onDelete();
    }
    void enterEvent(QEnterEvent *) override { showBadge(true); }
    void leaveEvent(QEvent *) override { showBadge(false); }

private:
    // The delete badge fades in and out with the pointer, ease-in-out over 0.1 s.
    void showBadge(bool shown)
    {
        // The fade starts from the opacity now shown, so a pointer that leaves halfway causes no
        // jump: from 0.4 towards 0, the middle of the animation stands at 0.2.
        const double from = m_badge;
        const double to = shown ? 1.0 : 0.0;
        QPointer<TagChip> self(this);
        Motion::animate(this, "tagBadge", 0.1, QEasingCurve::InOutQuad, [self, from, to](double v) {
            if (!self)
                return;
            self->m_badge = from + (to - from) * v;
            self->update();
        });
    }

    QString m_tag;
    std::function<void()> m_onDelete;
    double m_badge = 0;
};

// The dashed "+ Add tag" button before the chips.
class AddTagButton final : public QToolButton
{
public:
    explicit AddTagButton(QWidget *parent)
        : QToolButton(parent)
    {
        setObjectName(QStringLiteral("addTagButton"));
        setFont(appFont(11, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
        const QString text = detailText(QStringLiteral("recording.detail.header.add_tag"));
        setToolTip(text);
        setAccessibleName(detailText(QStringLiteral("recordings.alert.add_tag.title")));
        // The size follows the translated text and the font, with 10 of padding at either side and
        // 3 above and below, so a longer translation is not cut.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 20, QFontMetrics(font()).height() + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1 wide line on pixel centres; on the bare rectangle half
        // of it would fall outside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QPen pen(paletteColor(ColorToken::borderSubtle), 1);
        // Dash lengths count in pen widths, here 4 drawn and 3 open. The flat cap keeps the gaps
        // at 3, as a square cap would lengthen both ends of each dash.
        pen.setDashPattern({4, 3});
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawPath(path);
        // The faded text colour as far as it still reads on the page.
        painter.setPen(readableOnPage(paletteColor(ColorToken::text, 0.28)));
        painter.drawText(rect(), Qt::AlignCenter, detailText(QStringLiteral("recording.detail.header.add_tag")));
    }
};

// The title row: the heading on the left and the buttons on the right, on one line where both
// fit; where the column is too narrow for that, the buttons go on to a line of their own below
// the heading (still at the right) rather than pressing the heading into a few letters.
class HeadingRowLayout final : public ItemListLayout
{
public:
    // Expects exactly two items in a fixed order, the heading first and the buttons second. With
    // fewer than two it reports an empty size and places nothing, which covers the time while the
    // row is still being filled.
    explicit HeadingRowLayout(QWidget *owner)
        : ItemListLayout(owner)
    {
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing run through the same arrange call, so the height promised to the
    // parent layout cannot differ from the height used.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The preferred size is the one-line form; the stacked form comes in when the column gives
    // less width than that form can bear.
    QSize sizeHint() const override
    {
        if (m_items.size() < 2)
            return {};
        const QSize heading = m_items[0]->sizeHint();
        const QSize actions = m_items[1]->sizeHint();
        return {heading.width() + gap + actions.width(), std::max(heading.height(), actions.height())};
    }
    QSize minimumSize() const override
    {
        if (m_items.size() < 2)
            return {};
        // Since the two may be stacked, the least width is that of the wider one and not their
        // sum. A heading of at least 120 and buttons of 200 give 200, and the height is then the
        // stacked height at that width.
        const int width = std::max(m_items[0]->minimumSize().width(), m_items[1]->sizeHint().width());
        return {width, heightForWidth(width)};
    }
    void setGeometry(const QRect &rect) override
    {
        // The base class records the rectangle, which geometry() answers later; the items
        // themselves are placed by arrange.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static constexpr int gap = 12;
    static constexpr int lineGap = 8;

    // A wrapped title grows taller as it gets narrower, so its height must be asked for the width
    // it will really have. Items without that dependency, such as the edit field, give their
    // preferred height.
    static int headingHeight(QLayoutItem *heading, int width)
    {
        return heading->hasHeightForWidth() ? heading->heightForWidth(width) : heading->sizeHint().height();
    }
    // Places the two items in `rect` (when `place`) and answers the height they take.
    int arrange(const QRect &rect, bool place) const
    {
        if (m_items.size() < 2)
            return 0;
        QLayoutItem *heading = m_items[0];
        QLayoutItem *actions = m_items[1];
        const QSize buttons = actions->sizeHint();
        // With a row of 500 and buttons of 180, 308 is left beside them; a heading that needs at
        // least 100 fits on the same line. With a row of 260 just 68 is left, so the heading takes
        // the full 260 and the buttons go below it.
        const int besideWidth = rect.width() - gap - buttons.width();
        const bool oneLine = besideWidth >= heading->minimumSize().width();
        const int headingWidth = oneLine ? besideWidth : rect.width();
        const int headingTall = headingHeight(heading, headingWidth);
        if (oneLine) {
            if (place) {
                heading->setGeometry(QRect(rect.left(), rect.top(), headingWidth, headingTall));
                // QRect::right() is one less than the real edge, hence the + 1. In a row of 500
                // starting at 0, buttons of 180 begin at 320, which is the heading's 308 plus the
                // gap of 12.
                actions->setGeometry(QRect(QPoint(rect.right() + 1 - buttons.width(), rect.top()), buttons));
            }
            return std::max(headingTall, buttons.height());
        }
        if (place) {
            heading->setGeometry(QRect(rect.left(), rect.top(), headingWidth, headingTall));
            actions->setGeometry(
                    QRect(QPoint(rect.right() + 1 - buttons.width(), rect.top() + headingTall + lineGap), buttons));
        }
        return headingTall + lineGap + buttons.height();
    }
};

// The layout installs itself on `owner`, so call this once per widget. The margins are zeroed
// because a new layout otherwise takes them from the style; callers that need some set them
// afterwards.
QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace DetailPanelHeaderFile

// m_recording reads the stored m_options, as the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so m_options has to stay declared before
// m_recording.
DetailPanelHeader::DetailPanelHeader(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
    , m_tagForm(new AddTagFormState(this))
{
    setObjectName(QStringLiteral("detailHeader"));
    // A recording that reports no visibility leaves the member's default in place. From here on
    // the header works with m_currentVisibility and does not read the recording's value again.
    if (m_recording && m_recording->visibility())
        m_currentVisibility = *m_recording->visibility();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 4);
    m_layout->setSpacing(0);
    if (MurvaneModelsUI::Recording *recording = m_recording) {
        // The connections are queued because a signal can be emitted from inside a click on one of
        // the header's own widgets, as when the star button calls setStarred. The rebuild then
        // waits until that handler has returned. A new value shown in the header needs its signal
        // added to this list, or it stays stale until another change comes along.
        for (auto signal : {&MurvaneModelsUI::Recording::titleChanged, &MurvaneModelsUI::Recording::starredChanged,
                            &MurvaneModelsUI::Recording::folderIdChanged, &MurvaneModelsUI::Recording::tagsChanged,
                            &MurvaneModelsUI::Recording::progressChanged, &MurvaneModelsUI::Recording::audioInfoChanged,
                            &MurvaneModelsUI::Recording::analysisChanged, &MurvaneModelsUI::Recording::eventChanged,
                            &MurvaneModelsUI::Recording::dateChanged, &MurvaneModelsUI::Recording::sourceChanged,
                            &MurvaneModelsUI::Recording::durationChanged})
            connect(recording, signal, this, &DetailPanelHeader::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void DetailPanelHeader::clearSlots()
{
    // The pointers are cleared before the widgets go. Code that runs between two builds, or in a
    // state that lacks one of these widgets, tests them for null instead of reaching a widget that
    // is on its way out.
    m_titleField = nullptr;
    m_titleLabel = nullptr;
    m_audioBar = nullptr;
    m_moreButton = nullptr;
    m_debugButton = nullptr;
    m_visibility = nullptr;
    // A rebuild can start inside an event of one of these widgets (Return in the title field, a
    // double-click on the title), so they must not be deleted on the spot.
    clearLayoutLater(m_layout);
}

// Rebuilds everything from the recording's current values, so it may be called at any time and any
// number of times. Without a recording the header stays empty. The order of the calls is the order
// from top to bottom.
void DetailPanelHeader::refresh()
{
    clearSlots();
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    // buildBreadcrumb dereferences the folder id without a check, so this test is its
    // precondition. An empty id counts as no folder.
    if (recording->folderId() && !recording->folderId()->isEmpty()) {
        m_layout->addWidget(buildBreadcrumb());
        m_layout->addSpacing(8);
    }
    m_layout->addWidget(buildTitleRow());
    m_layout->addSpacing(8);
    m_layout->addWidget(buildMetadataLine());
    m_layout->addSpacing(12);
    m_layout->addWidget(buildTagRow());
    m_layout->addSpacing(16);
    m_layout->addWidget(buildAudioSlot());
    // Asked at each rebuild and not stored, so a change of team membership shows with the next
    // refresh. Without the callback there is no visibility row.
    if (m_options.belongsToTeam && m_options.belongsToTeam()) {
        m_layout->addSpacing(12);
        m_layout->addWidget(buildVisibilityRow());
    }
}

QWidget *DetailPanelHeader::buildBreadcrumb()
{
    using namespace DetailPanelHeaderFile;
    auto *crumb = new QWidget(this);
    crumb->setObjectName(QStringLiteral("breadcrumb"));
    auto *layout = row(crumb, 4);
    const QString folderId = *m_recording->folderId();
    // The name can be unknown, either because the callback is absent or because it finds no folder
    // with this id; the text then falls back to "Folder" and the button still opens the folder by
    // id.
    std::optional<QString> name = m_options.folderName ? m_options.folderName(folderId) : std::nullopt;
    auto *folder = new QToolButton(crumb);
    folder->setObjectName(QStringLiteral("breadcrumbFolder"));
    // A tool button shows its text as is (no mnemonic markup beyond "&", doubled here).
    folder->setText(name.value_or(QStringLiteral("Folder")).replace(u'&', QStringLiteral("&&")));
    folder->setFont(appFont(11, QFont::Normal));
    folder->setAutoRaise(true);
    folder->setCursor(Qt::PointingHandCursor);
    // Both colours are set again with every change of look: a breadcrumb drawn in one look kept
    // its folder and title in that look's greys in the other.
    const auto paintFolder = [folder] {
        folder->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }")
                                      .arg(paletteColor(ColorToken::textTertiary).name(QColor::HexArgb)));
    };
    paintFolder();
    onThemeChange(folder, paintFolder);
    connect(folder, &QToolButton::clicked, this, [this, folderId] {
        if (m_options.openFolder)
            m_options.openFolder(folderId);
    });
    layout->addWidget(folder);
    auto *chevron = new HeaderSymbolButton(
            QStringLiteral("chevron.right"), QSize(8, 8), 8, [] { return paletteColor(ColorToken::text, 0.28); },
            crumb);
    // Disabled so that it takes no clicks, and announced as a graphic so that a screen reader does
    // not offer it as a button.
    chevron->setEnabled(false);
    NSAccessibility::setAccessibilityRole(chevron, QAccessible::Graphic);
    layout->addWidget(chevron);
    // The title again, on one line that ends with an ellipsis where the column is narrower: a label
    // as wide as the whole title held the header wider than its column, and the title row lower than
    // its wrapped heading and buttons need.
    auto *title = new ElidedLabel(m_recording->title(), crumb);
    title->setObjectName(QStringLiteral("breadcrumbTitle"));
    title->setFont(appFont(11, QFont::Normal));
    const auto paintTitle = [title] { title->setTextColor(paletteColor(ColorToken::text, 0.28)); };
    paintTitle();
    onThemeChange(title, paintTitle);
    // The stretch gives the title all the width the folder and chevron leave, which is what it is
    // shortened to.
    layout->addWidget(title, 1);
    return crumb;
}

// The heading takes one of three forms: the processing status, the edit field or the title label.
// Processing wins over editing, so a recording that goes back to processing during an edit shows
// its status; m_isEditing and the typed text stay in place, and the field returns with them once
// processing ends.
QWidget *DetailPanelHeader::buildTitleRow()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("titleRow"));
    auto *layout = new HeadingRowLayout(titleRow);
    // The buttons at the row's right end.
    auto *actionsBox = new QWidget(titleRow);
    actionsBox->setObjectName(QStringLiteral("titleActions"));
    auto *actions = row(actionsBox, 8);
    QFont titleFont = appFont(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    if (recording->isInProgress()) {
        auto *status = new QWidget(titleRow);
        status->setObjectName(QStringLiteral("processingStatus"));
        auto *statusRow = row(status, 8);
        auto *text = new QLabel(detailText(QStringLiteral("recording.status.processing")), status);
        text->setFont(titleFont);
        // This palette is used again for the percentage below, which keeps the two texts in one
        // colour.
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, kProcessingYellow);
        text->setPalette(p);
        statusRow->addWidget(text);
        auto *loading = new LoadingView({}, 4.0, kProcessingYellow, status);
        loading->setFixedSize(18, 18);
        statusRow->addWidget(loading);
        // A recording still being made has no percentage, just the status text and the spinner.
        if (!beingRecordedNow()) {
            // A new value counts from the one shown to it, ease-in-out over 0.4 s (at once under
            // reduced motion); a rebuild on the way carries on from where the count stands.
            const int target = std::max(5, progressPercent(recording->progress(), true));
            // The target is at least 5. On the first build m_shownPercent is empty, so the count
            // starts at its target and nothing moves. If 20 is shown and the progress becomes 60,
            // it runs from 20 and stands at 40 halfway; a rebuild at that moment starts again from
            // 40.
            const double from = m_shownPercent.value_or(target);
            auto *percent = new QLabel(QString::number(int(std::lround(from))) + u'%', status);
            percent->setObjectName(QStringLiteral("processingPercent"));
            percent->setFont(titleFont);
            percent->setPalette(p);
            statusRow->addWidget(percent);
            // Stored before the animation begins, so that a rebuild ahead of its first step still
            // finds a starting value.
            m_shownPercent = from;
            if (from != target) {
                // Two guards, as the two end at different times: a rebuild replaces the label
                // while the panel lives on. The count goes on in m_shownPercent even when its
                // label is gone.
                QPointer<DetailPanelHeader> self(this);
                QPointer<QLabel> label(percent);
                Motion::animate(this, "processingPercent", percentSeconds, QEasingCurve::InOutQuad,
                                [self, label, from, target](double progress) {
                                    if (!self)
                                        return;
                                    self->m_shownPercent = from + (target - from) * progress;
                                    if (label)
                                        label->setText(QString::number(int(std::lround(*self->m_shownPercent))) + u'%');
                                });
            }
        }
        // The row is as wide as the heading's place: its words stay together at the left.
        statusRow->addStretch(1);
        layout->addWidget(status);
    } else if (m_isEditing) {
        m_titleField = new QLineEdit(titleRow);
        m_titleField->setObjectName(QStringLiteral("titleField"));
        m_titleField->setPlaceholderText(detailText(QStringLiteral("recording.detail.recording_title")));
        m_titleField->setFont(titleFont);
        m_titleField->setFrame(false);
        // Filled from the member and not from the recording, so a rebuild in the middle of typing,
        // caused by a progress or tag change for instance, keeps what was typed.
        m_titleField->setText(m_editedTitle);
        // Restyled at a change of look while the title is being edited (the desktop's switch comes
        // at any moment).
        const auto paintField = [field = m_titleField] {
            field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                         .arg(paletteColor(ColorToken::text).name(QColor::HexArgb)));
        };
        paintField();
        onThemeChange(m_titleField, paintField);
        // textEdited reports the user's typing and not setText, so filling the field above does
        // not come back through here.
        connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString &text) { m_editedTitle = text; });
        connect(m_titleField, &QLineEdit::returnPressed, this, &DetailPanelHeader::commitEditing);
        layout->addWidget(m_titleField);
        // A rebuild makes a new field, which has to be given the focus again for typing to go on.
        m_titleField->setFocus();
    } else {
        m_titleLabel = new TokenLabel(recording->title(), ColorToken::text, titleFont, titleRow);
        m_titleLabel->setObjectName(QStringLiteral("title"));
        m_titleLabel->setWordWrap(true);
        // Room for three lines and 2 spare pixels; a longer title is cut off there and does not
        // push the rest of the header down.
        m_titleLabel->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 3 + 2);
        // Sends the label's events through eventFilter, where a double-click starts the editing.
        // The label exists just in this branch, so a recording in progress cannot be edited that
        // way.
        m_titleLabel->installEventFilter(this);
        layout->addWidget(m_titleLabel);
    }
    // Must come after the heading: HeadingRowLayout takes its first item for the heading and its
    // second for the buttons.
    layout->addWidget(actionsBox);

    auto *debug = new HeaderSymbolButton(
            QStringLiteral("ant"), QSize(28, 28), 13, [] { return paletteColor(ColorToken::textTertiary); }, actionsBox);
    debug->setObjectName(QStringLiteral("debugButton"));
    debug->setAccessibleName(detailText(QStringLiteral("recording.detail.header.copy_id")));
    // One click does two things: it hands the id to copyIdentifier and opens or closes the details
    // popover.
    connect(debug, &QToolButton::clicked, this, [this] {
        if (m_recording && m_options.copyIdentifier)
            m_options.copyIdentifier(m_recording->id());
        toggleDebugPopover();
    });
    m_debugButton = debug;
    actions->addWidget(debug, 0, Qt::AlignTop);

    // Read once, so that the symbol, its colour and its spoken name agree. The captured value does
    // not go stale, since starredChanged brings a rebuild with a new button.
    const bool starred = recording->starred();
    auto *star = new HeaderSymbolButton(
            starred ? QStringLiteral("star.fill") : QStringLiteral("star"), QSize(32, 28), 14,
            [starred] { return starred ? kStarYellow : paletteColor(ColorToken::textMuted); }, actionsBox);
    star->setObjectName(QStringLiteral("starButton"));
    star->setAccessibleName(
            detailText(starred ? QStringLiteral("recording.menu.unstar") : QStringLiteral("recording.menu.star")));
    walkthroughAnchor(star, WalkthroughAnchorId::detailStar);
    connect(star, &QToolButton::clicked, this, &DetailPanelHeader::toggleStarred);
    actions->addWidget(star, 0, Qt::AlignTop);

    // The share rows are computed now and not when the menu opens, so whether the e-mail entry is
    // enabled follows the analysis as of the last rebuild; analysisChanged triggers one.
    auto *share = DetailHeaderActions::makeShareButton(shareItems(), actionsBox);
    // A recording kept on this computer has no web page, nothing to share or send to a connected
    // app until the backend has it.
    const bool notUploaded = Recordings::isUncreatedRecordingId(recording->id());
    if (recording->isInProgress() || notUploaded) {
        share->setEnabled(false);
        // The effect fades the whole button to 40 percent, to show that it is disabled. The button
        // takes ownership of the effect through setGraphicsEffect.
        auto *dim = new QGraphicsOpacityEffect(share);
        dim->setOpacity(0.4);
        share->setGraphicsEffect(dim);
    }
    walkthroughAnchor(share, WalkthroughAnchorId::detailShare);
    actions->addWidget(share, 0, Qt::AlignTop);
    // The same two conditions that disable sharing leave the export button out entirely. Its two
    // lists come from one method, called with true for the connected tools and false for those
    // that can be added.
    if (!recording->isInProgress() && !notUploaded) {
        QWidget *exportButton = DetailHeaderActions::makeExportButton(
                [this] { return exportItems(true); }, [this] { return exportItems(false); }, {}, actionsBox);
        walkthroughAnchor(exportButton, WalkthroughAnchorId::detailExport);
        actions->addWidget(exportButton, 0, Qt::AlignTop);
    }

    auto *more = new HeaderSymbolButton(
            QStringLiteral("ellipsis.vertical"), QSize(32, 28), 14, [] { return paletteColor(ColorToken::textMuted); },
            actionsBox);
    more->setObjectName(QStringLiteral("moreButton"));
    more->setAccessibleName(detailText(QStringLiteral("recording.detail.header.more")));
    connect(more, &QToolButton::clicked, this, &DetailPanelHeader::toggleMoreMenu);
    m_moreButton = more;
    actions->addWidget(more, 0, Qt::AlignTop);
    return titleRow;
}

QWidget *DetailPanelHeader::buildMetadataLine()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("metadataLine"));
    auto *layout = row(line, 8);
    // The length text is made when the recording is; one made before its audio was uploaded (a
    // meeting just recorded) has none, and the line then reads the length the audio brought.
    QString length = recording->durationRepresentable();
    if (length.isEmpty())
        length = MurvaneModelsUI::Recording::formattedDuration(recording->duration());
    // Takes the parts in the order metadataLine gives them; the loop adds the dots and the symbols
    // and decides nothing about which parts appear.
    const QList<MetadataItem> items = metadataLine(recording->date(), length, recording->event(), recording->source());
    for (int i = 0; i < items.size(); ++i) {
        // The dot goes before each part but the first, so n parts have n - 1 dots and a single
        // part has none.
        if (i > 0)
            // The separator dot of the metadata line.
            layout->addWidget(new TokenDot(2, ColorToken::text, 0.28, line), 0, Qt::AlignVCenter);
        const MetadataItem &item = items[i];
        if (!item.symbol.isEmpty()) {
            // Symbol and text share a box of their own with a gap of 3, tighter than the 8 between
            // parts, so that they read as one.
            auto *badge = new QWidget(line);
            auto *badgeRow = row(badge, 3);
            auto *symbol = new HeaderSymbolButton(
                    item.symbol, QSize(10, 10), 9, [] { return paletteColor(ColorToken::textTertiary); }, badge);
            symbol->setEnabled(false);
            NSAccessibility::setAccessibilityRole(symbol, QAccessible::Graphic);
            badgeRow->addWidget(symbol);
            badgeRow->addWidget(new TokenLabel(item.text, ColorToken::textTertiary, appFont(12, QFont::Normal), badge));
            layout->addWidget(badge);
        } else {
            layout->addWidget(new TokenLabel(item.text, ColorToken::textTertiary, appFont(12, QFont::Normal), line));
        }
    }
    layout->addStretch(1);
    return line;
}

QWidget *DetailPanelHeader::buildTagRow()
{
    using namespace DetailPanelHeaderFile;
    auto *tags = new QWidget(this);
    tags->setObjectName(QStringLiteral("tagRow"));
    auto *layout = row(tags, 6);
    // Replaces the zero margins that row() has set.
    layout->setContentsMargins(0, 6, 6, 0);
    auto *add = new AddTagButton(tags);
    connect(add, &QToolButton::clicked, this, &DetailPanelHeader::showAddTag);
    layout->addWidget(add);
    // The tags are optional; a recording without a list shows the add button alone. The chip's
    // callback copies the tag's text, so it does not depend on the list, which may change before
    // the click.
    if (const auto &list = m_recording->tags()) {
        for (const QString &tag : *list)
            layout->addWidget(new TagChip(
                    tag, [this, tag] { removeTag(tag); }, tags));
    }
    layout->addStretch(1);
    tags->setMinimumHeight(28);
    return tags;
}

// Shows exactly one of three contents, chosen by audioSlot(). m_audioBar is set for the player
// alone and stays null for the other two.
QWidget *DetailPanelHeader::buildAudioSlot()
{
    using namespace DetailPanelHeaderFile;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *box = new RowBox(this);
    auto *layout = row(box, 8);
    const AudioSlot slot = audioSlot();
    switch (slot) {
    case AudioSlot::preparing: {
        box->setObjectName(QStringLiteral("audioPreparing"));
        layout->setContentsMargins(12, 8, 12, 8);
        auto *busy = new QProgressBar(box);
        // A range of 0 to 0 is Qt's way to show a busy indicator without a known end.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(16, 16);
        layout->addWidget(busy);
        layout->addWidget(new TokenLabel(detailText(QStringLiteral("recording.detail.audio.preparing")),
                                         ColorToken::textTertiary, appFont(12, QFont::Normal), box));
        layout->addStretch(1);
        break;
    }
    case AudioSlot::player: {
        box->setObjectName(QStringLiteral("audioPlayerRow"));
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(10);
        // The link may be missing even when there is audio, for example when a durable copy is
        // what made the slot a player; the bar is then given an empty link along with the download
        // callback.
        std::optional<QUrl> link;
        if (recording->audioInfo())
            link = recording->audioInfo()->link;
        m_audioBar = new AudioBar({.player = m_options.player,
                                   .recordingId = recording->id(),
                                   .recordingDuration = recording->duration(),
                                   .audioLink = link,
                                   .download = m_options.downloadAudio},
                                  box);
        layout->addWidget(m_audioBar, 1);
        break;
    }
    case AudioSlot::unavailable: {
        box->setObjectName(QStringLiteral("audioUnavailable"));
        layout->setContentsMargins(12, 8, 12, 8);
        auto *symbol = new HeaderSymbolButton(
                QStringLiteral("waveform.slash"), QSize(14, 14), 12,
                [] { return paletteColor(ColorToken::textTertiary); }, box);
        symbol->setEnabled(false);
        NSAccessibility::setAccessibilityRole(symbol, QAccessible::Graphic);
        layout->addWidget(symbol);
        // The recording picks the message, so the reason shown can differ from one recording to
        // the next.
        layout->addWidget(new TokenLabel(detailText(recording->audioUnavailableMessageKey()), ColorToken::textTertiary,
                                         appFont(12, QFont::Normal), box));
        layout->addStretch(1);
        break;
    }
    }
    return box;
}

// Without a sessions callback the answer is false, and the recording is treated as one that is no
// longer being made.
bool DetailPanelHeader::beingRecordedNow() const
{
    return m_recording && m_options.sessions && isBeingRecordedNow(m_options.sessions(), m_recording->id());
}

bool DetailPanelHeader::isAudioPreparing() const
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return false;
    // Audio counts as present when the server has it or a durable copy exists; audioSlot() uses
    // the same test, and the two must change together. The call is qualified because the plain
    // name would find this method.
    return RecordingDetail::isAudioPreparing(recording->progress(),
                                             recording->isServerAudioAvailable() || recording->hasDurableAudioCopy(),
                                             recording->analysis() != nullptr);
}

// Safe to call without a recording: all three inputs are then false.
AudioSlot DetailPanelHeader::audioSlot() const
{
    MurvaneModelsUI::Recording *recording = m_recording;
    const bool hasAudio = recording && (recording->isServerAudioAvailable() || recording->hasDurableAudioCopy());
    return RecordingDetail::audioSlot(beingRecordedNow(), hasAudio, isAudioPreparing());
}

void DetailPanelHeader::startEditing()
{
    if (!m_recording)
        return;
    // The text and the flag must be set before refresh, which builds the edit field out of them.
    m_editedTitle = m_recording->title();
    m_isEditing = true;
    refresh();
}

void DetailPanelHeader::commitEditing()
{
    // Ends a second commit at once, because the first one has cleared m_isEditing; a title is sent
    // once per edit.
    if (!m_isEditing || !m_recording)
        return;
    // The field's own text wins over the member where the field exists. During processing there is
    // none, and the last text typed is used.
    if (m_titleField)
        m_editedTitle = m_titleField->text();
    // The title goes as typed, untrimmed and even when empty or unchanged: the backend's answer
    // is what the header shows afterwards.
    m_isEditing = false;
    if (m_options.updateTitle)
        m_options.updateTitle(m_recording->id(), m_editedTitle);
    // Puts the label back with the recording's title as it is now. A title that changes later
    // arrives through titleChanged and another rebuild.
    refresh();
}

void DetailPanelHeader::toggleStarred()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    // The new value is set on the recording first, so the star changes without waiting for a
    // reply, and is then passed on: an unstarred recording gets setStarred(true), and toggleStar
    // receives its id and true. The button itself is redrawn by the rebuild that starredChanged
    // queues.
    const bool starred = !recording->starred();
    recording->setStarred(starred);
    if (m_options.toggleStar)
        m_options.toggleStar(recording->id(), starred);
}

// Decides which rows the menu has, as text keys from top to bottom. A finished recording that can
// be deleted has edit, move, star and delete; one in processing but no longer being recorded loses
// edit; one being recorded right now keeps just move.
QStringList DetailPanelHeader::moreMenuRows() const
{
    QStringList rows;
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return rows;
    const bool live = beingRecordedNow();
    if (!live && !recording->isInProgress())
        rows << QStringLiteral("recording.menu.edit_title");
    rows << QStringLiteral("recording.menu.move_to_folder");
    if (!live)
        rows << (recording->starred() ? QStringLiteral("recording.menu.unstar")
                                      : QStringLiteral("recording.menu.star"));
    if (m_options.onDelete && !live)
        rows << QStringLiteral("app.action.delete");
    return rows;
}

// Turns the keys into rows. `close` is handed to the lists as their pick callback, which MenuList
// runs before the row's action, so the menu is gone by the time a dialog or the edit field
// appears.
QWidget *DetailPanelHeader::buildMoreMenu(std::function<void()> close)
{
    using DetailHeaderActions::Item;
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("moreMenu"));
    menu->setFixedWidth(180);
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    QList<Item> rows;
    QList<Item> destructive;
    for (const QString &key : moreMenuRows()) {
        Item item;
        // The text key doubles as the row's id, so MenuList::pick takes the same keys that
        // moreMenuRows returns.
        item.id = key;
        item.title = detailText(key);
        if (key == QStringLiteral("recording.menu.edit_title")) {
            item.icon = QStringLiteral("pencil");
            item.action = [this] { startTitleEditing(); };
        } else if (key == QStringLiteral("recording.menu.move_to_folder")) {
            item.icon = QStringLiteral("folder");
            item.action = [this] { requestMoveToFolder(); };
        } else if (key == QStringLiteral("app.action.delete")) {
            item.icon = QStringLiteral("trash");
            item.isDestructive = true;
            item.action = [this] {
                if (m_options.onDelete)
                    m_options.onDelete();
            };
            // Kept apart for the second list below the separator, wherever its key stands in the
            // order.
            destructive.append(item);
            continue;
        } else {
            // This last branch serves the two star keys, star and unstar. A key added to
            // moreMenuRows needs a branch of its own, or it would end up toggling the star.
            item.icon = recording && recording->starred() ? QStringLiteral("star.fill") : QStringLiteral("star");
            item.action = [this] { toggleStarFromMenu(); };
        }
        rows.append(item);
    }
    layout->addWidget(new DetailHeaderActions::MenuList(rows, close, menu));
    if (!destructive.isEmpty()) {
        layout->addWidget(DetailHeaderActions::makeMenuSeparator(menu));
        layout->addWidget(new DetailHeaderActions::MenuList(destructive, close, menu));
    }
    return menu;
}

// The pointer stays set after the popover has closed, so both tests are needed.
bool DetailPanelHeader::isMoreMenuShown() const
{
    return m_morePopover && m_morePopover->isShown();
}

void DetailPanelHeader::toggleMoreMenu()
{
    if (isMoreMenuShown()) {
        m_morePopover->close();
        return;
    }
    // Null when the header was built without a recording; there is then nothing to attach the menu
    // to.
    if (!m_moreButton)
        return;
    // The menu is built before its popover exists, so the callback looks up m_morePopover when it
    // runs and does not capture it here. It also checks that the panel is still there.
    QPointer<DetailPanelHeader> self(this);
    QWidget *menu = buildMoreMenu([self] {
        if (self && self->m_morePopover)
            self->m_morePopover->close();
    });
    m_morePopover = DetailHeaderActions::showAnchoredPopover(menu, m_moreButton, {});
}

// Takes a snapshot: the values are read while the panel is built and do not follow later changes.
// toggleDebugPopover builds a new one for each opening.
QWidget *DetailPanelHeader::buildDebugPopover()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("debugPopover"));
    panel->setMinimumWidth(220);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    if (!recording)
        return panel;
    const auto heading = [panel, layout](const QString &text) {
        layout->addWidget(new TokenLabel(text, ColorToken::textMuted, appFont(15, QFont::DemiBold), panel));
    };
    const auto divider = [panel, layout] {
        layout->addSpacing(2);
        auto *line = new QWidget(panel);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        // The colour is read once, which is enough for a line that lasts as long as one opening of
        // the popover.
        QPalette p = line->palette();
        p.setColor(QPalette::Window, paletteColor(ColorToken::border));
        line->setPalette(p);
        layout->addWidget(line);
        layout->addSpacing(2);
    };
    const auto row = [panel, layout](const QString &label, const QString &value) {
        auto *line = new QWidget(panel);
        auto *rowLayout = new QHBoxLayout(line);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(new TokenLabel(label + u':', ColorToken::textTertiary, appFont(12, QFont::Normal), line),
                             0, Qt::AlignTop);
        auto *text = new TokenLabel(value, ColorToken::textMuted, appFont(12, QFont::Normal), line);
        // Lets a single value be selected and copied with the mouse; the button at the bottom
        // copies the id alone.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1, Qt::AlignTop);
        layout->addWidget(line);
    };
    const auto &progress = recording->progress();
    heading(QStringLiteral("Client"));
    row(QStringLiteral("ID"), recording->id());
    row(QStringLiteral("Banner"), bannerStateName(progress.bannerState()));
    row(QStringLiteral("Recording"), murvane::rawValue(progress.recording.status));
    row(QStringLiteral("Transcript"), murvane::rawValue(progress.transcript.status));
    row(QStringLiteral("Summary"), murvane::rawValue(progress.summary.status));
    row(QStringLiteral("Date"), QLocale().toString(recording->date().toLocalTime(), QStringLiteral("MMM d, yyyy")));
    row(QStringLiteral("Duration"), recording->durationRepresentable());
    row(QStringLiteral("Folder"), recording->folderId().value_or(QStringLiteral("none")));
    row(QStringLiteral("Starred"), recording->starred() ? QStringLiteral("true") : QStringLiteral("false"));
    // The server part needs the callback and its consent. Without either, the popover goes
    // straight from the client values to the copy button.
    if (m_options.showsServerDebug && m_options.showsServerDebug()) {
        divider();
        heading(QStringLiteral("Server"));
        const auto &values = recording->debugValues();
        // Missing values and an empty map read the same to the user.
        if (!values || values->isEmpty()) {
            layout->addWidget(new TokenLabel(QStringLiteral("No debug values"), ColorToken::textTertiary,
                                             appFont(12, QFont::Normal), panel));
        } else {
            // QMap keeps its keys in ascending order.
            for (auto it = values->cbegin(); it != values->cend(); ++it)
                row(it.key(), it.value());
        }
    }
    divider();
    auto *copy = new QPushButton(QStringLiteral("Copy Recording ID"), panel);
    copy->setObjectName(QStringLiteral("copyRecordingId"));
    copy->setFont(appFont(12, QFont::Normal));
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(QIcon(
            QPixmap::fromImage(Symbols::image(QStringLiteral("doc.on.doc"), 10, paletteColor(ColorToken::textMuted)))));
    copy->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; text-align: left; }")
                                .arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb)));
    // Reads the recording again at the click and does not reuse what the panel was built with.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_recording && m_options.copyIdentifier)
            m_options.copyIdentifier(m_recording->id());
    });
    layout->addWidget(copy, 0, Qt::AlignLeft);
    return panel;
}

bool DetailPanelHeader::isDebugPopoverShown() const
{
    return m_debugPopover && m_debugPopover->isShown();
}

void DetailPanelHeader::toggleDebugPopover()
{
    if (isDebugPopoverShown()) {
        m_debugPopover->close();
        return;
    }
    if (m_debugButton)
        m_debugPopover = DetailHeaderActions::showAnchoredPopover(buildDebugPopover(), m_debugButton, {});
}

void DetailPanelHeader::track(const QString &info, const QString &version, const QString &feature,
                              const QString &action, const QVariantMap &extra)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), version},
                           {QStringLiteral("feature"), feature},
                           {QStringLiteral("screen"), QStringLiteral("recording")},
                           {QStringLiteral("placement"), QStringLiteral("recording")},
                           {QStringLiteral("action"), action}};
    // Entries of `extra` replace fixed ones with the same key, so a caller can override "feature"
    // or "placement" but can also do so by accident.
    properties.insert(extra);
    AnalyticsTracker::trackEvent(
            AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
}

void DetailPanelHeader::showToast(Recordings::ToastStyle style, const QString &title,
                                  const std::optional<QString> &message)
{
    // Without a toast presenter the message is dropped and the action itself still counts as done.
    if (m_options.toasts)
        m_options.toasts->showToast(style, title, message);
}

// The menu's way into editing, which is reported to analytics. A double-click on the title goes to
// startEditing directly and is not reported.
void DetailPanelHeader::startTitleEditing()
{
    if (isMoreMenuShown())
        m_morePopover->close();
    startEditing();
    if (m_recording)
        track(QStringLiteral("Edit Title"), QStringLiteral("3.1.0"), QStringLiteral("recording_edit"),
              QStringLiteral("edit"),
              {{QStringLiteral("recording_id"), m_recording->id()},
               {QStringLiteral("metadata"), QStringLiteral("title")}});
}

void DetailPanelHeader::requestMoveToFolder()
{
    if (isMoreMenuShown())
        m_morePopover->close();
    if (m_options.onMoveToFolder)
        m_options.onMoveToFolder();
    // The recording is tested after the callback, which runs code outside this class. The event is
    // reported even if no callback is set.
    if (m_recording)
        track(QStringLiteral("Move to Folder"), QStringLiteral("3.1.0"), QStringLiteral("recording_edit"),
              QStringLiteral("edit"),
              {{QStringLiteral("recording_id"), m_recording->id()},
               {QStringLiteral("metadata"), QStringLiteral("move_to_folder")}});
}

void DetailPanelHeader::toggleStarFromMenu()
{
    // A pick in the list has already closed the menu through its callback, and the test makes this
    // a no-op then. It matters when the method is called without such a pick.
    if (isMoreMenuShown())
        m_morePopover->close();
    toggleStarred();
}

// ---- Share and export ---------------------------------------------------------------------------

QList<DetailHeaderActions::Item> DetailPanelHeader::shareItems()
{
    if (!m_recording)
        return {};
    // The entries call back into the methods below through `this`, so they must not be used after
    // the panel is gone. The qualified name picks the free function over this method.
    return RecordingDetail::shareItems(*m_recording,
                                       {.copyWebLink = [this] { copyWebLink(); },
                                        .emailSummary = [this] { emailSummary(); },
                                        .copyContent = [this] { copyContent(); },
                                        .shareRecording = [this] { shareRecording(); }});
}

QList<ExportOption> DetailPanelHeader::exportOptions() const
{
    if (!m_recording)
        return {};
    // Without a connectionState callback an empty state is used, in which no tool is connected.
    return RecordingDetail::exportOptions(m_recording->integrations(),
                                          m_options.connectionState ? m_options.connectionState() : ConnectionState{});
}

QList<DetailHeaderActions::Item> DetailPanelHeader::exportItems(bool connected)
{
    // Each call asks for the options and the state anew, which is what lets the export menu show
    // current connections when it opens.
    return RecordingDetail::exportItems(exportOptions(), connected,
                                        m_options.connectionState ? m_options.connectionState() : ConnectionState{},
                                        [this](const ExportOption &option) { performExport(option); });
}

void DetailPanelHeader::performExport(const ExportOption &option)
{
    // A second pick while the same export still runs would make a second document.
    const QString id = option.id();
    // Without a runner the id must not be recorded, as nothing would ever remove it again.
    if (m_runningExports.contains(id) || !m_options.runExport)
        return;
    // Recorded before the run starts, since the runner may finish within the call; adding the id
    // afterwards would block that export for good. For the same reason the runner has to call its
    // completion on failure too. Other exports, including the same tool with another option id,
    // can run alongside.
    m_runningExports.insert(id);
    QPointer<DetailPanelHeader> self(this);
    m_options.runExport(option, [self, id] {
        if (self)
            self->m_runningExports.remove(id);
    });
}

void DetailPanelHeader::copyWebLink()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    // Reported before the link is checked, so an attempt without a link is counted as well.
    track(QStringLiteral("Copy Web Link"), QStringLiteral("3.0.0"), QStringLiteral("recording_export"),
          QStringLiteral("copy"),
          {{QStringLiteral("recording_id"), recording->id()},
           {QStringLiteral("duration"), recording->duration()},
           {QStringLiteral("metadata"), QStringLiteral("url")}});
    if (!recording->webLink())
        return;
    // The fully encoded form keeps the copied address in one piece when it is pasted, as spaces
    // and non-Latin letters are escaped. The toast shows the same text.
    const QString link = recording->webLink()->toString(QUrl::FullyEncoded);
    copyToClipboard(link);
    showToast(Recordings::ToastStyle::success, detailText(QStringLiteral("app.action.copied")), link);
}

void DetailPanelHeader::emailSummary()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    track(QStringLiteral("Email Summary"), QStringLiteral("3.0.0"), QStringLiteral("recording_export"),
          QStringLiteral("export"),
          {{QStringLiteral("recording_id"), recording->id()},
           {QStringLiteral("duration"), recording->duration()},
           {QStringLiteral("metadata"), QStringLiteral("summaryEmail")}});
    // Writing the mail needs the toast presenter, which is passed on by reference. Without one the
    // event is reported and no mail is made.
    if (m_options.toasts)
        Recordings::composeSummaryEmail(*recording, *m_options.toasts);
}

void DetailPanelHeader::copyContent()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    track(QStringLiteral("Copy Content"), QStringLiteral("3.0.0"), QStringLiteral("recording_copy"),
          QStringLiteral("copy"),
          {{QStringLiteral("recording_id"), recording->id()},
           {QStringLiteral("duration"), recording->duration()},
           {QStringLiteral("metadata"), QStringLiteral("copyContent")}});
    // Copies the summary as Markdown text. Unlike the web link toast, the one here does not repeat
    // what was copied.
    copyToClipboard(MurvaneModelsUI::markdownSummary(*recording));
    showToast(Recordings::ToastStyle::success, detailText(QStringLiteral("app.action.copied")), std::nullopt);
}

QMenu *DetailPanelHeader::buildShareViaMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("shareViaMenu"));
    MurvaneModelsUI::Recording *recording = m_recording;
    // Without a link the menu comes back empty and not null, so a caller may use it without a
    // check. shareRecording tests the link first and does not show an empty one.
    if (!recording || !recording->webLink())
        return menu;
    // Both values are copied into the actions, so a title changed while the menu is open does not
    // alter what is sent.
    const QUrl link = *recording->webLink();
    const QString title = recording->title();
    // Qt menus read a single "&" as the mark of a shortcut letter; doubled, it appears as typed.
    QAction *mail = menu->addAction(
            detailText(QStringLiteral("recording.share.mail_link")).replace(u'&', QStringLiteral("&&")));
    mail->setData(QStringLiteral("mail"));
    connect(mail, &QAction::triggered, this, [this, link, title] {
        // Always a mailto: address; only the link and the title travel, percent-encoded.
        QUrl mailto(QStringLiteral("mailto:"));
        QUrlQuery query;
        // Encoded by hand before it enters the query, so that a "&" in a title cannot start a new
        // field: "Q&A" travels as "Q%26A", where the bare sign would end the subject after "Q".
        query.addQueryItem(QStringLiteral("subject"), QString(QUrl::toPercentEncoding(title)));
        query.addQueryItem(QStringLiteral("body"), QString(QUrl::toPercentEncoding(link.toString(QUrl::FullyEncoded))));
        // Strict mode takes the text as already encoded and does not try to correct it, which
        // suits the encoding done above.
        mailto.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        Workspace::shared().openUrl(mailto);
    });
    QAction *copy = menu->addAction(
            detailText(QStringLiteral("recording.share.copy_link")).replace(u'&', QStringLiteral("&&")));
    copy->setData(QStringLiteral("copy"));
    connect(copy, &QAction::triggered, this, [this, link] {
        const QString text = link.toString(QUrl::FullyEncoded);
        copyToClipboard(text);
        showToast(Recordings::ToastStyle::success, detailText(QStringLiteral("app.action.copied")), text);
    });
    return menu;
}

void DetailPanelHeader::shareRecording()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    track(QStringLiteral("Share Recording"), QStringLiteral("3.0.0"), QStringLiteral("recording_share"),
          QStringLiteral("open"),
          {{QStringLiteral("recording_id"), recording->id()}, {QStringLiteral("duration"), recording->duration()}});
    // A recording without a web page still has something to share: its summary goes to the
    // clipboard, and no menu opens.
    if (!recording->webLink()) {
        copyToClipboard(MurvaneModelsUI::markdownSummary(*recording));
        showToast(Recordings::ToastStyle::success, detailText(QStringLiteral("app.action.copied")), std::nullopt);
        return;
    }
    QWidget *content = window();
    // The menu is placed in the middle of the window, so a window that is not shown gives it no
    // position.
    if (!content || !content->isVisible())
        return;
    QMenu *menu = buildShareViaMenu();
    // The menu is a child of this panel; without this attribute each opening would leave one more
    // behind until the panel goes. popup returns at once, so the menu has to delete itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(content->mapToGlobal(content->rect().center()));
}

// ---- Tags ---------------------------------------------------------------------------------------

void DetailPanelHeader::showAddTag()
{
    // A second click while the dialog is open changes nothing, so the dialog is not built again
    // over the text being typed.
    if (m_showAddTag)
        return;
    m_showAddTag = true;
    publishAddTag();
}

void DetailPanelHeader::publishAddTag()
{
    // Brings the sheet host in line with m_showAddTag, so set the flag first and then call this.
    // True publishes a request for the dialog, false withdraws it with an empty one.
    DetailSheetHost *host = m_options.sheetHost;
    if (!host)
        return;
    if (!m_showAddTag) {
        host->publish(this, std::nullopt);
        return;
    }
    // The host keeps the functions of the request and may call them after this panel is gone, so
    // each of them checks the guard first.
    QPointer<DetailPanelHeader> self(this);
    host->publish(this,
                  DetailSheetRequest{QStringLiteral("addTag"),
                                     [self](QWidget *parent) -> QWidget * {
                                         if (!self)
                                             return nullptr;
                                         // The dialog edits m_tagForm, which belongs to the panel.
                                         // The text therefore survives the dialog, and submitTag
                                         // reads it from the form and not from the dialog.
                                         auto *dialog = new AddTagDialog({.form = self->m_tagForm,
                                                                          .maxLength = maxTagLength,
                                                                          .onSubmit =
                                                                                  [self] {
                                                                                      if (self)
                                                                                          self->submitTag();
                                                                                  },
                                                                          .onCancel =
                                                                                  [self] {
                                                                                      if (self)
                                                                                          self->cancelTagEntry();
                                                                                  }},
                                                                         parent);
                                         // The caret goes into the field once the card exists.
                                         QPointer<AddTagDialog> guard(dialog);
                                         // Queued because the dialog is still being made here and
                                         // is handed to the host after this function returns;
                                         // focus set now would go to a field not yet on screen.
                                         // The guard covers a dialog closed in between.
                                         QMetaObject::invokeMethod(
                                                 dialog,
                                                 [guard] {
                                                     if (guard)
                                                         guard->field()->setFocus();
                                                 },
                                                 Qt::QueuedConnection);
                                         return dialog;
                                     },
                                     // Dismissed another way: the typed text stays for next time.
                                     [self] {
                                         if (!self)
                                             return;
                                         // Unlike cancelTagEntry, this leaves the form alone and
                                         // lowers the flag, so the next click on the add button
                                         // opens the dialog again.
                                         self->m_showAddTag = false;
                                         self->publishAddTag();
                                     }});
}

void DetailPanelHeader::submitTag()
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    // Spaces at either end do not count towards the limit and are not sent; a text of spaces alone
    // is treated as empty.
    const QString tag = m_tagForm->text().trimmed();
    // The length comes from Graphemes::count and not from QString's own length, which counts
    // UTF-16 units and would charge many emoji as two or more. A refused text leaves the dialog
    // open with its content.
    if (tag.isEmpty() || Graphemes::count(tag) > maxTagLength)
        return;
    // The second argument is the tag to add and the third the one to remove; removeTag fills them
    // the other way round.
    if (m_options.updateTags)
        m_options.updateTags(recording->id(), tag, std::nullopt);
    track(QStringLiteral("Add Tag"), QStringLiteral("3.1.0"), QStringLiteral("recording_add_tag"),
          QStringLiteral("create"), {{QStringLiteral("recording_id"), recording->id()}});
    // Also the way to finish after a success: it empties the form and closes the dialog.
    cancelTagEntry();
}

void DetailPanelHeader::cancelTagEntry()
{
    // The form is cleared here because it outlives the dialog; otherwise the next opening would
    // show the old text and error.
    m_tagForm->setText(QString());
    m_tagForm->setError(std::nullopt);
    m_showAddTag = false;
    publishAddTag();
    // Queued so that it runs after the dialog's closing has been handled, and takes the focus from
    // whichever widget holds it by then.
    QMetaObject::invokeMethod(
            this,
            [] {
                if (QWidget *focused = QApplication::focusWidget())
                    focused->clearFocus();
            },
            Qt::QueuedConnection);
}

void DetailPanelHeader::removeTag(const QString &tag)
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    // The chip is not taken away here. It disappears with the rebuild that follows once the
    // recording's tags have changed.
    if (m_options.updateTags)
        m_options.updateTags(recording->id(), std::nullopt, tag);
    track(QStringLiteral("Remove Tag"), QStringLiteral("3.1.0"), QStringLiteral("recording_add_tag"),
          QStringLiteral("delete"), {{QStringLiteral("recording_id"), recording->id()}});
}

// ---- Visibility ---------------------------------------------------------------------------------

QWidget *DetailPanelHeader::buildVisibilityRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("visibilityRow"));
    walkthroughAnchor(row, WalkthroughAnchorId::recordingVisibility);
    // The helper is named in full because the local variable `row` hides it.
    auto *layout = DetailPanelHeaderFile::row(row, 0);
    // Starts from m_currentVisibility, so a rebuild while a change is under way keeps the level
    // just chosen.
    m_visibility = new RecordingVisibilityControl(
            m_currentVisibility, [this](Authorized::RecordingVisibility value) { updateVisibility(value); },
            m_recording ? std::optional(m_recording->id()) : std::nullopt, RecordingVisibilityControl::headerOptions(),
            row);
    layout->addWidget(m_visibility);
    layout->addStretch(1);
    return row;
}

// Shows the new level first and sends it afterwards; the completion confirms it or takes it back.
// From private to a shared level, the control switches at once, and a refusal returns it to
// private with a failure toast.
void DetailPanelHeader::updateVisibility(Authorized::RecordingVisibility visibility)
{
    MurvaneModelsUI::Recording *recording = m_recording;
    if (!recording)
        return;
    std::optional<QString> teamId;
    // A team id goes along for the shared levels alone; a private recording is sent without one.
    if (visibility != Authorized::RecordingVisibility::private_ && m_options.firstTeamId)
        teamId = m_options.firstTeamId();
    Authorized::UpdateRecordingRequest request;
    request.id = recording->id();
    request.visibility = Authorized::RecordingVisibilityReq{visibility, teamId};
    const Authorized::RecordingVisibility previous = m_currentVisibility;
    m_currentVisibility = visibility;
    if (m_visibility)
        m_visibility->setCurrentVisibility(visibility);
    // Without a sender the chosen level stays on display, and no completion will come to alter it.
    if (!m_options.sendVisibility)
        return;
    // Numbers the changes. If the user picks twice, the answer to change 1 arrives while the
    // counter stands at 2 and leaves the shown level alone; the answer to change 2 settles it.
    const int change = ++m_visibilityChange;
    QPointer<DetailPanelHeader> self(this);
    m_options.sendVisibility(
            request, [self, change, previous](bool ok, std::optional<Authorized::RecordingVisibility> answered) {
                if (!self)
                    return;
                // A refused change shows the level the backend still has; an answer takes the level it
                // reports. An answer to an older change than the last one sent changes nothing.
                if (change == self->m_visibilityChange) {
                    // A success that reports no level keeps the one on display.
                    const Authorized::RecordingVisibility shown
                            = ok ? answered.value_or(self->m_currentVisibility) : previous;
                    self->m_currentVisibility = shown;
                    // The control may have been replaced by a rebuild since the request, or be
                    // absent, so it is looked up now and not captured.
                    if (self->m_visibility)
                        self->m_visibility->setCurrentVisibility(shown);
                }
                // Outside the test above on purpose of order: a failed older change is still
                // reported to the user, even though it no longer affects the level shown.
                if (!ok)
                    self->showToast(Recordings::ToastStyle::failure,
                                    detailText(QStringLiteral("toast.visibility.update_failed")), std::nullopt);
            });
}

bool DetailPanelHeader::eventFilter(QObject *watched, QEvent *event)
{
    // m_titleLabel is null while the title is edited or the recording is processed, so no widget
    // matches then. Returning true ends the event here, so the label does not handle a
    // double-click that has just started its own replacement.
    if (watched == m_titleLabel && event->type() == QEvent::MouseButtonDblClick) {
        startEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DetailPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the full area with the page colour, read at each paint so that a change of look is
    // followed.
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
