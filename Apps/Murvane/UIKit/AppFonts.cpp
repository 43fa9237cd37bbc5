#include "Murvane/UIKit/AppFonts.h"

#include <QLayout>
#include <QVariant>

namespace murvane {

namespace appFonts {

// Size, weight and design as the widget asked for them.
constexpr const char *specProperty = "murvaneAppFont";

// What a widget sizes from its fonts, kept as a child of it.
class Follower final : public QObject
{
public:
    Follower(std::function<void()> apply, QObject *parent)
        : QObject(parent)
        , apply(std::move(apply))
    {
    }
    std::function<void()> apply;
};

void renew(QWidget *widget)
{
    const QVariant spec = widget->property(specProperty);
    if (spec.isValid()) {
        const QVariantList values = spec.toList();
        const QFont old = widget->font();
        QFont font = appFont(values.value(0).toDouble(), QFont::Weight(values.value(1).toInt()), FontDesign(values.value(2).toInt()));
        // Tracking set on top of the interface font stays.
        if (old.resolveMask() & QFont::LetterSpacingResolved)
            font.setLetterSpacing(old.letterSpacingType(), old.letterSpacing());
        if (old.resolveMask() & QFont::CapitalizationResolved)
            font.setCapitalization(old.capitalization());
        widget->setFont(font);
    }
    widget->updateGeometry();
    widget->update();
}

} // namespace appFonts

void setAppFont(QWidget *widget, double size, QFont::Weight weight, FontDesign design)
{
    widget->setFont(appFont(size, weight, design));
    widget->setProperty(appFonts::specProperty, QVariantList{size, int(weight), int(design)});
}

void followAppFonts(QWidget *widget, std::function<void()> apply)
{
    apply();
    new appFonts::Follower(std::move(apply), widget);
}

void refreshAppFonts(QWidget *root)
{
    appFonts::renew(root);
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        appFonts::renew(widget);
    for (QObject *child : root->findChildren<QObject *>())
        if (auto *follower = dynamic_cast<appFonts::Follower *>(child))
            follower->apply();
    for (QLayout *layout : root->findChildren<QLayout *>())
        layout->invalidate();
}

} // namespace murvane
