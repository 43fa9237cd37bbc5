/*
 * Builds the template editor's widgets from a TemplatePanelState and turns clicks and typing into
 * calls on that state. The state's change signal queues one refresh, which ends in rebuild. There
 * the current structure key is compared with the last one: equal keys update the texts in place, a
 * different key replaces the content and restores scroll offset, focus and cursor. The open list,
 * its close layer, the format picker and the tag form are children of the panel outside its
 * layouts, so they have to be placed by hand after a build or a resize. Alerts are handled last,
 * once the content matches the state.
 */
#include "Murvane/LibraryViews/TemplatePanelView.h"

#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/DropdownRow.h"
#include "Murvane/LibraryViews/TagChipViews.h"
#include "Murvane/LibraryViews/TemplateEditorTexts.h"
#include "Murvane/LibraryViews/TemplateEditorWidgets.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QGraphicsDropShadowEffect>
#include <QTimer>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

namespace template_panel_view {

QString t(const char *key)
{
    return editorText(QString::fromUtf8(key));
}

// A transparent layer that reports a click anywhere on it.
class ClickLayer : public QWidget
{
public:
    // The callback may change the state that decides whether this layer exists. That is fine
    // during the call, because the panel refreshes through a queued call and removes old layers
    // with deleteLater, so the layer outlives its own handler.
    ClickLayer(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        // The layer draws nothing itself, so whatever lies under it stays visible while it takes
        // the presses.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting keeps the press from travelling on to the parent panel, whose own handler
        // would also drop the keyboard focus.
        event->accept();
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// A floating card: bg under surface, a border and a soft shadow below. A card with a dropped
// shadow casts it around itself (black at `dropped`'s opacity, blurred and offset as given);
// otherwise a short shadow is painted inside its bottom 6 points.
class FloatingCard : public QWidget
{
public:
    struct DroppedShadow
    {
        double opacity = 0;
        double radius = 0; // points
        QPointF offset;
    };

    FloatingCard(double radius, std::optional<DroppedShadow> dropped, QWidget *parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_dropped(dropped.has_value())
    {
        if (dropped) {
            // The effect is applied to the whole widget and is owned by it after
            // setGraphicsEffect. For the settings list the values work out as follows: radius 18
            // gives a blur radius of 36, opacity 0.18 gives an alpha of 46 (0.18 × 255 = 45.9,
            // rounded), and the offset (0, 12) moves the shadow straight down.
            auto *shadow = new QGraphicsDropShadowEffect(this);
            shadow->setBlurRadius(2 * dropped->radius); // Qt's blur radius is the full extent
            shadow->setOffset(dropped->offset);
            shadow->setColor(QColor(0, 0, 0, qRound(dropped->opacity * 255)));
            setGraphicsEffect(shadow);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_dropped) {
            // Six translucent shapes are stacked, and all of them reach the bottom edge. The first
            // is inset by 6 at the sides and the last by 1, so the middle collects all six layers
            // while the sides collect fewer and fade out. Each layer has alpha 7, since 0.18 × 255
            // / 6 is 7.65 and the cast cuts it down. The card painted afterwards covers everything
            // but the strip below it.
            for (int i = 6; i > 0; --i) {
                QColor shadow(0, 0, 0, int(0.18 * 255 / 6));
                painter.setPen(Qt::NoPen);
                painter.setBrush(shadow);
                painter.drawRoundedRect(QRectF(rect()).adjusted(i, i + 2, -i, 0), m_radius, m_radius);
            }
        }
        // Without a dropped shadow the card ends 6 points above the widget's bottom edge, which
        // leaves room for the painted strip. A layout placed on such a card has to add those 6
        // points to its bottom margin, or its content runs into the shadow. With a dropped shadow
        // the card fills the whole widget, because the effect draws outside it.
        const QRectF card = m_dropped ? QRectF(rect()) : QRectF(rect()).adjusted(0, 0, 0, -6);
        paintBox(painter, card, {.fill = Paint::of(ColorToken::bg), .radius = m_radius});
        paintBox(painter, card, {.fill = Paint::of(ColorToken::surface), .stroke = Paint::of(ColorToken::borderSubtle), .radius = m_radius});
    }

private:
    double m_radius;
    bool m_dropped;
};

// The row layout is installed on the new widget at once, so callers get at it through rowOf. With
// a null parent the result belongs to nobody until a layout, a scroll area or setParent takes it,
// as the section builders below rely on.
QWidget *hbox(QWidget *parent, int spacing, const QMargins &margins = {})
{
    auto *widget = new QWidget(parent);
    auto *row = new QHBoxLayout(widget);
    row->setSpacing(spacing);
    row->setContentsMargins(margins);
    return widget;
}

QWidget *vbox(QWidget *parent, int spacing, const QMargins &margins = {})
{
    auto *widget = new QWidget(parent);
    auto *column = new QVBoxLayout(widget);
    column->setSpacing(spacing);
    column->setContentsMargins(margins);
    return widget;
}

QHBoxLayout *rowOf(QWidget *widget)
{
    // The cast is unchecked. It holds for widgets made by hbox; for one made by vbox, or one
    // without a layout, the returned pointer must not be used as a row.
    return static_cast<QHBoxLayout *>(widget->layout());
}

QVBoxLayout *columnOf(QWidget *widget)
{
    // The counterpart for widgets made by vbox, with the same unchecked cast. Mixing up the two
    // helpers is not caught at run time.
    return static_cast<QVBoxLayout *>(widget->layout());
}

// A text button with an outline: the Edit, Delete, Cancel and unlink buttons.
BoxButton *outlinedButton(const QString &text, ColorToken textToken, Paint stroke, int horizontal, int height,
                          double radius, double size, QFont::Weight weight, QWidget *parent,
                          const QString &symbol = {})
{
    // The text lives in a child label and not in the button itself, so the same text is also set
    // as the accessible name; without it a screen reader would find a button with no name. The
    // vertical margins are zero because the fixed height alone decides how tall the button is. An
    // empty symbol adds no label, so no gap is left in front of the text.
    auto *button = new BoxButton({.stroke = stroke, .radius = radius}, parent);
    button->row()->setContentsMargins(horizontal, 0, horizontal, 0);
    button->row()->setSpacing(6);
    if (!symbol.isEmpty())
        button->row()->addWidget(symbolLabel(symbol, 11, textToken, button));
    button->row()->addWidget(textLabel(text, size, weight, textToken, button));
    button->setFixedHeight(height);
    button->setAccessibleName(text);
    return button;
}

// Three points between the lines of the instruction; lines typed later take it from the line they
// are started in. Not a step of its own for undo.
void spaceInstructionLines(QPlainTextEdit *editor)
{
    // Applying a block format counts as a change of the document, so the editor emits textChanged
    // although no character differs. Callers therefore run this either before the signal is
    // connected (buildPrompt) or with the editor's signals blocked (updateLiveTexts); otherwise
    // the formatting would be reported to the state as an edit.
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(format);
    editor->document()->clearUndoRedoStacks();
}

} // namespace template_panel_view

using namespace template_panel_view;

TemplatePanelView::TemplatePanelView(TemplatePanelState::Options options, QWidget *parent)
    : QWidget(parent)
    , m_state(new TemplatePanelState(std::move(options), this))
    , m_root(new QVBoxLayout(this))
{
    // The object names set here and in the builders are lookup keys. At least the word count label
    // is found again by its name in updateLiveTexts, so a renamed object has to be renamed at its
    // lookup as well.
    setObjectName(QStringLiteral("templatePanel"));
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    setAutoFillBackground(false);
    // Click focus lets the panel itself hold the keyboard focus, which is where clearFocus puts
    // it, so key presses such as Escape still reach keyPressEvent when no field is focused.
    setFocusPolicy(Qt::ClickFocus);
    connect(m_state, &TemplatePanelState::changed, this, &TemplatePanelView::scheduleRefresh);
    connect(m_state, &TemplatePanelState::focusCleared, this, [this] {
        // Runs on the next turn of the event loop, after the handler that led to the signal has
        // returned, so a field does not lose its focus in the middle of its own event. With the
        // panel as context the call is dropped if the panel is destroyed first.
        QTimer::singleShot(0, this, [this] { clearFocus(); });
    });
    connect(m_state, &TemplatePanelState::nameShortened, this, &TemplatePanelView::scheduleRefresh);
    // The options were moved into the state above, but router is a plain pointer, which a move
    // merely copies, so it can still be read here. The members with real move semantics, such as
    // templateId, toasts and supportedEngines, must not be read from options any more.
    if (Router *router = options.router) {
        connect(router, &Router::selectedTemplateIdChanged, this, [this, router] {
            const std::optional<QString> id = router->selectedTemplateId();
            // An empty selection is ignored, so the panel keeps its template when the router
            // clears the id. An id equal to the current one is ignored too; passing it on would
            // treat the template already being edited as a new one.
            if (id && *id != m_state->templateId())
                m_state->templateIdDidChange(*id);
        });
    }
    // The first build is made directly and not through scheduleRefresh, so the panel has its
    // content or its not-found message as soon as the constructor returns.
    rebuild();
}

TemplatePanelView::~TemplatePanelView()
{
    // The order matters. The state is a child object and is still alive here, but whatever it
    // emits while it handles the disappearance would call back into a panel that is being torn
    // down. Cutting its connections to the panel first prevents that.
    disconnect(m_state, nullptr, this, nullptr);
    m_state->panelDidDisappear();
}

void TemplatePanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag has to be set before the refresh runs, because rebuild reports the appearance to
    // the state only while it is true. Showing the panel is therefore what starts the loading of
    // the edit fields.
    m_visible = true;
    scheduleRefresh();
}

void TemplatePanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding only lowers the flag. The state is not told that the panel disappeared; that happens
    // when the template can no longer be found or when the panel is destroyed. A panel that is
    // hidden and shown again thus keeps its edits and does not go through the appearance a second
    // time.
    m_visible = false;
}

void TemplatePanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlays are in no layout, so nothing else moves them when the panel's size changes.
    placeOverlays();
}

void TemplatePanelView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes one layer at a time: the tag form lies on top, so it goes first, and an
        // open settings list is closed only when no form is shown. The key is accepted even if
        // neither is open, so it does not reach the widgets around the panel.
        if (m_state->showAddTag())
            m_state->dismissAddTag();
        else
            m_state->closeOpenField();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TemplatePanelView::mousePressEvent(QMouseEvent *event)
{
    // A click on empty panel area drops the keyboard focus; an open list stays open.
    clearFocus();
    QWidget::mousePressEvent(event);
}

void TemplatePanelView::clearFocus()
{
    // This hides QWidget::clearFocus, which is not virtual. The call on the focused widget goes
    // through a QWidget pointer and so reaches Qt's version, not this one. Only a widget inside
    // the panel is asked to give up its focus; afterwards the panel takes the focus itself so that
    // it keeps receiving keys.
    QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
    setFocus(Qt::OtherFocusReason);
}

void TemplatePanelView::scheduleRefresh()
{
    // One refresh covers all changes made before it runs: three setters called in a row emit three
    // signals but cause a single rebuild.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The queued call is essential. Many changes start in a click handler of a button that the
    // rebuild will replace, and rebuilding on the spot would do so while the button is still
    // delivering its signal.
    QMetaObject::invokeMethod(this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void TemplatePanelView::refreshNow()
{
    // The flag is lowered before the rebuild, not after it. rebuild can itself cause a change, for
    // example through panelDidAppear; with the flag still up that change would be skipped as
    // already scheduled and the panel would stay out of date.
    m_refreshPending = false;
    rebuild();
}

QWidget *TemplatePanelView::fieldTrigger(SettingFieldKind field) const
{
    // Gives null when the field has no trigger. That is the case in view mode, where the fields
    // are plain values and nothing is entered in the map, so callers have to check the result.
    return m_triggers.value(int(field));
}

void TemplatePanelView::rebuild()
{
    const std::optional<Authorized::Template> shown = m_state->currentTemplate();
    if (!shown) {
        // Without a template there is nothing to edit, so the state is told that the panel is
        // gone. A later rebuild that finds a template again and sees the state as not appeared
        // reports a new appearance. This branch also returns before the alerts, so none is opened
        // over the not-found message.
        m_state->panelDidDisappear();
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
        }
        for (QWidget *overlay : {m_openList.data(), m_kindPicker.data(), m_addTagCard.data(), m_closeLayer.data()}) {
            if (overlay)
                overlay->deleteLater();
        }
        // The message is built once and merely shown again on later rebuilds. It is removed when a
        // template turns up.
        if (!m_notFound) {
            m_notFound = vbox(this, 12);
            m_notFound->setObjectName(QStringLiteral("templateNotFound"));
            QVBoxLayout *column = columnOf(m_notFound);
            column->addStretch();
            column->addWidget(symbolLabel(QStringLiteral("doc.richtext"), 32, ColorToken::textTertiary, m_notFound), 0,
                              Qt::AlignHCenter);
            column->addWidget(textLabel(t("template.detail.not_found"), 14, QFont::Medium, ColorToken::textMuted, m_notFound),
                              0, Qt::AlignHCenter);
            column->addStretch();
            m_root->addWidget(m_notFound);
        }
        m_notFound->show();
        return;
    }
    if (m_notFound) {
        m_notFound->hide();
        m_notFound->deleteLater();
    }
    // The appearance is reported once, and only while the panel is on screen. It comes before the
    // structure key is computed, so this pass already compares and draws the fields that were
    // loaded.
    if (m_visible && !m_state->hasAppeared()) {
        // The appearance handling loads the fields and emits a change, which rebuilds again.
        m_state->panelDidAppear();
    }
    // Typing changes no structure: the fields keep their focus and only the counters follow.
    const QString key = structureKey();
    if (m_content && key == m_structureKey) {
        // Even typing can take the other branch. If the first letter makes the template savable,
        // canSaveTemplate changes the key and the content is built anew under the user's hands;
        // that is why buildContent carries focus and cursor over. The following letters leave the
        // key alone and end here.
        updateLiveTexts();
    } else {
        m_structureKey = key;
        buildContent();
    }
    syncAlerts();
}

QString TemplatePanelView::structureKey() const
{
    // The key is only ever compared for equality. Anything the builders draw has to be part of it
    // or be handled by updateLiveTexts; otherwise a change stays invisible until some other part
    // happens to differ. The edited name, the edited instruction and the text of the tag form are
    // left out on purpose of staying stable: with them in the key, each keystroke would replace
    // the field being typed in.
    QStringList parts;
    const std::optional<Authorized::Template> shown = m_state->currentTemplate();
    if (shown) {
        parts << shown->id.value_or(QString()) << shown->name << shown->context << rawValue(shown->kind)
              << (shown->engine ? QString::number(int(*shown->engine)) : QString()) << shown->tags.join(u'\x1f')
              << shown->eventIds.join(u'\x1f') << shown->folderId.value_or(QString())
              << (shown->language ? code(*shown->language) : QString())
              << (shown->updatedAt ? shown->updatedAt->toString(Qt::ISODate) : QString());
    }
    // These parts come from the edit fields in edit mode. A missing engine, language or folder is
    // written as a dash, which keeps it apart from an empty string. The last part is just whether
    // the word limit is exceeded: 500 words give 0 and 501 give 1, so the key changes when the
    // warning colours have to change and not with the count.
    parts << m_state->templateId() << QString::number(m_state->isEditMode()) << rawValue(m_state->displayedKind())
          << (m_state->displayedEngine() ? QString::number(int(*m_state->displayedEngine())) : QStringLiteral("-"))
          << m_state->displayedLanguageId().value_or(QStringLiteral("-")) << m_state->displayedFolderId().value_or(QStringLiteral("-"))
          << m_state->displayedTags().join(u'\x1f') << m_state->displayedEventIds().join(u'\x1f')
          << QString::number(m_state->openField() ? int(*m_state->openField()) : -1) << QString::number(m_state->showKindPicker())
          << QString::number(m_state->showAddTag()) << m_state->tagError().value_or(QString())
          << QString::number(m_state->showEventPicker()) << QString::number(int(m_state->eventFilter()))
          << QString::number(m_state->canSaveTemplate()) << m_state->saveStatusText() << m_state->templateMetaLine()
          << QString::number(TemplatePanelState::wordCount(m_state->editContext()) > TemplatePanelState::softWordLimit);
    for (const UpcomingDay &day : m_state->upcomingDays()) {
        for (const HelperCalendarEvent &event : day.events)
            parts << event.eventIdentifier;
    }
    // Titles are included for the linked meetings, so a meeting that is renamed in the calendar
    // redraws its row although the list of ids is the same.
    for (const HelperCalendarEvent &event : m_state->linkedEvents(m_state->displayedEventIds()))
        parts << event.eventIdentifier << event.title;
    for (const Authorized::AIEngine engine : m_state->aiEngines())
        parts << QString::number(int(engine));
    for (const Authorized::Folder &folder : m_state->folders())
        parts << folder.id << folder.name;
    // Two different control characters are used, one inside the lists and one between the parts,
    // so neighbouring values cannot run together: the tags "a" and "b" give another key than the
    // single tag "ab".
    return parts.join(u'\x1e');
}

void TemplatePanelView::updateLiveTexts()
{
    // The text is written only if it differs, because setText moves the cursor to the end. In
    // ordinary typing field and state agree and nothing happens; they differ when the state
    // changed the text itself, as when it cuts a name to 50 characters.
    if (m_nameField && m_nameField->text() != m_state->editName())
        m_nameField->setText(m_state->editName());
    if (m_promptEditor && m_promptEditor->toPlainText() != m_state->editContext()) {
        // Unlike the name field's signal, textChanged also fires for changes made by code. Without
        // the blocker, writing the state's text into the editor would be passed back to
        // setEditContext as if the user had typed it.
        const QSignalBlocker blocker(m_promptEditor);
        m_promptEditor->setPlainText(m_state->editContext());
        spaceInstructionLines(m_promptEditor);
    }
    // The label exists in edit mode only, so the lookup may find nothing. Only its text is
    // replaced; its colour depends on the word limit, and crossing that limit leads to a full
    // build.
    if (auto *count = findChild<QLabel *>(QStringLiteral("templateWordCount"))) {
        count->setText(editorText(QStringLiteral("template.detail.word_count"),
                                  {QString::number(TemplatePanelState::wordCount(m_state->editContext())),
                                   QString::number(TemplatePanelState::softWordLimit)}));
    }
}

void TemplatePanelView::buildContent()
{
    // rebuild has already checked that there is a template, and this method dereferences it
    // unchecked, so it must not be called without that check.
    const std::optional<Authorized::Template> shown = m_state->currentTemplate();
    // Focus and cursor positions have to be read before the old content is hidden, because hiding
    // a widget takes the focus away from it.
    const bool hadNameFocus = m_nameField && m_nameField->hasFocus();
    const int nameCursor = m_nameField ? m_nameField->cursorPosition() : 0;
    const bool hadPromptFocus = m_promptEditor && m_promptEditor->hasFocus();
    const int promptCursor = m_promptEditor ? m_promptEditor->textCursor().position() : 0;
    // The offset is kept in a member, so it survives a phase in which no scroll area exists.
    if (m_scroll)
        m_scrollOffset = m_scroll->verticalScrollBar()->value();
    if (m_content) {
        // deleteLater acts only when control returns to the event loop. Hiding takes the old
        // content out of the layout at once; otherwise old and new content would share the panel
        // until then.
        m_content->hide();
        m_content->deleteLater();
    }
    for (QWidget *overlay : {m_openList.data(), m_kindPicker.data(), m_addTagCard.data(), m_closeLayer.data()}) {
        if (overlay) {
            overlay->hide();
            overlay->deleteLater();
        }
    }
    // The map points into the content that is about to be deleted. buildSettingField fills it
    // again in edit mode.
    m_triggers.clear();

    m_content = vbox(this, 0);
    m_content->setObjectName(QStringLiteral("templatePanelContent"));
    m_scroll = new QScrollArea(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new Box({.fill = Paint::of(ColorToken::bg)});
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(buildHeader(*shown));
    auto *line = new Box({.fill = Paint::of(ColorToken::borderSubtle), .radius = 0}, body);
    line->setFixedHeight(1);
    bodyColumn->addWidget(line);
    QWidget *sections = vbox(body, 20, {24, 18, 24, 24});
    columnOf(sections)->addWidget(buildSettings());
    // Instruction and meetings get a container of their own because it marks the area that the
    // close layer covers while a settings list is open. The settings lie outside it, so a click on
    // another field still reaches that field's trigger and switches lists directly.
    m_meetingsStack = vbox(sections, 20);
    columnOf(m_meetingsStack)->addWidget(buildPrompt(*shown));
    columnOf(m_meetingsStack)->addWidget(buildMeetings());
    columnOf(sections)->addWidget(m_meetingsStack);
    bodyColumn->addWidget(sections);
    bodyColumn->addStretch();
    m_scroll->setWidget(body);
    columnOf(m_content)->addWidget(m_scroll, 1);
    // The bar is added below the scroll area and not inside it, so it stays in view however far
    // the page is scrolled.
    m_saveBar = m_state->isEditMode() ? buildSaveBar() : nullptr;
    if (m_saveBar)
        columnOf(m_content)->addWidget(m_saveBar);
    m_root->addWidget(m_content);
    m_content->show();
    // A scroll bar limits its value to its current range. The layouts are therefore run now;
    // before that the range of the new scroll area can still be empty, and a saved offset of, say,
    // 300 would be cut to 0.
    m_content->layout()->activate();
    body->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(m_scrollOffset);

    if (m_state->openField()) {
        // Layer and list are children of the panel, not of the scrolled page, so the list can
        // extend beyond the page's own bounds without being clipped by the scroll area. They stay
        // hidden until placeOverlays gives them a position.
        m_closeLayer = new ClickLayer([this] { m_state->closeOpenField(); }, this);
        m_closeLayer->setObjectName(QStringLiteral("templateCloseLayer"));
        auto *card = new FloatingCard(10, FloatingCard::DroppedShadow{.opacity = 0.18, .radius = 18, .offset = {0, 12}}, this);
        card->setObjectName(QStringLiteral("templateOpenList"));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(5, 5, 5, 5);
        auto *listScroll = new QScrollArea(card);
        listScroll->setFrameShape(QFrame::NoFrame);
        listScroll->setWidgetResizable(true);
        listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        listScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        listScroll->setWidget(buildList(*m_state->openField()));
        cardColumn->addWidget(listScroll);
        m_openList = card;
    }
    if (m_state->showKindPicker() && m_state->isEditMode())
        m_kindPicker = buildKindPicker();
    if (m_state->showAddTag() && m_state->isEditMode()) {
        auto *backdrop = new ClickLayer([this] { m_state->dismissAddTag(); }, this);
        backdrop->setObjectName(QStringLiteral("templateAddTagBackdrop"));
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 90));
        backdrop->setPalette(palette);
        // The form's state belongs to the backdrop and goes away with it. It is filled before
        // textChanged is connected, so the initial text is not reported back as an edit.
        auto *form = new RecordingDetail::AddTagFormState(backdrop);
        form->setText(m_state->tagText());
        form->setError(m_state->tagError());
        auto *dialog = new RecordingDetail::AddTagDialog(
                {.form = form,
                 .maxLength = TemplatePanelState::tagLengthLimit,
                 .onSubmit = [this, form] {
                     m_state->setTagText(form->text());
                     // Reading the form after the submission is fine, because the rebuild that may
                     // remove it is queued. If the tag is refused, the state's error is copied
                     // into the form. The error is also part of the structure key, so a new form
                     // can follow; it starts with the same text and error because both are taken
                     // from the state.
                     m_state->submitAddTag();
                     form->setError(m_state->tagError());
                 },
                 .onCancel = [this] { m_state->cancelAddTag(); }},
                backdrop);
        dialog->setObjectName(QStringLiteral("templateAddTagDialog"));
        // Each change is copied to the state at once. A rebuild creates a new form from the
        // state's text, so letters held only by the form would be lost.
        connect(form, &RecordingDetail::AddTagFormState::textChanged, this, [this, form] {
            m_state->setTagText(form->text());
        });
        auto *centre = new QVBoxLayout(backdrop);
        centre->addStretch();
        centre->addWidget(dialog, 0, Qt::AlignHCenter);
        centre->addStretch();
        m_addTagCard = backdrop;
        // Runs after placeOverlays has shown the backdrop and after the focus handling below, so
        // the tag field ends up with the focus even if the name field had it before. With the
        // dialog as context, nothing happens if the dialog is deleted first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->field()->setFocus(); });
    }
    placeOverlays();

    // The pointers are null after a switch to view mode, so focus is given back only where the
    // field still exists.
    if (hadNameFocus && m_nameField) {
        m_nameField->setFocus();
        m_nameField->setCursorPosition(nameCursor);
    }
    if (hadPromptFocus && m_promptEditor) {
        m_promptEditor->setFocus();
        QTextCursor cursor = m_promptEditor->textCursor();
        // The text can be shorter than before, for instance after edits were discarded, and a
        // position behind its end would be refused. With the cursor at 120 and a new text of 80
        // characters it is placed at 80.
        cursor.setPosition(std::min(promptCursor, int(m_promptEditor->toPlainText().size())));
        m_promptEditor->setTextCursor(cursor);
    }
}

QWidget *TemplatePanelView::buildHeader(const Authorized::Template &shown)
{
    const bool editing = m_state->isEditMode();
    QWidget *header = hbox(nullptr, 12, {24, 20, 24, 14});
    header->setObjectName(QStringLiteral("templateHeader"));
    // The row fills the header's height, which the name's wrapped lines decide: a layout aligned to
    // the top would take its one-line size hint and draw a wrapped name over the meta line.
    QHBoxLayout *row = rowOf(header);

    const Authorized::TemplateKind kind = m_state->displayedKind();
    // The same button serves both modes. In view mode it is disabled, so its click never reaches
    // toggleKindPicker, and the dashed outline appears only where the format can be changed.
    auto *badge = new BoxButton({.fill = Paint::color(TemplateKindDisplay::color(kind), 1),
                                 .stroke = editing ? Paint::of(ColorToken::border) : Paint::of(ColorToken::borderSubtle),
                                 .radius = 10,
                                 .dashed = editing},
                                header);
    badge->setObjectName(QStringLiteral("templateKindBadge"));
    badge->setAccessibleName(kindTitle(kind));
    badge->setFixedSize(40, 40);
    auto *emojiLabel = new QLabel(TemplateKindDisplay::emoji(kind), badge);
    emojiLabel->setTextFormat(Qt::PlainText);
    emojiLabel->setFont(editorFont(20, QFont::Normal));
    emojiLabel->setAlignment(Qt::AlignCenter);
    badge->row()->addWidget(emojiLabel);
    badge->setEnabled(editing);
    if (!editing)
        badge->setCursor(Qt::ArrowCursor);
    connect(badge, &QAbstractButton::clicked, this, [this] { m_state->toggleKindPicker(); });
    // Kept as the anchor from which placeOverlays works out the position and width of the format
    // picker.
    m_kindBadge = badge;
    row->addWidget(badge, 0, Qt::AlignTop);

    QWidget *titleColumn = vbox(header, 6);
    if (editing) {
        auto *field = new QLineEdit(titleColumn);
        field->setObjectName(QStringLiteral("templateNameField"));
        field->setPlaceholderText(t("template.detail.name_placeholder"));
        field->setFont(editorFont(22, QFont::Bold));
        field->setText(m_state->editName());
        field->setFrame(false);
        field->setMinimumHeight(28);
        // Styled again at a change of look while the name is being edited (the desktop's switch).
        const auto paintField = [field] {
            field->setStyleSheet(
                    QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; padding: 2px 8px; }")
                            .arg(paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb),
                                 paletteColor(ColorToken::text).name(QColor::HexArgb),
                                 paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
        };
        paintField();
        onThemeChange(field, paintField);
        // textEdited reports the user's input and not calls of setText. The corrections made below
        // and in updateLiveTexts therefore do not come back as new edits.
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setEditName(text); });
        // Puts the shortened name into the field straight away, while the panel's own reaction to
        // the same signal waits for the queued refresh. The field is the context, so the
        // connection ends with it and does not pile up over repeated builds.
        connect(m_state, &TemplatePanelState::nameShortened, field, [this, field] {
            if (field->text() != m_state->editName())
                field->setText(m_state->editName());
        });
        m_nameField = field;
        columnOf(titleColumn)->addWidget(field);
        columnOf(titleColumn)->setContentsMargins(-8, 0, 0, 0);
    } else {
        m_nameField = nullptr;
        auto *name = textLabel(shown.name, 22, QFont::Bold, ColorToken::text, titleColumn);
        name->setObjectName(QStringLiteral("templateName"));
        name->setWordWrap(true);
        name->setMinimumHeight(28);
        columnOf(titleColumn)->addWidget(name);
    }
    QWidget *status = hbox(titleColumn, 8);
    const QString pillKey = m_state->statusPillKey();
    if (!pillKey.isEmpty()) {
        const ColorToken pillToken = m_state->isDraft() ? ColorToken::warning : ColorToken::accent;
        auto *pill = new Box({.fill = Paint::of(pillToken, 0.12), .radius = 5}, status);
        pill->setObjectName(QStringLiteral("templateStatusPill"));
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(7, 2, 7, 2);
        pillRow->addWidget(textLabel(t(pillKey.toUtf8().constData()), 10, QFont::Bold, pillToken, pill));
        rowOf(status)->addWidget(pill);
    }
    auto *meta = textLabel(m_state->templateMetaLine(), 11, QFont::Normal, ColorToken::textTertiary, status);
    meta->setObjectName(QStringLiteral("templateMetaLine"));
    rowOf(status)->addWidget(meta);
    rowOf(status)->addStretch();
    columnOf(titleColumn)->addWidget(status);
    row->addWidget(titleColumn, 1);

    QWidget *actions = hbox(header, 6);
    actions->setFixedHeight(36);
    // In edit mode the actions row stays empty, because cancelling and saving are offered by the
    // save bar at the bottom.
    if (!editing) {
        BoxButton *edit = outlinedButton(t("app.action.edit"), ColorToken::text, Paint::of(ColorToken::borderSubtle), 12,
                                         30, 8, 12, QFont::Medium, actions, QStringLiteral("pencil"));
        edit->setObjectName(QStringLiteral("templateEditButton"));
        connect(edit, &QAbstractButton::clicked, this, [this] { m_state->enterEditMode(); });
        BoxButton *remove = outlinedButton(t("app.action.delete"), ColorToken::danger, Paint::of(ColorToken::danger, 0.35),
                                           12, 30, 8, 12, QFont::Medium, actions, QStringLiteral("trash"));
        remove->setObjectName(QStringLiteral("templateDeleteButton"));
        remove->setToolTip(t("app.action.delete"));
        connect(remove, &QAbstractButton::clicked, this, [this] { m_state->requestDelete(); });
        rowOf(actions)->addWidget(edit);
        rowOf(actions)->addWidget(remove);
    }
    row->addWidget(actions, 0, Qt::AlignTop);
    return header;
}

QWidget *TemplatePanelView::buildSettings()
{
    QWidget *section = vbox(nullptr, 10);
    section->setObjectName(QStringLiteral("templateSettings"));
    auto *title = textLabel(t("template.detail.settings"), 10, QFont::DemiBold, ColorToken::textTertiary, section);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    title->setFont(titleFont);
    columnOf(section)->addWidget(title);
    auto *grid = new QWidget(section);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(10);
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    gridLayout->addWidget(buildSettingField(SettingFieldKind::kind, QStringLiteral("template.detail.meeting_format")), 0, 0);
    gridLayout->addWidget(buildSettingField(SettingFieldKind::engine, QStringLiteral("template.detail.ai_engine")), 0, 1);
    gridLayout->addWidget(buildSettingField(SettingFieldKind::language, QStringLiteral("template.detail.summary_language")), 1, 0);
    gridLayout->addWidget(buildSettingField(SettingFieldKind::folder, QStringLiteral("template.detail.folder")), 1, 1);
    columnOf(section)->addWidget(grid);
    // The tags sit in one row that does not wrap. Inside a scroll area a long row cannot force the
    // page to become wider than the panel.
    auto *tagsScroll = new QScrollArea(section);
    tagsScroll->setFrameShape(QFrame::NoFrame);
    tagsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagsScroll->setWidgetResizable(true);
    tagsScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    QWidget *tags = buildTags();
    tagsScroll->setWidget(tags);
    // The hint is read after the strip is complete, so it covers its tallest chip. A strip of 20
    // points still gets 24, one of 30 gets 30.
    tagsScroll->setMinimumHeight(std::max(24, tags->sizeHint().height()));
    columnOf(section)->addWidget(tagsScroll);
    return section;
}

QWidget *TemplatePanelView::buildValueView(SettingFieldKind field, bool editing)
{
    // The result has no parent; buildSettingField attaches it. The values come from the displayed
    // getters, which choose between edit fields and stored template themselves, so the flag
    // affects only size and weight here.
    const double size = editing ? 12 : 13;
    const QFont::Weight weight = editing ? QFont::Medium : QFont::DemiBold;
    switch (field) {
    case SettingFieldKind::kind: {
        const Authorized::TemplateKind kind = m_state->displayedKind();
        return textLabel(TemplateKindDisplay::emoji(kind) + QStringLiteral("  ") + kindTitle(kind), size,
                         weight, ColorToken::text);
    }
    case SettingFieldKind::engine: {
        const std::optional<Authorized::AIEngine> engine = m_state->displayedEngine();
        if (!engine)
            return textLabel(t("template.detail.no_engine"), size, weight, ColorToken::text);
        QWidget *row = hbox(nullptr, 5);
        rowOf(row)->addWidget(symbolLabel(TemplatePanelState::engineLogo(*engine), 13, ColorToken::text, row));
        rowOf(row)->addWidget(textLabel(TemplatePanelState::engineName(*engine), size, weight, ColorToken::text, row));
        rowOf(row)->addStretch();
        return row;
    }
    case SettingFieldKind::language:
        return textLabel(m_state->languageLabel(m_state->displayedLanguageId()), size, weight, ColorToken::text);
    case SettingFieldKind::folder: {
        QWidget *row = hbox(nullptr, 5);
        rowOf(row)->addWidget(symbolLabel(QStringLiteral("folder"), 11, ColorToken::text, row));
        rowOf(row)->addWidget(textLabel(m_state->folderName(m_state->displayedFolderId()), size, weight, ColorToken::text, row));
        rowOf(row)->addStretch();
        return row;
    }
    }
    // Reached only for a value outside the four cases above. The caller uses the result without a
    // check, so an empty widget is returned and not null.
    return new QWidget;
}

QWidget *TemplatePanelView::buildSettingField(SettingFieldKind field, const QString &labelKey)
{
    QWidget *column = vbox(nullptr, 5);
    columnOf(column)->addWidget(textLabel(editorText(labelKey), 11, QFont::Medium, ColorToken::textTertiary, column));
    // In view mode the field is a plain value. It is not registered as a trigger, so no list can
    // be placed under it.
    if (!m_state->isEditMode()) {
        QWidget *value = buildValueView(field, false);
        value->setParent(column);
        value->setMinimumHeight(22);
        columnOf(column)->addWidget(value);
        return column;
    }
    const bool open = m_state->openField() == field;
    auto *trigger = new BoxButton({.fill = open ? Paint::of(ColorToken::accent, 0.08) : Paint::of(ColorToken::surfaceSecondary),
                                   .stroke = open ? Paint::of(ColorToken::accent) : Paint::of(ColorToken::borderSubtle),
                                   .radius = 10},
                                  column);
    trigger->setObjectName(QStringLiteral("templateFieldTrigger"));
    trigger->row()->setContentsMargins(10, 0, 10, 0);
    trigger->row()->setSpacing(7);
    QWidget *value = buildValueView(field, true);
    value->setParent(trigger);
    // The value and its child labels lie on top of the button. Letting mouse events pass through
    // them makes the whole trigger clickable and not just the space around the text.
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    trigger->row()->addWidget(value, 1);
    trigger->row()->addSpacing(4);
    QLabel *chevron = symbolLabel(QStringLiteral("chevron.down"), 9, open ? ColorToken::accent : ColorToken::textTertiary, trigger);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    trigger->row()->addWidget(chevron);
    trigger->setMinimumHeight(40);
    trigger->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(trigger, &QAbstractButton::clicked, this, [this, field] { m_state->toggleOpenField(field); });
    // placeOverlays looks the trigger up here to put the list below it, with the same width.
    m_triggers.insert(int(field), trigger);
    columnOf(column)->addWidget(trigger);
    return column;
}

QWidget *TemplatePanelView::buildList(SettingFieldKind field)
{
    QWidget *list = vbox(nullptr, 0);
    list->setObjectName(QStringLiteral("templateFieldList"));
    // Shared by all four lists. The action is stored in the row, so it must own what it uses; the
    // callers below capture their values by copy, since the loop variables are gone when a row is
    // clicked.
    const auto addRow = [list](bool selected, QWidget *icon, const QString &name, std::function<void()> action) {
        QWidget *content = hbox(nullptr, 8);
        auto *slot = new QWidget(content);
        // The slot keeps its 16 points even without an icon, so the name in the row for no engine
        // lines up with the names below it.
        slot->setFixedWidth(16);
        auto *slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        if (icon) {
            icon->setParent(slot);
            slotLayout->addWidget(icon, 0, Qt::AlignCenter);
        }
        rowOf(content)->addWidget(slot);
        rowOf(content)->addWidget(textLabel(name, 12, QFont::Normal, ColorToken::text, content), 1);
        rowOf(content)->addSpacing(4);
        if (selected)
            rowOf(content)->addWidget(symbolLabel(QStringLiteral("checkmark"), 10, ColorToken::accent, content));
        // The labels cover the row, so they have to let the mouse through for the row to receive
        // hover and click.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new DropdownRow(selected, std::move(action), content, list);
        row->setAccessibleName(name);
        columnOf(list)->addWidget(row);
    };
    const auto emojiIcon = [](const QString &text) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setFont(editorFont(13, QFont::Normal));
        return label;
    };
    switch (field) {
    case SettingFieldKind::kind:
        // A template always has a format, so this list has no row for clearing the choice. The
        // other three start with one that passes an empty value.
        for (const Authorized::TemplateKind kind : allCases<Authorized::TemplateKind>()) {
            addRow(m_state->displayedKind() == kind, emojiIcon(TemplateKindDisplay::emoji(kind)), kindTitle(kind),
                   [this, kind] { m_state->chooseKind(kind); });
        }
        break;
    case SettingFieldKind::engine:
        addRow(!m_state->displayedEngine(), nullptr, t("template.detail.none"), [this] { m_state->chooseEngine(std::nullopt); });
        for (const Authorized::AIEngine engine : m_state->aiEngines()) {
            addRow(m_state->displayedEngine() == engine, symbolLabel(TemplatePanelState::engineLogo(engine), 14, ColorToken::text),
                   TemplatePanelState::engineName(engine), [this, engine] { m_state->chooseEngine(engine); });
        }
        break;
    case SettingFieldKind::language:
        addRow(!m_state->displayedLanguageId(), nullptr, t("template.detail.language_auto"),
               [this] { m_state->chooseLanguage(std::nullopt); });
        for (const ApiLang lang : TemplatePanelState::languages()) {
            const QString languageCode = code(lang);
            // The symbol goes into the icon slot, so it has to be dropped from the label.
            // section(' ', 1) removes everything up to the first space: a label of the form "X
            // Swiss German" becomes "Swiss German". This relies on the label beginning with a
            // symbol and a space; a label without a space would become empty.
            addRow(m_state->displayedLanguageId() == languageCode, emojiIcon(emoji(lang)),
                   m_state->languageLabel(languageCode).section(u' ', 1),
                   [this, languageCode] { m_state->chooseLanguage(languageCode); });
        }
        break;
    case SettingFieldKind::folder:
        addRow(!m_state->displayedFolderId(), symbolLabel(QStringLiteral("folder"), 11, ColorToken::textTertiary),
               t("template.detail.no_folder"), [this] { m_state->chooseFolder(std::nullopt); });
        for (const Authorized::Folder &folder : m_state->folders()) {
            const QString id = folder.id;
            addRow(m_state->displayedFolderId() == id, symbolLabel(QStringLiteral("folder"), 11, ColorToken::textTertiary),
                   folder.name, [this, id] { m_state->chooseFolder(id); });
        }
        break;
    }
    // The scroll area stretches the list to its own height at least. The stretch takes up the
    // surplus, so a short list keeps its rows together at the top.
    columnOf(list)->addStretch();
    return list;
}

QWidget *TemplatePanelView::buildTags()
{
    QWidget *strip = hbox(nullptr, 6, {0, 4, 6, 0});
    strip->setObjectName(QStringLiteral("templateTags"));
    auto *label = textLabel(t("template.detail.tags"), 11, QFont::Medium, ColorToken::textTertiary, strip);
    label->setContentsMargins(0, 0, 2, 0);
    rowOf(strip)->addWidget(label);
    const bool editing = m_state->isEditMode();
    for (const QString &tag : m_state->displayedTags()) {
        if (editing)
            rowOf(strip)->addWidget(new EditableTagView(tag, [this, tag] { m_state->removeTag(tag); }, strip));
        else
            rowOf(strip)->addWidget(new TagChip(tag, strip));
    }
    // The decision is left to the state alone; edit mode is not tested again here.
    if (m_state->canAddTag()) {
        auto *add = new BoxButton({.stroke = Paint::of(ColorToken::border), .radius = 5, .dashed = true}, strip);
        add->setObjectName(QStringLiteral("templateAddTagButton"));
        add->row()->setContentsMargins(9, 3, 9, 3);
        add->row()->addWidget(textLabel(t("template.detail.add_tag"), 11, QFont::Normal, ColorToken::textTertiary, add));
        connect(add, &QAbstractButton::clicked, this, [this] { m_state->openAddTag(); });
        rowOf(strip)->addWidget(add);
    }
    rowOf(strip)->addStretch();
    return strip;
}

QWidget *TemplatePanelView::buildPrompt(const Authorized::Template &shown)
{
    QWidget *section = vbox(nullptr, 8);
    section->setObjectName(QStringLiteral("templatePrompt"));
    const bool editing = m_state->isEditMode();
    QWidget *labelRow = hbox(section, 8);
    auto *title = textLabel(t("template.detail.ai_instruction"), 10, QFont::DemiBold, ColorToken::textTertiary, labelRow);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    title->setFont(titleFont);
    rowOf(labelRow)->addWidget(title);
    rowOf(labelRow)->addStretch();
    // Counted from the edit field and compared strictly: exactly 500 words are still within the
    // limit, 501 turn the counter red and tint the frame's outline. The limit is a soft one in
    // this view, since nothing here stops further typing.
    const int words = TemplatePanelState::wordCount(m_state->editContext());
    const bool over = words > TemplatePanelState::softWordLimit;
    if (editing) {
        const QString countText = editorText(QStringLiteral("template.detail.word_count"),
                                             {QString::number(words), QString::number(TemplatePanelState::softWordLimit)});
        QLabel *count = over ? fixedColorLabel(countText, 10, QFont::Normal, QColor(0xFF, 0x3B, 0x30), labelRow)
                             : textLabel(countText, 10, QFont::Normal, ColorToken::textTertiary, labelRow);
        count->setObjectName(QStringLiteral("templateWordCount"));
        rowOf(labelRow)->addWidget(count);
    }
    columnOf(section)->addWidget(labelRow);
    if (editing) {
        auto *frame = new Box({.fill = Paint::of(ColorToken::surfaceSecondary),
                               .stroke = over ? Paint::of(ColorToken::danger, 0.5) : Paint::of(ColorToken::borderSubtle),
                               .radius = 10},
                              section);
        frame->setObjectName(QStringLiteral("templatePromptFrame"));
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(12, 12, 12, 12);
        auto *editor = new QPlainTextEdit(frame);
        editor->setObjectName(QStringLiteral("templatePromptEditor"));
        editor->setFrameShape(QFrame::NoFrame);
        editor->setFont(editorFont(13, QFont::Normal));
        // The text is set and spaced before textChanged is connected, so filling the editor does
        // not count as an edit by the user.
        editor->setPlainText(m_state->editContext());
        spaceInstructionLines(editor);
        const auto paintEditor = [editor] {
            editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                          .arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb)));
        };
        paintEditor();
        onThemeChange(editor, paintEditor);
        editor->setMinimumHeight(86);
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // This signal fires for changes by code as well as by typing, so later writes to this
        // editor from the panel have to block it.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { m_state->setEditContext(editor->toPlainText()); });
        m_promptEditor = editor;
        frameLayout->addWidget(editor);
        frame->setMinimumHeight(110);
        columnOf(section)->addWidget(frame);
    } else {
        m_promptEditor = nullptr;
        // View mode shows the stored text from the template passed in, not the edit field. An
        // empty instruction is replaced by a placeholder in a paler colour.
        const bool empty = shown.context.isEmpty();
        auto *frame = new Box({.fill = Paint::of(ColorToken::surface), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 10},
                              section);
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(14, 14, 14, 14);
        auto *text = textLabel(empty ? t("template.detail.prompt_placeholder") : shown.context, 13, QFont::Normal,
                               empty ? ColorToken::textTertiary : ColorToken::textMuted, frame);
        text->setObjectName(QStringLiteral("templatePromptText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        frameLayout->addWidget(text);
        frameLayout->addStretch();
        frame->setMinimumHeight(96);
        columnOf(section)->addWidget(frame);
    }
    // Offered for drafts in either mode; a stored template does not get the hint. A click only
    // changes the state, and the refresh that follows brings the new text into the editor.
    if (m_state->isDraft()) {
        // The hint and its chips wrap in a narrow column (a large scale) instead of widening the page.
        auto *hint = new QWidget(section);
        hint->setObjectName(QStringLiteral("templatePromptHint"));
        auto *flow = new Tiles::DigestFlowLayout(6, hint);
        flow->addWidget(textLabel(t("template.detail.prompt_hint"), 11, QFont::Normal, ColorToken::textTertiary, hint));
        for (const QString &chip : TemplatePanelState::promptChips()) {
            auto *button = new BoxButton({.fill = Paint::of(ColorToken::accent, 0.1), .stroke = Paint::of(ColorToken::accent, 0.2),
                                          .capsule = true},
                                         hint);
            button->setObjectName(QStringLiteral("templatePromptChip"));
            button->row()->setContentsMargins(8, 3, 8, 3);
            button->row()->addWidget(textLabel(chip, 11, QFont::Medium, ColorToken::accent, button));
            connect(button, &QAbstractButton::clicked, this, [this, chip] { m_state->insertPromptChip(chip); });
            flow->addWidget(button);
        }
        columnOf(section)->addWidget(hint);
    }
    return section;
}

QWidget *TemplatePanelView::buildMeetings()
{
    QWidget *section = vbox(nullptr, 10);
    section->setObjectName(QStringLiteral("templateEvents"));
    const bool editing = m_state->isEditMode();
    const QStringList ids = m_state->displayedEventIds();
    // The two lists can differ in length, since an id may belong to a meeting that linkedEvents
    // does not find. With three ids and two meetings found, the heading shows 3 above two rows.
    const QList<HelperCalendarEvent> linked = m_state->linkedEvents(ids);
    QWidget *header = hbox(section, 8);
    auto *title = textLabel(t("template.detail.meetings"), 10, QFont::DemiBold, ColorToken::textTertiary, header);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    title->setFont(titleFont);
    rowOf(header)->addWidget(title);
    if (!ids.isEmpty())
        rowOf(header)->addWidget(textLabel(QString::number(ids.size()), 10, QFont::DemiBold, ColorToken::accent, header));
    rowOf(header)->addStretch();
    if (editing) {
        BoxButton *attach = outlinedButton(m_state->showEventPicker() ? t("app.action.done") : t("template.detail.attach_meeting"),
                                           ColorToken::text, Paint::of(ColorToken::borderSubtle), 10, 26, 7, 11, QFont::Medium,
                                           header);
        attach->setObjectName(QStringLiteral("templateAttachButton"));
        connect(attach, &QAbstractButton::clicked, this, [this] { m_state->toggleEventPicker(); });
        rowOf(header)->addWidget(attach);
    }
    columnOf(section)->addWidget(header);

    // Read once, so the day labels of all rows refer to the same moment even if midnight passes
    // during the build.
    const QDateTime now = Clock::shared().now();
    if (!linked.isEmpty()) {
        for (const HelperCalendarEvent &event : linked) {
            auto *row = new Box({.fill = Paint::of(ColorToken::surfaceSecondary), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 10},
                                section);
            row->setObjectName(QStringLiteral("templateLinkedRow"));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(10, 10, 10, 10);
            rowLayout->setSpacing(10);
            auto *bar = new Box({.fill = Paint::color(CalendarScreens::eventColor(event)), .radius = 2}, row);
            bar->setFixedSize(3, 34);
            rowLayout->addWidget(bar);
            QWidget *texts = vbox(row, 1);
            columnOf(texts)->addWidget(textLabel(event.title, 13, QFont::Medium, ColorToken::text, texts));
            columnOf(texts)->addWidget(textLabel(TemplatePanelState::eventDayLabel(event.start, now) + QStringLiteral(" \u00B7 ")
                                                         + TemplatePanelState::eventTimeRange(event),
                                                 11, QFont::Normal, ColorToken::textTertiary, texts));
            rowLayout->addWidget(texts, 1);
            if (event.recurringEventIdentifier)
                rowLayout->addWidget(textLabel(t("template.detail.repeats"), 10, QFont::Normal, ColorToken::textTertiary, row));
            if (editing) {
                BoxButton *unlink = outlinedButton(t("template.detail.unlink"), ColorToken::textMuted, Paint::of(ColorToken::borderSubtle),
                                                   9, 24, 6, 11, QFont::Normal, row);
                unlink->setObjectName(QStringLiteral("templateUnlinkButton"));
                // The event is captured by copy, because the list it comes from ends with this
                // method while the button lives on.
                connect(unlink, &QAbstractButton::clicked, this, [this, event] { m_state->unlinkEvent(event); });
                rowLayout->addWidget(unlink);
            }
            columnOf(section)->addWidget(row);
        }
    } else {
        auto *box = new Box({.fill = Paint::of(ColorToken::surface), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 10}, section);
        box->setObjectName(QStringLiteral("templateNoMeetings"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        // No rows can mean two things. Without ids nothing is linked; with ids but no meeting
        // found, the message gives their number, so the user sees that the links still exist.
        const QString text = ids.isEmpty() ? t("template.detail.no_linked_meetings")
                                           : editorText(QStringLiteral("template.detail.events_outside_range"), {QString::number(ids.size())});
        auto *label = textLabel(text, 12, QFont::Normal, ColorToken::textTertiary, box);
        label->setWordWrap(true);
        boxLayout->addWidget(label);
        columnOf(section)->addWidget(box);
    }
    if (editing && m_state->showEventPicker())
        columnOf(section)->addWidget(buildPicker());
    return section;
}

QWidget *TemplatePanelView::buildPicker()
{
    // The period offered is set by the state's upcomingWindowSeconds: 1,209,600 seconds are 14
    // days of 86,400 seconds, which is what the heading's two weeks stand for.
    auto *picker = new Box({.fill = Paint::of(ColorToken::surfaceSecondary), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 10});
    picker->setObjectName(QStringLiteral("templateEventPicker"));
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    QWidget *header = hbox(picker, 8);
    rowOf(header)->addWidget(textLabel(t("template.detail.next_two_weeks"), 12, QFont::DemiBold, ColorToken::text, header));
    auto *summary = textLabel(m_state->upcomingSummary(), 11, QFont::Normal, ColorToken::textTertiary, header);
    summary->setObjectName(QStringLiteral("templateUpcomingSummary"));
    rowOf(header)->addWidget(summary);
    rowOf(header)->addStretch();
    // Both filters are drawn before the check for an empty result. If the work filter finds
    // nothing, the user can still switch to all meetings.
    for (const EventFilter filter : {EventFilter::work, EventFilter::all}) {
        const bool selected = m_state->eventFilter() == filter;
        auto *chip = new BoxButton({.fill = selected ? Paint::of(ColorToken::accent, 0.1) : Paint{}, .capsule = true}, header);
        chip->setObjectName(filter == EventFilter::work ? QStringLiteral("templateFilterWork") : QStringLiteral("templateFilterAll"));
        chip->row()->setContentsMargins(9, 3, 9, 3);
        chip->row()->addWidget(textLabel(filter == EventFilter::work ? t("template.detail.filter_work") : t("template.detail.filter_all"), 11,
                                         selected ? QFont::DemiBold : QFont::Medium,
                                         selected ? ColorToken::accent : ColorToken::textTertiary, chip));
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { m_state->selectEventFilter(filter); });
        rowOf(header)->addWidget(chip);
    }
    column->addWidget(header);
    if (m_state->upcomingDays().isEmpty()) {
        column->addWidget(textLabel(t("template.detail.no_upcoming"), 12, QFont::Normal, ColorToken::textTertiary, picker));
        return picker;
    }
    for (const UpcomingDay &day : m_state->upcomingDays()) {
        QWidget *daySection = vbox(picker, 5);
        columnOf(daySection)
                ->addWidget(textLabel(TemplatePanelState::upcomingDayLabel(day.day), 11, QFont::DemiBold,
                                      ColorToken::textTertiary, daySection));
        auto *grid = new QWidget(daySection);
        auto *gridLayout = new QGridLayout(grid);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(6);
        gridLayout->setColumnStretch(0, 1);
        gridLayout->setColumnStretch(1, 1);
        // The count starts anew for each day, so a day begins in the left column. Events fill the
        // grid row by row: index 0 and 1 share row 0, and index 2 starts row 1.
        int index = 0;
        for (const HelperCalendarEvent &event : day.events) {
            const bool linked = m_state->isLinked(event);
            auto *chip = new BoxButton({.fill = linked ? Paint::of(ColorToken::accent, 0.08) : Paint::of(ColorToken::surface),
                                        .stroke = linked ? Paint::of(ColorToken::accent, 0.28) : Paint::of(ColorToken::borderSubtle),
                                        .radius = 8},
                                       grid);
            chip->setObjectName(QStringLiteral("templatePickerChip"));
            chip->setAccessibleName(event.title);
            chip->row()->setContentsMargins(7, 7, 7, 7);
            chip->row()->setSpacing(8);
            auto *bar = new Box({.fill = Paint::color(CalendarScreens::eventColor(event)), .radius = 2}, chip);
            bar->setFixedSize(3, 26);
            chip->row()->addWidget(bar);
            QWidget *texts = vbox(chip, 1);
            texts->setAttribute(Qt::WA_TransparentForMouseEvents);
            columnOf(texts)->addWidget(textLabel(event.title, 12, QFont::Medium, ColorToken::text, texts));
            columnOf(texts)->addWidget(textLabel(TemplatePanelState::eventTimeRange(event), 10, QFont::Normal, ColorToken::textTertiary, texts));
            chip->row()->addWidget(texts, 1);
            auto *mark = new Box({.fill = linked ? Paint::of(ColorToken::accent) : Paint::of(ColorToken::surfaceHover), .radius = 5}, chip);
            mark->setFixedSize(18, 18);
            auto *markLayout = new QHBoxLayout(mark);
            markLayout->setContentsMargins(0, 0, 0, 0);
            markLayout->addWidget(symbolLabel(linked ? QStringLiteral("checkmark") : QStringLiteral("plus"), 9,
                                              linked ? ColorToken::textInverse : ColorToken::textTertiary, mark),
                                  0, Qt::AlignCenter);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            chip->row()->addWidget(mark);
            const QString id = TemplatePanelState::linkId(event);
            // The chip passes on the link status it was drawn with. The displayed event ids are
            // part of the structure key, so once a link changes the chips are built again with the
            // new status.
            connect(chip, &QAbstractButton::clicked, this, [this, id, linked] { m_state->toggleEventLink(id, linked); });
            gridLayout->addWidget(chip, index / 2, index % 2);
            ++index;
        }
        columnOf(daySection)->addWidget(grid);
        column->addWidget(daySection);
    }
    return picker;
}

QWidget *TemplatePanelView::buildSaveBar()
{
    auto *bar = new Box({.fill = Paint::of(ColorToken::surface), .radius = 0});
    bar->setObjectName(QStringLiteral("templateSaveBar"));
    auto *outer = new QVBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *line = new Box({.fill = Paint::of(ColorToken::borderSubtle), .radius = 0}, bar);
    line->setFixedHeight(1);
    outer->addWidget(line);
    QWidget *row = hbox(bar, 8, {24, 12, 24, 12});
    auto *status = textLabel(m_state->saveStatusText(), 11, QFont::Normal,
                             m_state->saveStatusIsWarning() ? ColorToken::warning : ColorToken::textTertiary, row);
    status->setObjectName(QStringLiteral("templateSaveStatus"));
    status->setWordWrap(true);
    rowOf(row)->addWidget(status, 1);
    rowOf(row)->addSpacing(8);
    // Draft and stored template differ here only in the wording of the two buttons. Both call the
    // same discardEdits and saveTemplate, and telling the cases apart is left to the state.
    const bool draft = m_state->isDraft();
    BoxButton *discard = outlinedButton(draft ? t("template.detail.discard") : t("app.action.cancel"), ColorToken::textMuted,
                                        Paint::of(ColorToken::borderSubtle), 14, 30, 8, 12, QFont::Medium, row);
    discard->setObjectName(QStringLiteral("templateDiscardButton"));
    connect(discard, &QAbstractButton::clicked, this, [this] { m_state->discardEdits(); });
    rowOf(row)->addWidget(discard);
    auto *save = new BoxButton({.fill = Paint::of(ColorToken::accent), .radius = 8}, row);
    save->setObjectName(QStringLiteral("templateSaveButton"));
    save->row()->setContentsMargins(16, 0, 16, 0);
    const QString saveText = draft ? t("template.detail.create_template") : t("template.detail.save_changes");
    save->row()->addWidget(textLabel(saveText, 12, QFont::DemiBold, ColorToken::textInverse, save));
    save->setAccessibleName(saveText);
    save->setFixedHeight(30);
    const bool enabled = m_state->canSaveTemplate();
    save->setEnabled(enabled);
    // The opacity effect dims the button as a whole, fill and label together. It is not removed
    // again on this button: when saving becomes possible, the structure key changes and a new bar
    // is built.
    if (!enabled) {
        auto *effect = new QGraphicsOpacityEffect(save);
        effect->setOpacity(0.4);
        save->setGraphicsEffect(effect);
    }
    connect(save, &QAbstractButton::clicked, this, [this] { m_state->saveTemplate(); });
    rowOf(row)->addWidget(save);
    outer->addWidget(row);
    return bar;
}

QWidget *TemplatePanelView::buildKindPicker()
{
    auto *card = new FloatingCard(10, std::nullopt, this);
    card->setObjectName(QStringLiteral("templateKindPicker"));
    auto *column = new QVBoxLayout(card);
    // The bottom margin is 18 and not 12 because this card paints its shadow inside its last 6
    // points: 12 + 6 leaves the same space below the grid as at the other sides.
    column->setContentsMargins(12, 12, 12, 18);
    column->setSpacing(8);
    auto *title = textLabel(t("template.detail.meeting_format"), 12, QFont::DemiBold, ColorToken::text, card);
    title->setContentsMargins(0, 0, 0, 4);
    column->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    for (const Authorized::TemplateKind kind : allCases<Authorized::TemplateKind>()) {
        // Compared with the edit field directly. The picker is built in edit mode only, where the
        // displayed format is that same field.
        const bool selected = m_state->editKind() == kind;
        auto *button = new BoxButton({.fill = selected ? Paint::of(ColorToken::accent, 0.1) : Paint{},
                                      .stroke = selected ? Paint::of(ColorToken::accent, 0.3) : Paint{},
                                      .radius = 8},
                                     card);
        button->setAccessibleName(kindTitle(kind));
        button->row()->setContentsMargins(6, 6, 6, 6);
        button->row()->setSpacing(8);
        auto *emojiBox = new Box({.fill = Paint::color(TemplateKindDisplay::color(kind)), .radius = 6}, button);
        emojiBox->setFixedSize(28, 28);
        auto *emojiLayout = new QHBoxLayout(emojiBox);
        emojiLayout->setContentsMargins(0, 0, 0, 0);
        auto *emojiLabel = new QLabel(TemplateKindDisplay::emoji(kind), emojiBox);
        emojiLabel->setFont(editorFont(16, QFont::Normal));
        emojiLabel->setAlignment(Qt::AlignCenter);
        emojiLayout->addWidget(emojiLabel);
        button->row()->addWidget(emojiBox);
        button->row()->addWidget(textLabel(kindTitle(kind), 11, selected ? QFont::DemiBold : QFont::Normal,
                                           selected ? ColorToken::text : ColorToken::textMuted, button),
                                 1);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { m_state->chooseKindFromPicker(kind); });
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }
    column->addLayout(grid);
    return card;
}

void TemplatePanelView::placeOverlays()
{
    // The layer covers the part of the stack that is really visible, so it does not lie over the
    // save bar. If the stack runs from y 400 to 1000 and the viewport ends at 700, the layer
    // covers 400 to 700. The raise calls in this method also set the stacking order: close layer,
    // list, format picker and, topmost, the tag form.
    if (m_closeLayer && m_meetingsStack) {
        const QRect stack(m_meetingsStack->mapTo(this, QPoint(0, 0)), m_meetingsStack->size());
        QRect visible = stack;
        if (m_scroll)
            visible = stack.intersected(QRect(m_scroll->viewport()->mapTo(this, QPoint(0, 0)), m_scroll->viewport()->size()));
        m_closeLayer->setGeometry(visible);
        m_closeLayer->show();
        m_closeLayer->raise();
    }
    if (m_openList && m_state->openField()) {
        // Without a trigger there is no place for the list, so it is neither placed nor shown.
        if (QWidget *trigger = fieldTrigger(*m_state->openField())) {
            const QRect frame(trigger->mapTo(this, QPoint(0, 0)), trigger->size());
            const int contentHeight = m_openList->findChild<QScrollArea *>()->widget()->sizeHint().height();
            // The list grows with its rows up to 260 points and scrolls beyond that; the extra 10
            // are the card's margins of 5 above and below. Rows of 120 points give a card of 130,
            // rows of 400 give 270.
            const int height = std::min(contentHeight, 260) + 10;
            // QRect::bottom is the last row inside the rectangle, one less than y plus height,
            // hence the added 1 before the gap of 4. A trigger at y 100 with a height of 40 has
            // its bottom at 139, and the list starts at 144.
            m_openList->setGeometry(frame.x(), frame.bottom() + 1 + 4, frame.width(), height);
            m_openList->show();
            m_openList->raise();
        }
    }
    if (m_kindPicker && m_kindBadge) {
        const QPoint below = m_kindBadge->mapTo(this, QPoint(0, m_kindBadge->height() + 6));
        // The picker takes the space to the right of the badge less 8 points, but at least 200 and
        // at most 420. With the badge at x 24, a panel of 900 gives 420, a panel of 400 gives 368,
        // and a panel of 200 still gives 200.
        const int width = std::min(420, std::max(200, this->width() - below.x() - 8));
        m_kindPicker->setGeometry(below.x(), below.y(), width, m_kindPicker->sizeHint().height());
        m_kindPicker->show();
        m_kindPicker->raise();
    }
    if (m_addTagCard) {
        // Covers the whole panel, so none of the controls below can be clicked while the form is
        // open.
        m_addTagCard->setGeometry(rect());
        m_addTagCard->show();
        m_addTagCard->raise();
    }
}

void TemplatePanelView::syncAlerts()
{
    // One alert at a time. This runs on every refresh, and without the check each change made
    // while an alert is open would put another one on top of it.
    if (m_alert)
        return;
    const bool prompt = m_state->showUnsavedDraftPrompt();
    const bool confirmDelete = m_state->isDeleting();
    if (!prompt && !confirmDelete)
        return;
    auto *alert = new QMessageBox(this);
    // If both flags are set, the prompt for the unsaved draft comes first and the delete
    // confirmation is not opened in this pass.
    alert->setObjectName(prompt ? QStringLiteral("templateUnsavedPrompt") : QStringLiteral("templateDeleteConfirm"));
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    if (prompt) {
        alert->setText(t("template.detail.unsaved.title"));
        alert->setInformativeText(t("template.detail.unsaved.message"));
        // One role for all, so that every desktop's button layout keeps them in this order; Return
        // and Escape are given to Create and Cancel below.
        QPushButton *create = alert->addButton(t("template.detail.create_template"), QMessageBox::ActionRole);
        QPushButton *discard = alert->addButton(t("template.detail.discard"), QMessageBox::ActionRole);
        QPushButton *cancel = alert->addButton(t("app.action.cancel"), QMessageBox::ActionRole);
        alert->setDefaultButton(create);
        alert->setEscapeButton(cancel);
        connect(alert, &QMessageBox::buttonClicked, this, [this, create, discard](QAbstractButton *button) {
            if (button == create)
                m_state->promptCreate();
            else if (button == discard)
                m_state->promptDiscard();
            else
                m_state->promptCancel();
        });
        // A box closed without a button press ends here, and it counts as Cancel. The flag is
        // checked because a button may have answered already; once that answer has lowered it, the
        // prompt is not answered a second time.
        connect(alert, &QMessageBox::rejected, this, [this] {
            if (m_state->showUnsavedDraftPrompt())
                m_state->promptCancel();
        });
    } else {
        alert->setText(t("template.detail.delete.title"));
        alert->setInformativeText(t("template.detail.delete.message"));
        // Cancel before Delete on every desktop (the layouts put a destructive button first).
        QPushButton *cancel = alert->addButton(t("app.action.cancel"), QMessageBox::ActionRole);
        QPushButton *remove = alert->addButton(t("app.action.delete"), QMessageBox::ActionRole);
        // Return and Escape both lead to Cancel, so a template is deleted only if the Delete
        // button itself is chosen.
        alert->setDefaultButton(cancel);
        alert->setEscapeButton(cancel);
        connect(alert, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
            if (button == remove)
                m_state->confirmDelete();
            else
                m_state->cancelDelete();
        });
        // As with the prompt above, closing the box counts as Cancel unless the question is
        // already settled. Otherwise the state would go on waiting for an answer and the next
        // refresh could ask again.
        connect(alert, &QMessageBox::rejected, this, [this] {
            if (m_state->isDeleting())
                m_state->cancelDelete();
        });
    }
    // Recorded before the box opens, so a refresh triggered while it is opening already finds it.
    m_alert = alert;
    // open returns at once and the answer arrives through the connections above. exec would run an
    // event loop of its own inside the refresh and let further rebuilds start before this one has
    // finished.
    alert->open();
}

TemplatePanelView *makeTemplatePanel(const QString &templateId, AuthorizedViewModel *graph, Router *router, QWidget *parent)
{
    // Without a graph the view models stay null and the state works with what is left.
    // supportedEngines is not set in either case, so panels made here offer the engines from the
    // remote client settings.
    TemplatePanelState::Options options{.templateId = templateId, .router = router};
    if (graph) {
        options.templates = graph->templatesViewModel();
        options.folders = graph->foldersViewModel();
        options.calendar = graph->calendarScheduleViewModel();
        options.toasts = graph->toasts();
    }
    // The parent, if given, owns the panel through Qt's object tree; with a null parent the caller
    // has to delete it.
    return new TemplatePanelView(std::move(options), parent);
}

} // namespace murvane::LibraryViews
