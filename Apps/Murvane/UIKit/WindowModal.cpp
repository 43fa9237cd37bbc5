// Questions asked over one window.
#include "Murvane/UIKit/WindowModal.h"

#include <QDialog>
#include <QInputDialog>

namespace murvane::ui {

int execWindowModal(QDialog &dialog)
{
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label, const QString &current)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("askTextDialog"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(current);
    if (execWindowModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace murvane::ui
