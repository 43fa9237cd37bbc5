/*
 * Asks whether an automatic-recording change covers one occurrence or the whole series, and passes
 * the choice to the callback. The box is opened without blocking, so the caller gets it back while
 * it is still showing and the answer arrives later through the button signal.
 */
#include "Murvane/CalendarViews/AutoRecordScopeDialog.h"

#include <QPushButton>

namespace murvane::CalendarScreens {

QMessageBox *showAutoRecordScopeDialog(QWidget *parent, const AutoRecordScopePrompt &prompt, ScopeConfirm onConfirm)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("autoRecordScopeDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(prompt.title());
    box->setText(prompt.title());
    box->setInformativeText(prompt.message());
    QPushButton *occurrence = box->addButton(text(QStringLiteral("calendar.autorecord.scope.occurrence")), QMessageBox::AcceptRole);
    occurrence->setObjectName(QStringLiteral("scopeOccurrence"));
    QPushButton *series = box->addButton(text(QStringLiteral("calendar.autorecord.scope.series")), QMessageBox::AcceptRole);
    series->setObjectName(QStringLiteral("scopeSeries"));
    QPushButton *cancel = box->addButton(text(QStringLiteral("app.action.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("scopeCancel"));
    box->setDefaultButton(occurrence);
    // The prompt belongs to the caller and may be gone when a button is pressed, so both values
    // are copied here.
    const HelperCalendarEvent event = prompt.event;
    const bool enable = prompt.enable;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [=](QAbstractButton *button) {
        if (!onConfirm)
            return;
        // Both answers carry the accept role, so only comparing the button itself tells them
        // apart.
        if (button == occurrence)
            onConfirm(event, enable, AutoRecordScope::occurrence);
        else if (button == series)
            onConfirm(event, enable, AutoRecordScope::series);
    });
    box->open();
    return box;
}

} // namespace murvane::CalendarScreens
