// The XDG autostart entry of a login item.
#include "MurvanePlatform/LoginItems/AutostartEntry.h"

namespace murvane::AutostartEntry {

namespace {

// A string value of a desktop entry: backslashes and line breaks escaped.
QString stringValue(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    return text;
}

// One argument of Exec: quoted, with the characters the quoting rules reserve escaped, then the
// string value's own escaping on top.
QString execArgument(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    text.replace(u'`', QStringLiteral("\\`")).replace(u'$', QStringLiteral("\\$"));
    text.replace(u'%', QStringLiteral("%%"));
    return u'"' + stringValue(text) + u'"';
}

} // namespace

QByteArray contents(const QString &name, const QString &programPath)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nTryExec=%2\nExec=%3\nTerminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
            .arg(stringValue(name), stringValue(programPath), execArgument(programPath))
            .toUtf8();
}

} // namespace murvane::AutostartEntry
