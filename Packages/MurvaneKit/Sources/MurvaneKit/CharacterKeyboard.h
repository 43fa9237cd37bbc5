// Key characters of keys without a printable character, the fixed key-code tables, and the
// cached map from characters to virtual key codes under the current keyboard layout.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace murvane {

class InputSourceChangeObserver;

// Characters that stand for keys (extension of Character).
namespace Character {
inline const QString returnKey = QStringLiteral("\r");
inline const QString deleteBackward = QStringLiteral("\u232B");
inline const QString deleteForward = QStringLiteral("\u2326");
inline const QString tab = QStringLiteral("\u21E5");
inline const QString upArrow = QStringLiteral("\u2191");
inline const QString downArrow = QStringLiteral("\u2193");
inline const QString leftArrow = QStringLiteral("\u2190");
inline const QString rightArrow = QStringLiteral("\u2192");
inline const QString pageUp = QStringLiteral("\u21DE");
inline const QString pageDown = QStringLiteral("\u21DF");
inline const QString home = QStringLiteral("\u2196");
inline const QString end = QStringLiteral("\u2198");
inline const QString enter = QStringLiteral("\u21B5");
inline const QString escape = QStringLiteral("\u238B");
inline const QString asterisk = QStringLiteral("*");
inline const QString equals = QStringLiteral("=");
inline const QString minus = QStringLiteral("-");
inline const QString period = QStringLiteral(".");
inline const QString plus = QStringLiteral("+");
inline const QString slash = QStringLiteral("/");
inline const QString space = QStringLiteral(" ");
inline const QString control = QStringLiteral("\u2303");
// "0" ... "9".
QString digit(int value);
// The function-key characters U+F704 (F1) ... U+F717 (F20).
QString functionKey(int number);
} // namespace Character

// Named key codes.
inline constexpr quint16 deleteKeyCode = 51;
inline constexpr quint16 leftArrowKeyCode = 123;
inline constexpr quint16 rightArrowKeyCode = 124;
inline constexpr quint16 vKeyCode = 9;
inline constexpr quint16 spaceKeyCode = 49;

// Keys whose character does not depend on the layout (45 entries), and the top-row digit keys.
const QHash<quint16, QString> &specialKeyCharacters();
const QHash<quint16, QString> &numericKeyCharacters();

// The process-wide map from key character to key code: empty at start and after each layout
// change, filled by the first lookup. Main thread only.
QHash<QString, quint16> &characterToVirtualKeyCode();
// A fresh map for the current layout (key codes 0...128, the lowest code wins); not stored.
QHash<QString, quint16> loadCharToKeyCodeMap();

namespace Notification::Name {
inline const QString keyboardLayoutDidChange = QStringLiteral("murvane.keyboardLayoutDidChange");
}

// Where the layout-change notification is posted (until the application's notification centre
// carries it): keyboardLayoutDidChange() fires once per change of the selected input source while
// an observation token is held.
class KeyboardLayoutNotifications : public QObject
{
    Q_OBJECT

public:
    static KeyboardLayoutNotifications &shared();

Q_SIGNALS:
    void keyboardLayoutDidChange();
};

// Starts observing changes of the selected keyboard input source: each change logs the new source,
// empties the character map and posts keyboardLayoutDidChange. Observation lasts while the token lives.
std::shared_ptr<InputSourceChangeObserver> startObservingKeyboardLayoutChanges();

} // namespace murvane
