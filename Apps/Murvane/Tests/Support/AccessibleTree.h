// A view as assistive technology is told of it (the tree the desktop's accessibility bridge puts on
// the bus), walked for what a screen reader cannot read: controls without a name, names that are a
// symbol's raw name, painted controls that call themselves no control.
#pragma once

#include "Murvane/UIKit/Symbols.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace murvane::test {

// Whether a name is a symbol's own name ("arrow.up.arrow.down", "plus"), which a person never says.
inline bool isSymbolName(const QString &name)
{
    static const QRegularExpression dotted(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)+$"));
    return !name.isEmpty() && (dotted.match(name).hasMatch() || !Symbols::themeIconName(name).isEmpty());
}

// Every interface under `root` that shows, with its path (object names where given, else indexes).
inline void walkAccessibleTree(QAccessibleInterface *root,
                               const std::function<void(QAccessibleInterface *, const QString &)> &visit)
{
    const std::function<void(QAccessibleInterface *, const QString &)> walk = [&](QAccessibleInterface *node,
                                                                                  const QString &path) {
        if (!node || !node->isValid() || node->state().invisible)
            return;
        visit(node, path);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            const QObject *object = child ? child->object() : nullptr;
            walk(child,
                 path + u'/' + (object && !object->objectName().isEmpty() ? object->objectName() : QString::number(i)));
        }
    };
    walk(root, QStringLiteral("window"));
}

// The window of the application named so (a popover named by what opened it) as a screen reader
// walking down from the application finds it, or null.
inline QWidget *applicationWindowNamed(const QString &name)
{
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; application && i < application->childCount(); ++i)
        if (QAccessibleInterface *window = application->child(i);
            window && !window->state().invisible && window->text(QAccessible::Name) == name)
            return qobject_cast<QWidget *>(window->object());
    return nullptr;
}

// Every control of the view a person can press or type into, shown, without a name that says
// something (letters or digits) or named by a raw symbol name; lines or dots too small to press that
// call themselves buttons; and painted parts that take a click (the pointing hand) but tell no role
// or name.
inline QStringList unnamedOrFalseControls(QWidget &view)
{
    QStringList found;
    walkAccessibleTree(
            QAccessible::queryAccessibleInterface(&view), [&](QAccessibleInterface *node, const QString &path) {
                const QAccessible::Role role = node->role();
                const bool pressable = role == QAccessible::Button || role == QAccessible::CheckBox
                        || role == QAccessible::RadioButton || role == QAccessible::ButtonMenu
                        || role == QAccessible::ButtonDropDown || role == QAccessible::PageTab
                        || role == QAccessible::ComboBox || role == QAccessible::EditableText
                        || role == QAccessible::ListItem;
                const QString name = node->text(QAccessible::Name);
                const QRect place = node->rect();
                const QString where = QStringLiteral("%1 at %2,%3 %4x%5")
                                              .arg(path)
                                              .arg(place.x())
                                              .arg(place.y())
                                              .arg(place.width())
                                              .arg(place.height());
                const auto *widget = qobject_cast<const QWidget *>(node->object());
                const bool saysSomething
                        = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); });
                if (pressable && (place.width() <= 3 || place.height() <= 3))
                    found << QStringLiteral("a line called a button: ") + where;
                else if (pressable && !saysSomething)
                    found << QStringLiteral("no name: ") + where;
                else if (role == QAccessible::ComboBox && name == node->text(QAccessible::Value))
                    found << QStringLiteral("named only by its value \"%1\": ").arg(name) + where;
                else if (isSymbolName(name))
                    found << QStringLiteral("a symbol's name \"%1\": ").arg(name) + where;
                else if ((role == QAccessible::Client || role == QAccessible::NoRole) && node->childCount() == 0
                         && widget && widget->testAttribute(Qt::WA_SetCursor)
                         && widget->cursor().shape() == Qt::PointingHandCursor)
                    found << QStringLiteral("a painted control without a role: ") + where;
            });
    return found;
}

} // namespace murvane::test
