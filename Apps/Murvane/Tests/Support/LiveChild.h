// Finding a view's part the way a person meets it: by its object name, among the parts the view
// shows now. A view that rebuilds lets its old parts go with deleteLater; those are deleted first,
// so a stale part is never found in place of the live one.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>

namespace murvane::test {

template<typename T>
T *liveChild(const QObject *root, const QString &name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return root ? root->findChild<T *>(name) : nullptr;
}

} // namespace murvane::test
