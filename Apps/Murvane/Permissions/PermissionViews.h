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

class PermissionCenterView : public QWidget
{
    Q_OBJECT
public:
    explicit PermissionCenterView(std::function<void()> onClose, QWidget *parent = nullptr);

    static bool allPermissionsGranted();
    void confirm();
    // Reads every permission again and redraws the rows.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        SystemPermission kind;
        QLabel *state = nullptr;
        QPushButton *grant = nullptr;
    };
    std::function<void()> m_onClose;
    QList<Row> m_rows;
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
