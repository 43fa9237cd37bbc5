// Prep-note checklist edits.
#include "Murvane/Copilot/CopilotPrepChecklist.h"

#include <QRegularExpression>
#include <QStringList>

namespace murvane::Copilot {

QString appendingChecklistItem(const QString &note, const QString &item)
{
    QString line = item;
    // The pair has to go first: replaced one character at a time, "a\r\nb" would get two spaces
    // instead of one.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    line = QStringLiteral("- [ ] ") + line;
    // An empty note, or one already ending in a line break, takes the item directly, so no blank
    // line appears before it.
    if (note.isEmpty() || note.endsWith(u'\n'))
        return note + line;
    return note + u'\n' + line;
}

std::optional<QString> togglingChecklistItem(const QString &note, int itemIndex)
{
    // The same lines the island and the panel number as items.
    static const QRegularExpression box(QStringLiteral("^(\\s*[-*+] \\[)([ xX])(\\])"));
    QStringList lines = note.split(u'\n');
    int item = -1;
    for (QString &line : lines) {
        const QRegularExpressionMatch match = box.match(line);
        // The || skips the increment on lines without a box, so only checklist lines are counted.
        // A negative index matches none of them and ends in nullopt.
        if (!match.hasMatch() || ++item != itemIndex)
            continue;
        const bool done = match.captured(2) != QLatin1String(" ");
        line.replace(match.capturedStart(2), 1, done ? QStringLiteral(" ") : QStringLiteral("x"));
        return lines.join(u'\n');
    }
    return std::nullopt;
}

} // namespace murvane::Copilot
