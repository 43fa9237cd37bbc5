// Menu items (QAction) that run a closure when clicked.
//
//   QAction *item = NSMenuItem::make(tr("Copy link"), [](QAction *) { copyToClipboard(link); }, menu);
#pragma once

#include <QAction>

#include <functional>

namespace murvane::NSMenuItem {

using Handler = std::function<void(QAction *item)>;

// An item with the title and no shortcut.
QAction *make(const QString &title, QObject *parent = nullptr);
// An item whose click calls the receiver's slot (SLOT(...) form); no receiver: no action.
QAction *make(const QString &title, QObject *receiver, const char *action, QObject *parent = nullptr);
// An item whose click runs the closure with the item.
QAction *make(const QString &title, Handler handler, QObject *parent = nullptr);

// The closure attached to an item, or none.
Handler handler(const QAction *item);
// Attaches a closure (replacing an earlier one); an empty closure detaches it and the item then
// does nothing when clicked.
void setHandler(QAction *item, Handler handler);

} // namespace murvane::NSMenuItem
