// Painted widgets in the role they draw, for assistive technology.
#include "MurvaneUI/Controls/AccessibilityRole.h"

#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace murvane::NSAccessibility {

namespace {

const char *const kRoleProperty = "murvaneAccessibilityRole";
const char *const kCheckedProperty = "murvaneAccessibilityChecked";
const char *const kNameFromHelpProperty = "murvaneNameFromHelp";

// Names a control by its help, unless it was named otherwise (a name it gave before is its own).
void nameByHelp(QWidget *control, const QString &help)
{
    const QString given = control->property(kNameFromHelpProperty).toString();
    if (help.isEmpty() || (!control->accessibleName().isEmpty() && control->accessibleName() != given))
        return;
    control->setProperty(kNameFromHelpProperty, help);
    control->setAccessibleName(help);
}

class HelpNamer final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched); button && button->text().isEmpty())
                nameByHelp(button, button->toolTip());
        } else if (event->type() == QEvent::Show) {
            if (auto *field = qobject_cast<QLineEdit *>(watched))
                nameByHelp(field, field->placeholderText());
            else if (auto *editor = qobject_cast<QTextEdit *>(watched))
                nameByHelp(editor, editor->placeholderText());
        }
        return false;
    }
};

bool pressable(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton
            || role == QAccessible::PageTab || role == QAccessible::ListItem || role == QAccessible::ButtonMenu
            || role == QAccessible::ButtonDropDown || role == QAccessible::MenuItem;
}

// The widget's role as it is now: a widget whose role changes (a pill that opens into a panel) sets
// it again.
class PaintedControlAccessible final : public QAccessibleWidget
{
public:
    explicit PaintedControlAccessible(QWidget *widget)
        : QAccessibleWidget(widget)
    {
    }
    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRoleProperty).toInt()); }
    // A painted button without a name of its own reads by its text, as Qt's own buttons do.
    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
                text = QString(button->text()).remove(u'&');
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kCheckedProperty);
        if (checked.isValid() && role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = checked.toBool();
        } else if (checked.isValid()) {
            state.checkable = true;
            state.checked = checked.toBool();
        }
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable(role()))
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (action != pressAction() || !pressable(role())) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // As a pointer's click in the widget's middle: the widget handles its own presses.
        QPointer<QWidget> target(widget());
        const QPointF middle = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(middle);
        QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        if (!target)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
};

// The application as assistive technology reads it: its windows, and the popups shown over them
// (a popover, a menu). Qt's own list of the application's windows leaves popups out, so a screen
// reader walking the tree never reached a popover's rows.
class ApplicationAccessible final : public QAccessibleApplication
{
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QObjectList shown = windows();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(windows().indexOf(child->object())) : -1;
    }

private:
    // Every window but the desktop, a popup only while it shows (a closed popover lingers hidden).
    static QObjectList windows()
    {
        QObjectList list;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop || (window->type() == Qt::Popup && !window->isVisible()))
                continue;
            if (QAccessibleInterface *root = window->accessibleRoot(); root && root->object())
                list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface *paintedControlAccessible(const QString &, QObject *object)
{
    if (object && object == qApp)
        return new ApplicationAccessible;
    if (!object || !object->isWidgetType())
        return nullptr;
    if (!object->property(kRoleProperty).isValid())
        return nullptr;
    return new PaintedControlAccessible(static_cast<QWidget *>(object));
}

// From the first call on: painted controls in their role and the application with its popups.
void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(paintedControlAccessible);
        // An interface of the application made before (a screen reader already listening) is made
        // again, as the one that lists popups.
        if (qApp) {
            QAccessibleInterface *made = QAccessible::queryAccessibleInterface(qApp);
            if (made && !dynamic_cast<ApplicationAccessible *>(made))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void listShownPopups()
{
    installFactory();
}

void nameControlsByTheirHelp()
{
    static HelpNamer *namer = nullptr;
    if (!namer && qApp) {
        namer = new HelpNamer(qApp);
        qApp->installEventFilter(namer);
    }
}

void setAccessibilityRole(QWidget *widget, QAccessible::Role role)
{
    installFactory();
    if (!widget)
        return;
    const bool first = !widget->property(kRoleProperty).isValid();
    widget->setProperty(kRoleProperty, int(role));
    // An interface Qt made for the widget before it had its role (a name or a state set first tells
    // an active screen reader, which makes one) is made again, as a painted control.
    if (first) {
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
        if (made && !dynamic_cast<PaintedControlAccessible *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void setAccessibilityChecked(QWidget *widget, bool checked)
{
    if (!widget || widget->property(kCheckedProperty) == QVariant(checked))
        return;
    widget->setProperty(kCheckedProperty, checked);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace murvane::NSAccessibility
