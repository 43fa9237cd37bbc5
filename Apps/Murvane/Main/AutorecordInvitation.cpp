#include "Murvane/Main/AutorecordInvitation.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <memory>

namespace murvane {

namespace autorecord_invitation {

void show(QWidget *window, const std::function<void(bool)> &answer)
{
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = localized(QStringLiteral("recording.autorecord_nudge.title")),
            .message = localized(QStringLiteral("recording.autorecord_nudge.message")),
            .primaryAction = Alert::Action::defaultAction(localized(QStringLiteral("recording.autorecord_nudge.enable")),
                                                          KeyCombination::returnKey(), [answer] { answer(true); }),
            .dismissAction = Alert::Action::cancel(localized(QStringLiteral("recording.alert.not_now")),
                                                   [answer] { answer(false); }),
    });
    if (ApplicationManager::shared().alertPresenter)
        ApplicationManager::shared().alertPresenter(alert, window);
    else
        alert->show(window);
}

// How long the pointer and the keys stay still before the invitation comes up: it comes by
// itself, and raised under a click it took that click (a Start that never started).
constexpr int kQuietMs = 1000;

// Waits for a moment without a press of a button or key in the application, and no button held.
class QuietWait final : public QObject
{
public:
    QuietWait(QWidget *window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        qApp->installEventFilter(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QGuiApplication::mouseButtons() != Qt::NoButton) {
                m_timer.start(kQuietMs);
                return;
            }
            auto then = std::move(m_then);
            deleteLater();
            then();
        });
        m_timer.start(kQuietMs);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_timer.start(kQuietMs);
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_then;
    QTimer m_timer;
};

// Shows the invitation over the window once the user is still, while it is still the window in
// front (else when it comes back).
void showWhenQuiet(QWidget *window, const std::function<void(bool)> &answer);

} // namespace autorecord_invitation

void presentAutorecordInvitation(QWidget *window, std::function<void(bool accepted)> answer)
{
    if (!window)
        return;
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto answerOnce = [once](bool accepted) {
        if (!*once)
            return;
        auto run = std::move(*once);
        *once = nullptr;
        run(accepted);
    };
    if (window->isVisible() && window->isActiveWindow()) {
        autorecord_invitation::showWhenQuiet(window, answerOnce);
        return;
    }
    // Another program (or another of our windows) is in front: wait until the user comes back to
    // the main window; the keyboard stays where the user put it.
    QPointer<QWidget> target(window);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window,
                                   [target, connection, answerOnce](QWindow *focused) {
        if (!target || !target->isVisible() || !focused || target->window()->windowHandle() != focused)
            return;
        QObject::disconnect(*connection);
        autorecord_invitation::showWhenQuiet(target, answerOnce);
    });
}

void autorecord_invitation::showWhenQuiet(QWidget *window, const std::function<void(bool)> &answer)
{
    QPointer<QWidget> target(window);
    new QuietWait(window, [target, answer] {
        if (!target)
            return;
        // Left for another program meanwhile: the invitation waits for the user to come back.
        if (target->isVisible() && target->isActiveWindow())
            show(target, answer);
        else
            presentAutorecordInvitation(target, answer);
    });
}

} // namespace murvane
