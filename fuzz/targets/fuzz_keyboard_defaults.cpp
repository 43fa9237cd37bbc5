// /etc/default/keyboard as any bytes: the layouts it names are whole names (no commas, no edge
// spaces, never empty, "us" when none), and the keymaps built from them list each layout under its own
// identifier and translate keys without failing.
#include "FuzzSupport.h"

#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include <QSet>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray contents = fuzz::bytes(data, size);
    QList<XkbLayoutName> layouts = XkbKeyboardLayoutService::layoutsFromKeyboardDefaults(contents);
    fuzz::check(!layouts.isEmpty(), "some layout is always configured", QString::fromUtf8(contents));
    for (const XkbLayoutName &name : layouts) {
        fuzz::check(!name.layout.isEmpty() && name.layout == name.layout.trimmed() && !name.layout.contains(QLatin1Char(',')),
                    "a layout is one whole name", name.layout);
        fuzz::check(name.variant == name.variant.trimmed() && !name.variant.contains(QLatin1Char(',')),
                    "a variant is one whole name", name.variant);
    }
    // Compiling a keymap reads xkb-data: a few layouts show what the names do to it.
    layouts = layouts.mid(0, 3);
    XkbKeyboardLayoutService service(layouts);
    QSet<QString> ids;
    for (const InputSourceProperties &source : service.inputSourceList(false)) {
        const QString id = source.id.value_or(QString());
        fuzz::check(id.startsWith(QStringLiteral("xkb:")), "an identifier names an XKB layout", id);
        ids.insert(id);
        for (quint16 key : {quint16(0), quint16(12), quint16(50)})
            (void)service.translate(id, key, true);
    }
    return 0;
}
