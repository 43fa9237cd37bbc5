// Special keys of a text field.
#include "MurvaneUI/Controls/TextFieldDelegateHandler.h"

#include "MurvaneUI/Extensions/TextViewAdditions.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace murvane {

// Watches a line edit through an event filter and decides, key by key, whether the field sees a
// press or the owner's specialKeyHandler takes it. eventFilter() passes key presses to
// handleKeyPress(), whose result is the filter's answer: true stops the key, false lets the field
// process it. Text changes go to textDidChangeHandler by a separate signal connection. The field
// may go away before this object, so m_textField is tested before use.
TextFieldDelegateHandler::TextFieldDelegateHandler(QLineEdit *textField, bool preventUnhandledNewLineCommands,
                                                   bool preventUnhandledTab)
    : preventUnhandledNewLineCommands(preventUnhandledNewLineCommands),
      preventUnhandledTab(preventUnhandledTab),
      m_textField(textField)
{
    // The constructor uses the pointer without a test, so the field must exist at this point.
    textField->installEventFilter(this);
    // textChanged also follows setText(), so a handler that sets a different text is called again.
    connect(textField, &QLineEdit::textChanged, this, [this] {
        if (textDidChangeHandler && m_textField)
            textDidChangeHandler(*m_textField);
    });
    setCompletionEnabled(false);
}

TextFieldDelegateHandler::~TextFieldDelegateHandler()
{
    if (m_textField)
        m_textField->removeEventFilter(this);
}

QLineEdit *TextFieldDelegateHandler::textField() const
{
    return m_textField;
}

void TextFieldDelegateHandler::setCompletionEnabled(bool enabled)
{
    m_isCompletionEnabled = enabled;
    // Disabling also drops the completer's model, which leaves it nothing to suggest. Enabling
    // restores the popup mode alone; the model has to be supplied again.
    if (m_textField && m_textField->completer())
        m_textField->completer()->setCompletionMode(enabled ? QCompleter::PopupCompletion : QCompleter::UnfilteredPopupCompletion);
    if (m_textField && !enabled && m_textField->completer())
        m_textField->completer()->setModel(nullptr);
}

bool TextFieldDelegateHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textField && event->type() == QEvent::KeyPress)
        return handleKeyPress(static_cast<QKeyEvent &>(*event));
    // Tab reaches a widget through ShortcutOverride and its own event() before keyPressEvent.
    if (watched == m_textField && event->type() == QEvent::ShortcutOverride) {
        const auto &key = static_cast<QKeyEvent &>(*event);
        if (key.key() == Qt::Key_K && key.modifiers() == Qt::ControlModifier) {
            // Accepting the override makes Qt deliver the combination as an ordinary key press
            // instead of firing a shortcut, and handleKeyPress() then consumes it. The modifiers
            // must match exactly, so Shift added to them is left alone.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TextFieldDelegateHandler::handleKeyPress(const QKeyEvent &event)
{
    if (!m_textField)
        return false;
    const auto combination = KeyCombination::fromEvent(event);
    // The link command: no link panel, and no line editing either.
    if (combination == KeyCombination::commandK()) {
        // The handler is told, but its answer is dropped: the key is consumed either way.
        if (specialKeyHandler)
            (void)specialKeyHandler(*m_textField, KeyCombination::commandK(), event.isAutoRepeat());
        return true;
    }
    // Without a handler the two prevent flags are not consulted, and Return and Tab go to the
    // field.
    if (!specialKeyHandler)
        return false;
    // Keys that type text are the field's own; the others are commands the owner may take.
    const QString typed = event.text();
    // Return and Tab carry control characters, which are not printable, so they continue to the
    // command handling below.
    const bool typesText = !typed.isEmpty() && typed.at(0).isPrint()
            && !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
    if (typesText)
        return false;
    const bool isNewLine = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    const bool isTab = event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ShiftModifier);

    bool handled = false;
    if (combination) {
        const auto style = NavigationCommandStyleSetting::read(PreferencesStore::standard());
        if (*combination == KeyCombination::optionUpArrow() || *combination == KeyCombination::optionDownArrow()) {
            // Consumed without asking specialKeyHandler.
            handled = true;
        } else if (*combination == KeyCombination::controlH() && style == NavigationCommandStyle::vim) {
            // False moves the cursor one character without extending a selection. Under another
            // navigation style the same keys are offered to specialKeyHandler instead.
            m_textField->cursorBackward(false);
            handled = true;
        } else if (*combination == KeyCombination::controlL() && style == NavigationCommandStyle::vim) {
            m_textField->cursorForward(false);
            handled = true;
        } else {
            handled = specialKeyHandler(*m_textField, *combination, event.isAutoRepeat());
            // This combination is offered first, then consumed even when the handler declines it.
            if (!handled)
                handled = *combination == KeyCombination::commandPeriod();
        }
    }
    if (preventUnhandledNewLineCommands && !handled && isNewLine)
        return true;
    if (!preventUnhandledTab)
        return handled;
    // An unhandled plain Tab is stopped here before the widget can move the focus; with the flag
    // off, the same press returns false above and the focus moves as usual.
    return handled || isTab;
}

} // namespace murvane
