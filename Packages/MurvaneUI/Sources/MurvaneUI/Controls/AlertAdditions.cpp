// Sheets answered in a nested event loop and alerts for errors.
#include "MurvaneUI/Controls/AlertAdditions.h"

#include "MurvaneLog/MurvaneError.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace murvane::NSAlert {

ModalResponse runModalSheet(QMessageBox &alert, QWidget *window)
{
    const Qt::WindowModality formerModality = alert.windowModality();
    if (!window) {
        alert.setWindowModality(Qt::ApplicationModal);
        const ModalResponse response = alert.exec();
        alert.setWindowModality(formerModality);
        return response;
    }

    QWidget *sheetWindow = window->window();
    const QPointer<QWidget> formerParent = alert.parentWidget();
    const bool ownedBySheetWindow = formerParent == sheetWindow;
    const Qt::WindowFlags flags = alert.windowFlags();
    const QPointer<QMessageBox> alive(&alert);

    ModalResponse response = -1;
    QEventLoop loop;
    QObject::connect(&alert, &QDialog::finished, &loop, [&](int result) {
        response = result;
        loop.quit();
    });
    QObject::connect(&alert, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A window emits this before it deletes its children: an alert the caller owns is taken back
    // out of it first. One the window owned goes with it.
    QObject::connect(sheetWindow, &QObject::destroyed, &loop, [&] {
        if (alive && !ownedBySheetWindow) {
            alert.hide();
            alert.setParent(nullptr, flags);
        }
        loop.quit();
    });

    if (!ownedBySheetWindow)
        alert.setParent(sheetWindow, flags);
    alert.setWindowModality(Qt::WindowModal);
    alert.show();
    loop.exec(QEventLoop::DialogExec);

    if (alive) {
        alert.hide();
        if (!ownedBySheetWindow)
            alert.setParent(formerParent, flags);
        alert.setWindowModality(formerModality);
        QObject::disconnect(&alert, nullptr, &loop, nullptr);
    }
    return response;
}

std::unique_ptr<QMessageBox> makeAlert(const std::exception &error)
{
    const PlatformError platformError = asPlatformError(error);
    const QString message = platformError.localizedDescription();
    const QString suggestion = platformError.userInfo().value(ErrorKey::localizedRecoverySuggestion).toString();
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QGuiApplication::applicationDisplayName());
    // Error texts may come from a server or a file: shown as written, never as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    if (!suggestion.isEmpty() && !message.contains(suggestion))
        alert->setInformativeText(suggestion);
    alert->setStandardButtons(QMessageBox::Ok);
    return alert;
}

void show(const std::exception &error, QWidget *window)
{
    const auto alert = makeAlert(error);
    static_cast<void>(runModalSheet(*alert, window)); // the answer is always OK
}

} // namespace murvane::NSAlert
