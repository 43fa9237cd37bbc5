// A tooltip value attached to a view: for now the tooltip that lists shortcuts as key tokens. It is
// drawn when it shows, so it takes the theme of that moment, and it leaves the widget's own text
// tooltip (QWidget::toolTip) alone.
//
//   ViewTooltip::setTooltip(button, ViewTooltip::shortcuts({KeyCombination::commandK()}, QStringLiteral("  ")));
#pragma once

#include "MurvaneUI/Controls/KeyCombination.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace murvane {

class ViewTooltip
{
public:
    // The tooltip showing each combination's key tokens, the combinations joined by `separator`.
    static ViewTooltip shortcuts(QList<KeyCombination> shortcuts, QString separator);

    const QList<KeyCombination> &keyCombinations() const { return m_shortcuts; }
    const QString &separator() const { return m_separator; }

    // The tokens drawn with the current theme on a transparent ground, `scale` pixels per point.
    QImage image(qreal scale) const;
    // The rich text a Qt tooltip shows: the image above, sized in points.
    QString richText(qreal scale) const;

    friend bool operator==(const ViewTooltip &, const ViewTooltip &) = default;

    // The tooltip attached to the view, if any.
    static std::optional<ViewTooltip> tooltip(const QWidget *view);
    // Attaches the tooltip (replacing one attached before); none removes it.
    static void setTooltip(QWidget *view, std::optional<ViewTooltip> tooltip);

private:
    ViewTooltip(QList<KeyCombination> shortcuts, QString separator)
        : m_shortcuts(std::move(shortcuts))
        , m_separator(std::move(separator))
    {
    }

    QList<KeyCombination> m_shortcuts;
    QString m_separator;
};

} // namespace murvane
