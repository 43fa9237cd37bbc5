// Key equivalents: named keys, parsing, display names and event additions.
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneExtensions/Graphemes.h"

#include "MurvaneKit/ModifierKeys.h"

#include <QInputEvent>
#include <QWidget>

namespace murvane {

namespace keyEquivalent {

QString functionKeyCharacter(int number)
{
    return QString(QChar(char16_t(0xF704 + number - 1)));
}

} // namespace keyEquivalent

#define MURVANE_LETTER(name) const KeyEquivalent KeyEquivalent::name{QStringLiteral(#name)};
MURVANE_LETTER(a) MURVANE_LETTER(b) MURVANE_LETTER(c) MURVANE_LETTER(d) MURVANE_LETTER(e) MURVANE_LETTER(f)
MURVANE_LETTER(g) MURVANE_LETTER(h) MURVANE_LETTER(i) MURVANE_LETTER(j) MURVANE_LETTER(k) MURVANE_LETTER(l)
MURVANE_LETTER(m) MURVANE_LETTER(n) MURVANE_LETTER(o) MURVANE_LETTER(p) MURVANE_LETTER(q) MURVANE_LETTER(r)
MURVANE_LETTER(s) MURVANE_LETTER(t) MURVANE_LETTER(u) MURVANE_LETTER(v) MURVANE_LETTER(w) MURVANE_LETTER(x)
MURVANE_LETTER(y) MURVANE_LETTER(z)
#undef MURVANE_LETTER

#define MURVANE_DIGIT(n) const KeyEquivalent KeyEquivalent::digit##n{QStringLiteral(#n)};
MURVANE_DIGIT(0) MURVANE_DIGIT(1) MURVANE_DIGIT(2) MURVANE_DIGIT(3) MURVANE_DIGIT(4)
MURVANE_DIGIT(5) MURVANE_DIGIT(6) MURVANE_DIGIT(7) MURVANE_DIGIT(8) MURVANE_DIGIT(9)
#undef MURVANE_DIGIT

#define MURVANE_FUNCTION(n) const KeyEquivalent KeyEquivalent::f##n{keyEquivalent::functionKeyCharacter(n)};
MURVANE_FUNCTION(1) MURVANE_FUNCTION(2) MURVANE_FUNCTION(3) MURVANE_FUNCTION(4) MURVANE_FUNCTION(5)
MURVANE_FUNCTION(6) MURVANE_FUNCTION(7) MURVANE_FUNCTION(8) MURVANE_FUNCTION(9) MURVANE_FUNCTION(10)
MURVANE_FUNCTION(11) MURVANE_FUNCTION(12) MURVANE_FUNCTION(13) MURVANE_FUNCTION(14) MURVANE_FUNCTION(15)
MURVANE_FUNCTION(16) MURVANE_FUNCTION(17) MURVANE_FUNCTION(18) MURVANE_FUNCTION(19) MURVANE_FUNCTION(20)
#undef MURVANE_FUNCTION

const KeyEquivalent KeyEquivalent::period{QStringLiteral(".")};
const KeyEquivalent KeyEquivalent::comma{QStringLiteral(",")};
const KeyEquivalent KeyEquivalent::semicolon{QStringLiteral(";")};
const KeyEquivalent KeyEquivalent::equals{QStringLiteral("=")};
const KeyEquivalent KeyEquivalent::plus{QStringLiteral("+")};
const KeyEquivalent KeyEquivalent::nonBreakingSpace{QStringLiteral("\u00A0")};
const KeyEquivalent KeyEquivalent::minus{QStringLiteral("-")};
const KeyEquivalent KeyEquivalent::leftBracket{QStringLiteral("[")};
const KeyEquivalent KeyEquivalent::rightBracket{QStringLiteral("]")};
const KeyEquivalent KeyEquivalent::leftBrace{QStringLiteral("{")};
const KeyEquivalent KeyEquivalent::rightBrace{QStringLiteral("}")};
const KeyEquivalent KeyEquivalent::leftGuillemet{QStringLiteral("\u00AB")};
const KeyEquivalent KeyEquivalent::rightGuillemet{QStringLiteral("\u00BB")};
const KeyEquivalent KeyEquivalent::leftParenthesis{QStringLiteral("(")};
const KeyEquivalent KeyEquivalent::rightParenthesis{QStringLiteral(")")};
const KeyEquivalent KeyEquivalent::slash{QStringLiteral("/")};
const KeyEquivalent KeyEquivalent::backslash{QStringLiteral("\\")};
const KeyEquivalent KeyEquivalent::apostrophe{QStringLiteral("'")};
const KeyEquivalent KeyEquivalent::graveAccent{QStringLiteral("`")};
const KeyEquivalent KeyEquivalent::sectionSign{QStringLiteral("\u00A7")};
const KeyEquivalent KeyEquivalent::caret{QStringLiteral("^")};
const KeyEquivalent KeyEquivalent::at{QStringLiteral("@")};
const KeyEquivalent KeyEquivalent::dollar{QStringLiteral("$")};

const KeyEquivalent KeyEquivalent::returnKey{QStringLiteral("\r")};
const KeyEquivalent KeyEquivalent::deleteBackward{QStringLiteral("\u232B")};
const KeyEquivalent KeyEquivalent::deleteForward{QStringLiteral("\u2326")};
const KeyEquivalent KeyEquivalent::tab{QStringLiteral("\u21E5")};
const KeyEquivalent KeyEquivalent::upArrow{QStringLiteral("\u2191")};
const KeyEquivalent KeyEquivalent::downArrow{QStringLiteral("\u2193")};
const KeyEquivalent KeyEquivalent::leftArrow{QStringLiteral("\u2190")};
const KeyEquivalent KeyEquivalent::rightArrow{QStringLiteral("\u2192")};
const KeyEquivalent KeyEquivalent::pageUp{QStringLiteral("\u21DE")};
const KeyEquivalent KeyEquivalent::pageDown{QStringLiteral("\u21DF")};
const KeyEquivalent KeyEquivalent::home{QStringLiteral("\u2196")};
const KeyEquivalent KeyEquivalent::end{QStringLiteral("\u2198")};
const KeyEquivalent KeyEquivalent::space{QStringLiteral(" ")};
const KeyEquivalent KeyEquivalent::escape{QStringLiteral("\u238B")};
const KeyEquivalent KeyEquivalent::control{QStringLiteral("\u2303")};

std::optional<KeyEquivalent> KeyEquivalent::fromString(const QString &string)
{
    if (Graphemes::count(string) != 1)
        return std::nullopt;
    if (string == QStringLiteral("\u21B5"))
        return returnKey;
    return KeyEquivalent(string);
}

bool KeyEquivalent::isFunctionKey() const
{
    return rawValue.size() == 1 && rawValue.at(0).unicode() >= 0xF704 && rawValue.at(0).unicode() <= 0xF717;
}

QString KeyEquivalent::displayName() const
{
    static const QHash<QString, QString> names{
        {QStringLiteral("\u238B"), QStringLiteral("Esc")},
        {QStringLiteral(" "), QStringLiteral("Space")},
        {QStringLiteral("\u00A0"), QStringLiteral("Space")},
        {QStringLiteral("\u21B5"), QStringLiteral("\u21B5")},
        {QStringLiteral("\r"), QStringLiteral("\u21B5")},
        {QStringLiteral("\u232B"), QStringLiteral("\u232B")},
        {QStringLiteral("\u21E5"), QStringLiteral("Tab")},
        {QStringLiteral("\u2191"), QStringLiteral("\u2191")},
        {QStringLiteral("\u2193"), QStringLiteral("\u2193")},
        {QStringLiteral("\u2190"), QStringLiteral("\u2190")},
        {QStringLiteral("\u2192"), QStringLiteral("\u2192")},
        {QStringLiteral("\u21DE"), QStringLiteral("Page Up")},
        {QStringLiteral("\u21DF"), QStringLiteral("Page Down")},
        {QStringLiteral("\u2196"), QStringLiteral("Home")},
        {QStringLiteral("\u2198"), QStringLiteral("End")},
    };
    if (auto it = names.constFind(rawValue); it != names.cend())
        return it.value();
    if (isFunctionKey())
        return QStringLiteral("F%1").arg(rawValue.at(0).unicode() - 0xF704 + 1);
    // Full case mapping: "ß" becomes "SS"; characters without case stay as they are.
    return rawValue.toUpper();
}

std::optional<Qt::Key> KeyEquivalent::qtKey() const
{
    static const QHash<QString, Qt::Key> namedKeys{
        {returnKey.rawValue, Qt::Key_Return},         {QStringLiteral("\u21B5"), Qt::Key_Return},
        {deleteBackward.rawValue, Qt::Key_Backspace}, {deleteForward.rawValue, Qt::Key_Delete},
        {tab.rawValue, Qt::Key_Tab},                  {upArrow.rawValue, Qt::Key_Up},
        {downArrow.rawValue, Qt::Key_Down},           {leftArrow.rawValue, Qt::Key_Left},
        {rightArrow.rawValue, Qt::Key_Right},         {pageUp.rawValue, Qt::Key_PageUp},
        {pageDown.rawValue, Qt::Key_PageDown},        {home.rawValue, Qt::Key_Home},
        {end.rawValue, Qt::Key_End},                  {space.rawValue, Qt::Key_Space},
        {escape.rawValue, Qt::Key_Escape},            {control.rawValue, Qt::Key_Control},
    };
    if (auto it = namedKeys.constFind(rawValue); it != namedKeys.cend())
        return it.value();
    if (isFunctionKey())
        return Qt::Key(Qt::Key_F1 + (rawValue.at(0).unicode() - 0xF704));
    // Qt names a character key by the upper-case form of the character it types.
    const QList<uint> codePoints = rawValue.toUcs4();
    if (codePoints.size() != 1 || codePoints.first() < 0x20 || codePoints.first() == 0x7F)
        return std::nullopt;
    return Qt::Key(QChar::toUpper(codePoints.first()));
}

namespace NSEvent {

bool isKeyEvent(const QEvent &event)
{
    return event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
}

// As Qt does across platforms, the Ctrl key plays the command key and the Super (Meta) key the
// control key, so that a shortcut such as command-C is Ctrl+C on Linux.
quint64 modifierFlags(const QInputEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::shift;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::option;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::command;
    if (modifiers & Qt::KeypadModifier)
        flags |= ModifierFlag::numericPad;
    return flags;
}

ModifierKeys modifierKeys(const QInputEvent &event)
{
    return ModifierKeys::fromModifierFlags(modifierFlags(event));
}

quint64 deviceIndependentModifierFlags(const QInputEvent &event)
{
    return modifierFlags(event) & ModifierFlag::deviceIndependentFlagsMask;
}

quint64 keyModifierFlags(const QInputEvent &event)
{
    return modifierFlags(event) & ModifierFlag::keyModifiers;
}

QPointF location(const QSinglePointEvent &event, const QWidget *view)
{
    return view ? view->mapFromGlobal(event.globalPosition()) : event.position();
}

} // namespace NSEvent

} // namespace murvane
