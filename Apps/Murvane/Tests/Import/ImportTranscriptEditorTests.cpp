// The editable transcript: building from the importer's result, the edits, the look-ups, the
// Markdown text, and the review's row model changing one row per edit.
#include "Murvane/Import/ImportTranscriptEditor.h"

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace murvane;

namespace {

using Editor = ImportTranscriptEditorModel;

// A negative end, which is also the default, stands for one second after the start: segment(x,
// 5.4, text) ends at 6.4, which the row model's test reads back as 0:05 to 0:06. An end of zero or
// more is taken as it is given.
ImportedSegment segment(std::optional<QString> speaker, double start, QString text, double end = -1)
{
    return {.text = std::move(text), .startTime = start, .endTime = end < 0 ? start + 1 : end, .speakerId = std::move(speaker)};
}

// The speakers are listed b before a, so a test that finds a as Speaker S1 has seen the sorting
// and not the list's own order. The segments give a run of one speaker, a change of speaker, a
// segment without a speaker at index 3 and a start past one hour. Other tests count on these
// positions and on the five rows.
ImportResult weeklySync()
{
    ImportResult r;
    r.speakers = {QStringLiteral("b"), QStringLiteral("a")};
    r.segments = {segment(QStringLiteral("a"), 5.4, QStringLiteral("Hello everyone.")),
                  segment(QStringLiteral("a"), 9.0, QStringLiteral("Let's start.")),
                  segment(QStringLiteral("b"), 65.2, QStringLiteral("Thanks.")),
                  segment(std::nullopt, 70.0, QStringLiteral("(noise)")),
                  segment(QStringLiteral("b"), 3725.9, QStringLiteral("Bye."))};
    return r;
}

// The identifiers come in the order of the segments, so one comparison checks both which segments
// are left and where they stand.
QStringList ids(const Editor &e)
{
    QStringList out;
    for (const auto &s : e.segments())
        out.append(s.id);
    return out;
}

} // namespace

// A header is written where the speaker changes and carries the start of the block's first
// segment, so the second line of a joins the block at 0:05 and its own 0:09 is not shown. A blank
// line stands before a header except after the block without a speaker, where the next header
// follows directly. The text ends without a line break.
TEST(ImportTranscriptEditor, MarkdownOfTheWeeklySync)
{
    Editor editor(weeklySync(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(editor.markdown(), QStringLiteral("# Weekly sync\n"
                                                "\n"
                                                "**Speaker S1** (0:05)\n"
                                                "Hello everyone.\n"
                                                "Let's start.\n"
                                                "\n"
                                                "**Speaker S2** (1:05)\n"
                                                "Thanks.\n"
                                                "\n"
                                                "**Unknown** (1:10)\n"
                                                "(noise)\n"
                                                "**Speaker S2** (62:05)\n"
                                                "Bye."));
}

TEST(ImportTranscriptEditor, MarkdownEdgeCases)
{
    struct Case
    {
        const char *name;
        QString title;
        QList<ImportedSegment> segments;
        QString expected;
    };
    // The blank line under the title comes with the first segment, so an empty transcript stops
    // after one line break. In the last case ghost and ghost2 both read Unknown yet make two
    // blocks: a block ends where the identifier changes, not where the shown name does.
    const QList<Case> cases{
            {"empty title, no segments", QString(), {}, QStringLiteral("# \n")},
            {"unspeakered block opening the transcript has no header",
             QStringLiteral("T"),
             {segment(std::nullopt, 1, QStringLiteral("x")), segment(QStringLiteral("a"), 2, QStringLiteral("y"))},
             QStringLiteral("# T\n\nx\n**Speaker S1** (0:02)\ny")},
            {"an identifier nobody has is Unknown and opens its own block",
             QStringLiteral("T"),
             {segment(QStringLiteral("a"), 1, QStringLiteral("x")), segment(QStringLiteral("ghost"), 2, QStringLiteral("y")),
              segment(QStringLiteral("ghost2"), 3, QStringLiteral("z"))},
             QStringLiteral("# T\n\n**Speaker S1** (0:01)\nx\n\n**Unknown** (0:02)\ny\n\n**Unknown** (0:03)\nz")},
    };
    for (const Case &c : cases) {
        // Only a is a listed speaker in these cases, which is what leaves ghost and ghost2 without
        // a name.
        ImportResult r;
        r.speakers = {QStringLiteral("a")};
        r.segments = c.segments;
        EXPECT_EQ(Editor(r, c.title).markdown(), c.expected) << c.name;
    }
}

TEST(ImportTranscriptEditor, SpeakersAreSortedNumberedAndColouredFromThePalette)
{
    Editor two(weeklySync(), {});
    ASSERT_EQ(two.speakers().size(), 2);
    EXPECT_EQ(two.speakers()[0], (Editor::EditableSpeaker{QStringLiteral("a"), QStringLiteral("Speaker S1"), Color::Murvane::blue()}));
    EXPECT_EQ(two.speakers()[1], (Editor::EditableSpeaker{QStringLiteral("b"), QStringLiteral("Speaker S2"), Color::Murvane::green()}));

    ImportResult ten;
    for (int i = 1; i <= 10; ++i)
        ten.speakers.append(QStringLiteral("speaker_%1").arg(i));
    // The sorted order is speaker_1, speaker_10, speaker_2 and on to speaker_9, so index 8 is the
    // ninth speaker. It is blue like the first, and index 9 is green like the second: the colours
    // start over after eight.
    Editor many(ten, {});
    // Byte order: speaker_10 sorts before speaker_2.
    EXPECT_EQ(many.speakers()[1].id, QStringLiteral("speaker_10"));
    EXPECT_EQ(many.speakers()[8].color, Color::Murvane::blue());
    EXPECT_EQ(many.speakers()[9].color, Color::Murvane::green());
    EXPECT_EQ(many.speakers()[5].color, QColor(90, 200, 245));
    EXPECT_EQ(many.speakers()[6].color, QColor(102, 212, 207));
    EXPECT_EQ(Editor::unlistedSpeakerColor(), QColor(152, 152, 157));
}

// Identifier, name and colour of an added speaker come from the number of speakers already there,
// whatever those are called. With a, b and c present the count is 3, so the next is speaker_4,
// shown as Speaker S4 in the fourth colour, and the one after it is speaker_5.
TEST(ImportTranscriptEditor, AddedSpeakersFollowTheCount)
{
    Editor none(ImportResult{}, {});
    none.addSpeaker();
    ASSERT_EQ(none.speakers().size(), 1);
    EXPECT_EQ(none.speakers()[0], (Editor::EditableSpeaker{QStringLiteral("speaker_1"), QStringLiteral("Speaker S1"), Color::Murvane::blue()}));

    ImportResult three = weeklySync();
    three.speakers.append(QStringLiteral("c"));
    Editor editor(three, {});
    editor.addSpeaker();
    editor.addSpeaker();
    ASSERT_EQ(editor.speakers().size(), 5);
    EXPECT_EQ(editor.speakers()[3], (Editor::EditableSpeaker{QStringLiteral("speaker_4"), QStringLiteral("Speaker S4"), Color::Murvane::purple()}));
    EXPECT_EQ(editor.speakers()[4], (Editor::EditableSpeaker{QStringLiteral("speaker_5"), QStringLiteral("Speaker S5"), Color::Murvane::pink()}));
}

TEST(ImportTranscriptEditor, EditsOutOfRangeOrForUnknownSpeakersChangeNothing)
{
    Editor editor(weeklySync(), QStringLiteral("T"));
    const QString before = editor.markdown();
    QSignalSpy changed(&editor, &Editor::segmentChanged);
    QSignalSpy removed(&editor, &Editor::segmentRemoved);
    QSignalSpy speakers(&editor, &Editor::speakersChanged);
    // The two indices are the nearest ones outside the valid range: one below the first segment
    // and one past the last, which is 5 here.
    for (qsizetype i : {qsizetype(-1), editor.segments().size()}) {
        editor.reassignSegment(i, QStringLiteral("b"));
        editor.deleteSegment(i);
    }
    editor.renameSpeaker(QStringLiteral("zzz"), QStringLiteral("Nobody"));
    EXPECT_EQ(editor.markdown(), before);
    // Spy counts cannot be negative, so a sum of zero means that none of the three signals was
    // sent.
    EXPECT_EQ(changed.size() + removed.size() + speakers.size(), 0);

    // The model keeps a name exactly as given, with its outer and doubled spaces.
    editor.renameSpeaker(QStringLiteral("a"), QStringLiteral("  Ada  Lovelace "));
    EXPECT_EQ(editor.displayName(QStringLiteral("a")), QStringLiteral("  Ada  Lovelace "));
    // No name comes back for an unlisted identifier or for no speaker, so the caller chooses what
    // to show: the Markdown text writes Unknown, while the row model shows the unlisted identifier
    // itself.
    EXPECT_EQ(editor.displayName(QStringLiteral("zzz")), std::nullopt);
    EXPECT_EQ(editor.displayName(std::nullopt), std::nullopt);
    EXPECT_EQ(editor.speakerColor(QStringLiteral("zzz")), Editor::unlistedSpeakerColor());
    EXPECT_EQ(editor.speakerColor(std::nullopt), Editor::unlistedSpeakerColor());
}

// Identifiers are given once, by the position at the start, and are not renumbered: without index
// 1 the list holds seg_0 and seg_2. The two segments of a then touch and share the first one's
// header.
TEST(ImportTranscriptEditor, DeletionKeepsIdentifiersAndMergesBlocks)
{
    ImportResult r;
    r.speakers = {QStringLiteral("a"), QStringLiteral("b")};
    r.segments = {segment(QStringLiteral("a"), 1, QStringLiteral("one")), segment(QStringLiteral("b"), 2, QStringLiteral("two")),
                  segment(QStringLiteral("a"), 3, QStringLiteral("three"))};
    Editor editor(r, QStringLiteral("T"));
    editor.deleteSegment(1);
    EXPECT_EQ(ids(editor), (QStringList{QStringLiteral("seg_0"), QStringLiteral("seg_2")}));
    EXPECT_EQ(editor.markdown(), QStringLiteral("# T\n\n**Speaker S1** (0:01)\none\nthree"));
    EXPECT_EQ(editor.speakers().size(), 2);

    // A reassigned speaker stays listed with no segment left.
    editor.reassignSegment(0, QStringLiteral("b"));
    editor.reassignSegment(1, QStringLiteral("b"));
    EXPECT_EQ(editor.markdown(), QStringLiteral("# T\n\n**Speaker S2** (0:01)\none\nthree"));
    EXPECT_EQ(editor.speakers().size(), 2);
}

// Fractions are cut off, so 59.999 stays 0:59 and does not round up to 1:00. Not-a-number,
// infinity and 1e300 give 0:00; converting such a value to an integer is undefined in C++, so it
// has to be caught before the conversion.
TEST(ImportTranscriptEditor, TimesTruncateWithoutHours)
{
    const QList<std::pair<double, QString>> cases{{0, QStringLiteral("0:00")},       {5.4, QStringLiteral("0:05")},
                                                  {59.999, QStringLiteral("0:59")}, {65.2, QStringLiteral("1:05")},
                                                  {3725.9, QStringLiteral("62:05")}, {std::nan(""), QStringLiteral("0:00")},
                                                  {std::numeric_limits<double>::infinity(), QStringLiteral("0:00")},
                                                  {1e300, QStringLiteral("0:00")}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Editor::formatTime(seconds), text) << seconds;
}

TEST(ImportTranscriptEditor, TheRowModelChangesOneRowPerEdit)
{
    Editor editor(weeklySync(), QStringLiteral("T"));
    ImportReviewListModel rows(&editor);
    // The tester checks the model's signals and indices at each change and aborts the run when
    // they contradict each other, so an edit that sends the wrong begin or end call stops here.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);

    EXPECT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.index(0).data(ImportReviewListModel::TimeRangeRole).toString(), QStringLiteral("0:05 \u2013 0:06"));
    // A segment without a speaker has an empty name in the rows, not the word Unknown that the
    // Markdown text uses.
    EXPECT_EQ(rows.index(3).data(ImportReviewListModel::SpeakerNameRole).toString(), QString());

    editor.reassignSegment(3, QStringLiteral("a"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(rows.index(3).data(ImportReviewListModel::SpeakerNameRole).toString(), QStringLiteral("Speaker S1"));

    editor.deleteSegment(1);
    ASSERT_EQ(removed.size(), 1);
    // The arguments of rowsRemoved are the parent, the first row and the last row, so these two
    // say that row 1 alone went.
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 1);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.index(1).data(ImportReviewListModel::SegmentIdRole).toString(), QStringLiteral("seg_2"));

    editor.reassignSegment(0, QStringLiteral("ghost"));
    EXPECT_EQ(rows.index(0).data(ImportReviewListModel::SpeakerNameRole).toString(), QStringLiteral("ghost"));
    EXPECT_EQ(rows.index(0).data(ImportReviewListModel::SpeakerColorRole).value<QColor>(), Editor::unlistedSpeakerColor());
    // A model reset would make an attached view drop its selection and current row, so the edits
    // above have to reach it as single row changes.
    EXPECT_EQ(reset.size(), 0);
}
