// Questions asked over one window.
#include "Murvane/UIKit/WindowModal.h"

#include <QDialog>

namespace murvane::ui {

int execWindowModal(QDialog &dialog)
{
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

} // namespace murvane::ui
