// Contact support: each choice does its one thing; the support page never carries tokens.
#include "Murvane/Support/ContactSupport.h"

#include "MurvaneTestSupport/Printers.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

TEST(ContactSupport, EachChoiceDoesItsOneThing)
{
    QWidget window;
    window.show();
    // Both tallies run on through the whole loop and are not reset between choices.
    int emails = 0;
    QList<QUrl> opened;
    ContactSupportChoice choice({.onEmail = [&] { ++emails; },
                                 .openURL =
                                         [&](const QUrl &url) {
                                             opened << url;
                                             // Tells the caller that the page was opened, though
                                             // nothing leaves the test.
                                             return true;
                                         }});
    struct Case
    {
        const char *button;
        int emails;
        qsizetype opened;
    };
    // The expected numbers are running totals, so the order matters: cancel leaves 0 and 0, email
    // makes it 1 and 0, and web adds one page while the email count stays at 1.
    for (const Case &c : {Case{"supportCancel", 0, 0}, Case{"supportEmail", 1, 0}, Case{"supportWeb", 1, 1}}) {
        SCOPED_TRACE(c.button);
        choice.present(&window);
        ASSERT_TRUE(choice.isPresented());
        // The box is looked up beneath the window passed to present(). No events are processed
        // after the click, so the choice must already be over when click() returns.
        window.findChild<QMessageBox *>(QStringLiteral("contactSupportChoice"))->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        EXPECT_FALSE(choice.isPresented());
        EXPECT_EQ(emails, c.emails);
        EXPECT_EQ(opened.size(), c.opened);
    }
    const QUrlQuery query(opened.first());
    EXPECT_TRUE(opened.first().path().endsWith(QStringLiteral("support")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("access_token")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("refresh_token")));
    // Finding this item also shows that the query is not empty, which gives the two absences above
    // their meaning.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("flavor")));
}

} // namespace
} // namespace murvane::test
