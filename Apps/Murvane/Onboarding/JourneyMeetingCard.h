// The onboarding film's meeting card: the demo notes of "Weekly Product Sync" as a light card that
// fades in, scrolls, moves aside for the template picker, reshapes into a second template, presses
// its Export button, ticks its to-dos and floats away. Every value is a function of film time.
#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace murvane::JourneyFilm {

enum class Mark { bullet, todo, decided, blocker };

struct Item
{
    Mark mark;
    QString text;
    QString meta;
    QString owner;
    QString detail;
};

struct Section
{
    QString labelKey;
    QList<Item> items;
};

struct TemplateShape
{
    double appliesAt;
    QString name;
    QString emoji;
    QString brief;
    QString quote;
    QString quoteAuthor;
    QList<Section> sections;
};
const QList<TemplateShape> &templateShapes();
const QList<std::pair<QString, QColor>> &meetingTags();

struct CardFrame
{
    QRectF rect;
    double cornerRadius = 14;
    double padding = 20;
};
CardFrame cardFrame(double t);
double cardOpacity(double t);
const TemplateShape &currentShape(double t);
bool isReshaping(double t);
// How far the notes are scrolled up.
double notesScroll(double t);
// The notes' opacity and how far above their place they still are.
double notesOpacity(double t);
double notesLift(double t);
// The entrance of a section and of a row within it (0 to 1), after the shape's start.
double sectionAppear(double t, double appliesAt, int section);
double rowAppear(double t, double appliesAt, int section, int row);
// The tick of a to-do at `itemIndex` (0 to 1; ticked above one half).
double todoTick(double t, int itemIndex);
QString initials(const QString &owner);

struct ExportButtonState
{
    bool filled = false;
    double opacity = 0;
    double pressScale = 1;
    double pulseWidth = 0;
    double pulseOpacity = 0;
    double rippleScale = 1;
    double rippleOpacity = 0;
};
ExportButtonState exportButton(double t);

// Paints the card in stage space.
void paintMeetingCard(QPainter &painter, double t);

} // namespace murvane::JourneyFilm
