// Outside text that pulls in a local picture when it is read as markup, and the check that a
// rendering shows that picture: the fixture of the tests that text from the backend or a
// calendar is shown as written.
//
//   const QString title = test::localPictureMarkup(folder.path());
//   EXPECT_FALSE(test::showsLocalPicture(widget.grab().toImage()));
#pragma once

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

namespace murvane::test {

// Writes a pure green picture (no text or ground of the tests has that colour) into the folder
// and returns markup that shows it; empty when the picture could not be written.
inline QString localPictureMarkup(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("markup-picture.png"));
    QImage green(24, 24, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    if (!green.save(path))
        return {};
    return QStringLiteral("<img src=\"") + QUrl::fromLocalFile(path).toString() + QStringLiteral("\"> pic");
}

// Whether the rendering shows the picture of `localPictureMarkup`.
inline bool showsLocalPicture(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

// Rests the pointer on the widget as far as tooltips go: the help event Qt sends then.
inline void askForToolTip(QWidget &widget, QPoint at = QPoint(2, 2))
{
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QCoreApplication::sendEvent(&widget, &event);
}

// The tooltip label Qt shows now, if any.
inline QLabel *shownToolTipLabel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

// What a reader sees of a text that Qt shows in a guessed format (tooltips, the tray).
inline QString readAsGuessed(const QString &text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    return document.toPlainText();
}

} // namespace murvane::test
