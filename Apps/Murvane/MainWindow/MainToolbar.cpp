// Main toolbar.
#include "Murvane/MainWindow/MainToolbar.h"

#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/BlinkModifier.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace murvane {

// ---- Record button --------------------------------------------------------------------------------

ToolbarRecordButton::ToolbarRecordButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_dot(new BlinkingDot(Qt::white, this))
{
    // Only the height is fixed; the width comes from sizeHint, because the start and stop texts
    // differ in length.
    setFixedHeight(30);
    setFont(appFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title());
    // The callback gets the state as it was before the press. The button does not flip itself: its
    // look changes only when setRecording is called, so a press that leads to nothing leaves it as
    // it was.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress)
            onPress(m_recording);
    });
}

// The accessible name, the width and the painted text all come from here, so they agree as long as
// m_recording is set before they are asked for.
QString ToolbarRecordButton::title() const
{
    return WindowTexts::text(m_recording ? "menubar.recording.stop" : "app.action.start_recording");
}

void ToolbarRecordButton::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    // Set before the lines below, since title() and sizeHint() read it.
    m_recording = recording;
    m_dot->setColor(recording ? recordingRed : QColor(Qt::white));
    m_dot->setActive(recording);
    setAccessibleName(title());
    // Makes the layout ask sizeHint again; without it the button would keep the old text's width
    // and could cut the new text.
    updateGeometry();
    update();
}

QSize ToolbarRecordButton::sizeHint() const
{
    // Left margin 12, dot 8, gap 6, the text, right margin 12: a text 80 wide gives 118.
    return QSize(12 + 8 + 6 + QFontMetrics(font()).horizontalAdvance(title()) + 12, 30);
}

void ToolbarRecordButton::resizeEvent(QResizeEvent *)
{
    // The dot is a child widget outside any layout, so it is placed by hand: at the fixed height
    // of 30 its top is (30 - 8) / 2 = 11.
    m_dot->move(12, (height() - 8) / 2);
}

void ToolbarRecordButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the whole of the 1-wide rim inside the widget; on the bare edge
    // its outer half would be cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Recording: a red-tinted pill with a red rim and red text; otherwise the accent pill in white.
    painter.fillPath(shape, m_recording ? withOpacity(recordingRed, 0.12) : paletteColor(ColorToken::accent));
    if (m_recording) {
        painter.setPen(QPen(withOpacity(recordingRed, 0.3), 1));
        painter.drawPath(shape);
    }
    painter.setPen(m_recording ? recordingRed : QColor(Qt::white));
    painter.setFont(font());
    // The text starts at 26, right after the dot and its gap, and gives up 38 in all, the same sum
    // that sizeHint adds. Change both together.
    painter.drawText(QRectF(12 + 8 + 6, 0, width() - 26 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, title());
}

// ---- Search field ---------------------------------------------------------------------------------

ToolbarSearchField::ToolbarSearchField(AuthorizedViewState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_edit(new QLineEdit(this))
{
    setFixedSize(280, 30);
    setAttribute(Qt::WA_TranslucentBackground);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(WindowTexts::text("app.toolbar.search_placeholder"));
    m_edit->setFont(appFont(12, QFont::Normal));
    m_edit->setObjectName(QStringLiteral("toolbarSearchField"));
    // The keyboard focus goes to the inner edit and not to this widget, so its focus events are
    // seen through a filter.
    m_edit->installEventFilter(this);

    auto *clear = new HoverButton({.color = paletteColor(ColorToken::textTertiary),
                                   .action = [state] { state->clearSearch(); },
                                   .symbol = QStringLiteral("xmark.circle.fill"),
                                   .symbolSize = 11},
                                  this);
    clear->setFixedSize(16, 16);
    m_clear = clear;

    auto *layout = new QHBoxLayout(this);
    // The left 30 stays free for the magnifying glass, which paintEvent draws at 10 and which is
    // no widget of the layout.
    layout->setContentsMargins(10 + 14 + 6, 0, 10, 0);
    layout->setSpacing(6);
    layout->addWidget(m_edit, 1);
    layout->addWidget(clear);

    // Return submits nothing: the search follows the text as it is typed.
    connect(m_edit, &QLineEdit::textEdited, state, &AuthorizedViewState::setSearchText);
    // The state owns the text and the focus flag. Typing goes to the state, and both signals come
    // back through sync, so a change made elsewhere, such as clearSearch, reaches the field the
    // same way.
    connect(state, &AuthorizedViewState::searchTextChanged, this, &ToolbarSearchField::sync);
    connect(state, &AuthorizedViewState::toolbarSearchFocusedChanged, this, &ToolbarSearchField::sync);
    // Takes over a text the state may already hold and sets the clear button's first visibility.
    sync();
    // The typed text's colour again at a change of look (the desktop's switch comes while a search
    // is typed).
    onThemeChange(this, [this] { sync(); });
}

// The opposite of the clear button's condition in sync: both use the right end of the field, so
// only one of them shows at a time.
bool ToolbarSearchField::isHintShown() const
{
    return m_state->searchText().isEmpty();
}

void ToolbarSearchField::sync()
{
    // What the person types returns here through the state with the edit already holding it.
    // Setting it again would throw the caret to the end, so only a different text is written.
    // setText does not emit textEdited, so nothing loops back to the state.
    if (m_edit->text() != m_state->searchText())
        m_edit->setText(m_state->searchText());
    m_clear->setVisible(!m_state->searchText().isEmpty());
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, paletteColor(ColorToken::text));
    // The edit must not fill its own background, or it would cover the frame painted beneath it.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    // The border and the hint are painted from the state and not by child widgets, so they need a
    // repaint here.
    update();
}

bool ToolbarSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The state hears of the focus and whether a mouse click brought it, and answers whether
        // the field may keep it.
        const bool allowed = m_state->toolbarFocusChanged(true, reason == Qt::MouseFocusReason);
        // The clearing waits for the next turn of the event loop, because the focus change is
        // still being delivered here. With the edit as context, the call is dropped if the edit is
        // destroyed first. Clearing raises FocusOut, which then reports the loss to the state
        // below.
        if (!allowed) {
            // The field gives up a focus that came by Tab or by the window's first focus.
            QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->clearFocus(); });
        }
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        m_state->toolbarFocusChanged(false, false);
    }
    // The event is only watched, not consumed: the edit still needs it to show its caret.
    return QWidget::eventFilter(watched, event);
}

void ToolbarSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, QColor(255, 255, 255, qRound(0.05 * 255)));
    // The colour follows the state's flag, not the edit's own focus, so the border changes when
    // toolbarSearchFocusedChanged brings sync and its repaint.
    painter.setPen(QPen(m_state->toolbarSearchFocused() ? paletteColor(ColorToken::accent)
                                                       : paletteColor(ColorToken::borderSubtle),
                        1));
    painter.drawPath(shape);
    Symbols::draw(painter, QStringLiteral("magnifyingglass"), QRectF(10, (height() - 13) / 2.0, 13, 13),
                  paletteColor(ColorToken::textTertiary, 0.5));
    if (isHintShown()) {
        const QFont hintFont = appFont(10, QFont::Medium);
        const QString hint = QStringLiteral("Ctrl+K");
        const qreal textWidth = QFontMetricsF(hintFont).horizontalAdvance(hint);
        // The chip has 5 of padding on each side and ends 10 before the right edge. A hint 36 wide
        // gives a chip of 46 that runs from 224 to 270 in the 280 wide field.
        const QRectF chip(width() - 10 - textWidth - 10, (height() - 18) / 2.0, textWidth + 10, 18);
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, 4, 4);
        painter.fillPath(chipShape, paletteColor(ColorToken::surfaceSecondary));
        painter.setFont(hintFont);
        painter.setPen(paletteColor(ColorToken::textTertiary, 0.6));
        painter.drawText(chip, Qt::AlignCenter, hint);
    }
}

// ---- Toolbar --------------------------------------------------------------------------------------

AuthorizedToolbar::AuthorizedToolbar(AuthorizedViewState *state, QWidget *parent)
    : QToolBar(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    // Keeps away the main window's own context menu, from which a toolbar can be hidden.
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto *leading = new QWidget(this);
    auto *leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(6, 0, 0, 0);
    leadingLayout->setSpacing(4);
    m_sidebarToggle = new HoverButton({.color = paletteColor(ColorToken::textMuted),
                                       .tapEffect = SymbolTapEffect::TapEffect::bounce,
                                       .action = [state] { state->toggleSidebarAction(); },
                                       .symbol = QStringLiteral("sidebar.leading"),
                                       .symbolSize = 16},
                                      leading);
    m_sidebarToggle->setFixedSize(28, 28);
    m_sidebarToggle->setToolTip(WindowTexts::text("app.toolbar.toggle_sidebar"));
    m_sidebarToggle->setAccessibleName(WindowTexts::text("app.toolbar.toggle_sidebar"));
    leadingLayout->addWidget(m_sidebarToggle);
    // Kept so that setLeadingGroup can add to the same row later.
    m_leading = leading;
    addWidget(leading);

    auto *left = new QWidget(this);
    // This empty widget and its twin after the search field share the spare width equally. That
    // centres the field between the leading and trailing groups, which is the middle of the window
    // only when those groups are equally wide.
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(left);
    m_search = new ToolbarSearchField(state, this);
    m_search->setObjectName(QStringLiteral("toolbarSearch"));
    walkthroughAnchor(m_search, WalkthroughAnchorId::toolbarSearch);
    addWidget(m_search);
    auto *right = new QWidget(this);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(right);

    auto *trailing = new QWidget(this);
    auto *trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 6, 0);
    trailingLayout->setSpacing(6);
    auto *import = new ButtonStyleNone(
            [](QPainter &painter, const QRect &rect) {
                QPainterPath shape;
                shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                painter.setPen(QPen(paletteColor(ColorToken::border), 1));
                painter.drawPath(shape);
                const QColor colour = paletteColor(ColorToken::textMuted);
                Symbols::draw(painter, QStringLiteral("square.and.arrow.down"),
                              QRectF(12, (rect.height() - 12) / 2.0, 12, 12), colour);
                painter.setPen(colour);
                painter.setFont(appFont(12, QFont::Medium));
                // The text starts at 30 (margin 12, symbol 12, gap 6) and leaves 12 on the right,
                // hence 42 in all. The fixed size set below uses the same sum and font: a text 50
                // wide makes the button 92 wide.
                painter.drawText(QRectF(30, 0, rect.width() - 42, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                                 WindowTexts::text("import.button.title"));
            },
            trailing);
    import->setFixedSize(12 + 12 + 6 + QFontMetrics(appFont(12, QFont::Medium)).horizontalAdvance(
                                              WindowTexts::text("import.button.title"))
                             + 12,
                         30);
    import->setObjectName(QStringLiteral("toolbarImport"));
    walkthroughAnchor(import, WalkthroughAnchorId::toolbarImport);
    import->setAccessibleName(WindowTexts::text("import.button.title"));
    connect(import, &QAbstractButton::clicked, this, [this] {
        // Counted before the import opens, so code run by openImport already reads the new count
        // from importTapTick.
        ++m_importTapTick;
        m_state->openImport();
    });
    // No onPress is set here, and a press does nothing until it is. The owner sets it through
    // recordButton().
    m_record = new ToolbarRecordButton(trailing);
    walkthroughAnchor(m_record, WalkthroughAnchorId::recordButton);
    trailingLayout->addWidget(import);
    trailingLayout->addWidget(m_record);
    addWidget(trailing);
}

void AuthorizedToolbar::paintEvent(QPaintEvent *)
{
    // The palette background lifted a little, the same in every style; the bar neither moves nor
    // floats, so it has no handle to draw.
    QPainter painter(this);
    painter.fillRect(rect(), PaletteResolver::toolbarBackground()->wrappedColor());
}

void AuthorizedToolbar::setLeadingGroup(QWidget *group)
{
    // The group lands to the right of what the row already holds, and the layout makes it a child
    // of m_leading. A second call adds another group and does not replace the first.
    m_leading->layout()->addWidget(group);
}

QLineEdit *findToolbarSearchField()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Depth-first, children in order: the first editable line edit on screen wins (a hidden
        // one, such as a chat title field of a section not shown, cannot take the focus).
        std::function<QLineEdit *(QWidget *)> search = [&search](QWidget *widget) -> QLineEdit * {
            // A widget is tested before its children. An edit that fails the test does not end the
            // search: its children and then its siblings are still tried.
            if (auto *edit = qobject_cast<QLineEdit *>(widget);
                edit && !edit->isReadOnly() && edit->isEnabled() && edit->isVisible())
                return edit;
            for (QObject *child : widget->children()) {
                // Children also include objects that are no widgets, such as layouts and actions;
                // these are passed over.
                if (auto *childWidget = qobject_cast<QWidget *>(child)) {
                    if (QLineEdit *found = search(childWidget))
                        return found;
                }
            }
            return nullptr;
        };
        if (QLineEdit *found = search(window))
            return found;
    }
    return nullptr;
}

// Null is accepted, so the result of findToolbarSearchField can be passed on unchecked.
void makeSearchFieldFirstResponder(QLineEdit *field)
{
    if (!field)
        return;
    QWidget *window = field->window();
    // The window comes first, since a widget gets keyboard input only while its window is the
    // active one.
    if (window && !window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }
    // For the toolbar's own field this passes through ToolbarSearchField::eventFilter as a focus
    // that no mouse click brought, so the state's answer there decides whether it stays.
    field->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    field->selectAll();
}

} // namespace murvane
