#include "Murvane/UIKit/AppFonts.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <memory>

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

void preloadAppFonts(QObject *context, QList<AppFontSpec> fonts, std::function<bool()> wanted)
{
    struct Preload
    {
        QList<AppFontSpec> fonts;
        std::function<bool()> wanted;
        qsizetype next = 0;
    };
    auto preload = std::make_shared<Preload>(Preload{std::move(fonts), std::move(wanted)});
    auto step = std::make_shared<std::function<void()>>();
    const QPointer<QObject> guard(context);
    // The step holds itself through the timer's copy only: it ends with the last font, an unwanted
    // turn or the context.
    *step = [preload, guard, weak = std::weak_ptr<std::function<void()>>(step)] {
        if (!guard || preload->next >= preload->fonts.size() || (preload->wanted && !preload->wanted()))
            return;
        const AppFontSpec &spec = preload->fonts.at(preload->next++);
        const QFontMetricsF metrics(appFont(spec.size, spec.weight, spec.design));
        (void)metrics.horizontalAdvance(QStringLiteral("Ag"));
        if (const std::shared_ptr<std::function<void()>> again = weak.lock())
            QTimer::singleShot(0, guard, [again] { (*again)(); });
    };
    QTimer::singleShot(0, context, [step] { (*step)(); });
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
