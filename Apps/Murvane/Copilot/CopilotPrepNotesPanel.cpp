// The prep-notes panel of the meeting being recorded.
#include "Murvane/Copilot/CopilotPrepNotesPanel.h"

#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Copilot/CopilotFrameAutosave.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/MeetingPrepNotesSection.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace murvane::Copilot {

namespace copilotprepnotespanel_detail {

QToolButton *headerButton(const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    // A click on the button leaves the keyboard focus where it was, for instance in the notes
    // editor.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(symbol, 12, paletteColor(ColorToken::textMuted)))));
    return button;
}

QLabel *plainLabel(const QFont &font, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Text is shown literally, so characters that look like markup are not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paletteColor(token));
    label->setPalette(palette);
    return label;
}

} // namespace copilotprepnotespanel_detail

using namespace copilotprepnotespanel_detail;

// Puts the panel to the left of the anchor with a 12-pixel gap, tops aligned, or 24 pixels in from
// the area's top-left corner without an anchor. For a panel 300 wide, an anchor at x 800 gives 800
// - 300 - 12 = 488. An anchor at x 200 gives -112, which the clamp turns into the area's left
// edge, so the panel may then overlap the anchor.
QPoint PrepNotesPanel::initialPosition(const std::optional<QRect> &anchor, const QRect &available, QSize size)
{
    const QPoint origin = anchor ? QPoint(anchor->left() - size.width() - 12, anchor->top())
                                 : QPoint(available.left() + 24, available.top() + 24);
    return clampedToVisibleArea(origin, size, available);
}

// Keeps the whole panel inside the area when it fits: 300 wide in an area from 0 to 1280, maxX is
// 980 and an origin at 1100 becomes 980. The outer std::max covers a panel larger than the area.
// It keeps the upper bound from falling below the lower one, which std::clamp requires, and such a
// panel sits at the top-left and runs over on the right or bottom.
QPoint PrepNotesPanel::clampedToVisibleArea(QPoint origin, QSize size, const QRect &available)
{
    const int maxX = std::max(available.left(), available.left() + available.width() - size.width());
    const int maxY = std::max(available.top(), available.top() + available.height() - size.height());
    return {std::clamp(origin.x(), available.left(), maxX), std::clamp(origin.y(), available.top(), maxY)};
}

// m_markdown is the panel's working copy of the notes and m_options.markdown only its starting
// value. It is read from m_options because the parameter has been moved from by then, so m_options
// must stay declared before m_markdown.
PrepNotesPanel::PrepNotesPanel(Options options, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_options(std::move(options))
    , m_markdown(m_options.markdown)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the panel does not take activation from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(localized(QStringLiteral("calendar.prepnotes.panel.title")));
    setMinimumSize(minimumContentSize);
    setMaximumSize(maximumContentSize);
    resize(defaultSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(
            Symbols::image(QStringLiteral("square.and.pencil"), 12, paletteColor(ColorToken::textTertiary))));
    header->addWidget(icon);
    QLabel *title = plainLabel(appFont(13, QFont::DemiBold), ColorToken::text, this);
    title->setText(localized(QStringLiteral("calendar.prepnotes.panel.title")));
    header->addWidget(title);
    header->addStretch(1);
    m_edit = headerButton(QStringLiteral("pencil"), this);
    m_edit->setObjectName(QStringLiteral("editButton"));
    // Without an event there is nothing to save to, so the button is hidden; setEditing refuses
    // the same case.
    m_edit->setVisible(m_options.eventId.has_value());
    connect(m_edit, &QToolButton::clicked, this, [this] { setEditing(!m_isEditing); });
    header->addWidget(m_edit);
    m_close = headerButton(QStringLiteral("xmark"), this);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // The button only reports the click. Hiding the panel is left to the callback, and without
        // one the click does nothing.
        if (m_options.onClose)
            m_options.onClose();
    });
    header->addWidget(m_close);
    column->addLayout(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, paletteColor(ColorToken::border, 0.4));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);
    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(14, 10, 14, 10);
    column->addWidget(m_content, 1);
    create(); // not winId(): see prepareFloating
    // windowHandle() has no window to return until create() has made the native one, so these two
    // calls keep this order.
    X11Window::prepareFloating(windowHandle());
    rebuildContent();
}

PrepNotesPanel::~PrepNotesPanel() = default;

// The order of the checks is the priority. A panel without an event is unlinked even if it holds
// text, and editing comes before empty, so that editing a blank note shows the editor and not the
// placeholder.
PrepNotesPanel::State PrepNotesPanel::state() const
{
    if (!m_options.eventId)
        return State::unlinked;
    if (m_isEditing)
        return State::editing;
    return m_markdown.isEmpty() ? State::empty : State::reading;
}

void PrepNotesPanel::setEditing(bool editing)
{
    if (!m_options.eventId || editing == m_isEditing)
        return;
    // The flush comes before m_isEditing changes and before the rebuild drops the editor. A save
    // it triggers goes through commitMarkdown, which accepts an emptied note only while editing,
    // and the rebuild then reads the updated m_markdown.
    if (!editing && m_editor)
        m_editor->flushPendingSave();
    m_isEditing = editing;
    m_edit->setIcon(QIcon(QPixmap::fromImage(Symbols::image(
            editing ? QStringLiteral("checkmark") : QStringLiteral("pencil"), 12,
            paletteColor(editing ? ColorToken::accent : ColorToken::textMuted)))));
    m_edit->setToolTip(localized(editing ? QStringLiteral("calendar.prepnotes.panel.done")
                                         : QStringLiteral("calendar.prepnotes.panel.edit")));
    rebuildContent();
}

// Takes new text from the editor, keeps it and passes it on. Empty text arriving over existing
// notes is believed only if the live editor's document is empty too; otherwise the call is dropped
// and the notes stay. Empty over empty passes through.
void PrepNotesPanel::commitMarkdown(const QString &markdown)
{
    if (markdown.isEmpty() && !m_markdown.isEmpty()) {
        // Only an editor the user emptied clears the notes.
        const bool emptied = m_isEditing && m_editor && m_editor->editor()
                && m_editor->editor()->textView()->document()->toPlainText().isEmpty();
        if (!emptied)
            return;
    }
    m_markdown = markdown;
    // Without an event the text stays in m_markdown but is neither saved nor tracked.
    if (!m_options.eventId)
        return;
    if (m_options.onSave)
        m_options.onSave(markdown);
    PrepNoteOutbox::trackSavePrepNote(*m_options.eventId, analytics::Placement::copilot);
}

// Replaces the content area with the view for the current state(). It must run after a change of
// m_isEditing, since nothing else here swaps the view.
void PrepNotesPanel::rebuildContent()
{
    // The cast relies on the constructor having given m_content a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    clearLayoutLater(layout);
    // Cleared first so that only the view built below is set. setEditing, commitMarkdown and
    // hideEvent test m_editor to learn whether an editor is up.
    m_editor = nullptr;
    m_display = nullptr;
    m_placeholder = nullptr;
    const auto placeholder = [&](const QString &symbol, const QString &titleKey, const QString &subtitleKey) {
        m_placeholder = new QWidget(m_content);
        auto *stack = new QVBoxLayout(m_placeholder);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(10);
        stack->addStretch(1);
        auto *icon = new QLabel(m_placeholder);
        icon->setPixmap(QPixmap::fromImage(Symbols::image(symbol, 26, paletteColor(ColorToken::textTertiary))));
        stack->addWidget(icon, 0, Qt::AlignHCenter);
        m_placeholderTitle = plainLabel(appFont(14, QFont::Medium), ColorToken::text, m_placeholder);
        m_placeholderTitle->setText(localized(titleKey));
        stack->addWidget(m_placeholderTitle, 0, Qt::AlignHCenter);
        m_placeholderSubtitle = plainLabel(appFont(12, QFont::Normal), ColorToken::textMuted, m_placeholder);
        m_placeholderSubtitle->setText(localized(subtitleKey));
        m_placeholderSubtitle->setWordWrap(true);
        m_placeholderSubtitle->setAlignment(Qt::AlignHCenter);
        m_placeholderSubtitle->setMaximumWidth(220);
        stack->addWidget(m_placeholderSubtitle, 0, Qt::AlignHCenter);
        stack->addStretch(1);
        layout->addWidget(m_placeholder, 1);
    };
    switch (state()) {
    case State::unlinked:
        placeholder(QStringLiteral("calendar.badge.exclamationmark"), QStringLiteral("calendar.prepnotes.panel.unlinked.title"),
                    QStringLiteral("calendar.prepnotes.panel.unlinked.subtitle"));
        break;
    case State::empty:
        placeholder(QStringLiteral("square.and.pencil"), QStringLiteral("calendar.prepnotes.empty.title"),
                    QStringLiteral("calendar.prepnotes.empty.subtitle"));
        break;
    case State::reading:
        m_display = new PrepNotesReadOnlyView(m_markdown, m_content);
        m_display->setFrameShape(QFrame::NoFrame);
        // An unfilled viewport lets the panel's own translucent background show behind the text.
        m_display->viewport()->setAutoFillBackground(false);
        layout->addWidget(m_display, 1);
        break;
    case State::editing:
        // commitMarkdown does not itself rebuild the content, so a save in the middle of typing
        // leaves this editor in place.
        m_editor = new MeetingPrepNotesSection(
                {.initialMarkdown = m_markdown,
                 .onSave = [this](const QString &markdown) { commitMarkdown(markdown); },
                 .onEdit = {}},
                m_content);
        layout->addWidget(m_editor, 1, Qt::AlignTop);
        break;
    }
}

// A saved frame wins over the anchor, with its size brought within the present limits. Only
// without one is the place worked out from the anchor.
void PrepNotesPanel::placeInitially(QWidget *anchor)
{
    if (const std::optional<QRect> saved = FrameAutosave::restore(FrameAutosave::prepNotesName)) {
        const QSize size = saved->size().expandedTo(minimumContentSize).boundedTo(maximumContentSize);
        resize(size);
        move(saved->topLeft());
        return;
    }
    QScreen *screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A hidden anchor still chooses the screen but gives no frame, so the panel goes to that
    // screen's top-left corner.
    const std::optional<QRect> anchorFrame = anchor && anchor->isVisible() ? std::optional(anchor->frameGeometry())
                                                                           : std::nullopt;
    move(initialPosition(anchorFrame, screen->availableGeometry(), size()));
}

// Fades the panel in while it rises 10 pixels to its place: resting at y 100 it starts at 110,
// passes 105 halfway and ends at 100. m_restingFrame holds the true place during a slide. If one
// is already under way, its frame is reused, since geometry() would give a point in mid-slide and
// the panel would drift.
void PrepNotesPanel::showAnimated()
{
    const QRect frame = m_restingFrame.value_or(geometry());
    m_restingFrame = frame;
    // Transparent and offset before show(), so the panel does not flash at full strength in its
    // final place.
    setWindowOpacity(0);
    move(frame.topLeft() + QPoint(0, 10));
    show();
    raise();
    QPointer<PrepNotesPanel> self(this);
    Motion::animate(this, "presentation", showSeconds, QEasingCurve::OutQuad, [self, frame](double progress) {
        if (!self)
            return;
        self->setWindowOpacity(progress);
        self->move(frame.x(), frame.y() + int(std::lround(10 * (1 - progress))));
        // Dropped only after the last move. From here on, moveEvent treats moves as the user's and
        // stores them.
        if (progress >= 1)
            self->m_restingFrame.reset();
    });
}

// Fades the panel out while it sinks 8 pixels. The completion runs after the panel is hidden, or
// at once if it was not visible; if the panel is destroyed during the slide, it is not called.
void PrepNotesPanel::hideAnimated(std::function<void()> completion)
{
    if (!isVisible()) {
        Motion::stop(this, "presentation");
        if (completion)
            completion();
        return;
    }
    const QRect frame = m_restingFrame.value_or(geometry());
    m_restingFrame = frame;
    // Starting from the present opacity avoids a jump when a fade-in is cut short: from 0.4 it
    // passes 0.2 halfway.
    const double from = windowOpacity();
    QPointer<PrepNotesPanel> self(this);
    Motion::animate(this, "presentation", hideSeconds, QEasingCurve::InQuad,
                    [self, frame, from, completion](double progress) {
                        if (!self)
                            return;
                        self->setWindowOpacity(from * (1 - progress));
                        self->move(frame.x(), frame.y() + int(std::lround(8 * progress)));
                        if (progress < 1)
                            return;
                        // hide() comes before the reset because hideEvent stores m_restingFrame.
                        // The other way round, a panel resting at y 100 would be stored at 108.
                        self->hide();
                        self->m_restingFrame.reset();
                        if (completion)
                            completion();
                    });
}

// Runs however the panel gets hidden, so pending edits are flushed and the frame stored even
// without hideAnimated.
void PrepNotesPanel::hideEvent(QHideEvent *event)
{
    if (m_editor)
        m_editor->flushPendingSave();
    FrameAutosave::save(FrameAutosave::prepNotesName, m_restingFrame.value_or(geometry()));
    QWidget::hideEvent(event);
}

void PrepNotesPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A slide in or out is not the user moving the panel.
    if (isVisible() && !m_restingFrame)
        FrameAutosave::save(FrameAutosave::prepNotesName, geometry());
}

void PrepNotesPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sizes set before the panel is shown, such as the constructor's default, are not stored and
    // so do not replace the saved frame that placeInitially looks for.
    if (isVisible())
        FrameAutosave::save(FrameAutosave::prepNotesName, geometry());
}

// The window has no title bar, so a left press that reaches the panel itself starts a move run by
// the window system. If that cannot start, the press gets the default handling.
void PrepNotesPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (QWindow *window = windowHandle(); window && window->startSystemMove())
            return;
    }
    QWidget::mousePressEvent(event);
}

void PrepNotesPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    // The corners outside the rounded shape are left unpainted and stay transparent, thanks to
    // WA_TranslucentBackground.
    painter.fillPath(shape, paletteColor(ColorToken::bg, 0.85));
    QPainterPath outline;
    // The half-pixel inset keeps the line inside the widget: a pen 0.5 wide centred at 0.5 covers
    // 0.25 to 0.75, while at 0 its outer half would be cut off.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.setPen(QPen(paletteColor(ColorToken::surface), 0.5));
    painter.drawPath(outline);
}

} // namespace murvane::Copilot
