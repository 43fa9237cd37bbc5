// Keyboard layouts through xkbcommon, and the table between virtual key codes and evdev codes.
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include "MurvanePlatform/Shared/SharedService.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>
#include <xkbcommon/xkbcommon.h>

#include <unordered_map>

namespace murvane {

namespace keyboardLayout {

// Virtual key code (the Mac numbering, ANSI positions) -> evdev key code. The key left of "1" is
// the grave key (50); the extra key beside left Shift on ISO keyboards is the section key (10).
constexpr std::pair<quint16, int> kVirtualToEvdev[] = {
    {0, 30},   {1, 31},   {2, 32},   {3, 33},   {4, 35},   {5, 34},   {6, 44},   {7, 45},   {8, 46},
    {9, 47},   {10, 86},  {11, 48},  {12, 16},  {13, 17},  {14, 18},  {15, 19},  {16, 21},  {17, 20},
    {18, 2},   {19, 3},   {20, 4},   {21, 5},   {22, 7},   {23, 6},   {24, 13},  {25, 10},  {26, 8},
    {27, 12},  {28, 9},   {29, 11},  {30, 27},  {31, 24},  {32, 22},  {33, 26},  {34, 23},  {35, 25},
    {36, 28},  {37, 38},  {38, 36},  {39, 40},  {40, 37},  {41, 39},  {42, 43},  {43, 51},  {44, 53},
    {45, 49},  {46, 50},  {47, 52},  {48, 15},  {49, 57},  {50, 41},  {51, 14},  {53, 1},   {54, 126},
    {55, 125}, {56, 42},  {57, 58},  {58, 56},  {59, 29},  {60, 54},  {61, 100}, {62, 97},  {64, 187},
    {65, 83},  {67, 55},  {69, 78},  {71, 69},  {72, 115}, {73, 114}, {74, 113}, {75, 98},  {76, 96},
    {78, 74},  {79, 188}, {80, 189}, {81, 117}, {82, 82},  {83, 79},  {84, 80},  {85, 81},  {86, 75},
    {87, 76},  {88, 77},  {89, 71},  {90, 190}, {91, 72},  {92, 73},  {93, 124}, {94, 89},  {95, 95},
    {96, 63},  {97, 64},  {98, 65},  {99, 61},  {100, 66}, {101, 67}, {102, 123}, {103, 87}, {104, 122},
    {105, 183}, {106, 186}, {107, 184}, {109, 68}, {110, 127}, {111, 88}, {113, 185}, {114, 110}, {115, 102},
    {116, 104}, {117, 111}, {118, 62}, {119, 107}, {120, 60}, {121, 109}, {122, 59}, {123, 105}, {124, 106},
    {125, 108}, {126, 103},
};

// Spacing forms of the accents of dead keys, as a layout shows them when dead keys are not processed.
const std::unordered_map<xkb_keysym_t, char16_t> &deadKeySpacingCharacters()
{
    // Built on the first call and kept for later ones. A dead key without an entry here makes
    // translate() return empty text.
    static const std::unordered_map<xkb_keysym_t, char16_t> table{
        {XKB_KEY_dead_grave, u'`'},        {XKB_KEY_dead_acute, u'\u00B4'},     {XKB_KEY_dead_circumflex, u'^'},
        {XKB_KEY_dead_tilde, u'~'},        {XKB_KEY_dead_macron, u'\u00AF'},    {XKB_KEY_dead_breve, u'\u02D8'},
        {XKB_KEY_dead_abovedot, u'\u02D9'}, {XKB_KEY_dead_diaeresis, u'\u00A8'}, {XKB_KEY_dead_abovering, u'\u02DA'},
        {XKB_KEY_dead_doubleacute, u'\u02DD'}, {XKB_KEY_dead_caron, u'\u02C7'}, {XKB_KEY_dead_cedilla, u'\u00B8'},
        {XKB_KEY_dead_ogonek, u'\u02DB'},
    };
    return table;
}

bool isDeadKey(xkb_keysym_t sym)
{
    // An inclusive range of keysym values, wider than the spacing table: dead_greek counts as dead
    // but has no spacing form there.
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

// Builds the id that layout() and selectInputSource() compare against: layout "de" with variant
// "nodeadkeys" gives "xkb:de(nodeadkeys)", and "us" without a variant gives "xkb:us". Changing the
// format invalidates ids that callers have kept.
QString sourceId(const XkbLayoutName &name)
{
    QString id = QStringLiteral("xkb:") + name.layout;
    if (!name.variant.isEmpty())
        id += QLatin1Char('(') + name.variant + QLatin1Char(')');
    return id;
}

// The character of a key on the first layout of a keymap: no modifiers but Num Lock.
xkb_keysym_t keysym(xkb_keymap *keymap, int evdev)
{
    // A fresh state for each lookup keeps modifiers from carrying over between keys. It is owned
    // here and must be released before returning.
    xkb_state *state = xkb_state_new(keymap);
    if (!state)
        return XKB_KEY_NoSymbol;
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    // The index becomes a bit, so index 4 gives mask 16. XKB_MOD_INVALID has to be tested first,
    // because shifting by it would be undefined.
    const xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t(1) << numLock);
    // Only the locked modifiers are set; the last three zeros choose the first layout. With Num
    // Lock on, keypad keys give digits rather than navigation keys.
    xkb_state_update_mask(state, 0, 0, locked, 0, 0, 0);
    // XKB keycodes in evdev keymaps are the kernel codes plus 8, so evdev 30 is looked up as 38.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, xkb_keycode_t(evdev + 8));
    xkb_state_unref(state);
    return sym;
}

QString keysymText(xkb_keysym_t sym)
{
    char buffer[16] = {};
    const int size = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    // The size counts the terminating NUL: "a" returns 2 and yields one byte of text. Zero (no
    // text) and a negative result (buffer too small) both give an empty string.
    return size > 1 ? QString::fromUtf8(buffer, size - 1) : QString();
}

// A layout is ASCII-capable when its keys type all 26 Latin letters without modifiers (QWERTY,
// QWERTZ and AZERTY do; Cyrillic or Greek layouts do not).
bool producesAsciiLetters(xkb_keymap *keymap)
{
    // A set, so a letter typed by two keys counts once and 26 entries mean the full alphabet. Each
    // key in the table costs a new xkb state, which is why the constructor stores the answer.
    QSet<QChar> letters;
    for (const auto &[code, evdev] : kVirtualToEvdev) {
        const QString text = keysymText(keysym(keymap, evdev));
        if (text.size() == 1 && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z'))
            letters.insert(text.at(0));
    }
    return letters.size() == 26;
}

QMap<QString, QString> parseShellAssignments(const QByteArray &contents)
{
    QMap<QString, QString> values;
    // The quotes are optional: XKBLAYOUT="us,de" and XKBLAYOUT=us,de both capture us,de. Comment
    // lines do not match because the name must come first. An unquoted value may keep trailing
    // blanks, which layoutsFromNames() trims.
    static const QRegularExpression assignment(QStringLiteral(R"re(^\s*([A-Z_]+)\s*=\s*"?([^"]*)"?\s*$)re"));
    // A repeated name replaces the earlier value, so the last assignment wins, as it would in a
    // shell.
    for (const QByteArray &line : contents.split('\n')) {
        const auto match = assignment.match(QString::fromUtf8(line));
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}

SharedService<KeyboardLayoutService> g_sharedKeyboardLayoutService;

} // namespace keyboardLayout

// Returns an optional because 0 is a real virtual key code and cannot stand for "none". Code 0
// gives 30; code 52 is not in the table and gives nothing.
std::optional<int> evdevKeyCode(quint16 virtualKeyCode)
{
    for (const auto &[code, evdev] : keyboardLayout::kVirtualToEvdev) {
        if (code == virtualKeyCode)
            return evdev;
    }
    return std::nullopt;
}

// The reverse scan of the same table, so evdev 30 gives 0. It returns the first match, so a new
// row should not repeat an evdev code already listed.
std::optional<quint16> virtualKeyCode(int evdevKeyCode)
{
    for (const auto &[code, evdev] : keyboardLayout::kVirtualToEvdev) {
        if (evdev == evdevKeyCode)
            return code;
    }
    return std::nullopt;
}

KeyboardLayoutService &KeyboardLayoutService::shared()
{
    return keyboardLayout::g_sharedKeyboardLayoutService.get<XkbKeyboardLayoutService>();
}

void KeyboardLayoutService::setShared(KeyboardLayoutService *service)
{
    keyboardLayout::g_sharedKeyboardLayoutService.install(service);
}

QList<XkbLayoutName> XkbKeyboardLayoutService::configuredLayouts()
{
    // The environment replaces the file as a whole; the two are not merged. XKB_DEFAULT_VARIANT is
    // read only when XKB_DEFAULT_LAYOUT is not empty.
    const QString layouts = qEnvironmentVariable("XKB_DEFAULT_LAYOUT");
    if (!layouts.isEmpty())
        return layoutsFromNames(layouts, qEnvironmentVariable("XKB_DEFAULT_VARIANT"));
    QFile file(QStringLiteral("/etc/default/keyboard"));
    // A file that cannot be opened counts as empty contents, which ends in the "us" default.
    // Reading stops at 1 MiB.
    return layoutsFromKeyboardDefaults(file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray());
}

QList<XkbLayoutName> XkbKeyboardLayoutService::layoutsFromKeyboardDefaults(const QByteArray &contents)
{
    const auto keyboard = keyboardLayout::parseShellAssignments(contents);
    // A name missing from the file gives an empty string here, which layoutsFromNames() handles.
    return layoutsFromNames(keyboard.value(QStringLiteral("XKBLAYOUT")), keyboard.value(QStringLiteral("XKBVARIANT")));
}

QList<XkbLayoutName> XkbKeyboardLayoutService::layoutsFromNames(const QString &layouts, const QString &variants)
{
    // Variants pair with layouts by position, so an empty layout still takes its variant's place.
    const QStringList layoutList = layouts.split(QLatin1Char(','));
    const QStringList variantList = variants.split(QLatin1Char(','));
    QList<XkbLayoutName> names;
    // Here i counts positions in the configured text, not entries in names. "us,,de" with
    // ",,nodeadkeys" gives plain us and de(nodeadkeys). value(i) returns an empty string past the
    // end, so a shorter variant list is fine.
    for (qsizetype i = 0; i < layoutList.size(); ++i) {
        const QString layout = layoutList.at(i).trimmed();
        if (!layout.isEmpty())
            names.append({layout, variantList.value(i).trimmed()});
    }
    // No layout named: the X server's default, with the variant given when the layout is left
    // unset, and none when only separators such as "," name no layout.
    if (names.isEmpty())
        names.append({QStringLiteral("us"), layouts.trimmed().isEmpty() ? variantList.value(0).trimmed() : QString()});
    return names;
}

// The context flag stops libxkbcommon from reading the XKB_DEFAULT_* variables itself, so the
// layouts come from the list passed in.
XkbKeyboardLayoutService::XkbKeyboardLayoutService(QList<XkbLayoutName> layouts, QObject *parent)
    : KeyboardLayoutService(parent)
    , m_context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES))
{
    // Without a context the layout list stays empty: there is no current source, and selecting or
    // translating fails with its error code.
    if (!m_context)
        return;
    // A configured layout that xkb-data lacks is skipped, not reported on stderr.
    xkb_context_set_log_level(m_context, XKB_LOG_LEVEL_CRITICAL);
    for (const XkbLayoutName &name : layouts) {
        // These byte arrays must stay named locals, because xkb_rule_names holds bare pointers
        // into them until the keymap is compiled.
        const QByteArray layout = name.layout.toUtf8();
        const QByteArray variant = name.variant.toUtf8();
        xkb_rule_names names{"evdev", "pc105", layout.constData(), variant.constData(), ""};
        // One keymap per configured layout, so that its first layout is the wanted one; keysym()
        // and the name lookup below both use index 0.
        xkb_keymap *keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap)
            continue; // not a layout that xkb-data knows
        Layout entry;
        entry.keymap = keymap;
        entry.properties.id = keyboardLayout::sourceId(name);
        // The name can be null, in which case localizedName is left as it was.
        if (const char *display = xkb_keymap_layout_get_name(keymap, 0))
            entry.properties.localizedName = QString::fromUtf8(display);
        entry.properties.type = QString::fromLatin1(InputSourceType::keyboardLayout);
        entry.properties.asciiCapable = keyboardLayout::producesAsciiLetters(keymap);
        // The keymap reference obtained above now belongs to m_layouts and is released in the
        // destructor.
        m_layouts.append(entry);
    }
}

XkbKeyboardLayoutService::~XkbKeyboardLayoutService()
{
    // Gives back the one reference taken per entry. If the context could not be made, the list is
    // empty and nothing is released.
    for (const Layout &entry : m_layouts)
        xkb_keymap_unref(entry.keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

// The pointer refers into m_layouts, so it holds only while that list is unchanged. An unknown id
// gives null, and the first entry wins if two share an id.
const XkbKeyboardLayoutService::Layout *XkbKeyboardLayoutService::layout(const QString &id) const
{
    for (const Layout &entry : m_layouts) {
        if (entry.properties.id == id)
            return &entry;
    }
    return nullptr;
}

std::optional<InputSourceProperties> XkbKeyboardLayoutService::currentKeyboardInputSource() const
{
    // The range check also covers an empty list, where no index is valid.
    if (m_selected < 0 || m_selected >= m_layouts.size())
        return std::nullopt;
    return m_layouts.at(m_selected).properties;
}

QList<InputSourceProperties> XkbKeyboardLayoutService::inputSourceList(bool asciiCapableOnly) const
{
    QList<InputSourceProperties> sources;
    for (const Layout &entry : m_layouts) {
        if (!asciiCapableOnly || entry.properties.asciiCapable)
            sources.append(entry.properties);
    }
    return sources;
}

int XkbKeyboardLayoutService::selectInputSource(const QString &id)
{
    for (qsizetype i = 0; i < m_layouts.size(); ++i) {
        if (m_layouts.at(i).properties.id == id) {
            // Selecting the current layout again succeeds without a signal. Otherwise the index is
            // stored before the signal is emitted, so a slot that asks for the current source sees
            // the new one. An unknown id leaves the selection alone.
            if (i != m_selected) {
                m_selected = i;
                Q_EMIT selectedKeyboardInputSourceChanged();
            }
            return 0;
        }
    }
    return kSelectionRefused;
}

std::optional<QString> XkbKeyboardLayoutService::currentASCIICapableKeyboardLayout() const
{
    // The selected layout wins when it can type ASCII; otherwise the first capable one in
    // configured order is used, without changing the selection.
    if (auto current = currentKeyboardInputSource(); current && current->asciiCapable)
        return current->id;
    for (const Layout &entry : m_layouts) {
        if (entry.properties.asciiCapable)
            return entry.properties.id;
    }
    return std::nullopt;
}

KeyTranslation XkbKeyboardLayoutService::translate(const QString &layoutId, quint16 virtualKeyCode, bool deadKeyProcessing) const
{
    const Layout *entry = layout(layoutId);
    const auto evdev = evdevKeyCode(virtualKeyCode);
    // An unknown layout and a key code outside the table give the same status. Past this point the
    // status is 0, even when the key produces no text.
    if (!entry || !evdev)
        return {kNoSuchKey, {}};
    const xkb_keysym_t sym = keyboardLayout::keysym(entry->keymap, *evdev);
    if (keyboardLayout::isDeadKey(sym)) {
        // With processing on, a dead key succeeds with empty text, since it has no character of
        // its own yet. With it off, the accent is shown by itself: dead_acute gives U+00B4.
        if (deadKeyProcessing)
            return {0, {}};
        const auto &spacing = keyboardLayout::deadKeySpacingCharacters();
        auto it = spacing.find(sym);
        return {0, it == spacing.end() ? QString() : QString(QChar(it->second))};
    }
    // The cut to 4 counts UTF-16 units, not characters. On a "us" layout, key code 0 maps to evdev
    // 30 and gives "a".
    return {0, keyboardLayout::keysymText(sym).left(4)};
}

} // namespace murvane
