// Remembered window frames.
#include "Murvane/Copilot/CopilotFrameAutosave.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace murvane::Copilot::FrameAutosave {

// Stores a window frame as text in the preferences and fits it to the present screens when it is
// read back. save writes "{{x, y}, {width, height}}", restore accepts that form and passes the
// numbers to ontoScreen, which does the geometry without touching preferences or screens.
QString key(const QString &name)
{
    return QStringLiteral("windowFrame.") + name;
}

void save(const QString &name, const QRect &frame)
{
    // An empty frame is skipped, so the last usable one stays stored.
    if (!frame.isValid())
        return;
    PreferencesStore::standard().setValue(key(name), QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                             .arg(frame.x())
                                                             .arg(frame.y())
                                                             .arg(frame.width())
                                                             .arg(frame.height()));
}

std::optional<QRect> restore(const QString &name)
{
    static const QRegularExpression pattern(
            QStringLiteral("^\\{\\{(-?\\d+), (-?\\d+)\\}, \\{(\\d+), (\\d+)\\}\\}$"));
    const QRegularExpressionMatch match = pattern.match(PreferencesStore::standard().value(key(name)).toString());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok[4] = {};
    const int values[4] = {match.captured(1).toInt(&ok[0]), match.captured(2).toInt(&ok[1]),
                           match.captured(3).toInt(&ok[2]), match.captured(4).toInt(&ok[3])};
    // The pattern limits the characters but not the size of a number: 99999999999 matches, fails
    // in toInt and is refused here, as is a width of 0.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    if (areas.isEmpty())
        return std::nullopt;
    return ontoScreen(QRect(values[0], values[1], values[2], values[3]), areas);
}

QRect ontoScreen(const QRect &frame, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return frame;
    const QRect *area = nullptr;
    for (const QRect &candidate : availableAreas) {
        if (candidate.contains(frame.topLeft())) {
            area = &candidate;
            break;
        }
    }
    if (!area) {
        // Starting from 0 with a strict comparison means that an area without overlap is not
        // taken, and that the first of two equal overlaps wins.
        qint64 best = 0;
        for (const QRect &candidate : availableAreas) {
            const QRect overlap = candidate.intersected(frame);
            const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
            if (size > best) {
                best = size;
                area = &candidate;
            }
        }
    }
    if (!area)
        area = &availableAreas.first();
    const QSize size = frame.size().boundedTo(area->size());
    // The size was cut to the area before, so the upper bound cannot fall below the lower one, as
    // std::clamp requires. In an area starting at 0 and 1920 wide, a frame 400 wide at 1800 moves
    // to 1520.
    const int x = std::clamp(frame.x(), area->left(), area->left() + area->width() - size.width());
    const int y = std::clamp(frame.y(), area->top(), area->top() + area->height() - size.height());
    return {QPoint(x, y), size};
}

} // namespace murvane::Copilot::FrameAutosave
