// The General page: appearance, the permission rows, the application's own behaviour and help.
#include "Murvane/Settings/SettingsPages.h"

#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/AppUpdater.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/LoginItemManager.h"
#include "Murvane/Settings/DiagnosticsReport.h"
#include "Murvane/Settings/PalettePicker.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Support/ContactSupport.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace GeneralPageParts {

// Shared route to analytics for the settings rows below. Placement and tab are fixed here, so a
// caller supplies just the event text, the action and whichever of the two optional details it
// has. The info text is read as Latin-1, so keep it within that character set.
void trackConfiguration(const char *info, std::optional<analytics::AppConfig> item, analytics::UserAction action,
                        std::optional<QString> metadata = std::nullopt)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(info), Version(3, 0, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::general;
    input.action = action;
    input.appConfig = item;
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

// Any state other than on is reported as disable, matching the toggles below, which likewise
// compare with on alone.
analytics::UserAction onOff(CheckboxState state)
{
    return state == CheckboxState::on ? analytics::UserAction::enable : analytics::UserAction::disable;
}


// A drop-down row over an enumeration: items by index, titles from the function.
template<typename T, typename Items>
SettingPicker *enumPicker(const char *title, const char *description, const Items &items, T selected,
                          std::function<QString(T)> itemTitle, std::function<void(T)> chosen)
{
    // The picker deals in positions, not enumerators: with ask, keepInMenuBar, quit and
    // keepInMenuBar selected, the values are 0, 1, 2 and the selection is 1. Choosing the third
    // entry hands back 2, which the list turns into quit.
    QVariantList values;
    // Stays 0 when the selected value is not among the items, so the first entry is then shown as
    // chosen.
    int selection = 0;
    for (int i = 0; i < int(items.size()); ++i) {
        values.append(i);
        if (items[i] == selected)
            selection = i;
    }
    // The callbacks keep their own copy of the items, because they run long after this call and
    // several callers pass an array local to generalPage.
    QList<T> list(items.begin(), items.end());
    // QList::value gives a default-constructed T for an index outside the list instead of failing,
    // so T must be default-constructible as well as comparable.
    return new SettingPicker(
        localizedKey(title), localizedKey(description), selection, values,
        [list, itemTitle](const QVariant &value) { return itemTitle(list.value(value.toInt())); },
        [list, chosen](const QVariant &value) { chosen(list.value(value.toInt())); });
}

// The title is a localization key while the description is text already localized; mixing the two
// up still compiles for the title. The diagnostics and support rows pass a null action and connect
// to clicked themselves, since their handlers need the button, which does not exist until this
// returns.
SettingButton *plainButton(const char *title, std::optional<QString> description, std::function<void()> action)
{
    return new SettingButton({.title = localizedKey(title),
                              .description = std::move(description),
                              .titleColor = paletteColor(ColorToken::text),
                              .action = std::move(action)});
}

// Builds the button and its menu without a parent; the caller has to place it in a row, which
// generalPage does at once. Entries look up the walkthrough manager when triggered, not when
// built, so a manager that appears later is still found, and a click while there is none does
// nothing.
QWidget *walkthroughMenu()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("settingsWalkthroughMenu"));
    button->setText(localizedKey("settings.general.replay_walkthrough"));
    // The button has no action of its own, so a plain click opens the menu without a delay.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // Owned by the button through this parent; setMenu below does not take ownership.
    auto *menu = new QMenu(button);
    QObject::connect(menu->addAction(localizedKey("settings.general.replay_walkthrough.all")), &QAction::triggered, [] {
        if (WalkthroughManager *manager = WalkthroughManager::current())
            manager->replayAll();
    });
    menu->addSeparator();
    // The order here is the order in the menu. A new block needs a line here and a localized
    // string for its key.
    const struct
    {
        WalkthroughBlockId block;
        const char *key;
    } blocks[] = {
        {WalkthroughBlockId::gettingStarted, "settings.general.replay_walkthrough.getting_started"},
        {WalkthroughBlockId::firstRecording, "settings.general.replay_walkthrough.first_recording"},
        {WalkthroughBlockId::powerFeatures, "settings.general.replay_walkthrough.power_features"},
        {WalkthroughBlockId::templateEditor, "settings.general.replay_walkthrough.template_editor"},
        {WalkthroughBlockId::eventDetail, "settings.general.replay_walkthrough.event_detail"},
        {WalkthroughBlockId::teamsOverview, "settings.general.replay_walkthrough.teams_overview"},
    };
    for (const auto &entry : blocks) {
        // The flag is read while the menu is built, so a change shows up when the page is next
        // built. With teams off, five of the six blocks are listed.
        if (entry.block == WalkthroughBlockId::teamsOverview && !FeatureFlags::isTeamsEnabled())
            continue;
        // Copied for the lambda, because entry refers into a local array that is gone once this
        // function returns.
        const WalkthroughBlockId block = entry.block;
        QObject::connect(menu->addAction(localizedKey(entry.key)), &QAction::triggered, [block] {
            if (WalkthroughManager *manager = WalkthroughManager::current())
                manager->replay(block);
        });
    }
    button->setMenu(menu);
    return button;
}

} // namespace GeneralPageParts

using namespace GeneralPageParts;

// Builds the page in one pass, with rows appearing in the order they are added. Pickers store or
// apply a choice at once and mirror it in the RootState; toggles go straight to their managers.
// Changes coming from outside reach the rows by signal: the login, helper and updater rows listen
// to their shared objects, the two slow help rows to RootState::changed.
QWidget *generalPage(RootView &root)
{
    QWidget *page = pageColumn();
    page->setObjectName(QStringLiteral("settingsGeneralPage"));
    RootState &state = root.state();
    // The callbacks and detached tasks below may run after the state is gone. They test this
    // pointer before touching it; a setting is still stored then, and just its mirror in the state
    // is skipped.
    QPointer<RootState> guard(&state);
    // What the page shows when it is shown: choices made elsewhere (the toolbar's theme button,
    // another window) are picked up here.
    state.selectedAppearance = ThemeManager::storedMode();
    state.selectedFontFamily = FontStore::shared().family();
    state.selectedTextSize = TextSizeSetting::current();
    state.selectedCmdQBehavior = QuitBehavior::stored();
    // Requested before the helper row reads the status further down; a status that changes later
    // arrives through statusChanged.
    MenuHelperManager::shared().refreshStatus();

    // Appearance.
    auto *appearance = new Section(localizedKey("settings.general.appearance"));
    const std::array<ThemeManager::AppearanceMode, 3> modes = ThemeManager::allAppearanceModes();
    SettingPicker *theme = enumPicker<ThemeManager::AppearanceMode>(
        "settings.general.theme_mode", "settings.general.appearance.description", modes, state.selectedAppearance,
        [](ThemeManager::AppearanceMode mode) {
            // The key is put together from the raw value, so a new mode needs a string under this
            // prefix, and renaming a raw value means renaming its string too.
            return localized(QStringLiteral("settings.category.appearance.theme_") + ThemeManager::rawValue(mode));
        },
        [guard](ThemeManager::AppearanceMode mode) {
            // Mirrored before apply, so whatever the theme change sets off can already read the
            // new mode from the state.
            if (guard)
                guard->selectedAppearance = mode;
            ThemeManager::apply(mode);
            // The theme has no configuration item here; the chosen mode travels in the metadata.
            trackConfiguration("Change Theme", std::nullopt, analytics::UserAction::select, ThemeManager::rawValue(mode));
        });
    theme->setObjectName(QStringLiteral("settingsThemeMode"));
    appearance->addRow(theme);
    SettingPicker *font = enumPicker<FontFamily>(
        "settings.general.font", "settings.general.font.description", allFontFamilies(), state.selectedFontFamily,
        [](FontFamily family) {
            // A family whose font files are missing or damaged is said so, not chosen in silence.
            const QString name = localized(displayNameKey(family));
            // The localized text needs a place marker such as %1, which arg replaces with the
            // family's name.
            return FontStore::isAvailable(family) ? name : localizedKey("settings.general.font.unavailable").arg(name);
        },
        [guard](FontFamily family) {
            if (guard)
                guard->selectedFontFamily = family;
            FontStore::shared().setFamily(family);
            trackConfiguration("Change Font Family", analytics::AppConfig::font_family, analytics::UserAction::select,
                               murvane::rawValue(family));
        });
    font->setObjectName(QStringLiteral("settingsFontFamily"));
    appearance->addRow(font);
    SettingPicker *size = enumPicker<TextSize>(
        "settings.general.font_size", "settings.general.font_size.description", allTextSizes(), state.selectedTextSize,
        [](TextSize size) { return localized(QStringLiteral("settings.general.font_size.") + murvane::rawValue(size)); },
        [guard](TextSize size) {
            if (guard)
                guard->selectedTextSize = size;
            // Stored before the rebuild that setTextSize starts, because generalPage reads
            // TextSizeSetting::current() again when it is built. The caches are dropped in
            // between, so the new widgets do not pick up entries made for the old size.
            TextSizeSetting::setCurrent(size);
            FontStore::resetCaches();
            trackConfiguration("Change Font Size", analytics::AppConfig::font_size, analytics::UserAction::select,
                               murvane::rawValue(size));
            // Last: the new size rebuilds the whole window, this row included.
            FontStore::shared().setTextSize(size);
        });
    size->setObjectName(QStringLiteral("settingsTextSize"));
    appearance->addRow(size);
    const std::array<CmdQBehavior, 3> behaviors = {CmdQBehavior::ask, CmdQBehavior::keepInMenuBar, CmdQBehavior::quit};
    SettingPicker *quit = enumPicker<CmdQBehavior>(
        "settings.general.cmdq.title", "settings.general.cmdq.description", behaviors, state.selectedCmdQBehavior,
        [](CmdQBehavior behavior) {
            // Kept without a default case so that compilers can warn when an enumerator is added
            // and not handled here.
            switch (behavior) {
            case CmdQBehavior::ask:
                return localizedKey("settings.general.cmdq.ask");
            case CmdQBehavior::keepInMenuBar:
                return localizedKey("settings.general.cmdq.keep");
            case CmdQBehavior::quit:
                return localizedKey("settings.general.cmdq.quit");
            }
            // Reached for a value that none of the cases names; the entry's title is then empty.
            return QString();
        },
        [guard](CmdQBehavior behavior) {
            QuitBehavior::store(behavior);
            if (guard)
                guard->selectedCmdQBehavior = behavior;
        });
    quit->setObjectName(QStringLiteral("settingsCmdQ"));
    appearance->addRow(quit);
    const std::array<Copilot::Style, 2> styles = {Copilot::Style::notch, Copilot::Style::classic};
    SettingPicker *copilot = enumPicker<Copilot::Style>(
        "settings.general.copilot_style.title", "settings.general.copilot_style.description", styles,
        state.selectedCopilotStyle,
        [](Copilot::Style style) {
            return localizedKey(style == Copilot::Style::notch ? "copilot.style.notch" : "copilot.style.classic");
        },
        [guard](Copilot::Style style) {
            // Compares with the stored style, not the mirror in the state. Choosing classic while
            // classic is stored ends here, with no write and no event.
            if (style == Copilot::storedStyle())
                return;
            Copilot::setStoredStyle(style);
            if (guard)
                guard->selectedCopilotStyle = style;
            trackConfiguration("Change Copilot Style", analytics::AppConfig::copilot_style, analytics::UserAction::select,
                               style == Copilot::Style::notch ? QStringLiteral("notch") : QStringLiteral("classic"));
        });
    copilot->setObjectName(QStringLiteral("settingsCopilotStyle"));
    appearance->addRow(copilot);
    // Exists for its margins: the palette picker gets the same side inset as the permission rows
    // and the approval note below, plus 8 above it to set it off from the last drop-down.
    auto *pickerHolder = new QWidget;
    auto *pickerLayout = new QVBoxLayout(pickerHolder);
    pickerLayout->setContentsMargins(highlightBleed, 8, highlightBleed, 0);
    pickerLayout->addWidget(new PalettePickerView);
    appearance->addRow(pickerHolder);
    page->layout()->addWidget(appearance);

    // Permissions.
    auto *permissions = new Section(localizedKey("settings.general.permissions"));
    // permissionRows() returns a callable that may be empty, and calling it may yield no widget;
    // both are tested. In either case the section is still added below, with its title alone.
    if (root.permissionRows()) {
        if (QWidget *rows = root.permissionRows()()) {
            auto *holder = new QWidget;
            auto *holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
            // The layout makes the rows a child of the holder, so they are destroyed along with
            // the page.
            holderLayout->addWidget(rows);
            permissions->addRow(holder);
        }
    }
    page->layout()->addWidget(permissions);

    // The application.
    auto *app = new Section(localizedKey("settings.general.app"));
    app->addRow(new SettingRow(localizedKey("settings.general.replay_walkthrough"),
                               localizedKey("settings.general.replay_walkthrough.description"), walkthroughMenu()));
    LoginItemManager &loginItem = LoginItemManager::shared();
    auto *launch = new SettingToggle(localizedKey("settings.general.launch_at_login"), localizedKey("settings.general.launch_at_login.description"),
                                     loginItem.isEnabled() ? CheckboxState::on : CheckboxState::off, [](CheckboxState s) {
                                         LoginItemManager::shared().setEnabled(s == CheckboxState::on);
                                         trackConfiguration("Toggle Launch at Login", analytics::AppConfig::launch_at_login, onOff(s));
                                     });
    launch->setObjectName(QStringLiteral("settingsLaunchAtLogin"));
    // The setting can change without this switch being clicked, so the row follows the manager and
    // reads the value afresh. The manager is shared between pages; naming launch as the context
    // ends the connection when the row is destroyed.
    QObject::connect(&loginItem, &LoginItemManager::isEnabledChanged, launch, [launch] {
        launch->setState(LoginItemManager::shared().isEnabled() ? CheckboxState::on : CheckboxState::off);
    });
    app->addRow(launch);
    MenuHelperManager &helper = MenuHelperManager::shared();
    // Every status other than enabled shows as off, including requiresApproval, so the switch can
    // be off while the note below asks for approval. It captures nothing and reads the live
    // status, which lets refreshHelper keep a copy.
    auto helperState = [] {
        return MenuHelperManager::shared().status() == MenuHelperManager::Status::enabled ? CheckboxState::on : CheckboxState::off;
    };
    auto *helperToggle = new SettingToggle(localizedKey("settings.general.menu_at_login"), localizedKey("settings.general.menu_at_login.description"),
                                           helperState(), [](CheckboxState s) {
                                               MenuHelperManager::shared().setStartsAtLogin(s == CheckboxState::on);
                                               // Uses the same configuration item as the launch row
                                               // above; the metadata is what tells the two apart.
                                               trackConfiguration("Toggle Menu Bar at Login", analytics::AppConfig::launch_at_login,
                                                                  onOff(s), QStringLiteral("menu_bar"));
                                           });
    helperToggle->setObjectName(QStringLiteral("settingsHelperAtLogin"));
    app->addRow(helperToggle);
    // Added whatever the status is; refreshHelper decides whether it is visible.
    QLabel *approval = settingsLabel(localizedKey("settings.general.menu_helper_approval.reason"), 12, QFont::Normal);
    approval->setWordWrap(true);
    approval->setContentsMargins(highlightBleed, 0, highlightBleed, 4);
    app->addRow(approval);
    auto refreshHelper = [helperToggle, approval, helperState] {
        helperToggle->setState(helperState());
        approval->setVisible(MenuHelperManager::shared().status() == MenuHelperManager::Status::requiresApproval);
    };
    // The signal reports later changes, so the first state is set by hand; without this the note
    // would show even when no approval is needed. Keep it after addRow: making a label visible
    // before it has a parent would open it as a window of its own.
    refreshHelper();
    QObject::connect(&helper, &MenuHelperManager::statusChanged, helperToggle, refreshHelper);
    SettingButton *check = plainButton("settings.general.check_updates", localizedKey("settings.general.check_updates.description"), [] {
        AppUpdater::shared().checkForUpdates();
        trackConfiguration("Check for Updates", analytics::AppConfig::check_for_updates, analytics::UserAction::open);
    });
    check->setObjectName(QStringLiteral("settingsCheckUpdates"));
    // Sets the starting state; the connection below follows later changes for as long as the row
    // exists.
    check->setEnabled(AppUpdater::shared().canCheckForUpdates());
    QObject::connect(&AppUpdater::shared(), &AppUpdater::canCheckForUpdatesChanged, check,
                     [check] { check->setEnabled(AppUpdater::shared().canCheckForUpdates()); });
    app->addRow(check);
    using Role = Authorized::MurvaneProfile::Role;
    // hasShared is tested first so that shared() is not called before there is a model. The role
    // is read once, while the page is built, so a change of role shows when the page is built
    // again.
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().currentUserRole({Role::admin, Role::intern})) {
        auto *beta = new SettingToggle(localizedKey("settings.general.beta_updates"), localizedKey("settings.general.beta_updates.description"),
                                       AppUpdater::shared().receiveBetaUpdates() ? CheckboxState::on : CheckboxState::off,
                                       [](CheckboxState s) {
                                           AppUpdater::shared().setReceiveBetaUpdates(s == CheckboxState::on);
                                           trackConfiguration("Toggle Beta Updates", analytics::AppConfig::beta_updates, onOff(s));
                                       });
        beta->setObjectName(QStringLiteral("settingsBetaUpdates"));
        app->addRow(beta);
    }
    page->layout()->addWidget(app);

    // Help.
    auto *help = new Section(localizedKey("settings.general.help"));
    help->addRow(plainButton("settings.general.request_feature", localizedKey("settings.general.request_feature.description"),
                             [] { Workspace::shared().openOutsideLink(AppURLs::communityURL()); }));
    SettingButton *exportRow = plainButton("settings.general.export_diagnostics",
                                           localizedKey("settings.general.export_diagnostics.description"), nullptr);
    exportRow->setObjectName(QStringLiteral("settingsExportDiagnostics"));
    // The task can outlast the row, for instance when a new text size rebuilds the window, so the
    // row is captured as a QPointer and tested before use.
    QObject::connect(exportRow, &QAbstractButton::clicked, exportRow, [guard, exportRow = QPointer<SettingButton>(exportRow)] {
        // The flag lives in the RootState, not in the row, so a page rebuilt during an export
        // still refuses a second one.
        if (!guard || guard->isDiagnosticsLoading)
            return;
        // Raised before the signal and before the task starts: refreshHelp reads it in response to
        // changed, and a further click already finds it set.
        guard->isDiagnosticsLoading = true;
        Q_EMIT guard->changed();
        runDetached([guard, exportRow]() -> QCoro::Task<void> {
            // The task is suspended here while the report is built. The state and the row may both
            // be gone when it resumes, which is why each is tested again below.
            const QString report = co_await DiagnosticsReport::build(DiagnosticsReport::exportLogMinutes,
                                                                     DiagnosticsReport::exportMaxLogEntries);
            Pasteboard pasteboard = Pasteboard::general();
            pasteboard.clearContents();
            pasteboard.setString(report, PasteboardType::string());
            // Lowering the flag depends on the state still being there; the copy to the pasteboard
            // and the toast happen either way.
            if (guard) {
                guard->isDiagnosticsLoading = false;
                Q_EMIT guard->changed();
            }
            // The window is null when the row was destroyed in the meantime.
            ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("settings.general.diagnostics_copied"),
                                                   std::nullopt, exportRow ? exportRow->window() : nullptr);
        });
    });
    help->addRow(exportRow);
    SettingButton *contact = plainButton("settings.general.contact_support", localizedKey("settings.general.contact_support.description"),
                                         nullptr);
    contact->setObjectName(QStringLiteral("settingsContactSupport"));
    // Clicking the row just presents this choice; the work starts once email is picked. From there
    // it follows the diagnostics export: refuse while busy, raise the flag, announce, run
    // detached, then lower the flag if the state still exists.
    auto *choice = new ContactSupportChoice(
        {.onEmail =
             [guard, contact = QPointer<SettingButton>(contact)] {
                 if (!guard || guard->isContactSupportLoading)
                     return;
                 guard->isContactSupportLoading = true;
                 Q_EMIT guard->changed();
                 runDetached([guard, contact]() -> QCoro::Task<void> {
                     // The window is looked up before the task first suspends; a row already gone
                     // gives null.
                     co_await DiagnosticsReport::emailSupport(contact ? contact->window() : nullptr);
                     if (guard) {
                         guard->isContactSupportLoading = false;
                         Q_EMIT guard->changed();
                     }
                 });
             }},
        contact);
    // The window is asked for at the click, because the row is not yet inside one while the page
    // is being built.
    QObject::connect(contact, &QAbstractButton::clicked, contact, [choice, contact] { choice->present(contact->window()); });
    help->addRow(contact);
    page->layout()->addWidget(help);
    // Takes up the spare height, so the sections stay together at the top in a tall window.
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The two help rows say while they work and cannot start again meanwhile.
    auto refreshHelp = [guard, exportRow, contact] {
        if (!guard)
            return;
        // The two rows work independently: during an export this one is disabled and shows the
        // loading text, while contact support can still be started.
        exportRow->setEnabled(!guard->isDiagnosticsLoading);
        exportRow->setDescription(localizedKey(guard->isDiagnosticsLoading ? "settings.general.diagnostics_loading"
                                                                   : "settings.general.export_diagnostics.description"));
        contact->setEnabled(!guard->isContactSupportLoading);
        contact->setDescription(localizedKey(guard->isContactSupportLoading ? "settings.general.preparing_support_email"
                                                                    : "settings.general.contact_support.description"));
    };
    // Needed for a page built while a task is still running: its rows start out disabled with the
    // busy text instead of waiting for the next change.
    refreshHelp();
    // The state can outlive the page, so page is the context and the connection ends with it; each
    // newly built page makes its own.
    QObject::connect(&state, &RootState::changed, page, refreshHelp);
    return page;
}

} // namespace murvane::Settings
