// Toasts drawn over a window's content.
#include "Murvane/Main/Toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace murvane {

// Turns a toast value into a frame laid over a window, with optional bold title, wrapped message
// and a row of buttons. The frame is a child of that window, so it goes when the window goes, and
// nothing here keeps a pointer to it. Closing is by deferred deletion, from a button's click or
// from the timer that the non-progress styles start.
QString toastStyleName(Toast::Style style)
{
    switch (style) {
    case Toast::Style::pending:
        return QStringLiteral("pending");
    case Toast::Style::animate:
        return QStringLiteral("animate");
    case Toast::Style::success:
        return QStringLiteral("success");
    case Toast::Style::failure:
        return QStringLiteral("failure");
    case Toast::Style::info:
        return QStringLiteral("info");
    }
    return {};
}

namespace {
// The lambda holds its own copy of the action, so a click still works after the Toast that
// supplied it is gone.
void addToastAction(QFrame *frame, QHBoxLayout *row, const Toast::Action &action)
{
    QString title = action.title.value_or(QString());
    // QPushButton reads a single & as a shortcut marker, so "Save & close" is passed as "Save &&
    // close" to show one &.
    auto *button = new QPushButton(title.replace(u'&', QStringLiteral("&&")), frame);
    QObject::connect(button, &QPushButton::clicked, frame, [frame, action] {
        if (action.handler)
            action.handler();
        // Deferred because the clicked button is a child of this frame and is still emitting its
        // signal.
        if (action.closesToastAutomatically)
            frame->deleteLater();
    });
    row->addWidget(button);
}
} // namespace

void Toast::show(QWidget *window) const
{
    if (!window)
        return;
    auto *frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("toast-") + toastStyleName(style));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(frame);
    // Titles and messages come from servers and links: plain text only.
    if (title) {
        auto *label = new QLabel(*title, frame);
        label->setObjectName(QStringLiteral("toastTitle"));
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label);
    }
    if (message) {
        auto *label = new QLabel(*message, frame);
        label->setObjectName(QStringLiteral("toastMessage"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    if (primaryAction || secondaryAction) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        if (primaryAction)
            addToastAction(frame, row, *primaryAction);
        if (secondaryAction)
            addToastAction(frame, row, *secondaryAction);
        layout->addLayout(row);
    }
    frame->adjustSize();
    // The cap applies before centring, so the move uses the final width: a 1000-wide window allows
    // 500, and a 500-wide one still allows 320.
    frame->setMaximumWidth(qMax(320, window->width() / 2));
    frame->move((window->width() - frame->width()) / 2, 16);
    frame->show();
    frame->raise();
    // Pending and animate toasts get no timer and stay until an action closes them. With the frame
    // as context, the timer does nothing if the frame is already gone.
    if (style != Style::pending && style != Style::animate)
        QTimer::singleShot(6000, frame, &QObject::deleteLater);
}

} // namespace murvane
