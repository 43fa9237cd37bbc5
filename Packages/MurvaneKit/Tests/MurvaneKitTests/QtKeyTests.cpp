// Key equivalents and modifier keys as the keys and modifiers of Qt's key events and shortcuts.
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"

#include <QKeySequence>
#include <gtest/gtest.h>

using namespace murvane;

// Checks how modifiers and keys turn into the values Qt uses in key events and shortcuts. Command
// becomes Qt's Control and Control becomes Qt's Meta, so a swapped pair here would trigger the
// wrong shortcuts. Special keys go to Qt's named keys, single characters to the code of their
// capital, and other text gives no key.
TEST(QtKeys, ModifierKeysFollowQtsCrossPlatformRule)
{
    EXPECT_EQ(ModifierKeys{}.qtModifiers(), Qt::NoModifier);
    EXPECT_EQ(ModifierKeys::command.qtModifiers(), Qt::ControlModifier);
    EXPECT_EQ(ModifierKeys::control.qtModifiers(), Qt::MetaModifier);
    EXPECT_EQ(ModifierKeys::option.qtModifiers(), Qt::AltModifier);
    EXPECT_EQ((ModifierKeys{ModifierKeys::shift, ModifierKeys::command}).qtModifiers(),
              Qt::ShiftModifier | Qt::ControlModifier);
}

TEST(QtKeys, EveryNamedKeyHasAQtKeyAndCharactersUseTheirUpperCase)
{
// The list macro expands to every named key, so a key added there is tested here without a change
// to this loop.
#define MURVANE_LIST_KEY(name) KeyEquivalent::name,
    for (const KeyEquivalent &key : {MURVANE_KEY_EQUIVALENTS(MURVANE_LIST_KEY)})
#undef MURVANE_LIST_KEY
        EXPECT_TRUE(key.qtKey().has_value()) << key.rawValue.toStdString();

    // For printable characters Qt's key code is the Unicode value of the capital: U+00E4 becomes
    // U+00C4, which is Key_Adiaeresis. The codes are held as int because Qt has no name for the
    // Cyrillic one.
    const std::pair<KeyEquivalent, int> cases[] = {
            {KeyEquivalent::a, Qt::Key_A},
            {KeyEquivalent::digit0, Qt::Key_0},
            {KeyEquivalent::returnKey, Qt::Key_Return},
            {KeyEquivalent(QStringLiteral("\u21B5")), Qt::Key_Return},
            {KeyEquivalent::deleteBackward, Qt::Key_Backspace},
            {KeyEquivalent::deleteForward, Qt::Key_Delete},
            {KeyEquivalent::escape, Qt::Key_Escape},
            {KeyEquivalent::tab, Qt::Key_Tab},
            {KeyEquivalent::home, Qt::Key_Home},
            {KeyEquivalent::f1, Qt::Key_F1},
            {KeyEquivalent::f20, Qt::Key_F20},
            {KeyEquivalent::leftBracket, Qt::Key_BracketLeft},
            {KeyEquivalent::sectionSign, Qt::Key_section},
            {KeyEquivalent::nonBreakingSpace, Qt::Key_nobreakspace},
            {KeyEquivalent(QStringLiteral("\u00E4")), Qt::Key_Adiaeresis},
            {KeyEquivalent(QStringLiteral("\u0436")), 0x0416}, // Cyrillic zhe: its capital
    };
    for (const auto &[key, qtKey] : cases)
        EXPECT_EQ(key.qtKey(), Qt::Key(qtKey)) << key.rawValue.toStdString();

    // The accented e is one visible character but two code points, so no single Qt key fits it.
    for (const QString &text : {QStringLiteral("ab"), QStringLiteral("e\u0301"), QStringLiteral("\t"), QString()})
        EXPECT_FALSE(KeyEquivalent(text).qtKey().has_value()) << text.toStdString();
}
