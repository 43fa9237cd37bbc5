// The texts a widget draws, as its paint event hands them to the painter: what a person reads on
// it, line by line, with no accessor of the widget's own.
//
//   const QList<test::DrawnText> lines = test::drawnTexts(*label);
//   EXPECT_TRUE(lines.constLast().text.endsWith(QChar(0x2026)));
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

namespace murvane::test {

struct DrawnText
{
    QString text;
    QPointF position; // the baseline's start, in the widget's coordinates
    qreal width = 0;  // the advance of the text as drawn
};

// Paints the widget alone (not its children) once, in drawing order.
QList<DrawnText> drawnTexts(QWidget &widget);
// The texts only.
QStringList drawnStrings(QWidget &widget);

} // namespace murvane::test
