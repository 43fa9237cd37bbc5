// A plain text that grows (an answer streaming in) is appended to what the view shows; the view
// then shows, measures and sizes exactly as one built from the whole text at once.
#include "UiTestFixture.h"

#include "MurvaneUI/Views/AttributedTextView.h"

#include <QApplication>
#include <QImage>

using namespace murvane;
using namespace murvane::test;

namespace {

QImage pixels(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

class AttributedTextViewTest : public UiTest
{
protected:
    AttributedTextViewTest()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        style.font = font;
        style.color = QColor(0x22, 0x22, 0x22);
        style.lineHeight = 1.3;
        for (AttributedTextView *view : {&streamed, &whole}) {
            view->resize(320, 40);
            view->show();
        }
    }

    // Both views shown at the same width: the same text, widths, heights and pixels.
    void expectSameAsWhole(const QString &text)
    {
        whole.setPlain(text, style);
        QCoreApplication::processEvents();
        ASSERT_EQ(streamed.toPlainText(), whole.toPlainText());
        EXPECT_EQ(streamed.sizeHint(), whole.sizeHint());
        EXPECT_EQ(streamed.height(), whole.height());
        for (const int width : {120, 320, 900})
            EXPECT_EQ(streamed.heightForWidth(width), whole.heightForWidth(width)) << width;
        EXPECT_EQ(pixels(streamed), pixels(whole));
    }

    AttributedTextView::Style style;
    AttributedTextView streamed;
    AttributedTextView whole;
};

} // namespace

TEST_F(AttributedTextViewTest, AGrowingTextShowsAsTheWholeTextWould)
{
    // Pieces that cut words, start and end paragraphs, and make an earlier or a later line the widest.
    const QStringList pieces{QStringLiteral("The team"), QStringLiteral(" agreed to ship on Fri"), QStringLiteral("day.\n"),
                             QStringLiteral("\n- first item that runs long enough to wrap at the narrow width"),
                             QStringLiteral("\n- a"), QStringLiteral("\n\n"), QStringLiteral("Then"),
                             QStringLiteral(" a closing line that is by far the longest of the whole answer, longer than any line before it"),
                             QStringLiteral("\u2029and one more paragraph.")};
    QString text;
    for (const QString &piece : pieces) {
        text += piece;
        streamed.setPlain(text, style);
        QCoreApplication::processEvents();
        SCOPED_TRACE(text.toStdString());
        expectSameAsWhole(text);
    }
}

TEST_F(AttributedTextViewTest, ATextThatDoesNotContinueTheShownOneIsBuiltAnew)
{
    const struct
    {
        const char *name;
        QString next;
        bool otherColor;
    } cases[] = {
            {"shorter", QStringLiteral("The team"), false},
            {"different start", QStringLiteral("A new answer\nwith two lines"), false},
            {"same text in another colour", QStringLiteral("The team agreed.\nShip it."), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        streamed.setPlain(QStringLiteral("The team agreed.\nShip it."), style);
        AttributedTextView::Style next = style;
        if (c.otherColor)
            next.color = QColor(0xcc, 0x00, 0x00);
        streamed.setPlain(c.next, next);
        whole.setPlain(c.next, next);
        QCoreApplication::processEvents();
        EXPECT_EQ(streamed.toPlainText(), c.next);
        EXPECT_EQ(pixels(streamed), pixels(whole));
    }
    // Attributed text in between: a longer plain text is built anew, not added to the runs.
    streamed.setPlain(QStringLiteral("**bold**"), style);
    streamed.setAttributed(AttributedString(QStringLiteral("bold")), style);
    streamed.setPlain(QStringLiteral("**bold** and more"), style);
    EXPECT_EQ(streamed.toPlainText(), QStringLiteral("**bold** and more"));
}
