#include "Murvane/Main/AutorecordInvitation.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>
#include <QPointer>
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
        autorecord_invitation::show(window, answerOnce);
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
        autorecord_invitation::show(target, answerOnce);
    });
}

} // namespace murvane
