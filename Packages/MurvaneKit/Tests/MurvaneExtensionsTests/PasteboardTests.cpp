// Copying to the clipboard with the source marker, snapshots and restore, and closure menu items,
// on the application's real clipboard.
#include "MurvaneExtensions/MenuItem.h"
#include "MurvaneExtensions/Pasteboard.h"

#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>

using namespace murvane;

namespace {

class PasteboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QGuiApplication::setDesktopFileName(QStringLiteral("ai.murvane.Murvane"));
        board.clearContents();
    }
    void TearDown() override { QGuiApplication::setDesktopFileName(QString()); }

    std::string text(const QString &type) const { return board.string(type).value_or("<none>").toStdString(); }

    Pasteboard board = Pasteboard::general();
};

TEST_F(PasteboardTest, CopyingTextReplacesTheContentAndMarksTheSource)
{
    board.setString("old", "text/x-old");
    copyToClipboard(QStringLiteral("Meeting notes"));
    EXPECT_EQ(text(PasteboardType::string()), "Meeting notes");
    EXPECT_EQ(text(PasteboardType::source()), "ai.murvane.Murvane");
    EXPECT_FALSE(board.types().contains("text/x-old"));

    QGuiApplication::setDesktopFileName(QString());
    copyToClipboard(QStringLiteral("plain"));
    EXPECT_EQ(text(PasteboardType::string()), "plain");
    EXPECT_FALSE(board.types().contains(PasteboardType::source()));
}

TEST_F(PasteboardTest, CopyingRichTextUrlsAndImages)
{
    QTextDocument document;
    document.setHtml("<b>Bold</b> words");
    copyToClipboard(document);
    EXPECT_EQ(text(PasteboardType::string()), "Bold words");
    EXPECT_NE(text(PasteboardType::html()).find("Bold"), std::string::npos);
    EXPECT_EQ(text(PasteboardType::source()), "ai.murvane.Murvane");

    copyToClipboard(QUrl("https://murvane.ai/r/a b"));
    EXPECT_EQ(text(PasteboardType::string()), "https://murvane.ai/r/a%20b");
    EXPECT_EQ(board.plainString()->toStdString(), "https://murvane.ai/r/a%20b");
    EXPECT_TRUE(board.fileURLs().isEmpty()); // a web address is not a file
    EXPECT_EQ(text(PasteboardType::source()), "ai.murvane.Murvane");

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    copyToClipboard(image);
    const QMimeData *content = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(content->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(content->imageData()).size(), QSize(4, 3));
    EXPECT_EQ(text(PasteboardType::source()), "ai.murvane.Murvane"); // marking kept the image
}

TEST_F(PasteboardTest, MarkersAreWrittenOnceAndNeverOnAnEmptyPasteboard)
{
    EXPECT_TRUE(board.addMarker(PasteboardType::transient()));
    EXPECT_TRUE(board.types().isEmpty());

    board.setString("x", PasteboardType::string());
    EXPECT_TRUE(board.addMarker(PasteboardType::transient()));
    EXPECT_TRUE(board.addMarker(PasteboardType::transient()));
    EXPECT_EQ(board.types().count(PasteboardType::transient()), 1);
    EXPECT_TRUE(PasteboardType::isIgnorable(board.types().last()));
    EXPECT_FALSE(PasteboardType::isIgnorable(PasteboardType::source()));
    EXPECT_EQ(PasteboardType::ignorableTypes().size(), 4);
}

TEST_F(PasteboardTest, SnapshotRestoresWithTheRestoredMarker)
{
    board.write([](Pasteboard &b) {
        b.setString("snapshot me", PasteboardType::string());
        b.setData("file:///tmp/a.txt\r\n", PasteboardType::url());
    });
    const auto snapshot = board.snapshotItems();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 1);

    copyToClipboard(QStringLiteral("something else"));
    EXPECT_TRUE(board.restore(*snapshot));
    EXPECT_EQ(text(PasteboardType::string()), "snapshot me");
    EXPECT_EQ(board.fileURLs(), QList<QUrl>{QUrl("file:///tmp/a.txt")});
    EXPECT_TRUE(board.types().contains(PasteboardType::restored()));
    EXPECT_EQ(text(PasteboardType::source()), "ai.murvane.Murvane");

    EXPECT_TRUE(board.restore({}));
    EXPECT_TRUE(board.types().isEmpty());
    const auto empty = board.snapshotItems();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(board.plainString(), std::nullopt);
}

TEST(PasteboardItem, HoldsDataStringsAndPropertyLists)
{
    auto item = PasteboardItem::fromString("grüß", "text/plain");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data("text/plain"), QByteArray("gr\xc3\xbc\xc3\x9f"));
    auto list = PasteboardItem::fromPropertyList(QVariantMap{{"a", 1}}, "application/json");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->data("application/json"), QByteArray(R"({"a":1})"));
    EXPECT_FALSE(PasteboardItem::fromPropertyList(QVariant(), "application/json"));
    EXPECT_FALSE(PasteboardItem::fromData("x", QString()));
}

TEST(NSMenuItem, HandlerRunsWithTheItemAndCanBeRemoved)
{
    QAction *clicked = nullptr;
    std::unique_ptr<QAction> item(NSMenuItem::make("Copy", [&](QAction *sender) { clicked = sender; }));
    EXPECT_EQ(item->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(bool(NSMenuItem::handler(item.get())));
    item->trigger();
    EXPECT_EQ(clicked, item.get());

    int replaced = 0;
    NSMenuItem::setHandler(item.get(), [&](QAction *) { ++replaced; });
    clicked = nullptr;
    item->trigger();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(clicked, nullptr);

    NSMenuItem::setHandler(item.get(), {});
    EXPECT_FALSE(bool(NSMenuItem::handler(item.get())));
    item->trigger();
    EXPECT_EQ(replaced, 1);

    std::unique_ptr<QAction> plain(NSMenuItem::make("Plain"));
    EXPECT_FALSE(bool(NSMenuItem::handler(plain.get())));
}

// A handler that replaces or removes itself (a toggling "Start"/"Stop" item) keeps running with its
// captures intact until it returns.
TEST(NSMenuItem, HandlerCanReplaceOrRemoveItselfWhileRunning)
{
    // Observers outside the closure, so reading them never touches a destroyed closure.
    static std::weak_ptr<int> captured;
    static int capturesAliveAfterChange;
    static int secondClicks;
    for (const bool removing : {false, true}) {
        capturesAliveAfterChange = 0;
        secondClicks = 0;
        std::unique_ptr<QAction> item(NSMenuItem::make("Start recording"));
        auto token = std::make_shared<int>(1);
        captured = token;
        NSMenuItem::setHandler(item.get(), [token = std::move(token), removing](QAction *sender) {
            if (removing)
                NSMenuItem::setHandler(sender, {});
            else
                NSMenuItem::setHandler(sender, [](QAction *) { ++secondClicks; });
            capturesAliveAfterChange += captured.expired() ? 0 : 1;
        });
        item->trigger();
        EXPECT_EQ(capturesAliveAfterChange, 1) << "removing " << removing;
        EXPECT_TRUE(captured.expired()) << "the replaced closure is released once it has returned";
        item->trigger();
        EXPECT_EQ(secondClicks, removing ? 0 : 1);
        EXPECT_EQ(bool(NSMenuItem::handler(item.get())), !removing);
    }
}

} // namespace
