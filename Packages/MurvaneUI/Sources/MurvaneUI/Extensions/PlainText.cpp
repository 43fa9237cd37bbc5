// The toolkit's plain-text default for labels and tooltips.
#include "MurvaneUI/Extensions/PlainText.h"

#include "MurvaneUI/Extensions/ApplicationFilters.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace murvane::PlainText {

namespace plaintext_detail {

// Qt's own labels (message boxes, the tooltip label) keep the format their owner chose.
bool isQtInternal(const QLabel *label)
{
    return label->objectName().startsWith(QLatin1String("qt_")) || label->inherits("QTipLabel");
}

class Defaults final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText && !isQtInternal(label))
                label->setTextFormat(Qt::PlainText);
            break;
        case QEvent::ToolTip:
            return showToolTip(watched, static_cast<QHelpEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    // Shows the widget's tooltip as QWidget does, with its text as written. Widgets without a
    // tooltip of their own (item views, menus, the tray) are left to Qt: the event goes on to
    // them or to their parent.
    static bool showToolTip(QObject *watched, QHelpEvent *event)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const QString text = widget->toolTip();
        if (text.isEmpty() || !Qt::mightBeRichText(text))
            return false;
        QToolTip::showText(event->globalPos(), forGuessedFormat(text), widget, QRect(), widget->toolTipDuration());
        event->accept();
        return true;
    }
};

} // namespace plaintext_detail

QString forGuessedFormat(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QString escaped = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Qt also takes "&lt;" on the first line for markup; escaped, that is "&amp;lt;", which it
    // would not: such a text is marked as markup outright.
    if (!Qt::mightBeRichText(escaped))
        escaped = QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
    return escaped;
}

void installDefaults()
{
    ApplicationFilters::installOnce(QStringLiteral("murvane_plainTextDefaults"),
                                    [](QObject *application) { return new plaintext_detail::Defaults(application); });
}

} // namespace murvane::PlainText
