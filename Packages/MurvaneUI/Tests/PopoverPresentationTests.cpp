// The in-window popover presentation with a real popover offscreen: the cover, inert text fields,
// focus and selection given back, and a replaced presentation's late end leaving the new one alone.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Popovers/PopoverViewPresentation.h"
#include "MurvaneUI/Views/ViewController.h"
#include "MurvaneUI/Views/SmallViews.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace murvane {
namespace {

// Runs the presentation controller over a window with an editable line field and a read-only text
// view, and checks what each holds before, during and after a popover. Presenting lays a cover
// over the window and makes both fields inert; dismissal gives them back, part of it at once and
// the rest on a later turn. The tests therefore call turn() between ending a popover and looking
// at the final state.
class PopoverPresentationTest : public test::ViewsTest
{
protected:
    PopoverPresentationTest()
    {
        window.setGeometry(100, 100, 400, 300);
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(QStringLiteral("Weekly sync"));
        text = new QTextEdit();
        text->setReadOnly(true);
        // Comes after setReadOnly, which replaces the interaction flags itself. The value differs
        // from an editable view's, so a restore to mere defaults would be noticed.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(field);
        layout->addWidget(text);
        window.show();
        window.activateWindow();
        field->setFocus();
        field->setSelection(2, 4);
    }
    // Events and scheduled work can each queue more of the other, so both are run several times.
    // Advancing by zero runs what is due without letting time pass.
    void turn()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            scheduler.advance(0);
        }
    }
    static std::shared_ptr<ViewController> content()
    {
        auto controller = std::make_shared<ViewController>();
        controller->view()->setFixedSize(200, 120);
        return controller;
    }
    // The popover is already shown when the tests hand it to present(); the first test covers the
    // other order, present() before show().
    std::shared_ptr<Popover> shownPopover()
    {
        auto popover = Popover::create();
        popover->setAnimates(false);
        popover->setContentViewController(content());
        popover->setBehavior(Popover::Behavior::applicationDefined);
        popover->show(field->rect(), field, Popover::Edge::maxY);
        return popover;
    }

    QWidget window;
    QLineEdit *field;
    QTextEdit *text;
};

TEST_F(PopoverPresentationTest, APopoverClosedByItselfGivesBackFocusSelectionAndFields)
{
    PopoverViewPresentationController controller(&window);
    // With nothing presented there is nothing to dismiss, and the call says so.
    EXPECT_FALSE(controller.dismissPopover(true));
    auto popover = Popover::create();
    popover->setAnimates(false);
    popover->setContentViewController(content());
    controller.present(popover);
    popover->show(field->rect(), field, Popover::Edge::maxY);
    ASSERT_TRUE(controller.popoverContainer());
    EXPECT_EQ(controller.popoverContainer()->geometry(), window.rect());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
    // The popover is closed directly and not through the controller, which has to notice the end
    // by itself.
    popover->performClose();
    EXPECT_TRUE(controller.popoverContainer()); // the end comes on the next turn
    turn();
    EXPECT_FALSE(controller.popoverContainer());
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(text->textInteractionFlags(), Qt::TextSelectableByMouse);
    // An offscreen window may never become active, and then hasFocus() stays false; the window's
    // own focusWidget() still names the field.
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field || window.focusWidget() == field);
}

TEST_F(PopoverPresentationTest, AClickOnTheCoverGivesTheFieldsBackAtOnceAndTheRestWhenThePopoverHasClosed)
{
    PopoverViewPresentationController controller(&window);
    auto popover = shownPopover();
    controller.present(popover);
    QTest::mouseClick(static_cast<QWidget *>(controller.popoverContainer()->blockingView()), Qt::LeftButton, {}, QPoint(10, 10));
    // Only the fields come back within the click itself; the popover and its cover remain until
    // the turn below.
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(controller.popoverContainer());
    turn();
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(controller.popoverContainer());
    EXPECT_EQ(window.focusWidget(), field);
}

TEST_F(PopoverPresentationTest, ChangedTextPutsTheCaretAtItsEnd)
{
    PopoverViewPresentationController controller(&window);
    auto popover = shownPopover();
    controller.present(popover);
    // Changed from code, which a read-only field allows. The old selection, four characters from
    // position 2, was "ekly" and would now cover "name", so the caret is expected at the end,
    // position 15, with nothing selected.
    field->setText(QStringLiteral("Renamed meeting"));
    EXPECT_TRUE(controller.dismissPopover(false));
    turn();
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    EXPECT_FALSE(field->hasSelectedText());
}

TEST_F(PopoverPresentationTest, AReplacedPresentationsLateEndLeavesTheNewOneAlone)
{
    PopoverViewPresentationController controller(&window);
    auto first = shownPopover();
    controller.present(first);
    // A QPointer turns null when the cover is deleted, so the check below may look at it whether
    // the cover was destroyed or only taken out of the window.
    QPointer<PopoverViewContainer> firstCover = controller.popoverContainer();
    auto second = shownPopover();
    controller.present(second);
    QPointer<PopoverViewContainer> secondCover = controller.popoverContainer();
    ASSERT_NE(firstCover, secondCover);
    // The first popover closes on this turn; its completion must not end the second presentation.
    turn();
    EXPECT_FALSE(first->isShown());
    EXPECT_TRUE(second->isShown());
    EXPECT_FALSE(firstCover && firstCover->parentWidget());
    ASSERT_TRUE(secondCover);
    EXPECT_EQ(controller.popoverContainer(), secondCover);
    // Still inert: the first presentation's end must not hand the fields back while the second one
    // holds them.
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(controller.dismissPopover(false));
    turn();
    EXPECT_FALSE(controller.popoverContainer());
    // Had the second presentation taken the inert state it found for the field's own, the field
    // would stay read-only here.
    EXPECT_FALSE(field->isReadOnly());
}

} // namespace
} // namespace murvane
