// The folder and template lists against the development backend `make run` starts, as its own
// process: a folder made with an emoji through the form, renamed with its description cleared
// and deleted from its card's menu, and a template deleted from its card, each seen in the
// backend's database file (read with the sqlite3 tool).
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/LiveChild.h"
#include "../Support/DevBackendProcess.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/TemplateListView.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

namespace library_dev_backend_tests {

using namespace murvane;
using namespace murvane::test;

// This fixture reads the backend's SQLite file directly, so a check sees what was persisted and
// not what a view model holds in memory. A lookup starts a new sqlite3 process, which is why
// polling one through waitUntil picks up later writes.
class LibraryDevBackendTest : public SignedInDevBackendTest
{
public:

    // The stored documents of a kind, as the backend keeps them in its database file.
    QList<QJsonObject> stored(const QString &kind)
    {
        QProcess sqlite;
        // The kind is pasted between single quotes in the SQL, so it must not contain one. The
        // tests pass the literals folder and template.
        sqlite.start(QStringLiteral("sqlite3"),
                     {dev.database, QStringLiteral("SELECT body FROM documents WHERE kind = '%1' ORDER BY position").arg(kind)});
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
        // wait the function still returns whatever output could be read.
        EXPECT_TRUE(test::waitForFinished(sqlite));
        QList<QJsonObject> documents;
        // One output line is taken as one row, so a body must be JSON without raw line breaks. The
        // newline at the end leaves an empty last piece, which the trim check drops.
        for (const QByteArray &line : sqlite.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                documents.append(QJsonDocument::fromJson(line).object());
        return documents;
    }
    std::optional<QJsonObject> storedNamed(const QString &kind, const QString &name)
    {
        // With two documents of one name, the lower position wins.
        for (const QJsonObject &document : stored(kind))
            if (document.value(QStringLiteral("name")).toString() == name)
                return document;
        return std::nullopt;
    }

    Router router;
};

TEST_F(LibraryDevBackendTest, AFolderMadeRenamedAndDeletedAndATemplateDeleted)
{
    const QString target = QString::fromUtf8("\xF0\x9F\x8E\xAF");
    FoldersViewModelImpl folders({.api = client.get()});
    bool fetched = false;
    // The callback sets the flag on success and on failure alike, so the wait below also demands a
    // folder in the list.
    folders.fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched && !folders.folders().isEmpty(); }, 60000));
    LibraryViews::FolderListView view({.router = &router, .folders = &folders});

    // Made through the form, with an emoji from the popover.
    view.showNewFolderSheet();
    ASSERT_TRUE(test::liveChild<QDialog>(view.window(), QStringLiteral("folderCreateSheet")));
    auto *form = test::liveChild<QDialog>(view.window(), QStringLiteral("folderCreateSheet"))->findChild<LibraryViews::FolderEditForm *>();
    ASSERT_TRUE(form);
    form->findChild<QLineEdit *>(QStringLiteral("folderNameField"))->setText(QStringLiteral("Launch"));
    form->findChild<QLineEdit *>(QStringLiteral("folderDescriptionField"))->setText(QStringLiteral("Go-live work"));
    // Index 9 is the tenth button. The next check ties that position to the expected emoji, so
    // reordering the popover's buttons breaks this test.
    form->findChildren<QToolButton *>(QStringLiteral("folderEmojiButton")).at(9)->click();
    ASSERT_EQ(form->icon(), target);
    form->findChild<QPushButton *>(QStringLiteral("folderFormSave"))->click();
    // This wait has to come first, because the database is read just once afterwards, without
    // polling.
    ASSERT_TRUE(waitUntil([&] { return !test::liveChild<QDialog>(view.window(), QStringLiteral("folderCreateSheet")); }, 60000)) << "the sheet closes once the backend answered";
    const std::optional<QJsonObject> made = storedNamed(QStringLiteral("folder"), QStringLiteral("Launch"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->value(QStringLiteral("icon")).toString(), target);
    EXPECT_EQ(made->value(QStringLiteral("description")).toString(), QStringLiteral("Go-live work"));
    const QString id = made->value(QStringLiteral("id")).toString();
    // The id comes from the database, and the model must list it too. Otherwise the copy loop
    // below would leave an empty folder.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &folder : folders.folders())
            if (folder.id == id)
                return true;
        return false;
    }, 60000));

    // Renamed, its description cleared.
    Authorized::Folder folder;
    // The copy keeps the name Launch after the rename. The context menu further down gets this
    // same copy.
    for (const auto &f : folders.folders())
        if (f.id == id)
            folder = f;
    view.editFolder(folder, false);
    ASSERT_TRUE(test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet")));
    auto *edit = test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet"))->findChild<LibraryViews::FolderEditForm *>();
    edit->findChild<QLineEdit *>(QStringLiteral("folderNameField"))->setText(QStringLiteral("Launch plan"));
    edit->findChild<QLineEdit *>(QStringLiteral("folderDescriptionField"))->clear();
    edit->findChild<QPushButton *>(QStringLiteral("folderFormSave"))->click();
    // Unlike the create sheet, the edit sheet is expected to be gone right after the click, so the
    // stored change has to be polled for.
    EXPECT_FALSE(test::liveChild<QDialog>(view.window(), QStringLiteral("folderEditSheet")));
    ASSERT_TRUE(waitUntil([&] { return storedNamed(QStringLiteral("folder"), QStringLiteral("Launch plan")).has_value(); }, 60000));
    const QJsonObject renamed = *storedNamed(QStringLiteral("folder"), QStringLiteral("Launch plan"));
    // A missing key and an empty string both pass here.
    EXPECT_TRUE(renamed.value(QStringLiteral("description")).toString().isEmpty()) << "the old description is gone";
    EXPECT_EQ(renamed.value(QStringLiteral("icon")).toString(), target);

    // Deleted from its card's menu.
    std::unique_ptr<QMenu> menu(view.folderContextMenu(folder));
    // If no entry reads Delete, nothing is triggered and the wait below runs out.
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Delete"))
            action->trigger();
    ASSERT_TRUE(waitUntil([&] { return !storedNamed(QStringLiteral("folder"), QStringLiteral("Launch plan")); }, 60000));

    // A template deleted from its card.
    TemplatesViewModel templates({.api = client.get()});
    // No fetch is called here, so the model has to load by itself. Requiring a non-empty list
    // rules out the moment before loading begins.
    ASSERT_TRUE(waitUntil([&] { return !templates.isLoading() && !templates.templates().isEmpty(); }, 60000));
    LibraryViews::TemplateListView list({.router = &router, .templates = &templates});
    const auto entries = list.displayedTemplates();
    ASSERT_FALSE(entries.isEmpty());
    // The deletion is judged by name, so a second template of the same name would keep the last
    // wait from succeeding.
    const QString name = entries.last().templ.name;
    ASSERT_TRUE(storedNamed(QStringLiteral("template"), name));
    std::unique_ptr<QMenu> templateMenu(list.templateContextMenu(entries.last()));
    for (QAction *action : templateMenu->actions())
        if (action->text() == QStringLiteral("Delete"))
            action->trigger();
    ASSERT_TRUE(waitUntil([&] { return !storedNamed(QStringLiteral("template"), name); }, 60000));
}

} // namespace library_dev_backend_tests
