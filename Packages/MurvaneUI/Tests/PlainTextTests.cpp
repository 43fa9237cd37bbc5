// The toolkit's plain-text default: a label left at Qt's guessed format and a widget's tooltip
// show outside text as written, rendered offscreen; a view that asks for rich text still gets it.
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/OutsideMarkup.h"

#include "MurvaneUI/Extensions/PlainText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

namespace murvane::test {
namespace plaintexttests {

// Renders labels and tooltips that carry outside text and compares them with what the same text
// gives when it is plain. The fixture builds one markup string around a picture in a temporary
// folder, and seeing that picture in a rendering is the sign that markup was interpreted. Labels
// are judged by their pixels against a reference label, the tooltip by reading its escaped text
// back, and the last test calls the escaping function by itself.
class PlainTextTest : public ViewsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        markup = localPictureMarkup(folder.path());
    }

    void TearDown() override { QToolTip::hideText(); }

    static QImage renderLabel(QLabel &label, const QString &name)
    {
        label.setFont(testFont(13));
        label.adjustSize();
        return render(label, name);
    }

    // Has to outlive every use of the markup, since QTemporaryDir removes the folder when the
    // fixture is destroyed.
    QTemporaryDir folder;
    QString markup;
};

TEST_F(PlainTextTest, ALabelShowsOutsideMarkupAsWrittenUnlessItAsksForRichText)
{
    for (const QString &text : {QStringLiteral("<b>x</b>"), markup, QStringLiteral("&lt;tag&gt; &amp;"),
                                QStringLiteral("<a href=\"file:///etc/passwd\">link</a>")}) {
        QLabel guessed(text);
        QLabel plain(text);
        plain.setTextFormat(Qt::PlainText);
        const QImage shown = renderLabel(guessed, QStringLiteral("plaintext-label"));
        EXPECT_EQ(guessed.textFormat(), Qt::PlainText) << text.toStdString();
        EXPECT_EQ(shown, renderLabel(plain, QStringLiteral("plaintext-reference"))) << text.toStdString();
        EXPECT_FALSE(showsLocalPicture(shown)) << text.toStdString();
    }
    // The counter-check: if the picture could not be loaded or recognised at all, the expectations
    // above would pass for the wrong reason.
    QLabel rich(markup);
    rich.setTextFormat(Qt::RichText);
    EXPECT_TRUE(showsLocalPicture(renderLabel(rich, QStringLiteral("plaintext-rich-asked"))));
}

TEST_F(PlainTextTest, AWidgetsTooltipShowsOutsideMarkupAsWritten)
{
    QWidget window;
    window.resize(120, 40);
    window.show();
    const QString title = markup + QStringLiteral("\n<b>second</b> line");
    window.setToolTip(title);
    askForToolTip(window);
    QLabel *tip = shownToolTipLabel();
    ASSERT_NE(tip, nullptr);
    // The tip holds the escaped form, so it equals the title only after being read the way Qt's
    // guess reads it.
    EXPECT_EQ(readAsGuessed(tip->text()), title);
    EXPECT_FALSE(showsLocalPicture(render(*tip, QStringLiteral("plaintext-tooltip"))));

    // A tooltip that does not look like markup reaches Qt as it is.
    window.setToolTip(QStringLiteral("Fish & chips"));
    askForToolTip(window);
    ASSERT_NE(shownToolTipLabel(), nullptr);
    EXPECT_EQ(shownToolTipLabel()->text(), QStringLiteral("Fish & chips"));
}

TEST(PlainTextForGuessedFormat, EscapesOnlyWhatQtWouldReadAsMarkup)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    // Qt's guess also takes "&lt;" for markup, so the last text needs escaping without having a
    // tag. Its escaped form "&amp;lt;" no longer triggers the guess and would show literally,
    // hence the <qt> wrapper. The third text gets none, because its own "&lt;" already does.
    for (const Case &c : {Case{QStringLiteral("Standup"), QStringLiteral("Standup")},
                          Case{QStringLiteral("R&D sync"), QStringLiteral("R&D sync")},
                          Case{QStringLiteral("<b>x</b>\nline"), QStringLiteral("&lt;b&gt;x&lt;/b&gt;<br>line")},
                          Case{QStringLiteral("a &lt;b&gt;"), QStringLiteral("<qt>a &amp;lt;b&amp;gt;</qt>")}}) {
        EXPECT_EQ(PlainText::forGuessedFormat(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(readAsGuessed(c.expected), c.text) << c.text.toStdString();
    }
}

} // namespace plaintexttests
} // namespace murvane::test
