// Presenting a popover over one window: a cover over the window's content takes every click and
// scroll (a click on it dismisses), the text fields and text views underneath go inert, and the
// window gets its focused widget and its text selection back when the presenter has gone.
#pragma once

#include "MurvaneUI/Views/MurvaneView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class BlockingView;
class PopoverViewContainer;

// What the presentation asks of the thing it presents (the toolkit's Popover is one).
class PopoverViewPresenting
{
public:
    virtual ~PopoverViewPresenting() = default;
    // The cover is up; `onDismiss` is called when the presenter goes away on its own.
    virtual void presentPopover(PopoverViewContainer *container, QWidget *contentView, const QVariant &context,
                                std::function<void(bool animated)> onDismiss) = 0;
    // Goes away and then calls `completion` exactly once (at once when already gone).
    virtual void dismissPopover(bool animated, std::function<void()> completion) = 0;
};

class PopoverViewContainer : public MurvaneView
{
    Q_OBJECT

public:
    explicit PopoverViewContainer(QWidget *parent = nullptr);
    BlockingView *blockingView() const { return m_blockingView; }
    void setClickAwayHandler(std::function<void()> handler);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    BlockingView *m_blockingView;
};

class PopoverViewPresentationController
{
public:
    explicit PopoverViewPresentationController(QWidget *window);
    ~PopoverViewPresentationController();

    void present(const std::shared_ptr<PopoverViewPresenting> &presenter, const QVariant &context = {});
    // False, changing nothing, when nothing is presented.
    bool dismissPopover(bool animated);
    void reenableCursorUpdatingViews();
    void restoreFirstResponder();

    PopoverViewContainer *popoverContainer() const { return m_popoverContainer; }
    QWidget *window() const { return m_window; }

private:
    struct EditorSelection
    {
        QString string;
        int start = 0;
        int length = 0;
    };
    struct InertState
    {
        bool readOnly = false;
        Qt::TextInteractionFlags interaction;
        Qt::FocusPolicy focusPolicy = Qt::NoFocus;
    };

    void dismiss(bool animated);
    void finishDismissal(quint64 presentation, QPointer<PopoverViewContainer> container);

    QPointer<QWidget> m_window;
    QPointer<PopoverViewContainer> m_popoverContainer;
    std::weak_ptr<PopoverViewPresenting> m_currentPopoverPresenter;
    QList<QPointer<QWidget>> m_cursorUpdatingViewsToReenable;
    QHash<QWidget *, InertState> m_cursorUpdatingViewsPreviousStates;
    QPointer<QWidget> m_previousFirstResponder;
    std::optional<EditorSelection> m_currentEditorSelection;
    // Each presentation's number: a late completion of a replaced presentation does nothing.
    quint64 m_presentation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace murvane
