// The permission rows: one row per permission a recording needs, with its state and a button that
// asks for it. Onboarding shows them light on its dark background; the permission centre and the
// settings in the palette's colours.
#pragma once

#include "Murvane/Permissions/PermissionRowsModel.h"

#include "MurvaneKit/ColorPalette.h"

#include <QPalette>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace murvane {

class Alert;

class PermissionsView : public QWidget
{
    Q_OBJECT

public:
    using Style = PermissionRowsModel::Style;

    PermissionsView(analytics::Placement placement, Style style, QWidget *parent = nullptr);
    // With the speaker-names row decided by the caller (tests; the others ask the remote configuration).
    PermissionsView(analytics::Placement placement, Style style, bool speakerNamesAvailable, QWidget *parent = nullptr);

    PermissionRowsModel &model() { return m_model; }
    // The speaker-names button: the pre-prompt first, until it has been confirmed once.
    void requestAccessibility();
    // The alert that explains the accessibility permission (also shown by the speaker-names switch).
    static std::shared_ptr<Alert> accessibilityPrePrompt(std::function<void()> onContinue);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct RowWidgets
    {
        QWidget *row = nullptr;
        QPushButton *grant = nullptr;
        QWidget *granted = nullptr;
    };
    void sync();
    QWidget *makeRow(PermissionRow row);
    // The role of the widget's palette in the token's colour for this view's look, now and at each
    // change of look.
    void paintInLook(QWidget *widget, QPalette::ColorRole role, ColorToken token);
    QRect cardRect() const;

    PermissionRowsModel m_model;
    Style m_style;
    QWidget *m_card = nullptr;
    std::map<PermissionRow, RowWidgets> m_rows;
};

} // namespace murvane
