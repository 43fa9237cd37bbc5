// One key of a shortcut, held as the character it stands for.
#pragma once

#include <QPointF>
#include <QHash>
#include <QString>
#include <qnamespace.h>

#include <optional>

class QEvent;
class QInputEvent;
class QSinglePointEvent;
class QWidget;

namespace murvane {

class ModifierKeys;

class KeyEquivalent
{
public:
    // From any one character (a grapheme cluster); not checked.
    explicit KeyEquivalent(QString character) : rawValue(std::move(character)) {}

    // Exactly one character, else nothing; "↵" gives the return key.
    static std::optional<KeyEquivalent> fromString(const QString &string);
    // The key a virtual key code stands for: fixed keys first, then (with remapNumericKeys) the
    // top-row digits, then the current layout without modifiers. Layout lookups run on the main
    // thread only; elsewhere they give nothing.
    static std::optional<KeyEquivalent> fromVirtualKeyCode(quint16 virtualKeyCode, bool remapNumericKeys,
                                                           bool deadKeyProcessing);
    // The key of a key press or release, lower case where the character has case.
    static std::optional<KeyEquivalent> fromEvent(const QEvent &event);

    // The key code that produces the character under the current layout; a miss is logged.
    std::optional<quint16> virtualKeyCode() const;
    bool isFunctionKey() const;
    // The text shown for the key in menus, tooltips and hot-key fields.
    QString displayName() const;
    // The Qt key that types this key equivalent (letters as their upper-case key, as Qt names them);
    // nothing for a text of several characters or a control character Qt has no key for.
    std::optional<Qt::Key> qtKey() const;

    friend bool operator==(const KeyEquivalent &, const KeyEquivalent &) = default;

    QString rawValue;

#define MURVANE_KEY_EQUIVALENTS(X) \
    X(a) X(b) X(c) X(d) X(e) X(f) X(g) X(h) X(i) X(j) X(k) X(l) X(m) X(n) X(o) X(p) X(q) X(r) X(s) X(t) \
    X(u) X(v) X(w) X(x) X(y) X(z) \
    X(digit0) X(digit1) X(digit2) X(digit3) X(digit4) X(digit5) X(digit6) X(digit7) X(digit8) X(digit9) \
    X(f1) X(f2) X(f3) X(f4) X(f5) X(f6) X(f7) X(f8) X(f9) X(f10) X(f11) X(f12) X(f13) X(f14) X(f15) X(f16) \
    X(f17) X(f18) X(f19) X(f20) \
    X(period) X(comma) X(semicolon) X(equals) X(plus) X(nonBreakingSpace) X(minus) X(leftBracket) \
    X(rightBracket) X(leftBrace) X(rightBrace) X(leftGuillemet) X(rightGuillemet) X(leftParenthesis) \
    X(rightParenthesis) X(slash) X(backslash) X(apostrophe) X(graveAccent) X(sectionSign) X(caret) X(at) \
    X(dollar) \
    X(returnKey) X(deleteBackward) X(deleteForward) X(tab) X(upArrow) X(downArrow) X(leftArrow) X(rightArrow) \
    X(pageUp) X(pageDown) X(home) X(end) X(space) X(escape) X(control)
#define MURVANE_DECLARE_KEY(name) static const KeyEquivalent name;
    MURVANE_KEY_EQUIVALENTS(MURVANE_DECLARE_KEY)
#undef MURVANE_DECLARE_KEY
};

inline size_t qHash(const KeyEquivalent &key, size_t seed = 0) { return qHash(key.rawValue, seed); }

// Additions of key and mouse events.
namespace NSEvent {
// Key presses and releases only.
bool isKeyEvent(const QEvent &event);
// The event's modifier flags (the ModifierFlag bits) and parts of them.
quint64 modifierFlags(const QInputEvent &event);
ModifierKeys modifierKeys(const QInputEvent &event);
quint64 deviceIndependentModifierFlags(const QInputEvent &event);
quint64 keyModifierFlags(const QInputEvent &event);
// The event's position in the view's coordinates.
QPointF location(const QSinglePointEvent &event, const QWidget *view);
} // namespace NSEvent

} // namespace murvane
