// The folder picker sheet: its height limit, the folders it offers, what a pick and the close button
// do, and how it looks in light and dark (rendered under the build folder, "rendered/").
#include "../Support/WindowTestFixture.h"

#include "Murvane/Recordings/FolderGridView.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

class PickerFolders final : public FoldersViewModel
{
public:
    QList<Authorized::Folder> folders() const override { return list; }
    void fetchFolders(bool forceRefresh, std::function<void()> completion) override
    {
        fetches.append(forceRefresh);
        if (completion)
            completion();
    }

    QList<Authorized::Folder> list;
    QList<bool> fetches;
};

Authorized::Folder pickerFolder(const QString &id, const QString &name, std::optional<QString> icon = {},
                                std::optional<qint64> count = {})
{
    Authorized::Folder folder;
    folder.id = id;
    folder.name = name;
    folder.icon = std::move(icon);
    folder.recordingCount = count;
    return folder;
}

QStringList pickerCardIds(const Recordings::FolderCardView &view)
{
    QStringList ids;
    for (const Recordings::FolderCard *card : view.cards())
        ids.append(card->folder().id);
    return ids;
}

} // namespace

TEST(FolderGridHeight, FollowsTheVisibleScreenHeight)
{
    const QList<std::pair<std::optional<int>, int>> cases{{400, 360}, {1000, 680}, {700, 540},
                                                          {520, 360}, {840, 680},  {std::nullopt, 560}};
    for (const auto &[visible, height] : cases) {
        SCOPED_TRACE(visible.value_or(-1));
        EXPECT_EQ(Recordings::FolderGridView::maximumHeightFor(visible), height);
    }
}

class FolderGridViewTest : public WindowTest
{
protected:
    FolderGridViewTest()
    {
        folders.list = {pickerFolder(QStringLiteral("f1"), QStringLiteral("Customers"), QStringLiteral("🤝"), 12),
                        pickerFolder(QStringLiteral("f2"), QStringLiteral("Hiring & <b>Interviews</b>"), {}, 1),
                        pickerFolder(QStringLiteral("f3"), QStringLiteral("Weekly team sync notes from the whole year"),
                                     QStringLiteral("📅"), 52),
                        pickerFolder(QStringLiteral("f4"), QStringLiteral("Archive"))};
    }

    PickerFolders folders;
};

TEST_F(FolderGridViewTest, OffersEveryFolderButTheExcludedOnesAndFetchesOnShow)
{
    QStringList picked;
    Recordings::FolderGridView grid(&folders, [&](const QString &id) { picked.append(id); }, {QStringLiteral("f2")});
    EXPECT_GE(grid.minimumWidth(), 520);
    EXPECT_EQ(pickerCardIds(*grid.cardView()),
              (QStringList{QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f4")}));
    EXPECT_TRUE(folders.fetches.isEmpty());
    grid.show();
    EXPECT_EQ(folders.fetches, QList<bool>{false}) << "one fetch, not forced";

    // A changed list is shown again, still without the excluded folder.
    folders.list.append(pickerFolder(QStringLiteral("f5"), QStringLiteral("New")));
    Q_EMIT folders.foldersChanged();
    EXPECT_EQ(pickerCardIds(*grid.cardView()),
              (QStringList{QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f4"), QStringLiteral("f5")}));
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(FolderGridViewTest, APickReportsTheIdOnceAndTheCloseButtonOnlyAsksToClose)
{
    QStringList picked;
    Recordings::FolderGridView grid(&folders, [&](const QString &id) { picked.append(id); }, {});
    grid.resize(560, 420);
    grid.show();
    QSignalSpy dismissed(&grid, &Recordings::FolderGridView::dismissRequested);
    const QList<Recordings::FolderCard *> cards = grid.cardView()->cards();
    ASSERT_EQ(cards.size(), 4);
    QTest::mouseClick(cards.at(2), Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{QStringLiteral("f3")});
    EXPECT_TRUE(grid.isVisible()) << "the owner decides when the sheet closes";
    EXPECT_EQ(dismissed.count(), 0);

    QAbstractButton *close = grid.closeButton();
    EXPECT_EQ(close->size(), QSize(28, 28));
    EXPECT_EQ(close->geometry().top(), 20);
    EXPECT_EQ(grid.width() - close->geometry().right() - 1, 20);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(picked, QStringList{QStringLiteral("f3")});
}

TEST_F(FolderGridViewTest, RendersInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        Recordings::FolderGridView grid(&folders, [](const QString &) {}, {});
        grid.resize(560, 360);
        grid.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(
                grid, dark ? QStringLiteral("folder-picker-dark") : QStringLiteral("folder-picker-light"));
        // The rounded corner stays clear; below the cards the sheet shows its own card in the
        // palette's background colour.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));
        const QColor background = image.pixelColor(grid.width() / 2, grid.height() - 6);
        EXPECT_EQ(background, PaletteResolver::resolve(ColorToken::bg, dark));
        // Card text stands out from the card.
        EXPECT_GT(contrastRatio(PaletteResolver::resolve(ColorToken::text, dark),
                                PaletteResolver::resolve(ColorToken::surface, dark)),
                  4.5);
    }
}
