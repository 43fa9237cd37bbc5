// The onboarding film's later layers: the template picker (its list scrolls and the selection
// moves to another template), the export menu (the connected destinations are ticked one after
// the other) and the surfaces (the product's device pictures rise into place). Every value is a
// function of film time.
#pragma once

#include "Murvane/Onboarding/JourneyFilmData.h"
#include "Murvane/Onboarding/JourneyMeetingCard.h"

#include <QList>
#include <QPointF>

class QPainter;

namespace murvane::JourneyFilm {

struct PickerState
{
    double opacity = 0;
    double offsetX = 22; // points right of its place
    double scroll = 0; // how far the list has moved up
    int selected = 0;
};
PickerState templatePicker(double t);
// The row of the shape that applies at t: the last shape whose start has come (else the first),
// found by name; row 0 when no row has that name.
int pickerSelection(double t, const QList<TemplateShape> &shapes, const QList<PickerRow> &rows);
int builtinTemplateCount();

struct ExportMenuState
{
    double opacity = 0;
    double scale = 0.96; // about the stage's top left
};
ExportMenuState exportMenu(double t);
struct DestinationState
{
    double tick = 0; // p
    bool showsCheck = false;
    double checkScale = 0;
    double tintOpacity = 0;
};
DestinationState destinationRow(double t, int index, bool connected);
// The integrations the menu does not list.
int furtherIntegrations(int listed);

double surfacesOpacity(double t);
struct SurfaceState
{
    QPointF centre;
    double scale = 0;
    double opacity = 0;
    double lift = 26; // points below its place
    int order = 0; // drawn above the others when 1
    bool framed = false; // in a phone frame
};
SurfaceState surfaceState(const Surface &surface, double t);

void paintTemplatePicker(QPainter &painter, double t);
void paintExportMenu(QPainter &painter, double t);
void paintSurfaces(QPainter &painter, double t);

} // namespace murvane::JourneyFilm
