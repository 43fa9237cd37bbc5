// The desktop's dark/light switch while a view shows: each view a person meets, built and shown in
// one look, is switched to the other the way the program hears of it (the appearance service's
// change, which the settings portal's SettingChanged ends in), and must then look as the same view
// built in the new look does. A view that keeps something of the old look fails with its name, the
// share of pixels that differ, where they are and how light they are against the new build's. Every
// render is kept under the build folder (rendered/look-switch-*.png).
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/DevBackendProcess.h"
#include "../Support/PreviewFixtures.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotReminder.h"
#include "Murvane/Copilot/CopilotReminderCard.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Home/HomeActionItems.h"
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/Integrations/IntegrationRows.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/MainWindow/ImportDropOverlay.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/MainWindow/ProfileMenuOverlay.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/MainWindow/UpdateRequiredView.h"
#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/NotesList/BulkProgressOverlay.h"
#include "Murvane/NotesList/MergeDialog.h"
#include "Murvane/NotesList/MoveToFolderSheet.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Root/AIConsentView.h"
#include "Murvane/Settings/SettingsCategory.h"
#include "Murvane/Settings/SettingsModelRows.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"
#include "Murvane/Settings/SettingsSidebar.h"
#include "Murvane/Support/ConfirmationDialog.h"
#include "Murvane/Teams/TeamCreateForm.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/Tiles/DayDigestModel.h"
#include "Murvane/Tiles/DayDigestRail.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Views/HelperReminderStrip.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace look_switch_tests {

using namespace murvane;
using namespace murvane::test;

// A view as built for a case, with what it needs kept alive beside it.
struct Built
{
    std::unique_ptr<QWidget> view;
    // What the view works with; the view goes first (`show` takes it out).
    std::shared_ptr<void> keep = {};
};

struct Case
{
    const char *name;
    QSize size;
    std::function<Built()> build;
    // Steps after the view shows and again before it is drawn (text typed, a part left out), done
    // on the switched view and on the one built in the new look alike.
    std::function<void(QWidget &)> prepare = {};
};

// Where two renders of one size differ, and how light those pixels are in each.
struct Difference
{
    double share = 0;
    QRect box;
    int found = -1;
    int expected = -1;
};

Difference compare(const QImage &switched, const QImage &built)
{
    Difference difference;
    difference.share = differingShare(switched, built);
    if (switched.size() != built.size())
        return difference;
    qint64 found = 0, expected = 0, count = 0;
    for (int y = 0; y < switched.height(); ++y)
        for (int x = 0; x < switched.width(); ++x) {
            const QColor p(switched.pixel(x, y));
            const QColor q(built.pixel(x, y));
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) <= 60)
                continue;
            difference.box |= QRect(x, y, 1, 1);
            found += p.lightness();
            expected += q.lightness();
            ++count;
        }
    if (count) {
        difference.found = int(found / count);
        difference.expected = int(expected / count);
    }
    return difference;
}

// Texts a render of the view alone cannot judge, each for its reason. The onboarding card and the
// reminder card are drawn over what the view leaves out (the onboarding scene, the desktop through
// the translucent card). The server engines
// without a key are shown as unavailable: the usual rule (WCAG's, for an inactive control) asks no
// contrast of a control that cannot be used, as the walk skips every disabled widget.
bool isExempt(const char *view, bool dark, const QString &text)
{
    struct Exempt
    {
        const char *view;
        std::optional<bool> dark;
        const char *text;
    };
    static const Exempt exempt[] = {
            {"permissions-onboarding", false, ""},
            {"reminder-card", false, ""},
            {"settings-recording", std::nullopt, "API key needed"},
            {"settings-recording", std::nullopt, "Server \u2014 "},
            {"settings-recording", std::nullopt, "57 languages"},
            {"settings-recording", std::nullopt, "99 languages"},
    };
    return std::any_of(std::begin(exempt), std::end(exempt), [&](const Exempt &e) {
        return QLatin1String(view) == QLatin1String(e.view) && (!e.dark || *e.dark == dark)
               && text.startsWith(QString::fromUtf8(e.text));
    });
}

class LookSwitchTest : public WindowTest
{
protected:
    // The view laid out and shown offscreen at its size, with every pending change and deletion done.
    void settle(QWidget &view, QSize size)
    {
        view.resize(size);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scheduler.advance(2);
        QCoreApplication::processEvents();
        view.resize(size);
        QCoreApplication::processEvents();
    }

    // What moves with the clock (the update screen's gradient, the sign-in's waveform, each at a
    // speed of its own) is drawn at one instant in both renders.
    QImage render(const Case &c, QWidget &view, const QString &name)
    {
        // A read started again since the view was shown (a permission's states) is waited for; what
        // it brought is put away again, and the rows laid out without it, as in the other render.
        EXPECT_TRUE(waitUntil([&] { return isLoaded(view); })) << c.name << " never finished loading";
        if (c.prepare) {
            c.prepare(view);
            settle(view, c.size);
        }
        clock.setNow(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        return renderWidget(view, name);
    }

    // A view that asked the backend for something is drawn once the answer is in: no loading ring
    // shows. Permission rows read their states from the system as they show, the slow ones later
    // (the sound server, the session bus): drawn once every state is in, or the read gave up.
    static bool isLoaded(QWidget &view)
    {
        for (LoadingView *ring : view.findChildren<LoadingView *>())
            if (ring->isVisible())
                return false;
        QList<PermissionsView *> permissions = view.findChildren<PermissionsView *>();
        if (auto *rows = qobject_cast<PermissionsView *>(&view))
            permissions.append(rows);
        for (PermissionsView *rows : permissions)
            if (rows->model().isRefreshing())
                return false;
        return true;
    }

    std::unique_ptr<QWidget> show(const Case &c, Built &built)
    {
        auto view = std::move(built.view);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(c.size);
        view->show();
        settle(*view, c.size);
        EXPECT_TRUE(waitUntil([&] { return isLoaded(*view); })) << c.name << " never finished loading";
        if (c.prepare)
            c.prepare(*view);
        settle(*view, c.size);
        return view;
    }

    void expectFollowsTheSwitch(const Case &c)
    {
        for (bool dark : {true, false}) {
            const QString to = dark ? QStringLiteral("dark") : QStringLiteral("light");
            SCOPED_TRACE(std::string(c.name) + " switched to " + to.toStdString());
            setDark(!dark);
            Built first = c.build();
            auto switched = show(c, first);
            setDark(dark);
            settle(*switched, c.size);
            const QString stem = QStringLiteral("look-switch-") + QString::fromLatin1(c.name) + u'-' + to;
            const QImage afterSwitch = render(c, *switched, stem);
            Built second = c.build();
            auto fresh = show(c, second);
            const QImage inNewLook = render(c, *fresh, stem + QStringLiteral("-built"));
            std::vector<UnreadableText> unreadable = unreadableTexts(*fresh, inNewLook);
            std::erase_if(unreadable, [&](const UnreadableText &t) { return isExempt(c.name, dark, t.text); });
            EXPECT_TRUE(unreadable.empty()) << c.name << " in the " << to.toStdString()
                                            << " look has texts too faint to read over what is drawn behind them ("
                                            << stem.toStdString() << "-built.png):" << describe(unreadable);
            const Difference d = compare(afterSwitch, inNewLook);
            EXPECT_LT(d.share, 0.002) << c.name << " kept the old look after the desktop's switch to "
                                      << to.toStdString() << ": " << d.share * 100
                                      << "% of its pixels differ from the view built in " << to.toStdString()
                                      << ", within (" << d.box.x() << "," << d.box.y() << " " << d.box.width() << "x"
                                      << d.box.height() << "), at lightness " << d.found << " where the new build has "
                                      << d.expected << " (" << stem.toStdString() << ".png beside -built.png)";
        }
    }
};

template<typename View, typename... Arguments>
Built make(Arguments &&...arguments)
{
    return {std::make_unique<View>(std::forward<Arguments>(arguments)...), {}};
}

// Whether a permission is granted is the machine's, and may be learnt between two builds: its button
// or mark is left out of the comparison.
void hidePermissionStates(QWidget &view)
{
    for (const QString &name : {QStringLiteral("permissionGrant"), QStringLiteral("permissionGranted")})
        for (QWidget *state : view.findChildren<QWidget *>(name))
            state->setVisible(false);
}

// A row on a settings page's background: the page follows the look and makes its rows again in it,
// as the settings pages do.
Built onPage(std::function<QWidget *()> makeRow)
{
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    QWidget *host = page.get();
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch(1);
    const auto paint = [host, layout, makeRow] {
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        host->setPalette(palette);
        if (layout->count() > 1)
            delete layout->takeAt(0)->widget();
        layout->insertWidget(0, makeRow());
    };
    paint();
    onThemeChange(host, paint);
    return {std::move(page), {}};
}

// Views that need no data of the backend.
TEST_F(LookSwitchTest, EveryViewLooksAsOneBuiltInTheNewLook)
{
    const std::vector<Case> cases = {
            {"log-out-question", {520, 320}, [] { return make<SignOutConfirmView>([] {}, [] {}); }},
            {"update-required",
             {1100, 720},
             [] {
                 return make<UpdateRequiredView>(Version::parse(QStringLiteral("4.2.0")).value(),
                                                 QUrl(QStringLiteral("https://murvane.example/update")));
             }},
            {"delete-account-dialog",
             {480, 360},
             [] {
                 return make<ConfirmationDialog>(ConfirmationDialog::Options{.deleteUser = [] {}, .dismiss = [] {}});
             },
             [](QWidget &view) {
                 QTest::keyClicks(static_cast<ConfirmationDialog &>(view).field(), QStringLiteral("DEL"));
             }},
            {"add-tag-dialog",
             {360, 220},
             [] {
                 auto form = std::make_shared<RecordingDetail::AddTagFormState>();
                 form->setText(QStringLiteral("budget"));
                 return Built{std::make_unique<RecordingDetail::AddTagDialog>(
                                      RecordingDetail::AddTagDialog::Options{.form = form.get()}),
                              form};
             }},
            {"new-folder-sheet",
             {420, 360},
             [] { return make<Recordings::AddFolderSheet>(Recordings::AddFolderSheet::Options{}); },
             [](QWidget &view) { view.findChild<QLineEdit *>()->setText(QStringLiteral("Launch")); }},
            {"folder-form",
             {LibraryViews::FolderEditForm::formWidth, 420},
             [] { return make<LibraryViews::FolderEditForm>(LibraryViews::FolderEditForm::Options{}); }},
            {"ai-data-sharing", {620, 560}, [] { return make<AIDataSharingDisclosureView>([] {}); }},
            {"permissions-onboarding",
             {720, 560},
             [] {
                 return make<PermissionsView>(analytics::Placement::onboarding, PermissionsView::Style::onboarding,
                                              true);
             },
             hidePermissionStates},
            {"sign-in-window",
             {988, 720},
             [] {
                 struct World
                 {
                     SessionManager session;
                     GlobalViewModel model{session};
                 };
                 auto world = std::make_shared<World>();
                 return Built{std::make_unique<MurvaneApp>(MurvaneApp::Options{.globalModel = &world->model}), world};
             }},
            {"import-window",
             {780, 600},
             [] {
                 auto flow = ImportViewModel::create(ImportViewModel::Dependencies{});
                 return Built{std::make_unique<ImportView>(flow, std::function<void()>{}), flow};
             }},
            {"reminder-card",
             {420, 180},
             [] {
                 Copilot::ReminderData reminder;
                 reminder.title = QStringLiteral("Weekly design review");
                 reminder.subtitle = QStringLiteral("Starts in 2 minutes");
                 reminder.autoDismissDuration = 30;
                 return make<Copilot::ReminderCard>(
                         std::move(reminder), [] {}, [] {}, Copilot::ReminderCard::Hooks{});
             }},
            {"helper-reminder-strip",
             {356, 120},
             [] {
                 HelperReminderStrip::Options options;
                 options.title = QStringLiteral("Weekly design review");
                 options.subtitle = QStringLiteral("Starts in 2 minutes");
                 options.recordTitle = QStringLiteral("Record");
                 options.autoDismissDuration = 30;
                 options.style = {.width = 356, .cornerRadius = 16};
                 options.onRecord = [] {};
                 options.onClose = [] {};
                 return make<HelperReminderStrip>(std::move(options));
             }},
            {"day-digest-empty",
             {284, 520},
             [] {
                 struct World
                 {
                     Recordings::CompletedActionStore store;
                     Tiles::DayDigestModel model;
                 };
                 auto world = std::make_shared<World>();
                 return Built{std::make_unique<Tiles::DayDigestRail>(&world->model, &world->store), world};
             }},
            {"profile-menu", {260, 320}, [] { return make<ProfileMenuCard>(); }},
            {"bulk-progress-card",
             {420, 120},
             [] {
                 auto bulk = std::make_shared<NotesList::BulkOperationController>();
                 bulk->start(
                         NotesList::BulkOperationController::Action::remove,
                         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                         [](const QString &, std::function<void()>) {}, [] {});
                 bulk->advance();
                 return Built{std::make_unique<NotesList::BulkProgressOverlay>(bulk.get()), bulk};
             }},
            {"action-items-popup",
             {620, 560},
             [] {
                 auto model = std::make_shared<Home::HomeActionItemsModel>();
                 return Built{std::make_unique<Home::HomeActionItemsPopup>(
                                      model.get(), [](const Home::HomeActionItemsModel::Item &) {}, [] {}),
                              model};
             }},
            {"merge-dialog",
             {520, 420},
             [this] {
                 // Two recordings days apart, one of them in French: the dialog warns of both.
                 auto previews = std::make_shared<Recordings::List<Recordings::Preview>>();
                 previews->upsert(completedPreview(QStringLiteral("t"), clock.now().addDays(-9), QStringLiteral("Design review")));
                 Authorized::RecordingPreview french
                         = completedPreview(QStringLiteral("fr"), clock.now().addDays(-1), QStringLiteral("Réunion"));
                 french.lang = ApiLang::fr;
                 previews->upsert(french);
                 return Built{std::make_unique<NotesList::MergeDialog>(NotesList::MergeDialog::Options{
                                      .sources = {previews->item(QStringLiteral("t")), previews->item(QStringLiteral("fr"))},
                                      .onMerge = [](const QStringList &, bool) {},
                                      .onCancel = [] {}}),
                              previews};
             }},
            {"import-drop-zone", {1100, 720}, [] { return make<ImportDropOverlay>(); }},
            {"island-expanded",
             {520, 420},
             [] {
                 auto model = std::make_shared<NotchModel>();
                 model->setMeetingTitle(QStringLiteral("Weekly product sync"));
                 model->showLive();
                 model->expand();
                 return Built{std::make_unique<NotchExpandedPanel>(model.get()), model};
             }},
            {"whisper-row-downloaded",
             {620, 120},
             [] {
                 return onPage([] {
                     return new Settings::WhisperModelRow(Settings::WhisperModelRow::Options{
                             .isSelected = true, .state = WhisperModelManager::DownloadState::downloaded()});
                 });
             }},
            {"integration-row-reconnect",
             {620, 120},
             [] {
                 return onPage([] {
                     return new Integrations::IntegrationRow(Integrations::IntegrationRow::Options{
                             .statusNote = QStringLiteral("Reconnect to keep exporting.")});
                 });
             }},
            {"permissions-settings",
             {620, 480},
             [] {
                 return make<PermissionsView>(analytics::Placement::settings, PermissionsView::Style::settings, true);
             },
             hidePermissionStates},
    };
    for (const Case &c : cases)
        expectFollowsTheSwitch(c);
}

// The permission rows keep what they show of each state through the desktop's switch: the button or
// the mark a row showed before it shows after, in both directions.
TEST_F(LookSwitchTest, PermissionRowsKeepTheirStatesThroughTheSwitch)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
        setDark(!dark);
        PermissionsView view(analytics::Placement::settings, PermissionsView::Style::settings, true);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        settle(view, {620, 480});
        ASSERT_TRUE(waitUntil([&] { return isLoaded(view); })) << "the rows' states never came in";
        const auto shown = [&] {
            QStringList states;
            for (QWidget *row : view.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^permissionRow_")))) {
                QStringList visible;
                for (const QString &name : {QStringLiteral("permissionGrant"), QStringLiteral("permissionGranted")})
                    for (QWidget *state : row->findChildren<QWidget *>(name))
                        if (state->isVisible())
                            visible << name;
                states << row->objectName() + u'=' + visible.join(u'+');
            }
            return states;
        };
        const QStringList before = shown();
        ASSERT_GE(before.size(), 4) << "the settings' permission rows were not found";
        for (const QString &state : before)
            EXPECT_TRUE(state.endsWith(QStringLiteral("=permissionGrant")) || state.endsWith(QStringLiteral("=permissionGranted")))
                    << "a row shows no state or two: " << state.toStdString();
        setDark(dark);
        settle(view, {620, 480});
        ASSERT_TRUE(waitUntil([&] { return isLoaded(view); })) << "the rows' states never came in after the switch";
        EXPECT_EQ(shown(), before);
    }
}

// The settings window on each of its pages (signed out), its search field left unfocused.
TEST_F(LookSwitchTest, EverySettingsPageLooksAsOneBuiltInTheNewLook)
{
    for (const Settings::Category category : Settings::allCategories()) {
        const std::string name = "settings-" + Settings::rawValue(category).toStdString();
        expectFollowsTheSwitch({name.c_str(), {900, 700},
                                [category] {
                                    return make<Settings::RootView>(Settings::RootView::Options{
                                            .selectedTab = category,
                                            .viewModelEnvironment = {.user = [] { return std::optional<Authorized::MurvaneUser>(); }},
                                            .pages = Settings::defaultPages(),
                                            .buildText = QStringLiteral("test • v1")});
                                },
                                [](QWidget &view) { static_cast<Settings::RootView &>(view).sidebar()->searchField()->clearFocus(); }});
    }
}

// The sheets and pages that show the sample workspace (its folders and teams, a recording under way
// for the copilot), from the development backend.
class LookSwitchDevBackendTest : public LookSwitchTest
{
protected:
    void SetUp() override
    {
        if (!DevBackendProcess::isBuilt())
            GTEST_SKIP() << "murvane-dev-backend is not built";
        ASSERT_TRUE(dev.start());
        preferences.setValue(ApiSettings::prodBaseURLKey, dev.api.toString());
        client = dev.makeClient();
        folders = std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = client.get()});
        bool fetched = false;
        folders->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { fetched = true; });
        ASSERT_TRUE(waitUntil([&] { return fetched && !folders->folders().isEmpty(); }, 60000))
                << "the sample workspace's folders never arrived";
        teams = std::make_unique<TeamsViewModel>(client);
        teams->fetchTeams(true);
        ASSERT_TRUE(waitUntil([&] { return !teams->teams().isEmpty(); }, 60000))
                << "the sample workspace's teams never arrived";
    }

    // A team's settings sheet open on a tab.
    std::function<Built()> teamSheet(TeamConfigSheet::Tab tab)
    {
        return [this, tab] {
            auto sheet = std::make_unique<TeamConfigSheet>(*teams, teams->teams().first(), [] {});
            sheet->selectTab(tab);
            return Built{std::move(sheet)};
        };
    }

    // The copilot's panel, open on a tab, for a recording started now.
    std::function<Built()> copilotPanel(NotchTab tab)
    {
        return [this, tab] {
            struct World
            {
                std::unique_ptr<Copilot::ViewModel> model;
                std::unique_ptr<Copilot::LiveControls> controls;
            };
            auto world = std::make_shared<World>();
            Copilot::ViewModel::Environment environment;
            // The recording starts now, whenever now is: both panels show the same time.
            environment.recordingEpoch = [this] { return std::optional(clock.now()); };
            environment.publishVisibility = [](bool) {};
            environment.isLaptopUnlocked = [] { return true; };
            environment.pollBaseInterval = [] { return 30.0; };
            world->model = std::make_unique<Copilot::ViewModel>(client, std::nullopt, environment);
            world->controls = std::make_unique<Copilot::LiveControls>(
                    Copilot::LiveControls::Options{.viewModel = world->model.get()});
            world->model->start(QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")));
            world->model->toggleViewMode();
            auto view = std::make_unique<Copilot::MainView>(world->model.get(), world->controls.get());
            // A meeting from the calendar, with a prep note.
            view->setPrepNoteKeySource([] { return true; });
            view->setTab(tab);
            return Built{std::move(view), world};
        };
    }

    DevBackendProcess dev;
    std::shared_ptr<Authorized::Client> client;
    std::unique_ptr<FoldersViewModelImpl> folders;
    std::unique_ptr<TeamsViewModel> teams;
};

TEST_F(LookSwitchDevBackendTest, EveryViewOfTheSampleWorkspaceLooksAsOneBuiltInTheNewLook)
{
    const Authorized::Folder folder = folders->folders().first();
    const std::vector<Case> cases = {
            {"move-to-folder-sheet",
             {420, 480},
             [this] {
                 return make<NotesList::MoveToFolderSheet>(
                         NotesList::MoveToFolderSheet::Options{.folders = folders.get(), .allowNoFolder = true});
             }},
            {"folder-form-rename",
             {LibraryViews::FolderEditForm::formWidth, 420},
             [this, folder] {
                 return make<LibraryViews::FolderEditForm>(
                         LibraryViews::FolderEditForm::Options{.mode = folder, .folders = folders.get()});
             }},
            {"rename-folder-sheet",
             {420, 360},
             [folder] {
                 return make<Recordings::AddFolderSheet>(
                         Recordings::AddFolderSheet::Options{.mode = Recordings::FolderSheetMode{folder}});
             }},
            {"copilot-ask", {640, 460}, copilotPanel(NotchTab::ask)},
            {"copilot-note-taker", {640, 460}, copilotPanel(NotchTab::notes)},
            {"copilot-prep", {640, 460}, copilotPanel(NotchTab::prep)},
            {"team-members", TeamConfigSheet::sheetSize, teamSheet(TeamConfigSheet::Tab::members)},
            {"team-roles", TeamConfigSheet::sheetSize, teamSheet(TeamConfigSheet::Tab::roles)},
            {"team-general", TeamConfigSheet::sheetSize, teamSheet(TeamConfigSheet::Tab::general),
             [](QWidget &view) {
                 // The team's name and description arrive after the tab shows.
                 EXPECT_TRUE(waitUntil([&] {
                     const auto fields = view.findChildren<QLineEdit *>();
                     return !fields.isEmpty() && !fields.first()->text().isEmpty();
                 })) << "the team's details never arrived";
             }},
            {"team-create-form",
             {TeamCreateFormView::formWidth, 240},
             [this] {
                 return make<TeamCreateFormView>(
                         *teams, [] {}, [] {});
             }},
            {"global-chat-sheet",
             {750, 550},
             [this] {
                 auto model = std::make_shared<GlobalChat::ViewModel>(client, nullptr);
                 model->historyModel()->loadChats();
                 EXPECT_TRUE(waitUntil([&] {
                     return !model->historyModel()->chats().isEmpty() && !model->historyModel()->isLoading();
                 })) << "the sample workspace's chats never arrived";
                 return Built{
                         std::make_unique<GlobalChat::Sheet>(GlobalChat::MainView::Options{.viewModel = model.get()}),
                         model};
             }},
            {"folder-list",
             {900, 640},
             [this] {
                 auto router = std::make_shared<Router>();
                 return Built{std::make_unique<LibraryViews::FolderListView>(LibraryViews::FolderListView::Options{
                                      .router = router.get(), .folders = folders.get()}),
                              router};
             }},
    };
    for (const Case &c : cases)
        expectFollowsTheSwitch(c);
}

} // namespace look_switch_tests
