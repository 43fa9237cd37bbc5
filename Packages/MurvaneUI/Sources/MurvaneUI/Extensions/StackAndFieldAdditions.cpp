// Box layout and line edit additions.
#include "MurvaneUI/Extensions/StackAndFieldAdditions.h"

#include <algorithm>

namespace murvane {

namespace StackAdditions {

// Small helpers for box layouts, control sizing and line edits, each working directly on the Qt
// object passed in. The layout helpers use indexOf() to avoid adding a view twice or removing one
// that is not there. Most line edit helpers depend on keyboard focus, and the edit observer lasts
// as long as the token it returns.
bool removeViewIfContained(QBoxLayout *stack, QWidget *view)
{
    if (!stack || !view || stack->indexOf(view) < 0)
        return false;
    stack->removeWidget(view);
    return true;
}

void removeAllViews(QBoxLayout *stack)
{
    if (!stack)
        return;
    // Views are collected first because removing one shifts the indices of those after it. Spacers
    // and nested layouts have no widget and stay in the stack.
    QList<QWidget *> views;
    for (int i = 0; i < stack->count(); ++i) {
        if (QWidget *view = stack->itemAt(i)->widget())
            views.append(view);
    }
    for (QWidget *view : views)
        stack->removeWidget(view);
}

bool addViewIfAbsent(QBoxLayout *stack, QWidget *view, bool prepend)
{
    if (!stack || !view || stack->indexOf(view) >= 0)
        return false;
    if (prepend)
        stack->insertWidget(0, view);
    else
        stack->addWidget(view);
    return true;
}

void addArrangedSubviews(QBoxLayout *stack, const std::function<QList<QWidget *>()> &builder)
{
    for (QWidget *view : builder())
        stack->addWidget(view);
}

} // namespace StackAdditions

namespace ControlAdditions {

QSize sizeThatFits(const QWidget *control, int width)
{
    if (!control)
        return {};
    const QSize hint = control->sizeHint();
    if (!control->hasHeightForWidth())
        return hint;
    // A preferred width of 300 offered 200 is measured at 200, while one of 100 stays at 100. A
    // negative offer counts as 0.
    const int fitted = std::clamp(hint.width(), 0, std::max(width, 0));
    return {fitted, control->heightForWidth(fitted)};
}

} // namespace ControlAdditions

namespace TextFieldAdditions {

std::unique_ptr<TextChangeToken> observeTextChanges(QLineEdit *field, std::function<void(QLineEdit &)> handler)
{
    QPointer<QLineEdit> weak(field);
    // textEdited is not emitted by setText(), so text set that way does not reach the handler. The
    // field is also the context object, which ends the connection when it is destroyed.
    return std::make_unique<TextChangeToken>(QObject::connect(field, &QLineEdit::textEdited, field, [weak, handler] {
        if (weak)
            handler(*weak);
    }));
}

bool setText(QLineEdit *field, const QString &text, bool undoable)
{
    if (undoable && field->hasFocus() && !field->isReadOnly()) {
        // One edit through the field's own undo stack.
        field->selectAll();
        // Inserting over the full selection replaces the old text.
        field->insert(text);
        return true;
    }
    field->setText(text);
    return false;
}

QString strikethroughString(const QLineEdit *field)
{
    return field->text();
}

void setStrikethroughString(QLineEdit *field, const QString &text)
{
    QFont font = field->font();
    // The strike belongs to the field's font, so text set later is struck through too until the
    // font changes.
    font.setStrikeOut(true);
    field->setFont(font);
    field->setText(text);
}

void moveCursorToEnd(QLineEdit *field)
{
    if (field->hasFocus())
        field->setCursorPosition(int(field->text().size()));
}

void moveCursorToStart(QLineEdit *field)
{
    if (field->hasFocus())
        field->setCursorPosition(0);
}

bool isCursorAtEnd(const QLineEdit *field)
{
    // A selection never counts as a caret position, even when it reaches the end. In an empty
    // focused field, both this and isCursorAtStart() are true.
    return field->hasFocus() && !field->hasSelectedText() && field->cursorPosition() == field->text().size();
}

bool isCursorAtStart(const QLineEdit *field)
{
    return field->hasFocus() && !field->hasSelectedText() && field->cursorPosition() == 0;
}

} // namespace TextFieldAdditions

} // namespace murvane
