// The onboarding film's later demo records: the device pictures of the last scene, the template
// picker's rows, the copilot's prep points and live notes, and the export destinations. Each list is
// a constant built on first use; layers find rows by their position, so the order matters.
#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace murvane::JourneyFilm {

struct Surface
{
    double appearAt;
    QString name;
    QString assetName;
    QSizeF frameSize;
    double cornerRadius;
    double offsetX;
    double offsetY;
    double scale;
    std::optional<QString> badgeKey;
};

struct PrepItem
{
    QString heading;
    QString detail;
};

struct LiveNote
{
    QString time;
    QString text;
};

struct Destination
{
    QString name;
    QString logo;
    QColor color;
    bool connected;
};

struct PickerRow
{
    QString name;
    QString emoji;
    QString shape;
};

const QList<Surface> &surfaces();
const QList<PickerRow> &pickerRows();
const QList<PrepItem> &prepItems();
const QList<LiveNote> &liveNotes();
const QList<Destination> &destinations();
// The integrations a summary can be exported to: every provider but the calendars and the AI and
// speech services.
int exportIntegrationCount();

} // namespace murvane::JourneyFilm
