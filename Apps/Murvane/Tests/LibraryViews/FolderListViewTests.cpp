// The folder form and the folder list against the loopback backend: what a save sends, the owner
// picker, the emoji field, search, cards and their counts, clicks, the context menu, and the bulk
// deletion with a failure and a cancellation.
#include "../Support/LiveChild.h"
#include <QScopeGuard>
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Views/Motion.h"
#include "LibraryViewsTestSupport.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/FolderCard.h"
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace murvane::test::folder_list_view_tests {

using LibraryViews::FolderEditForm;
using LibraryViews::FolderListView;

// This is the icon a form shows when its folder carries none. A creation that still has it sends
// no icon at all, while an edit sends it openly, since leaving the key out would not replace the
// icon stored before.
const QString kFolderIcon = QString::fromUtf8("\xF0\x9F\x93\x81");
const QString kDividers = QString::fromUtf8("\xF0\x9F\x97\x82\xEF\xB8\x8F"); // with U+FE0F
const QString kRocket = QString::fromUtf8("\xF0\x9F\x9A\x80");

// Tests build their models through makeFolders and makeTeams, which put an answer on the loopback
// server, fetch it through the real client and return only when the model holds it. The server,
// client, router and clock are shared by everything in one test, so a test that loops over cases
// has to clear the recorded requests itself.
class FolderViewsTest : public LibraryViewsTest
{
protected:
    FolderViewsTest()
    {
        // Gives the team list an empty answer by default, so a test that never calls makeTeams
        // still has a reply for that route. makeTeams registers the same path again later, and the
        // later answer is the one its fetch must get.
        server.on("GET", "/api/team", HttpReply::json(200, libraryList({})));
    }

    // Returns a model that already holds exactly the given folders. The caller owns it, and it
    // points at the fixture's client. A view or form given its raw pointer should be declared
    // after it, so that it is destroyed first.
    std::unique_ptr<FoldersViewModelImpl> makeFolders(const QList<QJsonObject> &list)
    {
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList(list)));
        auto model = std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = &client, .toasts = toasts});
        bool done = false;
        model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { done = true; });
        // Both conditions are needed. For an empty list the size already matches before any reply,
        // so only the callback's flag holds the wait back. The flag is captured by reference,
        // which is sound because the function does not go on before the callback has run, unless
        // the wait gives up.
        EXPECT_TRUE(waitFor([&] { return done && model->folders().size() == list.size(); }));
        return model;
    }

    // Same pattern as makeFolders, but this fetch is followed through the model's own loading
    // state, as no callback is passed. The signed-in user is fixed as u1.
    std::unique_ptr<TeamsViewModel> makeTeams(const QList<QJsonObject> &teams)
    {
        server.on("GET", "/api/team", HttpReply::json(200, libraryList(teams)));
        // The model wants a shared pointer while the client belongs to the fixture, so the pointer
        // gets a deleter that does nothing. With the default deleter the model would delete an
        // object it does not own. The model must therefore not outlive the fixture, which a local
        // variable in a test body guarantees.
        auto model = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
                .api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                .toasts = toasts,
                .signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); }});
        model->fetchTeams(true);
        EXPECT_TRUE(waitFor([&] { return !model->isLoadingTeams() && model->teams().size() == teams.size(); }));
        return model;
    }

    // A body that is not JSON reads as an empty object, so a check that a key is absent says
    // little by itself. Pair it with a check for a key that must be there.
    static QJsonObject bodyOf(const HttpRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    // A missing optional leaves the key out of the JSON, while an engaged but empty string writes
    // the key with an empty value. The two differ for the code under test: see the description of
    // folder f3 in the count test.
    static QJsonObject folderJson(const QString &id, const QString &name, std::optional<QString> description = std::nullopt,
                                  std::optional<QString> icon = std::nullopt)
    {
        QJsonObject object = libraryFolderJson(id, name);
        if (description)
            object.insert(QStringLiteral("description"), *description);
        if (icon)
            object.insert(QStringLiteral("icon"), *icon);
        return object;
    }
};

// ---- The form -----------------------------------------------------------------------------------

TEST_F(FolderViewsTest, SavingSendsWhatTheFormHolds)
{
    struct Case
    {
        const char *name;
        std::optional<QJsonObject> editing; // none: create
        QString typedName;
        QString typedDescription;
        QString icon;
        QByteArray method;
        QJsonObject expected; // the body's fields that matter; a missing key must be absent
        QStringList absent;
    };
    // The edited folder starts with a description and an icon that are not the defaults, so
    // clearing the one or going back to the default of the other is a real change that the request
    // has to carry.
    const QJsonObject old = folderJson("f1", "Old", QStringLiteral("old text"), kRocket);
    // Creating and editing treat defaults differently. With an empty description and the folder
    // emoji, a creation of "Plans" sends the name alone. The same two values in an edit of "Old"
    // send description "" and the folder emoji, because there a missing key could not tell the
    // backend to drop "old text" and the rocket.
    const QList<Case> cases{
            {"create with the folder emoji sends no icon", std::nullopt, "Plans", "", kFolderIcon, "POST",
             {{"name", "Plans"}}, {"icon", "description"}},
            {"a name of spaces is sent as it is", std::nullopt, "   ", "why", kFolderIcon, "POST",
             {{"name", "   "}, {"description", "why"}}, {"icon"}},
            {"the variation selector is kept", std::nullopt, "Files", "", kDividers, "POST",
             {{"name", "Files"}, {"icon", kDividers}}, {"description"}},
            {"an emptied description is cleared, and going back to the folder emoji is sent", old, "Old", "",
             kFolderIcon, "PUT", {{"name", "Old"}, {"description", ""}, {"icon", kFolderIcon}}, {}},
            {"a kept icon is sent again", old, "New", "old text", kRocket, "PUT",
             {{"name", "New"}, {"description", "old text"}, {"icon", kRocket}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto folders = makeFolders({});
        // Both routes are answered in every case, though a case uses only one of them. The reply
        // echoes the typed name under a fixed id, which is enough for the form to have a folder to
        // hand over.
        server.on("POST", "/api/folder", HttpReply::json(200, libraryOne(folderJson("n1", c.typedName))));
        server.on("PUT", "/api/folder/f1", HttpReply::json(200, libraryOne(folderJson("f1", c.typedName))));
        // The server lives through all cases, and the body checked below is the first request of
        // its method. Without clearing, the second creation would be compared with the body of the
        // first.
        server.clearRequests();
        // An empty mode makes the form create; a decoded folder makes it edit. Going through JSON
        // gives the form a folder decoded the same way as one from the backend.
        std::optional<Authorized::Folder> mode;
        if (c.editing)
            mode = json::decode<Authorized::Folder>(QJsonDocument(*c.editing).toJson());
        int saves = 0;
        std::optional<Authorized::Folder> saved;
        // Cancel must not fire on any path through a save, so its callback fails the test. The
        // save callback counts its calls, which lets the checks below catch a second call as well
        // as a missing one.
        FolderEditForm form({.mode = mode,
                             .onCancel = [] { ADD_FAILURE() << "cancel"; },
                             .onSave =
                                     [&](std::optional<Authorized::Folder> folder) {
                                         ++saves;
                                         saved = folder;
                                     },
                             .folders = folders.get()});
        // The fields are set after construction and the form is never shown here. Showing it would
        // fill the fields from its folder again and throw these values away.
        form.findChild<QLineEdit *>(QStringLiteral("folderNameField"))->setText(c.typedName);
        form.findChild<QLineEdit *>(QStringLiteral("folderDescriptionField"))->setText(c.typedDescription);
        form.setIcon(c.icon);
        ASSERT_TRUE(form.findChild<QPushButton *>(QStringLiteral("folderFormSave"))->isEnabled());
        form.findChild<QPushButton *>(QStringLiteral("folderFormSave"))->click();
        if (mode) { // editing answers at once, without waiting for the backend
            EXPECT_EQ(saves, 1);
        }
        // An edit calls back before its request has reached the server, and a creation sends its
        // request before it calls back. Waiting for both conditions covers the two orders, and
        // first() below needs at least one recorded request.
        ASSERT_TRUE(waitFor([&] { return !requestsOf(c.method).isEmpty() && saves == 1; }));
        const QJsonObject body = bodyOf(requestsOf(c.method).first());
        // Only the listed fields are compared, so the body may carry others. What must not be sent
        // has to be named in the case's absent list.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(body.value(it.key()), it.value()) << it.key().toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(body.contains(key)) << key.toStdString();
        EXPECT_EQ(saved.has_value(), !mode) << "a creation hands over the folder made, an edit nothing";
    }
}

TEST_F(FolderViewsTest, AnEmptyNameCannotBeSavedAndCancelSendsNothing)
{
    auto folders = makeFolders({});
    server.clearRequests();
    int cancels = 0;
    FolderEditForm form({.onCancel = [&] { ++cancels; }, .onSave = [](auto) { ADD_FAILURE() << "saved"; }, .folders = folders.get()});
    // Only an empty name blocks saving. A name of spaces is accepted, as the table of the save
    // test shows, so the text is not trimmed for this check.
    EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("folderFormSave"))->isEnabled());
    // Calls the save directly, past the disabled button. The method has to refuse an empty name
    // itself, since the button's state guards only the click.
    form.save();
    form.setIcon(kRocket);
    form.findChild<QPushButton *>(QStringLiteral("folderFormCancel"))->click();
    // Pending events get their turn before the counts are read, so a request that save() had
    // merely queued is not overlooked.
    recordingsDrainEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(server.requestCount(), 0);
}

// The New Folder sheet opens with the cursor in the name field: what is typed first is the name,
// and Return there neither opens the icon popover nor runs an action of the form.
TEST_F(FolderViewsTest, TheNewFolderSheetOpensOnTheNameField)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        auto folders = makeFolders({});
        server.clearRequests();
        // Declared after the folder model on purpose: locals are destroyed in reverse order, so
        // the window takes the view and its sheet with it while the model they point to still
        // exists.
        QWidget window;
        window.resize(700, 500);
        auto *view = new FolderListView({.router = &router, .folders = folders.get()}, &window);
        view->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
        view->showNewFolderSheet();
        QDialog *sheet = test::liveChild<QDialog>(view->window(), QStringLiteral("folderCreateSheet"));
        ASSERT_TRUE(sheet);
        // Keyboard focus is settled only once the window system has shown the sheet, so this wait
        // comes before the one for the focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, test::kHangGuardMs));
        auto *form = sheet->findChild<FolderEditForm *>();
        ASSERT_TRUE(form);
        // Focus arrives with the window's activation, some time after the sheet is opened, so it
        // is waited for rather than read once. The message names the widget that holds the focus
        // instead if the wait runs out.
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == form->findChild<QLineEdit *>(QStringLiteral("folderNameField")); }))
                << "focus on " << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        // The keys go to whatever has the focus, not to a field looked up by name. That makes the
        // form's name a proof of where a user's typing would land.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plans"));
        EXPECT_EQ(form->name(), QStringLiteral("Plans"));
        // This takes the sheet, a picture name and the theme and is not the form's own save(). The
        // check below still expects that no POST was sent.
        save(*sheet, QStringLiteral("folder-new-sheet-typed"), dark);
        // In a QDialog, push buttons are auto-default unless told otherwise, so Return in a line
        // edit would click one of them. The checks below make sure that neither the icon popover
        // nor a save is started that way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        recordingsDrainEvents();
        EXPECT_FALSE(form->showIconPicker());
        EXPECT_FALSE(form->findChild<QFrame *>(QStringLiteral("folderIconPopover"))->isVisible());
        EXPECT_TRUE(requestsOf("POST").isEmpty()) << "Return runs no action of the form";
        // Comparing with the pointer taken earlier shows that Return neither closed the sheet nor
        // replaced it by a new one.
        EXPECT_EQ(test::liveChild<QDialog>(view->window(), QStringLiteral("folderCreateSheet")), sheet);
    }
}

TEST_F(FolderViewsTest, TheOwnerPickerAndATeamFolder)
{
    auto teams = makeTeams({teamSummaryObject("t1", "Sales"), teamSummaryObject("t2", "R&D")});
    auto folders = makeFolders({});
    const auto edited = json::decode<Authorized::Folder>(QJsonDocument(folderJson("f1", "a")).toJson());
    // Teams are supplied here, so the hidden picker can only come from the edit mode. The form
    // below turns this round, creating with no teams, so each reason for hiding is tested alone.
    FolderEditForm editForm({.mode = edited, .folders = folders.get(), .teams = teams.get()});
    // The form is never shown, so isVisible() would be false for every widget in it. isHidden()
    // reads the widget's own explicit state and works without a window. It is asked of the
    // picker's parent, as the whole row is hidden and not just the box.
    EXPECT_TRUE(editForm.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->parentWidget()->isHidden()) << "never while editing";
    auto noTeams = makeTeams({});
    FolderEditForm lonely({.folders = folders.get(), .teams = noTeams.get()});
    EXPECT_TRUE(lonely.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->parentWidget()->isHidden()) << "never without teams";

    // Teams arrive after the empty answer above: the picker follows.
    auto withTeams = makeTeams({teamSummaryObject("t1", "Sales"), teamSummaryObject("t2", "R&D")});
    std::optional<Authorized::Folder> saved;
    bool called = false;
    FolderEditForm form({.onSave =
                                 [&](std::optional<Authorized::Folder> folder) {
                                     saved = folder;
                                     called = true;
                                 },
                         .folders = folders.get(),
                         .teams = withTeams.get()});
    ASSERT_FALSE(form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->parentWidget()->isHidden());
    QStringList items;
    for (int i = 0; i < form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->count(); ++i)
        items << form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->itemText(i);
    // Index 0 stands for the user's own folders, and the teams follow in the model's order. Index
    // 2, chosen below, is therefore "R&D" with the id t2.
    EXPECT_EQ(items, (QStringList{"Personal", "Sales", "R&D"}));
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->currentIndex(), 0);

    // A creation in a team reloads that team's folders, also when it fails.
    server.on("POST", "/api/folder", HttpReply::json(500, QByteArrayLiteral("{}")));
    server.on("GET", "/api/team/t2/folder", HttpReply::json(200, libraryList({})));
    server.clearRequests();
    form.findChild<QLineEdit *>(QStringLiteral("folderNameField"))->setText(QStringLiteral("Shared"));
    form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->setCurrentIndex(2);
    // QComboBox emits activated only when a user picks an entry, not when setCurrentIndex is
    // called. The signal is sent by hand so that the form takes over the team's id.
    Q_EMIT form.findChild<QComboBox *>(QStringLiteral("ownerPicker"))->activated(2);
    EXPECT_EQ(form.teamId(), std::optional<QString>(QStringLiteral("t2")));
    form.save();
    ASSERT_TRUE(waitFor([&] { return called; }));
    // After a failed creation the callback runs with no folder, which is also what a successful
    // edit passes. A caller cannot read success or failure from an empty argument alone.
    EXPECT_FALSE(saved);
    EXPECT_EQ(bodyOf(requestsOf("POST").first()).value("teamId").toString(), QStringLiteral("t2"));
    // The reload is a request of its own that may reach the server after the callback has run, so
    // it gets its own wait. The path holds t2, which shows that it is the chosen team that is
    // reloaded.
    ASSERT_TRUE(waitFor([&] {
        for (const HttpRequest &request : server.requests())
            if (request.path == QStringLiteral("/api/team/t2/folder"))
                return true;
        return false;
    }));
}

TEST_F(FolderViewsTest, TheEmojiFieldKeepsTheFirstCharacter)
{
    struct Case
    {
        QString arriving;
        QString icon;
    };
    // "Character" means what a reader sees as one, not a QChar. The rocket alone is two UTF-16
    // units, the flag is two code points and four units, and the dividers are a pair followed by a
    // selector. Cutting after the first unit or the first code point would break these cases.
    const QList<Case> cases{
            {QStringLiteral("ab"), QStringLiteral("a")},
            {kRocket + QStringLiteral("x"), kRocket},
            // A flag is two code points, one character.
            {QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA") + kRocket, QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")},
            {kDividers + QStringLiteral("!"), kDividers},
    };
    for (const Case &c : cases) {
        FolderEditForm form({});
        form.show();
        form.setShowIconPicker(true);
        // Browsing goes in two steps: the icon popover closes at once, and the system picker's
        // flag is raised only after a short delay. The test's clock stands still until advance is
        // called, so the state between the steps can be checked exactly.
        form.browseEmoji();
        EXPECT_FALSE(form.showIconPicker());
        EXPECT_FALSE(form.openSystemEmojiPicker());
        advance(0.2);
        EXPECT_TRUE(form.openSystemEmojiPicker());
        // insert() puts text in the way an input method would deliver it, into the receiving field
        // and not straight into the icon.
        form.findChild<QLineEdit *>(QStringLiteral("emojiReceiver"))->insert(c.arriving);
        // Advancing by zero runs what is already due. The icon is taken over in such a step and
        // not necessarily within the insertion itself.
        advance(0);
        EXPECT_EQ(form.icon(), c.icon);
        EXPECT_FALSE(form.openSystemEmojiPicker());
        // The receiver has to be empty again. Otherwise the next emoji would be added behind the
        // old one, and the first character, which is the one kept, would still be the old one.
        EXPECT_TRUE(form.findChild<QLineEdit *>(QStringLiteral("emojiReceiver"))->text().isEmpty());
    }
}

TEST_F(FolderViewsTest, TheGridMarksOnlyTheExactIcon)
{
    FolderEditForm form({});
    // Collects the text of every marked button instead of asking for one, so that two marked
    // buttons or none show up as a difference.
    const auto current = [&] {
        QStringList marked;
        for (QToolButton *button : form.findChildren<QToolButton *>(QStringLiteral("folderEmojiButton")))
            if (button->property("current").toBool())
                marked << button->text();
        return marked;
    };
    EXPECT_EQ(current(), QStringList{kFolderIcon});
    // Without U+FE0F the string looks much the same on screen but is not equal to the grid's
    // entry. Nothing may be marked then, as the comparison is by exact text and the icon is stored
    // as it stands.
    form.setIcon(QString::fromUtf8("\xF0\x9F\x97\x82")); // without the selector
    EXPECT_TRUE(current().isEmpty());
    form.setIcon(kDividers);
    EXPECT_EQ(current(), QStringList{kDividers});
    ASSERT_EQ(FolderEditForm::folderEmojis().size(), 25);
    // Position 15, counted from zero, holds the rocket in the list of 25. Changing the order of
    // the emojis means changing this index too.
    form.findChildren<QToolButton *>(QStringLiteral("folderEmojiButton")).at(15)->click();
    EXPECT_EQ(form.icon(), kRocket);
    EXPECT_FALSE(form.showIconPicker());
}

TEST_F(FolderViewsTest, AnEditedFolderFillsTheForm)
{
    const auto bare = json::decode<Authorized::Folder>(QJsonDocument(folderJson("f1", "Bare")).toJson());
    // The form is not shown, yet its fields are already filled, so construction fills them as well
    // as showing. The folder has neither a description nor an icon, which leaves the field empty
    // and brings in the folder emoji.
    FolderEditForm form({.mode = bare});
    EXPECT_EQ(form.findChild<QLineEdit *>(QStringLiteral("folderNameField"))->text(), QStringLiteral("Bare"));
    EXPECT_TRUE(form.findChild<QLineEdit *>(QStringLiteral("folderDescriptionField"))->text().isEmpty());
    EXPECT_EQ(form.icon(), kFolderIcon);
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](const QLabel *label) { return label->text() == u"Edit Folder"; }))
            << "the form is not titled as an edit";
    EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("folderFormSave"))->text(), QStringLiteral("Save Changes"));
}

// The form is filled as it comes on screen, not again when its minimised window is restored: what
// was typed meanwhile stays.
TEST_F(FolderViewsTest, RestoringAMinimisedWindowKeepsWhatWasTyped)
{
    const auto bare = json::decode<Authorized::Folder>(QJsonDocument(folderJson("f1", "Bare")).toJson());
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit" : "create");
        FolderEditForm form({.mode = editing ? std::optional(bare) : std::nullopt});
        form.show();
        auto *name = form.findChild<QLineEdit *>(QStringLiteral("folderNameField"));
        auto *description = form.findChild<QLineEdit *>(QStringLiteral("folderDescriptionField"));
        name->setText(QStringLiteral("Quarterly planning"));
        description->setText(QStringLiteral("Budgets and goals"));
        // Qt also sends a show event when a minimised window comes back. The form must tell that
        // one from a real showing, or the restore would overwrite the typed text with the folder's
        // name, or with nothing when creating.
        form.setWindowState(Qt::WindowMinimized);
        form.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(name->text(), QStringLiteral("Quarterly planning")) << "the typed name was replaced";
        EXPECT_EQ(description->text(), QStringLiteral("Budgets and goals")) << "the typed description was replaced";
        // Shown anew, the form starts from its folder again.
        form.hide();
        form.show();
        EXPECT_EQ(name->text(), editing ? QStringLiteral("Bare") : QString());
    }
}

// ---- The list -----------------------------------------------------------------------------------

TEST_F(FolderViewsTest, SearchFiltersByNameFromTwoCharacters)
{
    auto folders = makeFolders({folderJson("1", "apple"), folderJson("2", "Banana"), folderJson("3", "cherry"),
                                folderJson("4", "Budget", QStringLiteral("apple pie")),
                                folderJson("5", "Cafe\u0301 talks")});
    FolderListView view({.router = &router, .folders = folders.get()});
    struct Case
    {
        QString query;
        QStringList names;
    };
    const QString cafe = QStringLiteral("Cafe\u0301 talks");
    // One character is no search yet: "z" occurs in no name and still leaves all five folders,
    // whereas "zz" leaves none. Matching ignores case and looks anywhere in the name, so "AN"
    // finds "Banana". The last case needs both sides brought to the same Unicode form before
    // comparing.
    const QList<Case> cases{
            {"", {"apple", "Banana", "cherry", "Budget", cafe}},
            {"z", {"apple", "Banana", "cherry", "Budget", cafe}},
            {"AN", {"Banana"}},
            {"ban", {"Banana"}},
            {"pp", {"apple"}}, // a description alone does not match
            {"zz", {}},
            // The accent typed composed finds the name written with a separate mark.
            {QStringLiteral("CAF\u00c9"), {cafe}},
    };
    for (const Case &c : cases) {
        view.setSearchText(c.query);
        QStringList names;
        for (const auto &folder : view.filteredFolders())
            names << folder.name;
        EXPECT_EQ(names, c.names) << c.query.toStdString();
        // The empty state and the select button both follow the filtered list, not the model: five
        // folders are loaded throughout, yet "zz" shows the empty content and leaves nothing to
        // select.
        EXPECT_EQ(view.content() == FolderListView::Content::empty, c.names.isEmpty());
        EXPECT_EQ(view.findChild<LibraryViews::SymbolButton *>(QStringLiteral("folderSelectButton"))->isEnabled(), !c.names.isEmpty());
    }
    // The search survives selection mode, where its field is hidden.
    view.setSearchText(QStringLiteral("an"));
    view.enterSelectionMode(std::nullopt);
    // The view itself is not shown, so isVisible() would say false in any case. isVisibleTo asks
    // whether the box would appear if the view did, which is the question here.
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("folderSearchBox"))->isVisibleTo(&view));
    EXPECT_EQ(view.filteredFolders().size(), 1);
}

TEST_F(FolderViewsTest, CountsComeFromTheFolderElseFromTheLoadedRecordings)
{
    QJsonObject counted = folderJson("f1", "Counted");
    // The count of 0 is chosen to differ from the loaded data, where recording r1 lies in f1.
    // Falling back to the loaded recordings would give 1, so the check below tells a count of zero
    // from a missing one.
    counted.insert(QStringLiteral("recordingCount"), 0);
    auto folders = makeFolders({counted, folderJson("f2", "Loose")});
    Recordings::List<Recordings::Preview> previews;
    // f1 gets one recording, f2 gets two, and r4 has no folder and must count towards none.
    for (const auto &[id, folder] : QList<std::pair<QString, std::optional<QString>>>{
                 {"r1", QStringLiteral("f1")}, {"r2", QStringLiteral("f2")}, {"r3", QStringLiteral("f2")}, {"r4", std::nullopt}}) {
        Authorized::RecordingPreview value;
        value.id = id;
        value.time = clock.now();
        value.version = 1;
        value.folderId = folder;
        previews.upsert(value);
    }
    FolderListView view({.router = &router, .folders = folders.get(), .previews = &previews});
    const auto folder = [&](int i) { return view.filteredFolders().at(i); };
    EXPECT_EQ(view.recordingCount(folder(0)), 0) << "the backend's count wins, 0 included";
    EXPECT_EQ(view.recordingCount(folder(1)), 2);
    EXPECT_EQ(LibraryViews::folderSecondLine(folder(1), 2), QStringLiteral("2 recordings"));
    EXPECT_EQ(LibraryViews::folderSecondLine(folder(1), 1), QStringLiteral("1 recording"));
    Authorized::RecordingPreview moved;
    moved.id = QStringLiteral("r5");
    moved.time = clock.now();
    moved.version = 1;
    moved.folderId = QStringLiteral("f2");
    // The list changes after the view was built, and the next call must give 3 and not a
    // remembered 2. The view holds a pointer to this list, so the list is declared before it and
    // outlives it.
    previews.upsert(moved);
    EXPECT_EQ(view.recordingCount(folder(1)), 3);
    // An empty description is an empty line, not the count.
    const auto described = json::decode<Authorized::Folder>(QJsonDocument(folderJson("f3", "d", QString())).toJson());
    EXPECT_EQ(LibraryViews::folderSecondLine(described, 7), QString());
}

TEST_F(FolderViewsTest, ASingleClickOpensADoubleClickEdits)
{
    auto folders = makeFolders({folderJson("f1", "One"), folderJson("f2", "Two")});
    FolderListView view({.router = &router, .folders = folders.get()});
    view.clickFolder(QStringLiteral("f1"));
    EXPECT_FALSE(router.selectedFolderId()) << "a single click waits for a second one";
    // Opening is held back for the length of the double-click interval and happens when it runs
    // out with no second click. The test moves the clock instead of sleeping.
    advance(LibraryViews::ClickResolver::intervalSeconds());
    EXPECT_EQ(router.selectedFolderId(), std::optional<QString>(QStringLiteral("f1")));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_EQ(eventsNamed("app_navigation").last().value("meta.info").toString(), QStringLiteral("Open Folder"));

    // Opening f1 switched the sidebar to the notes, so the section is put back before the double
    // click is tried.
    router.setSelectedSidebarSection(SidebarSection::folders);
    view.clickFolder(QStringLiteral("f2"));
    view.clickFolder(QStringLiteral("f2"));
    // Twice the interval leaves room for an opening that was held back by the first click and not
    // called off by the second. The selected folder has to remain f1.
    advance(LibraryViews::ClickResolver::intervalSeconds() * 2);
    EXPECT_EQ(router.selectedFolderId(), std::optional<QString>(QStringLiteral("f1"))) << "a double click does not open";
    ASSERT_TRUE(test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet")));
    EXPECT_EQ(view.editingFolder()->id, QStringLiteral("f2"));
    const QVariantMap edit = eventsNamed("app_navigation").last();
    EXPECT_EQ(edit.value("meta.info").toString(), QStringLiteral("Edit Folder"));
    EXPECT_EQ(edit.value("meta.introduced_in").toString(), QStringLiteral("3.1.0"));
    // Cancel closes the sheet.
    test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet"))->findChild<FolderEditForm *>()->findChild<QPushButton *>(QStringLiteral("folderFormCancel"))->click();
    EXPECT_FALSE(test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet")));
    EXPECT_FALSE(view.editingFolder());

    // While selecting, a click toggles.
    view.enterSelectionMode(std::nullopt);
    // No time passes between the two clicks below, yet each one toggles at once. In selection mode
    // clicks are not held back and two quick ones are not taken as a double click.
    view.clickFolder(QStringLiteral("f1"));
    EXPECT_EQ(view.selectedIDs(), (QSet<QString>{"f1"}));
    view.clickFolder(QStringLiteral("f1"));
    EXPECT_TRUE(view.selectedIDs().isEmpty());
}

TEST_F(FolderViewsTest, TheContextMenuAsATable)
{
    auto folders = makeFolders({folderJson("f1", "One")});
    const Authorized::Folder one = folders->folders().first();
    struct Case
    {
        const char *name;
        QList<QJsonObject> teams;
        QStringList menu;
    };
    // The table writes "-" for a separator, ">" after a submenu's title and two spaces before its
    // entries. "R&&D" has its ampersand doubled because Qt reads a single one in an action's text
    // as the mark of a mnemonic. The teams come as t2, t1, which shows that the menu does not sort
    // them.
    const QList<Case> cases{
            {"no teams", {}, {"Edit Folder", "Select", "-", "Delete"}},
            {"teams in the model's order, names as they are", {teamSummaryObject("t2", "R&D"), teamSummaryObject("t1", "Sales")},
             {"Edit Folder", "Select", "Share with Team >", "  R&&D", "  Sales", "-", "Delete"}},
    };
    for (const Case &c : cases) {
        auto teams = makeTeams(c.teams);
        FolderListView view({.router = &router, .folders = folders.get(), .teams = teams.get()});
        // The menu belongs to the caller, so the test holds it in a unique_ptr. In selection mode
        // the call returns null, and a caller has to check for that before showing a menu.
        std::unique_ptr<QMenu> menu(view.folderContextMenu(one));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menuTable(menu.get()), c.menu) << c.name;
        view.enterSelectionMode(std::nullopt);
        EXPECT_EQ(view.folderContextMenu(one), nullptr) << "no menu while selecting";
    }

    // Select starts selection with that folder; share reloads the team's folders after success.
    auto teams = makeTeams({teamSummaryObject("t1", "Sales")});
    FolderListView view({.router = &router, .folders = folders.get(), .teams = teams.get()});
    std::unique_ptr<QMenu> menu(view.folderContextMenu(one));
    menuAction(menu.get(), QStringLiteral("Select"))->trigger();
    EXPECT_TRUE(view.isSelectionMode());
    EXPECT_EQ(view.selectedIDs(), (QSet<QString>{"f1"}));
    EXPECT_EQ(eventsNamed("app_navigation").last().value("metadata").toString(), QStringLiteral("bulk_select"));
    // Has to come before the next menu is asked for, since there is none while selecting.
    view.exitSelectionMode();
    server.on("PUT", "/api/folder/f1", HttpReply::json(200, libraryOne(folderJson("f1", "One"))));
    server.on("GET", "/api/team/t1/folder", HttpReply::json(200, libraryList({folderJson("f1", "One")})));
    server.clearRequests();
    std::unique_ptr<QMenu> again(view.folderContextMenu(one));
    menuAction(again.get(), QStringLiteral("Sales"))->trigger();
    // The navigation event is recorded as the action is triggered, before the server has answered,
    // so it is read here without a wait.
    EXPECT_EQ(eventsNamed("app_navigation").last().value("meta.info").toString(), QStringLiteral("Share Folder With Team"));
    // The team's folders start out empty and are filled only by the reload that follows the PUT.
    // Waiting for them covers the whole chain, and the request can be looked up safely afterwards.
    ASSERT_TRUE(waitFor([&] { return !teams->teamFolders().isEmpty(); }));
    EXPECT_EQ(bodyOf(requestsOf("PUT").first()).value("teamId").toString(), QStringLiteral("t1"));
}

TEST_F(FolderViewsTest, SelectAllWorksOnTheShownFolders)
{
    auto folders = makeFolders({folderJson("1", "alpha"), folderJson("2", "alps"), folderJson("3", "alto"),
                                folderJson("4", "beta"), folderJson("5", "gamma")});
    FolderListView view({.router = &router, .folders = folders.get()});
    view.setSearchText(QStringLiteral("al"));
    // The search stays in force, so "al" leaves folders 1, 2 and 3 to select and keeps 4 and 5 out
    // of reach of a bulk deletion.
    view.enterSelectionMode(std::nullopt);
    EXPECT_FALSE(view.allVisibleSelected());
    EXPECT_EQ(view.findChild<murvane::LibraryViews::SymbolButton *>(QStringLiteral("selectAllButton"))->symbol(), QStringLiteral("checkmark.circle"));
    EXPECT_FALSE(view.findChild<LibraryViews::SymbolButton *>(QStringLiteral("folderBulkDelete"))->isEnabled());
    view.toggleSelectAll();
    EXPECT_EQ(view.selectedIDs(), (QSet<QString>{"1", "2", "3"}));
    EXPECT_EQ(view.findChild<murvane::LibraryViews::SymbolButton *>(QStringLiteral("selectAllButton"))->symbol(), QStringLiteral("xmark.circle"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("bulkTitle"))->text(), QStringLiteral("3 selected"));
    // With 2 taken out, two of three are selected and the button offers "select all" again. From
    // such a partial selection the next toggle completes it to three, and only the one after that
    // clears it.
    view.toggleSelection(QStringLiteral("2"));
    EXPECT_EQ(view.findChild<murvane::LibraryViews::SymbolButton *>(QStringLiteral("selectAllButton"))->symbol(), QStringLiteral("checkmark.circle"));
    view.toggleSelectAll();
    EXPECT_EQ(view.selectedIDs().size(), 3);
    view.toggleSelectAll();
    EXPECT_TRUE(view.selectedIDs().isEmpty());
    view.setSearchText(QStringLiteral("zz"));
    // No folder is shown, and "all selected" must still be false. A plain check over every shown
    // folder would be true for an empty list and would give the button the wrong symbol.
    EXPECT_FALSE(view.allVisibleSelected());
    EXPECT_FALSE(view.findChild<murvane::LibraryViews::SymbolButton *>(QStringLiteral("selectAllButton"))->isEnabled());
}

// Entering selection mode the bulk bar fades in over 0.22 s in the header's place, and leaving it
// the header fades back in, the cards' checkboxes coming and going with them; the bar that goes
// fades out where it stood, as a picture above the one that comes. Under reduced motion the bars
// trade places at once.
TEST_F(FolderViewsTest, TheBarsTradePlacesWithAFadeInSelectionMode)
{
    auto folders = makeFolders({folderJson("1", "alpha"), folderJson("2", "beta")});
    FolderListView view({.router = &router, .folders = folders.get()});
    view.resize(420, 500);
    view.show();
    // Lets the layout run, so that the bars have their real geometry before it is compared below.
    QCoreApplication::processEvents();
    QWidget *bulkBar = view.findChild<QWidget *>(QStringLiteral("folderBulkBar"));
    ASSERT_TRUE(bulkBar);
    QWidget *header = view.findChild<QWidget *>(QStringLiteral("folderListHeader"));
    ASSERT_TRUE(header);
    const auto leaving
            = [&] { return view.findChild<QLabel *>(QStringLiteral("folderBarLeaving"), Qt::FindDirectChildrenOnly); };
    // The steps below advance by half this time, check the middle, then advance by the other half
    // plus one frame, so that the last step of the animation has run whatever the rounding.
    const double d = FolderListView::selectionSeconds;
    constexpr double frame = 1.0 / 60;
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering selection mode" : "leaving selection mode");
        QWidget *coming = entering ? bulkBar : header;
        QWidget *going = entering ? header : bulkBar;
        // Read before the mode changes: afterwards the bar is hidden, and the picture has to be
        // compared with where the bar stood while it could be seen.
        const QRect stood = going->geometry();
        if (entering)
            view.enterSelectionMode(std::nullopt);
        else
            view.exitSelectionMode();
        EXPECT_TRUE(coming->isVisible());
        EXPECT_FALSE(going->isVisible()) << "the two bars should not stand one above the other";
        EXPECT_EQ(Motion::opacity(coming), 0.0) << "the bar jumped in";
        QLabel *picture = leaving();
        ASSERT_NE(picture, nullptr) << "the bar that goes vanished at once";
        EXPECT_EQ(picture->geometry(), stood) << "the picture should stand where the bar stood";
        EXPECT_FALSE(picture->pixmap().isNull());
        EXPECT_EQ(Motion::opacity(picture), 1.0) << "the bar that goes should start from full opacity";
        // For sibling widgets Qt keeps the child list in stacking order, the last one on top. A
        // higher index for the picture therefore means that it is drawn above the incoming bar.
        const QWidgetList children = view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        EXPECT_GT(children.indexOf(picture), children.indexOf(coming))
                << "the picture should lie above the bar that comes";
        // The cards' checkboxes grow from their centres fading in on the same clock, and shrink
        // away leaving while the count fades back.
        EXPECT_EQ(view.checkboxPresence(), entering ? 0.0 : 1.0) << "the checkboxes jumped";
        // The limits in the middle are wide on purpose. They tell a fade from a jump and leave the
        // easing curve free to change.
        scheduler.advance(d / 2);
        EXPECT_GT(Motion::opacity(coming), 0.2) << "the bar should be part-way in";
        EXPECT_LT(Motion::opacity(coming), 0.8) << "the bar should be part-way in";
        EXPECT_GT(view.checkboxPresence(), 0.25) << "the checkboxes should be part-way";
        EXPECT_LT(view.checkboxPresence(), 0.75) << "the checkboxes should be part-way";
        EXPECT_GT(Motion::opacity(picture), 0.2) << "the bar that goes should be part-way out";
        EXPECT_LT(Motion::opacity(picture), 0.8) << "the bar that goes should be part-way out";
        if (entering)
            renderWidget(view, QStringLiteral("folders-bulk-bar-coming"));
        scheduler.advance(d / 2 + frame);
        EXPECT_EQ(Motion::opacity(coming), 1.0);
        EXPECT_EQ(view.checkboxPresence(), entering ? 1.0 : 0.0) << "the checkboxes should have arrived";
        // A widget given to deleteLater goes only when its DeferredDelete event is handled, which
        // need not happen while a test moves the clock by hand. Sending these events here lets the
        // lookup below see whether the picture was really released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(leaving(), nullptr) << "the picture of the bar that went should be gone after 0.22 s";
    }
    // The provider is global to the program. The guard puts the default back on every way out of
    // the test, a failed ASSERT included, so later tests do not run without animations.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    view.enterSelectionMode(std::nullopt);
    EXPECT_EQ(leaving(), nullptr) << "under reduced motion the header goes at once";
    EXPECT_EQ(Motion::opacity(bulkBar), 1.0) << "reduced motion shows the bulk bar at once";
    EXPECT_EQ(view.checkboxPresence(), 1.0) << "reduced motion shows the checkboxes at once";
    EXPECT_FALSE(header->isVisible());
    view.exitSelectionMode();
    EXPECT_EQ(view.checkboxPresence(), 0.0) << "reduced motion takes the checkboxes away at once";
}

// The add-folder row under the cards fades out over the 0.22 s of entering selection mode and then
// leaves the list, and fades back in leaving it; while selecting a click on it opens no sheet. Under
// reduced motion it goes and comes at once.
TEST_F(FolderViewsTest, TheAddFolderRowFadesWithSelectionMode)
{
    auto folders = makeFolders({folderJson("1", "alpha"), folderJson("2", "beta")});
    FolderListView view({.router = &router, .folders = folders.get()});
    view.resize(420, 500);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.content(), FolderListView::Content::list);
    auto *list = view.findChild<LibraryViews::LibraryCardColumn *>(QStringLiteral("cardList"));
    ASSERT_TRUE(list);
    // The cards are numbered from zero, so with two folders index 2 is the row behind them.
    const QRect row = list->cardRect(2).toAlignedRect();
    ASSERT_FALSE(row.isEmpty()) << "the add-folder row follows the two cards";
    const QPoint middle = row.center();
    // How much the row's place differs from the list's background: its dashed frame, plus and text.
    const auto ink = [&] {
        const QImage picture = list->viewport()->grab().toImage();
        // The background is sampled four pixels to the right of the row at its middle height, or
        // at the left edge of the picture if that point would lie outside it. Measuring against a
        // sampled colour keeps the test independent of the theme.
        const QRgb background
                = picture.pixel(row.right() + 4 < picture.width() ? row.right() + 4 : 0, row.center().y());
        double sum = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // Adds up how far the three colour channels lie from the background. Blending at
                // half opacity halves each difference, so the sum falls roughly in step with the
                // opacity and can be compared with the full value by fractions.
                sum += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                        + std::abs(qBlue(p) - qBlue(background));
            }
        return sum;
    };
    const double full = ink();
    ASSERT_GT(full, 0) << "the add-folder row draws nothing";
    const double d = FolderListView::selectionSeconds;
    constexpr double frame = 1.0 / 60;

    view.enterSelectionMode(std::nullopt);
    // The row keeps its place in the list, and can still be hit, until its fade has ended.
    // Removing it at once would leave nothing to fade.
    EXPECT_EQ(list->cardAt(middle), std::optional<int>(2)) << "the row left before fading out";
    scheduler.advance(d / 2);
    EXPECT_GT(ink(), 0.2 * full) << "the row should be part-way out";
    EXPECT_LT(ink(), 0.8 * full) << "the row should be part-way out";
    // The pointer really hits the row here, as it is still in the list. What keeps the sheet
    // closed has to be the selection mode and not a missing row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(view.findChild<QDialog *>(QStringLiteral("folderCreateSheet")), nullptr)
            << "while selecting the fading row opens no sheet";
    // The pointer leaves the rows: the row is measured unhovered.
    QTest::mouseMove(list->viewport(), QPoint(2, list->viewport()->height() - 2));
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(list->cardAt(middle), std::nullopt) << "faded out, the row should leave the list";

    view.exitSelectionMode();
    // The row takes its place again at once and only its drawing fades in. It can therefore be hit
    // while its ink is still close to zero.
    ASSERT_EQ(list->cardAt(middle), std::optional<int>(2)) << "the row should come back";
    EXPECT_LT(ink(), 0.05 * full) << "the row jumped in";
    scheduler.advance(d / 2);
    EXPECT_GT(ink(), 0.2 * full) << "the row should be part-way in";
    EXPECT_LT(ink(), 0.8 * full) << "the row should be part-way in";
    scheduler.advance(d / 2 + frame);
    EXPECT_NEAR(ink(), full, 0.01 * full) << "the row should be all in";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    view.enterSelectionMode(std::nullopt);
    EXPECT_EQ(list->cardAt(middle), std::nullopt) << "under reduced motion the row goes at once";
    view.exitSelectionMode();
    EXPECT_NEAR(ink(), full, 0.01 * full) << "under reduced motion the row comes at once";
}

// What a card draws at its trailing end as the checkbox comes: the ticked box's accent (told from
// the grey count and frame by its colour) grows with its presence.
TEST_F(FolderViewsTest, ACardDrawsItsCheckboxAsFarInAsItIs)
{
    const Authorized::Folder folder{.id = QStringLiteral("1"), .name = QStringLiteral("alpha")};
    const QRectF card(0, 0, 360, LibraryViews::folderCardHeight);
    // The box ends 14 points from the card's right edge and is 16 wide, so it starts at 360 - 14 -
    // 16 = 330 and covers x from 330 to 345. Vertically it is centred, starting 8 above the
    // middle. A change to the card's padding or box size has to be followed here.
    const QRect box(360 - 14 - 16, int(card.center().y()) - 8, 16, 16);
    const auto render = [&](double presence) {
        QImage image(card.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is filled before painting. White has no
        // saturation and thus never counts as accent.
        image.fill(Qt::white);
        QPainter painter(&image);
        LibraryViews::paintFolderCard(painter, card, folder,
                                      {.recordingCount = 7, .selectionMode = true, .bulkSelected = true,
                                       .checkboxPresence = presence},
                                      false);
        // The painter is ended before the image is saved and returned, so that all drawing is
        // finished and no painter is still active on it when it is copied.
        painter.end();
        image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/folder-card-checkbox-%1.png").arg(presence));
        return image;
    };
    const auto accentPixels = [&](const QImage &image) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                // Greys and white have a saturation of 0 or near it, whatever their brightness, so
                // the threshold of 40 lets only the coloured box through. The grey count of 7
                // drawn at the same place adds nothing.
                if (image.pixelColor(x, y).hsvSaturation() > 40)
                    ++count;
            }
        return count;
    };
    // Comes before the first call of render, because QImage::save does not create missing folders.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered"));
    const int none = accentPixels(render(0));
    const int half = accentPixels(render(0.5));
    const int full = accentPixels(render(1));
    EXPECT_EQ(none, 0) << "a checkbox not yet in should not show (only the grey count there)";
    EXPECT_GT(full, 100) << "the ticked checkbox should fill its 16-point circle with the accent";
    EXPECT_GT(half, 0) << "a checkbox half in should show, smaller";
    // A box drawn at half its width covers about a quarter of the pixels, well below half. One
    // that only faded at full size could keep more of them above the threshold and fail here.
    EXPECT_LT(half, full / 2) << "a checkbox half in should be smaller (and fainter) than one all in";
}

TEST_F(FolderViewsTest, BulkDeletionOfFourWithOneFailure)
{
    auto folders = makeFolders({folderJson("a", "a"), folderJson("b", "b"), folderJson("c", "c"), folderJson("d", "d")});
    for (const QString id : {"a", "b", "d"})
        server.on("DELETE", "/api/folder/" + id, HttpReply::json(200, libraryOne(true)));
    // The third of four fails, so the run has to get past a failure and still reach d.
    server.on("DELETE", "/api/folder/c", HttpReply::json(500, QByteArrayLiteral("{\"message\":\"no\"}")));
    NotesList::BulkOperationController bulk;
    FolderListView view({.router = &router, .folders = folders.get(), .bulk = &bulk, .toasts = toasts});
    view.show();
    view.enterSelectionMode(std::nullopt);
    view.toggleSelectAll();
    // The alert is opened without blocking, or the test could not go on to look for it. Nothing is
    // deleted until its button is clicked.
    view.requestBulkDelete();
    ASSERT_TRUE(view.findChild<QMessageBox *>(QStringLiteral("folderBulkDeleteAlert")));
    EXPECT_EQ(view.findChild<QMessageBox *>(QStringLiteral("folderBulkDeleteAlert"))->text(), QStringLiteral("4 folders will be deleted permanently. Their recordings are kept."));
    QAbstractButton *remove = nullptr;
    // The button is found by its destructive role, which does not depend on its label or on the
    // order in which the platform arranges the buttons.
    for (QAbstractButton *button : view.findChild<QMessageBox *>(QStringLiteral("folderBulkDeleteAlert"))->buttons())
        if (view.findChild<QMessageBox *>(QStringLiteral("folderBulkDeleteAlert"))->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = button;
    ASSERT_TRUE(remove);
    server.clearRequests();
    remove->click();
    EXPECT_FALSE(view.isSelectionMode()) << "the list is back at once";
    ASSERT_TRUE(waitFor([&] {
        // The test's scheduler moves only when it is told to, so the wait itself runs what is
        // pending there while the replies come in from the server.
        scheduler.runPending();
        return !bulk.isInProgress();
    }));
    EXPECT_EQ(requestsOf("DELETE").size(), 4);
    int failures = 0;
    for (const auto &toast : toasts->toasts)
        failures += toast.style == Recordings::ToastStyle::failure ? 1 : 0;
    EXPECT_EQ(failures, 1);
    // The closing toast counts the folders the run got through, the failed one included. The
    // failure is reported by the one failure toast counted above, and c is the folder that stays
    // in the model.
    EXPECT_EQ(toastTitles().last(), QStringLiteral("Deleted 4 of 4 folders"));
    EXPECT_EQ(folders->folders().size(), 1);
}

TEST_F(FolderViewsTest, CancellingAfterTwoOfFive)
{
    QList<QJsonObject> list;
    for (const QString id : {"a", "b", "c", "d", "e"}) {
        list << folderJson(id, id);
        server.on("DELETE", "/api/folder/" + id, HttpReply::json(200, libraryOne(true)));
    }
    auto folders = makeFolders(list);
    NotesList::BulkOperationController bulk;
    // The signal is handled directly on the same thread, so the cancellation takes effect while
    // the counter has just reached 2. Two requests have gone out by then, and the third must never
    // be sent.
    QObject::connect(&bulk, &NotesList::BulkOperationController::currentChanged, &bulk, [&] {
        if (bulk.current() == 2)
            bulk.cancel();
    });
    FolderListView view({.router = &router, .folders = folders.get(), .bulk = &bulk, .toasts = toasts});
    view.enterSelectionMode(std::nullopt);
    view.toggleSelectAll();
    server.clearRequests();
    // Called directly, so the confirmation alert is passed over. Only requestBulkDelete asks
    // first.
    view.deleteSelectedFolders();
    ASSERT_TRUE(waitFor([&] {
        scheduler.runPending();
        return !bulk.isInProgress();
    }));
    EXPECT_EQ(requestsOf("DELETE").size(), 2);
    // Here the first number stops at 2 while the second keeps the size of the selection, so the
    // toast tells how far the run came before it was cancelled.
    EXPECT_EQ(toastTitles().last(), QStringLiteral("Deleted 2 of 5 folders"));
    // An empty selection deletes nothing and stays in selection mode.
    view.enterSelectionMode(std::nullopt);
    view.deleteSelectedFolders();
    EXPECT_TRUE(view.isSelectionMode());
}

TEST_F(FolderViewsTest, SortAndModeEvents)
{
    auto folders = makeFolders({folderJson("1", "b"), folderJson("2", "A")});
    FolderListView view({.router = &router, .folders = folders.get()});
    // Choosing the current option is recorded too, so two equal choices make two events. Skipping
    // unchanged choices would bring the count below down to one.
    for (int i = 0; i < 2; ++i) // the current option again records again
        view.changeSort(FolderSortOption::name);
    EXPECT_EQ(folders->folders().first().name, QStringLiteral("A"));
    const QList<QVariantMap> sorts = eventsNamed("app_navigation");
    ASSERT_EQ(sorts.size(), 2);
    // The whole map is compared, so an added or missing key fails as well as a wrong value.
    EXPECT_EQ(sorts.last(), (QVariantMap{{"meta.info", "Change Folder Sort"}, {"meta.introduced_in", "3.1.0"},
                                         {"screen", "folders"}, {"placement", "folders"}, {"tab", "folders"},
                                         {"action", "select"}, {"metadata", "sort"}}));
    QStringList checked;
    // Gathers every ticked entry, which also shows that the other sort options are not ticked.
    for (QAction *action : view.findChild<QMenu *>(QStringLiteral("sortMenu"))->actions())
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList{"Name"});
    // The list and tiles follow the router.
    router.setSelectedSidebarSection(SidebarSection::folders);
    router.setViewMode(NotesViewMode::tiles);
    EXPECT_EQ(view.content(), FolderListView::Content::tiles);
    // The router's view mode is shared with other screens and can hold a value the folders do not
    // have. The view then falls back to the list instead of keeping the tiles it showed before.
    router.setViewMode(NotesViewMode::timeline);
    EXPECT_EQ(view.content(), FolderListView::Content::list) << "folders offer no timeline";
}

} // namespace murvane::test::folder_list_view_tests
