// Additions to box layouts (the stacks of the toolkit) and line edits: adding and removing views
// without duplicates, filling a stack from a builder, watching a field's edits, undoable text
// replacement, a struck-through text and caret moves.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMetaObject>

#include <functional>
#include <memory>

namespace murvane {

namespace StackAdditions {
// Removes the view when the stack holds it (the view stays alive, without a parent layout).
bool removeViewIfContained(QBoxLayout *stack, QWidget *view);
// Removes every view of the stack, in order.
void removeAllViews(QBoxLayout *stack);
// Adds the view at the end, or at the start with prepend, unless the stack holds it already.
bool addViewIfAbsent(QBoxLayout *stack, QWidget *view, bool prepend);
// Adds the views the builder returns, in order.
void addArrangedSubviews(QBoxLayout *stack, const std::function<QList<QWidget *>()> &builder);
} // namespace StackAdditions

namespace ControlAdditions {
// The size the control takes when offered `width` and any height: a control whose height depends on
// its width (wrapping labels, layouts) is measured at its preferred width, cut to `width`; others
// give their size hint.
QSize sizeThatFits(const QWidget *control, int width);
} // namespace ControlAdditions

namespace TextFieldAdditions {
// Calls the handler with the field after each edit of its text; ends when the token goes or the
// field is destroyed.
class TextChangeToken
{
public:
    explicit TextChangeToken(QMetaObject::Connection connection) : m_connection(connection) {}
    ~TextChangeToken() { QObject::disconnect(m_connection); }
    TextChangeToken(const TextChangeToken &) = delete;
    TextChangeToken &operator=(const TextChangeToken &) = delete;

private:
    QMetaObject::Connection m_connection;
};
[[nodiscard]] std::unique_ptr<TextChangeToken> observeTextChanges(QLineEdit *field,
                                                                  std::function<void(QLineEdit &)> handler);

// With undoable set and the field being edited, replaces the text as one undoable edit and returns
// true; otherwise sets the text (which the field cannot undo) and returns false.
bool setText(QLineEdit *field, const QString &text, bool undoable);

// The field's text shown struck through.
QString strikethroughString(const QLineEdit *field);
void setStrikethroughString(QLineEdit *field, const QString &text);

// Caret moves and tests; they act only while the field is being edited (has the focus).
void moveCursorToEnd(QLineEdit *field);
void moveCursorToStart(QLineEdit *field);
bool isCursorAtEnd(const QLineEdit *field);
bool isCursorAtStart(const QLineEdit *field);
} // namespace TextFieldAdditions

} // namespace murvane
