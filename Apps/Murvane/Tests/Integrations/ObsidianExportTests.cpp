// Notes written into a vault in a temporary folder: names, collisions, the vault gone, failures.
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Integrations/ObsidianExport.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "IntegrationsTestSupport.h"
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Localization/Localization.h"
#include "MurvaneTestSupport/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using Integrations::obsidianFileName;

// No time zone is given, so Qt takes this as local time, and the file names below are expected to
// show that same day.
const QDateTime march5 = QDateTime(QDate(2025, 3, 5), QTime(12, 0));

TEST(ObsidianFileName, SafeSingleComponent)
{
    // One emoji is three code points, 4 + 3 + 4 bytes in UTF-8, joined into a single visible
    // character. Cutting between them would leave a different picture or a stray joiner.
    const QString emoji50 = QString::fromUtf8("👩‍💻").repeated(50); // 11 bytes each
    // The date and its space take 11 bytes and the extension 3. With 21 emoji that makes 231 + 14
    // = 245 bytes, while 22 would need 256. For the three-byte character, 78 give 234 + 14 = 248
    // and 79 would give 251, over the limit. The cut at 100 does not count UTF-16 units, as 21
    // emoji are 105 of those and are kept.
    struct Case
    {
        QString title;
        // Zero means no number. Any other is put between title and extension after the title has
        // been cut, so a long title cannot push it out: 100 letters, then " 3.md".
        int number;
        QString expected;
    } cases[] = {
            {QStringLiteral("Q3: plan/review"), 0, QStringLiteral("2025-03-05 Q3- plan-review.md")},
            {QString(), 0, QStringLiteral("2025-03-05 .md")},
            {QStringLiteral("x"), 2, QStringLiteral("2025-03-05 x 2.md")},
            {QStringLiteral("a").repeated(150), 0, QStringLiteral("2025-03-05 ") + QStringLiteral("a").repeated(100) + ".md"},
            {QStringLiteral("a").repeated(150), 3, QStringLiteral("2025-03-05 ") + QStringLiteral("a").repeated(100) + " 3.md"},
            {QString::fromUtf8("nul\0tab\tnl\n", 11), 0, QStringLiteral("2025-03-05 nul-tab-nl-.md")},
            {QStringLiteral("../../etc/passwd"), 0, QStringLiteral("2025-03-05 ..-..-etc-passwd.md")},
            // 50 emoji of 11 bytes: cut to whole emoji within 255 bytes with the date and extension.
            {emoji50, 0, QStringLiteral("2025-03-05 ") + QString::fromUtf8("👩‍💻").repeated(21) + ".md"},
            {emoji50, 12, QStringLiteral("2025-03-05 ") + QString::fromUtf8("👩‍💻").repeated(21) + " 12.md"},
            // 80 characters of 3 bytes: 254 bytes with the date and extension, too long for the
            // atomic save's temporary name; cut to 78.
            {QString(QChar(0x4F1A)).repeated(80), 0,
             QStringLiteral("2025-03-05 ") + QString(QChar(0x4F1A)).repeated(78) + ".md"},
    };
    for (const auto &c : cases) {
        const QString name = obsidianFileName(march5, c.title, c.number);
        EXPECT_EQ(name, c.expected) << c.title.toStdString();
        // Measured in UTF-8 bytes, not characters, with room left for the suffix that the atomic
        // save adds to its temporary file.
        EXPECT_LE(name.toUtf8().size(), Integrations::maximumFileNameBytes - Integrations::saveFileSuffixBytes);
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        // The date always comes first, so a title such as "../../etc/passwd" keeps its dots
        // without making a hidden file or a parent folder of the name.
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    }
}

// Each test gets its own temporary folder with an empty vault, whose path is stored in preferences
// held in memory. Tests prepare the vault, call exportNow and check files, toasts and settings
// straight away, because the export has finished when it returns.
class ObsidianExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vault = dir.filePath(QStringLiteral("Vault"));
        ASSERT_TRUE(QDir().mkpath(vault));
        Integrations::obsidianVaultPath(&prefs).setValue(vault);
    }
    // The vault is looked up through prefs and not through the vault member, so a test that moves
    // the vault has to change both.
    void exportNow(const MurvaneModelsUI::Recording &recording)
    {
        Recordings::exportToObsidian(recording, toasts, [this] { ++settingsOpened; }, &prefs);
    }
    // Plain files only, sorted by name. A missing Meetings folder gives an empty list, as does an
    // empty one.
    QStringList notes() const { return QDir(vault + QStringLiteral("/Meetings")).entryList(QDir::Files, QDir::Name); }
    // Gives empty bytes when the file cannot be opened, the same result as for an empty file.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString vault;
    MemoryPreferencesStore prefs;
    RecordingToastPresenter toasts;
    int settingsOpened = 0;
};

TEST_F(ObsidianExportTest, WritesTheDocumentAndNeverReplacesAFile)
{
    auto recording = makeRecording(QStringLiteral("Stand-up"), 600, {paragraph("Notes")});
    recording->setDate(march5);
    ASSERT_TRUE(QDir(vault).mkpath(QStringLiteral("Meetings")));
    const QString own = vault + QStringLiteral("/Meetings/2025-03-05 Stand-up.md");
    {
        // The inner scope closes the file, so its text is on disk before the export looks at the
        // folder.
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own note");
    }
    // The plain name is taken by the user's file, so the first export becomes "Stand-up 1" and the
    // second, finding that taken as well, "Stand-up 2".
    exportNow(*recording);
    exportNow(*recording);
    // The numbered names come first because a space sorts before a full stop.
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("2025-03-05 Stand-up 1.md"), QStringLiteral("2025-03-05 Stand-up 2.md"),
                                    QStringLiteral("2025-03-05 Stand-up.md")}));
    EXPECT_EQ(read(own), QByteArray("the user's own note"));
    const QByteArray written = read(vault + QStringLiteral("/Meetings/2025-03-05 Stand-up 1.md"));
    EXPECT_EQ(written, MurvaneModelsUI::markdownDocument(*recording, true, true, true).toUtf8());
    ASSERT_EQ(toasts.toasts.size(), 2);
    EXPECT_EQ(toasts.toasts[1].style, Recordings::ToastStyle::success);
    EXPECT_EQ(toasts.toasts[1].title, localized(QStringLiteral("toast.obsidian.exported")));
    EXPECT_EQ(settingsOpened, 0);
}

// The notes the user added to the recording go into the vault's file with the meeting's notes,
// each as a note callout in the order they were written, between the summary and the key topics.
TEST_F(ObsidianExportTest, TheUsersOwnNotesAreInTheFile)
{
    // The notes and transcript given here also create the analysis that setNotes below needs. The
    // utterance starts at 4 seconds and is spoken by "s1", which is why the file shows "**Ann**
    // (0:04)".
    auto recording = makeRecording(QStringLiteral("Bakery order"), 600,
                                   {paragraph("We agreed on the spring menu."), topic("Menu")},
                                   {utterance(QStringLiteral("s1"), 4, "Shall we call the bakery?")});
    recording->setDate(march5);
    recording->analysis()->setNotes({note("Call the bakery back on Friday"), note("Rye, not spelt\nTwo dozen")});
    exportNow(*recording);
    ASSERT_EQ(notes(), QStringList{QStringLiteral("2025-03-05 Bakery order.md")});
    const QString written = QString::fromUtf8(read(vault + QStringLiteral("/Meetings/2025-03-05 Bakery order.md")));
    // The second note has two lines, and each needs its own "> " to stay inside the callout. The
    // topic appears twice, as a heading in the summary and as a [[Menu]] link in the list of key
    // topics.
    const QString expected = QStringLiteral("We agreed on the spring menu.\n\n### Menu\n\n"
                                            "> [!NOTE]\n> Call the bakery back on Friday\n\n"
                                            "> [!NOTE]\n> Rye, not spelt\n> Two dozen\n\n"
                                            "## Key Topics\n\n- [[Menu]]\n\n"
                                            "## Transcript\n\n**Ann** (0:04): Shall we call the bakery?\n\n");
    EXPECT_TRUE(written.contains(expected)) << "the vault's file:\n" << written.toStdString();
    // With the AI notes not in yet, the user's notes are there all the same.
    auto early = makeRecording(QStringLiteral("Early"), 60, {}, {utterance(QStringLiteral("s1"), 1, "hello")});
    early->setDate(march5);
    early->analysis()->setNotes({note("Bring the samples")});
    exportNow(*early);
    // The match starts at the rule that ends the part above, so it also proves that no empty
    // summary comes before the callout and no key topics heading after it.
    EXPECT_TRUE(QString::fromUtf8(read(vault + QStringLiteral("/Meetings/2025-03-05 Early.md")))
                        .contains(QStringLiteral("---\n\n> [!NOTE]\n> Bring the samples\n\n## Transcript")));
}

TEST_F(ObsidianExportTest, ADanglingLinkIsNotFollowed)
{
    auto recording = makeRecording(QStringLiteral("Link"), 60);
    recording->setDate(march5);
    ASSERT_TRUE(QDir(vault).mkpath(QStringLiteral("Meetings")));
    const QString target = dir.filePath(QStringLiteral("outside.md"));
    // The link points at a file that does not exist, and QFile::exists follows links, so it
    // reports such a name as free. Writing through it would create outside.md beyond the vault;
    // the name has to count as taken, which gives "Link 1".
    ASSERT_TRUE(QFile::link(target, vault + QStringLiteral("/Meetings/2025-03-05 Link.md")));
    exportNow(*recording);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(vault + QStringLiteral("/Meetings/2025-03-05 Link 1.md")));
}

TEST_F(ObsidianExportTest, NoVaultOpensTheSettings)
{
    // An unset path is treated as a first use: the settings open and no failure toast appears, in
    // contrast to a vault that was chosen and has gone.
    Integrations::obsidianVaultPath(&prefs).setValue(std::nullopt);
    exportNow(*makeRecording(QStringLiteral("T")));
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(toasts.toasts.isEmpty());
}

TEST_F(ObsidianExportTest, AVaultThatIsGoneIsNotRecreated)
{
    // The preference still names the folder. Creating the whole Meetings path without first
    // checking the vault would bring the folder back, which the first check below rules out.
    ASSERT_TRUE(QDir(vault).removeRecursively());
    exportNow(*makeRecording(QStringLiteral("T")));
    EXPECT_FALSE(QFileInfo::exists(vault));
    EXPECT_EQ(settingsOpened, 1);
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.obsidian.bookmark_stale")));
    // The path stays, so a drive that is mounted again works without choosing the vault anew.
    EXPECT_EQ(Integrations::obsidianVaultPath(&prefs).value(), vault);
}

TEST_F(ObsidianExportTest, AFolderThatCannotBeMadeIsReported)
{
    // An ordinary file takes the name of the folder, so the vault itself is fine but Meetings
    // cannot be created inside it.
    QFile blocker(vault + QStringLiteral("/Meetings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    exportNow(*makeRecording(QStringLiteral("T")));
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.obsidian.export_failed")));
    EXPECT_EQ(read(vault + QStringLiteral("/Meetings")), QByteArray());
}

// A vault on a disk that fills up while the note is written: the failure says the disk is full, and
// neither the note nor a cut copy of it is left in the vault.
TEST_F(ObsidianExportTest, AFullDiskSaysSoAndLeavesNoCutNote)
{
    TinyDisk disk(dir.filePath(QStringLiteral("small")), 16);
    // Where such a disk cannot be set up the test is skipped, so a skip here says nothing about
    // the export.
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    // The member and the preference move together: exportNow reads the preference, while the check
    // of the folder at the end uses the member.
    vault = disk.path();
    Integrations::obsidianVaultPath(&prefs).setValue(vault);
    QList<Block> blocks;
    // Each paragraph is at least 62 bytes, so 400 of them come to 24,800 bytes or more, well above
    // the 16,384 compared with below.
    for (int i = 0; i < 400; ++i)
        blocks.append(
                paragraph(QStringLiteral("A long paragraph of the meeting's notes, number %1, said again.").arg(i)));
    auto recording = makeRecording(QStringLiteral("Planning"), 600, blocks);
    // Guards the setup: if the document became small enough to fit, the export could succeed and
    // the test would no longer exercise a full disk.
    ASSERT_GT(MurvaneModelsUI::markdownDocument(*recording, true, true, true).toUtf8().size(), 16 * 1024);
    exportNow(*recording);
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts.toasts[0].title, localized(QStringLiteral("toast.obsidian.export_failed")));
    EXPECT_EQ(toasts.toasts[0].message, QStringLiteral("The disk is full."));
    // Hidden and system entries are listed too, unlike in notes(), so a leftover temporary file
    // from the interrupted save would also be caught.
    EXPECT_EQ(QDir(vault + QStringLiteral("/Meetings")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList());
}

} // namespace
} // namespace murvane::test::integrations
