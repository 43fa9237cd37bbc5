#include "Murvane/Home/HomeLabels.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace murvane::Home {

namespace {

class OneLineLabel final : public QLabel
{
public:
    OneLineLabel(QString text, QWidget *parent)
        : QLabel(text, parent)
        , m_fullText(std::move(text))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide()
    {
        const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, contentsRect().width()));
        if (shown != text())
            setText(shown);
    }

    QString m_fullText;
};

void styleHomeLabel(QLabel *label, double size, QFont::Weight weight, ColorToken colour)
{
    // Names, titles and texts from the backend are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    label->setProperty(colourTokenProperty, int(colour));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paletteColor(colour));
    label->setPalette(palette);
    // Inside a button a label would take the button's text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace

QLabel *homeLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    styleHomeLabel(label, size, weight, colour);
    return label;
}

QLabel *homeOneLineLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new OneLineLabel(text, parent);
    styleHomeLabel(label, size, weight, colour);
    return label;
}

void recolourHomeLabels(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QVariant token = label->property(colourTokenProperty);
        if (!token.isValid())
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken(token.toInt())));
        label->setPalette(palette);
    }
}

} // namespace murvane::Home
