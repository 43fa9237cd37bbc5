// Special keys of a text field for its owner: an event filter on the field turns the editing keys
// (those that type no text) into the owner's key handling, keeps Ctrl+K and Alt+Up/Down from
// editing, moves by characters with Super+H and Super+L in the vim navigation style, and can
// swallow Return and Tab nobody handled.
//
//   m_searchHandler = std::make_unique<TextFieldDelegateHandler>(m_searchField, true, true);
//   m_searchHandler->specialKeyHandler = [this](QLineEdit &, const KeyCombination &key, bool) { return moveSelection(key); };
#pragma once

#include "MurvaneUI/Controls/KeyCombination.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;

namespace murvane {

class TextFieldDelegateHandler : public QObject
{
    Q_OBJECT
public:
    using TextDidChangeHandler = std::function<void(QLineEdit &)>;
    // The field, the combination, whether it is an auto-repeat; true when handled.
    using SpecialKeyHandler = std::function<bool(QLineEdit &, const KeyCombination &, bool isRepeat)>;

    TextFieldDelegateHandler(QLineEdit *textField, bool preventUnhandledNewLineCommands, bool preventUnhandledTab);
    ~TextFieldDelegateHandler() override;

    QLineEdit *textField() const;

    TextDidChangeHandler textDidChangeHandler;
    SpecialKeyHandler specialKeyHandler;
    bool preventUnhandledNewLineCommands;
    bool preventUnhandledTab;
    // Whether the field may offer completions (its completer is used only while true).
    bool isCompletionEnabled() const { return m_isCompletionEnabled; }
    void setCompletionEnabled(bool enabled);

    // The decision for one key press: true when the field must not act on it.
    bool handleKeyPress(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_textField;
    bool m_isCompletionEnabled = false;
};

} // namespace murvane
