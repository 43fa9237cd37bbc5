// Answers the real file dialog a program opens modally, as a person would: once it shows, notes the
// folder it opened in, lets the test look at it, then picks the given path (or cancels when none).
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace murvane::test {

struct FileDialogAnswer
{
    QString openedIn;
    bool answered = false;
};

inline FileDialogAnswer answerFileDialog(const std::function<void()> &open, const QString &choose,
                                         const std::function<void(QFileDialog &)> &look = {})
{
    FileDialogAnswer answer;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        answer.openedIn = dialog->directory().absolutePath();
        answer.answered = true;
        if (look)
            look(*dialog);
        if (choose.isEmpty()) {
            dialog->reject();
            return;
        }
        // The path typed into the name field, as a person may, then the Open button.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(choose);
        else
            dialog->selectFile(choose);
        // QFileDialog::accept is reached through its base, as the Open button reaches it.
        static_cast<QDialog *>(dialog)->accept();
    });
    poll.start();
    open();
    return answer;
}

} // namespace murvane::test
