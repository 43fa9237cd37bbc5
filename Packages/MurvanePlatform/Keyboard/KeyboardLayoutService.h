// Keyboard input sources and layout translation: the enabled keyboard layouts, the selected one,
// and the character a key produces under a layout, with key codes given as the application's
// virtual key codes (the Mac numbering, which saved key combinations use).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

namespace murvane {

// Source types; only these three count as keyboard input sources.
namespace InputSourceType {
inline constexpr const char *keyboardLayout = "TISTypeKeyboardLayout";
inline constexpr const char *keyboardInputMethodModeEnabled = "TISTypeKeyboardInputMethodModeEnabled";
inline constexpr const char *keyboardInputMode = "TISTypeKeyboardInputMode";
} // namespace InputSourceType

// What the platform knows of one input source; a property it cannot read is absent.
struct InputSourceProperties
{
    std::optional<QString> id;
    std::optional<QString> localizedName;
    std::optional<QString> type;
    bool asciiCapable = false;
};

// The text a key produces (at most four UTF-16 units) and a status, 0 for success.
struct KeyTranslation
{
    int status = 0;
    QString text;
};

// Key codes: the application's virtual key codes and Linux evdev codes (XKB keycode = evdev + 8).
std::optional<int> evdevKeyCode(quint16 virtualKeyCode);
std::optional<quint16> virtualKeyCode(int evdevKeyCode);

class KeyboardLayoutService : public QObject
{
    Q_OBJECT

public:
    // Status of a translation asked for a key code that no key has.
    static constexpr int kNoSuchKey = -50;
    // Status of a selection the platform refuses.
    static constexpr int kSelectionRefused = -1;

    using QObject::QObject;
    ~KeyboardLayoutService() override = default;

    // The selected keyboard input source; nothing when there is none.
    virtual std::optional<InputSourceProperties> currentKeyboardInputSource() const = 0;
    // The enabled input sources (all types), optionally only the ASCII-capable ones, in order.
    virtual QList<InputSourceProperties> inputSourceList(bool asciiCapableOnly) const = 0;
    // Selects a listed source by identifier; 0 on success.
    virtual int selectInputSource(const QString &id) = 0;
    // The identifier of the selected source when it is ASCII-capable, else of the first
    // ASCII-capable enabled source; nothing when there is none.
    virtual std::optional<QString> currentASCIICapableKeyboardLayout() const = 0;
    // The character of a key under a layout without modifiers (keypad keys as with Num Lock on).
    // Without dead-key processing a dead key gives its accent's spacing character; with it, nothing.
    virtual KeyTranslation translate(const QString &layoutId, quint16 virtualKeyCode, bool deadKeyProcessing) const = 0;

    // The service of the process; tests put another in its place.
    static KeyboardLayoutService &shared();
    static void setShared(KeyboardLayoutService *service);

Q_SIGNALS:
    void selectedKeyboardInputSourceChanged();
};

// One layout as XKB names it: a layout ("de") and an optional variant ("nodeadkeys").
struct XkbLayoutName
{
    QString layout;
    QString variant;
};

// Keyboard layouts compiled by xkbcommon from RMLVO names (the xkb-data files). The enabled layouts
// are the desktop's configured ones: XKB_DEFAULT_LAYOUT/XKB_DEFAULT_VARIANT, else XKBLAYOUT and
// XKBVARIANT of /etc/default/keyboard, else "us". Identifiers are "xkb:<layout>" or
// "xkb:<layout>(<variant>)". Selection switches the layout this program translates with; Linux
// has no desktop-neutral way to switch the session's layout.
class XkbKeyboardLayoutService : public KeyboardLayoutService
{
    Q_OBJECT

public:
    static QList<XkbLayoutName> configuredLayouts();
    // The layouts named by the contents of /etc/default/keyboard (XKBLAYOUT, XKBVARIANT), and by
    // comma-separated lists of layouts and variants; "us" when they name none.
    static QList<XkbLayoutName> layoutsFromKeyboardDefaults(const QByteArray &contents);
    static QList<XkbLayoutName> layoutsFromNames(const QString &layouts, const QString &variants);

    explicit XkbKeyboardLayoutService(QList<XkbLayoutName> layouts = configuredLayouts(), QObject *parent = nullptr);
    ~XkbKeyboardLayoutService() override;

    std::optional<InputSourceProperties> currentKeyboardInputSource() const override;
    QList<InputSourceProperties> inputSourceList(bool asciiCapableOnly) const override;
    int selectInputSource(const QString &id) override;
    std::optional<QString> currentASCIICapableKeyboardLayout() const override;
    KeyTranslation translate(const QString &layoutId, quint16 virtualKeyCode, bool deadKeyProcessing) const override;

private:
    struct Layout
    {
        InputSourceProperties properties;
        xkb_keymap *keymap = nullptr;
    };
    const Layout *layout(const QString &id) const;

    xkb_context *m_context = nullptr;
    QList<Layout> m_layouts;
    qsizetype m_selected = 0;
};

} // namespace murvane
