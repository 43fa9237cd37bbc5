// The Integrations page: its chips, sections and rows over the page's model.
#include "Murvane/Settings/SettingsIntegrationsPage.h"

#include "Murvane/Settings/SettingsCalendarSources.h"
#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsSearch.h"
#include "Murvane/Settings/SettingsSection.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneUI/FontStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace IntegrationsPageParts {

using P = Authorized::IntegrationProvider;
using Integrations::IntegrationRow;
using PageCategory = Integrations::IntegrationsPageModel::Category;

// These lists do two jobs: categoryOf looks a provider up in them, and buildContent walks them in
// order to make the rows. Their order is therefore the order on the page, and a provider added to
// one of them gets both its row and its category.
const QList<P> noteConnectors{P::notion, P::google_docs, P::google_drive, P::miro, P::atlassian_confluence};
const QList<P> taskConnectors{P::google_tasks, P::linear, P::todoist, P::clickup, P::atlassian_jira, P::asana};
const QList<P> keyProviders{P::openai, P::perplexity, P::claude, P::gemini, P::elevenlabs, P::mistral};

// The category whose sections hold the tool's row ("All" for the rest).
PageCategory categoryOf(P provider)
{
    // These four are named one by one because buildContent places their rows by hand after the
    // noteConnectors loop. A further row placed by hand in that section has to be named here too,
    // or reveal would open the "All" category for it.
    if (noteConnectors.contains(provider) || provider == P::craft || provider == P::obsidian || provider == P::webhook
        || provider == P::slack)
        return PageCategory::exportNotes;
    if (taskConnectors.contains(provider))
        return PageCategory::exportTasks;
    if (keyProviders.contains(provider))
        return PageCategory::aiModels;
    return PageCategory::all;
}

// The label comes back without a parent, so the caller has to put it into a layout or a parent,
// which then owns it.
QLabel *label(const QString &text, double size, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    // Left on its automatic format, a QLabel would render text that looks like markup. Plain text
    // draws each character as it stands.
    label->setTextFormat(Qt::PlainText);
    setAppFont(label, size, weight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The badge of a key's hint; a click copies the whole hint.
class TokenBadge : public QAbstractButton
{
public:
    // The button keeps only the shortened hint as its text; the whole one is in the tooltip. The
    // badge does no copying itself: addKeyRow connects the click and holds the full hint for it.
    TokenBadge(const QString &token, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(Integrations::shortenedKeyHint(token));
        setToolTip(token);
        setAppFont(this, 11, QFont::Normal);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width adds up padding 8, the text, a gap of 4, the key mark's 10 and padding 8, so a
    // text 60 wide gives 90. paintEvent counts on the same numbers, and a change to one needs the
    // same change in the other. The fixed size policy makes layouts keep to this size.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {8 + metrics.horizontalAdvance(text()) + 4 + 10 + 8, metrics.height() + 8};
    }

protected:
    // Draws the whole badge, since QAbstractButton paints nothing of its own. Pressed, hovered and
    // focused states look the same here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surface));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.setFont(font());
        // The 14 is the gap of 4 plus the mark's 10. At a width of 90 the text box is 90 - 8 - 14
        // - 8 = 60 wide, just what sizeHint measured for the text.
        painter.drawText(QRect(8, 0, width() - 8 - 14 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // The key mark: a ring and its bit.
        const QPointF centre(width() - 8 - 7, height() / 2.0);
        painter.setPen(QPen(paletteColor(ColorToken::textMuted), 1.4));
        painter.setBrush(Qt::NoBrush);
        // At a width of 90 the centre lies at x = 75: the ring spans 70 to 75, the shaft runs from
        // 75 to 80 and the bit hangs down at 79.
        painter.drawEllipse(QRectF(centre.x() - 5, centre.y() - 2.5, 5, 5));
        painter.drawLine(QPointF(centre.x(), centre.y()), QPointF(centre.x() + 5, centre.y()));
        painter.drawLine(QPointF(centre.x() + 4, centre.y()), QPointF(centre.x() + 4, centre.y() + 2.5));
    }
};

// The JSON badge of a webhook's address line.
QLabel *formatBadge()
{
    QLabel *badge = label(localized(QStringLiteral("JSON")), 9, QFont::Medium, paletteColor(ColorToken::textMuted));
    badge->setContentsMargins(5, 2, 5, 2);
    // A child widget doesn't paint its Window colour by itself. Without this the surface colour
    // set below would not show.
    badge->setAutoFillBackground(true);
    QPalette palette = badge->palette();
    palette.setColor(QPalette::Window, paletteColor(ColorToken::surface));
    badge->setPalette(palette);
    return badge;
}

// Returns a card without a parent; the layout it is added to gives it one.
QWidget *assistantsCard(Integrations::IntegrationsPageModel *model)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("aiAssistantsCard"));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    QLabel *spark = label(QStringLiteral("✦"), 14, QFont::Normal, Integrations::murvaneBlue());
    spark->setFixedSize(20, 20);
    spark->setAlignment(Qt::AlignCenter);
    line->addWidget(spark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Claude, ChatGPT, Cursor"), 13, QFont::Normal, paletteColor(ColorToken::text)));
    texts->addWidget(label(localized(QStringLiteral("settings.integrations.ai_assistants.setup")), 12, QFont::Normal,
                           paletteColor(ColorToken::textTertiary)));
    line->addLayout(texts, 1);
    line->addSpacing(12);
    auto *open = new Integrations::PillButton(localized(QStringLiteral("app.action.open")), Integrations::murvaneBlue(),
                                              12, true, card);
    // The click goes through a QPointer, so it does nothing once the model is gone. With the card
    // as context object, the connection also ends with the card.
    QPointer<Integrations::IntegrationsPageModel> guard(model);
    QObject::connect(open, &QAbstractButton::clicked, card, [guard] {
        if (guard)
            guard->openAssistantsSetup();
    });
    line->addWidget(open);
    return card;
}

} // namespace IntegrationsPageParts

using namespace IntegrationsPageParts;

// Passes an empty function for the calendar sources, which makes buildContent leave that section
// out.
IntegrationsView::IntegrationsView(Integrations::IntegrationsPageModel *model, QWidget *parent)
    : IntegrationsView(model, {}, parent)
{
}

// Sets up the parts that last as long as the page: the chip strip, the scroll area and the slot
// for the content. The chips and rows themselves come from rebuild, which needs m_chips, m_slot
// and m_scroll to be in place and so runs last.
IntegrationsView::IntegrationsView(Integrations::IntegrationsPageModel *model, std::function<QWidget *()> calendarSources,
                                   QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_makeCalendarSources(std::move(calendarSources))
{
    setObjectName(QStringLiteral("settingsIntegrationsPage"));
    // The view takes ownership: the model is deleted with it, so the caller must neither delete
    // the model nor give it to a second view.
    m_model->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_chips = new QWidget(this);
    new QHBoxLayout(m_chips);
    // The chips and the rows keep the window's padding, as on every other page (the rows reach
    // `highlightBleed` into it).
    m_chips->layout()->setContentsMargins(contentPaddings.left(), 0, contentPaddings.right(), 0);
    m_chips->layout()->setSpacing(8);
    m_chips->layout()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_chips);
    auto *page = new QWidget;
    m_slot = new QVBoxLayout(page);
    // The slot's side margins are short by highlightBleed, and the rows' layout in buildContent
    // adds it back. With a padding of 24 and a bleed of 8, the slot starts at 16 and the row
    // contents at 24, leaving 8 on either side for a row's highlight.
    m_slot->setContentsMargins(contentPaddings.left() - highlightBleed, 0, contentPaddings.right() - highlightBleed,
                               contentPaddings.bottom());
    auto *scroll = new SectionScrollProxy(page, this);
    column->addWidget(scroll, 1);
    m_scroll = scroll;
    // A tool the page opened at stays in view as rows come in above it, until the person moves.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_revealed.reset(); });
    // The range changes when the content's height does, which can be after rebuild has returned,
    // so the scroll position is worked out again then. Scrolling from code sets the bar's value
    // without an actionTriggered signal, so it doesn't clear m_revealed.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &IntegrationsView::keepRevealedInView);
    // The rows are a picture of the model at the time they were built. A change is not patched
    // into them; the content is built anew.
    QObject::connect(m_model, &Integrations::IntegrationsPageModel::changed, this, &IntegrationsView::scheduleRebuild);
    rebuild();
}

// Runs on each show event, not just the first, so the model hears appeared() again when the page
// comes back after being hidden.
void IntegrationsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->appeared();
}

// Folds changes together: three signals before the event loop turns lead to one rebuild.
void IntegrationsView::scheduleRebuild()
{
    // A row's own click may have led here: the old rows go once that click is over.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QPointer<IntegrationsView> self(this);
    QMetaObject::invokeMethod(
            this,
            [self] {
                // A direct rebuild, as from reveal, clears the flag. The call still waiting in the
                // queue then finds it false and does no work a second time.
                if (self && self->m_rebuildScheduled)
                    self->rebuild();
            },
            Qt::QueuedConnection);
}

// Replaces chips and content in a fixed order: read how the old widgets are drawn, remove them,
// build new ones, hand the drawn state over, then scroll. Reading has to come first, because the
// state lives only in the old widgets.
void IntegrationsView::rebuild()
{
    m_rebuildScheduled = false;
    // The chips and switches are made again below: each new one moves on from how its predecessor
    // was drawn, so a change of category or of a switch is seen to happen.
    QHash<QString, double> chipSelections;
    // Old and new chips are matched by object name, which is built from the category's raw value
    // and so stays the same from one rebuild to the next.
    for (const Integrations::CategoryChip *chip : m_chips->findChildren<Integrations::CategoryChip *>())
        chipSelections.insert(chip->objectName(), chip->selection());
    QHash<QString, double> switchPositions;
    // On the first run there is no content yet. Pills without a name are skipped, since they would
    // all share one empty key and take over each other's position.
    if (m_content)
        for (const Integrations::AutoExportPill *pill : m_content->findChildren<Integrations::AutoExportPill *>())
            if (!pill->objectName().isEmpty())
                switchPositions.insert(pill->objectName(), pill->switchPosition());
    // The cast holds because the constructor gives m_chips a QHBoxLayout. Another kind of layout
    // there would break it.
    auto *chips = static_cast<QHBoxLayout *>(m_chips->layout());
    clearLayoutLater(chips);
    for (PageCategory category : Integrations::IntegrationsPageModel::categories()) {
        auto *chip = new Integrations::CategoryChip(localized(Integrations::IntegrationsPageModel::titleKey(category)),
                                                    category == m_model->selectedCategory(), m_chips);
        chip->setObjectName(QStringLiteral("chip-") + Integrations::IntegrationsPageModel::rawValue(category));
        QPointer<Integrations::IntegrationsPageModel> model(m_model);
        // Picking a category by hand ends the reveal, so the page no longer scrolls back to the
        // tool it was opened at.
        QObject::connect(chip, &QAbstractButton::clicked, m_chips, [this, model, category] {
            m_revealed.reset();
            if (model)
                model->setSelectedCategory(category);
        });
        chips->addWidget(chip);
        chip->show();
        // In the first rebuild nothing is found, and each chip simply starts in its own state.
        if (const auto before = chipSelections.constFind(chip->objectName()); before != chipSelections.cend())
            chip->continueFrom(*before);
    }
    // The calendar sources must be taken out before deleteLater, or they would be deleted along
    // with their parent. They have no parent until buildContent places them in the new content or
    // parks them under the view.
    if (m_content) {
        // The calendar sources keep their own state (a connect on its way): they move to the new
        // content instead of being made again.
        if (m_calendarSources && m_calendarSources->parent() == m_content)
            m_calendarSources->setParent(nullptr);
        // Deletion waits for the event loop, so the old content is hidden now. Otherwise it would
        // stand in the slot next to the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = buildContent();
    m_slot->addWidget(m_content);
    // Shown now, so the page never draws a turn without its rows.
    m_content->show();
    // Runs over the new pills only. One whose name wasn't there before, such as the switch of a
    // tool that has just been connected, keeps its own starting position.
    for (Integrations::AutoExportPill *pill : m_content->findChildren<Integrations::AutoExportPill *>())
        if (const auto before = switchPositions.constFind(pill->objectName()); before != switchPositions.cend())
            pill->continueFrom(*before);
    // The rows are new widgets, so a revealed tool has to be looked up and scrolled to again.
    keepRevealedInView();
}

// Opens the page at a tool: for P::linear it selects the tasks category, builds the rows and
// scrolls to that one. m_revealed is set first because rebuild reads it at its end. The direct
// rebuild puts the rows in place before this returns, where the model's signal would only queue
// one.
void IntegrationsView::reveal(P provider)
{
    m_revealed = provider;
    m_model->setSelectedCategory(categoryOf(provider));
    rebuild();
}

// When the row isn't there yet, nothing scrolls but m_revealed stays set, so a later rebuild that
// does make the row can still bring it into view.
void IntegrationsView::keepRevealedInView()
{
    if (!m_revealed)
        return;
    if (Integrations::IntegrationRow *shown = row(*m_revealed)) {
        // Placed where the rows are now, not where the last layout left them.
        m_scroll->widget()->layout()->activate();
        // Keeps 24 pixels free above or below the row, and asks for no margin sideways.
        m_scroll->ensureWidgetVisible(shown, 0, 24);
    }
}

// Builds the rows for the selected category from the model's present state. The result has no
// parent; rebuild puts it in the slot and shows it.
QWidget *IntegrationsView::buildContent()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("integrationsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(20);
    // The spinner stands above the sections and doesn't replace them. Craft and Obsidian rows
    // don't depend on connectorRow and appear even while the connectors are loading.
    if (!m_model->connectorsLoaded()) {
        auto *loading = new Integrations::SmallSpinner(content);
        loading->setObjectName(QStringLiteral("connectorsLoading"));
        column->addWidget(loading, 0, Qt::AlignHCenter);
    }
    const PageCategory category = m_model->selectedCategory();
    // The sources are made at most once while they live, on the first visit to a category that
    // shows them, and are reused afterwards.
    if ((category == PageCategory::all || category == PageCategory::calendars) && m_makeCalendarSources) {
        if (!m_calendarSources)
            m_calendarSources = m_makeCalendarSources();
        column->addWidget(m_calendarSources);
        // Changing a widget's parent hides it, so sources that moved over from the old content
        // need an explicit show.
        m_calendarSources->show();
    } else if (m_calendarSources) {
        // In a category without calendars the sources are parked, hidden, under the view. There
        // they outlive the content, and a connect in progress is still around when the category
        // comes back.
        m_calendarSources->hide();
        m_calendarSources->setParent(this);
    }
    // Adds a titled section to the column and returns the layout inside it, so the add...Row
    // methods needn't know about sections. Its side margins give back the highlightBleed that the
    // slot's margins leave out.
    auto section = [&](const char *title, const char *description) {
        auto *section = new Section(localized(QString::fromLatin1(title)), localized(QString::fromLatin1(description)));
        column->addWidget(section);
        auto *rows = new QWidget;
        auto *layout = new QVBoxLayout(rows);
        layout->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
        layout->setSpacing(0);
        section->addRow(rows);
        return layout;
    };
    if (category == PageCategory::all || category == PageCategory::exportNotes) {
        QVBoxLayout *rows = section("settings.integrations.category.export_notes",
                                    "settings.integrations.export_notes.description");
        for (P provider : noteConnectors)
            addConnectorRow(rows, provider);
        addCraftRow(rows);
        addObsidianRow(rows);
        addWebhookRow(rows);
        addConnectorRow(rows, P::slack);
    }
    if (category == PageCategory::all || category == PageCategory::exportTasks) {
        QVBoxLayout *rows = section("settings.integrations.category.export_tasks",
                                    "settings.integrations.export_tasks.description");
        for (P provider : taskConnectors)
            addConnectorRow(rows, provider);
    }
    if (category == PageCategory::all || category == PageCategory::aiModels) {
        QVBoxLayout *rows = section("settings.integrations.category.ai_models_short",
                                    "settings.integrations.ai_models.description");
        for (P provider : keyProviders)
            addKeyRow(rows, provider);
    }
    // The assistants have no category of their own, so the card shows under "All" alone.
    if (category == PageCategory::all) {
        QVBoxLayout *rows = section("settings.integrations.ai_assistants.title",
                                    "settings.integrations.ai_assistants.description");
        rows->addWidget(assistantsCard(m_model));
    }
    // Takes up spare height, so a short category stays at the top and its sections aren't spread
    // out.
    column->addStretch(1);
    return content;
}

// Adds one of two shapes: a single row, or, for a tool with several accounts, a heading row
// followed by a list of accounts. A provider for which the model has no row adds nothing.
void IntegrationsView::addConnectorRow(QVBoxLayout *layout, P provider)
{
    const std::optional<Authorized::ConnectorRow> row = m_model->connectorRow(provider);
    if (!row)
        return;
    // The handlers hold the model through a QPointer and test it on each call, as they can't
    // assume it is still there when a click arrives.
    QPointer<Integrations::IntegrationsPageModel> model(m_model);
    if (row->multiAccount) {
        const bool hasAccounts = !row->accounts.isEmpty();
        // The heading row has an empty disconnect because accounts are removed one by one in the
        // list below. Its divider shows only when no list follows; otherwise the divider comes
        // after the list. Adding is still open at 4 identity accounts and disabled from 5.
        layout->addWidget(new IntegrationRow(
                {.service = provider,
                 .isConnected = hasAccounts,
                 .isProcessing = m_model->isProcessing(provider),
                 .onConnect = [model, provider] { if (model) model->connect(provider); },
                 .onDisconnect = [] {},
                 .showDivider = !hasAccounts,
                 .onAddAccount = [model, provider] { if (model) model->addAccount(provider); },
                 .addAccountDisabled = m_model->identityAccounts() > 4}));
        if (!hasAccounts)
            return;
        // One account is enough to turn this on, and what counts is that autoExport has a value,
        // not which: a single account with it set to false still makes exports true.
        bool exports = false;
        for (const Authorized::ConnectorRowAccount &account : row->accounts)
            exports = exports || (account.feature && account.feature->autoExport.has_value());
        // A copy for the removal handler, which runs long after the local row has gone.
        const Authorized::ConnectorRow shown = *row;
        layout->addWidget(new Integrations::ConnectorAccountsList(
                {.row = shown,
                 .exports = exports,
                 .isProcessing = m_model->isProcessing(provider),
                 .onConnect = [model, provider](const Authorized::Connector &connector) {
                     if (model)
                         model->connect(provider, connector);
                 },
                 .onRemove = [model, shown](const Authorized::ConnectorRowAccount &account) {
                     if (model)
                         model->confirmAccountRemoval(shown, account);
                 },
                 .onAutoExport = [model, provider](const Authorized::Connector &connector, bool value) {
                     if (model)
                         model->setServerAutoExport(value, provider, connector);
                 }}));
        layout->addWidget(Integrations::integrationDivider());
        return;
    }
    const std::optional<Authorized::Connector> single = row->connector();
    IntegrationRow::Options options{
            .service = provider,
            .isConnected = row->connected,
            .isProcessing = m_model->isProcessing(provider),
            .onConnect = [model, provider] { if (model) model->connect(provider); },
            .onDisconnect = [model, provider] { if (model) model->disconnect(provider); },
            .showDivider = true,
            .statusNote = m_model->statusNote(*row)};
    // Without this the row has no configuration action. A tool gets one only while it is connected
    // and the model knows of settings for it.
    if (row->connected && m_model->hasConnectorSettings(provider, single))
        options.configAction = [model, provider] {
            if (model)
                model->configureConnector(provider);
        };
    layout->addWidget(new IntegrationRow(std::move(options)));
}

// Craft's state comes from its own calls on the model, not from connectorRow, so its row is added
// in every case.
void IntegrationsView::addCraftRow(QVBoxLayout *layout)
{
    QPointer<Integrations::IntegrationsPageModel> model(m_model);
    const bool connected = m_model->craftIntegrationActive();
    // The space id is asked for only while connected. A connection without an id gives the row
    // with its divider and no configuration line; with an id the divider moves below that line.
    const std::optional<QString> spaceId = connected ? m_model->craftSpaceId() : std::nullopt;
    IntegrationRow::Options options{
            .service = P::craft,
            .isConnected = connected,
            .isProcessing = m_model->craftResolving(),
            .onConnect = [model] { if (model) model->presentCraftConnectAlert(); },
            .onDisconnect = [model] { if (model) model->presentCraftDisconnect(); },
            .showDivider = !spaceId};
    if (connected)
        options.configAction = [model] {
            if (model)
                model->presentCraftConnectAlert();
        };
    layout->addWidget(new IntegrationRow(std::move(options)));
    if (!spaceId)
        return;
    auto *config = new Integrations::IntegrationConfigRow(
            *spaceId, *spaceId, m_model->craftAutoExport(),
            [model](bool value) {
                if (model)
                    model->setCraftAutoExport(value);
            },
            [this](const QString &text) { copy(text); });
    // rebuild matches switches by this name. Without it the new switch would not carry on from the
    // old one's position.
    config->pill()->setObjectName(QStringLiteral("autoExportPill-craft"));
    layout->addWidget(config);
    layout->addWidget(Integrations::integrationDivider());
}

// The same shape as the Craft row, with the vault's path in place of the space id. Connecting and
// configuring both open the vault picker.
void IntegrationsView::addObsidianRow(QVBoxLayout *layout)
{
    QPointer<Integrations::IntegrationsPageModel> model(m_model);
    const bool connected = m_model->obsidianIntegrationActive();
    IntegrationRow::Options options{
            .service = P::obsidian,
            .isConnected = connected,
            .onConnect = [model] { if (model) model->presentObsidianVaultPicker(); },
            .onDisconnect = [model] { if (model) model->presentObsidianDisconnect(); },
            .showDivider = !connected};
    if (connected)
        options.configAction = [model] {
            if (model)
                model->presentObsidianVaultPicker();
        };
    layout->addWidget(new IntegrationRow(std::move(options)));
    const std::optional<QString> path = m_model->obsidianVaultPath();
    if (!connected || !path)
        return;
    // The line gets the path twice, abbreviated and in full, while the Craft line passes the same
    // id for both.
    auto *config = new Integrations::IntegrationConfigRow(
            Integrations::abbreviatedHomePath(*path), *path, m_model->obsidianAutoExport(),
            [model](bool value) {
                if (model)
                    model->setObsidianAutoExport(value);
            },
            [this](const QString &text) { copy(text); });
    config->pill()->setObjectName(QStringLiteral("autoExportPill-obsidian"));
    layout->addWidget(config);
    layout->addWidget(Integrations::integrationDivider());
}

// Adds the tool's row and, once an address is known, a line with that address and perhaps the
// format badge.
void IntegrationsView::addWebhookRow(QVBoxLayout *layout)
{
    const std::optional<Authorized::ConnectorRow> row = m_model->connectorRow(P::webhook);
    if (!row)
        return;
    const std::optional<Authorized::Connector> connector = row->connector();
    // Without a connector, default settings stand in, so the code below can read url and format
    // without a case of its own for that.
    const Authorized::ConnectorSettings settings = connector ? connector->settings : Authorized::ConnectorSettings();
    // A webhook that is connected but has a missing or empty address gets the row alone, and the
    // row then draws the divider itself.
    const bool hasAddress = row->connected && settings.url && !settings.url->isEmpty();
    QPointer<Integrations::IntegrationsPageModel> model(m_model);
    IntegrationRow::Options options{
            .service = P::webhook,
            .isConnected = row->connected,
            .isProcessing = m_model->isProcessing(P::webhook),
            .onConnect = [model] { if (model) model->presentWebhookUrlPrompt(); },
            .onDisconnect = [model] { if (model) model->disconnect(P::webhook); },
            .showDivider = !hasAddress,
            .statusNote = m_model->statusNote(*row)};
    if (row->connected)
        options.configAction = [model] {
            if (model)
                model->presentWebhookConfiguration();
        };
    layout->addWidget(new IntegrationRow(std::move(options)));
    if (!hasAddress)
        return;
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("webhookAddressLine"));
    auto *lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(10, 4, 10, 4);
    lineLayout->setSpacing(8);
    // The address line is the configuration line without a switch: its copy button.
    auto *address = new Integrations::IntegrationConfigRow(*settings.url, *settings.url, false, {},
                                                           [this](const QString &text) { copy(text); });
    // The false and the empty handler passed above belong to this switch, which is hidden and so
    // can't be clicked.
    address->pill()->hide();
    // The surrounding line already has margins of 10 and 4; keeping the inner ones as well would
    // indent the address twice.
    address->layout()->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(address, 1);
    // The comparison is exact, so any other format, or none, shows no badge.
    if (settings.format == QStringLiteral("json"))
        lineLayout->addWidget(formatBadge());
    layout->addWidget(line);
    layout->addWidget(Integrations::integrationDivider());
}

// Adds a provider's row and, below it, the badge of its key's hint. Connecting and configuring
// open the same key prompt, while disconnecting goes through confirmApiKeyRemoval.
void IntegrationsView::addKeyRow(QVBoxLayout *layout, P provider)
{
    const std::optional<Authorized::ConnectorRow> row = m_model->connectorRow(provider);
    if (!row)
        return;
    QPointer<Integrations::IntegrationsPageModel> model(m_model);
    IntegrationRow::Options options{
            .service = provider,
            .isConnected = row->connected,
            .isProcessing = m_model->isProcessing(provider),
            .onConnect = [model, provider] { if (model) model->presentApiKeyPrompt(provider); },
            .onDisconnect = [model, provider] { if (model) model->confirmApiKeyRemoval(provider); },
            .showDivider = true};
    if (row->connected)
        options.configAction = [model, provider] {
            if (model)
                model->presentApiKeyPrompt(provider);
        };
    layout->addWidget(new IntegrationRow(std::move(options)));
    const std::optional<Authorized::Connector> connector = row->connector();
    // The order matters: the connector and its hint are each tested before they are read. A
    // connected provider with no hint, or an empty one, keeps just its row.
    if (!row->connected || !connector || !connector->keyHint || connector->keyHint->isEmpty())
        return;
    auto *holder = new QWidget;
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 4, 0, 4);
    const QString hint = *connector->keyHint;
    auto *badge = new TokenBadge(hint, holder);
    badge->setObjectName(QStringLiteral("keyHint-") + murvane::rawValue(provider));
    // Captures the full hint by value, since the badge's own text is shortened and the connector
    // is a local that ends with this method.
    QObject::connect(badge, &QAbstractButton::clicked, holder, [this, hint] { copy(hint); });
    holderLayout->addWidget(badge);
    holderLayout->addStretch(1);
    layout->addWidget(holder);
}

// Shared by the Craft, Obsidian and webhook lines and the key badges, so they all give the same
// feedback.
void IntegrationsView::copy(const QString &text)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
    // The block holds the presenter by shared pointer and doesn't touch the view, so it can still
    // run after the page has gone. Without a presenter the text is copied and no toast appears.
    std::shared_ptr<Recordings::ToastPresenter> toasts = m_model->environment().toasts;
    DispatchQueue::runOnMain(0, [toasts] {
        if (toasts)
            toasts->showToast(Recordings::ToastStyle::success, localized(QStringLiteral("app.action.copied")), std::nullopt);
    });
}

// Finds a row by its object name. Nothing on this page sets that name, so the prefix has to agree
// with the one IntegrationRow gives itself. The result is null when the current category doesn't
// show the tool or the model had no row for it.
Integrations::IntegrationRow *IntegrationsView::row(P provider) const
{
    if (!m_content)
        return nullptr;
    return m_content->findChild<Integrations::IntegrationRow *>(QStringLiteral("integrationRow-") + murvane::rawValue(provider));
}

// Drops the known calendars and the enabled ones before fetching, so nothing of the removed
// account lingers in them meanwhile. The callback is moved into the fetch's handler because it may
// be called after this function returns, and it may be empty.
void reloadCalendarsAfterRemoval(CalendarAPIService &api, std::function<void()> reloadSections)
{
    api.setCalendars(std::nullopt);
    api.allEnabledCalendars.clear();
    api.fetchCalendars([reloadSections = std::move(reloadSections)] {
        if (reloadSections)
            reloadSections();
    });
}

// Puts the page together: a model on the root's profile, the view that takes ownership of it and,
// if the root names an integration, a reveal of that tool before the page is handed back.
QWidget *integrationsPage(RootView &root)
{
    Profile::Model *profile = root.profileModel();
    CalendarViewModel *calendar = &root.calendarViewModel();
    QPointer<CalendarViewModel> sections(calendar);
    // The inner handler checks the calendar model again, since it may be gone by the time the
    // fetch answers.
    auto *model = new Integrations::IntegrationsPageModel(profile, {.reloadCalendars = [sections] {
        reloadCalendarsAfterRemoval(CalendarAPIService::shared(), [sections] {
            if (sections)
                sections->reloadSections();
        });
    }});
    // The calendar sources, with the same profile and calendar model as the Events page.
    auto *view = new IntegrationsView(model, [profile, calendar] { return new CalendarSourcesSection(profile, calendar); });
    if (root.integration())
        view->reveal(*root.integration());
    return view;
}

} // namespace murvane::Settings
