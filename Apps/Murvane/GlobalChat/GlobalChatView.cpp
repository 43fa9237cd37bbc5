/*
 * Shows one chat with its title, engine menu, scope chips, messages, input and scope picker, as a
 * panel or inside a dialog. User actions go to the view model, whose changed signal runs sync();
 * that copies the model's state back into the widgets and ends with the picker. A change of the
 * selected chat runs rebuildList(), which replaces the message list. The model may be absent or go
 * away before the view, so the handlers check it first. Sheet wraps the same view and routes its
 * closing through reject().
 */
#include "Murvane/GlobalChat/GlobalChatView.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::GlobalChat {

namespace globalchatview_detail {

int scaled(double points)
{
    // Rounds half away from zero: 26 points at a text scale of 1.25 are 32.5 and become 33.
    return int(std::lround(points * FontStore::textScale()));
}

void colorize(QWidget *widget, ColorToken token, double opacity = 1)
{
    // Labels read WindowText, buttons ButtonText and input fields Text, so setting all three lets
    // one helper serve each kind of widget.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        setTokenColor(widget, role, token, opacity);
}

// A header button: a symbol and an optional text, flat.
class HeaderButton : public QAbstractButton
{
public:
    HeaderButton(QString symbol, QString text, QSize size, QWidget *parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_text(std::move(text))
    {
        setCursor(Qt::PointingHandCursor);
        // With a text the width passed in is ignored: it becomes margin 9, symbol 11, gap 6, the
        // text and margin 9, so a text 40 wide gives 75. paintEvent() uses the same numbers and
        // font and has to change together with this line.
        if (!m_text.isEmpty())
            size.setWidth(9 + 11 + 6 + QFontMetrics(appFont(12, QFont::Normal)).horizontalAdvance(m_text) + 9);
        setFixedSize(size);
        // The button paints itself, so assistive tools learn its label only from here; without a
        // text they get the symbol's name.
        setAccessibleName(m_text.isEmpty() ? m_symbol : m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = paletteColor(ColorToken::textTertiary);
        if (m_text.isEmpty()) {
            Symbols::draw(painter, m_symbol, QRectF(width() / 2.0 - 5.5, height() / 2.0 - 5.5, 11, 11), ink);
            return;
        }
        Symbols::draw(painter, m_symbol, QRectF(9, height() / 2.0 - 5.5, 11, 11), ink);
        painter.setFont(appFont(12, QFont::Normal));
        painter.setPen(ink);
        painter.drawText(QRect(9 + 11 + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_symbol;
    QString m_text;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    setTokenColor(line, QPalette::Window, ColorToken::border);
    return line;
}

} // namespace globalchatview_detail

using namespace globalchatview_detail;

// The model is read from m_options because the parameter has already been moved from. Members are
// initialised in the order of their declaration, so m_options has to be declared before m_model.
MainView::MainView(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options)), m_model(m_options.viewModel)
{
    setObjectName(QStringLiteral("globalChat"));
    setMinimumHeight(200);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(scaled(48));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 10, 0);
    row->setSpacing(8);
    auto *icon = new QLabel(header);
    icon->setPixmap(QPixmap::fromImage(
            Symbols::image(QStringLiteral("bubble.left.and.bubble.right"), 13, paletteColor(ColorToken::accent))));
    row->addWidget(icon);
    // A long title ends with an ellipsis in a narrow column (a plain label clipped it mid-word).
    m_title = new ElidedLabel({}, header);
    m_title->setObjectName(QStringLiteral("chatTitle"));
    m_title->setFont(appFont(13, QFont::DemiBold));
    colorize(m_title, ColorToken::text);
    // The label has no double-click signal, so eventFilter() catches the double click that starts
    // renaming.
    m_title->installEventFilter(this);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_titleField = new QLineEdit(header);
    m_titleField->setObjectName(QStringLiteral("chatTitleField"));
    m_titleField->setFont(appFont(13, QFont::DemiBold));
    m_titleField->setFrame(false);
    // Title and field share the row, and sync() shows one of them at a time; the field starts
    // hidden.
    m_titleField->setVisible(false);
    m_titleField->installEventFilter(this);
    connect(m_titleField, &QLineEdit::returnPressed, this, &MainView::commitTitle);
    row->addWidget(m_titleField);
    row->addStretch(1);
    row->addSpacing(8);

    m_modelMenu = new QToolButton(header);
    m_modelMenu->setObjectName(QStringLiteral("aiModelMenu"));
    m_modelMenu->setPopupMode(QToolButton::InstantPopup);
    m_modelMenu->setAutoRaise(true);
    m_modelMenu->setFixedHeight(scaled(26));
    // The style's own menu arrow is removed because the button draws its label and chevron with
    // the child widgets below.
    m_modelMenu->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; } "
                                              "QToolButton::menu-indicator { image: none; width: 0; }"));
    // The label: the engine's name and a small chevron, 5 apart (the chevron's faint ink as far as
    // it still reads on the page).
    auto *label = new QHBoxLayout(m_modelMenu);
    label->setContentsMargins(8, 0, 8, 0);
    label->setSpacing(5);
    m_modelName = new QLabel(m_modelMenu);
    m_modelName->setObjectName(QStringLiteral("aiModelName"));
    m_modelName->setFont(appFont(12, QFont::Normal));
    // Lets clicks on the name pass through to the tool button beneath, which opens the menu; the
    // chevron needs the same.
    m_modelName->setAttribute(Qt::WA_TransparentForMouseEvents);
    colorize(m_modelName, ColorToken::textMuted);
    label->addWidget(m_modelName);
    auto *chevron = new QLabel(m_modelMenu);
    chevron->setObjectName(QStringLiteral("aiModelChevron"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A pixmap holds finished colours, so the chevron is drawn once now and again at each theme
    // change.
    const auto drawChevron = [chevron] {
        chevron->setPixmap(QPixmap::fromImage(Symbols::image(
                QStringLiteral("chevron.down"), 7, readableOnPage(paletteColor(ColorToken::textTertiary, 0.7), 3.0))));
    };
    drawChevron();
    onThemeChange(chevron, drawChevron);
    label->addWidget(chevron);
    auto *menu = new QMenu(m_modelMenu);
    menu->setFont(appFont(10, QFont::Normal));
    for (const Authorized::AIEngine engine : ClientSettings::supportedAIProviders()) {
        // Qt reads a single "&" in an action's text as the mark of a shortcut letter. Doubled, it
        // is shown: "A && B" appears as "A & B".
        QAction *action = menu->addAction(QString(engine.displayName()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Each row leads with the engine's logo.
        if (const std::optional<QImage> logo = AppImages::named(engine.imageName(), 28)) {
            // 28 pixels at a device pixel ratio of 2 make an icon of 14 points that stays sharp on
            // dense screens.
            QPixmap pixmap = QPixmap::fromImage(logo->scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(2);
            action->setIcon(QIcon(pixmap));
        }
        // The engine is captured by value, since the loop variable is gone when the row is chosen.
        // The button's label is not touched here; sync() reads the name back from the model.
        connect(action, &QAction::triggered, this, [this, engine] {
            if (!m_model)
                return;
            m_model->chatModel()->setSelectedAiProvider(engine);
            track(QStringLiteral("Select Chat AI Model"), 3, 1, 0, QStringLiteral("select"),
                  int(analytics::AppFeature::chat_mode), engine.displayName());
        });
    }
    m_modelMenu->setMenu(menu);
    row->addWidget(m_modelMenu);
    auto *separator = new QFrame(header);
    separator->setFixedSize(1, scaled(14));
    separator->setAutoFillBackground(true);
    setTokenColor(separator, QPalette::Window, ColorToken::border);
    row->addSpacing(2);
    row->addWidget(separator);
    row->addSpacing(2);
    // The width of 0 is never used, because HeaderButton works it out from the text.
    m_newChat = new HeaderButton(QStringLiteral("arrow.clockwise"), localized(QStringLiteral("chat.new")),
                                 QSize(0, scaled(26)), header);
    m_newChat->setObjectName(QStringLiteral("newChat"));
    m_newChat->setToolTip(localized(QStringLiteral("chat.new")));
    connect(m_newChat, &QAbstractButton::clicked, this, [this] {
        if (!m_model)
            return;
        m_model->startNewChat();
        track(QStringLiteral("New Chat"), 3, 5, 0, QStringLiteral("start"), std::nullopt);
    });
    row->addWidget(m_newChat);
    // The button exists only when there is a callback, so its handler can call onExpand without a
    // test. The close button follows the same rule.
    if (m_options.onExpand) {
        m_expand = new HeaderButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), {},
                                    QSize(scaled(26), scaled(26)), header);
        m_expand->setObjectName(QStringLiteral("expandChat"));
        m_expand->setToolTip(localized(QStringLiteral("home.ask.open_in_chat")));
        connect(m_expand, &QAbstractButton::clicked, this, [this] { m_options.onExpand(); });
        row->addWidget(m_expand);
    }
    if (m_options.onClose) {
        m_close = new HeaderButton(QStringLiteral("xmark"), {}, QSize(scaled(26), scaled(26)), header);
        m_close->setObjectName(QStringLiteral("closeChat"));
        connect(m_close, &QAbstractButton::clicked, this, [this] {
            track(QStringLiteral("Close Global Chat"), 3, 1, 0, QStringLiteral("close"), std::nullopt);
            m_options.onClose();
        });
        row->addWidget(m_close);
    }
    column->addWidget(header);

    m_chips = new ScopeChipsBar(this);
    column->addWidget(m_chips);
    column->addWidget(divider(this));
    // The holder keeps the place in the column while rebuildList() swaps the list inside it. Its
    // stretch of 1 gives the messages all the height that the other rows leave.
    m_listHolder = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_listHolder);
    listLayout->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_listHolder, 1);
    column->addWidget(divider(this));

    // The callbacks below each take a copy of this guarded pointer. It turns null when the model
    // is destroyed, so a late call does nothing.
    QPointer<ViewModel> model = m_model;
    Chat::ChatInputBar::Options bar;
    // The draft, the filter and the picker are reset before send(), so whatever send() sets off
    // already finds them cleared. The result of send() is handed back to the input bar; without a
    // model it is false.
    bar.onSend = [this, model](const QString &text) {
        if (!model)
            return false;
        model->setDraftText(QString());
        model->setScopeFilterText(QString());
        model->setShowScopePicker(false);
        const bool taken = model->send(text);
        // Every send is counted, whatever the chat did with the text.
        track(QStringLiteral("Send Chat Message"), 3, 0, 0, QStringLiteral("send"),
              int(analytics::AppFeature::chat_message), std::nullopt, int(Graphemes::count(text)));
        return taken;
    };
    bar.onStop = [model] {
        if (model)
            model->chatModel()->streamingService()->cancel();
    };
    bar.inputCornerRadius = 11;
    bar.focusesOnAppear = m_options.focusesInputOnAppear;
    bar.onAtScope = [model] {
        if (!model)
            return;
        // Works as a toggle. Closing also drops the filter text, so the next opening does not
        // start with an old filter.
        if (model->showScopePicker()) {
            model->setShowScopePicker(false);
            model->setScopeFilterText(QString());
        } else {
            model->setShowScopePicker(true);
        }
    };
    bar.onTextChange = [model](const QString &text) {
        // sync() writes the draft into the input, which may report that as a change. An equal text
        // is ignored here, so the two do not keep answering each other.
        if (model && model->draftText() != text)
            model->updateDraft(text);
    };
    m_input = new Chat::ChatInputBar(std::move(bar), this);
    // The picker stands above the input as it grows (more lines, the scope chips).
    m_input->installEventFilter(this);
    auto *inputHolder = new QVBoxLayout;
    inputHolder->setContentsMargins(12, 6, 12, 14);
    inputHolder->addWidget(m_input);
    column->addLayout(inputHolder);

    // The picker is a child of the view but in no layout: it floats over the messages, and
    // placePicker() sets its geometry by hand.
    m_picker = new ScopePicker([model](const ScopeOption &option) {
        if (model)
            model->addScope(option);
    }, this);
    m_picker->setVisible(false);
    m_pickerOpacity = new QGraphicsOpacityEffect(m_picker);
    m_pickerOpacity->setOpacity(0);
    // The picker takes ownership of the effect; m_pickerOpacity only serves to change it later.
    m_picker->setGraphicsEffect(m_pickerOpacity);

    if (m_model) {
        connect(m_model, &ViewModel::changed, this, &MainView::sync);
        connect(m_model, &ViewModel::selectedChatIdChanged, this, &MainView::rebuildList);
        // Streaming has its own signal from the service, so only the input's state is refreshed
        // here, without a full sync().
        connect(m_model->chatModel()->streamingService(), &StreamingChatService::isStreamingChanged, this, [this] {
            if (m_model)
                m_input->setStreaming(m_model->chatModel()->streamingService()->isStreaming());
        });
    }
    // Both calls need the finished view: rebuildList() raises the picker, and sync() writes to the
    // title, the chips and the input. Moved further up they would use pointers that are not set
    // yet.
    rebuildList();
    sync();
}

void MainView::rebuildList()
{
    // A chat of its own resets the list (its scroll position and rows).
    if (m_list && m_model && m_listChatId == m_model->selectedChatId())
        return;
    if (m_list) {
        // The change of chat may have been started from inside the old list, so it is deleted
        // later, from the event loop. Hiding it at once keeps it from standing beside the new one
        // until then.
        m_list->hide();
        m_list->deleteLater();
    }
    QPointer<ViewModel> model = m_model;
    m_listChatId = m_model ? m_model->selectedChatId() : std::nullopt;
    m_list = new Chat::ChatMessagesList(
            {.viewModel = m_model ? m_model->chatModel() : nullptr,
             .onCommandClick = [model](const Chat::MessageCommand &command) {
                 if (model)
                     model->chatModel()->performCommand(command);
             },
             .onFeedback = [model](const QString &id, const std::optional<QString> &feedback) {
                 if (model)
                     model->chatModel()->sendFeedback(id, feedback);
             }},
            m_listHolder);
    m_listHolder->layout()->addWidget(m_list);
    m_picker->raise();
}

// Looks the selected chat up in the loaded history. The default title stands in when there is no
// model, no selection, no entry with this id yet, or an entry without a title.
QString MainView::chatTitle() const
{
    if (m_model && m_model->selectedChatId()) {
        for (const Authorized::ChatPreviewResponse &chat : m_model->historyModel()->chats())
            if (chat.id == *m_model->selectedChatId()) {
                if (chat.title && !chat.title->isEmpty())
                    return *chat.title;
                break;
            }
    }
    return localized(QStringLiteral("chat.default_title"));
}

void MainView::beginEditingTitle()
{
    // Only a chat with an id can be renamed; a double click on the default title of a new chat has
    // no effect.
    if (!m_model || !m_model->selectedChatId())
        return;
    m_isEditingTitle = true;
    m_titleField->setText(chatTitle());
    // The flag is set first because sync() uses it to swap the title for the field. Focus follows
    // once the field is visible.
    sync();
    m_titleField->setFocus();
}

void MainView::commitTitle()
{
    // Without this test a call outside editing would rename the chat to whatever text the field
    // still holds.
    if (!m_isEditingTitle)
        return;
    if (m_model)
        m_model->renameChat(m_titleField->text());
    m_isEditingTitle = false;
    sync();
    track(QStringLiteral("Rename Chat Title"), 3, 1, 0, QStringLiteral("edit"), int(analytics::AppFeature::chat_message));
}

void MainView::cancelTitle()
{
    // The typed text may stay in the field, because beginEditingTitle() fills it again with the
    // current title.
    m_isEditingTitle = false;
    sync();
}

QStringList MainView::pickerTags() const
{
    QStringList tags;
    if (!m_options.previews)
        return tags;
    for (const Recordings::Preview *preview : m_options.previews->meetingList->recordings())
        for (const QString &tag : preview->tags().value_or(QStringList()))
            if (!tags.contains(tag))
                tags.append(tag);
    return tags;
}

// Joins two sources: the local recordings filtered by title, then the model's own search results.
// Local ones come first and win when both hold the same id.
QList<RecordingChoice> MainView::pickerRecordings() const
{
    QList<RecordingChoice> out;
    const QString query = m_model ? m_model->scopeFilterText().toLower().trimmed() : QString();
    if (m_options.previews) {
        for (const Recordings::Preview *preview : m_options.previews->meetingList->recordings()) {
            // The condition depends on the query. Without one, the first 20 recordings are taken
            // and the rest skipped; with one, each recording whose title contains it is taken,
            // with no upper limit. Both sides are in lower case, so "Plan" finds "planning".
            if (query.isEmpty() ? out.size() >= 20 : !preview->title().toLower().contains(query))
                continue;
            out.append({preview->id(), preview->title(), preview->dateRepresentable()});
        }
    }
    if (m_model)
        for (const RecordingChoice &choice : m_model->scopeRecordingResults())
            if (std::none_of(out.cbegin(), out.cend(), [&](const RecordingChoice &c) { return c.id == choice.id; }))
                out.append(choice);
    return out;
}

QString MainView::placeholder() const
{
    // A chat counts as begun if its scope is locked, it has an id or it already holds messages, so
    // the wording can change before an id exists.
    const bool existing = m_model && (m_model->isScopeLocked() || m_model->selectedChatId()
                                      || !m_model->chatModel()->messages().isEmpty());
    return localized(existing ? QStringLiteral("chat.message_input_placeholder")
                              : QStringLiteral("chat.global_input_placeholder"));
}

// Brings the widgets in line with the model. It can run at any time and as often as needed,
// because it derives everything from the current state. Without a model the widgets stay as they
// were built.
void MainView::sync()
{
    if (!m_model)
        return;
    m_title->setText(chatTitle());
    // The two conditions are exact opposites, so either the title or the field is visible. If the
    // chat loses its id during editing, the title comes back by itself.
    m_title->setVisible(!(m_isEditingTitle && m_model->selectedChatId()));
    m_titleField->setVisible(m_isEditingTitle && m_model->selectedChatId());
    const QString engine = m_model->chatModel()->selectedAiProvider().displayName();
    if (m_modelName->text() != engine) {
        m_modelName->setText(engine);
        m_modelMenu->setAccessibleName(engine);
        // The name and the chevron sit in a layout inside the button, which the button's own size
        // hint does not count. The width is therefore taken from that layout, each time the name
        // changes.
        m_modelMenu->setFixedWidth(m_modelMenu->layout()->sizeHint().width());
    }
    QPointer<ViewModel> model = m_model;
    // Scopes can be taken off only until the chat has an id; after that the chips get no callback
    // for removal.
    const bool removable = !m_model->selectedChatId();
    m_chips->setScopes(m_model->selectedScopes(), m_model->isScopeLocked(),
                       removable ? std::function<void(const ScopeOption &)>([model](const ScopeOption &option) {
                           if (model)
                               model->removeScope(option);
                       })
                                 : nullptr);
    m_chips->setVisible(!m_model->selectedScopes().isEmpty());
    m_input->setPlaceholder(placeholder());
    // The label for all recordings stands in the input only while no scope is chosen; otherwise
    // the chips show the choice.
    m_input->setScopeLabel(m_model->selectedScopes().isEmpty()
                                   ? std::optional<QString>(localized(QStringLiteral("chat.scope.all_recordings")))
                                   : std::nullopt);
    // Written only when it differs, so a sync() caused by typing does not set the same text again
    // under the user's cursor.
    if (m_input->text() != m_model->draftText())
        m_input->setText(m_model->draftText());
    m_input->setStreaming(m_model->chatModel()->streamingService()->isStreaming());
    syncPicker();
}

void MainView::syncPicker()
{
    const bool show = m_model && m_model->showScopePicker();
    // The content is set at each sync() while the picker is open, so the rows follow the filter
    // text. The animation below starts only when the wish to show it has changed.
    if (show) {
        QList<Authorized::Template> templates = m_options.templates ? m_options.templates() : QList<Authorized::Template>();
        m_picker->setContent({.folders = m_options.folders ? m_options.folders() : QList<Authorized::Folder>(),
                              .tags = pickerTags(),
                              .templates = templates,
                              .recordings = pickerRecordings(),
                              .filterText = m_model->scopeFilterText()});
    }
    if (show != m_pickerWanted) {
        m_pickerWanted = show;
        // Shown before the animation starts, because placePicker() does nothing for a hidden
        // picker.
        if (show)
            m_picker->show();
        // Starting from the current presence lets a reversal go on from where it stands: closed
        // again at 0.4, the picker is at 0.4 + (0 - 0.4) * 0.5 = 0.2 halfway.
        const double from = m_pickerPresence;
        const double to = show ? 1.0 : 0.0;
        QPointer<MainView> self(this);
        Motion::animate(this, "scopePicker", pickerTransitionSeconds, QEasingCurve::InOutQuad, [self, from, to](double v) {
            if (!self)
                return;
            self->m_pickerPresence = from + (to - from) * v;
            // Hidden only at the end, so the way out can be seen. The second test keeps the picker
            // visible if it was opened again in the meantime.
            if (v >= 1 && !self->m_pickerWanted)
                self->m_picker->hide();
            self->placePicker();
        });
    }
    // Needed besides the animation, since new content can change the preferred height while the
    // picker stays open.
    placePicker();
}

void MainView::placePicker()
{
    if (!m_picker->isVisible())
        return;
    const int margin = ScopePicker::shadow;
    // It floats above the input area, 100 points over the chat's bottom, and never lower than a
    // little above the input: a short chat (a large scale factor) shortens it, its list scrolling,
    // instead of letting it grow down over the input and the text it completes.
    const int bottom = std::min(this->height() - 100, m_input->mapTo(this, QPoint(0, 0)).y() - 6);
    // The geometry includes a shadow margin on each side. With a margin of 10, a bottom of 500 and
    // a preferred height of 300, the top is 210 and the widget ends at 510, its visible panel at
    // 500. The limit of 520 would put the top at -10, so only the shadow leaves the view.
    const int height = std::max(0, std::min(m_picker->preferredHeight(), bottom + 2 * margin));
    const int top = bottom + margin - height;
    // On its way it stands lower, by the part of the way to the chat's bottom edge not yet come.
    const int lowered = int(std::lround((1 - m_pickerPresence) * std::max(0, this->height() - (top + height))));
    // Without its shadow the panel stands 12 from both sides, in line with the margins of the
    // input below.
    m_picker->setGeometry(12 - margin, top + lowered, width() - 24 + 2 * margin, height);
    m_pickerOpacity->setOpacity(m_pickerPresence);
    // Drawn straight once it is in.
    m_pickerOpacity->setEnabled(m_pickerPresence < 1);
    m_picker->raise();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs each time the view is shown and not just the first time, so the history is asked for
    // again when the panel is reopened.
    if (m_options.loadsHistoryOnAppear && m_model)
        m_model->historyModel()->loadChats();
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePicker();
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still reaches the input. Its move or resize shifts the limit
    // that placePicker() works with.
    if (watched == m_input && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placePicker();
    if (watched == m_title && event->type() == QEvent::MouseButtonDblClick) {
        beginEditingTitle();
        return true;
    }
    if (watched == m_titleField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed here. Passed on, it would reach keyPressEvent() and close the picker
        // or the whole chat instead of just ending the renaming.
        cancelTitle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape undoes one layer at a time: an open picker goes first, with its filter, and only
        // the next press closes the chat. If there is no onClose, the key goes on to the parent.
        if (m_model && m_model->showScopePicker()) {
            m_model->setShowScopePicker(false);
            m_model->setScopeFilterText(QString());
            return;
        }
        if (m_options.onClose) {
            track(QStringLiteral("Close Global Chat"), 3, 1, 0, QStringLiteral("close"), std::nullopt);
            m_options.onClose();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void MainView::track(const QString &info, int major, int minor, int patch, const QString &action,
                     std::optional<int> feature, std::optional<QString> metadata, std::optional<int> characters)
{
    analytics::AppChat event{.meta = analytics::Meta{info, Version(major, minor, patch)}};
    if (feature)
        event.feature = analytics::AppFeature(*feature);
    event.placement = analytics::Placement::general_chat;
    // The action comes as raw text. If it matches no known value, event.action keeps its default
    // and the event is still sent.
    if (const std::optional<analytics::UserAction> userAction = fromRaw<analytics::UserAction>(action))
        event.action = *userAction;
    event.metadata = std::move(metadata);
    event.characters = characters;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appChat(event));
}

// ---- Sheet ----

Sheet::Sheet(MainView::Options options, QWidget *parent) : QDialog(parent), m_onClose(options.onClose)
{
    setObjectName(QStringLiteral("globalChatSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localized(QStringLiteral("app.sidebar.tab.chat")));
    resize(750, 550);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<Sheet> self(this);
    // The caller's callback was copied to m_onClose in the initialiser list and is replaced here,
    // before the options move into the view. The view's close button and Escape therefore end in
    // reject(), which calls the saved one.
    options.onClose = [self] {
        if (self)
            self->reject();
    };
    m_view = new MainView(std::move(options), this);
    layout->addWidget(m_view);
}

void Sheet::reject()
{
    // Escape and the window's close button reach a QDialog through reject() as well, so the
    // callback runs for these ways of closing too, before the dialog hides.
    if (m_onClose)
        m_onClose();
    QDialog::reject();
}

} // namespace murvane::GlobalChat
