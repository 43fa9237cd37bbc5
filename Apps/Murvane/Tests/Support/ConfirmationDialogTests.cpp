// The delete-account confirmation: only the exact word enables deletion; rendered for a person.
#include "Murvane/Support/ConfirmationDialog.h"
#include "WindowTestFixture.h"

#include "MurvaneTestSupport/Printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

struct DeleteDialogProbe
{
    int deletes = 0;
    int dismissals = 0;
    ConfirmationDialog::Options options()
    {
        return {.deleteUser = [this] { ++deletes; }, .dismiss = [this] { ++dismissals; }};
    }
};

// Types the text into the dialog's field as a person would, in place of what it held.
void typeInto(ConfirmationDialog &dialog, const QString &text)
{
    dialog.field()->selectAll();
    QTest::keyClick(dialog.field(), Qt::Key_Backspace);
    QTest::keyClicks(dialog.field(), text);
}

// Drawn in the light look whatever an earlier test left the application's palette in.
class DeleteAccountDialog : public WindowTest
{
protected:
    DeleteAccountDialog() { setDark(false); }
};

TEST_F(DeleteAccountDialog, OnlyTheExactWordEnablesDeletion)
{
    DeleteDialogProbe probe;
    ConfirmationDialog dialog(probe.options());
    const QString word = ConfirmationDialog::confirmationWord();
    struct Case
    {
        QString typed;
        bool enabled;
    };
    for (const Case &c : {Case{QString(), false}, Case{word.toLower(), false}, Case{QLatin1Char(' ') + word, false},
                          Case{word + QLatin1Char(' '), false}, Case{word + QLatin1Char('X'), false}, Case{word, true}}) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(dialog, c.typed);
        EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.matches(), c.enabled);
    }
}

TEST_F(DeleteAccountDialog, ConfirmDeletesOnceCancelNever)
{
    DeleteDialogProbe probe;
    {
        ConfirmationDialog dialog(probe.options());
        typeInto(dialog, QStringLiteral("delete"));
        dialog.confirm();
        EXPECT_EQ(probe.deletes, 0);
        dialog.cancel();
        EXPECT_EQ(probe.dismissals, 0); // dismissed on a later turn, never inside the click
        QCoreApplication::processEvents();
        EXPECT_EQ(probe.dismissals, 2);
        typeInto(dialog, ConfirmationDialog::confirmationWord());
        dialog.findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->click();
        EXPECT_EQ(probe.deletes, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(probe.dismissals, 3);
        // The typed text stays with the presenter.
        EXPECT_EQ(dialog.field()->text(), ConfirmationDialog::confirmationWord());
    }
}

TEST_F(DeleteAccountDialog, RendersTypedAndNotTyped)
{
    const QString folder = QDir::current().filePath(QStringLiteral("rendered/Support"));
    QDir().mkpath(folder);
    DeleteDialogProbe probe;
    ConfirmationDialog dialog(probe.options());
    dialog.resize(400, dialog.sizeHint().height());
    dialog.show();
    for (bool typed : {false, true}) {
        typeInto(dialog, typed ? ConfirmationDialog::confirmationWord() : QString());
        for (double scale : {1.0, 2.0}) {
            QPixmap pixmap(dialog.size() * scale);
            pixmap.setDevicePixelRatio(scale);
            dialog.render(&pixmap);
            ASSERT_TRUE(pixmap.save(QStringLiteral("%1/delete-account-%2@%3x.png")
                                            .arg(folder, typed ? "typed" : "empty")
                                            .arg(int(scale))));
            // The delete button: full red when typed, a pale red when not.
            const QRect button = dialog.findChild<QPushButton *>(QStringLiteral("deleteAccountButton"))->geometry();
            const QColor centre = pixmap.toImage().pixelColor(int((button.left() + 6) * scale), int(button.center().y() * scale));
            EXPECT_GT(centre.red(), 200);
            EXPECT_EQ(centre.green() < 120, typed) << centre.name().toStdString();
        }
    }
}

} // namespace
} // namespace murvane::test
