// Keyboard layouts compiled from the xkb-data files: key translation, dead keys, ASCII capability
// and selection.
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Folds status and text into one string, so a single comparison covers both. An empty string means
// the translation succeeded without giving a character, while a refusal reads "<status -50>".
std::string translated(const KeyboardLayoutService &service, const char *layout, quint16 code, bool deadKeys = false)
{
    const KeyTranslation result = service.translate(QString::fromLatin1(layout), code, deadKeys);
    return result.status == 0 ? result.text.toStdString() : "<status " + std::to_string(result.status) + ">";
}

TEST(KeyCodes, VirtualAndEvdevCodesMapOneToOne)
{
    // Going there and back shows that no two virtual codes share an evdev code: if they did, one
    // of them would come back as the other.
    int mapped = 0;
    for (int code = 0; code < 256; ++code) {
        const auto evdev = evdevKeyCode(quint16(code));
        if (!evdev)
            continue;
        ++mapped;
        EXPECT_EQ(virtualKeyCode(*evdev), quint16(code)) << code;
    }
    // The loop skips codes without a mapping, so an entry lost from the table would pass unseen
    // there; the count catches it.
    EXPECT_EQ(mapped, 119);
    // Zero is a real virtual code, and evdev code 30 maps back to it. Callers must therefore test
    // whether the optional holds a value, not whether that value is zero.
    EXPECT_EQ(evdevKeyCode(0), 30);   // KEY_A
    EXPECT_EQ(evdevKeyCode(49), 57);  // KEY_SPACE
    EXPECT_EQ(evdevKeyCode(126), 103); // KEY_UP
    EXPECT_FALSE(evdevKeyCode(52));
    EXPECT_FALSE(virtualKeyCode(0));
}

TEST(XkbKeyboardLayoutService, TranslatesKeysOfKnownLayouts)
{
    // Each pair is a layout and its variant. The service names them "xkb:us" and so on, and the
    // lookups below use those names.
    XkbKeyboardLayoutService service({{"us", ""}, {"de", ""}, {"fr", ""}});
    ASSERT_EQ(service.inputSourceList(false).size(), 3);

    // A code stands for a place on the keyboard, not for a letter: code 16 gives y here and z on
    // the German layout, where y sits on code 6.
    EXPECT_EQ(translated(service, "xkb:us", 0), "a");
    EXPECT_EQ(translated(service, "xkb:us", 18), "1");
    EXPECT_EQ(translated(service, "xkb:us", 16), "y");
    EXPECT_EQ(translated(service, "xkb:us", 50), "`");
    EXPECT_EQ(translated(service, "xkb:us", 65), "."); // keypad decimal, as with Num Lock on
    EXPECT_EQ(translated(service, "xkb:us", 83), "1"); // keypad 1
    EXPECT_EQ(translated(service, "xkb:us", 67), "*");
    EXPECT_EQ(translated(service, "xkb:us", 122), ""); // F1 has no character

    EXPECT_EQ(translated(service, "xkb:de", 16), "z"); // QWERTZ
    EXPECT_EQ(translated(service, "xkb:de", 6), "y");
    EXPECT_EQ(translated(service, "xkb:de", 41), "\xC3\xB6"); // ö
    EXPECT_EQ(translated(service, "xkb:de", 65), ",");         // German keypad separator
    EXPECT_EQ(translated(service, "xkb:fr", 18), "&");         // AZERTY top row
    EXPECT_EQ(translated(service, "xkb:fr", 12), "a");

    // Dead keys give their accent without dead-key processing and nothing with it.
    EXPECT_EQ(translated(service, "xkb:de", 50), "^");
    // With dead-key processing the key succeeds with empty text, which differs from the error
    // status of an unknown key.
    EXPECT_EQ(translated(service, "xkb:de", 50, true), "");
    EXPECT_EQ(translated(service, "xkb:de", 24), "\xC2\xB4"); // ´
    EXPECT_EQ(translated(service, "xkb:fr", 33), "^");

    // Three causes share one status: a code without a mapping, a code beyond the 256 tried above,
    // and a layout the service was not given. Code 0 is valid, so in the last case only the layout
    // is at fault.
    EXPECT_EQ(translated(service, "xkb:us", 52), "<status -50>");
    EXPECT_EQ(translated(service, "xkb:us", 300), "<status -50>");
    EXPECT_EQ(translated(service, "xkb:nl", 0), "<status -50>");
}

TEST(XkbKeyboardLayoutService, ListsSelectsAndFindsAnAsciiLayout)
{
    XkbKeyboardLayoutService service({{"ru", ""}, {"de", "nodeadkeys"}, {"no-such-layout", ""}});
    const auto all = service.inputSourceList(false);
    ASSERT_EQ(all.size(), 2); // the unknown layout is left out
    EXPECT_EQ(all[0].id, QStringLiteral("xkb:ru"));
    // The variant joins the identifier in parentheses only when there is one, and the list keeps
    // the order in which the layouts were given.
    EXPECT_EQ(all[1].id, QStringLiteral("xkb:de(nodeadkeys)"));
    EXPECT_EQ(all[0].type, QString::fromLatin1(InputSourceType::keyboardLayout));
    EXPECT_TRUE(all[1].localizedName && all[1].localizedName->startsWith("German"));
    EXPECT_FALSE(all[0].asciiCapable);
    EXPECT_TRUE(all[1].asciiCapable);
    EXPECT_EQ(service.inputSourceList(true).size(), 1);

    // Before any selection the first layout is the current one. It cannot type ASCII, so the
    // ASCII-capable lookup passes over it to the German one.
    EXPECT_EQ(service.currentKeyboardInputSource()->id, QStringLiteral("xkb:ru"));
    EXPECT_EQ(service.currentASCIICapableKeyboardLayout(), QStringLiteral("xkb:de(nodeadkeys)"));

    QSignalSpy changes(&service, &KeyboardLayoutService::selectedKeyboardInputSourceChanged);
    EXPECT_EQ(service.selectInputSource("xkb:de(nodeadkeys)"), 0);
    // Selecting the current layout again succeeds but sends no signal, so the count stays at one;
    // a layout that is not loaded is refused, also without a signal.
    EXPECT_EQ(service.selectInputSource("xkb:de(nodeadkeys)"), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(service.currentKeyboardInputSource()->id, QStringLiteral("xkb:de(nodeadkeys)"));
    EXPECT_NE(service.selectInputSource("xkb:fr"), 0);
    EXPECT_EQ(changes.count(), 1);

    // nodeadkeys: the circumflex key is a plain key.
    EXPECT_EQ(translated(service, "xkb:de(nodeadkeys)", 50, true), "^");
}

TEST(XkbKeyboardLayoutService, KeyboardDefaultsNameWholeLayoutsAndAlwaysOne)
{
    struct Case
    {
        const char *contents;
        QStringList expected; // "layout(variant)"
    };
    // Variants pair with layouts by position before blank layouts are dropped: in " fr , ,de" the
    // blank second entry takes its x with it, and de gets the empty third variant. An empty layout
    // string becomes us and keeps its variant, giving "us(dvorak)", whereas a list of mere
    // separators falls back to us without one.
    const Case cases[] = {
            {"XKBLAYOUT=\"us,de\"\nXKBVARIANT=\",nodeadkeys\"\n", {"us()", "de(nodeadkeys)"}},
            {"XKBLAYOUT=\" fr , ,de\"\nXKBVARIANT=\"azerty,x,\"\n", {"fr(azerty)", "de()"}},
            {"XKBMODEL=pc105\n", {"us()"}},
            {"XKBLAYOUT=\"\"\nXKBVARIANT=dvorak\n", {"us(dvorak)"}},
            // Only separators name no layout: the default, not an empty list.
            {"XKBLAYOUT=\" ,\"\nXKBVARIANT=\"a,b\"\n", {"us()"}},
            {"XKBLAYOUT=,,,\n", {"us()"}},
    };
    for (const Case &c : cases) {
        QStringList found;
        // The parentheses are written even around an empty variant, so "us()" shows that no
        // variant was carried over.
        for (const XkbLayoutName &name : XkbKeyboardLayoutService::layoutsFromKeyboardDefaults(c.contents))
            found.append(name.layout + QLatin1Char('(') + name.variant + QLatin1Char(')'));
        EXPECT_EQ(found, c.expected) << c.contents;
    }
}

TEST(XkbKeyboardLayoutService, ConfiguredLayoutsComeFromTheEnvironment)
{
    qputenv("XKB_DEFAULT_LAYOUT", "us,de");
    qputenv("XKB_DEFAULT_VARIANT", ",nodeadkeys");
    const auto names = XkbKeyboardLayoutService::configuredLayouts();
    // The variables belong to the whole process and are removed before the assertions, since a
    // failing ASSERT leaves the test at once and would pass them on to later tests.
    qunsetenv("XKB_DEFAULT_LAYOUT");
    qunsetenv("XKB_DEFAULT_VARIANT");
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].layout, QStringLiteral("us"));
    EXPECT_TRUE(names[0].variant.isEmpty());
    EXPECT_EQ(names[1].layout, QStringLiteral("de"));
    EXPECT_EQ(names[1].variant, QStringLiteral("nodeadkeys"));
}

} // namespace
