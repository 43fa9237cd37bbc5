// The permission centre (a checklist of every permission a recording needs) and the banner that
// asks for notifications.
#pragma once

#include "Murvane/Permissions/SystemPermissionService.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace murvane {
class PermissionsView;
}

namespace murvane {

class PermissionCenterView : public QWidget
{
    Q_OBJECT
public:
    explicit PermissionCenterView(std::function<void()> onClose, QWidget *parent = nullptr);

    static bool allPermissionsGranted();
    void confirm();
    // Reads every permission again; the rows follow.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_onClose;
    PermissionsView *m_permissions = nullptr;
};

class NotificationsPermissionBanner : public QWidget
{
    Q_OBJECT
public:
    // `showsSkip` adds the skip control; `onDone` runs after either action.
    NotificationsPermissionBanner(bool showsSkip, std::function<void()> onDone, QWidget *parent = nullptr);

    void allow();
    void skip();

private:
    std::function<void()> m_onDone;
};

} // namespace murvane
