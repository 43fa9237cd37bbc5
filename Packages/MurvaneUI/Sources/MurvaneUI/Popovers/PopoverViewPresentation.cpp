// The in-window popover presentation and the popover's side of it.
#include "MurvaneUI/Popovers/PopoverViewPresentation.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace murvane {

// MARK: container

PopoverViewContainer::PopoverViewContainer(QWidget *parent)
    : MurvaneView(parent), m_blockingView(new BlockingView(this))
{
    // Until setClickAwayHandler() runs, a click finds a callable that does nothing; calling an
    // empty std::function would throw.
    m_blockingView->clickHandler = [] {};
}

void PopoverViewContainer::setClickAwayHandler(std::function<void()> handler)
{
    m_blockingView->clickHandler = std::move(handler);
}

void PopoverViewContainer::resizeEvent(QResizeEvent *event)
{
    MurvaneView::resizeEvent(event);
    // No layout manages the cover, so it is stretched here to the container's full area on each
    // resize.
    m_blockingView->setGeometry(rect());
}

// MARK: the popover as presenter

void Popover::presentPopover(PopoverViewContainer *, QWidget *, const QVariant &, std::function<void(bool)> onDismiss)
{
    // The handler is stored in the popover itself, so capturing a shared_ptr would make a cycle
    // that keeps the popover alive.
    std::weak_ptr<Popover> weak = weak_from_this();
    setDidCloseHandler([weak, onDismiss] {
        auto popover = weak.lock();
        if (!popover)
            return;
        popover->setDidCloseHandler(nullptr);
        // Deferred so that performClose() has returned before the presentation starts its own
        // dismissal. That dismissal comes back into dismissPopover(), which completes at once if
        // the popover is no longer shown.
        DispatchQueue::runOnMain(0, [onDismiss] { onDismiss(false); });
    });
}

void Popover::dismissPopover(bool, std::function<void()> completion)
{
    // Here completion runs before dismissPopover() returns, so a caller must be ready for it
    // during the call.
    if (!isShown()) {
        completion();
        return;
    }
    std::weak_ptr<Popover> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak, completion] {
        auto popover = weak.lock();
        // The popover may have closed or been destroyed while this waited in the queue. Completion
        // must run even so, because the controller takes its cover down there.
        if (!popover || !popover->isShown()) {
            completion();
            return;
        }
        auto completed = std::make_shared<bool>(false);
        // This replaces the handler from presentPopover(), so a requested dismissal is not also
        // reported through onDismiss. The flag is shared because copies of a std::function would
        // each carry their own plain bool.
        popover->setDidCloseHandler([weak, completed, completion] {
            if (auto popover = weak.lock())
                popover->setDidCloseHandler(nullptr);
            if (*completed)
                return;
            *completed = true;
            completion();
        });
        // close() would not do here: it skips the close handler, and completion would never run.
        popover->performClose(nullptr);
    });
}

// MARK: controller

namespace {

// A read-only field still counts while it can take the focus; only a read-only field with
// Qt::NoFocus is left alone.
bool isCursorUpdating(QWidget *view)
{
    if (auto *field = qobject_cast<QLineEdit *>(view))
        return !field->isReadOnly() || field->focusPolicy() != Qt::NoFocus;
    if (auto *text = qobject_cast<QTextEdit *>(view))
        return text->textInteractionFlags() != Qt::NoTextInteraction;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(view))
        return plain->textInteractionFlags() != Qt::NoTextInteraction;
    // A composite such as an editable combo box is not matched itself, but present() searches its
    // children and finds the line edit inside.
    return false;
}

} // namespace

PopoverViewPresentationController::PopoverViewPresentationController(QWidget *window)
    : m_window(window)
{
}

// Callbacks held by a presenter or waiting in a queue can outlive the controller. They test
// whether their weak_ptr to m_alive still locks, which fails once the member is released after
// this body.
PopoverViewPresentationController::~PopoverViewPresentationController()
{
    *m_alive = false;
}

void PopoverViewPresentationController::present(const std::shared_ptr<PopoverViewPresenting> &presenter,
                                                const QVariant &context)
{
    // A shown Popover finishes this later, so the old cover may still exist while the new
    // presentation starts; the presentation number keeps the two apart.
    if (m_popoverContainer && m_popoverContainer->parentWidget())
        dismiss(false);
    if (!m_window)
        return;
    QWidget *content = m_window;

    // The widget with the focus; an editor inside a field counts as that field.
    m_previousFirstResponder = content->focusWidget();
    m_currentEditorSelection.reset();
    if (auto *field = qobject_cast<QLineEdit *>(m_previousFirstResponder.data())) {
        // selectionStart() is -1 without a selection, so the caret stands in. With "ell" selected
        // in "hello" this records start 1, length 3; with only a caret after "hell", start 4,
        // length 0.
        const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        m_currentEditorSelection = EditorSelection{field->text(), start, int(field->selectedText().size())};
    } else if (auto *text = qobject_cast<QTextEdit *>(m_previousFirstResponder.data())) {
        const QTextCursor cursor = text->textCursor();
        m_currentEditorSelection = EditorSelection{text->toPlainText(), cursor.selectionStart(),
                                                   cursor.selectionEnd() - cursor.selectionStart()};
    }

    // Views still inert from an earlier presentation get their real settings back first; otherwise
    // the inert settings would be recorded below as the ones to restore.
    reenableCursorUpdatingViews();
    // Going one level at a time lets the walk stop at a matched editor, leaving its inner widgets
    // alone, and skip child windows with everything in them.
    QList<QWidget *> stack = content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QList<QWidget *> inert;
    while (!stack.isEmpty()) {
        QWidget *view = stack.takeLast();
        if (view->isWindow())
            continue;
        if (isCursorUpdating(view)) {
            inert.append(view);
            continue;
        }
        stack.append(view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    }
    for (QWidget *view : std::as_const(inert)) {
        InertState state;
        state.focusPolicy = view->focusPolicy();
        if (auto *field = qobject_cast<QLineEdit *>(view)) {
            state.readOnly = field->isReadOnly();
            field->setReadOnly(true);
        } else if (auto *text = qobject_cast<QTextEdit *>(view)) {
            state.interaction = text->textInteractionFlags();
            text->setTextInteractionFlags(Qt::NoTextInteraction);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(view)) {
            state.interaction = plain->textInteractionFlags();
            plain->setTextInteractionFlags(Qt::NoTextInteraction);
        }
        view->setFocusPolicy(Qt::NoFocus);
        // This can take the focus from the very widget to be restored, which is why the focus and
        // selection were recorded earlier.
        view->clearFocus();
        // The list's QPointers turn null when a view is destroyed, so the raw pointer keys here
        // are looked up only for views that still exist.
        m_cursorUpdatingViewsPreviousStates.insert(view, state);
        m_cursorUpdatingViewsToReenable.append(view);
    }

    // Created after the walk, so the cover is never among the widgets searched.
    auto *container = new PopoverViewContainer(content);
    container->setGeometry(content->rect());
    container->show();
    container->raise();
    m_popoverContainer = container;
    m_currentPopoverPresenter = presenter;
    // Both callbacks below carry this number. If presentation 1 reports after presentation 2 has
    // begun, 1 differs from 2 and the report is ignored.
    const quint64 presentation = ++m_presentation;
    std::weak_ptr<bool> alive = m_alive;
    // The container and presenter are stored before this call, so an onDismiss that arrives during
    // it finds them. The container is released with deleteLater(), so it can still be used below.
    presenter->presentPopover(container, content, context, [this, alive, presentation](bool animated) {
        if (alive.lock() && presentation == m_presentation)
            dismiss(animated);
    });
    container->setClickAwayHandler([this, alive, presentation] {
        if (alive.lock() && presentation == m_presentation)
            dismiss(true);
    });
}

// True means the dismissal has begun; the cover may stay up until the presenter calls its
// completion.
bool PopoverViewPresentationController::dismissPopover(bool animated)
{
    if (!m_popoverContainer || !m_popoverContainer->parentWidget())
        return false;
    dismiss(animated);
    return true;
}

void PopoverViewPresentationController::dismiss(bool animated)
{
    if (!m_popoverContainer || !m_popoverContainer->parentWidget())
        return;
    reenableCursorUpdatingViews();
    const quint64 presentation = m_presentation;
    // Captured by value because m_popoverContainer may belong to a newer presentation when the
    // completion runs.
    QPointer<PopoverViewContainer> container = m_popoverContainer;
    if (auto presenter = m_currentPopoverPresenter.lock()) {
        std::weak_ptr<bool> alive = m_alive;
        presenter->dismissPopover(animated, [this, alive, presentation, container] {
            if (alive.lock())
                finishDismissal(presentation, container);
            else if (container)
                container->deleteLater();
        });
    } else {
        // With the presenter destroyed, nobody is left to call a completion, so the cover is
        // removed directly.
        finishDismissal(presentation, container);
    }
}

void PopoverViewPresentationController::finishDismissal(quint64 presentation, QPointer<PopoverViewContainer> container)
{
    // A presentation replaced in the meantime only takes its own cover away: the focus, the
    // selection and the state belong to the new one.
    if (presentation == m_presentation)
        restoreFirstResponder();
    if (container) {
        container->hide();
        // Must come after restoreFirstResponder(), which compares the container's window with the
        // view's; without a parent the container would be its own window.
        container->setParent(nullptr);
        container->deleteLater();
    }
    if (presentation != m_presentation)
        return;
    m_currentPopoverPresenter.reset();
    m_popoverContainer = nullptr;
    m_previousFirstResponder = nullptr;
    m_currentEditorSelection.reset();
}

void PopoverViewPresentationController::reenableCursorUpdatingViews()
{
    for (const QPointer<QWidget> &view : std::as_const(m_cursorUpdatingViewsToReenable)) {
        if (!view)
            continue;
        const auto found = m_cursorUpdatingViewsPreviousStates.constFind(view.data());
        if (found == m_cursorUpdatingViewsPreviousStates.cend())
            continue;
        if (auto *field = qobject_cast<QLineEdit *>(view.data()))
            field->setReadOnly(found->readOnly);
        else if (auto *text = qobject_cast<QTextEdit *>(view.data()))
            text->setTextInteractionFlags(found->interaction);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(view.data()))
            plain->setTextInteractionFlags(found->interaction);
        view->setFocusPolicy(found->focusPolicy);
    }
    // Emptying both makes a repeated call harmless: it cannot overwrite settings changed since the
    // first one.
    m_cursorUpdatingViewsToReenable.clear();
    m_cursorUpdatingViewsPreviousStates.clear();
}

void PopoverViewPresentationController::restoreFirstResponder()
{
    QWidget *view = m_previousFirstResponder;
    if (!view || view->isWindow())
        return;
    QWidget *window = view->window();
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    // The focus returns only if the view is still in the window the cover lies over, not if it has
    // moved to another.
    if (!m_popoverContainer || m_popoverContainer->window() != window)
        return;
    // QLineEdit selects all its text when focused by Tab or a shortcut; this reason avoids that.
    view->setFocus(Qt::OtherFocusReason);
    // Other widgets, QPlainTextEdit among them, get only the focus back, since present() records
    // no selection for them.
    if (!m_currentEditorSelection)
        return;
    if (auto *field = qobject_cast<QLineEdit *>(view)) {
        // Recorded offsets are valid only for the same text; if it has changed, the caret goes to
        // the end.
        if (field->text() == m_currentEditorSelection->string) {
            if (m_currentEditorSelection->length > 0)
                field->setSelection(m_currentEditorSelection->start, m_currentEditorSelection->length);
            else
                field->setCursorPosition(m_currentEditorSelection->start);
        } else {
            field->setCursorPosition(int(field->text().size()));
        }
    } else if (auto *text = qobject_cast<QTextEdit *>(view)) {
        QTextCursor cursor = text->textCursor();
        if (text->toPlainText() == m_currentEditorSelection->string) {
            cursor.setPosition(m_currentEditorSelection->start);
            // The first call sets the anchor and this one moves only the position: start 4, length
            // 3 selects 4 to 7, and length 0 leaves a plain caret.
            cursor.setPosition(m_currentEditorSelection->start + m_currentEditorSelection->length, QTextCursor::KeepAnchor);
        } else {
            cursor.movePosition(QTextCursor::End);
        }
        // textCursor() returned a copy, so the moves take effect only here.
        text->setTextCursor(cursor);
    }
}

} // namespace murvane
