// Event descriptions: stripped HTML, detected links (none past the detector's reach), the toggle
// rule, the two-entry cache, collapsing on a new description, and renders; and an editor with
// formats and boxes rendered in light and dark.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/LinkifiedText.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/UIKit/Symbols.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::test;

using LinkifiedDescription = WindowTest;

TEST_F(LinkifiedDescription, PlainTextWithLinksAndATwoEntryCache)
{
    const QString plain = QStringLiteral("  Agenda: see https://example.com/doc  ");
    const AttributedString kept = LinkifiedText::linkedText(plain);
    EXPECT_EQ(kept.string(), plain); // neither "<" nor "&": as stored
    const qsizetype at = plain.indexOf(QStringLiteral("https"));
    EXPECT_EQ(kept.attributes(at).value(AttributedString::Key::link).toUrl(), QUrl(QStringLiteral("https://example.com/doc")));
    EXPECT_FALSE(kept.attributes(0).contains(AttributedString::Key::link));

    const QString marked = QStringLiteral("<p>Join&nbsp;<b>here</b></p>");
    const AttributedString html = LinkifiedText::linkedText(marked);
    EXPECT_EQ(html.string(), QStringLiteral("Join here"));
    const QString second = QStringLiteral("<p>Bring&nbsp;the <i>slides</i></p>");
    const AttributedString secondText = LinkifiedText::linkedText(second);
    EXPECT_EQ(secondText.string(), QStringLiteral("Bring the slides"));

    const QString far = QString(5001, u'x') + QStringLiteral(" https://late.example.com");
    const AttributedString late = LinkifiedText::linkedText(far);
    for (const AttributedString::Run &run : late.runs())
        EXPECT_FALSE(run.attributes.contains(AttributedString::Key::link));

    // A kept build is handed back as it was built (its text shared, not stripped again); only the
    // last two built are kept, so the oldest description is built anew.
    EXPECT_EQ(LinkifiedText::linkedText(second).string().constData(), secondText.string().constData())
            << "the second to last description built is kept";
    const AttributedString rebuilt = LinkifiedText::linkedText(marked);
    EXPECT_EQ(rebuilt.string(), html.string());
    EXPECT_NE(rebuilt.string().constData(), html.string().constData()) << "only the last two built are kept";

    struct Case
    {
        QString text;
        bool toggle;
    };
    const QList<Case> cases{{QString(700, u'a'), false},
                            {QString(701, u'a'), true},
                            {QString(11, u'\n'), false},
                            {QString(12, u'\n'), true},
                            // 700 emoji are 1400 UTF-16 units but 700 characters.
                            {QString(700, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")), false},
                            {QString(700, u'e').replace(u'e', QStringLiteral("e\u0301")), false}};
    for (const Case &c : cases)
        EXPECT_EQ(LinkifiedText::needsToggle(c.text), c.toggle) << c.text.size();
}

TEST_F(LinkifiedDescription, CollapsesOnANewDescriptionAndRenders)
{
    QString lines;
    for (int i = 1; i <= 20; ++i)
        lines += QStringLiteral("Line %1 of the agenda, details at https://example.com/%1 and file:///etc/hostname\n").arg(i);
    for (const bool dark : {false, true}) {
        setDark(dark);
        LinkifiedTextView view(lines);
        view.resize(520, 600);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        view.setPalette(palette);
        view.setAutoFillBackground(true);
        view.show();
        ASSERT_TRUE(view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->isVisible());
        EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->text(), QStringLiteral("Show more"));
        const int collapsed
                = view.findChild<NoteRenderer::NoteTextView *>(QStringLiteral("linkifiedTextBody"))->maximumHeight();
        renderWidget(view, dark ? QStringLiteral("description-collapsed-dark") : QStringLiteral("description-collapsed-light"));
        view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->click();
        EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->text(), QStringLiteral("Show less"));
        EXPECT_GT(view.findChild<NoteRenderer::NoteTextView *>(QStringLiteral("linkifiedTextBody"))->maximumHeight(),
                  collapsed);
        view.resize(520, 1400);
        renderWidget(view, dark ? QStringLiteral("description-expanded-dark") : QStringLiteral("description-expanded-light"));
        // Only the web links are anchors.
        int anchors = 0;
        for (QTextBlock block
             = view.findChild<NoteRenderer::NoteTextView *>(QStringLiteral("linkifiedTextBody"))->document()->begin();
             block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                anchors += it.fragment().charFormat().isAnchor() ? 1 : 0;
        EXPECT_EQ(anchors, 20);
        view.setRawNotes(QStringLiteral("Short"));
        EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->text(), QStringLiteral("Show more"))
                << "other notes open collapsed";
        EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("linkifiedTextToggle"))->isVisible());
    }
}

TEST_F(LinkifiedDescription, NoteEditorWithFormatsAndBoxesRenders)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        FormatShortcutTextView editor;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        fillNoteDocument(*editor.document(),
                         QStringLiteral("**Agenda** for *Friday*\n- [x] Book the room\n- [ ] Send the ~~draft~~ final notes\n"
                                        "1. Demo\n- Budget, see [the sheet](https://example.com/sheet)"),
                         font);
        editor.resize(420, 160);
        editor.show();
        const QImage image = renderWidget(editor, dark ? QStringLiteral("note-editor-dark") : QStringLiteral("note-editor-light"));
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(noteMarkdown(*editor.document()),
                  QStringLiteral("**Agenda** for *Friday*\n- [x] Book the room\n- [ ] Send the ~~draft~~ final notes\n"
                                 "1. Demo\n- Budget, see [the sheet](https://example.com/sheet)"));
    }
}
